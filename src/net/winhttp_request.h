#pragma once
#include <cstddef>
#include <mutex>
#include <string>

// A request object that keeps its open connections from one call to the next, for a caller that
// sends many requests to the same hosts. One call at a time uses it; calls from several threads
// take turns.
class HttpRequestObject {
 public:
  HttpRequestObject();
  ~HttpRequestObject();
  HttpRequestObject(const HttpRequestObject&) = delete;
  HttpRequestObject& operator=(const HttpRequestObject&) = delete;

  bool isValid() const { return handle_ != nullptr; }

 private:
  friend std::string sendWinHttpRequest(struct WinHttpRequestArgs& args);
  void* handle_;
  std::mutex mutex_;
};

// The web client's request: like sendHttpRequest, plus the status, a time-out, proxy credentials
// and the reuse of a request object; the cookie text is always sent and merged.
struct WinHttpRequestArgs {
  std::string url{};                 // as in HttpRequestArgs: read with splitUrl, refused when invalid
  int method = 0;                  // 0 GET, 1 POST, 2 HEAD; any other value is a GET
  std::string bodyText{};
  std::string cookies{};             // in and out: sent as the Cookie header, merged after every call
  std::string newCookies{};          // out: the cookies the reply set (as in HttpRequestArgs)
  std::string extraHeaders{};        // header lines separated by CR LF
  std::string responseHeaders{};     // out: the reply's header lines, CR LF separated
  int status = 0;                  // out: the HTTP status, 0 when the request failed
  std::string finalUrl{};            // out: the address the final reply came from (redirects
                                     // followed); empty when the request failed
  bool noRedirect = false;
  std::string bodyBytes{};           // when not empty, sent instead of bodyText
  std::string proxy{};               // "host:port"
  // -1 keeps the library's own time-outs (60 s to connect, 30 s without data); 1 or more is the
  // time-out in seconds for each phase; anything else 15 s. The whole request ends after three
  // times the time without data (kDeadlineIdleMultiple), however slowly the bytes trickle.
  int timeoutSeconds = 15;
  std::string proxyUser{};           // used only with proxy
  std::string proxyPassword{};
  int proxyCredentialFlag = 1;     // 1: the credentials are for the proxy, 0: for the server
  HttpRequestObject* reuseRequest = nullptr;
  std::size_t maxBodyBytes = 0;    // as in HttpRequestArgs: 0 is the "max-body-bytes" setting
  std::string cookieDomain{};      // as in HttpRequestArgs
};

// The reply body whatever the status; empty when the request fails. Fills the out fields.
std::string sendWinHttpRequest(WinHttpRequestArgs& args);
inline std::string sendWinHttpRequest(WinHttpRequestArgs&& args) { return sendWinHttpRequest(args); }
