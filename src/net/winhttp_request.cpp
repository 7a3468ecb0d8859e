/*
 * Sends one request through the shared curl transfer, on a fresh handle freed afterwards or on an
 * HttpRequestObject's handle held under its mutex until the call returns. Headers are gathered as
 * name-value pairs where a later line with the same name, compared without case, replaces the
 * earlier value in place. The Cookie header is set first, so a Cookie line in the extra headers
 * overrides it. Results are copied back into args and the reply's cookies merged into
 * args.cookies.
 */
#include "net/winhttp_request.h"

#include <utility>
#include <vector>

#include "net/cookies.h"
#include "net/curl_transfer.h"
#include "net/extract.h"
#include "net/request_headers.h"
#include "net/url_parts.h"
#include "util/text.h"

namespace {

constexpr int kDefaultTimeoutSeconds = 15;

const char* verbOf(int method) {
  switch (method) {
    case 1: return "POST";
    case 2: return "HEAD";
    default: return "GET";
  }
}

// Request headers set one by one: setting a name again changes the value where it first stood.
void setRequestHeader(std::vector<std::pair<std::string, std::string>>& headers,
                      std::string name, std::string value) {
  if (name.empty()) return;
  for (auto& h : headers) {
    if (equalsIgnoreCase(h.first, name)) {
      h.second = std::move(value);
      return;
    }
  }
  headers.emplace_back(std::move(name), std::move(value));
}

}  // namespace

// The handle is null when creation fails; isValid reports that, and sendWinHttpRequest then
// returns an empty body.
HttpRequestObject::HttpRequestObject() : handle_(newCurlHandle()) {}

HttpRequestObject::~HttpRequestObject() { freeCurlHandle(handle_); }

std::string sendWinHttpRequest(WinHttpRequestArgs& args) {
  // Declared first so the lock is held through the transfer and released only on return; it stays
  // empty when no request object is reused.
  std::unique_lock<std::mutex> reuseLock;
  void* handle = nullptr;
  bool ownHandle = false;
  if (args.reuseRequest) {
    reuseLock = std::unique_lock<std::mutex>(args.reuseRequest->mutex_);
    handle = args.reuseRequest->handle_;
  } else {
    handle = newCurlHandle();
    ownHandle = true;
  }
  if (!handle) return {};

  CurlTransferRequest request;
  request.address = splitUrl(args.url);
  request.verb = verbOf(args.method);
  // At -1 the transfer keeps its own time-outs; 0 or any negative other than -1 falls back to 15
  // s. The same seconds serve for connecting and for idle time, e.g. 5 gives connectTimeoutMs
  // 5000.
  if (args.timeoutSeconds != -1) {
    const int seconds = args.timeoutSeconds >= 1 ? args.timeoutSeconds : kDefaultTimeoutSeconds;
    request.connectTimeoutMs = seconds * 1000L;
    request.idleTimeoutSeconds = seconds;
  }
  if (!args.proxy.empty()) {
    request.proxy = args.proxy;
    if (!args.proxyUser.empty()) {
      request.proxyUser = args.proxyUser;
      request.proxyPassword = args.proxyPassword;
      request.credentialTarget = args.proxyCredentialFlag;
    }
  }
  request.noRedirect = args.noRedirect;
  request.maxBodyBytes = args.maxBodyBytes;
  request.cookieDomain = args.cookieDomain;

  std::vector<std::pair<std::string, std::string>> headers;
  if (!args.cookies.empty()) setRequestHeader(headers, "Cookie", args.cookies);
  const std::string headerText = buildRequestHeaderText(args.extraHeaders, request.address.url, true);
  for (const auto& line : splitText(headerText, "\r\n"))
    if (!line.empty()) setRequestHeader(headers, getHeaderName(line), getHeaderValue(line));
  for (const auto& [name, value] : headers) request.headerLines.push_back(name + ": " + value);

  // The body is set for every verb, GET and HEAD included.
  request.body = args.bodyBytes.empty() ? args.bodyText : args.bodyBytes;

  CurlTransferResult result;
  runCurlTransfer(handle, request, result);
  // A reused handle stays open for the request object's next call; only a handle made here is
  // freed.
  if (ownHandle) freeCurlHandle(handle);

  args.responseHeaders = result.ok ? normaliseSetCookieNames(result.headerLines) : std::string();
  args.status = static_cast<int>(result.status);
  args.finalUrl = std::move(result.finalUrl);
  args.newCookies = result.setsCookies ? collectSetCookies(args.responseHeaders) : std::string();
  mergeCookies(args.cookies, args.newCookies);
  return std::move(result.body);
}
