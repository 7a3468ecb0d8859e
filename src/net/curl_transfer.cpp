#include "net/curl_transfer.h"

#include <curl/curl.h>

#include <memory>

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
  long long cap = kDefaultMaxBodyBytes;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  if (static_cast<long long>(sink->body.size() + n) > sink->cap) return 0;  // aborts the transfer
  sink->body.append(data, n);
  return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  // Every reply (a redirect, a proxy's CONNECT answer, a 100 Continue) starts over with its status
  // line, so what is left at the end belongs to the final reply.
  if (line.substr(0, 5) == "HTTP/") {
    sink->statusLine.assign(line);
    sink->headerLines.clear();
  } else {
    sink->headerLines.append(line);
  }
  return n;
}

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

}  // namespace

std::string escapeUrlBytes(std::string_view url) {
  std::string out;
  out.reserve(url.size());
  for (char ch : url) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7F) {
      out += '%';
      appendHexByte(out, c);
    } else {
      out += ch;
    }
  }
  return out;
}

void runCurlTransfer(void* handle, const CurlTransferRequest& request, CurlTransferResult& result) {
  CURL* curl = static_cast<CURL*>(handle);
  curl_easy_reset(curl);
  result = CurlTransferResult();

  Sink sink;
  sink.cap = maxBodyBytes();
  const std::string url = escapeUrlBytes(request.url);
  CurlNetworkPolicy policy;

  Slist headers;
  for (const auto& line : request.headerLines) append(headers, curlHeaderLine(line));
  append(headers, "Expect:");  // no 100-continue round trip for larger bodies

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_DEFAULT_PROTOCOL, "http");
  policy.apply(curl, "http,https");
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  if (!request.userAgent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, request.userAgent.c_str());

  // Cookies travel only in the header lines the caller built; libcurl's cookie engine stays off.
  // libcurl sends custom Cookie lines on a redirect only to the same host.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.noRedirect ? 0L : 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_UNRESTRICTED_AUTH, 0L);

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
      } else {
        curl_easy_setopt(curl, CURLOPT_USERNAME, request.proxyUser.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, request.proxyPassword.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
      }
    }
  }

  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, request.idleTimeoutSeconds);

  if (request.verb == "POST") {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
  } else if (request.verb == "HEAD") {
    // libcurl sends no body with HEAD: a body would make it wait for reply bytes that never come.
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (!request.body.empty()) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "GET");
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }

  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink.cap));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &sink);

  const CURLcode rc = workersStopRequested() ? CURLE_ABORTED_BY_CALLBACK : curl_easy_perform(curl);
  long status = 0;
  if (rc == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // Options point at this call's locals: leave nothing behind on a handle that lives on.
  curl_easy_reset(curl);
  if (rc != CURLE_OK || status == 0) return;

  result.ok = true;
  result.status = status;
  result.body = std::move(sink.body);
  result.statusLine = std::move(sink.statusLine);
  result.headerLines = std::move(sink.headerLines);
}
