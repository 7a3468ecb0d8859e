#include "net/curl_transfer.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>

#include "net/cookies.h"
#include "net/extract.h"
#include "net/request_headers.h"
#include "net/url_parts.h"
#include "util/settings.h"
#include "util/text.h"
#include "util/threads.h"

namespace {

// Large enough for any real page or picture, small enough that a hostile answer can't exhaust memory.
constexpr long long kDefaultMaxBodyBytes = 32LL * 1024 * 1024;
constexpr long kMaxRedirects = 10;

long long maxBodyBytes() {
  const long long n = getSettingNumber("max-body-bytes", kDefaultMaxBodyBytes);
  return n > 0 ? n : kDefaultMaxBodyBytes;
}

struct Sink {
  std::string body;
  std::string statusLine;
  std::string headerLines;
  bool headersEnded = false;  // the final reply's empty line came
  long long cap = kDefaultMaxBodyBytes;
  long long bytesSeen = 0;    // header and body bytes received so far
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  sink->bytesSeen += static_cast<long long>(n);
  if (static_cast<long long>(sink->body.size() + n) > sink->cap) return 0;  // aborts the transfer
  sink->body.append(data, n);
  return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  sink->bytesSeen += static_cast<long long>(n);
  std::string_view line(data, n);
  // Every reply (a redirect, a proxy's CONNECT answer, a 100 Continue) starts over with its status
  // line, so what is left at the end belongs to the final reply.
  if (line.substr(0, 5) == "HTTP/") {
    sink->statusLine.assign(line);
    sink->headerLines.clear();
    sink->headersEnded = false;
  } else {
    sink->headerLines.append(line);
    if (line == "\r\n" || line == "\n") sink->headersEnded = true;
  }
  return n;
}

// Ends the transfer once no byte has moved either way for the idle time. libcurl's own low-speed
// check averages over several seconds, so a reply that stalls after a few bytes would run on for
// that much longer than the bound.
class IdleCheck {
 public:
  IdleCheck(CURL* curl, const Sink& sink, long seconds)
      : curl_(curl), sink_(sink), bound_(std::chrono::seconds(seconds)), last_(Clock::now()) {}

  bool operator()(long long, long long) {
    curl_off_t sent = 0;
    curl_easy_getinfo(curl_, CURLINFO_SIZE_UPLOAD_T, &sent);
    const long long moved = sink_.bytesSeen + static_cast<long long>(sent);
    const auto now = Clock::now();
    if (moved != moved_) {
      moved_ = moved;
      last_ = now;
    }
    return now - last_ < bound_;
  }

 private:
  using Clock = std::chrono::steady_clock;
  CURL* curl_;
  const Sink& sink_;
  Clock::duration bound_;
  Clock::time_point last_;
  long long moved_ = 0;
};

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

void append(Slist& list, const std::string& item) {
  curl_slist* next = curl_slist_append(list.get(), item.c_str());
  if (next) {
    list.release();
    list.reset(next);
  }
}

// libcurl reads "Name:" with nothing after the colon as "drop this header"; "Name;" sends it empty.
std::string curlHeaderLine(const std::string& line) {
  const size_t colon = line.find(':');
  if (colon == std::string::npos || line.find_first_not_of(" \t", colon + 1) != std::string::npos) return line;
  std::string out = line.substr(0, colon);
  out += ';';
  return out;
}

// Every value built from outside text (the Referer's address aside, which is escaped) passes here.
bool refusesHeaderValues(const CurlTransferRequest& request) {
  for (const auto& line : request.headerLines)
    if (hasControlBytes(line)) return true;
  return hasControlBytes(request.userAgent) || hasControlBytes(request.proxy) ||
         hasControlBytes(request.proxyUser) || hasControlBytes(request.proxyPassword);
}

bool sameOrigin(const UrlParts& a, const UrlParts& b) {
  return a.secure == b.secure && a.host == b.host && a.port == b.port;
}

// The reply's first Location header as libcurl takes it: the value up to the line's first CR,
// without the blanks around it.
std::string locationOf(std::string_view headerLines) {
  for (const std::string& line : splitText(headerLines, "\n")) {
    const std::string_view value = std::string_view(line).substr(0, line.find('\r'));
    if (equalsIgnoreCase(getHeaderName(value), "Location")) {
      const std::string_view text = value.substr(value.find(':') + 1);
      const size_t begin = text.find_first_not_of(" \t");
      if (begin == std::string_view::npos) return {};
      return std::string(text.substr(begin, text.find_last_not_of(" \t") + 1 - begin));
    }
  }
  return {};
}

// One request of a transfer: where it goes and what it carries.
struct Hop {
  UrlParts address;
  std::string verb;
  bool withBody = false;    // the request's body goes along
  bool firstOrigin = true;  // the scheme, host and port of the transfer's first address
};

void setHopOptions(CURL* curl, const CurlTransferRequest& request, const Hop& hop, Slist& headers,
                   long timeoutMs) {
  headers.reset();
  for (const auto& line : request.headerLines) {
    const std::string name = getHeaderName(line);
    const bool credential = equalsIgnoreCase(name, "Cookie") || equalsIgnoreCase(name, "Authorization");
    if (credential && !hop.firstOrigin) continue;
    append(headers, curlHeaderLine(line));
  }
  append(headers, "Expect:");  // no 100-continue round trip for larger bodies

  curl_easy_setopt(curl, CURLOPT_CURLU, hop.address.reading.get());
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  if (!request.userAgent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, request.userAgent.c_str());
  // Cookies travel only in the header lines the caller built; libcurl's cookie engine stays off.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);

  if (request.proxy.empty()) {
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
  } else {
    const std::string proxy = request.proxy.find("://") == std::string::npos
                                  ? "http://" + request.proxy
                                  : request.proxy;
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
    if (!request.proxyUser.empty()) {
      if (request.credentialTarget == 1) {
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, request.proxyUser.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, request.proxyPassword.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
      } else if (hop.firstOrigin) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, request.proxyUser.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, request.proxyPassword.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
      }
    }
  }

  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);

  if (hop.verb == "HEAD") {
    // libcurl sends no body with HEAD: a body would make it wait for reply bytes that never come.
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (hop.withBody) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    if (hop.verb != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, hop.verb.c_str());
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
}

}  // namespace

