/*
 * Forwards registration and the globals' reset to the services, customers and transactions
 * windows, in that order.
 */
#include "tools/list_windows.h"

#include "tools/customers_window.h"
#include "tools/services_window.h"
#include "tools/transactions_window.h"

void registerListWindows() {
  registerServicesWindow();
  registerCustomersWindow();
  registerTransactionsWindow();
}

void resetListWindowsGlobals() {
  resetServicesWindowGlobals();
  resetCustomersWindowGlobals();
  resetTransactionsWindowGlobals();
}
