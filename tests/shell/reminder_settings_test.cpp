/*
 * Tests the reminder settings: the category table and watch-list parsers, the settings window's
 * links and first-start state, and the confirm button writing the watch list and the ini file.
 * Further tests cover reading GBK files back and a confirm that cannot write or cannot read a
 * file. ReminderSettingsTest adds open and reopen, so a check can look at a window built from the
 * current settings and files. makeChoices and expectChoicesKept work as a pair: one sets the
 * seller's choices in a window, the other checks that both the window and gReminderSettings hold
 * them.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "gui/grid.h"
#include "gui/icon_list.h"
#include "gui/window.h"
#include "reminder_fixture_helpers.h"
#include "shell/app_paths.h"
#include "shell/reminder_settings.h"
#include "shell/reminder_settings_window.h"
#include "shell/task_reminder_window.h"
#include "shell/toast.h"
#include "support/full_disk.h"
#include "support/shots.h"
#include "util/encoding.h"
#include "util/files.h"
#include "util/ini.h"
#include "util/settings.h"

namespace {

class ReminderSettingsTest : public ReminderTest {
 protected:
  // EXPECT is used instead of ASSERT because gtest's ASSERT macros can only return from a void
  // function; callers check the result themselves.
  gui::Window* open() {
    gui::Window* w = openReminderSettingsWindow();
    EXPECT_NE(w, nullptr);
    return w;
  }
  // The window passed in must not be used after this call. Pending events are processed before the
  // new window is opened.
  gui::Window* reopen(gui::Window* w) {
    w->destroy();
    gui::processEvents();
    return open();
  }
};

// The table keeps its entries as written. One url has no trailing slash, one lies on another host
// in a different path form, and the last entry shares index 28's url, so duplicate urls are
// allowed.
TEST(CategoryTable, HoldsTheSixtyNineCategoriesOnTheirHosts) {
  const std::vector<TaskCategory> table = parseCategoryTable(categoryTableText());
  ASSERT_EQ(table.size(), 69u);
  EXPECT_EQ(table[0].name, "品牌设计");
  EXPECT_EQ(table[0].url, "http://task.zbj.com/t-ppsj/");
  EXPECT_EQ(table[11].url, "http://task.zbj.com/t-tuiguang");
  EXPECT_EQ(table[16].name, "宣传/包装");
  EXPECT_EQ(table[16].url, "http://www.zbj.com/xcpsj/t.html");
  EXPECT_EQ(table[68].name, "工程设计");
  EXPECT_EQ(table[68].url, table[28].url);
}

// Lines are split on CRLF. The empty line, the line with three fields and the line with no bar are
// all dropped, leaving two rows in input order.
TEST(WatchListText, KeepsOnlyLinesOfTwoFields) {
  const std::vector<TaskCategory> rows =
      parseWatchList("LOGO|http://task.zbj.com/t-logo/\r\n\r\na|b|c\r\nno bar\r\nVI设计|http://task.zbj.com/t-vi/\r\n");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "LOGO");
  EXPECT_EQ(rows[1].name, "VI设计");
  EXPECT_EQ(rows[1].url, "http://task.zbj.com/t-vi/");
}

TEST_F(ReminderSettingsTest, TheMakersLinksShowOnlyWhileTheirPagesAreSet) {
  // Neither page set: neither link shows, and neither opens anything.
  gui::Window* w = open();
  ASSERT_NE(w, nullptr);
  // Clicking a hidden label must open nothing.
  for (const char* link : {"标签EX4", "标签EX5"}) {
    EXPECT_FALSE(w->label(link).visible()) << link;
    w->label(link).fireClick();
  }
  EXPECT_TRUE(platform->urls.opened.empty());

  // Only the help page set: only its link shows.
  overrideSetting("maker-help-url", "https://deskwick.example.com/help");
  w = reopen(w);
  EXPECT_FALSE(w->label("标签EX4").visible());
  EXPECT_TRUE(w->label("标签EX5").visible());
  w->label("标签EX5").fireClick();
  // Exactly one address has been opened, so the click on the hidden 标签EX4 added none.
  EXPECT_EQ(platform->urls.opened, std::vector<std::string>{"https://deskwick.example.com/help"});

  overrideSetting("maker-site-url", "https://deskwick.example.com/");
  w = reopen(w);
  EXPECT_TRUE(w->label("标签EX4").visible());
  w->label("标签EX4").fireClick();
  EXPECT_EQ(platform->urls.opened.back(), "https://deskwick.example.com/");
}

// With no reminder files, the window shows the 69-entry table, an empty watch grid, all three
// boxes unchecked and an empty sound box.
TEST_F(ReminderSettingsTest, AFirstStartShowsTheTableAndNothingChosen) {
  gui::Window* w = open();
  ASSERT_NE(w, nullptr);
  gui::IconList& categories = w->iconList("需求_分类列表");
  ASSERT_EQ(categories.itemCount(), 69);
  EXPECT_EQ(categories.elementText(2, 1), "LOGO");
  EXPECT_EQ(categories.elementText(2, 2), "http://task.zbj.com/t-logo/");
  EXPECT_EQ(w->grid("计划_列表").rowCount(), 0);
  EXPECT_FALSE(w->checkBox("选择框EX_是否音效").checked());
  EXPECT_FALSE(w->checkBox("选择框EX_过滤选标").checked());
  EXPECT_FALSE(w->checkBox("选择框EX_是否开机").checked());
  EXPECT_EQ(w->combo("组合框_音效选择").text(), "");
  EXPECT_EQ(w->combo("组合框_音效选择").itemCount(), 5);
  EXPECT_EQ(w->fileDialog("通用对话框1").filter(), "*.wav|*.wav");

  w->button("按钮_设置").fireClick();
  EXPECT_TRUE(platform->sound.played.empty()) << "an empty sound box plays nothing";
  // Names outside the combo's five items, including the near miss 声音6, play nothing.
  for (const char* other : {"声音6", "声音", "铃声"}) {
    w->combo("组合框_音效选择").setText(other);
    w->button("按钮_设置").fireClick();
  }
  EXPECT_TRUE(platform->sound.played.empty()) << "only the five names play";
  w->combo("组合框_音效选择").setText("声音4");
  w->button("按钮_设置").fireClick();
  // 声音4 maps to the file sound4.wav.
  EXPECT_EQ(platform->sound.played, std::vector<std::string>{"sound4.wav"});
}

TEST_F(ReminderSettingsTest, ConfirmSavesEverythingAndTheWindowReadsItBack) {
  gui::Window* w = open();
  ASSERT_NE(w, nullptr);
  gui::IconList& categories = w->iconList("需求_分类列表");
  gui::Grid& watch = w->grid("计划_列表");
  // Element 0, 1 and 2 clicks all add a row, while item 0 does not exist, so four clicks give
  // three rows.
  categories.fireElementClick(2, 1);
  categories.fireElementClick(0, 1);  // no item
  categories.fireElementClick(3, 0);
  categories.fireElementClick(2, 2);  // the same category twice gives two rows
  ASSERT_EQ(watch.rowCount(), 3);
  watch.fireCellClick(2, 1);  // only the delete column deletes
  ASSERT_EQ(watch.rowCount(), 3);
  // Column 3 deletes row 2, which is the row for item 3, leaving two LOGO rows.
  watch.fireCellClick(2, 3);
  ASSERT_EQ(watch.rowCount(), 2);
  EXPECT_NE(watch.cellPicture(1, 3), 0);
  w->checkBox("选择框EX_是否音效").setChecked(true);
  w->checkBox("选择框EX_过滤选标").setChecked(true);
  w->checkBox("选择框EX_是否开机").setChecked(true);
  w->combo("组合框_音效选择").setText("声音2");
  // Nothing is stored before the confirm.
  EXPECT_FALSE(fileExists(watchListPath()));
  w->button("按钮_确认").fireClick();

  // Rows are written in grid order as name|url, each ended by CRLF, duplicates included.
  EXPECT_EQ(readWholeFile(watchListPath()),
            "LOGO|http://task.zbj.com/t-logo/\r\nLOGO|http://task.zbj.com/t-logo/\r\n");
  const std::string ini = reminderSettingsPath();
  EXPECT_EQ(readIniValue(ini, "插件配置", "是否音效"), "1");
  EXPECT_EQ(readIniValue(ini, "插件配置", "过滤选标"), "1");
  EXPECT_EQ(readIniValue(ini, "插件配置", "音效路径"), "声音2");
  const ReminderSettings s = gReminderSettings.get();
  EXPECT_TRUE(s.soundOn);
  EXPECT_TRUE(s.filterBids);
  EXPECT_EQ(s.soundName, "声音2");
  EXPECT_EQ(s.watchedUrls, (std::vector<std::string>{"http://task.zbj.com/t-logo/", "http://task.zbj.com/t-logo/"}));
  // Autostart is switched on with a non-empty program path because the box was checked.
  EXPECT_TRUE(platform->autostart.on);
  EXPECT_FALSE(platform->autostart.path.empty());
  ASSERT_FALSE(toasts.empty());
  EXPECT_EQ(toasts.back(), "配置成功");
  EXPECT_TRUE(w->visible()) << "the window stays open after confirming";

  w = reopen(w);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->grid("计划_列表").rowCount(), 2);
  EXPECT_EQ(w->grid("计划_列表").cellText(1, 2), "http://task.zbj.com/t-logo/");
  EXPECT_TRUE(w->checkBox("选择框EX_是否音效").checked());
  EXPECT_TRUE(w->checkBox("选择框EX_过滤选标").checked());
  EXPECT_FALSE(w->checkBox("选择框EX_是否开机").checked()) << "the autostart box starts unchecked every time";
  EXPECT_EQ(w->combo("组合框_音效选择").text(), "声音2");

  // Everything taken away again: an empty list writes an empty file; the unchecked autostart box
  // leaves the entry in place.
  w->grid("计划_列表").fireCellClick(1, 3);
  w->grid("计划_列表").fireCellClick(1, 3);
  w->checkBox("选择框EX_是否音效").setChecked(false);
  w->combo("组合框_音效选择").setText("铃声");
  w->button("按钮_确认").fireClick();
  bool found = false;
  // The file is still written, empty, rather than removed.
  EXPECT_EQ(readWholeFile(watchListPath(), &found), "");
  EXPECT_TRUE(found);
  EXPECT_TRUE(gReminderSettings.get().watchedUrls.empty());
  EXPECT_TRUE(platform->autostart.on);

  // Reloading from disk proves the second confirm reached the ini file, not only the in-memory
  // settings.
  gReminderSettings.reset();
  loadReminderSettings();
  EXPECT_FALSE(gReminderSettings.get().soundOn);
  EXPECT_TRUE(gReminderSettings.get().filterBids);
  EXPECT_EQ(gReminderSettings.get().soundName, "铃声");
  EXPECT_EQ(gReminderSettings.get().checkPeriodMs, 30000);
}

TEST_F(ReminderSettingsTest, FilesAreGbkAndBadLinesAreDroppedOnTheNextSave) {
  // Of three lines, only the one with exactly two fields is loaded.
  writeReminderFile("did_az_jh.dat", "网站开发|http://task.zbj.com/t-wzkf/\r\n坏行|a|b\r\n没有分隔\r\n");
  writeReminderFile("did_az.dat", "[插件配置]\r\n音效路径=声音5\r\n日志名称=任务日志\r\n右下角猪八戒任务提醒=1\r\n");
  loadWatchList();
  loadReminderSettings();
  EXPECT_EQ(gReminderSettings.get().watchedUrls, std::vector<std::string>{"http://task.zbj.com/t-wzkf/"});
  // The popup setting and the log name come from keys the window itself does not show.
  EXPECT_TRUE(gReminderSettings.get().popupOn);
  gui::Window* w = open();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->grid("计划_列表").rowCount(), 1);
  EXPECT_EQ(w->grid("计划_列表").cellText(1, 1), "网站开发");
  w->button("按钮_确认").fireClick();
  // The save writes only the good line, so the bad lines are gone from the file.
  EXPECT_EQ(readWholeFile(watchListPath()), "网站开发|http://task.zbj.com/t-wzkf/\r\n");
  // The log name read from the file survives a save made by the window.
  EXPECT_EQ(gReminderSettings.get().logName, "任务日志");
  EXPECT_FALSE(platform->autostart.on) << "an unchecked box on a fresh system adds nothing";
}

// The seller's choices: LOGO added to the saved list, the sound on with 声音3, the bid filter on.
void makeChoices(gui::Window& w) {
  // Element 1 of item 2 adds LOGO as the last row of the grid.
  w.iconList("需求_分类列表").fireElementClick(2, 1);
  w.checkBox("选择框EX_是否音效").setChecked(true);
  w.checkBox("选择框EX_过滤选标").setChecked(true);
  w.combo("组合框_音效选择").setText("声音3");
}

// The window and the running program hold the choices of makeChoices, on top of the list `before`.
void expectChoicesKept(gui::Window& w, const std::vector<std::string>& before) {
  // Example: with before {wzkf url}, urls becomes {wzkf url, logo url}, and the grid must have two
  // rows, the last named LOGO.
  std::vector<std::string> urls = before;
  urls.push_back("http://task.zbj.com/t-logo/");
  gui::Grid& list = w.grid("计划_列表");
  ASSERT_EQ(list.rowCount(), static_cast<int>(urls.size()));
  EXPECT_EQ(list.cellText(list.rowCount(), 1), "LOGO");
  EXPECT_TRUE(w.checkBox("选择框EX_是否音效").checked());
  EXPECT_TRUE(w.checkBox("选择框EX_过滤选标").checked());
  EXPECT_EQ(w.combo("组合框_音效选择").text(), "声音3");
  const ReminderSettings s = gReminderSettings.get();
  EXPECT_EQ(s.watchedUrls, urls);
  EXPECT_TRUE(s.soundOn);
  EXPECT_TRUE(s.filterBids);
  EXPECT_EQ(s.soundName, "声音3");
}

TEST_F(ReminderSettingsTest, AConfirmOnAFullDiskSaysWhatWasNotSavedAndKeepsTheChoices) {
  const std::string oldList = "网站开发|http://task.zbj.com/t-wzkf/\r\n";
  const std::string oldSettings = "[插件配置]\r\n是否音效=0\r\n过滤选标=0\r\n音效路径=声音1\r\n日志名称=任务日志\r\n";
  writeReminderFile("did_az_jh.dat", oldList);
  writeReminderFile("did_az.dat", oldSettings);
  gui::Window* w = open();
  ASSERT_NE(w, nullptr);
  makeChoices(*w);
  std::string message;
  {
    // While full is in scope, writes under the reminder folder fail; the scope ends before the
    // second confirm.
    const FullDisk full(gbkToUtf8(gPaths.get().reminderFolder));
    w->button("按钮_确认").fireClick();

    // Nothing was written: the files are as they were.
    EXPECT_EQ(readWholeFile(watchListPath()), oldList);
    EXPECT_EQ(readWholeFile(reminderSettingsPath()), oldSettings);
    EXPECT_TRUE(std::find(toasts.begin(), toasts.end(), "配置成功") == toasts.end()) << "no success on a full disk";
    EXPECT_FALSE(platform->dialogs.calls.empty()) << "the failure must be said";
    if (!platform->dialogs.calls.empty()) {
      const auto& box = platform->dialogs.calls.back();
      EXPECT_EQ(box.kind, "information");
      EXPECT_EQ(box.title, "提示");
      message = box.text;
    }
    // The message names each path followed by 无法写入, so the seller learns which files were not
    // saved.
    for (const std::string& path : {watchListPath(), reminderSettingsPath()})
      EXPECT_NE(message.find(path + "：无法写入（"), std::string::npos) << gbkToUtf8(message);
    // The disk-full reason is checked only when the full disk could actually be mounted.
    if (full.mounted()) {
      EXPECT_NE(message.find("磁盘空间不足"), std::string::npos) << gbkToUtf8(message);
    }
  }
  // What the seller set stays in the window and is what the running program goes by.
  expectChoicesKept(*w, {"http://task.zbj.com/t-wzkf/"});
  EXPECT_EQ(gReminderSettings.get().logName, "任务日志");
  gui::waitProcessingEvents(50);
  EXPECT_TRUE(saveShot(w->widget(), "shell-ReminderSettingsWindow-after-unsaved"));
  // The message captured inside the scope is drawn as an information box for the picture.
  EXPECT_TRUE(saveInformationBoxShot("提示", message, "shell-ReminderSettingsWindow-unsaved"));

  // With room again, the same confirm saves it all.
  w->button("按钮_确认").fireClick();
  ASSERT_FALSE(toasts.empty());
  EXPECT_EQ(toasts.back(), "配置成功");
  // The second confirm appends LOGO after the old line, because the old list was read when the
  // window opened.
  EXPECT_EQ(readWholeFile(watchListPath()), oldList + "LOGO|http://task.zbj.com/t-logo/\r\n");
  EXPECT_EQ(readIniValue(reminderSettingsPath(), "插件配置", "是否音效"), "1");
  EXPECT_EQ(readIniValue(reminderSettingsPath(), "插件配置", "音效路径"), "声音3");
}

// A file the window could not read is not replaced by what the seller chose in its place: its
// categories or settings would be lost. The confirm says so and the choices still hold for this run.
TEST_F(ReminderSettingsTest, AFileThatCouldNotBeReadIsNotReplaced) {
  // Two kinds of unreadable file are made, each in turn as the watch list and as the settings
  // file, giving four runs.
  const struct {
    const char* name;
    std::function<void(const std::string& utf8Path)> make;
    const char* says;
  } kinds[] = {
      {"too large",
       [](const std::string& p) {
         // A real list at its start, then past the read cap (sparse: the size is what counts).
         const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
         ASSERT_GE(fd, 0);
         const std::string line = "网站开发|http://task.zbj.com/t-wzkf/\r\n";
         ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
         // The file is extended to one byte past kMaxProgramFileBytes, so only its size makes it
         // unreadable.
         ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kMaxProgramFileBytes) + 1), 0);
         ::close(fd);
       },
       "文件超过 16 MB"},
      {"folder", [](const std::string& p) { ASSERT_TRUE(std::filesystem::create_directory(p)); }, "它不是普通文件"},
  };
  for (const auto& kind : kinds) {
    for (const std::string file : {"did_az_jh.dat", "did_az.dat"}) {
      SCOPED_TRACE(std::string(kind.name) + " " + file);
      // Each run starts from an empty folder and fresh settings, so only the file just made can be
      // unreadable.
      std::filesystem::remove_all(gbkToUtf8(gPaths.get().reminderFolder));
      setUpDataFolders();
      gReminderSettings.reset();
      const std::string path = gPaths.get().reminderFolder + "/" + file;
      const std::string utf8 = gbkToUtf8(path);
      kind.make(utf8);
      struct stat before {};
      // Inode, size and mode are taken before the confirm. If the file had been replaced, not
      // merely left alone, at least one of them could differ afterwards.
      ASSERT_EQ(stat(utf8.c_str(), &before), 0);
      const std::size_t boxes = platform->dialogs.calls.size();

      gui::Window* w = open();
      ASSERT_NE(w, nullptr);
      makeChoices(*w);
      w->button("按钮_确认").fireClick();
      struct stat after {};
      ASSERT_EQ(stat(utf8.c_str(), &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_size, before.st_size);
      EXPECT_EQ(after.st_mode, before.st_mode);
      // Exactly one dialog is shown per confirm.
      ASSERT_EQ(platform->dialogs.calls.size(), boxes + 1);
      const std::string& message = platform->dialogs.calls.back().text;
      EXPECT_NE(message.find(path + "：无法读取（" + kind.says + "），为免丢失其中的内容，没有覆盖它"), std::string::npos)
          << gbkToUtf8(message);
      // Only that file is named: the other one was saved.
      const std::string other = file == "did_az.dat" ? watchListPath() : reminderSettingsPath();
      EXPECT_EQ(message.find(other), std::string::npos) << gbkToUtf8(message);
      // The before list is empty: the unreadable watch list gives no rows, and when the settings
      // file is the unreadable one, there is no watch list at all.
      expectChoicesKept(*w, {});
      w->destroy();
      gui::processEvents();
    }
  }
}

TEST_F(ReminderSettingsTest, ConfirmSetsTheMonitorClockAgain) {
  gui::Window* reminder = gui::Window::load(kTaskReminderWindowId);
  ASSERT_NE(reminder, nullptr);
  // The interval is set to 0 first, so a value of 30000 afterwards can only come from the confirm.
  reminder->timer("时钟1").setInterval(0);
  gui::Window* w = open();
  ASSERT_NE(w, nullptr);
  w->button("按钮_确认").fireClick();
  EXPECT_EQ(reminder->timer("时钟1").interval(), 30000);
}

}  // namespace
