#include "shell/shell.h"

#include <QtCore/qglobal.h>

#include "shell/login_window.h"
#include "shell/main_panel.h"

// The resources live in the gui library; naming their initialiser keeps the linker from dropping
// them from a program that only reaches them by path.
static void initResources() { Q_INIT_RESOURCE(resources); }

void registerShellWindows() {
  initResources();
  registerLoginWindows();
  registerMainPanel();
}
