#pragma once
#include <string>
#include <string_view>

// Settings of the program: section "设置" of settings.ini in the data folder, with process-local
// overrides that win over the file (tests and the demo set them). Keys read elsewhere include
// "connect-to", "ca-file", "max-body-bytes", "client-id", "app-secret" and "redirect-uri".

// The settings file: dataFolder() + "/settings.ini".
std::string settingsFilePath();

// The override of the key, else its value in the file, else `fallback` (also for an empty value).
std::string getSetting(std::string_view key, std::string_view fallback = {});
// getSetting read as a whole number; `fallback` when missing or not a number.
long long getSettingNumber(std::string_view key, long long fallback);

void overrideSetting(std::string_view key, std::string_view value);
void clearSettingOverrides();
