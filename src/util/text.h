#pragma once
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// GBK text routines. Positions are 1-based byte positions; a search that finds nothing gives -1.
// A match never starts inside a double-byte character: a lead byte 0x81-0xFE and the trail byte
// after it (0x40-0xFE, not 0x7F). A lead byte before any other byte stands alone and takes
// nothing with it, so a "; " or a line break after it stays where it is. Ignoring case folds
// ASCII letters only, and only where they stand as characters of their own, never the second byte
// of a double-byte character.
//
// A start position is taken to be a character boundary (1, or a position one of these routines
// gave plus a length); below 1 counts as 1. Every routine is linear in the text.

// True for the first byte of a double-byte GBK character.
constexpr bool isGbkLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
// True for a byte that may follow a lead byte as the second byte of its character.
constexpr bool isGbkTrailByte(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }

// First occurrence of `what` at or after `start`. An empty `what` is never found.
int findText(std::string_view text, std::string_view what, int start = 1, bool ignoreCase = false);

// Last occurrence of `what` that lies wholly within the first `limit` bytes of the text
// (the whole text when `limit` is negative or beyond its length).
int findLastText(std::string_view text, std::string_view what, int limit = -1, bool ignoreCase = false);

bool containsText(std::string_view text, std::string_view what, bool ignoreCase = false);

// Whether `text` begins with `what`.
bool startsWithText(std::string_view text, std::string_view what, bool ignoreCase = false);

// Equal texts, ASCII letters compared without regard to case (double-byte characters exactly).
bool equalsIgnoreCase(std::string_view a, std::string_view b);

// ASCII letters of single-byte characters turned to lower / upper case; double-byte characters kept.
std::string toLowerAscii(std::string_view text);
std::string toUpperAscii(std::string_view text);

// The text cut at every occurrence of `separator`: no items for the empty text, an empty item between
// two adjacent separators, no empty item after a final separator. An empty separator gives the whole
// text as one item.
std::vector<std::string> splitText(std::string_view text, std::string_view separator);

// The byte as two upper-case hexadecimal digits, appended to `out`.
void appendHexByte(std::string& out, unsigned char byte);
// The bytes as upper-case hexadecimal digits, two for each byte.
std::string toHexText(std::string_view bytes);

// Blanks (the space and the full-width space A1 A1) removed at both ends.
std::string trimBlanks(std::string_view text);

// One pass from `start` that replaces at most `count` occurrences of `oldText` (every one when
// `count` is negative). The part before `start` stays as it is. An empty `oldText` changes nothing.
std::string replaceText(std::string_view text, std::string_view oldText, std::string_view newText,
                        int start = 1, int count = -1, bool ignoreCase = false);

// The pairs applied one after the other, each pass over the result of the one before, each replacing
// at most `count` occurrences (every one when negative) from `start` (0 counts as 1).
using TextReplacement = std::pair<std::string_view, std::string_view>;
std::string replaceMany(std::string_view text, int count, int start, bool caseSensitive,
                        std::initializer_list<TextReplacement> pairs);
