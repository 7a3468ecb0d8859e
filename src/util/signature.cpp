/*
 * Decodes base64 text into raw bytes and checks Ed25519 signatures through OpenSSL's EVP
 * interface; the two functions share no state.
 */
#include "util/signature.h"

#include <openssl/evp.h>

#include <memory>

namespace {

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::optional<std::string> decodeBase64(std::string_view text) {
  std::string compact;
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact += c;
  }
  if (compact.size() % 4 != 0) return std::nullopt;
  // Up to two "=" close the last group, and nothing follows them.
  const size_t padding = compact.ends_with("==") ? 2 : compact.ends_with('=') ? 1 : 0;
  std::string bytes;
  unsigned bits = 0;
  int count = 0;
  for (size_t i = 0; i + padding < compact.size(); ++i) {
    const int v = base64Value(compact[i]);
    if (v < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<unsigned>(v);
    if (++count == 4) {
      // After four characters, bits holds 24 bits, and each char cast keeps the low byte of its
      // shift.
      bytes += static_cast<char>(bits >> 16);
      bytes += static_cast<char>(bits >> 8);
      bytes += static_cast<char>(bits);
      bits = 0;
      count = 0;
    }
  }
  if (count == 2) bytes += static_cast<char>(bits >> 4);
  // For "TWE=", the values 19, 22 and 4 make 79236; bits >> 10 is 77 ("M"), and the low byte of
  // bits >> 2 is 97 ("a").
  if (count == 3) {
    bytes += static_cast<char>(bits >> 10);
    bytes += static_cast<char>(bits >> 2);
  }
  return bytes;
}

bool verifyEd25519(std::string_view publicKey, std::string_view message, std::string_view signature) {
  // Keys and signatures of the wrong length are refused before OpenSSL is called.
  if (publicKey.size() != kEd25519PublicKeyBytes || signature.size() != kEd25519SignatureBytes) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.data()),
                                  publicKey.size()),
      &EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // The unique_ptrs free the key and the context on every return, a failed init included.
  if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  // Ed25519 signs the message itself (no digest first): one call over the whole of it.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}
