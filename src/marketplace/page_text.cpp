/*
 * Provides the text helpers that the page readers use on GBK text: percent-encoding for addresses,
 * extraction of every piece between two markers, filtering to non-ASCII characters, and decoding
 * of escaped script text. unescapeUnicode takes the longest path. It rewrites the text into a
 * quoted-literal form, converts it to UTF-16 code units, resolves the literal's backslash escapes,
 * applies an unescape() of %uXXXX and %XX, and converts the result back to GBK. It falls back to
 * decodePercentEscapes when that yields nothing. The helpers in the anonymous namespace work on
 * UTF-16 units, so an escape that names a code unit maps to it directly.
 */
#include "marketplace/page_text.h"

#include <algorithm>

#include "util/encoding.h"
#include "util/text.h"

namespace {

// Only letters, digits, "-" and "." count here; "_" and "~" are encoded too.
bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

int hexValue(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The value of `count` hex digits, or -1 when one of them is not a hex digit.
template <class Chars>
long parseHex(const Chars& s, size_t from, size_t count) {
  long value = 0;
  for (size_t k = 0; k < count; ++k) {
    const auto ch = s[from + k];
    // Narrow characters are widened through unsigned char, so both byte strings and UTF-16 strings
    // can be parsed by the same template.
    const int d = hexValue(sizeof ch == 1 ? static_cast<char16_t>(static_cast<unsigned char>(ch))
                                          : static_cast<char16_t>(ch));
    if (d < 0) return -1;
    value = value * 16 + d;
  }
  return value;
}

// atoi of the text: the leading decimal digits only.
long leadingDecimal(std::string_view s) {
  long value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string codeUnitToGbk(long unit) {
  // Zero and values past 0xFFFF yield nothing, so a decoded "%00" adds no byte.
  if (unit <= 0 || unit > 0xFFFF) return {};
  // A code unit is written as two little-endian bytes followed by a zero unit that ends the text;
  // for 0x4E2D the bytes are 2D 4E 00 00.
  const char bytes[4] = {static_cast<char>(unit & 0xFF), static_cast<char>((unit >> 8) & 0xFF), 0, 0};
  return utf16ToGbk(std::string_view(bytes, 4));
}

std::u16string toUtf16Units(std::string_view gbk) {
  const std::string bytes = textToUtf16(gbk, kCodePageGbk);
  std::u16string units;
  units.reserve(bytes.size() / 2);
  // Bytes are paired little-endian, an odd trailing byte is ignored, and the first zero unit ends
  // the text.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char16_t u = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (u == 0) break;
    units.push_back(u);
  }
  return units;
}

std::string fromUtf16Units(const std::u16string& units) {
  std::string bytes;
  bytes.reserve(units.size() * 2 + 2);
  for (char16_t u : units) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  // Two zero bytes end the UTF-16 text that utf16ToText reads.
  bytes.append(2, '\0');
  return utf16ToText(bytes, kCodePageGbk);
}

bool isLineBreak(char16_t c) { return c == u'\n' || c == u'\r'; }

bool isOctal(char16_t c) { return c >= u'0' && c <= u'7'; }

// The content of a single-quoted script literal with its backslash escapes resolved; false when the
// text could not stand in such a literal.
bool resolveLiteralEscapes(const std::u16string& in, std::u16string& out) {
  out.clear();
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    const char16_t c = in[i];
    // A raw CR or LF cannot stand inside a single-quoted literal, so the whole text is rejected.
    // unescapeUnicode hides CR LF pairs beforehand, so only lone breaks get here.
    if (isLineBreak(c)) return false;
    if (c != u'\\') {
      out.push_back(c);
      continue;
    }
    // A backslash at the very end has nothing to escape, so the literal is rejected.
    if (++i >= in.size()) return false;
    const char16_t e = in[i];
    switch (e) {
      case u'b': out.push_back(u'\b'); break;
      case u'f': out.push_back(u'\f'); break;
      case u'n': out.push_back(u'\n'); break;
      case u'r': out.push_back(u'\r'); break;
      case u't': out.push_back(u'\t'); break;
      case u'v': out.push_back(u'\v'); break;
      case u'x':
      case u'u': {
        const size_t digits = e == u'x' ? 2 : 4;
        // When the digits are too few or not hex, the escape keeps only its letter: "\xZ1" gives
        // "x" followed by "Z1".
        const long v = in.size() - i - 1 >= digits ? parseHex(in, i + 1, digits) : -1;
        if (v >= 0) {
          out.push_back(static_cast<char16_t>(v));
          i += digits;
        } else {
          out.push_back(e);
        }
        break;
      }
      default:
        if (isLineBreak(e)) return false;
        if (isOctal(e)) {
          // Up to three octal digits, the value staying within one byte.
          int value = e - u'0';
          // A leading digit of 0-3 allows three digits and 4-7 allows only two, which keeps the
          // value at most 255: "\101" gives 65, and "\477" gives 39 followed by "7".
          const size_t maxDigits = e <= u'3' ? 3 : 2;
          size_t used = 1;
          while (used < maxDigits && i + 1 < in.size() && isOctal(in[i + 1])) {
            value = value * 8 + (in[++i] - u'0');
            ++used;
          }
          out.push_back(static_cast<char16_t>(value));
        } else {
          out.push_back(e);
        }
    }
  }
  return true;
}

// The script engine's unescape(): "%uXXXX" and "%XX" decoded, everything else kept.
std::u16string unescapeUnits(const std::u16string& s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t k = 0; k < s.size(); ++k) {
    const char16_t c = s[k];
    if (c == u'%') {
      // %uXXXX needs six characters. When it fails, "%XX" is tried at the same place, and a "%"
      // that starts neither is kept as it is.
      if (k + 6 <= s.size() && s[k + 1] == u'u') {
        const long v = parseHex(s, k + 2, 4);
        if (v >= 0) {
          out.push_back(static_cast<char16_t>(v));
          // The loop's own increment passes the last consumed character, hence 5 and 2 rather than
          // 6 and 3.
          k += 5;
          continue;
        }
      }
      if (k + 3 <= s.size()) {
        const long v = parseHex(s, k + 1, 2);
        if (v >= 0) {
          out.push_back(static_cast<char16_t>(v));
          k += 2;
          continue;
        }
      }
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace

std::string urlEncode(std::string_view text, bool keepUnreserved, bool toUtf8) {
  // Empty text returns at once, before any conversion.
  if (text.empty()) return {};
  const std::string utf8 = toUtf8 ? gbkToUtf8(text) : std::string();
  const std::string_view bytes = toUtf8 ? std::string_view(utf8) : text;
  std::string out;
  out.reserve(bytes.size() * 3);
  for (unsigned char c : bytes) {
    // Without keepUnreserved every byte is escaped: "a b" becomes "%61%20%62".
    if (keepUnreserved && isUnreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      appendHexByte(out, c);
    }
  }
  return out;
}

bool isDigitText(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string encodeIdForUrl(std::string_view id) {
  // A plain number such as "12345" passes unchanged, while "ab c" becomes "ab%20c".
  if (isDigitText(id)) return std::string(id);
  return urlEncode(id, true, true);
}

int extractAllBetween(std::string_view text, std::string_view left, std::string_view right,
                      std::vector<std::string>& pieces, const ExtractAllOptions& options) {
  pieces.clear();
  if (left.empty() || right.empty()) return 0;
  const bool ignoreCase = !options.caseSensitive;
  // Positions are 1-based, so a start below 1 is raised to 1.
  int pos = std::max(options.start, 1);
  for (;;) {
    const int l = findText(text, left, pos, ignoreCase);
    if (l < 0) break;
    const int contentStart = l + static_cast<int>(left.size());
    const int r = findText(text, right, contentStart, ignoreCase);
    if (r < 0) break;
    std::string piece = options.prefix;
    // contentStart is 1-based, hence the -1 for the 0-based substr. With text "<b>x</b>", left
    // "<b>" and right "</b>", the left marker is found at 1, contentStart is 4, the right marker
    // is at 5, and the piece is "x".
    piece += trimBlanks(text.substr(contentStart - 1, r - contentStart));
    piece += options.suffix;
    // A piece that is empty after trimming and has no prefix or suffix is skipped, and the search
    // resumes just after its left marker.
    if (piece.empty()) {
      pos = contentStart;
      continue;
    }
    if (options.keepLeft) piece.insert(0, left);
    if (options.keepRight) piece.append(right);
    // maxLength is checked against the piece together with its affixes and kept markers, and a
    // piece of exactly that length is dropped.
    if (options.maxLength < 0 || static_cast<int>(piece.size()) < options.maxLength) {
      pieces.push_back(std::move(piece));
    }
    // The next search starts at the right marker, so the same marker can also open the next piece
    // when left and right are equal.
    pos = r;
  }
  return static_cast<int>(pieces.size());
}

void reverseTextArray(std::vector<std::string>& texts) { std::reverse(texts.begin(), texts.end()); }

std::string keepNonAscii(std::string_view text, bool removeWhiteSpace) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The trail byte is copied together with its lead, before the ASCII filter below sees it.
    if (isGbkLeadByte(c)) {
      const unsigned char t = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
      if (isGbkTrailByte(t)) {
        out.push_back(static_cast<char>(c));
        out.push_back(static_cast<char>(t));
        ++i;
      }
      // A lead byte without its trail byte is no character: dropped.
      continue;
    }
    // 0x7F counts with printable ASCII here and is dropped.
    if (c >= 0x20 && c <= 0x7F) continue;
    if (removeWhiteSpace && (c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r')) continue;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

std::string utf16ToGbk(std::string_view utf16le) { return utf16ToText(utf16le, kCodePageGbk); }

std::string decodePercentEscapes(std::string_view text) {
  std::string out;
  const size_t len = text.size();
  for (size_t i = 0; i < len; ++i) {  // i is 0-based here
    // Characters outside escapes are skipped entirely, so "a%41b" gives just "A".
    if (text[i] != '%') continue;
    if (i + 1 < len && text[i + 1] == 'u' && i + 6 <= len) {
      const std::string_view h = text.substr(i + 2, 4);
      const long v = parseHex(h, 0, 4);
      if (leadingDecimal(h) == 0 || v < 0) {
        out.push_back('%');
      } else {
        out += codeUnitToGbk(v);
      }
      continue;
    }
    if (i + 3 > len) {
      out.push_back('%');
      continue;
    }
    const long v = parseHex(text, i + 1, 2);
    if (v < 0) {
      out.push_back('%');
    } else {
      out += codeUnitToGbk(v);
    }
  }
  return out;
}

std::string unescapeUnicode(std::string_view input) {
  static constexpr std::string_view kApostropheStandIn = "’";
  // CR LF pairs are hidden as "{$}" so they survive the literal check and come back unchanged at
  // the end; a single leading CR is dropped.
  std::string text = replaceText(input, "\r\n", "{$}");
  if (!text.empty() && text[0] == '\r') text.erase(0, 1);
  text = replaceText(text, "\\u", "%u");
  // A straight quote would end a single-quoted literal, so it is swapped for a typographic
  // apostrophe here and swapped back after decoding.
  text = replaceText(text, "'", kApostropheStandIn);

  std::string result;
  std::u16string literal;
  if (resolveLiteralEscapes(toUtf16Units(text), literal)) result = fromUtf16Units(unescapeUnits(literal));
  // An empty result, whether from a rejected literal or an empty conversion, falls back to keeping
  // only the percent escapes.
  if (result.empty()) result = decodePercentEscapes(text);

  result = replaceText(result, kApostropheStandIn, "'");
  return replaceText(result, "{$}", "\r\n");
}
