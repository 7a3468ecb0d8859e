#pragma once

// Empties every program-wide value of the marketplace client (OAuth configuration and tokens, the
// saved-login copies, the session cookies and the mark of a login without a web session, the user
// profile) and re-reads the hosts from the settings. initGlobals and releaseGlobals call it; tests
// call it between cases.
void resetMarketplaceGlobals();
