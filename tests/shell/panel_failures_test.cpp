#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "gui/grid.h"
#include "gui/icon_list.h"
#include "gui/timers.h"
#include "gui/window.h"
#include "marketplace/hosts.h"
#include "shell/main_panel.h"
#include "shell/reminder_settings.h"
#include "shell/session_services.h"
#include "shell/toast.h"
#include "shell_fixture_helpers.h"
#include "support/shots.h"
#include "tools/tools.h"

// The panel when the marketplace fails it: killed and started again, or ending the login. What
// the seller saw stays, a line over each list says why nothing new came, and the next good read
// takes the line away; an ended login is said once and not asked again.
namespace {

const std::string kUnreachable = "无法连接猪八戒网，请检查网络后重试";
const std::string kLoginEnded = "登录已失效，请重新启动本程序登录";

// A tab's list and the line over it.
struct TabParts {
  const char* line;
  const char* list;
};
constexpr TabParts kChats{"标签_聊天提示", "聊天_列表"};
constexpr TabParts kTasks{"标签_任务提示", "任务_列表"};
constexpr TabParts kFollows{"标签_关注提示", "关注_列表"};
constexpr TabParts kVisitors{"标签_访客提示", "访客_表格"};

class PanelFailuresTest : public SignedInClockTest {
 protected:
  void SetUp() override {
    SignedInClockTest::SetUp();
    registerToolWindows();
    saveWatchList({{"LOGO", marketplaceUrl(HostRole::task, "/t-logosj/")}});
    panel = gui::Window::load(kMainPanelId);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(waitUntil([&] {
      return panel->iconList("聊天_列表").itemCount() > 0 && !chatWorkBusy() &&
             panel->iconList("任务_列表").itemCount() > 0;
    }));
    gui::processEvents();
  }

  // One tick of the ten-second poll, waited for until its answer is in.
  void pollOnce() {
    gui::advanceClock(kChatPollIntervalMs);
    ASSERT_TRUE(waitUntil([] { return !chatWorkBusy(); }, 20000));
    gui::waitProcessingEvents(20);
  }

  // A tab of the panel: how the seller asks it to read, and what it shows.
  struct Tab {
    const char* name;
    const char* button;
    int page;
    TabParts parts;
    std::function<void()> read;
    std::function<std::vector<std::string>()> rows;
  };
  std::vector<Tab> tabs() {
    gui::Window& p = *panel;
    const auto items = [&p](const char* list, int element) {
      std::vector<std::string> texts;
      gui::IconList& l = p.iconList(list);
      for (int i = 1; i <= l.itemCount(); ++i) texts.push_back(l.elementText(i, element));
      return texts;
    };
    return {
        {"chats", "超级按钮_聊天", 1, kChats, [this] { pollOnce(); }, [=] { return items("聊天_列表", 8); }},
        {"tasks", "超级按钮_任务", 2, kTasks, [&p] { p.toolbar("工具条_任务").fireButtonClick(1); },
         [=] { return items("任务_列表", 2); }},
        {"follows", "超级按钮_关注", 3, kFollows, [&p] { p.toolbar("工具条_关注").fireButtonClick(1); },
         [=] { return items("关注_列表", 6); }},
        {"visitors", "超级按钮_访客", 4, kVisitors, [] {},
         [&p] {
           std::vector<std::string> texts;
           gui::Grid& g = p.grid("访客_表格");
           for (int r = 1; r <= g.rowCount(); ++r) texts.push_back(g.cellText(r, 2));
           return texts;
         }},
    };
  }
  // Opens the tab and has it read (the visitors tab reads as it opens).
  void readTab(const Tab& tab) {
    panel->control(tab.button).fireClick();
    tab.read();
  }

