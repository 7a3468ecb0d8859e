#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "gui/kit.h"
#include "marketplace/web_client.h"
#include "support/shots.h"
#include "tool_fixture_helpers.h"
#include "tools/competitor_lookup.h"
#include "tools/customers_window.h"
#include "tools/list_windows.h"
#include "tools/provider_search.h"
#include "tools/services_window.h"
#include "tools/task_hall.h"
#include "tools/transactions_window.h"

// A tool window whose read did not come says so in one line over its list, keeps the rows and
// figures it showed, and takes the next good read as if nothing had happened: the marketplace
// killed and started again, a login the marketplace ended.
namespace {

constexpr const char* kLine = "标签_提示行";

struct ToolWindow {
  const char* name;
  std::function<gui::Window*()> open;     // loaded, with the first read asked for
  const char* list;                        // the list the line stands over
  std::function<void(gui::Window&)> read;  // asks again, as the seller does
  const char* figure;                      // a label with a figure of the read ("" none)
  const char* shot;
};

int rowsOf(gui::Window& w, const char* list) {
  if (gui::Grid* grid = w.find<gui::Grid>(list)) return grid->rowCount();
  return w.iconList(list).itemCount();
}

std::string cellOf(gui::Window& w, const char* list) {
  if (gui::Grid* grid = w.find<gui::Grid>(list)) return grid->cellText(1, 2);
  return w.iconList(list).elementText(1, 2);
}

class FailedReadsTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    resetListWindowsGlobals();
  }

  static gui::Window* load(const char* id) { return gui::Window::load(id); }

  // The window opened with the rows of its first read in; null when they did not come.
  gui::Window* openShowingRows(const ToolWindow& t) {
    gui::Window* w = t.open();
    if (!w || !waitUntil([&] { return rowsOf(*w, t.list) > 0; })) return nullptr;
    gui::waitProcessingEvents(50);
    return w;
  }

  static const std::vector<ToolWindow>& windows() {
    static const std::vector<ToolWindow> all = {
        {"services", [] { return load(kServicesWindowId); }, "服务_表格",
         [](gui::Window& w) { w.label("标签_服务刷新").fireClick(); }, "标签_服务总数", "tools-ServicesWindow-unreachable"},
        {"customers", [] { return load(kCustomersWindowId); }, "客户_表格",
         [](gui::Window& w) { w.label("标签_客户刷新").fireClick(); }, "标签_客户总数", "tools-CustomersWindow-unreachable"},
        {"transactions", [] { return load(kTransactionsWindowId); }, "交易_我的订单",
         [](gui::Window& w) { w.label("标签_服务刷新").fireClick(); }, "标签_订单总数",
         "tools-TransactionsWindow-unreachable"},
        {"task hall", [] { return load(kTaskHallWindowId); }, "任务_表格",
         [](gui::Window& w) { w.label("标签_首页").fireClick(); }, "", "tools-TaskHallWindow-unreachable"},
        {"照妖镜",
         [] {
           gui::Window* w = showCompetitorLookupWindow();
           lookUpCompetitors("12345678");
           return w;
         },
         "投标参与_表格", [](gui::Window&) { lookUpCompetitors("12345678"); }, "",
         "tools-CompetitorLookupWindow-unreachable"},
        {"provider search",
         [] {
           gui::Window* w = load(kProviderSearchWindowId);
           if (w) startProviderSearch(*w);
           return w;
         },
         "查找_列表", [](gui::Window& w) { w.button("按钮EX_查找").fireClick(); }, "标签_匹配数量",
         "tools-ProviderSearchWindow-unreachable"},
    };
    return all;
  }
};

