/*
 * Cuts text between two markers and splits header lines at their first colon. Before searching,
 * kQuoteMacro in a marker is swapped for a double quote.
 */
#include "net/extract.h"

#include "util/text.h"

namespace {

constexpr std::string_view kQuoteMacro = "#引号";

std::string expandQuoteMacro(std::string_view marker) {
  if (marker.find('#') == std::string_view::npos) return std::string(marker);
  return replaceText(marker, kQuoteMacro, "\"");
}

}  // namespace

std::string extractBetween(std::string_view text, std::string_view left, std::string_view right,
                           int start, bool ignoreCase) {
  const std::string leftMarker = expandQuoteMacro(left);
  const std::string rightMarker = expandQuoteMacro(right);
  const int leftPos = findText(text, leftMarker, start < 1 ? 1 : start, ignoreCase);
  if (leftPos < 0) return {};
  const int contentStart = leftPos + static_cast<int>(leftMarker.size());
  const int rightPos = findText(text, rightMarker, contentStart, ignoreCase);
  if (rightPos < 0) return {};
  // Positions are 1-based, hence the -1: in "a=b;c" with "a=" and ";", leftPos is 1, contentStart
  // 3 and rightPos 4, giving "b".
  return std::string(text.substr(static_cast<size_t>(contentStart - 1),
                                 static_cast<size_t>(rightPos - contentStart)));
}

std::string getHeaderName(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  return trimBlanks(line.substr(0, colon));
}

std::string getHeaderValue(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  return trimBlanks(line.substr(colon + 1));
}
