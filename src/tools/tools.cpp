/*
 * Registers the tool windows' set-up functions, after gui::ensureResources, so their window ids
 * have handlers before a window loads.
 */
#include "tools/tools.h"

#include "gui/resources_init.h"
#include "tools/competitor_lookup.h"
#include "tools/list_windows.h"
#include "tools/provider_search.h"
#include "tools/quotation.h"
#include "tools/task_hall.h"
#include "tools/updater.h"

void registerToolWindows() {
  gui::ensureResources();
  registerListWindows();
  registerCompetitorLookupWindow();
  registerTaskHallWindow();
  registerProviderSearchWindow();
  registerQuotationWindow();
  registerUpdaterWindow();
}
