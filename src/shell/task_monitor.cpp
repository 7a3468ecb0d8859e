#include "shell/task_monitor.h"

#include <atomic>

#include "gui/ui_thread.h"
#include "marketplace/panel_readers.h"
#include "shell/app_paths.h"
#include "shell/reminder_settings.h"
#include "shell/task_reminder_window.h"
#include "util/datetime.h"
#include "util/files.h"
#include "util/text.h"
#include "util/threads.h"

namespace {

std::atomic<bool> gScanRunning{false};

// Logs every new title of one page and returns the first new task that passes the filter.
std::optional<MonitoredTask> takeNewTask(const std::vector<TaskListItem>& rows, const std::string& logPath,
                                         bool filterBids) {
  auto lock = lockPath(logPath);
  FileContent file = readFileContent(logPath);
  std::string log = std::move(file.bytes);
  const size_t oldSize = log.size();
  std::optional<MonitoredTask> found;
  for (const TaskListItem& row : rows) {
    if (row.title.empty() || containsText(log, row.title)) continue;
    log += "\r\n" + row.title;
    if (filterBids && row.remaining.empty()) continue;
    found = MonitoredTask{row.title, row.description, row.reward, row.remaining, row.link};
    break;
  }
  // The page's new titles go in with one write rather than one rewrite of the whole log per title.
  // A log that is there but can't be read is not replaced by this page's titles.
  if (log.size() != oldSize && file.state != FileState::unreadable) writeWholeFile(logPath, log);
  return found;
}

}  // namespace

std::string taskLogPath(std::chrono::system_clock::time_point when) {
  const TimeValue day = unixSecondsToTimeValue(std::chrono::system_clock::to_time_t(when));
  return gPaths.get().reminderFolder + "/" + formatDateTime(day, 3, 1) + ".txt";
}

std::optional<MonitoredTask> scanWatchedCategories(const std::vector<std::string>& urls, const std::string& logPath,
                                                   bool filterBids) {
  for (const std::string& url : urls) {
    if (workersStopRequested()) break;
    if (url.empty()) continue;
    std::vector<TaskListItem> items;
    if (readTaskList(url, items) != ReadStatus::ok) continue;  // no page, no new task
    if (auto task = takeNewTask(items, logPath, filterBids)) return task;
  }
  return std::nullopt;
}

bool taskScanRunning() { return gScanRunning.load(); }

void runTaskMonitorTick() {
  const ReminderSettings settings = gReminderSettings.get();
  std::optional<MonitoredTask> task = scanWatchedCategories(settings.watchedUrls, taskLogPath(), settings.filterBids);
  postToUi([task = std::move(task), soundOn = settings.soundOn, soundName = settings.soundName] {
    showAnnouncedTask(task, soundOn, soundName);
  });
}

void startTaskMonitorTick() {
  if (gScanRunning.exchange(true)) return;
  const std::uint64_t worker = startThread([] {
    runTaskMonitorTick();
    gScanRunning = false;
  });
  if (worker == 0) gScanRunning = false;
}
