/*
 * Takes two pictures: the task pop-up after one task is announced, and the reminder settings
 * window with a three-category watch list and a settings file. Each window's state is checked
 * before its picture, so a picture of an empty window fails the test instead of passing unseen.
 */
#include <gtest/gtest.h>


#include "gui/grid.h"
#include "gui/icon_list.h"
#include "gui/window.h"
#include "reminder_fixture_helpers.h"
#include "shell/reminder_settings.h"
#include "shell/reminder_settings_window.h"
#include "shell/task_monitor.h"
#include "shell/task_reminder_window.h"
#include "util/encoding.h"
#include "support/shots.h"

// Pictures of the task pop-up with an announced task and of the reminder settings with a watch
// list, in <build>/shots next to the other windows' pictures.
namespace {

using ReminderPictures = ReminderTest;

TEST_F(ReminderPictures, TaskPopUpAndSettings) {
  gui::Window* popup = gui::Window::load(kTaskReminderWindowId);
  ASSERT_NE(popup, nullptr);
  MonitoredTask task{utf8ToGbk(u8"火锅店LOGO设计"),
                     utf8ToGbk(u8"为新开的火锅店设计LOGO，要求简洁大气，体现重庆特色，需提供源文件与三套配色方案。"),
                     "800", "5", "http://task.zbj.com/12345678/"};
  // The task texts are converted to GBK before the announcement. It must add exactly one item to
  // the pop-up's list.
  showAnnouncedTask(task, false, "");
  ASSERT_EQ(popup->iconList("图标列表框EX_任务").itemCount(), 1);
  EXPECT_TRUE(saveShot(popup->widget(), "shell-TaskReminderWindow"));

  saveWatchList({{"LOGO", "http://task.zbj.com/t-logo/"}, {"网站开发", "http://task.zbj.com/t-wzkf/"},
                 {"包装设计", "http://task.zbj.com/t-bzsj/"}});
  // The settings file turns the sound on with 声音1 and the bid filter off, so the picture shows
  // options already filled in.
  writeReminderFile("did_az.dat", "[插件配置]\r\n是否音效=1\r\n过滤选标=0\r\n音效路径=声音1\r\n");
  gui::Window* settings = openReminderSettingsWindow();
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->grid("计划_列表").rowCount(), 3);
  // Pending events run for 50 ms before the picture, so the window has drawn its three rows.
  gui::waitProcessingEvents(50);
  EXPECT_TRUE(saveShot(settings->widget(), "shell-ReminderSettingsWindow"));
}

}  // namespace
