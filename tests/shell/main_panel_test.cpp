#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>

#include <string>

#include "gui/grid.h"
#include "gui/icon_list.h"
#include "gui/image_list.h"
#include "gui/window.h"
#include "marketplace/hosts.h"
#include "shell/main_panel.h"
#include "shell/panel_pictures.h"
#include "shell/session_services.h"
#include "shell/toast.h"
#include "shell_fixture_helpers.h"

// The main panel's own handlers: search box, header links, duty switch, tray menu, app centre,
// and the clicks of the follows list and the visitors table.
namespace {

class MainPanelTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    panel = openSignedInPanel();
    ASSERT_NE(panel, nullptr);
  }
  const std::string& lastOpened() {
    static const std::string none;
    return platform->urls.opened.empty() ? none : platform->urls.opened.back();
  }
  gui::Window* panel = nullptr;
};

TEST_F(MainPanelTest, SearchBoxButtonAndEnter) {
  gui::EditBox& box = panel->edit("编辑框_查询");
  gui::Button& button = panel->button("按钮_查找");
  EXPECT_EQ(button.pictureBytes(), searchIconPng());
  box.setText("logo");
  EXPECT_EQ(button.pictureBytes(), clearIconPng());
  button.fireClick();  // the clear icon empties the box
  EXPECT_EQ(box.text(), "");
  EXPECT_EQ(button.pictureBytes(), searchIconPng());
  EXPECT_EQ(gui::findWindowById("ProviderSearchWindow"), nullptr);

  box.fireKeyDown(13);  // Enter in an empty box does nothing
  EXPECT_EQ(gui::findWindowById("ProviderSearchWindow"), nullptr);
  box.setText("logo设计");
  box.fireKeyDown(13);
  gui::Window* search = gui::findWindowById("ProviderSearchWindow");
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->edit("编辑框_查询").text(), "logo设计");
}

TEST_F(MainPanelTest, HeaderLinksAndDutySwitch) {
  panel->button("超级按钮_主页").fireClick();
  EXPECT_EQ(lastOpened(), marketplaceUrl(HostRole::home, "/" + fake->account().userId));
  panel->button("超级按钮_钱包").fireClick();
  EXPECT_EQ(lastOpened(), marketplaceUrl(HostRole::wallet, "/enterprise-web/my/home.htm"));

  // Going off duty: the caption at once, the server's message in a 250x60 toast.
  gui::CheckBox& duty = panel->checkBox("选择框_上班打卡");
  const std::size_t shown = toasts.size();
  duty.setChecked(false);
  duty.fireClick();
  EXPECT_EQ(duty.text(), "已下班");
  ASSERT_TRUE(waitUntil([&] { return toasts.size() > shown; }));
  EXPECT_FALSE(toasts.back().empty());
  gui::Window* toast = gui::findWindowById(kToastWindowId);
  ASSERT_NE(toast, nullptr);
  EXPECT_EQ(toast->width(), 250);
  EXPECT_EQ(toast->height(), 60);
  EXPECT_EQ(fake->requestsTo("usercentre", "/duty/ModeDutyState-t-2-uid-" + fake->account().userId).size(), 1u);
  duty.setChecked(true);
  duty.fireClick();
  EXPECT_EQ(duty.text(), "上班中");
}

TEST_F(MainPanelTest, TrayMenuAndAppCentre) {
  // A right click: whatever the menu gives, the panel comes back with the edge timer running.
  panel->hide();
  panel->timer("时钟_窗口收缩").setInterval(0);
  platform->dialogs.answers.push_back(0);
  platform->tray.activate(gui::TrayIcon::Activation::RightClick);
  EXPECT_TRUE(panel->visible());
  EXPECT_EQ(panel->timer("时钟_窗口收缩").interval(), 100);
  ASSERT_FALSE(platform->dialogs.calls.empty());
  EXPECT_EQ(platform->dialogs.calls.back().buttons,
            (std::vector<std::string>{"显示", "-", "设置", "-", "关于", "-", "退出"}));
  platform->dialogs.answers.push_back(3);  // "关于"
  platform->tray.activate(gui::TrayIcon::Activation::RightClick);
  EXPECT_NE(gui::findWindowById("AboutWindow"), nullptr);

  // App centre: the bottom toolbar's first button shows it; 关注粉丝 goes to the task page.
  panel->toolbar("工具条_底部").fireButtonClick(1);
  EXPECT_EQ(panel->pages("选择夹EX1").currentPage(), 5);
  panel->control("主菜单_关注粉丝").fireClick();
  EXPECT_EQ(panel->pages("选择夹EX1").currentPage(), 2);
  EXPECT_EQ(panel->picture("图片框_箭头").left(), 103);
  panel->control("主菜单_我的服务").fireClick();
  EXPECT_NE(gui::findWindowById("ServicesWindow"), nullptr);
}

