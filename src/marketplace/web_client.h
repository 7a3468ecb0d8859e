#pragma once
#include <string>
#include <string_view>

#include "marketplace/hosts.h"
#include "marketplace/read_status.h"
#include "util/shared.h"

// The marketplace's web site as opposed to its open API. The web session is nothing but the cookie
// text `gSessionCookies`: every request below sends it and merges the reply's cookies back, those
// of a reply from the marketplace's own hosts only (the request's host or one of the base domain).

// The session cookie text ("a=1; b=2"), shared by the GUI thread and the workers. A request sends a
// snapshot and merges its reply into the current value under the lock, so two requests that overlap
// never lose each other's cookies.
class SessionCookies {
 public:
  std::string get() const { return text_.get(); }
  void set(std::string text) { text_.set(std::move(text)); }
  void reset() { text_.reset(); }
  // Merges new cookies into the current text (new first, "=deleted" dropped, repeats removed);
  // returns the result.
  std::string merge(std::string_view newCookies);

 private:
  SharedText text_;
};

extern SessionCookies gSessionCookies;

// True once a login brought the open-API tokens without a web session (the quick login): the user
// centre (chats, follows, visitors, duty) would only send the program to its login page, so the
// web client asks it nothing. Only a password login brings a session.
extern Shared<bool> gNoWebSession;

// One request of the web client: GET unless a body is given as POST, the session cookies sent and
// merged, the default headers, redirects followed unless `noRedirect`.
struct WebRequest {
  std::string url;
  int method = 0;  // 0 GET, 1 POST
  std::string bodyText;
  bool noRedirect = false;
};

struct WebReply {
  std::string body;     // reply body bytes as they came (UTF-8 for the marketplace)
  std::string headers;  // the whole reply header block
  int status = 0;       // 0 when no reply arrived
  // How it went for the seller: no reply or a server error (unreachable), another error status
  // (refused), the marketplace's login page at the end of the redirects or a data answer saying
  // 请先登录 (sessionEnded). Every request here carries the web session: without one (a quick
  // login), or once the marketplace ended it, nothing is sent (noWebSession, sessionEnded).
  ReadStatus outcome = ReadStatus::unreachable;
};

WebReply sendWebClientRequest(const WebRequest& request);

// How a web reply went (WebReply::outcome), from its status, the address the final reply came from
// and its body.
ReadStatus webReplyOutcome(std::string_view requestUrl, int status, std::string_view finalUrl,
                           std::string_view body);

// Shorthands over sendWebClientRequest for a role of MarketplaceHosts and a path (with its query);
// both answer the reply body bytes unconverted, when the outcome is ok.
MarketplaceAnswer webGet(HostRole role, std::string_view pathAndQuery);
MarketplaceAnswer webPost(HostRole role, std::string_view path, std::string_view bodyText);

// The marketplace web client. It holds no state; the one instance is `gWebClient`. The page readers
// (chat, shop, credit, favourites, task list, visitors, wallet, duty) are free functions of their own
// modules over the same request convention.
class WebClient {
 public:
  // Password login with captcha: 1 logged in, 0 captcha rejected, -1 refused (a wrong user name
  // or password, or any other answer), -2 no answer (the marketplace could not be reached).
  int loginWithPassword(const std::string& userName, const std::string& password,
                        const std::string& captcha);
  // The OAuth authorisation code obtained with the logged-in session; empty when none came, and
  // then `outcome` (when given) says whether an answer came at all.
  std::string requestAuthCode(ReadStatus* outcome = nullptr);
  // Login on the mobile site; on success `message` gets the site's message.
  bool loginMobileSite(const std::string& phone, const std::string& password, std::string& message);
  // Fills gUserProfile from the open API and downloads the avatar (user_profile.cpp); how the
  // open-API calls went (a profile that did not come is left empty).
  ReadStatus loadUserProfile();
};

extern WebClient gWebClient;

// The fixed seed that the login form and the captcha request both carry.
inline constexpr std::string_view kLoginSeed = "1472743616357";

// The captcha picture of the login form (bytes as they came; none over the picture cap), fetched
// over sendHttpRequest with the session cookie text, so it carries that request's header order
// (Cookie last). The reply's cookie ties the next login to this picture, so it is merged into
// gSessionCookies like every web request's.
std::string fetchCaptchaPicture();

// The login form, fields in the order the site expects; user values are form-encoded.
std::string buildPasswordLoginBody(std::string_view userName, std::string_view password,
                                   std::string_view captcha);
// The form of the authorisation request made through the web session.
std::string buildAuthCodeRequestBody(std::string_view clientId, std::string_view redirectUri);
// The authorisation code in a reply header block: what follows the last "&code=" in the Location
// header, up to the first "&", "#", blank or line end. Empty when there is none.
std::string extractAuthCodeFromHeaders(std::string_view headers);

// The part of `text` after the last occurrence of `marker` that lies wholly before `searchEnd`
// (1-based; the text's length when negative), to the end of the whole text. Empty when not found.
std::string extractAfterLast(std::string_view text, std::string_view marker, int searchEnd = -1,
                             bool ignoreCase = false);

// A header value with a leading and a trailing CR LF dropped and blank lines removed.
std::string cleanHeaderValue(std::string_view text);
