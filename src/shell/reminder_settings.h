#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "util/files.h"
#include "util/shared.h"

// The task reminder's settings as the task tab and the task monitor read them: the sound, the bid
// filter and the watched task category pages. The settings window edits them.
struct ReminderSettings {
  std::string logName;
  bool soundOn = false;
  std::string soundName;
  bool filterBids = false;
  int checkPeriodMs = 0;
  std::vector<std::string> watchedUrls;
  bool popupOn = false;
};

extern Shared<ReminderSettings> gReminderSettings;

// Path of the settings file and of the watch list, in the reminder folder of gPaths.
std::string reminderSettingsPath();
std::string watchListPath();

// Reads the settings file (section "插件配置") into gReminderSettings; the period is always 30 s.
// The log name and the watch list are left as they are.
void loadReminderSettings();

// One category: its name and the address of its task page.
struct TaskCategory {
  std::string name;
  std::string url;
};

// The categories of a watch list text: "name|address" lines split at CR LF, lines without exactly
// two fields skipped.
std::vector<TaskCategory> parseWatchList(std::string_view text);
// The categories of the watch list file (none when it is missing).
std::vector<TaskCategory> readWatchList();

// Replaces the watched addresses with those of the watch list file: one "name|address" line each,
// lines without exactly two fields skipped.
void loadWatchList();

// Writes the categories as the whole watch list file (each line "name|address" and CR LF; no
// categories, an empty file) and makes their addresses the watched ones, also when the file could
// not be written (false; `fault` says why). A list file that is there but can't be read is left as
// it was.
bool saveWatchList(const std::vector<TaskCategory>& categories, FileFault* fault = nullptr);
