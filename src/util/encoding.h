#pragma once
#include <string>
#include <string_view>

// Conversions between the program's GBK texts and the UTF-8 / UTF-16 of the outside world.
// Characters that GBK lacks become "?", and so does each broken input sequence (a byte that starts
// no character, a sequence cut short): it never vanishes, so the text on either side of it never
// joins. Never fatal.

// True when the bytes are well-formed UTF-8: no stray or missing continuation bytes, no overlong
// forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view bytes);

// UTF-8 bytes to GBK text; the text ends at the first zero byte of the input.
std::string utf8ToGbk(std::string_view utf8);
// The same for a text whose bytes are UTF-8 (answers read as text).
std::string utf8TextToGbk(std::string_view utf8);
// GBK text to UTF-8 bytes (for libraries that speak UTF-8: PCRE2, JSON, Qt, file names).
std::string gbkToUtf8(std::string_view gbk);

// Code pages as the callers name them: 936 GBK, 65001 UTF-8, 0 the system's (GBK here).
constexpr int kCodePageGbk = 936;
constexpr int kCodePageUtf8 = 65001;
constexpr int kCodePageSystem = 0;

// Text in the given code page to UTF-16LE bytes, with the terminating zero (two zero bytes).
std::string textToUtf16(std::string_view text, int codePage = kCodePageUtf8);
// UTF-16LE bytes (up to a zero unit) to text in the given code page; ends at the first zero byte.
std::string utf16ToText(std::string_view utf16le, int codePage = kCodePageSystem);
