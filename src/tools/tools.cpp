#include "tools/tools.h"

#include "gui/resources_init.h"
#include "tools/competitor_lookup.h"
#include "tools/hall_and_utility_windows.h"

void registerToolWindows() {
  gui::ensureResources();
  // Each tool window adds its registration here, one line each.
  registerCompetitorLookupWindow();
  registerHallAndUtilityWindows();
}
