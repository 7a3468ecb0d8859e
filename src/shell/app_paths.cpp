#include "shell/app_paths.h"

#include "util/files.h"

Shared<AppPaths> gPaths;

void setUpDataFolders() {
  const std::string data = dataFolder();
  const std::string reminders = data + "/订单提醒";
  gPaths.update([&](AppPaths& p) {
    p.dataFolder = data;
    p.reminderFolder = reminders;
  });
  ensureDirectory(data);
  ensureDirectory(reminders);
}

void setVersionText() {
  gPaths.update([](AppPaths& p) { p.versionText = kVersionText; });
}
