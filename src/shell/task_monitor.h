#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <vector>

// The task monitor: every tick one scan reads the watched category pages, one after the other, and
// takes the first task whose title is not yet in the day's task log as new. A new title is logged
// at once (so it is never new again that day); the task is announced unless the bid filter drops
// it for having no remaining-bids value. The scan runs on a worker; the announcement reaches
// TaskReminderWindow on the GUI thread. Only one scan runs at a time.

// One task row as the monitor cuts it (GBK texts).
struct MonitoredTask {
  std::string title;
  std::string content;
  std::string reward;
  std::string remainingBids;
  std::string link;
};

// The day's task log: the reminder folder, "/", the local date of `when` as yyyyMMdd, ".txt".
std::string taskLogPath(std::chrono::system_clock::time_point when = std::chrono::system_clock::now());

// One scan of the addresses in order. Each new title is appended to the log (CR LF and the title,
// the file written whole under its lock) before anything else; the first new task that passes the
// filter ends the scan and is returned, so later rows and addresses wait for the next tick.
std::optional<MonitoredTask> scanWatchedCategories(const std::vector<std::string>& urls, const std::string& logPath,
                                                   bool filterBids);

// One tick's work (a worker): a scan with the settings of now into today's log; the task it takes
// is handed to the reminder window on the GUI thread.
void runTaskMonitorTick();
// The timer's tick (GUI thread): starts runTaskMonitorTick on a worker unless a scan still runs.
void startTaskMonitorTick();
// True while a scan runs.
bool taskScanRunning();
