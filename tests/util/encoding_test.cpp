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
      {"a\xFF\xFE" "b", "ab"},                        // broken UTF-8 is dropped
      {u8"\u3000", "\xA1\xA1"},                      // the full-width blank
  };
  for (const auto& c : cases) EXPECT_EQ(utf8ToGbk(c.utf8), c.gbk) << c.utf8;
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
