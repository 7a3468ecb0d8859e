/*
 * Manages the panel's notification-area icon and its balloons. installTrayIcon wires up click
 * handling and records in gTrayInArea whether a notification area exists. When the icon cannot be
 * seen, balloons fall back to a 300×90 toast.
 */
#include "shell/tray.h"

#include "gui/platform.h"
#include "gui/ui_thread.h"
#include "gui/window.h"
#include "shell/main_panel.h"
#include "shell/program_icon.h"
#include "shell/toast.h"

namespace {

// Whether the last install found a notification area. An icon object exists either way, but without
// an area nobody sees it, its balloons or its menu.
bool gTrayInArea = false;

bool showBalloonNow(const std::string& title, const std::string& text) {
  gui::TrayIcon* tray = gui::platform().tray;
  // A balloon is used only when the icon is installed and sits in a notification area; otherwise
  // the text goes to a toast and the result is false.
  if (tray && tray->installed() && gTrayInArea) return tray->showBalloon(title, text);
  showToast(title + "\r\n" + text, 0, 0, 0, {}, 0, 300, 90);
  return false;
}

}  // namespace

void showPanelFromTray() {
  gui::Window* panel = gui::findWindowById(kMainPanelId);
  if (!panel) return;
  panel->show();
  panel->activate();
  // Restarting the edge auto-hide timer at 100 ms brings back the panel's shrink check after it is
  // shown.
  panel->timer("时钟_窗口收缩").setInterval(100);
}

bool installTrayIcon(gui::Window& panel) {
  gui::TrayIcon* tray = gui::platform().tray;
  if (!tray) return false;
  const gui::WindowHandle handle = panel.handle();
  // The handler captures the panel's handle rather than a pointer, so a click after the panel is
  // destroyed does nothing.
  tray->onActivated = [handle](gui::TrayIcon::Activation how) {
    gui::Window* p = gui::findWindow(handle);
    if (!p) return;
    switch (how) {
      case gui::TrayIcon::Activation::LeftClick:
      case gui::TrayIcon::Activation::DoubleClick:
      case gui::TrayIcon::Activation::BalloonClick:
        showPanelFromTray();
        break;
      case gui::TrayIcon::Activation::RightClick:
        // The panel is looked up again after the menu, because a menu choice may have closed it.
        if (runTrayMenu(*p) && gui::findWindow(handle)) showPanelFromTray();
        break;
    }
  };
  gTrayInArea = tray->install(programIcon(), kTrayTip);
  return gTrayInArea;
}

void removeTrayIcon() {
  if (gui::TrayIcon* tray = gui::platform().tray) {
    tray->remove();
    // Clearing the handler stops a stray activation from reaching a panel that is being destroyed.
    tray->onActivated = nullptr;
  }
  gTrayInArea = false;
}

bool trayIconShown() {
  gui::TrayIcon* tray = gui::platform().tray;
  return tray && tray->installed() && gTrayInArea;
}

bool showTrayBalloon(const std::string& title, const std::string& text) {
  if (gui::isUiThread()) return showBalloonNow(title, text);
  // From a worker the balloon is queued, so true means it was handed over, not that it was shown.
  postToUi([title, text] { showBalloonNow(title, text); });
  return true;
}
