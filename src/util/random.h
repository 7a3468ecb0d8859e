#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Unpredictable values from the system's random source (OpenSSL's generator, seeded by the kernel),
// the one source of every random name and value of the program.

// `count` random bytes as 2*count upper-case hexadecimal digits; empty when the source fails.
std::string randomHex(std::size_t count);

inline constexpr std::string_view kLettersAndDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// `length` random letters and digits (kLettersAndDigits); empty when the source fails.
std::string randomLettersAndDigits(std::size_t length);
