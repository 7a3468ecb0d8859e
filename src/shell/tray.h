#pragma once
#include <string>

namespace gui {
class Window;
}

// The main panel's icon in the notification area: a click or double click shows the panel and
// restarts its edge auto-hide, a right click pops up the tray menu and then shows the panel, a
// click on a balloon shows the panel. Where the desktop has no notification area the panel is
// minimised instead of hidden, so it always stays reachable.

inline constexpr const char* kTrayTip = "Deskwick助手";

// Adds the icon for the panel; false when the desktop has no notification area.
bool installTrayIcon(gui::Window& panel);
// Removes the icon (the panel is being destroyed).
void removeTrayIcon();
// True while the icon is in the notification area.
bool trayIconShown();

// Shows a balloon on the icon. Safe from any thread: a worker's balloon is shown on the GUI thread
// (result true when it was handed over). Without a notification area the text shows as a toast.
bool showTrayBalloon(const std::string& title, const std::string& text);

// Shows the panel as a click on the icon does: visible, raised, edge auto-hide at 100 ms.
void showPanelFromTray();
