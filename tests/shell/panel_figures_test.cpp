#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QToolTip>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/grid.h"
#include "gui/icon_list.h"
#include "gui/image_list.h"
#include "gui/timers.h"
#include "gui/window.h"
#include "marketplace/hosts.h"
#include "marketplace/seen_messages.h"
#include "shell/login_window.h"
#include "shell/main_panel.h"
#include "shell/panel_pictures.h"
#include "shell/session_services.h"
#include "shell/task_monitor.h"
#include "shell/task_reminder_window.h"
#include "reminder_fixture_helpers.h"
#include "shell_fixture_helpers.h"
#include "support/clipped_text.h"
#include "support/demo_chats.h"
#include "support/shots.h"
#include "util/encoding.h"

// What the panel and the login window show of the demo's data, read as a seller reads it: every
// figure once, every text whole (or whole in its tooltip), and no window over the panel's controls.
namespace {

using Texts = std::vector<std::string>;

class PanelFigures : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // Every conversation of the first refresh is new today, whatever an earlier test saw.
    std::filesystem::remove(gbkToUtf8(seenMessageFilePath(std::chrono::system_clock::now())));
    panel = openSignedInPanel();
    ASSERT_NE(panel, nullptr);
  }
  void TearDown() override {
    QToolTip::hideText();
    ShellTest::TearDown();
  }

  // The follows list filled from this favourites page.
  gui::IconList& follows(const std::string& page) {
    fake->setPage("usercentre", "/fav", page);
    panel->control("超级按钮_关注").fireClick();
    gui::IconList& list = panel->iconList("关注_列表");
    list.clearItems();
    panel->toolbar("工具条_关注").fireButtonClick(1);
    EXPECT_TRUE(waitUntil([&] { return list.itemCount() > 0 && !panel->picture("滚动图_任务").visible(); }));
    gui::processEvents();
    return list;
  }

  // The visitors table filled from this answer.
  gui::Grid& visitors(const std::string& answer) {
    fake->setPage("usercentre", "/zbjdata/index-page-1.html", answer);
    gui::Grid& grid = panel->grid("访客_表格");
    grid.clearRows();
    panel->control("超级按钮_访客").fireClick();
    EXPECT_TRUE(waitUntil([&] { return grid.rowCount() > 0; }));
    grid.redraw();
    gui::processEvents();
    return grid;
  }

  gui::Window* panel = nullptr;
};

std::string followPage(const std::vector<std::pair<std::string, std::string>>& nameAndInfo) {
  std::string page = u8"<div class=\"fav-head\">我关注了 <span class=\"orange\">1</span> 人</div>"
                     u8"<div class=\"cont over-hidden\">";
  int uid = 20461234;
  for (const auto& [name, info] : nameAndInfo) {
    const std::string id = std::to_string(uid++);
    page += u8"<div class=\"user-information clearfix\"><a href=\"http://{{host:home}}/" + id +
            u8"/\"><img class=\"avatar\" src=\"http://{{host:avatar}}/020/46/12/200x200_avatar_34.jpg\" alt=\"" +
            name + u8"\"></a><p class=\"name\"><a href=\"http://{{host:home}}/" + id + u8"/\">" + name +
            u8"</a> <span class=\"gray9\">" + info + u8"</span></p><a class=\"fav-cancel\" href=\"/fav/cancel?uid=" +
            id + u8"&type=1\">取消关注</a></div>";
  }
  return page + u8"</div><div class=\"pagination\"></div>";
}

std::string visitorAnswer(const std::vector<std::vector<std::string>>& timeNameFrom) {
  std::string list;
  for (const auto& v : timeNameFrom) {
    if (!list.empty()) list += ",";
    list += u8"{\"visitInfo\":\"" + v[1] + u8"\",\"pageUrl\":\"http://shop.zbj.com/13467890/\",\"pageName\":\"店铺首页\","
            u8"\"visitTime\":\"" + v[0] + u8"\",\"position\":\"" + v[2] + u8"\"}";
  }
  return u8"{\"status\":1,\"msg\":\"\",\"data\":{\"visitorInfo\":{\"total\":" + std::to_string(timeNameFrom.size()) +
         u8",\"list\":[" + list + u8"]}}}";
}

