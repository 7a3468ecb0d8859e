#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "gui/fake_platform.h"
#include "gui/helper_browser.h"
#include "gui/window.h"
#include "marketplace/web_client.h"
#include "marketplace/oauth.h"
#include "marketplace/saved_login.h"
#include "shell/login_window.h"
#include "shell/main_panel.h"
#include "shell/toast.h"
#include "shell_fixture_helpers.h"
#include "util/settings.h"

namespace {

class LoginWindowTest : public ShellTest {
 protected:
  bool lastToastIs(const std::string& text) const { return !toasts.empty() && toasts.back() == text; }
};

gui::Window* loadLogin() { return gui::Window::load(kLoginWindowId); }

TEST_F(LoginWindowTest, StartWithoutSavedSessionShowsLoginBoxAndCaptcha) {
  gui::Window* w = loadLogin();
  ASSERT_NE(w, nullptr);
  // The box opens for typing only with its captcha: a login before the captcha's cookie came
  // back would be refused.
  ASSERT_TRUE(waitUntil([&] { return w->frame("外形框EX1").enabled(); }));
  EXPECT_TRUE(w->picture("图片框_验证码").hasPicture());
  EXPECT_TRUE(w->frame("外形框EX1").visible());
  EXPECT_EQ(gui::findWindowById(kMainPanelId), nullptr);
  EXPECT_TRUE(w->label("标签EX4").visible());  // nothing saved: placeholders stay
}

// The captcha goes out as the web login's picture request: WinINet-style header order, the
// session cookie last, at start (no session yet: no cookie) and on a click of the picture.
TEST_F(LoginWindowTest, CaptchaRequestsCarryTheWebLoginsHeaderOrder) {
  gui::Window* w = loadLogin();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(waitUntil([&] { return w->frame("外形框EX1").enabled(); }));
  const std::string cookies = gSessionCookies.get();
  ASSERT_FALSE(cookies.empty());  // the first captcha's cookie
  w->picture("图片框_验证码").fireClick();
  ASSERT_TRUE(waitUntil([&] { return fake->requestsTo("login", "/login/verify").size() == 2; }));
  const auto requests = fake->requestsTo("login", "/login/verify");
  std::vector<std::string> names{"Host", "User-Agent", "Accept", "Referer", "Accept-Language", "Content-Type"};
  EXPECT_EQ(requests[0].headerNames(), names);
  names.push_back("Cookie");
  EXPECT_EQ(requests[1].headerNames(), names);
  EXPECT_EQ(requests[1].header("Cookie"), cookies);
  EXPECT_EQ(requests[1].query, "seed=1472743616357");
}

TEST_F(LoginWindowTest, ValidSavedSessionOpensThePanelWithoutTheLoginBox) {
  saveValidLogin();
  gui::Window* w = loadLogin();
  ASSERT_NE(w, nullptr);
  const gui::WindowHandle handle = w->handle();
  EXPECT_FALSE(w->frame("外形框EX1").visible());
  ASSERT_TRUE(waitUntil([&] { return gui::findWindowById(kMainPanelId) != nullptr; }));
  EXPECT_FALSE(gui::windowExists(handle));
  gui::Window* panel = gui::findWindowById(kMainPanelId);
  ASSERT_TRUE(waitUntil([&] { return !panel->label("标签_昵称").text().empty(); }));
  EXPECT_EQ(panel->label("标签_昵称1").text(), "ID(" + fake->account().userId + ")");
  // The captcha still goes out after the panel opened.
  EXPECT_TRUE(waitUntil([&] { return !fake->requestsTo("login", "/login/verify").empty(); }));
}

TEST_F(LoginWindowTest, PasswordLoginOutcomes) {
  struct Case {
    const char* name;
    bool goodCaptcha;
    bool goodPassword;
    const char* toast;
  } cases[] = {
      {"wrong captcha", false, true, "验证码校验失败！"},
      {"wrong password", true, false, "用户密码错误！"},
      {"success", true, true, "登录成功"},
  };
  gui::Window* w = loadLogin();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(waitUntil([&] { return w->frame("外形框EX1").enabled(); }));
  w->activate();
  // No password is kept unless the seller ticks the box (a saved login of an earlier start may
  // have ticked it).
  w->checkBox("选择框_记住密码").setChecked(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t captchas = fake->requestsTo("login", "/login/verify").size();
    w->edit("编辑框EX1").setText(fake->account().userName);
    w->edit("编辑框EX2").setText(c.goodPassword ? fake->account().password : "nope");
    w->edit("编辑框EX3").setText(c.goodCaptcha ? fake->account().captcha : "zzzz");
    const gui::WindowHandle handle = w->handle();
    w->button("按钮_登录").fireClick();
    EXPECT_FALSE(w->button("按钮_登录").enabled());  // one login at a time
    ASSERT_TRUE(waitUntil([&] { return lastToastIs(c.toast); }));
    if (std::string(c.toast) == "登录成功") {
      EXPECT_FALSE(gui::windowExists(handle));
      EXPECT_NE(gui::findWindowById(kMainPanelId), nullptr);
      EXPECT_FALSE(gOpenId.get().empty());
      // Saved for the next start: the user name and tokens; the password only with the box ticked.
      SavedLogin saved;
      syncSavedLogin(0, saved);
      EXPECT_EQ(saved.userName, fake->account().userName);
      EXPECT_EQ(saved.password, "");
      EXPECT_EQ(gSavedOpenId.get(), gOpenId.get());
      break;
    }
    EXPECT_TRUE(w->button("按钮_登录").enabled());
    EXPECT_TRUE(waitUntil([&] { return fake->requestsTo("login", "/login/verify").size() > captchas; }));
    if (!c.goodCaptcha) {
      EXPECT_EQ(w->edit("编辑框EX3").text(), "");
      // The box the seller types into next (the window's focus, whichever window is active).
      EXPECT_EQ(w->widget()->focusWidget(), w->edit("编辑框EX3").widget());
    } else
      EXPECT_EQ(w->edit("编辑框EX3").text(), fake->account().captcha);
  }
}

TEST_F(LoginWindowTest, NoCodeOrNoTokenKeepsTheLoginWindowWithAWideToast) {
  // The authorisation answers without a code first, then with one the token service refuses.
  bool withCode = false;
  fake->route("openapi", "POST", "/oauth2/authorize", [&](const RecordedRequest&) {
    return withCode ? FakeResponse::redirect(fake->client().redirectUri + "?state=1&code=stale")
                    : FakeResponse::text("");
  });
  struct Case {
    bool withCode;
    const char* toast;
  } cases[] = {
      {false, "PC登入失败！，错误原因：code引用值为空！"},
      {true, "PC登录失败，错误原因：服务器未返回正确的令牌，系统拒绝验证！"},
  };
  gui::Window* w = loadLogin();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(waitUntil([&] { return w->frame("外形框EX1").enabled(); }));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toast);
    withCode = c.withCode;
    // The web login used up the captcha: a click on the picture brings the next one.
    const std::string cookies = gSessionCookies.get();
    w->picture("图片框_验证码").fireClick();
    ASSERT_TRUE(waitUntil([&] { return gSessionCookies.get() != cookies; }));
    const std::size_t logins = fake->requestsTo("login", "/login/dologin/").size();
    w->edit("编辑框EX1").setText(fake->account().userName);
    w->edit("编辑框EX2").setText(fake->account().password);
    w->edit("编辑框EX3").setText(fake->account().captcha);
    w->button("按钮_登录").fireClick();
    ASSERT_TRUE(waitUntil([&] { return lastToastIs(c.toast); }));
    // Each attempt starts again from the web login.
    EXPECT_EQ(fake->requestsTo("login", "/login/dologin/").size(), logins + 1);
    gui::Window* toast = gui::findWindowById(kToastWindowId);
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->width(), 700);
    EXPECT_EQ(toast->height(), 150);
    EXPECT_NE(gui::findWindowById(kLoginWindowId), nullptr);
    EXPECT_EQ(gui::findWindowById(kMainPanelId), nullptr);
    EXPECT_TRUE(w->frame("外形框EX1").visible());
    EXPECT_TRUE(w->button("按钮_登录").enabled());
  }
}

