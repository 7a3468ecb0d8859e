#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "shell/reminder_settings.h"

namespace gui {
class Window;
}

// Where the seller chooses the watched task categories (from the built-in table), the reminder
// sound, the bid filter and starting with the desktop session. Nothing is stored before "确认保存";
// closing the window drops unsaved edits. A confirm that could not store everything says which files
// were not written and why, and keeps the seller's choices in the window and in gReminderSettings.

inline constexpr const char* kReminderSettingsWindowId = "ReminderSettingsWindow";

// The categories of a table text: lines at CR LF, each "address|name"; other lines are skipped.
std::vector<TaskCategory> parseCategoryTable(std::string_view text);
// The built-in table (resources/data/task_categories.txt) with the hosts of the settings filled in.
std::string categoryTableText();

// The watch list and the window's list 计划_列表. Load: watchedUrls from the file, and the list's
// rows when fillList is set. Save: the list's rows to the file and to watchedUrls; false when the
// file could not be written (saveWatchList; `fault` says why).
bool loadOrSaveWatchList(gui::Window& window, bool save, bool fillList, FileFault* fault = nullptr);

// Loads the window (not modal) or brings the one that is open to the front.
gui::Window* openReminderSettingsWindow(gui::Window* owner = nullptr);

// Attaches the window's handlers to its id.
void registerReminderSettingsWindow();
