/*
 * Keeps the reminder settings file and the watch list file in the reminder folder and copies them
 * into the shared gReminderSettings. Flags are INI values in which "1" means on. The watch list is
 * stored as name|url lines. Saving updates the watched URLs before it writes the file, so the
 * running program follows the new list even when the write fails.
 */
#include "shell/reminder_settings.h"

#include "shell/app_paths.h"
#include "util/files.h"
#include "util/ini.h"
#include "util/text.h"

Shared<ReminderSettings> gReminderSettings;

namespace {
constexpr const char* kSection = "插件配置";
}

std::string reminderSettingsPath() { return gPaths.get().reminderFolder + "/did_az.dat"; }
std::string watchListPath() { return gPaths.get().reminderFolder + "/did_az_jh.dat"; }

void loadReminderSettings() {
  const std::string path = reminderSettingsPath();
  const std::string soundName = readIniValue(path, kSection, "音效路径");
  // Any value other than "1", including a missing key, reads as false.
  const bool popupOn = readIniValue(path, kSection, "右下角猪八戒任务提醒") == "1";
  const bool soundOn = readIniValue(path, kSection, "是否音效") == "1";
  const bool filterBids = readIniValue(path, kSection, "过滤选标") == "1";
  gReminderSettings.update([&](ReminderSettings& s) {
    s.soundName = soundName;
    s.checkPeriodMs = 30000;
    s.popupOn = popupOn;
    s.soundOn = soundOn;
    s.filterBids = filterBids;
  });
}

std::vector<TaskCategory> parseWatchList(std::string_view text) {
  std::vector<TaskCategory> categories;
  for (const std::string& line : splitText(text, "\r\n")) {
    std::vector<std::string> fields = splitText(line, "|");
    // A line such as "a|b|c" has three fields and is dropped.
    if (fields.size() == 2) categories.push_back({std::move(fields[0]), std::move(fields[1])});
  }
  return categories;
}

std::vector<TaskCategory> readWatchList() { return parseWatchList(readWholeFile(watchListPath())); }

void loadWatchList() {
  std::vector<std::string> urls;
  for (TaskCategory& c : readWatchList()) urls.push_back(std::move(c.url));
  gReminderSettings.update([&](ReminderSettings& s) { s.watchedUrls = std::move(urls); });
}

bool saveWatchList(const std::vector<TaskCategory>& categories, FileFault* fault) {
  std::string text;
  std::vector<std::string> urls;
  for (const TaskCategory& c : categories) {
    text += c.name + "|" + c.url + "\r\n";
    urls.push_back(c.url);
  }
  gReminderSettings.update([&](ReminderSettings& s) { s.watchedUrls = std::move(urls); });
  const std::string path = watchListPath();
  // The lock is held until return, so it covers the whole write.
  auto lock = lockPath(path);
  return writeWholeFileOverReadable(path, text, fault);
}