TEST_F(LoginWindowTest, TabCyclesTheEditBoxesAndPlaceholdersFollowFocus) {
  gui::Window* w = loadLogin();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(waitUntil([&] { return w->frame("外形框EX1").enabled(); }));
  w->activate();
  const char* order[] = {"编辑框EX1", "编辑框EX2", "编辑框EX3", "编辑框EX1"};
  for (const char* name : order) {
    w->fireKey(false, 9);
    EXPECT_TRUE(waitUntil([&] { return w->edit(name).hasFocus(); }, 2000)) << name;
  }
  w->edit("编辑框EX2").setText("");
  w->label("标签EX3").fireClick();
  EXPECT_FALSE(w->label("标签EX3").visible());
  gui::processEvents();
  w->edit("编辑框EX2").fireFocus(false);
  EXPECT_TRUE(w->label("标签EX3").visible());  // left empty: the placeholder is back
}

TEST_F(LoginWindowTest, QuickLoginCodeNeedsTheRedirectAddressAndACode) {
  const std::string r = "http://deskwick.example.com/oauth/callback";
  EXPECT_EQ(quickLoginCode(r + "?state=1&code=abc", r), "abc");
  EXPECT_EQ(quickLoginCode(r + "?code=abc&state=1", r), "abc");
  EXPECT_EQ(quickLoginCode(r + "?state=1", r), "");
  EXPECT_EQ(quickLoginCode("http://evil.example.com/?code=abc", r), "");
  EXPECT_EQ(quickLoginCode(r + "?code=abc", ""), "");
}

