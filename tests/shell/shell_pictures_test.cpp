#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>

#include "gui/gbk_text.h"
#include "gui/icon_list.h"
#include "gui/timers.h"
#include "gui/window.h"
#include "marketplace/hosts.h"
#include "shell/login_window.h"
#include "shell/main_panel.h"
#include "shell/reminder_settings.h"
#include "shell/toast.h"
#include "shell_fixture_helpers.h"
#include "support/shots.h"

// Pictures of the shell's windows as a seller sees them, next to the pictures tool's ones in
// <build>/shots: the login window, the main panel on each page, the toast and the tray menu.
namespace {

using ShellPictures = ShellTest;

TEST_F(ShellPictures, EveryWindowOfTheShell) {
  gui::Window* login = gui::Window::load(kLoginWindowId);
  ASSERT_NE(login, nullptr);
  ASSERT_TRUE(waitUntil([&] { return login->picture("图片框_验证码").hasPicture(); }));
  EXPECT_TRUE(saveShot(login->widget(), "shell-LoginWindow"));

  gui::LoadOptions quick;
  quick.runClassSetup = false;
  gui::Window* q = gui::Window::load(kQuickLoginWindowId, quick);
  ASSERT_NE(q, nullptr);
  EXPECT_TRUE(saveShot(q->widget(), "shell-QuickLoginWindow"));
  q->destroy();

  // A signed-in panel with its lists filled by the fake marketplace.
  signIn();
  openMainPanel();
  gui::Window* panel = gui::findWindowById(kMainPanelId);
  ASSERT_NE(panel, nullptr);
  waitUntil([&] { return panel->iconList("聊天_列表").itemCount() > 0; }, 3000);
  // A watched task category, so the task page shows its tasks.
  gReminderSettings.update(
      [](ReminderSettings& r) { r.watchedUrls = {marketplaceUrl(HostRole::task, "/t-logosj/")}; });
  panel->toolbar("工具条_任务").fireButtonClick(1);
  waitUntil([&] { return panel->iconList("任务_列表").itemCount() > 0; }, 3000);
  const char* tabs[] = {"超级按钮_聊天", "超级按钮_任务", "超级按钮_关注", "超级按钮_访客"};
  for (int page = 1; page <= 4; ++page) {
    panel->control(tabs[page - 1]).fireClick();
    if (page == 3) panel->toolbar("工具条_关注").fireButtonClick(1);
    gui::waitProcessingEvents(300);
    EXPECT_TRUE(saveShot(panel->widget(), "shell-MainPanel-page" + std::to_string(page)));
  }
  panel->toolbar("工具条_底部").fireButtonClick(1);
  EXPECT_TRUE(saveShot(panel->widget(), "shell-MainPanel-page5"));

  QMenu menu;
  for (const std::string& item : panel->definition().menus.at("托盘菜单")) {
    if (item == "-")
      menu.addSeparator();
    else
      menu.addAction(gui::toQString(item));
  }
  menu.adjustSize();
  EXPECT_TRUE(saveShot(&menu, "shell-TrayMenu"));

  showToast("登录成功");
  gui::Window* toast = gui::findWindowById(kToastWindowId);
  ASSERT_NE(toast, nullptr);
  toast->setOpacity(255);
  EXPECT_TRUE(saveShot(toast->widget(), "shell-ToastWindow"));
}

}  // namespace
