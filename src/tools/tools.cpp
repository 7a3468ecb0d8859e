#include "tools/tools.h"

#include "gui/resources_init.h"
#include "tools/list_windows.h"
#include "tools/competitor_lookup.h"
#include "tools/hall_and_utility_windows.h"

void registerToolWindows() {
  gui::ensureResources();
  // Each tool window adds its registration here, one line each.
  registerListWindows();
  registerCompetitorLookupWindow();
  registerHallAndUtilityWindows();
}