void runCurlTransfer(void* handle, const CurlTransferRequest& request, CurlTransferResult& result) {
  using Clock = std::chrono::steady_clock;
  CURL* curl = static_cast<CURL*>(handle);
  curl_easy_reset(curl);
  result = CurlTransferResult();
  if (!request.address.valid || !request.address.reading || refusesHeaderValues(request)) return;

  // The idle check only sees silence; a byte now and then would keep it content for ever.
  const auto deadline =
      Clock::now() + std::chrono::seconds(request.idleTimeoutSeconds * kDeadlineIdleMultiple);
  Sink sink;
  sink.cap = request.maxBodyBytes > 0 ? static_cast<long long>(request.maxBodyBytes) : maxBodyBytes();
  CurlNetworkPolicy policy;
  Slist headers;

  Hop hop;
  hop.address = request.address;
  hop.verb = request.verb;
  hop.withBody = request.verb == "POST" || (request.verb != "HEAD" && !request.body.empty());
  CURLcode rc = CURLE_OK;
  long status = 0;
  for (long redirects = 0;; ++redirects) {
    const long leftMs = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    if (leftMs <= 0) {
      rc = CURLE_OPERATION_TIMEDOUT;
      break;
    }
    curl_easy_reset(curl);
    sink.body.clear();
    sink.statusLine.clear();
    sink.headerLines.clear();
    sink.headersEnded = false;
    policy.apply(curl, "http,https", IdleCheck(curl, sink, request.idleTimeoutSeconds));
    setHopOptions(curl, request, hop, headers, leftMs);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink.cap));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &sink);

    rc = workersStopRequested() ? CURLE_ABORTED_BY_CALLBACK : curl_easy_perform(curl);
    status = 0;
    if (rc == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (rc != CURLE_OK || status == 0 || !sink.headersEnded) break;

    const std::string location = status / 100 == 3 ? locationOf(sink.headerLines) : std::string();
    if (request.noRedirect || location.empty()) break;
    if (redirects == kMaxRedirects) {
      rc = CURLE_TOO_MANY_REDIRECTS;
      break;
    }
    hop.address = splitRedirectUrl(hop.address, location);
    if (!hop.address.valid) {
      rc = CURLE_URL_MALFORMAT;
      break;
    }
    hop.firstOrigin = sameOrigin(hop.address, request.address);
    if (status == 301 || status == 302 || status == 303) {
      if (hop.verb == "POST") hop.verb = "GET";
      hop.withBody = false;
    }
  }
  // Options point at this call's locals: leave nothing behind on a handle that lives on.
  curl_easy_reset(curl);
  // A connection closed inside the header block is a cut-off reply too, not an answer.
  if (rc != CURLE_OK || status == 0 || !sink.headersEnded) return;

  result.ok = true;
  result.status = status;
  result.body = std::move(sink.body);
  result.statusLine = std::move(sink.statusLine);
  result.headerLines = std::move(sink.headerLines);
  result.setsCookies = isCookieHost(hop.address.host, request.address.host, request.cookieDomain);
  result.finalUrl = hop.address.url;
}
