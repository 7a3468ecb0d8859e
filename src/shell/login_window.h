#pragma once
#include <string>

namespace gui {
class Window;
}

// The first window of the program. Its created event runs the start-up sequence: toast window,
// data folders, version text, saved login, update check, OAuth client, reminder settings, then the
// saved session check, which opens the main panel at once when the session still works (and says
// so when it got no verdict: the saved login is kept for the next start), and a captcha picture.
// Otherwise the seller logs in here with user name, password and captcha, or through the
// marketplace's authorisation page in QuickLoginWindow.
//
// The network steps run on workers in their documented order; what they bring is applied on the
// GUI thread, and only while the window still exists.

inline constexpr const char* kLoginWindowId = "LoginWindow";
inline constexpr const char* kQuickLoginWindowId = "QuickLoginWindow";

// Attaches the handlers of both windows to their window ids.
void registerLoginWindows();

// Asks for a new captcha picture (the answer's cookies join the session); the picture goes to
// 图片框_验证码 when it arrives, unless a newer request was made meanwhile.
void fetchCaptcha();

// The quick login's test of the browser's address: read as every address is (splitWebUrl), it must
// be the redirect address itself (scheme, host, port and path) and carry the state the
// authorisation page was opened with, and a code.
// Returns the code, or empty when the address does not qualify.
std::string quickLoginCode(const std::string& address, const std::string& redirectUri, const std::string& state);
