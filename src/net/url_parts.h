#pragma once
#include <memory>
#include <string>
#include <string_view>

// Parts of an address such as "https://Host:8443/A?b=C". An address is read once, by libcurl's own
// URL parser (splitUrl), and every decision about it (scheme, host, port, cookies) as well as the
// request itself uses that one reading: the program can't take an address for one host while
// libcurl connects to another. A missing scheme counts as "http://".

struct Curl_URL;  // libcurl's CURLU

struct UrlParts {
  bool secure = false;  // the scheme is https
  std::string host;     // lower case, without port, an international name in its ASCII form; an
                        // IPv6 literal keeps its brackets ("[::1]")
  int port = 80;        // as written after the host; else 443 for https, 80 otherwise
  std::string path;     // the path, then "?" and the query and "#" and the fragment when there are
                        // any, as libcurl holds them (escaped, dot segments resolved); starts with "/"
  std::string pathOnly; // the path alone
  std::string query;    // the query alone, without its "?"
  // False for an address no request is made to: one libcurl's parser refuses, a scheme other than
  // http and https, user info before the host ("u:p@host", which names another host than it seems
  // to), port 0, an IPv6 zone, or a host name that has no ASCII form. The fields above and below are
  // then empty (port 0).
  bool valid = true;
  // The address in libcurl's own form (the scheme's own port left out): what the request names
  // (its Referer) and, through `reading`, what libcurl is handed.
  std::string url;
  std::shared_ptr<Curl_URL> reading;  // libcurl's parsed address
};

// Reads an address. The bytes it can't carry as they stand are written %XX first (escapeUrlBytes).
UrlParts splitUrl(std::string_view url);

// Reads the target of a redirect (a Location header's value) as relative to the address of the
// reply that named it, with the rules of splitUrl.
UrlParts splitRedirectUrl(const UrlParts& from, std::string_view location);

// The same for an address that must name its scheme itself: one without is invalid.
UrlParts splitWebUrl(std::string_view url);

// Whether splitWebUrl finds the address valid (http or https, named): the only addresses the
// program fetches pages and pictures from.
bool isHttpUrl(std::string_view url);
// The host name in lower case, without scheme, port or path.
std::string getUrlHost(std::string_view url);
// The port written after the host; without one 443 for an "https" address, otherwise 80.
int getUrlPort(std::string_view url);
// The path, query and fragment after the host (UrlParts::path).
std::string getUrlPath(std::string_view url);

// The address with every byte it can't carry as it stands (controls, blanks, bytes above 0x7E)
// written %XX: the form in which an address goes on a request line or into a header.
std::string escapeUrlBytes(std::string_view url);