// The badge of a new conversation is its picture alone: a blue square with one white "1". The
// text "1" the row carries beside it drew a second, grey "1" over it ("11").
TEST_F(PanelFigures, TheNewMessageBadgeReadsOne) {
  gui::IconList& list = panel->iconList("聊天_列表");
  ASSERT_TRUE(waitUntil([&] { return list.itemCount() > 0 && !chatWorkBusy(); }));
  gui::processEvents();
  const QImage shown = list.widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage badge = gImageList.image(newMessageBadgeIndex());
  ASSERT_FALSE(badge.isNull());
  const QWidget* viewport = static_cast<QAbstractScrollArea*>(list.widget())->viewport();
  int badges = 0;
  for (int item = 1; item <= list.itemCount(); ++item) {
    if (list.elementPicture(item, 5) == 0) continue;
    ++badges;
    const QRect at = list.element(5).rect.translated(list.itemRect(item).topLeft());
    // The badge as the list draws its picture on the row's background, and nothing else.
    QImage expected(at.size(), QImage::Format_RGB32);
    expected.fill(viewport->palette().color(QPalette::Base));
    QPainter(&expected).drawImage(QRect(QPoint(0, 0), at.size()), badge);
    const QImage drawn = shown.copy(at);
    int differing = 0;
    for (int y = 0; y < at.height(); ++y)
      for (int x = 0; x < at.width(); ++x) {
        const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
        differing += std::abs(qRed(a) - qRed(b)) > 8 || std::abs(qGreen(a) - qGreen(b)) > 8 ||
                     std::abs(qBlue(a) - qBlue(b)) > 8;
      }
    EXPECT_EQ(differing, 0) << "item " << item << ": the badge shows more than its picture";
  }
  EXPECT_GT(badges, 0);
  EXPECT_TRUE(saveShot(panel->widget(), "shell-MainPanel-badges"));
}

// The demo's chats, and those its customers write while it runs, show whole.
TEST_F(PanelFigures, TheDemosChatsShowWhole) {
  gui::IconList& list = panel->iconList("聊天_列表");
  ASSERT_TRUE(waitUntil([&] { return list.itemCount() == 3 && !chatWorkBusy(); }));
  DemoChatSchedule customers(*fake);
  for (int i = 0; i < 12; ++i) customers.addChat();
  panel->toolbar("工具条_聊天").fireButtonClick(1);
  ASSERT_TRUE(waitUntil([&] { return list.itemCount() == 15 && !chatWorkBusy(); })) << list.itemCount();
  gui::processEvents();
  EXPECT_EQ(clippedElements(list), Texts{});
  EXPECT_TRUE(saveShot(panel->widget(), "shell-MainPanel-demo-chats"));
}

// The demo's follows and visitors show whole in the tests' fonts; so do a follow's "来自" line and
// a visit's time with its date, as the marketplace may send them. A name or source longer than
// its column shows whole in its tooltip.
TEST_F(PanelFigures, FollowsAndVisitorsShowWhole) {
  gui::IconList& demoFollows = follows(loadFixture("usercentre/fav.html"));
  EXPECT_EQ(clippedElements(demoFollows), Texts{});
  gui::IconList& cityFollows = follows(followPage({{u8"青竹设计", u8"来自重庆市渝北区"}, {u8"老王火锅", u8"专注火锅二十年"}}));
  EXPECT_EQ(clippedElements(cityFollows), Texts{});
  EXPECT_TRUE(saveShot(panel->widget(), "shell-MainPanel-follows-whole"));

  EXPECT_EQ(clippedCells(visitors(loadFixture("usercentre/zbjdata/index-page-1.json"))), Texts{});
  gui::Grid& dated = visitors(visitorAnswer({{"2026-12-13 09:15:03", "lisa2016", u8"百度搜索"},
                                             {"2026-12-13 23:59:59", u8"老王火锅", u8"猪八戒站内"},
                                             {"2026-12-12 08:00:00", "qingzhu_design", u8"直接访问"}}));
  Texts cutTimes;
  for (const std::string& cut : clippedCells(dated))
    if (cut.find(", column 1 ") != std::string::npos) cutTimes.push_back(cut);
  EXPECT_EQ(cutTimes, Texts{});
  EXPECT_EQ(cutWithoutTooltip(dated), Texts{});
  EXPECT_TRUE(saveShot(panel->widget(), "shell-MainPanel-visitors-whole"));
}

