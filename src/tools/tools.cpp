#include "tools/tools.h"

#include "gui/resources_init.h"

void registerToolWindows() {
  gui::ensureResources();
  // Each tool window adds its registration here, one line each.
}
