/*
 * Checks the SHA-1 and MD5 hex helpers against known digests. SHA-1 is upper-case unless asked for
 * lower, MD5 the reverse, and MD5's third flag keeps the middle 16 hex digits. Text input is
 * hashed as its GBK bytes.
 */
#include "util/digest.h"

#include <gtest/gtest.h>

TEST(Digest, KnownValues) {
  struct Case {
    std::string got, expected;
  } cases[] = {
      {sha1Hex(""), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
      {sha1Hex("abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D"},
      {sha1Hex("abc", true), "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {sha1Hex("中文"), "8F0302346E46AC79B63BCC762A6872FCD242DB4E"},   // GBK bytes, not UTF-8
      {sha1BytesHex(std::string("\xD6\xD0\xCE\xC4", 4)), "8F0302346E46AC79B63BCC762A6872FCD242DB4E"},
      {md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e"},
      {md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72"},
      {md5Hex("abc", true), "900150983CD24FB0D6963F7D28E17F72"},
      {md5Hex("abc", false, true), "3cd24fb0d6963f7d"},
      {md5Hex("abc", true, true), "3CD24FB0D6963F7D"},
      {md5Hex("中文"), "bcce109775e8e1972e9f5fcda3e12895"},
      {hashBytesHex("abc", kHashMd5, 16), "900150983CD24FB0D6963F7D28E17F72"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

// md5Hex differs here, so unlike sha1Hex it hashes all seven bytes, zero included.
TEST(Digest, TextsEndAtTheirFirstZeroButBytesDoNot) {
  const std::string withZero("abc\0def", 7);
  EXPECT_EQ(sha1Hex(withZero), sha1Hex("abc"));
  EXPECT_NE(sha1BytesHex(withZero), sha1BytesHex("abc"));
  EXPECT_NE(md5Hex(withZero), md5Hex("abc"));
}

// SHA-1 digests are 20 bytes, so asking for 16 is a length mismatch rather than a cut.
TEST(Digest, UnknownAlgorithmOrLengthGivesEmpty) {
  EXPECT_EQ(hashBytesHex("abc", 0x1234, 20), "");
  EXPECT_EQ(hashBytesHex("abc", kHashSha1, 16), "");
}
