/*
 * Sets up and tears down the reminder tests and builds their inputs: a task category page as HTML,
 * and raw files in the reminder folder. SetUp and TearDown both empty that folder and reset
 * gReminderSettings, so no test sees another's files or settings, and the monitor that later panel
 * tests open finds nothing to watch.
 */
#include "reminder_fixture_helpers.h"

#include <filesystem>

#include "gui/timers.h"
#include "shell/app_paths.h"
#include "shell/reminder_settings.h"
#include "tools/tools.h"
#include "util/encoding.h"
#include "util/files.h"

void ReminderTest::SetUp() {
  ShellTest::SetUp();
  registerToolWindows();
  setUpDataFolders();
  // Folder paths are held as GBK bytes; std::filesystem is given their UTF-8 form. The folder is
  // removed with all it holds and then made again.
  std::filesystem::remove_all(gbkToUtf8(gPaths.get().reminderFolder));
  setUpDataFolders();
  gReminderSettings.reset();
  gui::setManualClock(true);
}

void ReminderTest::TearDown() {
  gui::setManualClock(false);
  ShellTest::TearDown();
  gReminderSettings.reset();
  // Later tests of the program open the panel, and with it the monitor: leave it nothing to watch.
  std::filesystem::remove_all(gbkToUtf8(gPaths.get().reminderFolder));
  setUpDataFolders();
}

// The header row's last cell is left open. Each task first closes the row before it, and the
// return closes the last one, so two tasks give a header row and two task rows, each closed once.
std::string categoryPage(const std::vector<PageTask>& tasks) {
  std::string page =
      u8"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>任务大厅</title></head><body>\n"
      u8"<div class=\"list-search-box ui-form-minisearch\"><input type=\"text\" name=\"kw\"></div>\n"
      u8"<table class=\"list-task\"><tbody><tr><td class=\"list-task-head\">标题</td><td>赏金</td><td>剩余";
  for (const PageTask& t : tasks) {
    page += u8"</td></tr><tr><td class=\"list-task-title\"><a class=\"list-task-title\" target=\"_blank\" href=\"" +
            t.link + u8"\" data-linkid=\"{obj:'main'}\">" + t.title + u8"</a><p class=\"list-task-ctn\">" +
            t.content + u8"</p></td><td><span class=\"list-task-reward\">" + t.reward + u8"</span></td><td>";
    // The highlight span is written only for a non-empty value, while "/20" follows in every row.
    if (!t.remaining.empty()) page += u8"<span class=\"highlight\">" + t.remaining + u8"</span>";
    page += u8"/20";
  }
  return page + u8"</td></tr></tbody></table>\n<div class=\"pager\"><ul><li>1</li></ul></div></body></html>";
}

void writeReminderFile(const std::string& name, const std::string& bytes) {
  // The name is joined to the folder with "/" and the bytes are written unchanged, with no
  // encoding conversion.
  writeWholeFile(gPaths.get().reminderFolder + "/" + name, bytes);
}
