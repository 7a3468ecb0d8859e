#include "tools/list_windows.h"

#include "tools/services_window.h"

void registerListWindows() {
  registerServicesWindow();
}

void resetListWindowsGlobals() {
  resetServicesWindowGlobals();
}
