#include "util/text.h"

#include <cstring>

namespace {

constexpr size_t npos = std::string_view::npos;

unsigned char byteAt(std::string_view s, size_t i) { return static_cast<unsigned char>(s[i]); }

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Length of the character starting at i: 2 for a lead byte with a trail byte after it, else 1.
size_t charLength(std::string_view s, size_t i) {
  return (isGbkLeadByte(byteAt(s, i)) && i + 1 < s.size() && isGbkTrailByte(byteAt(s, i + 1))) ? 2 : 1;
}

// Tracks character boundaries while candidates move forward through the text, so that checking
// every candidate costs no more than one pass in all. A byte below 0x40 is never part of a
// double-byte character, so the scan back to one of them (common in pages: markup, digits,
// blanks) usually spares the walk from the last known boundary.
class BoundaryTracker {
 public:
  BoundaryTracker(std::string_view text, size_t boundary) : text_(text), boundary_(boundary) {}

  // Whether `pos` (not before the last boundary) starts a character.
  bool isBoundary(size_t pos) {
    if (pos < boundary_) return false;
    size_t from = boundary_;
    for (size_t q = pos; q > boundary_; --q) {
      if (byteAt(text_, q - 1) < 0x40) {
        from = q;
        break;
      }
    }
    while (from < pos) from += charLength(text_, from);
    boundary_ = from;
    return from == pos;
  }
  // The next boundary after a position that proved to be inside a character.
  size_t boundary() const { return boundary_; }

 private:
  std::string_view text_;
  size_t boundary_;
};

// The needle folded to lower case, and which of its bytes are single-byte characters (the only
// bytes that may be folded).
struct FoldedNeedle {
  std::string lower;
  std::vector<bool> foldable;
  explicit FoldedNeedle(std::string_view what) : lower(what), foldable(what.size(), false) {
    for (size_t i = 0; i < what.size();) {
      const size_t n = charLength(what, i);
      if (n == 1) {
        foldable[i] = true;
        lower[i] = lowerAscii(what[i]);
      }
      i += n;
    }
  }
  bool matchesAt(std::string_view text, size_t p) const {
    for (size_t i = 0; i < lower.size(); ++i) {
      const char c = foldable[i] ? lowerAscii(text[p + i]) : text[p + i];
      if (c != lower[i]) return false;
    }
    return true;
  }
};

// 0-based position of the first match at or after `from`, or npos.
size_t findFrom(std::string_view text, std::string_view what, size_t from, bool ignoreCase) {
  if (what.empty() || from >= text.size() || what.size() > text.size() - from) return npos;
  BoundaryTracker bounds(text, from);
  if (!ignoreCase) {
    size_t pos = from;
    while (true) {
      const size_t cand = text.find(what, pos);
      if (cand == npos) return npos;
      if (bounds.isBoundary(cand)) return cand;
      pos = bounds.boundary();
    }
  }
  const FoldedNeedle needle(what);
  const char first = needle.lower[0];
  const bool firstFolds = needle.foldable[0] && first >= 'a' && first <= 'z';
  const char firstUpper = upperAscii(first);
  const size_t last = text.size() - what.size();
  size_t pos = from;
  while (pos <= last) {
    size_t cand;
    if (firstFolds) {
      cand = pos;
      while (cand <= last && text[cand] != first && text[cand] != firstUpper) ++cand;
      if (cand > last) return npos;
    } else {
      const void* hit = std::memchr(text.data() + pos, first, last - pos + 1);
      if (!hit) return npos;
      cand = static_cast<const char*>(hit) - text.data();
    }
    if (needle.matchesAt(text, cand) && bounds.isBoundary(cand)) return cand;
    pos = cand + 1;
  }
  return npos;
}

size_t startIndex(int start) { return start < 1 ? 0 : static_cast<size_t>(start) - 1; }

int toPosition(size_t index) { return index == npos ? -1 : static_cast<int>(index) + 1; }

}  // namespace

int findText(std::string_view text, std::string_view what, int start, bool ignoreCase) {
  return toPosition(findFrom(text, what, startIndex(start), ignoreCase));
}

int findLastText(std::string_view text, std::string_view what, int limit, bool ignoreCase) {
  if (limit >= 0 && static_cast<size_t>(limit) < text.size()) text = text.substr(0, limit);
  size_t found = npos;
  size_t pos = 0;
  while (true) {
    const size_t at = findFrom(text, what, pos, ignoreCase);
    if (at == npos) break;
    found = at;
    pos = at + charLength(text, at);
  }
  return toPosition(found);
}

bool containsText(std::string_view text, std::string_view what, bool ignoreCase) {
  return findFrom(text, what, 0, ignoreCase) != npos;
}

bool startsWithText(std::string_view text, std::string_view what, bool ignoreCase) {
  if (what.size() > text.size()) return false;
  if (!ignoreCase) return text.substr(0, what.size()) == what;
  return FoldedNeedle(what).matchesAt(text, 0);
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && startsWithText(a, b, true);
}

std::string toLowerAscii(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); i += charLength(out, i)) out[i] = lowerAscii(out[i]);
  return out;
}

std::string toUpperAscii(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); i += charLength(out, i)) out[i] = upperAscii(out[i]);
  return out;
}

std::vector<std::string> splitText(std::string_view text, std::string_view separator) {
  std::vector<std::string> items;
  if (text.empty()) return items;
  if (separator.empty()) {
    items.emplace_back(text);
    return items;
  }
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t at = findFrom(text, separator, pos, false);
    if (at == npos) {
      items.emplace_back(text.substr(pos));
      break;
    }
    items.emplace_back(text.substr(pos, at - pos));
    pos = at + separator.size();
  }
  return items;
}

std::string trimBlanks(std::string_view text) {
  size_t begin = 0;
  size_t end = 0;  // end of the last character that is not a blank
  bool leading = true;
  for (size_t i = 0; i < text.size();) {
    const size_t n = charLength(text, i);
    const bool blank = (n == 1 && text[i] == ' ') ||
                       (n == 2 && byteAt(text, i) == 0xA1 && byteAt(text, i + 1) == 0xA1);
    if (!blank) {
      if (leading) begin = i;
      leading = false;
      end = i + n;
    }
    i += n;
  }
  if (leading) return {};
  return std::string(text.substr(begin, end - begin));
}

std::string replaceText(std::string_view text, std::string_view oldText, std::string_view newText, int start,
                        int count, bool ignoreCase) {
  const size_t from = startIndex(start);
  if (oldText.empty() || count == 0 || from >= text.size()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  out.append(text.substr(0, from));
  size_t pos = from;
  int done = 0;
  while (count < 0 || done < count) {
    const size_t at = findFrom(text, oldText, pos, ignoreCase);
    if (at == npos) break;
    out.append(text.substr(pos, at - pos));
    out.append(newText);
    pos = at + oldText.size();
    ++done;
  }
  out.append(text.substr(pos));
  return out;
}

std::string replaceMany(std::string_view text, int count, int start, bool caseSensitive,
                        std::initializer_list<TextReplacement> pairs) {
  std::string out(text);
  for (const auto& [oldText, newText] : pairs) {
    if (oldText.empty()) continue;
    out = replaceText(out, oldText, newText, start, count, !caseSensitive);
  }
  return out;
}

void appendHexByte(std::string& out, unsigned char byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0F];
}

std::string toHexText(std::string_view bytes) {
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) appendHexByte(hex, c);
  return hex;
}