  gui::Window* panel = nullptr;
};

// The marketplace killed: every tab keeps what it showed and says in its line that it could not be
// reached, the chat poll included, with no balloon; started again, the next read of each brings it
// back and the line goes.
TEST_F(PanelFailuresTest, TabsKeepWhatTheyShowedWhileTheMarketplaceIsDown) {
  std::vector<std::vector<std::string>> shown;
  for (const Tab& tab : tabs()) {
    readTab(tab);
    ASSERT_TRUE(waitUntil([&] { return !tab.rows().empty(); })) << tab.name;
    gui::waitProcessingEvents(20);
    shown.push_back(tab.rows());
  }
  const std::size_t balloons = platform->tray.balloons.size();

  fake->stop();
  std::size_t i = 0;
  for (const Tab& tab : tabs()) {
    SCOPED_TRACE(tab.name);
    gui::Label& line = panel->label(tab.parts.line);
    readTab(tab);
    ASSERT_TRUE(waitUntil([&] { return line.visible(); }, 20000));
    gui::waitProcessingEvents(20);
    EXPECT_EQ(line.text(), kUnreachable);
    EXPECT_EQ(tab.rows(), shown[i]);
    EXPECT_EQ(line.top() + line.height(), panel->control(tab.parts.list).top());
    EXPECT_TRUE(saveShot(panel->widget(), "shell-MainPanel-unreachable-page" + std::to_string(tab.page)));
    ++i;
  }
  pollOnce();  // a second failed poll changes nothing either
  EXPECT_EQ(tabs()[0].rows(), shown[0]);
  EXPECT_EQ(platform->tray.balloons.size(), balloons);

  ASSERT_TRUE(fake->start());
  i = 0;
  for (const Tab& tab : tabs()) {
    SCOPED_TRACE(tab.name);
    gui::Label& line = panel->label(tab.parts.line);
    readTab(tab);
    ASSERT_TRUE(waitUntil([&] { return !line.visible(); }, 20000));
    gui::waitProcessingEvents(20);
    EXPECT_EQ(tab.rows(), shown[i]);
    EXPECT_EQ(line.top(), panel->control(tab.parts.list).top());
    ++i;
  }
}

// The marketplace ends the web session: said once in a balloon, and in the line of every tab the
// session fed (their rows stay); the chat poll stops and the tabs ask nothing more. The token it
// refuses later is not said a second time.
TEST_F(PanelFailuresTest, AnEndedLoginIsSaidOnceAndNothingMoreIsAsked) {
  const std::vector<std::string> chats = tabs()[0].rows();
  const std::size_t balloons = platform->tray.balloons.size();
  fake->expireSessions();
  pollOnce();
  gui::waitProcessingEvents(50);
  ASSERT_EQ(platform->tray.balloons.size(), balloons + 1);
  EXPECT_NE(platform->tray.balloons.back().second.find(kLoginEnded), std::string::npos);
  for (const TabParts& tab : {kChats, kFollows, kVisitors}) {
    SCOPED_TRACE(tab.line);
    EXPECT_TRUE(panel->label(tab.line).visible());
    EXPECT_EQ(panel->label(tab.line).text(), kLoginEnded);
  }
  EXPECT_EQ(tabs()[0].rows(), chats);
  EXPECT_FALSE(panel->label(kTasks.line).visible());  // the task pages need no login
  EXPECT_TRUE(saveShot(panel->widget(), "shell-MainPanel-login-ended"));

  fake->clearRequests();
  for (int tick = 0; tick < 3; ++tick) {
    gui::advanceClock(kChatPollIntervalMs);
    gui::waitProcessingEvents(30);
  }
  for (const Tab& tab : tabs()) readTab(tab);
  panel->checkBox("选择框_上班打卡").fireClick();
  gui::waitProcessingEvents(300);
  EXPECT_TRUE(fake->requestsTo("usercentre").empty());
  EXPECT_TRUE(fake->requestsTo("login").empty());

  fake->revokeAccessTokens();
  panel->control("主菜单_我的服务").fireClick();
  gui::Window* services = gui::findWindowById("ServicesWindow");
  ASSERT_NE(services, nullptr);
  ASSERT_TRUE(waitUntil([&] { return services->label("标签_提示行").visible(); }));
  EXPECT_EQ(services->label("标签_提示行").text(), kLoginEnded);
  gui::waitProcessingEvents(50);
  EXPECT_EQ(platform->tray.balloons.size(), balloons + 1);
}

// A duty switch the marketplace did not make: the box goes back to what it was and a toast says
// the switch failed and why.
TEST_F(PanelFailuresTest, ADutySwitchThatDidNotHappenPutsTheBoxBack) {
  const std::string dutyOff = "/duty/ModeDutyState-t-2-uid-" + fake->account().userId;
  const struct {
    const char* name;
    std::function<void(FakeMarketplace&)> fail;
    std::string toast;
    const char* shot;
    bool restart;
  } cases[] = {
      {"no answer", [](FakeMarketplace& f) { f.stop(); }, "下班打卡失败：" + kUnreachable, "unreachable", true},
      {"an error answer",
       [&](FakeMarketplace& f) {
         f.setPage("usercentre", dutyOff, u8"jQuery1({\"status\":0,\"msg\":\"\\u64cd\\u4f5c\\u5931\\u8d25\"})");
       },
       "下班打卡失败：猪八戒网暂时无法完成请求，请稍后重试", "refused", false},
  };
  gui::CheckBox& duty = panel->checkBox("选择框_上班打卡");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(duty.checked());
    c.fail(*fake);
    const std::size_t shown = toasts.size();
    duty.setChecked(false);
    duty.fireClick();
    EXPECT_EQ(duty.text(), "已下班");  // at once, as asked
    ASSERT_TRUE(waitUntil([&] { return toasts.size() > shown; }, 20000));
    EXPECT_EQ(toasts.back(), c.toast);
    EXPECT_TRUE(duty.checked());
    EXPECT_EQ(duty.text(), "上班中");
    gui::Window* toast = gui::findWindowById(kToastWindowId);
    ASSERT_NE(toast, nullptr);
    gui::advanceClock(400);  // faded in
    EXPECT_TRUE(saveShot(toast->widget(), std::string("shell-duty-failed-") + c.shot));
    for (int step = 0; step < 20 && toastBusy(); ++step) gui::advanceClock(200);
    EXPECT_FALSE(toastBusy());
    if (c.restart) {
      ASSERT_TRUE(fake->start());
    }
  }
}

