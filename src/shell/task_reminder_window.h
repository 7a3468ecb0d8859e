#pragma once
#include <optional>
#include <string>

#include "shell/task_monitor.h"

// The pop-up at the bottom right of the screen that shows the task the monitor announced last, with
// two actions: look up who takes part (照妖镜) and open the task page to bid. It is loaded with the
// main panel, carries the monitor's clock, and closing it only hides it.

inline constexpr const char* kTaskReminderWindowId = "TaskReminderWindow";

// Attaches the window's handlers to its id.
void registerTaskReminderWindow();

// Shows a scan's result in the loaded window (GUI thread): a task replaces the list's item, plays
// the sound when it is on and makes the window visible; no task only redraws the list. Nothing
// happens when the window is not loaded.
void showAnnouncedTask(const std::optional<MonitoredTask>& task, bool soundOn, const std::string& soundName);

// Sets the monitor's clock to the period of gReminderSettings (after the settings changed).
void restartTaskMonitorClock();
