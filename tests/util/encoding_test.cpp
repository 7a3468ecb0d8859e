#include "util/encoding.h"

#include <gtest/gtest.h>

TEST(Encoding, Utf8ToGbk) {
  struct Case {
    std::string utf8, gbk;
  } cases[] = {
      {"", ""},
      {u8"abc", "abc"},
      {u8"中文", "\xD6\xD0\xCE\xC4"},
      {std::string(u8"中\0文", 7), "\xD6\xD0"},      // ends at the first zero byte
      {u8"a😀b", "a?b"},                             // not in GBK
      {"a\xFF\xFE" "b", "a??b"},                      // broken UTF-8: see below
      {u8"\u3000", "\xA1\xA1"},                      // the full-width blank
  };
  for (const auto& c : cases) EXPECT_EQ(utf8ToGbk(c.utf8), c.gbk) << c.utf8;
}

// A broken sequence becomes one "?" (a byte that starts no character, or the longest start of one
// that is cut short); it never vanishes, so the characters on either side of it never join.
TEST(Encoding, ABrokenSequenceBecomesAQuestionMarkInBothDirections) {
  struct Case {
    std::string in, out;
  };
  const Case fromUtf8[] = {
      {"{\"amount\":1\xE5" "0}", "{\"amount\":1?0}"},
      {"[1\xFF" "2]", "[1?2]"},
      {"12\xC3.5", "12?.5"},
      {"1\x80" "2", "1?2"},                                // a lone continuation byte
      {"1\xC0\xAF" "2", "1??2"},                          // overlong: neither byte starts a character
      {"1\xED\xA0\x80" "2", "1???2"},                    // a surrogate
      {"1\xF4\x90\x80\x80" "2", "1????2"},              // above U+10FFFF
      {"1\xE8\xAE" "2", "1?2"},                           // cut short: one sequence
      {"1\xF0\x9F\x98", "1?"},                           // cut short at the end
      {u8"中\xE5文", "\xD6\xD0?\xCE\xC4"},
  };
  for (const Case& c : fromUtf8) EXPECT_EQ(utf8ToGbk(c.in), c.out) << testing::PrintToString(c.in);
  const Case fromGbk[] = {
      {"[1\xFF" "2]", "[1?2]"},
      {"1\x81" "2", "1?2"},                                // a lead byte without its trail byte
      {"1\xD6", "1?"},                                     // cut short at the end
      {"\xD6\xD0\xFF\xCE\xC4", u8"中?文"},
  };
  for (const Case& c : fromGbk) EXPECT_EQ(gbkToUtf8(c.in), c.out) << testing::PrintToString(c.in);
  // UTF-16 in and out: a lone surrogate, a broken GBK byte.
  EXPECT_EQ(utf16ToText(std::string("1\0\x00\xD8" "2\0", 6)), "1?2");
  EXPECT_EQ(textToUtf16("1\xFF" "2", kCodePageGbk), std::string("1\0?\0" "2\0\0\0", 8));
}

TEST(Encoding, RoundTripsThroughUtf8AndUtf16) {
  const std::string gbk = "标签_首页 abc";
  EXPECT_EQ(gbkToUtf8(gbk), u8"标签_首页 abc");
  EXPECT_EQ(utf8ToGbk(gbkToUtf8(gbk)), gbk);
  const std::string wide = textToUtf16(gbk, kCodePageGbk);
  ASSERT_GE(wide.size(), 2u);
  EXPECT_EQ(wide.substr(wide.size() - 2), std::string(2, '\0'));
  EXPECT_EQ(wide.substr(0, 2), std::string("\x07\x68", 2));  // U+6807 标
  EXPECT_EQ(utf16ToText(wide), gbk);
  EXPECT_EQ(utf16ToText(textToUtf16(u8"中文")), "中文");
  EXPECT_EQ(utf16ToText(wide, kCodePageUtf8), u8"标签_首页 abc");
}

TEST(Encoding, Utf8Validity) {
  const struct {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii", true},
      {u8"设置 ✓ 😀", true},
      {"\xC2\x80\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF", true},  // the edges of each length
      {utf8ToGbk(u8"设置"), false},                           // GBK bytes
      {"\x80", false},                                          // a lone continuation byte
      {"\xC0\xAF", false},                                      // overlong "/"
      {"\xE0\x9F\xBF", false},                                  // overlong three-byte form
      {"\xED\xA0\x80", false},                                  // a surrogate
      {"\xF4\x90\x80\x80", false},                              // above U+10FFFF
      {"\xE8\xAE", false},                                      // cut short at the end
      {"\xE8\x41\xBE", false},                                  // a missing continuation byte
  };
  for (const auto& c : cases) EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}
