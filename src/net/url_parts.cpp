#include "net/url_parts.h"

#include <curl/curl.h>

#include <cstdlib>

#include "util/text.h"

namespace {

// User info is refused by the parser itself; what it would connect to is what is read.
constexpr unsigned kReadFlags = CURLU_URLENCODE | CURLU_DISALLOW_USER;

using Reading = std::shared_ptr<CURLU>;

Reading newReading(CURLU* handle) { return Reading(handle, curl_url_cleanup); }

// One part of the reading; empty when it has none.
std::string part(CURLU* handle, CURLUPart which, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(handle, which, &text, flags) != CURLUE_OK || !text) return {};
  std::string out(text);
  curl_free(text);
  return out;
}

bool hasPart(CURLU* handle, CURLUPart which) {
  char* text = nullptr;
  const bool has = curl_url_get(handle, which, &text, 0) == CURLUE_OK;
  curl_free(text);
  return has;
}

UrlParts refused() {
  UrlParts parts;
  parts.valid = false;
  parts.port = 0;
  return parts;
}

// The parts of a reading libcurl accepted, or refused() for one the program doesn't send to.
UrlParts partsOf(Reading reading) {
  CURLU* handle = reading.get();
  const std::string scheme = part(handle, CURLUPART_SCHEME);
  if (scheme != "http" && scheme != "https") return refused();
  if (hasPart(handle, CURLUPART_ZONEID)) return refused();
  // The host as it is connected to: an international name in its ASCII form, in lower case. The
  // reading is given that very name, so the Host header and the connection use it too.
  const std::string host = toLowerAscii(part(handle, CURLUPART_HOST, CURLU_PUNYCODE));
  if (host.empty() || curl_url_set(handle, CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK) return refused();
  const int port = std::atoi(part(handle, CURLUPART_PORT, CURLU_DEFAULT_PORT).c_str());
  if (port < 1 || port > 65535) return refused();

  UrlParts parts;
  parts.secure = scheme == "https";
  parts.host = host;
  parts.port = port;
  parts.pathOnly = part(handle, CURLUPART_PATH);
  if (parts.pathOnly.empty()) parts.pathOnly = "/";
  parts.query = part(handle, CURLUPART_QUERY);
  parts.path = parts.pathOnly;
  if (hasPart(handle, CURLUPART_QUERY)) parts.path += "?" + parts.query;
  if (hasPart(handle, CURLUPART_FRAGMENT)) parts.path += "#" + part(handle, CURLUPART_FRAGMENT);
  parts.url = part(handle, CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
  if (parts.url.empty()) return refused();
  parts.reading = std::move(reading);
  return parts;
}

// `schemeRequired`: an address without a scheme of its own is refused rather than taken as http.
UrlParts readUrl(std::string_view url, bool schemeRequired) {
  Reading reading = newReading(curl_url());
  if (!reading) return refused();
  const std::string text = escapeUrlBytes(url);
  // Without a scheme libcurl's parser assumes https; this program's addresses assume http. Whether
  // the scheme read was written is told by the text itself: it then starts with it and ":".
  CURLU* handle = reading.get();
  if (curl_url_set(handle, CURLUPART_URL, text.c_str(), kReadFlags | CURLU_DEFAULT_SCHEME) != CURLUE_OK)
    return refused();
  if (!startsWithText(text, part(handle, CURLUPART_SCHEME) + ":", true)) {
    if (schemeRequired || curl_url_set(handle, CURLUPART_SCHEME, "http", 0) != CURLUE_OK) return refused();
  }
  return partsOf(std::move(reading));
}

}  // namespace

UrlParts splitUrl(std::string_view url) { return readUrl(url, false); }

UrlParts splitRedirectUrl(const UrlParts& from, std::string_view location) {
  if (!from.valid || !from.reading) return refused();
  Reading reading = newReading(curl_url_dup(from.reading.get()));
  if (!reading) return refused();
  // As libcurl follows a redirect: relative to the address before, a scheme only where one is written.
  const std::string text = escapeUrlBytes(location);
  if (curl_url_set(reading.get(), CURLUPART_URL, text.c_str(), kReadFlags) != CURLUE_OK) return refused();
  return partsOf(std::move(reading));
}

UrlParts splitWebUrl(std::string_view url) { return readUrl(url, true); }

bool isHttpUrl(std::string_view url) { return splitWebUrl(url).valid; }

std::string getUrlHost(std::string_view url) { return splitUrl(url).host; }

int getUrlPort(std::string_view url) { return splitUrl(url).port; }

std::string getUrlPath(std::string_view url) { return splitUrl(url).path; }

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
