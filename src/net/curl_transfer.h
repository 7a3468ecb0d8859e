#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "net/curl_policy.h"
#include "net/url_parts.h"

// The one place that drives libcurl for both request routines. Not for callers outside src/net.

// The whole transfer, connection and redirects included, may take this many times its idle bound:
// a reply that trickles in a byte now and then never holds a worker longer than that.
inline constexpr long kDeadlineIdleMultiple = 3;

struct CurlTransferRequest {
  UrlParts address;                      // splitUrl's reading, which is what libcurl is handed
  std::string verb;                      // "GET", "POST" or "HEAD"
  std::vector<std::string> headerLines;  // "Name: value", sent in this order
  std::string_view body;                 // sent with POST, and with GET when not empty
  std::string userAgent;                 // the agent when no header line names one; empty: none
  bool noRedirect = false;
  std::string proxy;                     // "host:port"; empty: direct, whatever the environment says
  std::string proxyUser;
  std::string proxyPassword;
  int credentialTarget = 1;              // 1: the proxy, 0: the server
  long connectTimeoutMs = 60000;
  long idleTimeoutSeconds = 30;          // no byte for this long ends the transfer; the whole
                                         // transfer ends after kDeadlineIdleMultiple times this
  std::size_t maxBodyBytes = 0;          // a longer body ends the transfer; 0: "max-body-bytes"
  std::string cookieDomain;              // see isCookieHost
};

struct CurlTransferResult {
  bool ok = false;
  long status = 0;
  std::string body;
  std::string statusLine;    // of the final reply, with its CR LF
  std::string headerLines;   // the final reply's header lines, each with CR LF, then an empty line
  // Whether the final reply, redirects followed, came from a host that may set cookies for this
  // request (isCookieHost of its host, the request's host and the cookie domain, as read).
  bool setsCookies = false;
  std::string finalUrl;      // the address the final reply came from, redirects followed
};

// One transfer on `handle` (a CURL*), which is reset first so a reused handle keeps only its open
// connections. libcurl is handed the address as read; an invalid one, or a header line, agent,
// proxy or proxy credential with a control byte (hasControlBytes) refuses the request before
// anything is sent.
// Redirects (any 3xx reply with a Location, at most 10) are followed here, not by libcurl: each
// target is read with splitRedirectUrl and handed to libcurl as read, and one that reading refuses
// fails the request unsent. As libcurl would, 301, 302 and 303 turn a request with a body into a
// GET without one, and the Cookie and Authorization lines and the server credentials go only to
// the scheme, host and port of the first address. The deadline covers every hop.
// On any failure (refused, no connection, idle time-out or deadline, a reply cut off in its headers
// or body, body over the cap, too many redirects, stop request) the result has ok false, status 0
// and no body or headers.
void runCurlTransfer(void* handle, const CurlTransferRequest& request, CurlTransferResult& result);
