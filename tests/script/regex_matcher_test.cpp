/*
 * GoogleTest cases for RegexMatcher and keepDigits that fix the script regex dialect the matcher
 * follows over GBK text. A matcher is used by calling execute with a pattern and subject, then
 * reading matches, groups, positions or a replacement. Reads before any execute, or after a failed
 * one, give zero or empty. Match and group indexes start at 1, and positions are GBK byte offsets
 * into the subject.
 */
#include "script/regex_matcher.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Fields follow the order of the execute arguments, so brace lists like {true} or {false, true,
// false} set them in that order.
struct Options {
  bool caseSensitive = false;
  bool multiline = true;
  bool global = true;
};

// Collects every match text in order, failing the test when the pattern does not compile.
std::vector<std::string> allMatches(std::string_view pattern, std::string_view subject, Options o = {}) {
  RegexMatcher m;
  EXPECT_TRUE(m.execute(pattern, subject, o.caseSensitive, o.multiline, o.global)) << pattern;
  std::vector<std::string> texts;
  for (int i = 1; i <= m.getMatchCount(); ++i) texts.push_back(m.getMatchText(i));
  return texts;
}

using Texts = std::vector<std::string>;

// Only ASCII digits are kept, in order; double-byte text and punctuation are dropped.
TEST(KeepDigits, KeepsTheDigitsInOrder) {
  EXPECT_EQ(keepDigits(""), "");
  EXPECT_EQ(keepDigits("abc 中文"), "");
  EXPECT_EQ(keepDigits("a1b22c"), "122");
  EXPECT_EQ(keepDigits("第3页，共12页"), "312");
}