bool loginEnabled() {
  gui::Window* w = gui::findWindowById(kLoginWindowId);
  return w && w->widget()->isEnabled();
}

// The login window open and ready for typing, for the quick login's tests.
class QuickLoginTest : public LoginWindowTest {
 protected:
  void SetUp() override {
    LoginWindowTest::SetUp();
    w = loadLogin();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(waitUntil([&] { return w->frame("外形框EX1").enabled(); }));
  }

  // Opens the quick login as the seller does: the confirm box answered with "继续快捷登入".
  gui::Window* openQuickLogin() {
    platform->dialogs.answers.push_back(1);
    w->button("按钮_八戒快捷登录").fireClick();
    return gui::findWindowById(kQuickLoginWindowId);
  }

  gui::Window* w = nullptr;  // the login window
};

TEST_F(QuickLoginTest, ThroughTheBrowserBoxOpensThePanel) {
  // A code as the marketplace's authorisation page would hand it to the redirect address.
  fake->grantSession();
  gSessionCookies.set(fake->sessionCookie());
  const std::string code = gWebClient.requestAuthCode();
  ASSERT_FALSE(code.empty());
  // "取消" in the confirm box (or its time-out) opens nothing.
  platform->dialogs.answers.push_back(2);
  w->button("按钮_八戒快捷登录").fireClick();
  ASSERT_FALSE(platform->dialogs.calls.empty());
  EXPECT_EQ(platform->dialogs.calls.back().title, "快捷提醒提示");
  EXPECT_EQ(platform->dialogs.calls.back().defaultButton, 2);
  EXPECT_EQ(platform->dialogs.calls.back().timeoutMs, 35000);
  EXPECT_EQ(gui::findWindowById(kQuickLoginWindowId), nullptr);
  EXPECT_TRUE(loginEnabled());

  gui::Window* q = openQuickLogin();
  ASSERT_NE(q, nullptr);
  // The page shows in the browser's own window, with this window's title and size, over the
  // login window, which waits disabled.
  EXPECT_FALSE(q->visible());
  EXPECT_FALSE(loginEnabled());
  gui::FakeBrowser* browser = platform->lastBrowser();
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->loads, std::vector<QString>{QString::fromStdString(gAuthorizeUrl.get())});
  EXPECT_EQ(browser->place.title, QStringLiteral("猪八戒快捷授权登入  -  【授权后请直接关闭此页】"));
  EXPECT_EQ(browser->place.window.size(), QSize(917, 671));
  EXPECT_EQ(browser->place.view, QRect(-8, 0, 920, 648));
  EXPECT_EQ(browser->place.owner, w->widget());

  // The fake's authorisation page sends the browser to the redirect address with a code.
  browser->navigate(QString::fromStdString(gRedirectUri.get() + "?state=" + gClientId.get() + "&code=" + code));
  EXPECT_TRUE(browser->userCloses());
  EXPECT_EQ(gui::findWindowById(kQuickLoginWindowId), nullptr);
  EXPECT_TRUE(waitUntil([] { return gui::findWindowById(kMainPanelId) != nullptr; }));
  EXPECT_EQ(gui::findWindowById(kLoginWindowId), nullptr);
  EXPECT_TRUE(lastToastIs("登录成功"));
}

