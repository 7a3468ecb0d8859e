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

void loadWatchList() {
  std::vector<std::string> urls;
  for (const std::string& line : splitText(readWholeFile(watchListPath()), "\r\n")) {
    const std::vector<std::string> fields = splitText(line, "|");
    if (fields.size() == 2) urls.push_back(fields[1]);
  }
  gReminderSettings.update([&](ReminderSettings& s) { s.watchedUrls = std::move(urls); });
}
