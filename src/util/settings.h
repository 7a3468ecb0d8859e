#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "util/files.h"

// Settings of the program: section "设置" of settings.ini in the data folder, with process-local
// overrides that win over the file (tests and the demo set them). Keys read elsewhere include
// "connect-to", "ca-file", "max-body-bytes", "client-id", "app-secret" and "redirect-uri".
//
// settings.ini is read as UTF-8 when it is valid UTF-8 (a byte-order mark allowed), else as GBK;
// its values come out as GBK texts. The file is read once and again only when it changed (another
// file at the path, or another size, modification or change time), by whichever thread asks first.

// The settings file: dataFolder() + "/settings.ini".
std::string settingsFilePath();

// The override of the key, else its value in the file, else `fallback` (also for an empty value).
std::string getSetting(std::string_view key, std::string_view fallback = {});
// getSetting read as a whole number; `fallback` when missing or not a number.
long long getSettingNumber(std::string_view key, long long fallback);

void overrideSetting(std::string_view key, std::string_view value);
void clearSettingOverrides();

// What the settings file holds as it is now: no file, something that can't be read (a folder, a
// FIFO, a file over the size cap), a file without the section "设置", or a file with it.
enum class SettingsFileState { missing, unreadable, noSection, read };
SettingsFileState settingsFileState();

// The state with what explains it: why the file could not be read, and whether its bytes were not
// valid UTF-8, so that it was read as GBK.
struct SettingsFileInfo {
  SettingsFileState state = SettingsFileState::missing;
  FileFault fault;
  bool readAsGbk = false;
};
SettingsFileInfo settingsFileInfo();

// How many times this process has read and parsed the settings file.
std::uint64_t settingsFileReads();
