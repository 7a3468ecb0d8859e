#pragma once
#include <string>

namespace gui {
class Window;
}

// The seller's home after login: header, search box, four list tabs and the app centre, the duty
// switch, edge auto-hide and the tray. Its lists are filled by workers; rows reach the controls on
// the GUI thread, and a load that a newer load of the same list replaced is dropped.

inline constexpr const char* kMainPanelId = "MainPanel";

// Attaches the panel's handlers to its window id.
void registerMainPanel();

// Loads the panel (not modal); the panel then lays itself out and starts the session services.
void openMainPanel();

// Pops up the tray menu at the cursor and carries out the chosen item. False when 退出 was chosen:
// the program then ends once the caller's handler has returned.
bool runTrayMenu(gui::Window& panel);

// The arrow's left under a tab button (the chat button's own left is not added).
int tabArrowLeft(int buttonLeft, int buttonWidth, int arrowWidth, bool firstTab);

// Windows of the app centre and the menus, by the id they are loaded with; an id without a window
// definition (the app-centre buttons that have no tool) opens nothing.
void openToolWindow(const std::string& id);