TEST_F(MainPanelTest, FollowsAndVisitorsClicks) {
  panel->control("超级按钮_关注").fireClick();
  panel->toolbar("工具条_关注").fireButtonClick(1);
  gui::IconList& follows = panel->iconList("关注_列表");
  ASSERT_TRUE(waitUntil([&] { return follows.itemCount() > 0; }));
  EXPECT_FALSE(panel->picture("滚动图_任务").visible());
  const std::size_t opened = platform->urls.opened.size();
  follows.fireElementClick(1, 2);  // the nickname: nothing
  follows.fireElementClick(1, 3);  // the service picture: nothing
  EXPECT_EQ(platform->urls.opened.size(), opened);
  follows.fireElementClick(1, 1);  // the avatar opens the link
  EXPECT_EQ(lastOpened(), follows.elementText(1, 7));
  follows.fireElementClick(1, 0);  // and so does the row background
  EXPECT_EQ(platform->urls.opened.size(), opened + 2);

  // Filling the list again reuses its pictures instead of adding them to the image list once more.
  // (The first chat refresh adds its own avatars: let it land first.)
  ASSERT_TRUE(waitUntil([&] { return panel->iconList("聊天_列表").itemCount() > 0 && !chatWorkBusy(); }));
  gui::processEvents();
  const int avatar = follows.elementPicture(1, 1);
  const int pictures = gImageList.count();
  EXPECT_GT(avatar, 0);
  panel->toolbar("工具条_关注").fireButtonClick(1);
  ASSERT_TRUE(panel->picture("滚动图_任务").visible());
  ASSERT_TRUE(waitUntil([&] { return !panel->picture("滚动图_任务").visible(); }));
  EXPECT_EQ(follows.elementPicture(1, 1), avatar);
  EXPECT_EQ(gImageList.count(), pictures);

  panel->control("超级按钮_访客").fireClick();
  EXPECT_EQ(panel->pages("选择夹EX1").currentPage(), 4);
  gui::Grid& visitors = panel->grid("访客_表格");
  ASSERT_TRUE(waitUntil([&] { return visitors.rowCount() > 0; }));
  const std::size_t before = platform->urls.opened.size();
  visitors.fireCellClick(1, 2);  // only the "查" column looks the visitor up
  EXPECT_FALSE(waitUntil([&] { return platform->urls.opened.size() > before; }, 300));
  visitors.fireCellClick(1, 6);
  ASSERT_TRUE(waitUntil([&] { return platform->urls.opened.size() > before; }));
  EXPECT_EQ(lastOpened().rfind(marketplaceUrl(HostRole::home, "/"), 0), 0u) << lastOpened();
  EXPECT_GT(lastOpened().size(), marketplaceUrl(HostRole::home, "/").size());
}

}  // namespace

namespace {

// With more chats than fit, the scroll bar leaves the time and the badge (they end at x 285) in view.
TEST_F(MainPanelTest, ChatListScrollBarLeavesTheRightHandElementsInView) {
  gui::IconList& list = panel->iconList("聊天_列表");
  panel->pages("选择夹EX1").selectPage(1);
  // The first chat refresh refills the list: let it land before the list is made long.
  ASSERT_TRUE(waitUntil([&] { return list.itemCount() > 0 && !chatWorkBusy(); }));
  gui::processEvents();
  while (list.itemCount() < 30) list.addItem();
  list.redraw();
  auto* area = qobject_cast<QAbstractScrollArea*>(list.widget());
  ASSERT_NE(area, nullptr);
  QApplication::processEvents();
  ASSERT_TRUE(area->verticalScrollBar()->isVisible());
  EXPECT_GE(area->viewport()->width(), 285);
}

}  // namespace
