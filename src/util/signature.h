#pragma once
#include <optional>
#include <string>
#include <string_view>

// Ed25519 signatures (OpenSSL) and the base64 text they and their keys travel in.

inline constexpr size_t kEd25519PublicKeyBytes = 32;
inline constexpr size_t kEd25519SignatureBytes = 64;

// The bytes of base64 text (RFC 4648 alphabet with "=" padding; blanks and line ends around and
// between the groups are ignored). Nothing for any other text.
std::optional<std::string> decodeBase64(std::string_view text);

// True when `signature` (64 bytes) is the Ed25519 signature of exactly `message` under `publicKey`
// (32 raw bytes). False for anything else, keys and signatures of another length included.
bool verifyEd25519(std::string_view publicKey, std::string_view message, std::string_view signature);
