#include "marketplace/page_text.h"

#include <gtest/gtest.h>

#include "util/encoding.h"

TEST(UrlEncodeTest, EncodesBytesAsTheOptionsSay) {
  struct Case {
    std::string text;
    bool keepUnreserved;
    bool toUtf8;
    std::string expected;
  };
  const Case cases[] = {
      {"", true, true, ""},
      {"中文 a-b.c/_~", true, true, "%E4%B8%AD%E6%96%87%20a-b.c%2F%5F%7E"},
      {"ab", false, true, "%61%62"},
      {"中", true, false, "%D6%D0"},
      {"Z9", true, false, "Z9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(urlEncode(c.text, c.keepUnreserved, c.toUtf8), c.expected) << c.expected;
  }
}

TEST(UrlEncodeTest, IdsStayDigitsOrAreEncoded) {
  EXPECT_EQ(encodeIdForUrl("20461234"), "20461234");
  EXPECT_EQ(encodeIdForUrl("12&a=1/../x"), "12%26a%3D1%2F..%2Fx");
  EXPECT_TRUE(isDigitText("0123"));
  EXPECT_FALSE(isDigitText(""));
  EXPECT_FALSE(isDigitText("12 "));
}

TEST(ExtractAllBetweenTest, CollectsTrimmedNonEmptyPieces) {
  std::vector<std::string> pieces = {"old"};
  EXPECT_EQ(extractAllBetween("<tr><td>1</td><td> </td><TD>　2 </td></tr>", "<td>", "</td>", pieces), 2);
  EXPECT_EQ(pieces, (std::vector<std::string>{"1", "2"}));

  ExtractAllOptions exact;
  exact.caseSensitive = true;
  EXPECT_EQ(extractAllBetween("<td>1</td><TD>2</td>", "<td>", "</td>", pieces, exact), 1);

  // The right marker may open the next piece, so the next search begins at it.
  EXPECT_EQ(extractAllBetween("|a|b|c|", "|", "|", pieces), 3);
  EXPECT_EQ(pieces, (std::vector<std::string>{"a", "b", "c"}));

  ExtractAllOptions decorated;
  decorated.keepLeft = decorated.keepRight = true;
  decorated.maxLength = 5;
  decorated.start = 3;
  EXPECT_EQ(extractAllBetween("[x][yy][zzz][w", "[", "]", pieces, decorated), 1);
  EXPECT_EQ(pieces, (std::vector<std::string>{"[yy]"}));  // "[x]" is before the start, "[zzz]" too long
}

TEST(ExtractAllBetweenTest, StopsWhenAMarkerIsMissing) {
  std::vector<std::string> pieces;
  EXPECT_EQ(extractAllBetween("<td>1</td><td>2", "<td>", "</td>", pieces), 1);
  EXPECT_EQ(extractAllBetween("no markers", "<td>", "</td>", pieces), 0);
  EXPECT_TRUE(pieces.empty());
}

TEST(KeepNonAsciiTest, KeepsWholeGbkCharactersAndControlBytes) {
  EXPECT_EQ(keepNonAscii("ok:中文\r\n\t end"), "中文\r\n\t");
  EXPECT_EQ(keepNonAscii("ok:中文\r\n\t end", true), "中文");
  // A double-byte character whose second byte is an ASCII letter stays whole.
  const std::string withAsciiTrail = std::string("a\x81") + "@b" + "\x95" + "v";
  EXPECT_EQ(keepNonAscii(withAsciiTrail), "\x81@\x95v");
  EXPECT_EQ(keepNonAscii(std::string("x\xD6")), "");  // a lead byte without its trail byte
}

TEST(DecodePercentEscapesTest, KeepsOnlyWhatTheEscapesStandFor) {
  const std::pair<std::string, std::string> cases[] = {
      {"%u4E2D%u6587", "中文"},
      {"%u4e2d", "中"},
      {"%uFF0C", "%"},  // its four characters read as the number 0
      {"ab%41", "A"},
      {"50%", "%"},
      {"%4", "%"},
      {"%zz%41", "%A"},  // no hex digits: no decodable escape
      {"%u4E2", "%"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(decodePercentEscapes(text), expected) << text;
}

TEST(UnescapeUnicodeTest, DecodesEscapesLikeAScriptLiteral) {
  const std::pair<std::string, std::string> cases[] = {
      {"\\u4e2d\\u6587", "中文"},
      {"it's \\u4e2d", "it's 中"},
      {"a\r\nb\\tc", "a\r\nb\tc"},
      {"\r\\/path%41%u6587", "/pathA文"},
      {"\\\\u4e2d", "中"},
      {"%u005cn", "\\n"},  // an unescaped backslash is not read again
      {"", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(unescapeUnicode(text), expected) << text;
}

TEST(UnescapeUnicodeTest, FallsBackToPercentDecodingWhenNoLiteralCanHoldTheText) {
  // A lone line feed cannot stand in a quoted literal: only the escapes survive.
  EXPECT_EQ(unescapeUnicode("x\\u4e2d\ny\\u6587"), "中文");
  EXPECT_EQ(unescapeUnicode("tail\\"), "");
}

TEST(Utf16ToGbkTest, StopsAtTheFirstZeroUnit) {
  EXPECT_EQ(utf16ToGbk(std::string("\x2d\x4e\0\0\x87\x65", 6)), "中");
}
