/*
 * Tests the task monitor at two levels: scanWatchedCategories, called directly against fake
 * category pages and a per-day log file, and the reminder pop-up that runs the same scan on a
 * 30-second timer. The scan walks the watched URLs in order and returns at the first task whose
 * title is not yet in the log, appending that title first. It hands back the text in GBK and the
 * reward as a bare number. The window tests check what a tick puts in the icon list, the sound and
 * the position on screen, and that scans never overlap. They also follow the links from the pop-up
 * and the main panel into the competitor lookup and the reminder settings windows.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "gui/icon_list.h"
#include "gui/grid.h"
#include "gui/timers.h"
#include "gui/title_bar.h"
#include "gui/window.h"
#include "shell/main_panel.h"
#include "reminder_fixture_helpers.h"
#include "shell/app_paths.h"
#include "shell/reminder_settings.h"
#include "shell/reminder_settings_window.h"
#include "shell/task_monitor.h"
#include "shell/task_reminder_window.h"
#include "tools/competitor_lookup.h"
#include "util/encoding.h"
#include "util/files.h"

namespace {

using namespace std::chrono_literals;

// The fixtures hold UTF-8 text and rewards written with HTML entities; the scan is expected to
// return GBK text and the bare number, so kHotpot's reward comes back as 800.
const PageTask kHotpot{u8"火锅店LOGO设计", u8"为新开的火锅店设计LOGO", u8"&yen;&nbsp;800", u8"5",
                       "http://task.zbj.com/12345678/"};
const PageTask kTea{u8"茶叶包装盒设计", u8"高端礼盒装", u8"&yen;1500", u8"12", "http://task.zbj.com/12345679/"};
// kNoBids has an empty bid count, which is what the bid filter drops in the second test.
const PageTask kNoBids{u8"企业宣传册", u8"二十页", u8"&yen;600", "", "http://task.zbj.com/12345680/"};
const PageTask kShop{u8"网店首页装修", u8"天猫店", u8"&yen;2000", u8"3", "http://task.zbj.com/12345681/"};

const std::string kPageA = "http://task.zbj.com/t-a/";
const std::string kPageB = "http://task.zbj.com/t-b/";

// Converts expected UTF-8 text to the GBK that the monitor returns and writes to its log.
std::string gbk(const std::string& utf8) { return utf8ToGbk(utf8); }

// Turns an empty result into the marker (none), so a failed expectation still prints a readable
// value.
std::string titleOf(const std::optional<MonitoredTask>& task) { return task ? task->title : "(none)"; }

using TaskMonitorTest = ReminderTest;

TEST_F(TaskMonitorTest, EachNewTaskIsAnnouncedOnceADayFirstComeFirst) {
  fake->setPage("task", "/t-a/", categoryPage({kHotpot, kTea}));
  fake->setPage("task", "/t-b/", categoryPage({kShop}));
  const auto day1 = std::chrono::system_clock::from_time_t(1700000000);  // 2023-11-15 in Shanghai
  // taskLogPath names one log per day under the reminder folder, so the time point alone chooses
  // the file.
  const std::string log1 = taskLogPath(day1);
  EXPECT_EQ(log1, gPaths.get().reminderFolder + "/20231115.txt");
  const std::vector<std::string> urls{kPageA, kPageB};

  // The third argument is the bid filter, off here.
  const std::optional<MonitoredTask> first = scanWatchedCategories(urls, log1, false);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->title, gbk(kHotpot.title));
  EXPECT_EQ(first->content, gbk(kHotpot.content));
  EXPECT_EQ(first->reward, "800");
  EXPECT_EQ(first->remainingBids, "5");
  EXPECT_EQ(first->link, kHotpot.link);
  // Each announced title is written after a CRLF, so a fresh log holds one CRLF and then the first
  // title.
  EXPECT_EQ(readWholeFile(log1), "\r\n" + gbk(kHotpot.title));
  // Page B is never requested, because the scan returns at the first unlogged title without
  // fetching the later URLs.
  EXPECT_TRUE(fake->requestsTo("task", "/t-b/").empty()) << "the scan stops at the first announcement";

  // The next ticks go on down the pages; the titles already logged are not new again.
  EXPECT_EQ(titleOf(scanWatchedCategories(urls, log1, false)), gbk(kTea.title));
  // Each call reads the pages and the log again, so successive calls give the next unlogged titles
  // in page order: kTea from page A, then kShop from page B.
  EXPECT_EQ(titleOf(scanWatchedCategories(urls, log1, false)), gbk(kShop.title));
  // With every title logged, the scan finds nothing and returns no value.
  EXPECT_FALSE(scanWatchedCategories(urls, log1, false).has_value());
  EXPECT_EQ(readWholeFile(log1), "\r\n" + gbk(kHotpot.title) + "\r\n" + gbk(kTea.title) + "\r\n" + gbk(kShop.title));

  // A new day starts an empty log of its own.
  const std::string log2 = taskLogPath(day1 + 24h);
  EXPECT_EQ(log2, gPaths.get().reminderFolder + "/20231116.txt");
  // Against the second day's log, which starts out missing, the first task is announced again.
  EXPECT_EQ(titleOf(scanWatchedCategories(urls, log2, false)), gbk(kHotpot.title));
  EXPECT_EQ(readWholeFile(log2), "\r\n" + gbk(kHotpot.title));
}

TEST_F(TaskMonitorTest, TheBidFilterLogsWhatItDropsAndGoesOn) {
  fake->setPage("task", "/t-a/", categoryPage({kNoBids, kTea}));
  const std::string log = taskLogPath();
  // With the filter on, kNoBids is skipped but still logged, and the same call goes on to kTea.
  EXPECT_EQ(titleOf(scanWatchedCategories({kPageA}, log, true)), gbk(kTea.title));
  EXPECT_EQ(readWholeFile(log), "\r\n" + gbk(kNoBids.title) + "\r\n" + gbk(kTea.title));
  // Dropped once, the task is not announced later that day, the filter off or not.
  EXPECT_FALSE(scanWatchedCategories({kPageA}, log, false).has_value());

  // Part of a title logged already counts as logged.
  fake->setPage("task", "/t-a/", categoryPage({{u8"茶叶包装", u8"", u8"", u8"1", "http://task.zbj.com/1/"}}));
  EXPECT_FALSE(scanWatchedCategories({kPageA}, log, false).has_value());
}

// A log that can't be read counts as empty and is not replaced: a folder stays a folder, and a log
// over the read cap keeps what it holds.
TEST_F(TaskMonitorTest, AnUnreadableLogIsEmptyAndLeftAsItIs) {
  fake->setPage("task", "/t-a/", categoryPage({kHotpot}));
  const std::string folderLog = gPaths.get().reminderFolder + "/folder.txt";
  // A folder made at the log's path makes reading it as a file fail.
  ASSERT_TRUE(ensureDirectory(folderLog));
  // The scan treats the unreadable log as empty and still announces the task.
  EXPECT_EQ(titleOf(scanWatchedCategories({kPageA}, folderLog, false)), gbk(kHotpot.title));
  EXPECT_TRUE(std::filesystem::is_directory(gbkToUtf8(folderLog)));
  std::filesystem::remove(gbkToUtf8(folderLog));

  const std::string bigLog = gPaths.get().reminderFolder + "/big.txt";
  ASSERT_TRUE(writeWholeFile(bigLog, "\r\nold"));
  // Growing the file to one byte past kMaxProgramFileBytes puts it over the read cap.
  std::filesystem::resize_file(gbkToUtf8(bigLog), kMaxProgramFileBytes + 1);
  EXPECT_EQ(titleOf(scanWatchedCategories({kPageA}, bigLog, false)), gbk(kHotpot.title));
  EXPECT_EQ(std::filesystem::file_size(gbkToUtf8(bigLog)), kMaxProgramFileBytes + 1);
  std::filesystem::remove(gbkToUtf8(bigLog));
}

TEST_F(TaskMonitorTest, PagesThatFailOrHoldNoTasksAreSkipped) {
  fake->setPage("task", "/t-a/", "<html><body>维护中</body></html>");
  fake->route("task", "GET", "/t-c/", [](const RecordedRequest&) { return FakeResponse::drop(); });
  fake->setPage("task", "/t-b/", categoryPage({kShop}));
  // The list mixes an empty URL, a page without tasks, a request the fake drops, a file URL and a
  // good page; none of the first four stops the scan from reaching page B.
  const std::vector<std::string> urls{"", kPageA, "http://task.zbj.com/t-c/", "file:///etc/passwd", kPageB};
  EXPECT_EQ(titleOf(scanWatchedCategories(urls, taskLogPath(), false)), gbk(kShop.title));
}

// Adds helpers that write the watch list, load the pop-up and run one timer tick to completion.
class TaskReminderWindowTest : public ReminderTest {
 protected:
  void watch(const std::vector<std::string>& paths) {
    std::string text;
    // Each watched line is a category name, a bar and the full URL built from the given path,
    // ended by CRLF.
    for (const std::string& p : paths) text += "分类|http://task.zbj.com" + p + "\r\n";
    writeReminderFile("did_az_jh.dat", text);
  }
  gui::Window* load() {
    gui::Window* w = gui::Window::load(kTaskReminderWindowId);
    EXPECT_NE(w, nullptr);
    return w;
  }
  // One tick of the monitor, waited for until its result is in.
  void tick() {
    // Advancing the manual clock by 30000 ms fires the window's timer once. The scan then runs in
    // the background, so the helper waits for taskScanRunning to turn false and then lets the
    // queued GUI events deliver the result.
    gui::advanceClock(30000);
    ASSERT_TRUE(waitUntil([] { return !taskScanRunning(); }));
    gui::waitProcessingEvents(20);
  }
};

TEST_F(TaskReminderWindowTest, ATickShowsTheNewTaskWithItsSoundAndItsActions) {
  fake->setPage("task", "/t-a/", categoryPage({kHotpot}));
  watch({"/t-a/"});
  // This settings file turns the sound on and picks the third sound, which is expected to play as
  // sound3.wav.
  writeReminderFile("did_az.dat", "[插件配置]\r\n是否音效=1\r\n音效路径=声音3\r\n");
  gui::Window* w = load();
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->visible()) << "it shows only with a task in it";
  gui::IconList& list = w->iconList("图标列表框EX_任务");
  EXPECT_EQ(list.itemCount(), 0);
  // Each item has eight elements; the checks below read elements 1 to 8 of item 1.
  EXPECT_EQ(list.elementCount(), 8);
  EXPECT_EQ(w->timer("时钟1").interval(), 30000);
  ASSERT_NE(gui::findWindowById(kCompetitorLookupWindowId), nullptr);
  EXPECT_FALSE(gui::findWindowById(kCompetitorLookupWindowId)->visible());

  // A new task shows it at the bottom right of the screen (no panel is there).
  tick();
  ASSERT_EQ(list.itemCount(), 1);
  EXPECT_TRUE(w->visible());
  // With no panel in the way, the window sits 312 px from the right edge and 211 + 30 px above the
  // bottom.
  EXPECT_EQ(w->left(), gui::screenWidth() - 312);
  EXPECT_EQ(w->top(), gui::screenHeight() - 211 - 30);
  EXPECT_EQ(list.elementText(1, 2), gbk(kHotpot.title));
  EXPECT_EQ(list.elementText(1, 4), "800");
  // Element 5 puts a label before the remaining bids, elements 6 and 7 hold the two action texts,
  // and element 8 holds the link that the actions use.
  EXPECT_EQ(list.elementText(1, 5), "剩标：5");
  EXPECT_EQ(list.elementText(1, 6), " 查参与");
  EXPECT_EQ(list.elementText(1, 7), " 立即投标");
  EXPECT_EQ(list.elementText(1, 8), kHotpot.link);
  EXPECT_NE(list.elementPicture(1, 1), 0);
  EXPECT_EQ(platform->sound.played, std::vector<std::string>{"sound3.wav"});

  // Closing only hides it. Nothing new: the item stays, no second sound, the window stays hidden.
  w->requestClose();
  gui::processEvents();
  // The same pointer is still registered, so the window object outlives the close request.
  ASSERT_EQ(gui::findWindowById(kTaskReminderWindowId), w);
  EXPECT_FALSE(w->visible());
  // This tick finds only the logged task, so no item is added and no sound plays.
  tick();
  EXPECT_EQ(list.itemCount(), 1);
  EXPECT_EQ(platform->sound.played.size(), 1u);
  EXPECT_FALSE(w->visible());

  // Element 7 opens the task link; element 6 opens the competitor lookup with the link in its
  // query box and fills its grid with the fake's three rows.
  list.fireElementClick(1, 7);
  EXPECT_EQ(platform->urls.opened, std::vector<std::string>{kHotpot.link});
  list.fireElementClick(1, 6);
  gui::Window* lookup = gui::findWindowById(kCompetitorLookupWindowId);
  ASSERT_NE(lookup, nullptr);
  EXPECT_TRUE(lookup->visible());
  ASSERT_TRUE(waitUntil([&] { return lookup->grid("投标参与_表格").rowCount() == 3; }));
  EXPECT_EQ(lookup->edit("编辑框_查询").text(), kHotpot.link);
}

TEST_F(TaskReminderWindowTest, OnlyOneScanRunsAtATime) {
  fake->route("task", "GET", "/t-a/", [](const RecordedRequest&) {
    FakeResponse r = FakeResponse::text(categoryPage({kHotpot, kTea}));
    // The page answers after 500 ms, long enough for the second tick to fall due while the first
    // scan still waits.
    r.delay = 500ms;
    return r;
  });
  watch({"/t-a/"});
  gui::Window* w = load();
  ASSERT_NE(w, nullptr);
  gui::advanceClock(30000);
  gui::advanceClock(30000);  // falls due while the first scan still waits for its page
  ASSERT_TRUE(waitUntil([] { return !taskScanRunning(); }));
  gui::waitProcessingEvents(20);
  // A single request shows that the overlapping tick started no second scan.
  EXPECT_EQ(fake->requestsTo("task", "/t-a/").size(), 1u);
  EXPECT_EQ(w->iconList("图标列表框EX_任务").elementText(1, 2), gbk(kHotpot.title));
  tick();
  EXPECT_EQ(fake->requestsTo("task", "/t-a/").size(), 2u);
  EXPECT_EQ(w->iconList("图标列表框EX_任务").itemCount(), 1);
  // The next tick scans again and replaces the list's one item with kTea instead of adding a
  // second item.
  EXPECT_EQ(w->iconList("图标列表框EX_任务").elementText(1, 2), gbk(kTea.title));
  EXPECT_TRUE(platform->sound.played.empty()) << "no settings file: the sound is off";
}

TEST_F(TaskReminderWindowTest, AnEmptyWatchListFetchesNothingAndTheSettingsButtonOpensTheSettings) {
  gui::Window* w = load();
  ASSERT_NE(w, nullptr);
  w->hide();
  tick();
  // With no watch file, the tick requests nothing and the window stays hidden and empty.
  EXPECT_TRUE(fake->requestsTo("task").empty());
  EXPECT_FALSE(w->visible());
  EXPECT_EQ(w->iconList("图标列表框EX_任务").itemCount(), 0);

  // Button 1 of the title bar opens the reminder settings, owned by the pop-up.
  w->titleBar("窗口EX1").onButton(1);
  gui::Window* settings = gui::findWindowById(kReminderSettingsWindowId);
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->owner(), w);
  // A second open hands back the window that is already open.
  EXPECT_EQ(openReminderSettingsWindow(), settings) << "one settings window at a time";
}

// The panel's task tab and menus reach the same windows the pop-up uses.
TEST_F(ReminderTest, TheMainPanelOpensTheLookupAndTheSettings) {
  // Signing in comes before the panel; the panel loads the pop-up and a hidden lookup window along
  // with it.
  signIn();
  openMainPanel();
  gui::Window* panel = gui::findWindowById(kMainPanelId);
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(gui::findWindowById(kTaskReminderWindowId), nullptr) << "the pop-up comes with the panel";
  gui::Window* lookup = gui::findWindowById(kCompetitorLookupWindowId);
  ASSERT_NE(lookup, nullptr);
  EXPECT_FALSE(lookup->visible());

  gui::IconList& tasks = panel->iconList("任务_列表");
  tasks.clearItems();
  const int item = tasks.addItem();
  // The test builds a task item by hand, with the title in element 2 and the link in element 7.
  tasks.setElementText(item, 2, gbk(kHotpot.title));
  tasks.setElementText(item, 7, kHotpot.link);
  // Clicking the title opens nothing; element 6 opens the link, and element 8 shows the lookup for
  // it.
  tasks.fireElementClick(item, 2);
  EXPECT_TRUE(platform->urls.opened.empty());
  tasks.fireElementClick(item, 6);
  EXPECT_EQ(platform->urls.opened, std::vector<std::string>{kHotpot.link});
  tasks.fireElementClick(item, 8);
  EXPECT_TRUE(lookup->visible());
  ASSERT_TRUE(waitUntil([&] { return lookup->grid("投标参与_表格").rowCount() == 3; }));
  // The result label must read as competitorResultText words it for that link and three rows.
  EXPECT_EQ(lookup->label("标签_载入结果").text(), competitorResultText(kHotpot.link, 3));

  lookup->hide();
  // The menu entry shows the same lookup window again instead of creating a new one.
  panel->control("主菜单_照妖镜").fireClick();
  EXPECT_EQ(gui::findWindowById(kCompetitorLookupWindowId), lookup);
  EXPECT_TRUE(lookup->visible());

  panel->control("主菜单_任务提醒").fireClick();
  gui::Window* settings = gui::findWindowById(kReminderSettingsWindowId);
  ASSERT_NE(settings, nullptr);
  // Opening the settings again from the toolbar must not add a second settings window, which the
  // count of windows by id checks.
  panel->toolbar("工具条_任务").fireButtonClick(2);
  int count = 0;
  for (gui::Window* w : gui::allWindows()) count += w->id() == kReminderSettingsWindowId;
  EXPECT_EQ(count, 1);
}

}  // namespace
