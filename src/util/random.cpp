/*
 * Fills byte buffers from OpenSSL's RAND_bytes and turns them into hexadecimal or letter-and-digit
 * texts.
 */
#include "util/random.h"

#include <openssl/rand.h>

#include <string_view>
#include <vector>

#include "util/text.h"

namespace {

bool fillRandom(std::vector<unsigned char>& bytes) {
  // An empty buffer succeeds without a call, so a count or length of 0 gives an empty text.
  return bytes.empty() || RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) == 1;
}

}  // namespace

std::string randomHex(std::size_t count) {
  std::vector<unsigned char> bytes(count);
  if (!fillRandom(bytes)) return {};
  return toHexText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string randomLettersAndDigits(std::size_t length) {
  std::string out;
  out.reserve(length);
  // Bytes at or above the largest multiple of 62 are drawn again, so every letter is equally likely.
  constexpr unsigned kLimit = 256 - 256 % kLettersAndDigits.size();
  std::vector<unsigned char> bytes(length);
  while (out.size() < length) {
    if (!fillRandom(bytes)) return {};
    for (unsigned char b : bytes) {
      if (b >= kLimit) continue;
      out += kLettersAndDigits[b % kLettersAndDigits.size()];
      if (out.size() == length) break;
    }
  }
  return out;
}
