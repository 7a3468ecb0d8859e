#include "net/url_parts.h"

#include <climits>
#include <cstdlib>

#include "util/text.h"

namespace {

// The port text after the host's ":": the number it names, and whether that is a port at all.
void readPort(std::string_view text, UrlParts& parts) {
  // A number too large for a port reads as the largest int rather than overflowing.
  const std::string digits(text);
  const long port = std::strtol(digits.c_str(), nullptr, 10);
  parts.port = port > INT_MAX ? INT_MAX : port < INT_MIN ? INT_MIN : static_cast<int>(port);
  const bool digitsOnly = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  if (!digitsOnly || port < 1 || port > 65535) parts.valid = false;
}

}  // namespace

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

  // Whatever stands before an "@" is user info, and the host is what follows it: an address
  // carrying one is refused rather than read one way here and another way by a library.
  if (hostAndPort.find('@') != std::string::npos) parts.valid = false;

  size_t portColon = std::string::npos;
  if (!hostAndPort.empty() && hostAndPort.front() == '[') {
    const size_t close = hostAndPort.find(']');
    const std::string_view inside =
        std::string_view(hostAndPort).substr(1, close == std::string::npos ? std::string::npos : close - 1);
    if (close == std::string::npos || inside.empty() ||
        inside.find_first_not_of("0123456789abcdef:.") != std::string_view::npos) {
      parts.valid = false;
    }
    const size_t hostLength = close == std::string::npos ? hostAndPort.size() : close + 1;
    parts.host = hostAndPort.substr(0, hostLength);
    if (hostLength < hostAndPort.size()) {
      if (hostAndPort[hostLength] == ':') {
        portColon = hostLength;
      } else {
        parts.valid = false;  // something other than a port after the literal
      }
    }
  } else {
    // The host ends at the first ":", the port is the number after the last; two colons name no
    // address at all.
    parts.host = hostAndPort.substr(0, hostAndPort.find(':'));
    portColon = hostAndPort.rfind(':');
    if (portColon != hostAndPort.find(':')) parts.valid = false;
  }

  if (portColon != std::string::npos) {
    readPort(std::string_view(hostAndPort).substr(portColon + 1), parts);
  } else {
    parts.port = parts.secure ? 443 : 80;
  }
  return parts;
}

std::string joinUrl(const UrlParts& parts) {
  std::string out = parts.secure ? "https://" : "http://";
  out += parts.host;
  if (parts.port != (parts.secure ? 443 : 80)) {
    out += ':';
    out += std::to_string(parts.port);
  }
  out += parts.path;
  return out;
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
