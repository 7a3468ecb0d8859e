/*
 * Holds an Ed25519 key from OpenSSL behind a type-erased shared pointer and gives its public key
 * and its signatures as base64 through encodeBase64.
 */
#include "support/update_signing.h"

#include <openssl/evp.h>

#include <vector>

namespace {

EVP_PKEY* pkey(const std::shared_ptr<void>& key) { return static_cast<EVP_PKEY*>(key.get()); }

}  // namespace

std::string encodeBase64(std::string_view bytes) {
  // Allows four characters per started group of three bytes, plus one for the NUL that
  // EVP_EncodeBlock writes. For example, 5 bytes give 4*2+1=9, which the resize trims to 8.
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  text.resize(static_cast<size_t>(n));
  return text;
}

UpdateSigningKey::UpdateSigningKey()
    : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), [](void* k) { EVP_PKEY_free(static_cast<EVP_PKEY*>(k)); }) {}

std::string UpdateSigningKey::publicKeyBase64() const {
  unsigned char raw[32];
  size_t length = sizeof raw;
  // Gives an empty string when key generation failed or the raw 32 bytes cannot be read.
  if (!key_ || EVP_PKEY_get_raw_public_key(pkey(key_), raw, &length) != 1) return {};
  return encodeBase64(std::string_view(reinterpret_cast<const char*>(raw), length));
}

std::string UpdateSigningKey::signBase64(std::string_view bytes) const {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  unsigned char signature[64];
  size_t length = sizeof signature;
  // Ed25519 signs in one pass with no separate digest, so the digest argument is null; any failure
  // gives an empty string.
  const bool ok = ctx && key_ && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, pkey(key_)) == 1 &&
                  EVP_DigestSign(ctx, signature, &length, reinterpret_cast<const unsigned char*>(bytes.data()),
                                 bytes.size()) == 1;
  EVP_MD_CTX_free(ctx);
  return ok ? encodeBase64(std::string_view(reinterpret_cast<const char*>(signature), length)) : std::string();
}
