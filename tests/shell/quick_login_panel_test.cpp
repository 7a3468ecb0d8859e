#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>

#include <string>

#include "gui/fake_platform.h"
#include "gui/grid.h"
#include "gui/icon_list.h"
#include "gui/timers.h"
#include "gui/window.h"
#include "marketplace/hosts.h"
#include "net/http_request.h"
#include "shell/login_window.h"
#include "shell/main_panel.h"
#include "shell/reminder_settings.h"
#include "shell/session_services.h"
#include "shell_fixture_helpers.h"
#include "support/shots.h"
#include "tools/tools.h"

// The quick login as a seller goes through it: the marketplace's authorisation page in the
// browser, then the panel. The tokens come without a web session, so the panel must fill what
// the open API gives and leave the user centre (chats, follows, visitors, duty) alone.
namespace {

class QuickLoginPanelTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    registerToolWindows();
    gui::setManualClock(true);
  }
  void TearDown() override {
    gui::setManualClock(false);
    ShellTest::TearDown();
  }

  // What the browser does on the authorisation page the quick login opened: the account typed in
  // and 授权并登录 pressed. The browser's own request; this program gets no cookie from it. Returns
  // the address the page sends the browser to.
  std::string authoriseInTheBrowser(const std::string& pageAddress) {
    const std::size_t query = pageAddress.find('?');
    if (query == std::string::npos) return {};
    HttpRequestArgs post;
    post.url = "http://" + fake->host("openapi") + "/oauth2/authorize";
    post.method = kHttpPost;
    post.bodyText = pageAddress.substr(query + 1) + "&username=" + fake->account().userName + "&password=demo%262016";
    post.noRedirect = true;
    sendHttpRequest(post);
    const std::size_t at = post.responseHeaders.find("Location: ");
    if (at == std::string::npos) return {};
    return post.responseHeaders.substr(at + 10, post.responseHeaders.find("\r\n", at) - at - 10);
  }

  // Every request that went to the user centre, or to the login page it sends a session-less
  // request to, by path.
  std::string webSessionRequests() const {
    std::string paths;
    for (const RecordedRequest& r : fake->requestsTo("usercentre")) paths += r.path + " ";
    for (const RecordedRequest& r : fake->requestsTo("login", "/login")) paths += r.path + " ";
    return paths;
  }
};

TEST_F(QuickLoginPanelTest, ThePanelAsksTheUserCentreNothingAndSaysWhatNeedsAPasswordLogin) {
  gui::Window* login = gui::Window::load(kLoginWindowId);
  ASSERT_NE(login, nullptr);
  ASSERT_TRUE(waitUntil([&] { return login->frame("外形框EX1").enabled(); }));
  // A watched task category: the task tab reads the task site, which needs no session.
  saveWatchList({{"LOGO", marketplaceUrl(HostRole::task, "/t-logosj/")}});

  platform->dialogs.answers.push_back(1);  // 继续快捷登入
  login->button("按钮_八戒快捷登录").fireClick();
  gui::FakeBrowser* browser = platform->lastBrowser();
  ASSERT_NE(browser, nullptr);
  ASSERT_FALSE(browser->loads.empty());
  const std::string redirect = authoriseInTheBrowser(browser->loads.front().toStdString());
  ASSERT_FALSE(redirect.empty());
  browser->navigate(QString::fromStdString(redirect));
  ASSERT_TRUE(browser->userCloses());
  ASSERT_TRUE(waitUntil([] { return gui::findWindowById(kMainPanelId) != nullptr; }));
  gui::Window* panel = gui::findWindowById(kMainPanelId);

  // What the open API and the task site give: the header and the task tab.
  ASSERT_TRUE(waitUntil([&] { return !panel->label("标签_昵称").text().empty(); }));
  EXPECT_EQ(panel->label("标签_昵称1").text(), "ID(" + fake->account().userId + ")");
  EXPECT_TRUE(panel->picture("图片框_头像").hasPicture());
  ASSERT_TRUE(waitUntil([&] { return panel->iconList("任务_列表").itemCount() > 0; }));

  // Six poll periods, and every button of the tabs that read the user centre.
  for (int tick = 0; tick < 6; ++tick) {
    gui::advanceClock(kChatPollIntervalMs);
    gui::waitProcessingEvents(30);
  }
  panel->toolbar("工具条_聊天").fireButtonClick(1);
  panel->control("超级按钮_关注").fireClick();
  for (int button = 1; button <= 3; ++button) panel->toolbar("工具条_关注").fireButtonClick(button);
  panel->control("超级按钮_访客").fireClick();
  panel->checkBox("选择框_上班打卡").fireClick();
  EXPECT_FALSE(waitUntil([&] { return !webSessionRequests().empty(); }, 500)) << webSessionRequests();
  EXPECT_FALSE(chatWorkBusy());

  // Each of those tabs says, in one line, that it needs a password login; the duty switch, which
  // needs the session as well, is not offered.
  const struct {
    const char* tab;
    int page;
    const char* notice;
    const char* content;
    const char* shot;
  } tabs[] = {
      {"超级按钮_聊天", 1, "标签_聊天提示", "聊天_列表", "shell-MainPanel-quick-login-page1"},
      {"超级按钮_关注", 3, "标签_关注提示", "关注_列表", "shell-MainPanel-quick-login-page3"},
      {"超级按钮_访客", 4, "标签_访客提示", "访客_表格", "shell-MainPanel-quick-login-page4"},
  };
  for (const auto& t : tabs) {
    SCOPED_TRACE(t.notice);
    panel->control(t.tab).fireClick();
    EXPECT_EQ(panel->pages("选择夹EX1").currentPage(), t.page);
    gui::Label& notice = panel->label(t.notice);
    EXPECT_TRUE(notice.visible());
    EXPECT_NE(notice.text().find("需要账号密码登录"), std::string::npos);
    EXPECT_FALSE(panel->control(t.content).visible());
    const auto* label = static_cast<const QLabel*>(notice.widget());
    EXPECT_FALSE(label->wordWrap());
    EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->contentsRect().width());
    gui::waitProcessingEvents(30);
    EXPECT_TRUE(saveShot(panel->widget(), t.shot));
  }
  EXPECT_FALSE(panel->checkBox("选择框_上班打卡").visible());
  panel->control("超级按钮_任务").fireClick();
  EXPECT_TRUE(panel->iconList("任务_列表").visible());

  // A tool of the open API works as after a password login.
  panel->control("主菜单_我的服务").fireClick();
  gui::Window* services = gui::findWindowById("ServicesWindow");
  ASSERT_NE(services, nullptr);
  EXPECT_TRUE(waitUntil([&] { return services->grid("服务_表格").rowCount() > 0; }));
  EXPECT_EQ(webSessionRequests(), "");

  // The provider search needs the web session too: Enter in the panel's search box opens it, and
  // it says so over its list instead of searching; nothing goes to the mobile site.
  panel->edit("编辑框_查询").setText("logo设计");
  panel->edit("编辑框_查询").fireKeyDown(13);
  gui::Window* search = gui::findWindowById("ProviderSearchWindow");
  ASSERT_NE(search, nullptr);
  ASSERT_TRUE(waitUntil([&] { return search->label("标签_提示行").visible(); }));
  EXPECT_EQ(search->label("标签_提示行").text(), "曝光查询需要账号密码登录，快捷登录无法查看");
  EXPECT_EQ(search->iconList("查找_列表").itemCount(), 0);
  EXPECT_EQ(search->label("标签_匹配数量").text(), "");
  EXPECT_FALSE(waitUntil([&] { return !fake->requestsTo("mobile").empty(); }, 300));
}

}  // namespace
