#pragma once

// The start-up update check: asks the update service for the latest version and, when it differs
// from the running one, opens the updater before start-up goes on. Returns when that is done.
void checkForUpdate();
