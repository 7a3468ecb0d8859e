#include "shell/shell.h"

#include "gui/resources_init.h"
#include "shell/login_window.h"
#include "shell/main_panel.h"

void registerShellWindows() {
  gui::ensureResources();
  registerLoginWindows();
  registerMainPanel();
}
