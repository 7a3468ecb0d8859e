/*
 * Tests decodeBase64 and verifyEd25519. The Base64 cases fix which texts decode, namely the padded
 * standard alphabet with blanks and line breaks allowed, and which give nullopt. The Ed25519 tests
 * use a published vector and keys from UpdateSigningKey to show that a signature verifies only
 * under its own key and over the exact message bytes.
 */
#include "util/signature.h"

#include <gtest/gtest.h>

#include "support/update_signing.h"

namespace {

std::string bytesOfHex(std::string_view hex) {
  std::string bytes;
  // Reads two hex digits at a time; a trailing odd digit is dropped.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return bytes;
}

TEST(Base64, DecodesPaddedTextAndRefusesTheRest) {
  struct Case {
    std::string text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"", std::string()},
      {"YQ==", std::string("a")},
      {"YWI=", std::string("ab")},
      {"YWJj", std::string("abc")},
      {" YWJj\r\nZGVm \n", std::string("abcdef")},
      {"AP8=", std::string("\0\xff", 2)},
      {"YQ", std::nullopt},        // padding left off
      {"YWJ", std::nullopt},
      {"YW*j", std::nullopt},      // not in the alphabet
      {"YQ==YQ==", std::nullopt},  // text after the end
      {"-_8=", std::nullopt},      // the URL alphabet is another one
  };
  // An empty text decodes to empty bytes, which is distinct from the nullopt of a refused text.
  for (const Case& c : cases) EXPECT_EQ(decodeBase64(c.text), c.bytes) << c.text;
}

// RFC 8032, 7.1, TEST 2: a one-byte message.
TEST(Ed25519, VerifiesTheStandardsVectorAndNothingElse) {
  const std::string key = bytesOfHex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
  const std::string signature = bytesOfHex(
      "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
      "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");
  EXPECT_TRUE(verifyEd25519(key, "r", signature));
  EXPECT_EQ(decodeBase64("PUAXw+hDiVqStwqnTRt+vJyYLM8uxJaMwM1V8Sr0Zgw="), key);

  // Each call below changes one input from the vector: the message, its length, one signature bit,
  // the signature's or the key's size, or the key's bytes; every one must fail.
  EXPECT_FALSE(verifyEd25519(key, "s", signature));
  EXPECT_FALSE(verifyEd25519(key, "r ", signature));
  EXPECT_FALSE(verifyEd25519(key, "", signature));
  std::string flipped = signature;
  flipped[10] ^= 1;
  EXPECT_FALSE(verifyEd25519(key, "r", flipped));
  EXPECT_FALSE(verifyEd25519(key, "r", signature.substr(0, 63)));
  EXPECT_FALSE(verifyEd25519(key, "r", signature + '\0'));
  EXPECT_FALSE(verifyEd25519(key.substr(0, 31), "r", signature));
  EXPECT_FALSE(verifyEd25519(std::string(32, '\0'), "r", signature));
}

// What a maker's key signs verifies under its own public key only, over the exact bytes.
TEST(Ed25519, SignaturesOfOneKeyFailUnderAnother) {
  // Two separately constructed keys; the test relies on them differing.
  const UpdateSigningKey maker, other;
  const std::string answer = "{\"version\":\"V7.44\"}\n";
  const auto signature = decodeBase64(maker.signBase64(answer));
  const auto makerKey = decodeBase64(maker.publicKeyBase64());
  const auto otherKey = decodeBase64(other.publicKeyBase64());
  ASSERT_TRUE(signature && makerKey && otherKey);
  EXPECT_EQ(signature->size(), kEd25519SignatureBytes);
  EXPECT_EQ(makerKey->size(), kEd25519PublicKeyBytes);
  EXPECT_TRUE(verifyEd25519(*makerKey, answer, *signature));
  EXPECT_FALSE(verifyEd25519(*otherKey, answer, *signature));
  // Dropping the answer's final newline is enough to fail.
  EXPECT_FALSE(verifyEd25519(*makerKey, answer.substr(0, answer.size() - 1), *signature));
}

}  // namespace
