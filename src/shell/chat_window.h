#pragma once
#include <QPointer>
#include <string>
#include <string_view>

#include "shell/chat_canvas.h"
#include "shell/chat_view.h"
#include "util/shared.h"

namespace gui {
class Window;
}

// The conversation window: the peer's picture, nickname and credit figures, the history in the
// chat view, and a send box whose text is only shown locally (replying is not offered). Loaded
// hidden at start-up; closing only hides it.

inline constexpr const char* kChatWindowId = "ChatWindow";

// The view inside the chat window; null until the window is made.
extern QPointer<ChatView> gChatView;
// The home-page address of the peer last opened.
extern SharedText gChatPeerHomeUrl;

// Decodes picture bytes for the chat view; null when the bytes are no picture. The items that show
// the picture share it, so it is freed with them when the next opening clears the view. Any thread.
ChatImage chatPicture(std::string_view bytes);

// Attaches the window's handlers to its id.
void registerChatWindow();

// Opens the conversation of item `item` of the main panel's chat list (0: nothing): takes the
// badge off, shows the window with the nickname, and loads picture, credit figures and history on
// a worker. A newer opening drops what an older one still brings.
void openChatFromList(gui::Window& panel, int item);

// The large form of an avatar address: every "!small" becomes "!big".
std::string bigAvatarUrl(std::string url);
// The code the n-th emoticon (1 to 27) appends; empty outside.
std::string emoticonCode(int n);

// Forgets the peer address and the view's shared resources (program exit).
void resetChatWindowGlobals();
