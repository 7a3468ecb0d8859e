#include "net/url_parts.h"

#include <climits>
#include <cstdlib>

#include "net/extract.h"
#include "util/text.h"

namespace {

// "host:port" as written between the scheme and the next "/", taken from a lower-case copy.
std::string hostAndPort(std::string_view url) {
  std::string s = toLowerAscii(url);
  if (s.empty() || s.back() != '/') s += '/';
  if (!startsWithText(s, "https://") && findText(s, "http://") < 0) s.insert(0, "http://");
  const std::string_view scheme = startsWithText(s, "https://") ? "https://" : "http://";
  return extractBetween(s, scheme, "/");
}

}  // namespace

bool isHttpUrl(std::string_view url) {
  return startsWithText(url, "http://", true) || startsWithText(url, "https://", true);
}

std::string getUrlHost(std::string_view url) {
  std::string host = hostAndPort(url);
  const size_t colon = host.find(':');
  if (colon != std::string::npos) host.erase(colon);
  return host;
}

int getUrlPort(std::string_view url) {
  const std::string host = hostAndPort(url);
  const size_t colon = host.rfind(':');
  if (colon != std::string::npos) {
    // A number too large for a port reads as the largest int rather than overflowing.
    const long port = std::strtol(host.c_str() + colon + 1, nullptr, 10);
    return port > INT_MAX ? INT_MAX : port < INT_MIN ? INT_MIN : static_cast<int>(port);
  }
  return startsWithText(url, "https", true) ? 443 : 80;
}

std::string getUrlPath(std::string_view url) {
  const std::string host = getUrlHost(url);
  // Look for the host after the scheme, so a host such as "t" is not found inside "http".
  int from = 1;
  if (startsWithText(url, "https://", true)) {
    from = 9;
  } else if (startsWithText(url, "http://", true)) {
    from = 8;
  }
  int hostPos = host.empty() ? -1 : findText(url, host, from, true);
  if (hostPos < 0) hostPos = from;
  const int slash = findText(url, "/", hostPos);
  if (slash < 0) return "/";
  return std::string(url.substr(static_cast<size_t>(slash - 1)));
}
