#include <gtest/gtest.h>

#include <QWidget>
#include <QTimer>

#include "gui/window.h"
#include "marketplace/web_client.h"
#include "marketplace/oauth.h"
#include "marketplace/saved_login.h"
#include "shell/login_window.h"
#include "shell/main_panel.h"
#include "shell/toast.h"
#include "shell_fixture_helpers.h"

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

TEST_F(LoginWindowTest, QuickLoginThroughTheBrowserBoxOpensThePanel) {
  gui::Window* w = loadLogin();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(waitUntil([&] { return w->frame("外形框EX1").enabled(); }));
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
  EXPECT_NE(gui::findWindowById(kLoginWindowId), nullptr);

  platform->dialogs.answers.push_back(1);  // "继续快捷登入"
  // While the modal window runs: first a close before authorising (refused), then after.
  bool refused = false;
  QTimer::singleShot(200, [&, code] {
    gui::Window* q = gui::findWindowById(kQuickLoginWindowId);
    ASSERT_NE(q, nullptr);
    q->requestClose();
    refused = gui::findWindowById(kQuickLoginWindowId) != nullptr;
    // The fake's authorisation page sends the browser to the redirect address with a code.
    const auto requests = fake->requestsTo("openapi", "/oauth2/accesstoken").size();
    EXPECT_EQ(requests, 0u);
    platform->lastBrowser()->navigate(QString::fromStdString(
        gRedirectUri.get() + "?state=" + gClientId.get() + "&code=" + code));
    q->requestClose();
  });
  w->button("按钮_八戒快捷登录").fireClick();
  EXPECT_TRUE(refused);
  EXPECT_TRUE(waitUntil([] { return gui::findWindowById(kMainPanelId) != nullptr; }));
  EXPECT_EQ(gui::findWindowById(kLoginWindowId), nullptr);
}

}  // namespace