TEST_F(QuickLoginTest, WindowClosesWithoutACodeAndFreesTheLoginWindow) {
  // Before, closing without a token was refused, and the seller was held by a window whose page
  // never loaded.
  struct Case {
    const char* name;
    std::string address;  // empty: the authorisation page's own address (the page never loaded)
    std::size_t exchanges;
    const char* toast;
  } cases[] = {
      {"page never loaded", "", 0, nullptr},
      {"authorisation refused", fake->client().redirectUri + "?state=1&error=access_denied", 0, nullptr},
      {"a code on another site", "http://evil.example.com/oauth/callback?code=abc", 0, nullptr},
      {"a code the token service refuses", fake->client().redirectUri + "?state=1&code=stale", 1,
       "PC登录失败，错误原因：服务器未返回正确的令牌，系统拒绝验证！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t exchanges = fake->requestsTo("openapi", "/oauth2/accesstoken").size();
    gui::Window* q = openQuickLogin();
    ASSERT_NE(q, nullptr);
    if (!c.address.empty()) platform->lastBrowser()->navigate(QString::fromStdString(c.address));
    EXPECT_TRUE(platform->lastBrowser()->userCloses());
    EXPECT_EQ(gui::findWindowById(kQuickLoginWindowId), nullptr);
    ASSERT_TRUE(waitUntil(loginEnabled));
    if (c.toast) {
      EXPECT_TRUE(lastToastIs(c.toast));
      EXPECT_EQ(gui::findWindowById(kToastWindowId)->width(), 700);
    }
    EXPECT_EQ(fake->requestsTo("openapi", "/oauth2/accesstoken").size(), exchanges + c.exchanges);
    EXPECT_EQ(gui::findWindowById(kMainPanelId), nullptr);
    EXPECT_EQ(gui::findWindowById(kLoginWindowId), w);
  }
}

TEST_F(QuickLoginTest, BrowserFailuresAreExplainedAndFreeTheLoginWindow) {
  const std::pair<gui::BrowserFailure, const char*> cases[] = {
      {gui::BrowserFailure::cannotStart,
       "快捷登录无法打开：浏览器组件 deskwick-browser 缺失或无法启动。\r\n请改用账号密码登录。"},
      {gui::BrowserFailure::ended, "快捷登录窗口意外关闭。\r\n请重试，或改用账号密码登录。"},
      {gui::BrowserFailure::refusedAsRoot,
       "快捷登录无法以 root 身份运行：网页组件需要普通用户账户。\r\n"
       "请以普通用户启动本程序，或改用账号密码登录。"},
      {gui::BrowserFailure::noAnswer, "快捷登录窗口没有响应，已关闭。\r\n请重试，或改用账号密码登录。"},
  };
  for (const auto& [why, text] : cases) {
    SCOPED_TRACE(text);
    ASSERT_NE(openQuickLogin(), nullptr);
    EXPECT_FALSE(loginEnabled());
    platform->lastBrowser()->failWith(why);
    EXPECT_EQ(gui::findWindowById(kQuickLoginWindowId), nullptr);
    EXPECT_TRUE(loginEnabled());
    ASSERT_FALSE(platform->dialogs.calls.empty());
    EXPECT_EQ(platform->dialogs.calls.back().kind, "information");
    EXPECT_EQ(platform->dialogs.calls.back().title, "猪八戒快捷登录");
    EXPECT_EQ(platform->dialogs.calls.back().text, text);
  }
  EXPECT_EQ(fake->requestsTo("openapi", "/oauth2/accesstoken").size(), 0u);
}

// A password login that succeeds while the quick login's confirm box waits: the login window
// goes behind the box, and the box's answer opens no quick login for a window that is gone.
TEST_F(QuickLoginTest, PasswordLoginEndingWhileTheConfirmBoxWaitsOpensNoQuickLogin) {
  std::unique_ptr<gui::Dialogs> dialogs = gui::makeQtDialogs();
  gui::platform().dialogs = dialogs.get();
  w->edit("编辑框EX1").setText(fake->account().userName);
  w->edit("编辑框EX2").setText(fake->account().password);
  w->edit("编辑框EX3").setText(fake->account().captcha);
  const gui::WindowHandle login = w->handle();
  QPointer<QWidget> loginWidget = w->widget();
  bool answered = false;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || gui::windowExists(login) || !gui::findWindowById(kMainPanelId)) return;
    for (QAbstractButton* b : box->buttons())
      if (b->text() == QStringLiteral(u"继续快捷登入")) {
        answered = true;
        answer.stop();
        b->click();
      }
  });
  answer.start(10);
  w->button("按钮_登录").fireClick();
  clickAt(w->button("按钮_八戒快捷登录").widget(), QPointF(5, 5));  // waits in the box
  EXPECT_TRUE(answered);
  EXPECT_FALSE(loginWidget.isNull());
  EXPECT_EQ(gui::findWindowById(kQuickLoginWindowId), nullptr);
  EXPECT_NE(gui::findWindowById(kMainPanelId), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(loginWidget.isNull());
}

