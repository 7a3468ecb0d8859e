#include "net/url_parts.h"

#include <climits>
#include <cstdlib>

#include "util/text.h"

UrlParts splitUrl(std::string_view url) {
  UrlParts parts;
  parts.secure = startsWithText(url, "https", true);
  std::string_view rest = url;
  if (startsWithText(rest, "https://", true)) {
    rest.remove_prefix(8);
  } else if (startsWithText(rest, "http://", true)) {
    rest.remove_prefix(7);
  }
  const size_t hostEnd = rest.find_first_of("/?#");
  const std::string hostAndPort = toLowerAscii(rest.substr(0, hostEnd));
  const std::string_view after = hostEnd == std::string_view::npos ? std::string_view() : rest.substr(hostEnd);
  parts.path.assign(after.empty() || after.front() != '/' ? 1 : 0, '/');
  parts.path.append(after);

  const size_t colon = hostAndPort.find(':');
  parts.host = hostAndPort.substr(0, colon);
  if (colon != std::string::npos) {
    // A number too large for a port reads as the largest int rather than overflowing.
    const long port = std::strtol(hostAndPort.c_str() + hostAndPort.rfind(':') + 1, nullptr, 10);
    parts.port = port > INT_MAX ? INT_MAX : port < INT_MIN ? INT_MIN : static_cast<int>(port);
  } else {
    parts.port = parts.secure ? 443 : 80;
  }
  return parts;
}

bool isHttpUrl(std::string_view url) {
  return startsWithText(url, "http://", true) || startsWithText(url, "https://", true);
}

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
