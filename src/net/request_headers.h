#pragma once
#include <string>
#include <string_view>

// The header text both request routines build from the caller's extra header lines: each default
// line is added only when its name with the colon appears nowhere in the text (case-sensitive).
inline constexpr std::string_view kDefaultUserAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

std::string buildRequestHeaderText(std::string_view extraHeaders, std::string_view url,
                                   bool addUserAgent);
