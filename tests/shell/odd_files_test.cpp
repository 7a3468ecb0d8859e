#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/icon_list.h"
#include "gui/timers.h"
#include "gui/window.h"
#include "marketplace/saved_login.h"
#include "marketplace/seen_messages.h"
#include "reminder_fixture_helpers.h"
#include "shell/app_paths.h"
#include "shell/login_window.h"
#include "shell/main_panel.h"
#include "shell/reminder_settings.h"
#include "shell/session_services.h"
#include "shell/task_monitor.h"
#include "shell/task_reminder_window.h"
#include "support/sandbox.h"
#include "tools/service_cache.h"
#include "tools/services_window.h"
#include "util/encoding.h"
#include "util/files.h"
#include "util/settings.h"

namespace {

using namespace std::chrono_literals;

// The program started with a folder or a FIFO where it expects one of its files: it reads such a
// file as empty, never blocks on it and never replaces it.
class OddFilesTest : public ReminderTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void TearDown() override {
    ReminderTest::TearDown();
    for (const std::string& path : made) std::filesystem::remove_all(path);
  }
  // Puts the odd thing of this test's kind at a program file's path (GBK).
  void makeOdd(const std::string& path) {
    const std::string utf8 = gbkToUtf8(path);
    std::filesystem::remove_all(utf8);
    std::filesystem::create_directories(std::filesystem::path(utf8).parent_path());
    if (std::string(GetParam()) == "folder")
      ASSERT_TRUE(std::filesystem::create_directory(utf8));
    else
      ASSERT_EQ(mkfifo(utf8.c_str(), 0644), 0);
    made.push_back(utf8);
  }
  // Every odd thing is still there as it was made.
  void expectAllStillOdd() {
    for (const std::string& utf8 : made) {
      struct stat st {};
      ASSERT_EQ(lstat(utf8.c_str(), &st), 0) << utf8;
      EXPECT_TRUE(std::string(GetParam()) == "folder" ? S_ISDIR(st.st_mode) : S_ISFIFO(st.st_mode)) << utf8;
    }
  }
  // The files the program reads on its own while it starts and polls (the saved login aside).
  void makeEveryFileOddButTheSavedLogin() {
    makeOdd(sandboxHome() + "/.config/user-dirs.dirs");
    makeOdd(settingsFilePath());
    makeOdd(reminderSettingsPath());
    makeOdd(seenMessageFilePath(std::chrono::system_clock::now()));
    makeOdd(taskLogPath());
    makeOdd(serviceCacheFilePath());
  }
  std::vector<std::string> made;
};

TEST_P(OddFilesTest, TheLoginWindowShowsAtOnce) {
  makeEveryFileOddButTheSavedLogin();
  makeOdd(savedLoginPath());
  makeOdd(watchListPath());
  const auto start = std::chrono::steady_clock::now();
  gui::Window* w = gui::Window::load(kLoginWindowId);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(waitUntil([&] { return w->frame("外形框EX1").enabled(); }));
  // Usually a tenth of a second; far less than any wait on a FIFO.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_TRUE(w->picture("图片框_验证码").hasPicture());
  EXPECT_EQ(w->edit("编辑框EX1").text(), "");
  EXPECT_EQ(gui::findWindowById(kMainPanelId), nullptr);
  expectAllStillOdd();
}

TEST_P(OddFilesTest, ThePanelOpensAndItsPollsCarryOn) {
  fake->setPage("usercentre", "/notice/ChatV2-page-1.html", "");
  fake->setPage("task", "/t-a/", categoryPage({{u8"火锅店LOGO设计", u8"为新开的火锅店设计LOGO", u8"&yen;800", u8"5",
                                               "http://task.zbj.com/12345678/"}}));
  writeReminderFile("did_az_jh.dat", "LOGO|http://task.zbj.com/t-a/\r\n");
  saveValidLogin();
  makeEveryFileOddButTheSavedLogin();

  gui::Window* login = gui::Window::load(kLoginWindowId);
  ASSERT_NE(login, nullptr);
  ASSERT_TRUE(waitUntil([&] { return gui::findWindowById(kMainPanelId) != nullptr; }));
  gui::Window* panel = gui::findWindowById(kMainPanelId);
  gui::IconList& chats = panel->iconList("聊天_列表");

  // Chat polls: a new conversation shows at the next poll, and the one after it still runs.
  for (const std::string uid : {"20461234", "20461235"}) {
    SCOPED_TRACE(uid);
    fake->setPage("usercentre", "/notice/ChatV2-page-1.html",
                  std::string(u8"<div class=\"user-information clearfix\"><dl><dd><a href=\"http://{{host:home}}/") +
                      uid + u8"\"><img alt=\"张三\" src=\"\"></a><p class=\"gray6 msg-detail\">你好 " + uid +
                      u8"</p><span class=\"likto time\">10:" + uid.substr(6) + u8"</span><a href=\"/notice/chat?uid=" + uid +
                      u8"&type=1\">回复</a></dd></dl><div class=\"pagination\"></div>");
    gui::advanceClock(kChatPollIntervalMs);
    ASSERT_TRUE(waitUntil([&] { return !chatWorkBusy() && chats.itemCount() == 1 && chats.elementText(1, 8) == uid; }));
  }

  // The task monitor: the watched category's task is announced, with a log it cannot keep.
  gui::Window* reminder = gui::findWindowById(kTaskReminderWindowId);
  ASSERT_NE(reminder, nullptr);
  gui::advanceClock(30000);
  ASSERT_TRUE(waitUntil([&] { return !taskScanRunning() && reminder->iconList("图标列表框EX_任务").itemCount() == 1; }));

  // The services window reads and writes the service cache.
  gui::Window* services = gui::Window::load(kServicesWindowId);
  ASSERT_NE(services, nullptr);
  services->destroy();
  gui::processEvents();
  EXPECT_NE(gui::findWindowById(kMainPanelId), nullptr);
  expectAllStillOdd();
}

INSTANTIATE_TEST_SUITE_P(Kinds, OddFilesTest, ::testing::Values("folder", "fifo"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
