#include "util/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Text, FindNeverStartsInsideADoubleByteCharacter) {
  struct Case {
    std::string text, what;
    int start;
    bool ignoreCase;
    int expected;
  } cases[] = {
      {"中文", "\xD0\xCE", 1, false, -1},       // tail of 中 + head of 文
      {"中文中文", "文", 1, false, 3},
      {"\x81\x40@", "@", 1, false, 3},          // 0x40 is a trail byte first
      {"\x81\x40\x81\x40", "\x40\x81", 1, false, -1},
      {"\x81\x41", "A", 1, true, -1},           // an 'A' trail byte is no letter
      {"\x81\x41", "a", 1, false, -1},
      {"\x81\x61 X", "\x81\x41", 1, true, -1},  // two different characters stay different
      {"x\x81\x41", "\x81\x41", 1, true, 2},
      {"AbC abc", "abc", 1, true, 1},
      {"AbC abc", "abc", 1, false, 5},
      {"AbC abc", "abc", 2, true, 5},
      {"AbC abc", "abc", 0, true, 1},           // below 1 counts as 1
      {"abc", "abc", 2, false, -1},
      {"abc", "", 1, false, -1},
      {"", "a", 1, false, -1},
      {"价格：&yen;5", "&YEN;", 1, true, 7},
      {"\xB0\xA1\xA1\xA1", "\xA1\xA1", 1, false, 3},   // 啊 then a full-width blank
      // A lead byte takes only a trail byte (0x40-0xFE, not 0x7F) with it.
      {"v\x81; b", ";", 1, false, 3},
      {"v\xFE\r\n", "\r\n", 1, false, 3},
      {"\x81\x7F", "\x7F", 1, false, 2},
      {"\xA0\x3F\x81\x40", "\x3F", 1, false, 2},
      {"\x81\xFF" "A", "a", 1, true, 3},
      {"\x81\x80\x81", "\x80\x81", 1, false, -1},  // 0x80 is a trail byte
  };
  for (const auto& c : cases)
    EXPECT_EQ(findText(c.text, c.what, c.start, c.ignoreCase), c.expected)
        << c.text << " / " << c.what << " from " << c.start;
}

TEST(Text, FindLastHonoursTheLimitAndBoundaries) {
  EXPECT_EQ(findLastText("a&code=1&code=2", "&code="), 9);
  EXPECT_EQ(findLastText("a&code=1&code=2", "&code=", 14), 9);
  EXPECT_EQ(findLastText("a&code=1&code=2", "&code=", 13), 2);  // the later one would end past 13
  EXPECT_EQ(findLastText("a&CODE=1", "&code=", -1, true), 2);
  EXPECT_EQ(findLastText("aaaa", "aa"), 3);
  EXPECT_EQ(findLastText("中文中", "\xD0\xCE"), -1);
  EXPECT_EQ(findLastText("abc", "x"), -1);
}

TEST(Text, CaseHelpersLeaveDoubleByteCharactersAlone) {
  EXPECT_EQ(toLowerAscii("AbC\x81\x41Z"), "abc\x81\x41z");
  EXPECT_EQ(toUpperAscii("ab\x81\x61z"), "AB\x81\x61Z");
  EXPECT_TRUE(equalsIgnoreCase("Set-Cookie", "set-COOKIE"));
  EXPECT_FALSE(equalsIgnoreCase("\x81\x41", "\x81\x61"));
  EXPECT_FALSE(equalsIgnoreCase("abc", "abcd"));
  EXPECT_TRUE(startsWithText("HTTPS://x", "https", true));
  EXPECT_FALSE(startsWithText("HTTPS://x", "https"));
}

TEST(Text, SplitRules) {
  using Items = std::vector<std::string>;
  struct Case {
    std::string text, sep;
    Items expected;
  } cases[] = {
      {"", ";", {}},
      {"a", ";", {"a"}},
      {"a;b", ";", {"a", "b"}},
      {"a;;b", ";", {"a", "", "b"}},
      {"a;b;", ";", {"a", "b"}},
      {";a", ";", {"", "a"}},
      {";", ";", {""}},
      {"a\r\nb\r\n", "\r\n", {"a", "b"}},
      {"a</dd>b</dd>", "</dd>", {"a", "b"}},
      {"中文|文", "\xD0\xCE", {"中文|文"}},       // no cut inside characters
      {"a=v\x81;b=\xFE;c", ";", {"a=v\x81", "b=\xFE", "c"}},  // lead bytes before no trail byte
      {"ab", "", {"ab"}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitText(c.text, c.sep), c.expected) << c.text;
}

TEST(Text, TrimBlanks) {
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"  a b  ", "a b"},
      {"\xA1\xA1 中 \xA1\xA1", "中"},
      {"\t a\t ", "\t a\t"},               // tabs are no blanks
      {"\xB0\xA1\xA1\xA1", "\xB0\xA1"},    // the full-width blank after 啊, not 啊's tail
      {"\xB0\xA1", "\xB0\xA1"},
      {"a\x81 ", "a\x81"},
  };
  for (const auto& c : cases) EXPECT_EQ(trimBlanks(c.text), c.expected) << c.text;
}

TEST(Text, ReplaceManyAppliesPairsInOrder) {
  EXPECT_EQ(replaceMany("￥&YEN;12&nbsp;", -1, 1, false, {{"&yen;", ""}, {"&nbsp;", ""}}), "￥12");
  EXPECT_EQ(replaceMany("&yen;12", -1, 1, true, {{"&YEN;", ""}}), "&yen;12");
  EXPECT_EQ(replaceMany("abc", -1, 1, true, {{"", "x"}, {"b", "B"}}), "aBc");   // empty old text: no change
  EXPECT_EQ(replaceMany("aaaa", 2, 1, true, {{"a", "b"}}), "bbaa");
  EXPECT_EQ(replaceMany("aaaa", -1, 3, true, {{"a", "b"}}), "aabb");
  EXPECT_EQ(replaceMany("aaaa", -1, 0, true, {{"a", "b"}}), "bbbb");
  EXPECT_EQ(replaceMany("ab", -1, 1, true, {{"a", "b"}, {"b", "c"}}), "cc");    // each on the result before
  EXPECT_EQ(replaceMany("中文", -1, 1, true, {{"\xD0\xCE", "x"}}), "中文");
  EXPECT_EQ(replaceText("a-b-c", "-", "--"), "a--b--c");
}
