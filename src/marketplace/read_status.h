#pragma once
#include <functional>
#include <string>
#include <string_view>

// How a request to the marketplace went. Readers and open-API calls hand it back beside what they
// read, so that a failure is never taken for an empty answer: a window shows rows for `ok` only,
// and otherwise says in one line why (readStatusText) and keeps what it showed before.
enum class ReadStatus {
  ok,            // the marketplace answered; an empty list is then a real empty list
  unreachable,   // no answer: no connection, a time-out, a reply cut off, a server error
  refused,       // an error answer that is not about the login (a page gone, a call refused)
  sessionEnded,  // the marketplace no longer takes this login: its login page, "请先登录", a refused token
  noWebSession,  // not asked: the page belongs to the web session, which a quick login does not bring
};

// An answer's text with how its request went; the text is empty unless the status is ok.
struct MarketplaceAnswer {
  ReadStatus status = ReadStatus::unreachable;
  std::string text;
  bool ok() const { return status == ReadStatus::ok; }
};

// The status of an HTTP answer by its code: no answer (0) or a server error is unreachable, another
// error refused, anything else ok.
ReadStatus statusOfHttpCode(int code);

// The one line a window shows for a read that did not come (GBK); empty for ok. `subject` names
// what a quick login cannot show ("聊天消息") for noWebSession.
std::string readStatusText(ReadStatus status, std::string_view subject = {});

// What the marketplace no longer takes. Both end for good in this run: only a new login brings a
// new web session or token, and the seller is told a restart logs in again. Until then the web
// client and the open-API call send nothing that would only be refused (sessionEnded at once).
enum class LoginPart { webSession, accessToken };

bool webSessionEnded();
void markWebSessionEnded();
// A password login starts a new web session.
void clearWebSessionEnded();
// Whether the marketplace refused this very token (a new login's token is not refused).
bool accessTokenEnded(std::string_view token);
void markAccessTokenEnded(std::string_view token);

// Told, on the thread that met it, the first time the web session or a token was refused. The
// shell installs one that tells the seller. Returns the previous observer.
using LoginEndedObserver = std::function<void(LoginPart)>;
LoginEndedObserver setLoginEndedObserver(LoginEndedObserver observer);

// Forgets what ended (the program-wide state's reset).
void resetLoginEnded();
