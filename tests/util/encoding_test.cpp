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
