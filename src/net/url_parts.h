#pragma once
#include <string>
#include <string_view>

// Parts of an address such as "https://Host:8443/A?b=C". A missing scheme counts as "http://".

// Whether the address names the http or https scheme (letters in any case): the only addresses the
// program fetches pages and pictures from.
bool isHttpUrl(std::string_view url);
// The host name in lower case, without scheme, port or path.
std::string getUrlHost(std::string_view url);
// The port written after the host; without one 443 for an "https" address, otherwise 80.
int getUrlPort(std::string_view url);
// The path and query from the "/" after the host to the end, in the address's own letter case;
// "/" when nothing follows the host.
std::string getUrlPath(std::string_view url);
