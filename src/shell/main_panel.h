#pragma once
#include <string>

#include "marketplace/read_status.h"

namespace gui {
class Window;
}

// The seller's home after login: header, search box, four list tabs and the app centre, the duty
// switch, edge auto-hide and the tray. Its lists are filled by workers; rows reach the controls on
// the GUI thread, and a load that a newer load of the same list replaced is dropped.

inline constexpr const char* kMainPanelId = "MainPanel";

// A tab's list, the line over it that says why its rows did not come, and what the list shows
// (named in the line of a login without a web session).
struct PanelTab {
  const char* line;
  const char* list;
  const char* subject;
};
inline constexpr PanelTab kChatTab{"标签_聊天提示", "聊天_列表", "聊天消息"};
inline constexpr PanelTab kTaskTab{"标签_任务提示", "任务_列表", "任务"};
inline constexpr PanelTab kFollowTab{"标签_关注提示", "关注_列表", "关注和粉丝"};
inline constexpr PanelTab kVisitorTab{"标签_访客提示", "访客_表格", "店铺访客"};
// The tabs the web session feeds.
inline constexpr PanelTab kWebSessionTabs[] = {kChatTab, kFollowTab, kVisitorTab};

// Shows the tab's line for a read that did not come, or hides it for one that did (ok).
void showTabLine(gui::Window& panel, const PanelTab& tab, ReadStatus status);

// How a duty switch to `on` went: when the marketplace made it, its message in a toast if
// `sayDone`; when not, the duty box back to the other state and a toast saying the switch failed
// and why.
void showDutySwitchResult(gui::Window& panel, bool on, const MarketplaceAnswer& answer, bool sayDone);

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
