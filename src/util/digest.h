#pragma once
#include <string>
#include <string_view>

// Digests written as hexadecimal text; every failure gives the empty text.

// Algorithm identifiers accepted by hashBytesHex.
constexpr int kHashSha1 = 0x8004;
constexpr int kHashMd5 = 0x8003;

// The digest of the bytes as upper-case hexadecimal, two digits per byte. Empty when the algorithm
// is unknown or `digestLength` is not its digest length.
std::string hashBytesHex(std::string_view bytes, int algorithm, int digestLength);

// SHA-1 of a text's GBK bytes (up to its first zero byte): 40 digits, upper case unless asked.
std::string sha1Hex(std::string_view text, bool lowerCase = false);
// SHA-1 of bytes, every byte counted.
std::string sha1BytesHex(std::string_view bytes, bool lowerCase = false);

// MD5 of bytes: 32 digits, lower case unless asked; with middle16 the 9th to 24th digits.
std::string md5Hex(std::string_view bytes, bool upperCase = false, bool middle16 = false);
