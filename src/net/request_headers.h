#pragma once
#include <string>
#include <string_view>

// The header text both request routines build from the caller's extra header lines: each default
// line is added only when its name with the colon appears nowhere in the text (case-sensitive).
inline constexpr std::string_view kDefaultUserAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// The Referer names the address as it goes on the request line: splitUrl's reading of it (UrlParts::url).
std::string buildRequestHeaderText(std::string_view extraHeaders, std::string_view url,
                                   bool addUserAgent);

// Whether the text holds a byte below 0x20 or the byte 0x7F. Such a byte never goes into a header
// value (a CR or LF would start a header of its own): a request carrying one is refused, a cookie
// carrying one is dropped.
bool hasControlBytes(std::string_view text);
