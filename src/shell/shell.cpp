/*
 * Prepares the GUI resources and the windows' shared icon, then registers each of the shell's
 * window classes in turn.
 */
#include "shell/shell.h"

#include "gui/resources_init.h"
#include "shell/about_window.h"
#include "shell/chat_window.h"
#include "shell/login_window.h"
#include "shell/main_panel.h"
#include "shell/program_icon.h"
#include "shell/reminder_settings_window.h"
#include "shell/task_reminder_window.h"

void registerShellWindows() {
  gui::ensureResources();
  useProgramIconForWindows();
  registerLoginWindows();
  registerAboutWindow();
  registerMainPanel();
  registerChatWindow();
  registerTaskReminderWindow();
  registerReminderSettingsWindow();
}
