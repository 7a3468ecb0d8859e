#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The start-up update check: asks the update service for the latest version of this program and,
// when it is newer than the running one, opens the updater (modal) before start-up goes on.
// Returns when that is done.
//
// The service is the https address of the "update-url" setting. It answers a UTF-8 JSON object:
// {"program": "deskwick", "version": "V7.44", "url": "https://.../program", "notes": "...",
//  "sha256": "<64 hex digits of the program file>", "files": [{"name": "deskwick-browser",
//  "url": "https://...", "sha256": "..."}, ...]}. "files" names the other program files the new
// version needs beside the program, each with its own address and digest; without it the update
// is the program file alone.
// The answer is signed by the program's maker: the address + ".sig" (put at the end of the path,
// before any query; "/.sig" when the address has no path) holds base64 of the Ed25519 signature
// of the answer's exact bytes, checked against the "update-public-key" setting (base64 of the 32
// raw public-key bytes). No address or no key: no check. An answer without a good signature is
// not read at all. The maker signs answers for other programs and older ones with the same key:
// a signed answer counts only when it names this program and a version above the running one.

// The running program's version text, as the check compares it, and the program's name as its
// update answers give it.
inline constexpr const char* kProgramVersionText = "V7.43";
inline constexpr const char* kProgramName = "deskwick";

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

// A program file of an update other than the program itself: its name in the program's folder.
struct UpdateFileEntry {
  std::string name;
  std::string url;
  std::string sha256;
  bool operator==(const UpdateFileEntry&) const = default;
};

struct UpdateAnswer {
  UpdateAnswerState state = UpdateAnswerState::kNotAsked;
  bool valid = false;   // a JSON object
  std::string program;
  std::string version;
  std::string url;
  std::string notes;
  std::string sha256;
  std::vector<UpdateFileEntry> files;  // the other program files, in the answer's order
  bool filesReadable = true;           // false: "files" is there but not an array of objects
};

// What a signed answer means for the running program.
enum class UpdateVerdict {
  kNoAnswer,      // not a signed JSON object
  kOtherProgram,  // "program" is not this program's name
  kNoVersion,     // no version that reads as numbers
  kOlder,         // an older version than the running one
  kUpToDate,      // the running version
  kNewer,         // an update
  kBadFiles,      // an update whose "files" cannot be read
};

// Reads the service's answer (GBK text).
UpdateAnswer parseUpdateAnswer(std::string_view answer);
// Asks the service for its answer and the answer's signature, and reads the answer only when the
// signature is good.
UpdateAnswer fetchUpdateAnswer();
// The address of the signature of the answer at `answerUrl`.
std::string updateSignatureAddress(std::string_view answerUrl);
// The numbers of a version text: "V7.44" (the V may be missing or lower-case) gives 7, 44. None
// when the text is anything else.
std::optional<std::vector<unsigned>> versionNumbers(std::string_view version);
// Compares as numbers, part by part, a missing part counting 0 (V7.100 > V7.44 > V7.43 = V7.43.0).
int compareVersionNumbers(const std::vector<unsigned>& a, const std::vector<unsigned>& b);
UpdateVerdict judgeUpdateAnswer(const UpdateAnswer& answer, std::string_view runningVersion);
bool isUpdateOffered(const UpdateAnswer& answer, std::string_view runningVersion);
