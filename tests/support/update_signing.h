#pragma once
#include <memory>
#include <string>
#include <string_view>

// An Ed25519 key pair made in memory, as the maker of an update service holds one: it signs update
// answers (base64 of the 64-byte signature, as the service serves it at the answer's address +
// ".sig") and gives its public key as the "update-public-key" setting holds it (base64 of the 32
// raw bytes). Each object makes a fresh key.
class UpdateSigningKey {
 public:
  UpdateSigningKey();
  std::string publicKeyBase64() const;
  std::string signBase64(std::string_view bytes) const;

 private:
  std::shared_ptr<void> key_;  // EVP_PKEY
};

std::string encodeBase64(std::string_view bytes);
