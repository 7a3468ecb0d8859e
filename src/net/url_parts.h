#pragma once
#include <string>
#include <string_view>

// Parts of an address such as "https://Host:8443/A?b=C". A missing scheme counts as "http://".
// Every routine below splits the address the same way (splitUrl): the scheme only at the start,
// the host and port up to the first "/", "?" or "#" after it.

struct UrlParts {
  bool secure = false;  // the address starts with "https" (letters in any case)
  std::string host;     // lower case, without port; an IPv6 literal keeps its brackets ("[::1]")
  int port = 80;        // as written after the host; else 443 for https, 80 otherwise
  std::string path;     // from the end of the host and port on, in the address's own letter
                        // case, starting with "/" ("/" added before a bare "?" or "#")
  // False for an address no request is made to: user info before the host ("u:p@host", which
  // would name another host than the one read here), a port that is not a number from 1 to 65535
  // (a second ":" outside brackets included), or an IPv6 literal that is not hex digits, ":" and
  // "." in brackets.
  bool valid = true;
};
UrlParts splitUrl(std::string_view url);

// The address as the request routines send it, rebuilt from its parts: scheme, host, the port
// unless it is the scheme's own, path.
std::string joinUrl(const UrlParts& parts);

// Whether the address names the http or https scheme (letters in any case): the only addresses the
// program fetches pages and pictures from.
bool isHttpUrl(std::string_view url);
// The host name in lower case, without scheme, port or path.
std::string getUrlHost(std::string_view url);
// The port written after the host; without one 443 for an "https" address, otherwise 80.
int getUrlPort(std::string_view url);
// The path and query after the host, in the address's own letter case; "/" when nothing follows
// the host.
std::string getUrlPath(std::string_view url);

// The address with every byte it can't carry as it stands (controls, blanks, bytes above 0x7E)
// written %XX: the form in which an address goes on a request line or into a header.
std::string escapeUrlBytes(std::string_view url);
