#pragma once

namespace gui {
class Window;
}

// What runs in the background once the main panel is laid out: the header from the profile, the
// ten-second chat poll, the first chat refresh, the task tab and going on duty (when that did not
// happen the duty box shows 已下班 and a toast says why). Without a web session (gNoWebSession)
// only the header and the task tab: the chats and the duty state are the web session's.

struct SessionTimerIds {
  int chatPollTimerId = 0;  // the panel's timer that runs the chat poll every 10 s
  int spareTimerId = 0;
};
extern const SessionTimerIds gTimerIds;

inline constexpr int kChatPollIntervalMs = 10000;
inline constexpr const char* kNewMessageBalloonTitle = "Ravelin[Deskwick]提醒您";
inline constexpr const char* kNewMessageBalloonText = "\r\n\r\n有新的猪八戒好友信息哦";

// Starts the session services for the panel (once per login).
void startSessionServices(gui::Window& panel);

// One chat poll: skipped while another poll or refresh runs. A read that did not come keeps the
// chats shown under the tab's line; one the marketplace refused for an ended session stops the poll.
void startChatPoll();
// A chat refresh without the comparison (the first one after login).
void startChatRefresh();
// Refills the task tab from the watched category pages.
void startWatchedTaskListFill();
// True while a chat poll or refresh runs (tests wait for it).
bool chatWorkBusy();
