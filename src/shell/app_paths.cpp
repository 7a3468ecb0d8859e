#include "shell/app_paths.h"

#include "marketplace/saved_login.h"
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
  // What a save killed before its rename left: in the program's own folders any file's, in the
  // documents folder only the saved login's (the scrambled secrets of that save among them).
  removeStaleTemporaryFilesIn(data);
  removeStaleTemporaryFilesOf(savedLoginPath());
}

void setVersionText() {
  gPaths.update([](AppPaths& p) { p.versionText = kVersionText; });
}
