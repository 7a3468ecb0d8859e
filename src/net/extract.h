#pragma once
#include <string>
#include <string_view>

// The marker cutting that every page reader rests on.

// The text between the first `left` marker found at or after `start` (1-based; below 1 counts as 1)
// and the next `right` marker after it; the empty text when either marker is missing. In both
// markers "#引号" stands for a double-quote character. Linear in the part of the text searched.
std::string extractBetween(std::string_view text, std::string_view left, std::string_view right,
                           int start = 1, bool ignoreCase = false);

// A header line split into name and value: the trimmed text before / after its first ":", or the
// empty text when the line has no ":".
std::string getHeaderName(std::string_view line);
std::string getHeaderValue(std::string_view line);