#ifdef DESKWICK_BROWSER_HELPER
// The quick login with the browser helper program: its page comes from the fake marketplace
// through connect-to, and what it reports is what the window reads when it closes.
class QuickLoginHelperTest : public QuickLoginTest {
 protected:
  void useHelper(QString program) {
    gui::platform().browsers = [this, program](QWidget*) -> std::unique_ptr<gui::BrowserEngine> {
      gui::HelperBrowserOptions options;
      options.program = program;
      options.connectTo = getSetting("connect-to", "");
      auto engine = std::make_unique<gui::HelperBrowser>(options);
      helper = engine.get();
      return engine;
    };
  }
  gui::HelperBrowser* helper = nullptr;  // owned by the browser box
};

TEST_F(QuickLoginHelperTest, AuthorisePageCodeAndTokenThroughTheHelper) {
  useHelper(QStringLiteral(DESKWICK_BROWSER_HELPER));
  gui::Window* q = openQuickLogin();
  ASSERT_NE(q, nullptr);
  ASSERT_NE(helper, nullptr);
  // The helper reaches the authorisation page of the marketplace's open-API host.
  ASSERT_TRUE(waitUntil([&] { return !fake->requestsTo("openapi", "/oauth2/authorize").empty(); }, 30000));
  EXPECT_NE(fake->requestsTo("openapi", "/oauth2/authorize").front().query.find("client_id=" + gClientId.get()),
            std::string::npos);
  EXPECT_FALSE(loginEnabled());
  const qint64 pid = helper->processId();
  ASSERT_GT(pid, 0);

  // Where the page's button sends the browser: the client's page at the redirect address.
  fake->grantSession();
  gSessionCookies.set(fake->sessionCookie());
  const std::string code = gWebClient.requestAuthCode();
  ASSERT_FALSE(code.empty());
  q->browser("超文本浏览框1").setAddress(gRedirectUri.get() + "?state=" + gClientId.get() + "&code=" + code);
  ASSERT_TRUE(waitUntil([&] { return !fake->requestsTo("client", "/oauth/callback").empty(); }, 30000));
  ASSERT_TRUE(waitUntil([&] { return q->browser("超文本浏览框1").address().find(code) != std::string::npos; }));

  // The close the helper's window asks for: the window goes, the helper ends, the code is exchanged.
  q->requestClose();
  EXPECT_EQ(gui::findWindowById(kQuickLoginWindowId), nullptr);
  EXPECT_TRUE(waitUntil([&] { return ::kill(static_cast<pid_t>(pid), 0) != 0; }));
  EXPECT_TRUE(waitUntil([] { return gui::findWindowById(kMainPanelId) != nullptr; }));
  EXPECT_EQ(fake->requestsTo("openapi", "/oauth2/accesstoken").size(), 1u);
  EXPECT_TRUE(platform->dialogs.calls.back().kind != "information");
}

