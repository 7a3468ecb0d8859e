/*
 * Registers the window classes of four tools, one after another, through each tool's own
 * registration call.
 */
#include "tools/hall_and_utility_windows.h"

#include "tools/provider_search.h"
#include "tools/quotation.h"
#include "tools/task_hall.h"
#include "tools/updater.h"

void registerHallAndUtilityWindows() {
  registerTaskHallWindow();
  registerProviderSearchWindow();
  registerQuotationWindow();
  registerUpdaterWindow();
}
