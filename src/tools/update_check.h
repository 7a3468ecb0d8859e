#pragma once
#include <string>
#include <string_view>

// The start-up update check: asks the update service for the latest version and, when it differs
// from the running one, opens the updater (modal) before start-up goes on. Returns when that is
// done.
//
// The service is the https address of the "update-url" setting. It answers a UTF-8 JSON object:
// {"version": "V7.44", "url": "https://.../program", "notes": "...",
//  "sha256": "<64 hex digits of the program file>"}.
// The answer is signed by the program's maker: the address + ".sig" (put before any query) holds
// base64 of the Ed25519 signature of the answer's exact bytes, checked against the
// "update-public-key" setting (base64 of the 32 raw public-key bytes). No address or no key: no
// check. An answer without a good signature is not read at all.

// The running program's version text, as the check compares it.
inline constexpr const char* kProgramVersionText = "V7.43";

void checkForUpdate();
void checkForUpdate(std::string_view runningVersion);

// How far the update answer got.
enum class UpdateAnswerState {
  kNotAsked,      // no "update-url" or no "update-public-key": nothing was asked
  kBadKey,        // "update-public-key" is not base64 of 32 bytes: nothing was asked
  kUnreachable,   // no answer (network, status, size, not https)
  kUnsigned,      // an answer, but no signature could be had
  kBadSignature,  // the signature is not the configured key's over these bytes (or not base64)
  kSigned,        // signed by the configured key (`valid` says whether it reads as an answer)
};

struct UpdateAnswer {
  UpdateAnswerState state = UpdateAnswerState::kNotAsked;
  bool valid = false;   // a JSON object with a "version" member
  std::string version;
  std::string url;
  std::string notes;
  std::string sha256;
};

// Reads the service's answer (GBK text).
UpdateAnswer parseUpdateAnswer(std::string_view answer);
// Asks the service for its answer and the answer's signature, and reads the answer only when the
// signature is good.
UpdateAnswer fetchUpdateAnswer();
// The address of the signature of the answer at `answerUrl`.
std::string updateSignatureAddress(std::string_view answerUrl);
// Versions are compared for equality only, byte for byte: any other text is an update.
bool isUpdateOffered(const UpdateAnswer& answer, std::string_view runningVersion);
