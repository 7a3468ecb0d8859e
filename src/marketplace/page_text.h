#pragma once
#include <string>
#include <string_view>
#include <vector>

// Text routines of the marketplace page readers. Texts are GBK; positions are 1-based.

// Percent-encodes the text. With `keepUnreserved`, ASCII letters, digits, "-" and "." stay as they are;
// every other byte becomes "%" and two upper-case hex digits ("/" always). With `toUtf8` the UTF-8 form
// of the text is encoded instead of its GBK bytes.
std::string urlEncode(std::string_view text, bool keepUnreserved = false, bool toUtf8 = false);

// True when the text is not empty and holds only the ASCII digits 0-9.
bool isDigitText(std::string_view text);

// An id from a page or a reply made safe for an address or a form: digits stay as they are, anything
// else is percent-encoded (UTF-8, unreserved characters kept).
std::string encodeIdForUrl(std::string_view id);

struct ExtractAllOptions {
  bool caseSensitive = false;
  int maxLength = -1;  // below 0: no limit; otherwise a piece is kept only when shorter
  std::string prefix;
  std::string suffix;
  bool keepLeft = false;
  bool keepRight = false;
  int start = 1;
};

// Collects every text between `left` and the next `right` after it, blanks trimmed, empty pieces
// skipped. `pieces` is replaced. Returns the number of pieces. Linear in the text.
int extractAllBetween(std::string_view text, std::string_view left, std::string_view right,
                      std::vector<std::string>& pieces, const ExtractAllOptions& options = {});

// Reverses the order of the texts in place.
void reverseTextArray(std::vector<std::string>& texts);

// Only the characters outside 0x20-0x7F (whole GBK characters, and control bytes such as CR, LF and
// tab). With `removeWhiteSpace`, the white-space control bytes (tab, LF, VT, FF, CR) are dropped too.
std::string keepNonAscii(std::string_view text, bool removeWhiteSpace = false);

// UTF-16LE bytes, up to their first zero unit, as GBK text ("?" for a character GBK lacks).
std::string utf16ToGbk(std::string_view utf16le);

// Only the characters that the "%uXXXX" and "%XX" escapes of the text stand for, and a "%" for each
// "%" that starts no decodable escape; every other character is dropped.
std::string decodePercentEscapes(std::string_view text);

// Decodes the text as a quoted script literal whose content is then unescaped: "\u" escapes, "%u" and
// "%XX" escapes and the literal's backslash escapes become their characters; CR LF pairs stay.
// When the text cannot stand in such a literal (a lone line break, a trailing backslash), the result is
// decodePercentEscapes of it.
std::string unescapeUnicode(std::string_view text);
