#pragma once
#include <cstddef>
#include <string>

// Unpredictable values from the system's random source (OpenSSL's generator, seeded by the kernel),
// the one source of every random name and value of the program.

// `count` random bytes as 2*count upper-case hexadecimal digits; empty when the source fails.
std::string randomHex(std::size_t count);

// `length` random letters and digits (A-Z, a-z, 0-9); empty when the source fails.
std::string randomLettersAndDigits(std::size_t length);