// Without multiline, ^ and $ anchor only the ends of the subject; with it, both \n and \r\n count
// as line ends. [^] matches any character including line ends, while a[] can never match.
TEST(RegexMatcher, MatchesInTheScriptDialect) {
  struct Case {
    const char* pattern;
    std::string subject;
    Options options;
    Texts matches;
  } cases[] = {
      {"[0-9]", "x7y8", {}, {"7", "8"}},
      {"abc", "ABC abc", {}, {"ABC", "abc"}},               // case-insensitive and global by default
      {"abc", "ABC abc", {true}, {"abc"}},
      {"abc", "abc abc", {false, true, false}, {"abc"}},    // only the first without global
      {"nothing", "abc", {}, {}},
      {"[^\\x20-\\x7f]", "a中b\r\n文", {}, {"中", "\r", "\n", "文"}},
      {"\\d+", "１２3", {}, {"3"}},                          // \d is ASCII only
      {"\\s+", "a\xA1\xA1 \tb", {}, {" \t"}},                 // so is \s: the full-width blank is not one
      {"\\u4e2d.", "中文", {}, {"中文"}},
      {"\\x41\\v", "A\vB", {}, {"A\v"}},
      {"\\A\\y", "xAy", {true}, {"Ay"}},                      // unknown escapes are the letter itself
      {"[[:a]+", "x[:a:]x", {}, {"[:a:"}},
      {".+", "ab\r\ncd\xA1\xA1", {}, {"ab", "cd\xA1\xA1"}},    // "." stops at line ends
      {"^a", "a\na\r\na", {}, {"a", "a", "a"}},
      {"^a", "a\na", {false, false}, {"a"}},
      {"b$", "ab\ncb\r\nb", {}, {"b", "b", "b"}},
      {"b$", "ab\nb\n", {false, false}, {}},                  // "$" is the very end without multiline
      {"b$", "ab\nb", {false, false}, {"b"}},
      {"x*", "axb", {}, {"", "x", "", ""}},                   // empty matches move on one character
      {"", "中a", {}, {"", "", ""}},
      {"[^]", "\n", {}, {"\n"}},
      {"a[]", "a", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(allMatches(c.pattern, c.subject, c.options), c.matches) << c.pattern;
}

// Before any execute, every read gives zero or empty.
TEST(RegexMatcher, InvalidPatternAndNoExecute) {
  RegexMatcher m;
  EXPECT_EQ(m.getMatchCount(), 0);
  EXPECT_EQ(m.getPattern(), "");
  EXPECT_EQ(m.replace("x"), "");
  EXPECT_EQ(m.getMatchText(1), "");
  EXPECT_EQ(m.getSubMatchCount(), 0);

  EXPECT_TRUE(m.execute("a", "aaa"));
  EXPECT_EQ(m.getMatchCount(), 3);
  // Each bad pattern makes execute return false and drops the earlier three matches, though
  // getPattern still reports the pattern tried.
  for (const char* bad : {"(", "a{2,1}", "[b-a]", "\\"}) {
    EXPECT_FALSE(m.execute(bad, "aaa")) << bad;
    EXPECT_EQ(m.getMatchCount(), 0);
    EXPECT_EQ(m.getPattern(), bad);
    EXPECT_EQ(m.replace("x"), "");
  }
}

TEST(RegexMatcher, GroupsAndQuoteMacro) {
  RegexMatcher m;
  ASSERT_TRUE(m.execute("(a)(b)?", "a ab"));
  EXPECT_EQ(m.getMatchCount(), 2);
  EXPECT_EQ(m.getSubMatchCount(), 2);
  EXPECT_EQ(m.getSubMatchText(1, 1), "a");
  int position = 0;
  // Group 2 took no part in match 1, so it reads empty with position -2, the same value reported
  // for a match index past the count.
  EXPECT_EQ(m.getSubMatchText(1, 2, &position), "");  // took no part
  EXPECT_EQ(position, -2);
  EXPECT_EQ(m.getSubMatchText(2, 2), "b");
  // Out-of-range group or match indexes, including 0, read empty.
  EXPECT_EQ(m.getSubMatchText(2, 3), "");
  EXPECT_EQ(m.getSubMatchText(2, 0), "");
  EXPECT_EQ(m.getSubMatchText(3, 1), "");
  EXPECT_EQ(m.getMatchText(0), "");

  // The sixth argument turns on the macro that replaces #引号 with a double quote before compiling,
  // as getPattern shows. With it off, the text is taken literally and finds nothing.
  ASSERT_TRUE(m.execute("title=#引号(\\d+)#引号", "<a title=\"12\">", false, true, true, true));
  EXPECT_EQ(m.getPattern(), "title=\"(\\d+)\"");
  EXPECT_EQ(m.getSubMatchText(1, 1), "12");
  ASSERT_TRUE(m.execute("#引号", "\"", false, true, true, false));
  EXPECT_EQ(m.getMatchCount(), 0);

  ASSERT_TRUE(m.execute("nothing", "abc"));
  EXPECT_EQ(m.getSubMatchCount(), 0);
}

TEST(RegexMatcher, PositionsAreGbkByteOffsets) {
  RegexMatcher m;
  int position = 0;
  ASSERT_TRUE(m.execute("[0-9]", "x7"));
  EXPECT_EQ(m.getMatchText(1, &position), "7");
  EXPECT_EQ(position, 1);

  // Double-byte characters before a match count two bytes each, and a repeated text is found at
  // its own place, not at an earlier copy of it.
  ASSERT_TRUE(m.execute("7", "中文x7中7"));
  EXPECT_EQ(m.getMatchText(1, &position), "7");
  // Offsets count bytes: two double-byte characters plus x put the first 7 at 5, and the second 7
  // sits at 8.
  EXPECT_EQ(position, 5);
  EXPECT_EQ(m.getMatchText(2, &position), "7");
  EXPECT_EQ(position, 8);
  EXPECT_EQ(m.getMatchText(1, &position), "7");  // asked again, out of order
  EXPECT_EQ(position, 5);

  ASSERT_TRUE(m.execute("(中)(中)", "a中中"));
  EXPECT_EQ(m.getSubMatchText(1, 2, &position), "中");
  // The second group starts after "a" and one double-byte character, at byte 3.
  EXPECT_EQ(position, 3);
  EXPECT_EQ(m.getMatchText(2, &position), "");
  EXPECT_EQ(position, -2);
}

// $1 to $99 insert groups, $& the match, $` the text before it, $' the text after it and $$ a
// dollar. $3 and $0 name no group and stay literal, and $12 becomes group 1 followed by 2 when
// there is no group 12.
TEST(RegexMatcher, ReplacementSyntax) {
  struct Case {
    const char* pattern;
    const char* subject;
    const char* replacement;
    const char* result;
    bool global = true;
  } cases[] = {
      {"(\\d+)-(\\d+)", "1-2 and 33-44", "$2-$1", "2-1 and 44-33"},
      {"(\\d+)-(\\d+)", "1-2 and 33-44", "[$&]", "[1-2] and [33-44]"},
      {"(\\d+)-(\\d+)", "1-2 and 33-44", "$$", "$ and $"},
      {"(\\d+)-(\\d+)", "1-2 and 33-44", "<$`>", "<> and <1-2 and >"},
      {"(\\d+)-(\\d+)", "1-2 and 33-44", "<$'>", "< and 33-44> and <>"},
      {"(\\d+)-(\\d+)", "1-2 and 33-44", "$3$0$12$", "$3$012$ and $3$0332$"},
      {"(\\d+)-(\\d+)", "1-2 and 33-44", "x", "x and 33-44", false},
      {"(a)|(b)", "ab", "[$2]", "[][b]"},
      {"nothing", "abc", "x", "abc"},
      {"x*", "axb", "-", "-a--b-"},
      {"\\n\\s*\\r", "ab\r\n\r\ncd\r\n \t\r\nef", "", "ab\r\ncd\r\nef"},
      {"中", "a中b中", "文", "a文b文"},
  };
  // Without global only the first match is replaced, and empty matches insert the replacement at
  // every character boundary.
  for (const auto& c : cases) {
    RegexMatcher m;
    ASSERT_TRUE(m.execute(c.pattern, c.subject, false, true, c.global)) << c.pattern;
    EXPECT_EQ(m.replace(c.replacement), c.result) << c.pattern << " / " << c.replacement;
  }
}

}  // namespace