TEST_F(QuickLoginHelperTest, AHelperThatIsMissingOrDiesLeavesAMessageAndAUsableLoginWindow) {
  struct Case {
    const char* name;
    QString program;
    bool kill;
    const char* text;
  } cases[] = {
      {"missing", QStringLiteral("/nonexistent/deskwick-browser"), false,
       "快捷登录无法打开：浏览器组件 deskwick-browser 缺失或无法启动。\r\n请改用账号密码登录。"},
      {"dies", QStringLiteral(DESKWICK_BROWSER_HELPER), true,
       "快捷登录窗口意外关闭。\r\n请重试，或改用账号密码登录。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    useHelper(c.program);
    const std::size_t messages = platform->dialogs.calls.size();
    ASSERT_NE(openQuickLogin(), nullptr);
    if (c.kill) {
      ASSERT_TRUE(waitUntil([&] { return helper->ready(); }, 30000));
      ::kill(static_cast<pid_t>(helper->processId()), SIGKILL);
    }
    ASSERT_TRUE(waitUntil([&] { return platform->dialogs.calls.size() > messages + 1; }, 30000));
    EXPECT_EQ(platform->dialogs.calls.back().text, c.text);
    EXPECT_EQ(gui::findWindowById(kQuickLoginWindowId), nullptr);
    EXPECT_TRUE(loginEnabled());
  }
}

TEST_F(QuickLoginHelperTest, AsRootTheHelperIsRefusedWithAMessageAndTheProgramGoesOn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  // Before, the engine ended the whole program with status 1. The tests turn the engine's
  // sandbox off for root; the program itself never does.
  useHelper(QStringLiteral(DESKWICK_BROWSER_HELPER));
  const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  const std::size_t messages = platform->dialogs.calls.size();
  openQuickLogin();
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
  ASSERT_TRUE(waitUntil([&] { return platform->dialogs.calls.size() > messages + 1; }, 30000));
  EXPECT_NE(platform->dialogs.calls.back().text.find("快捷登录无法以 root 身份运行"), std::string::npos);
  EXPECT_TRUE(loginEnabled());
  // The password login still works.
  w->edit("编辑框EX1").setText(fake->account().userName);
  w->edit("编辑框EX2").setText(fake->account().password);
  w->edit("编辑框EX3").setText(fake->account().captcha);
  w->button("按钮_登录").fireClick();
  EXPECT_TRUE(waitUntil([] { return gui::findWindowById(kMainPanelId) != nullptr; }));
}
#endif

}  // namespace
