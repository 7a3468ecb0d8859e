/*
 * Computes SHA-1 or MD5 digests with OpenSSL's EVP interface and writes them as hexadecimal text.
 * hashBytesHex does the hashing, and the other functions pick the algorithm, then adjust case or
 * cut the digest. Any failure gives the empty text.
 */
#include "util/digest.h"

#include <openssl/evp.h>

#include <memory>

#include "util/text.h"

std::string hashBytesHex(std::string_view bytes, int algorithm, int digestLength) {
  const EVP_MD* md = algorithm == kHashSha1 ? EVP_sha1() : algorithm == kHashMd5 ? EVP_md5() : nullptr;
  // The requested length must equal the algorithm's own digest size (20 for SHA-1, 16 for MD5);
  // otherwise nothing is hashed.
  if (!md || digestLength != EVP_MD_size(md)) return {};
  // The unique_ptr frees the context on every return, including early failures.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1 || static_cast<int>(length) != digestLength)
    return {};
  return toHexText(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::string sha1Hex(std::string_view text, bool lowerCase) {
  const size_t zero = text.find('\0');
  // Bytes after the first zero byte are ignored, so "ab\0cd" hashes as "ab".
  return sha1BytesHex(zero == std::string_view::npos ? text : text.substr(0, zero), lowerCase);
}

std::string sha1BytesHex(std::string_view bytes, bool lowerCase) {
  const std::string hex = hashBytesHex(bytes, kHashSha1, 20);
  return lowerCase ? toLowerAscii(hex) : hex;
}

std::string md5Hex(std::string_view bytes, bool upperCase, bool middle16) {
  std::string hex = hashBytesHex(bytes, kHashMd5, 16);
  if (!upperCase) hex = toLowerAscii(hex);
  // The size check skips the cut when hashing failed and the text is empty.
  if (middle16 && hex.size() == 32) hex = hex.substr(8, 16);
  return hex;
}
