#pragma once
#include <string>
#include <string_view>

// The start-up update check: asks the update service for the latest version and, when it differs
// from the running one, opens the updater (modal) before start-up goes on. Returns when that is
// done.
//
// The service is the https address of the "update-url" setting (none set: no check). It answers a
// UTF-8 JSON object: {"version": "V7.44", "url": "https://.../program", "notes": "...",
// "sha256": "<64 hex digits of the program file>"}.

// The running program's version text, as the check compares it.
inline constexpr const char* kProgramVersionText = "V7.43";

void checkForUpdate();
void checkForUpdate(std::string_view runningVersion);

struct UpdateAnswer {
  bool valid = false;   // a JSON object with a "version" member
  std::string version;
  std::string url;
  std::string notes;
  std::string sha256;
};

// Reads the service's answer (GBK text).
UpdateAnswer parseUpdateAnswer(std::string_view answer);
// Asks the service; an invalid answer when no service is set, it can't be reached or it is not https.
UpdateAnswer fetchUpdateAnswer();
// Versions are compared for equality only, byte for byte: any other text is an update.
bool isUpdateOffered(const UpdateAnswer& answer, std::string_view runningVersion);
