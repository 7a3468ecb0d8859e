#pragma once
#include <cstddef>
#include <optional>
#include <string>

// One HTTP or HTTPS request, synchronous, on the calling thread. Texts are GBK and are sent as
// their bytes; bodies and results are byte strings.

enum HttpMethod { kHttpGet = 0, kHttpPost = 1, kHttpHead = 2 };

struct HttpRequestArgs {
  // "http://" or "https://" address; no scheme counts as http. It is read once, by splitUrl, and
  // sent as read; an address that reading finds invalid (user info, a port outside 1-65535) is
  // refused, and so is a redirect to one: nothing is sent there.
  std::string url{};
  int method = kHttpGet;               // any other value is a GET
  std::string bodyText{};                // body of a POST (a HEAD carries none)
  // In and out. When given (even empty) it is sent as the Cookie header and the reply's cookies are
  // merged into it; when left out no cookie is sent at all.
  std::optional<std::string> cookies{};
  // out: the cookies the reply set, as a cookie text; only a reply from the request's own host or
  // from a host of `cookieDomain` sets any (isCookieHost), whatever host a redirect led to.
  std::string newCookies{};
  std::string extraHeaders{};            // header lines separated by CR LF, no final CR LF
  std::string responseHeaders{};         // out: status line and header lines, CR LF separated
  int status = 0;                        // out: the final reply's HTTP status; 0 when no reply came
  bool noRedirect = false;             // return a redirect reply as it is
  std::string bodyBytes{};               // when not empty, sent instead of bodyText
  std::string proxy{};                   // "host:port" of an HTTP proxy
  // Most body bytes this call keeps: a longer reply is cut off while it streams and the call fails.
  // 0: the "max-body-bytes" setting.
  std::size_t maxBodyBytes = 0;
  // The domain whose hosts' replies may set cookies besides the request's own host; empty: none.
  std::string cookieDomain{};
  // No byte moving for this many seconds ends the request (below 1: 30 s); so does its deadline,
  // three times that (kDeadlineIdleMultiple), however slowly the bytes trickle. Connecting may take
  // 60 s of it.
  int idleSeconds = 30;
};

// The reply body whatever the status; empty when the request fails or the reply has none. The out
// fields of `args` are filled in.
std::string sendHttpRequest(HttpRequestArgs& args);
inline std::string sendHttpRequest(HttpRequestArgs&& args) { return sendHttpRequest(args); }
