#include "net/http_request.h"

#include "net/cookies.h"
#include "net/curl_transfer.h"
#include "net/extract.h"
#include "net/request_headers.h"
#include "net/url_parts.h"
#include "util/text.h"

namespace {

const char* verbOf(int method) {
  switch (method) {
    case kHttpPost: return "POST";
    case kHttpHead: return "HEAD";
    default: return "GET";
  }
}

// The agent: the value of a "User-Agent:" line of the extra headers (name in any case), else the
// default one.
std::string userAgentOf(std::string_view extraHeaders) {
  for (const auto& line : splitText(extraHeaders, "\r\n"))
    if (containsText(line, "User-Agent:", true)) return getHeaderValue(line);
  return std::string(kDefaultUserAgent);
}

}  // namespace

std::string sendHttpRequest(HttpRequestArgs& args) {
  void* handle = newCurlHandle();
  if (!handle) return {};

  CurlTransferRequest request;
  request.address = splitUrl(args.url);
  request.verb = verbOf(args.method);
  for (auto& line : splitText(buildRequestHeaderText(args.extraHeaders, request.address.url, false), "\r\n"))
    if (!line.empty()) request.headerLines.push_back(std::move(line));
  // The cookie text is one header value: a line of its own, never split at a line break inside it.
  if (args.cookies && !args.cookies->empty()) request.headerLines.push_back("Cookie: " + *args.cookies);
  request.userAgent = userAgentOf(args.extraHeaders);
  if (request.verb == "POST") request.body = args.bodyBytes.empty() ? args.bodyText : args.bodyBytes;
  request.noRedirect = args.noRedirect;
  request.proxy = args.proxy;
  request.maxBodyBytes = args.maxBodyBytes;
  request.cookieDomain = args.cookieDomain;
  if (args.idleSeconds >= 1) request.idleTimeoutSeconds = args.idleSeconds;

  CurlTransferResult result;
  runCurlTransfer(handle, request, result);
  freeCurlHandle(handle);

  args.status = result.ok ? static_cast<int>(result.status) : 0;
  args.responseHeaders = result.ok ? normaliseSetCookieNames(result.statusLine + result.headerLines)
                                   : std::string();
  args.newCookies = result.setsCookies ? collectSetCookies(args.responseHeaders) : std::string();
  if (args.cookies) mergeCookies(*args.cookies, args.newCookies);
  return std::move(result.body);
}
