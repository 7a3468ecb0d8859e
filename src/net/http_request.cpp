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

// The address rebuilt from its parts, the way the request is addressed: scheme from the first five
// characters, then host, port and path.
std::string addressOf(std::string_view url) {
  const bool secure = startsWithText(url, "https", true);
  std::string out = secure ? "https://" : "http://";
  out += getUrlHost(url);
  const int port = getUrlPort(url);
  if (port > 0 && port <= 65535) {
    out += ':';
    out += std::to_string(port);
  }
  out += getUrlPath(url);
  return out;
}

}  // namespace

std::string sendHttpRequest(HttpRequestArgs& args) {
  void* handle = newCurlHandle();
  if (!handle) return {};

  std::string headerText = buildRequestHeaderText(args.extraHeaders, args.url, false);
  if (args.cookies && !args.cookies->empty()) {
    headerText += "\r\nCookie: ";
    headerText += *args.cookies;
  }

  CurlTransferRequest request;
  request.url = addressOf(args.url);
  request.verb = verbOf(args.method);
  for (auto& line : splitText(headerText, "\r\n"))
    if (!line.empty()) request.headerLines.push_back(std::move(line));
  request.userAgent = userAgentOf(args.extraHeaders);
  if (request.verb == "POST") request.body = args.bodyBytes.empty() ? args.bodyText : args.bodyBytes;
  request.noRedirect = args.noRedirect;
  request.proxy = args.proxy;

  CurlTransferResult result;
  runCurlTransfer(handle, request, result);
  freeCurlHandle(handle);

  args.responseHeaders = result.ok ? normaliseSetCookieNames(result.statusLine + result.headerLines)
                                   : std::string();
  args.newCookies = collectSetCookies(args.responseHeaders);
  if (args.cookies) mergeCookies(*args.cookies, args.newCookies);
  return std::move(result.body);
}
