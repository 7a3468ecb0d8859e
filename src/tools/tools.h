#pragma once

// Attaches the handlers of the tool windows (services, customers, transactions, task hall,
// competitor lookup, provider search, quotation, updater) to their window ids; called once by the
// program's module set-up, before the first window is loaded.
void registerToolWindows();