// A value longer than any cell (a desktop's larger font cuts shorter ones too) shows whole in the
// tooltip of the place that cuts it; a text shown whole brings no tooltip.
TEST_F(PanelFigures, ACutTextShowsWholeInItsTooltip) {
  const std::string longInfo = u8"来自重庆市渝北区，专注品牌设计与企业形象策划二十年，服务过三百家企业";
  gui::IconList& list = follows(followPage({{u8"青竹设计", longInfo}, {u8"老王火锅", u8"专注火锅"}}));
  ASSERT_EQ(list.itemCount(), 2);
  auto* area = static_cast<QAbstractScrollArea*>(list.widget());
  const auto tipOf = [&](int item, int element) {
    const QRect r = list.element(element).rect.translated(list.itemRect(item).topLeft());
    return tooltipAt(area->viewport(), area->viewport()->mapFrom(area, r.center())).toStdString();
  };
  ASSERT_EQ(clippedElements(list).size(), 1u) << "the long line is cut";
  EXPECT_EQ(tipOf(1, 5), longInfo);
  EXPECT_EQ(tipOf(2, 5), "");
  EXPECT_EQ(tipOf(2, 2), "");

  const std::string longFrom = u8"猪八戒站内搜索（关键词：LOGO设计 品牌设计 VI设计）";
  gui::Grid& grid = visitors(visitorAnswer({{"2026-12-13 09:15:03", "lisa2016", longFrom},
                                            {"14:01:55", u8"老王火锅", u8"直接访问"}}));
  ASSERT_EQ(grid.rowCount(), 2);
  auto* table = static_cast<QTableView*>(grid.widget());
  const auto tipAt = [&](int row, int column) {
    return tooltipAt(table->viewport(), table->visualRect(table->model()->index(row - 1, column - 1)).center())
        .toStdString();
  };
  EXPECT_EQ(tipAt(1, 3), longFrom);
  EXPECT_EQ(tipAt(2, 3), "");
  EXPECT_EQ(tipAt(1, 1), "");
}

// The task pop-up shows only with a task in it, and then clear of the panel: the panel's bottom bar
// (应用, 设置, the duty switch) stays in view.
class TaskPopUpBesideThePanel : public ReminderTest {};

TEST_F(TaskPopUpBesideThePanel, ShowsOnlyWithATaskAndNeverOverThePanel) {
  fake->setPage("task", "/t-logo/",
                categoryPage({{u8"火锅店LOGO设计", u8"简洁大气", u8"&yen;&nbsp;800", "5", "http://task.zbj.com/12345678/"}}));
  writeReminderFile("did_az_jh.dat", "LOGO|" + marketplaceUrl(HostRole::task, "/t-logo/") + "\r\n");
  signIn();
  openMainPanel();
  gui::Window* panel = gui::findWindowById(kMainPanelId);
  ASSERT_NE(panel, nullptr);
  gui::Window* popup = gui::findWindowById(kTaskReminderWindowId);
  ASSERT_NE(popup, nullptr);
  gui::processEvents();
  EXPECT_FALSE(popup->visible()) << "an empty pop-up came with the panel";

  gui::advanceClock(30000);
  ASSERT_TRUE(waitUntil([] { return !taskScanRunning(); }));
  ASSERT_TRUE(waitUntil([&] { return popup->visible(); }));
  EXPECT_EQ(popup->iconList("图标列表框EX_任务").itemCount(), 1);
  const QRect popupPlace = popup->widget()->frameGeometry();
  const QRect panelPlace = panel->widget()->frameGeometry();
  EXPECT_FALSE(popupPlace.intersects(panelPlace)) << "pop-up at " << popupPlace.x() << "," << popupPlace.y()
                                                  << ", panel at " << panelPlace.x() << "," << panelPlace.y();
  EXPECT_GE(popupPlace.left(), 0);
  EXPECT_LE(popupPlace.right(), gui::screenWidth() - 1);
  EXPECT_LE(popupPlace.bottom(), gui::screenHeight() - 1);

  // The screen as it shows both (offscreen, each window drawn at its place).
  QImage screen(gui::screenWidth(), gui::screenHeight(), QImage::Format_RGB32);
  screen.fill(Qt::black);
  QPainter painter(&screen);
  painter.drawPixmap(panelPlace.topLeft(), panel->widget()->grab());
  painter.drawPixmap(popupPlace.topLeft(), popup->widget()->grab());
  painter.end();
  EXPECT_TRUE(saveShot(screen, "shell-TaskReminderWindow-beside-panel"));
}

// The login window's 猪八戒快捷登录 shows its caption whole, inside the login box.
using LoginFigures = ShellTest;

TEST_F(LoginFigures, TheQuickLoginButtonShowsItsCaptionWhole) {
  gui::Window* login = gui::Window::load(kLoginWindowId);
  ASSERT_NE(login, nullptr);
  ASSERT_TRUE(waitUntil([&] { return login->frame("外形框EX1").enabled() && login->picture("图片框_验证码").hasPicture(); }));
  auto* button = static_cast<QPushButton*>(login->button("按钮_八戒快捷登录").widget());
  QStyleOptionButton option;
  option.initFrom(button);
  option.rect = button->rect();
  const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
  const QSize needed = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
  EXPECT_GE(room.width(), needed.width());
  EXPECT_GE(room.height(), needed.height()) << "the caption needs " << needed.height() << " px, the button shows "
                                            << room.height();
  const QWidget* box = login->frame("外形框EX1").widget();
  EXPECT_TRUE(box->rect().contains(button->geometry())) << "the button runs past the login box";
  EXPECT_TRUE(saveShot(login->widget(), "shell-LoginWindow-quick-login-button"));
}

}  // namespace