// The panel puts the seller on duty as it opens, its box showing 已上班 meanwhile. When that did
// not happen (the marketplace gone, no answer, an error answer, the login ended) the box shows
// 已下班 and a toast says going on duty failed and why, as after a switch of the seller's; when it
// happened the box stays and nothing is said.
using PanelStartTest = SignedInClockTest;

TEST_F(PanelStartTest, GoingOnDutyThatDidNotHappenShowsTheSellerOffDuty) {
  const std::string dutyOn = "/duty/ModeDutyState-t-1-uid-" + fake->account().userId;
  const std::string made = loadFixture("usercentre/duty/on-duty.jsonp");
  std::atomic<const char*> answer{"made"};  // read by the fake's thread
  fake->route("usercentre", "GET", dutyOn, [&](const RecordedRequest&) {
    const std::string how = answer.load();
    if (how == "none") return FakeResponse::drop();
    if (how == "error") return FakeResponse::text(u8"jQuery1({\"status\":0,\"msg\":\"\\u64cd\\u4f5c\\u5931\\u8d25\"})");
    return FakeResponse::text(made, "application/javascript; charset=utf-8");
  });
  const struct {
    const char* name;
    std::function<void()> fail;
    std::string toast;  // empty: the duty switch happened
    std::function<void()> restore;
  } cases[] = {
      {"made", [] {}, "", [] {}},
      {"the marketplace gone", [&] { fake->stop(); }, "上班打卡失败：" + kUnreachable, [&] { ASSERT_TRUE(fake->start()); }},
      {"no answer", [&] { answer = "none"; }, "上班打卡失败：" + kUnreachable, [&] { answer = "made"; }},
      {"an error answer", [&] { answer = "error"; }, "上班打卡失败：猪八戒网暂时无法完成请求，请稍后重试",
       [&] { answer = "made"; }},
      {"the login ended", [&] { fake->expireSessions(); }, "上班打卡失败：" + kLoginEnded, [] {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.fail();
    toasts.clear();
    const std::size_t asked = fake->requestsTo("usercentre", dutyOn).size();
    gui::Window* panel = gui::Window::load(kMainPanelId);
    ASSERT_NE(panel, nullptr);
    gui::CheckBox& duty = panel->checkBox("选择框_上班打卡");
    EXPECT_TRUE(duty.checked());
    if (c.toast.empty()) {
      ASSERT_TRUE(waitUntil([&] { return fake->requestsTo("usercentre", dutyOn).size() > asked; }, 20000));
      gui::waitProcessingEvents(200);
      EXPECT_TRUE(duty.checked());
      EXPECT_EQ(duty.text(), "已上班");
      EXPECT_TRUE(toasts.empty()) << toasts.front();
    } else {
      ASSERT_TRUE(waitUntil([&] { return std::find(toasts.begin(), toasts.end(), c.toast) != toasts.end(); }, 20000))
          << (toasts.empty() ? "no toast" : toasts.back());
      EXPECT_FALSE(duty.checked());
      EXPECT_EQ(duty.text(), "已下班");
      if (std::string(c.name) == "no answer") {
        gui::advanceClock(400);  // the toast faded in
        EXPECT_TRUE(saveShot(panel->widget(), "shell-MainPanel-duty-at-start-failed"));
        EXPECT_TRUE(saveShot(gui::findWindowById(kToastWindowId)->widget(), "shell-duty-at-start-failed-toast"));
      }
    }
    panel->destroy();
    for (int step = 0; step < 40 && toastBusy(); ++step) gui::advanceClock(200);
    c.restore();
  }
}

}  // namespace