TEST_F(FailedReadsTest, AMarketplaceThatCannotBeReachedIsSaidOverTheListThatStays) {
  for (const ToolWindow& t : windows()) {
    SCOPED_TRACE(t.name);
    gui::Window* w = openShowingRows(t);
    ASSERT_NE(w, nullptr);
    gui::Label& line = w->label(kLine);
    const int rows = rowsOf(*w, t.list);
    const std::string cell = cellOf(*w, t.list);
    const std::string figure = *t.figure ? w->label(t.figure).text() : "";
    EXPECT_FALSE(line.visible());

    fake->stop();
    t.read(*w);
    ASSERT_TRUE(waitUntil([&] { return line.visible(); }, 20000));
    gui::waitProcessingEvents(50);
    EXPECT_EQ(line.text(), "无法连接猪八戒网，请检查网络后重试");
    EXPECT_EQ(rowsOf(*w, t.list), rows);
    EXPECT_EQ(cellOf(*w, t.list), cell);
    if (*t.figure) {
      EXPECT_EQ(w->label(t.figure).text(), figure);
    }
    // The line stands where the list began, the list under it.
    gui::Control& list = w->control(t.list);
    EXPECT_EQ(line.top(), list.top() - line.height());
    EXPECT_EQ(line.width(), list.width());
    EXPECT_TRUE(saveShot(w->widget(), t.shot));

    ASSERT_TRUE(fake->start());
    t.read(*w);
    ASSERT_TRUE(waitUntil([&] { return !line.visible(); }, 20000));
    gui::waitProcessingEvents(50);
    EXPECT_EQ(rowsOf(*w, t.list), rows);
    EXPECT_EQ(line.top(), w->control(t.list).top());
    w->destroy();
  }
}

// The marketplace ends the login: its open API refuses the token, its mobile site the session.
// The windows say so, and ask it nothing more.
TEST_F(FailedReadsTest, AnEndedLoginIsSaidAndAskedNothingMore) {
  for (const ToolWindow& t : windows()) {
    if (std::string(t.name) == "照妖镜") continue;  // a public page: no login involved
    SCOPED_TRACE(t.name);
    signIn();
    gui::Window* w = openShowingRows(t);
    ASSERT_NE(w, nullptr);
    gui::Label& line = w->label(kLine);
    const int rows = rowsOf(*w, t.list);

    fake->revokeAccessTokens();
    fake->expireSessions();
    t.read(*w);
    ASSERT_TRUE(waitUntil([&] { return line.visible(); }, 20000));
    EXPECT_EQ(line.text(), "登录已失效，请重新启动本程序登录");
    EXPECT_EQ(rowsOf(*w, t.list), rows);
    if (std::string(t.name) == "services") {
      EXPECT_TRUE(saveShot(w->widget(), "tools-ServicesWindow-login-ended"));
    }

    fake->clearRequests();
    t.read(*w);
    gui::waitProcessingEvents(300);
    EXPECT_TRUE(line.visible());
    EXPECT_TRUE(fake->requestsTo("openapi", "/router").empty());
    EXPECT_TRUE(fake->requestsTo("mobile", "/shop/asyShopList").empty());
    w->destroy();
  }
}

// After a quick login the provider search has no web session to search with: it says so over its
// list and sends nothing, whichever way it is started.
TEST_F(FailedReadsTest, AfterAQuickLoginTheProviderSearchSendsNothing) {
  gNoWebSession.set(true);
  gui::Window* w = load(kProviderSearchWindowId);
  ASSERT_NE(w, nullptr);
  w->edit("编辑框_查询").setText("logo设计");
  w->button("按钮EX_查找").fireClick();
  gui::Label& line = w->label(kLine);
  ASSERT_TRUE(waitUntil([&] { return line.visible(); }));
  EXPECT_EQ(line.text(), "曝光查询需要账号密码登录，快捷登录无法查看");
  EXPECT_EQ(w->label("标签_匹配数量").text(), "");
  EXPECT_TRUE(fake->requestsTo("mobile").empty());
  EXPECT_TRUE(saveShot(w->widget(), "tools-ProviderSearchWindow-quick-login"));
}

}  // namespace
