#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <set>

#include "gui/fake_platform.h"
#include "gui/helper_browser.h"
#include "gui/program_loop.h"
#include "gui/title_bar.h"
#include "gui/window.h"
#include "marketplace/web_client.h"
#include "marketplace/oauth.h"
#include "marketplace/saved_login.h"
#include "shell/login_window.h"
#include "shell/main_panel.h"
#include "shell/toast.h"
#include "shell_fixture_helpers.h"
#include "support/held_lock.h"
#include "util/ini.h"
#include "support/shots.h"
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

// A saved login whose check at start got no verdict (the marketplace gone, or an error answer)
// has not ended: the login window says so in a toast and keeps it, and a start with the
// marketplace back opens the panel with it. One the marketplace ended shows the login window
// without a word, as a login is all it asks for.
TEST_F(LoginWindowTest, ASavedLoginTheMarketplaceDidNotJudgeIsKeptAndSaidSo) {
  saveValidLogin();
  const std::string saved = readWholeFile(savedLoginPath());
  std::atomic<bool> walletFails{false};  // read by the fake's thread
  const std::string wallet = loadFixture("usercentre/pay/getUserYJFBalance.json");
  fake->route("usercentre", "GET", "/pay/getUserYJFBalance", [&](const RecordedRequest&) {
    return FakeResponse::text(walletFails ? "{\"success\":false}" : wallet, "application/json");
  });
  const struct {
    const char* name;
    std::function<void()> fail;
    std::string toast;  // empty: none
    const char* shot;
    bool panel;
    std::function<void()> restore;
  } cases[] = {
      {"nothing listens", [&] { fake->stop(); },
       "无法连接猪八戒网，已保留您保存的登录信息。\r\n请检查网络后重新启动本程序。", "unreachable", false,
       [&] { ASSERT_TRUE(fake->start()); }},
      {"an error answer", [&] { walletFails = true; },
       "猪八戒网暂时无法完成请求，已保留您保存的登录信息。\r\n请稍后重新启动本程序。", "refused", false,
       [&] { walletFails = false; }},
      {"the marketplace back", [] {}, "", nullptr, true, [] {}},
      {"the login ended", [&] { fake->expireSessions(); }, "", nullptr, false, [] {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.fail();
    toasts.clear();
    gui::Window* w = loadLogin();
    ASSERT_NE(w, nullptr);
    const gui::WindowHandle handle = w->handle();
    if (c.panel) {
      ASSERT_TRUE(waitUntil([&] { return gui::findWindowById(kMainPanelId) != nullptr; }));
      EXPECT_FALSE(gui::windowExists(handle));
      gui::findWindowById(kMainPanelId)->destroy();
    } else {
      ASSERT_TRUE(waitUntil([&] { return w->frame("外形框EX1").enabled(); }));
      EXPECT_TRUE(w->frame("外形框EX1").visible());
      gui::waitProcessingEvents(100);
      EXPECT_EQ(toasts, c.toast.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.toast});
      EXPECT_EQ(gui::findWindowById(kMainPanelId), nullptr);
      if (!c.toast.empty()) {
        gui::waitProcessingEvents(300);  // faded in
        EXPECT_TRUE(saveShot(gui::findWindowById(kToastWindowId)->widget(), std::string("shell-saved-login-kept-") + c.shot));
        EXPECT_TRUE(saveShot(w->widget(), std::string("shell-LoginWindow-saved-login-kept-") + c.shot));
      }
      w->destroy();
    }
    EXPECT_EQ(readWholeFile(savedLoginPath()), saved);
    waitUntil([] { return !toastBusy(); }, 5000);
    c.restore();
  }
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
      // Saved for the next start (by a worker): the user name and tokens; the password only with
      // the box ticked.
      SavedLogin saved;
      EXPECT_TRUE(waitUntil([&] {
        syncSavedLogin(0, saved);
        return saved.userName == fake->account().userName;
      }));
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

// Another running copy saving its login (it holds the lock file), and any process locking the
// documents folder, hold up neither the login window nor the panel after a login; this login is
// saved once the other copy lets the lock go.
TEST_F(LoginWindowTest, AnotherCopySavingHoldsUpNoWindow) {
  using namespace std::chrono_literals;
  SavedLogin earlier{"earlier_seller", "earlier-pw", true};
  syncSavedLogin(1, earlier);
  const HeldLock folder(documentsFolder(), O_RDONLY | O_DIRECTORY);
  std::optional<HeldLock> otherCopy(std::in_place, savedLoginLockFile(), O_RDWR | O_CREAT);
  ASSERT_TRUE(folder.held());
  ASSERT_TRUE(otherCopy->held());

  auto start = std::chrono::steady_clock::now();
  gui::Window* w = loadLogin();
  ASSERT_NE(w, nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_EQ(w->edit("编辑框EX1").text(), "earlier_seller");
  EXPECT_EQ(w->edit("编辑框EX2").text(), "earlier-pw");
  EXPECT_TRUE(w->checkBox("选择框_记住密码").checked());

  ASSERT_TRUE(waitUntil([&] { return w->frame("外形框EX1").enabled(); }));
  w->edit("编辑框EX1").setText(fake->account().userName);
  w->edit("编辑框EX2").setText(fake->account().password);
  w->edit("编辑框EX3").setText(fake->account().captcha);
  start = std::chrono::steady_clock::now();
  w->button("按钮_登录").fireClick();
  ASSERT_TRUE(waitUntil([&] { return gui::findWindowById(kMainPanelId) != nullptr; }));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  const std::string key = scramblerKeyText();
  EXPECT_EQ(readIniValue(savedLoginPath(), "登录", "用户"), scrambleText("earlier_seller", key));

  // The save writes the session of the login, not what the program holds when its turn comes: the
  // program's end empties the token and the cookies while a save may still wait.
  const std::string token = gSavedAccessToken.get();
  ASSERT_TRUE(fake->isAccessTokenValid(token));
  gSavedAccessToken.set("");
  gSessionCookies.set("");

  otherCopy.reset();
  EXPECT_TRUE(waitUntil([&] {
    return readIniValue(savedLoginPath(), "登录", "用户") == scrambleText(fake->account().userName, key);
  }));
  SavedLogin saved;
  syncSavedLogin(0, saved);
  EXPECT_EQ(saved.password, fake->account().password);
  EXPECT_EQ(gSavedAccessToken.get(), token);
  EXPECT_NE(gSessionCookies.get(), "");
}

// A save that can't have the lock of the saves gives up, says so, and leaves the earlier login.
TEST_F(LoginWindowTest, ASaveWithoutTheLockSaysTheLoginWasNotSaved) {
  SavedLogin earlier{"earlier_seller", "earlier-pw", true};
  syncSavedLogin(1, earlier);
  const std::string before = readWholeFile(savedLoginPath());
  // Something in the lock file's place that can't be locked.
  std::filesystem::remove(savedLoginLockFile());
  std::filesystem::create_directory(savedLoginLockFile());
  gui::Window* w = loadLogin();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(waitUntil([&] { return w->frame("外形框EX1").enabled(); }));
  w->edit("编辑框EX1").setText(fake->account().userName);
  w->edit("编辑框EX2").setText(fake->account().password);
  w->edit("编辑框EX3").setText(fake->account().captcha);
  w->button("按钮_登录").fireClick();
  ASSERT_TRUE(waitUntil([&] { return gui::findWindowById(kMainPanelId) != nullptr; }));
  EXPECT_TRUE(waitUntil([&] {
    return lastToastIs("登录信息未保存（锁文件 deskwick_config.lock 无法使用），下次启动请重新登录。");
  })) << (toasts.empty() ? "" : toasts.back());
  EXPECT_TRUE(saveShot(gui::findWindowById(kToastWindowId)->widget(), "shell-Toast-login-not-saved"));
  EXPECT_EQ(readWholeFile(savedLoginPath()), before);
  std::filesystem::remove(savedLoginLockFile());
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

// The marketplace out of reach while the seller logs in: refused at once (nothing listens there),
// or no reply within the web client's 15 s. Meanwhile the button says the login runs and the
// pointer is busy over the window; then a toast says the marketplace could not be reached, never
// that the password was wrong, and the box is usable again with the captcha it showed.
TEST_F(LoginWindowTest, AMarketplaceOutOfReachIsSaidAsSuchNotAsAWrongPassword) {
  gui::Window* w = loadLogin();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(waitUntil([&] { return w->frame("外形框EX1").enabled(); }));
  const struct {
    const char* name;
    std::function<void()> fail;
    bool restart;
    int boundMs;
  } cases[] = {
      {"nothing listens", [&] { fake->stop(); }, true, 8000},
      {"no reply", [&] {
         fake->route("login", "POST", "/login/dologin/", [](const RecordedRequest&) {
           FakeResponse silent = FakeResponse::text("");
           silent.delay = std::chrono::seconds(40);
           return silent;
         });
       }, false, 30000},
  };
  gui::Button& button = w->button("按钮_登录");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string picture = w->picture("图片框_验证码").pictureBytes();
    ASSERT_FALSE(picture.empty());
    c.fail();
    const std::size_t captchas = fake->requestsTo("login", "/login/verify").size();
    toasts.clear();
    w->edit("编辑框EX1").setText(fake->account().userName);
    w->edit("编辑框EX2").setText(fake->account().password);
    w->edit("编辑框EX3").setText(fake->account().captcha);
    const auto start = std::chrono::steady_clock::now();
    button.fireClick();
    EXPECT_FALSE(button.enabled());
    EXPECT_EQ(button.text(), "正在登录……");
    EXPECT_EQ(w->widget()->cursor().shape(), Qt::BusyCursor);
    if (c.restart) {
      EXPECT_TRUE(saveShot(w->widget(), "shell-LoginWindow-logging-in"));
    }
    ASSERT_TRUE(waitUntil([&] { return !toasts.empty(); }, c.boundMs));
    EXPECT_EQ(toasts, std::vector<std::string>{"无法连接猪八戒网，请检查网络后重试！"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(c.boundMs));
    EXPECT_TRUE(button.enabled());
    EXPECT_EQ(button.text(), "登  录");
    EXPECT_NE(w->widget()->cursor().shape(), Qt::BusyCursor);
    EXPECT_EQ(w->picture("图片框_验证码").pictureBytes(), picture);
    EXPECT_EQ(w->edit("编辑框EX3").text(), fake->account().captcha);
    if (c.restart) {
      gui::waitProcessingEvents(300);
      gui::Window* toast = gui::findWindowById(kToastWindowId);
      ASSERT_NE(toast, nullptr);
      EXPECT_TRUE(saveShot(toast->widget(), "shell-login-unreachable-toast"));
      ASSERT_TRUE(fake->start());
    } else {
      EXPECT_EQ(fake->requestsTo("login", "/login/verify").size(), captchas);
    }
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

TEST_F(LoginWindowTest, QuickLoginCodeOnlyFromTheRedirectAddressWithItsState) {
  const std::string r = "http://deskwick.example.com/oauth/callback";
  const std::string s = "9C2E4A0B7D1F36E85A4C0D2B9E7F1A63";
  const std::string q = "?state=" + s + "&code=abc";
  struct Case {
    std::string address;
    std::string redirect;
    const char* code;
  } cases[] = {
      {r + q, r, "abc"},
      {r + "?code=abc&state=" + s, r, "abc"},
      {"HTTP://Deskwick.Example.com:80/oauth/callback" + q, r, "abc"},  // the same address
      {r + "?state=" + s + "&code=a%2Bb%26c", r, "a+b&c"},
      {"http://cb.example.com/" + q, "http://cb.example.com", "abc"},
      {"http://cb.example.com" + q, "http://cb.example.com/", "abc"},
      {"http://cb.example.com:8080/cb" + q, "http://cb.example.com:8080/cb", "abc"},
      {"http:///deskwick.example.com/oauth/callback" + q, r, "abc"},  // read as libcurl reads it
      // No answer to this authorisation: no code, a refusal, a state of someone else's.
      {r + "?state=" + s, r, ""},
      {r + "?state=" + s + "&error=access_denied", r, ""},
      {r + "?state=attacker&code=abc", r, ""},
      {r + "?code=abc", r, ""},
      {r + "?state=&code=abc", r, ""},
      {r + "?state=" + s.substr(1) + "&code=abc", r, ""},
      {r + "#" + q.substr(1), r, ""},  // after "#" nothing reaches the redirect address
      // Addresses that only begin like the redirect address, or resemble it.
      {r + "-evil/" + q, r, ""},
      {r + "/" + q, r, ""},
      {r + ".evil.test/" + q, r, ""},
      {"http://deskwick.example.com/oauth/Callback" + q, r, ""},
      {"http://deskwick.example.com.evil.test/oauth/callback" + q, r, ""},
      {"https://deskwick.example.com/oauth/callback" + q, r, ""},
      {"http://deskwick.example.com:8080/oauth/callback" + q, r, ""},
      {"http://evil.example.com/oauth/callback" + q, r, ""},
      {"http://deskwick.example.com@evil.test/oauth/callback" + q, r, ""},
      {"http://cb.example.com.evil.test/" + q, "http://cb.example.com", ""},
      {"http://cb.example.com/evil" + q, "http://cb.example.com", ""},
      {"http://cb.example.com:8080@evil.test/cb" + q, "http://cb.example.com:8080/cb", ""},
      {"http://cb.example.com:8080@evil.test/" + q, "http://cb.example.com:8080", ""},
      {"ftp://deskwick.example.com/oauth/callback" + q, "ftp://deskwick.example.com/oauth/callback", ""},
      {r + q, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address + " for " + c.redirect);
    EXPECT_EQ(quickLoginCode(c.address, c.redirect, s), c.code);
  }
  // Without a state of its own the program takes no code at all.
  EXPECT_EQ(quickLoginCode(r + "?state=&code=abc", r, ""), "");
}

// The login box usable, and no quick login waiting.
bool loginEnabled() {
  gui::Window* w = gui::findWindowById(kLoginWindowId);
  return w && w->frame("外形框EX1").enabled() && w->button("按钮_八戒快捷登录").visible() &&
         !w->label("标签_快捷登录").visible();
}

// A key pressed and released on the window, as the keyboard sends it: Qt routes it to the
// window's focus widget, or to the window.
void typeKey(gui::Window& w, Qt::Key key) {
  QWindow* window = w.widget()->windowHandle();
  ASSERT_NE(window, nullptr);
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &press);
  QCoreApplication::sendEvent(window, &release);
}

// A left click on the login window's title-bar close button, as the mouse sends it.
void clickCloseButton(gui::Window& w) {
  gui::TitleBar& bar = w.titleBar("窗口EX1");
  int close = 0;
  for (int n = 1; n <= bar.buttonCount(); ++n)
    if (bar.buttonName(n) == "close") close = n;
  ASSERT_GT(close, 0);
  // Given to the window, which hands it to the control under the pointer.
  const QPointF at = bar.widget()->mapTo(w.widget(), bar.buttonRect(close).center());
  const QPointF global = w.widget()->mapToGlobal(at);
  QWindow* window = w.widget()->windowHandle();
  ASSERT_NE(window, nullptr);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &press);
  QCoreApplication::sendEvent(window, &release);
}

// A field of a query or form text.
std::string formField(const std::string& encoded, const std::string& name) {
  for (const auto& [n, value] : parseFormText(encoded))
    if (n == name) return value;
  return {};
}

// The state of the authorisation page a browser was sent to.
std::string stateOf(const std::string& authorizeUrl) {
  return formField(authorizeUrl.substr(authorizeUrl.find('?') + 1), "state");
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

  gui::Window* openQuickLogin() { return ShellTest::openQuickLogin(*w); }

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
  // login window, which waits disabled and says so while the browser's window is opening.
  EXPECT_FALSE(q->visible());
  EXPECT_FALSE(loginEnabled());
  EXPECT_FALSE(w->frame("外形框EX1").enabled());
  EXPECT_TRUE(w->label("标签_快捷登录").visible());
  EXPECT_EQ(w->label("标签_快捷登录").text(), "正在打开猪八戒快捷登录窗口，请稍候……\r\n按 Esc 键可取消快捷登录。");
  EXPECT_TRUE(saveShot(w->widget(), "shell-LoginWindow-quick-login-opening"));
  gui::FakeBrowser* browser = platform->lastBrowser();
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->loads, std::vector<QString>{QString::fromStdString(gAuthorizeUrl.get())});
  EXPECT_EQ(browser->place.title, QStringLiteral("猪八戒快捷授权登入  -  【授权后请直接关闭此页】"));
  EXPECT_EQ(browser->place.window.size(), QSize(917, 671));
  EXPECT_EQ(browser->place.view, QRect(-8, 0, 920, 648));
  EXPECT_EQ(browser->place.owner, w->widget());
  browser->shows();
  EXPECT_EQ(w->label("标签_快捷登录").text(), "请在猪八戒快捷登录窗口中授权，授权后关闭该窗口。\r\n按 Esc 键可取消快捷登录。");
  EXPECT_FALSE(loginEnabled());
  EXPECT_TRUE(saveShot(w->widget(), "shell-LoginWindow-quick-login-shown"));

  // The marketplace sends the browser to the redirect address with the page's state and a code.
  const std::string state = stateOf(gAuthorizeUrl.get());
  ASSERT_FALSE(state.empty());
  browser->navigate(QString::fromStdString(gRedirectUri.get() + "?state=" + state + "&code=" + code));
  EXPECT_TRUE(browser->userCloses());
  EXPECT_EQ(gui::findWindowById(kQuickLoginWindowId), nullptr);
  EXPECT_TRUE(waitUntil([] { return gui::findWindowById(kMainPanelId) != nullptr; }));
  EXPECT_EQ(gui::findWindowById(kLoginWindowId), nullptr);
  EXPECT_TRUE(lastToastIs("登录成功"));
}

TEST_F(QuickLoginTest, WindowClosesWithoutACodeAndFreesTheLoginWindow) {
  // Before, closing without a token was refused, and the seller was held by a window whose page
  // never loaded. "{state}" stands for the state of the authorisation page the window opened.
  struct Case {
    const char* name;
    std::string address;  // empty: the authorisation page's own address (the page never loaded)
    std::size_t exchanges;
    const char* toast;
  } cases[] = {
      {"page never loaded", "", 0, nullptr},
      {"authorisation refused", fake->client().redirectUri + "?state={state}&error=access_denied", 0, nullptr},
      {"a code on another site", "http://evil.example.com/oauth/callback?state={state}&code=abc", 0, nullptr},
      {"a code with another state", fake->client().redirectUri + "?state=attacker&code=abc", 0, nullptr},
      {"a code the token service refuses", fake->client().redirectUri + "?state={state}&code=stale", 1,
       "PC登录失败，错误原因：服务器未返回正确的令牌，系统拒绝验证！"},
  };
  std::set<std::string> states;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t exchanges = fake->requestsTo("openapi", "/oauth2/accesstoken").size();
    gui::Window* q = openQuickLogin();
    ASSERT_NE(q, nullptr);
    const std::string state = stateOf(platform->lastBrowser()->loads.front().toStdString());
    states.insert(state);
    if (!c.address.empty()) {
      QString address = QString::fromStdString(c.address);
      address.replace(QStringLiteral("{state}"), QString::fromStdString(state));
      platform->lastBrowser()->navigate(address);
    }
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
  EXPECT_EQ(states.size(), std::size(cases));  // every quick login has a state of its own
}

TEST_F(QuickLoginTest, TheSellerEndsTheQuickLoginFromTheLoginWindow) {
  // Before, the whole login window was disabled while the browser's window was open: its close
  // button and keys did nothing, so a browser that never came back held it for good.
  struct Case {
    const char* name;
    bool shown;  // the browser's window had shown
    std::function<void()> end;
  } cases[] = {
      {"Esc while it opens", false, [&] { typeKey(*w, Qt::Key_Escape); }},
      {"Esc once it shows", true, [&] { typeKey(*w, Qt::Key_Escape); }},
      {"close button once it shows", true, [&] { clickCloseButton(*w); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(openQuickLogin(), nullptr);
    if (c.shown) platform->lastBrowser()->shows();
    platform->lastBrowser()->navigate(
        QString::fromStdString(gRedirectUri.get() + "?state=" + gAuthorizeState.get() + "&code=abc"));
    c.end();
    // The quick login is over, nothing was exchanged, and the login window stays, usable.
    EXPECT_EQ(gui::findWindowById(kQuickLoginWindowId), nullptr);
    EXPECT_TRUE(loginEnabled());
    EXPECT_EQ(gui::findWindowById(kLoginWindowId), w);
    EXPECT_FALSE(gui::programEnding());
  }
  gui::processEvents();
  EXPECT_EQ(fake->requestsTo("openapi", "/oauth2/accesstoken").size(), 0u);
  // Without a quick login, Esc leaves the login window as it is.
  typeKey(*w, Qt::Key_Escape);
  EXPECT_EQ(gui::findWindowById(kLoginWindowId), w);
  EXPECT_FALSE(gui::programEnding());
}

TEST_F(QuickLoginTest, BrowserFailuresAreExplainedAndFreeTheLoginWindow) {
  const std::pair<gui::BrowserFailure, const char*> cases[] = {
      {gui::BrowserFailure::cannotStart,
       "快捷登录无法打开：浏览器组件 deskwick-browser 缺失或无法启动。\r\n请重新安装本程序，或改用账号密码登录。"},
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
  // The authorisation page as the marketplace serves it, sent on at once as if the seller had
  // pressed 授权并登录: the page's form with the account filled in, posted on load.
  void authoriseAtOnce() {
    fake->route("openapi", "GET", "/oauth2/authorize", [this](const RecordedRequest& request) {
      auto hidden = [](const std::string& name, const std::string& value) {
        QString v = QString::fromStdString(value).toHtmlEscaped();
        return "<input type=hidden name=\"" + name + "\" value=\"" + v.toStdString() + "\">";
      };
      std::string fields;
      for (const auto& [name, value] : parseFormText(request.query)) fields += hidden(name, value);
      fields += hidden("username", fake->account().userName) + hidden("password", fake->account().password);
      return FakeResponse::text("<html><body onload=\"document.forms[0].submit()\"><form method=post "
                                "action=\"/oauth2/authorize\">" +
                                fields + "</form></body></html>");
    });
  }
};

TEST_F(QuickLoginHelperTest, AuthorisePageCodeAndTokenThroughTheHelper) {
  useBrowserHelper(QStringLiteral(DESKWICK_BROWSER_HELPER));
  authoriseAtOnce();
  gui::Window* q = openQuickLogin();
  ASSERT_NE(q, nullptr);
  ASSERT_NE(helper, nullptr);
  // The helper reaches the authorisation page of the marketplace's open-API host with the client
  // id and a state, and the marketplace sends it to the redirect address with that state.
  ASSERT_TRUE(waitUntil([&] { return !fake->requestsTo("openapi", "/oauth2/authorize").empty(); }, 30000));
  const std::string asked = fake->requestsTo("openapi", "/oauth2/authorize").front().query;
  const std::string state = gAuthorizeState.get();
  EXPECT_EQ(formField(asked, "client_id"), gClientId.get());
  EXPECT_EQ(formField(asked, "state"), state);
  EXPECT_FALSE(loginEnabled());
  const qint64 pid = helper->processId();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(waitUntil([&] { return !fake->requestsTo("client", "/oauth/callback").empty(); }, 30000));
  EXPECT_EQ(formField(fake->requestsTo("client", "/oauth/callback").front().query, "state"), state);
  ASSERT_TRUE(waitUntil([&] { return q->browser("超文本浏览框1").address().find("code=") != std::string::npos; }));

  // The close the helper's window asks for: the window goes, the helper ends, the code is exchanged.
  q->requestClose();
  EXPECT_EQ(gui::findWindowById(kQuickLoginWindowId), nullptr);
  EXPECT_TRUE(waitUntil([&] { return ::kill(static_cast<pid_t>(pid), 0) != 0; }));
  EXPECT_TRUE(waitUntil([] { return gui::findWindowById(kMainPanelId) != nullptr; }));
  EXPECT_EQ(fake->requestsTo("openapi", "/oauth2/accesstoken").size(), 1u);
  EXPECT_TRUE(platform->dialogs.calls.back().kind != "information");
}

TEST_F(QuickLoginHelperTest, APageThatSendsTheBrowserToTheRedirectAddressWithItsOwnCodeLogsNothingIn) {
  // Someone else's code, good at the marketplace: their account, had it been exchanged.
  fake->grantSession();
  gSessionCookies.set(fake->sessionCookie());
  const std::string theirCode = gWebClient.requestAuthCode();
  ASSERT_FALSE(theirCode.empty());
  gSessionCookies.reset();
  // The authorisation page (plain http, so anyone on the path can answer it) sends the browser on
  // to the redirect address with that code and a state of their choosing.
  const std::string trap = fake->client().redirectUri + "?state=attacker&code=" + theirCode;
  fake->route("openapi", "GET", "/oauth2/authorize",
              [trap](const RecordedRequest&) { return FakeResponse::redirect(trap); });
  useBrowserHelper(QStringLiteral(DESKWICK_BROWSER_HELPER));
  gui::Window* q = openQuickLogin();
  ASSERT_NE(q, nullptr);
  ASSERT_TRUE(waitUntil([&] { return !fake->requestsTo("client", "/oauth/callback").empty(); }, 30000));
  ASSERT_TRUE(waitUntil([&] { return q->browser("超文本浏览框1").address() == trap; }));
  q->requestClose();
  EXPECT_EQ(gui::findWindowById(kQuickLoginWindowId), nullptr);
  EXPECT_TRUE(waitUntil(loginEnabled));
  waitUntil([] { return false; }, 500);  // an exchange would have gone out by now
  EXPECT_EQ(fake->requestsTo("openapi", "/oauth2/accesstoken").size(), 0u);
  EXPECT_EQ(gui::findWindowById(kMainPanelId), nullptr);
  EXPECT_EQ(gui::findWindowById(kLoginWindowId), w);
}

TEST_F(QuickLoginHelperTest, AHelperThatIsMissingOrDiesLeavesAMessageAndAUsableLoginWindow) {
  struct Case {
    const char* name;
    QString program;
    bool kill;
    const char* text;
  } cases[] = {
      {"missing", QStringLiteral("/nonexistent/deskwick-browser"), false,
       "快捷登录无法打开：浏览器组件 deskwick-browser 缺失或无法启动。\r\n请重新安装本程序，或改用账号密码登录。"},
      {"dies", QStringLiteral(DESKWICK_BROWSER_HELPER), true,
       "快捷登录窗口意外关闭。\r\n请重试，或改用账号密码登录。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    useBrowserHelper(c.program);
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

TEST_F(QuickLoginHelperTest, AHelperThatHangsIsEndedWithAMessage) {
  gui::HelperBrowserOptions options;
  options.pingInterval = std::chrono::milliseconds(250);
  options.answerTimeout = std::chrono::milliseconds(3000);
  useBrowserHelper(QStringLiteral(DESKWICK_BROWSER_HELPER), options);
  // The message as the desktop shows it: taken, read and closed as it shows.
  std::unique_ptr<gui::Dialogs> desktopDialogs = gui::makeQtDialogs();
  QString shown;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !shown.isEmpty()) return;
    shown = box->windowTitle() + u'|' + box->text();
    saveShot(box, "shell-LoginWindow-quick-login-no-answer");
    box->accept();
  });
  ASSERT_NE(openQuickLogin(), nullptr);
  gui::platform().dialogs = desktopDialogs.get();
  // The window's showing reaches the login window from the event loop, after the helper said so.
  ASSERT_TRUE(waitUntil([&] { return helper->ready(); }, 30000));
  EXPECT_TRUE(waitUntil([&] {
    return w->label("标签_快捷登录").text() == "请在猪八戒快捷登录窗口中授权，授权后关闭该窗口。\r\n按 Esc 键可取消快捷登录。";
  }));
  // A helper that answers is left alone, however long the seller takes.
  const qint64 pid = helper->processId();
  waitUntil([] { return false; }, 4000);
  ASSERT_NE(gui::findWindowById(kQuickLoginWindowId), nullptr);
  ASSERT_EQ(helper->processId(), pid);

  // Stopped, it answers nothing: the program ends it and says so.
  watch.start(50);
  ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGSTOP), 0);
  EXPECT_TRUE(waitUntil([&] { return !shown.isEmpty(); }, 15000));
  EXPECT_EQ(shown, QStringLiteral("猪八戒快捷登录|快捷登录窗口没有响应，已关闭。\n请重试，或改用账号密码登录。"));
  EXPECT_EQ(gui::findWindowById(kQuickLoginWindowId), nullptr);
  EXPECT_TRUE(loginEnabled());
  EXPECT_TRUE(waitUntil([&] { return ::kill(static_cast<pid_t>(pid), 0) != 0; }, 5000));
}

TEST_F(QuickLoginHelperTest, TheSellerEndsAHungHelperFromTheLoginWindow) {
  struct Case {
    const char* name;
    std::function<void()> end;
  } cases[] = {
      {"Esc", [&] { typeKey(*w, Qt::Key_Escape); }},
      {"close button", [&] { clickCloseButton(*w); }},
  };
  useBrowserHelper(QStringLiteral(DESKWICK_BROWSER_HELPER));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t messages = platform->dialogs.calls.size();
    ASSERT_NE(openQuickLogin(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return helper->ready(); }, 30000));
    const qint64 pid = helper->processId();
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGSTOP), 0);
    c.end();
    EXPECT_EQ(gui::findWindowById(kQuickLoginWindowId), nullptr);
    EXPECT_TRUE(loginEnabled());
    EXPECT_EQ(gui::findWindowById(kLoginWindowId), w);
    EXPECT_FALSE(gui::programEnding());
    // The helper, which cannot answer a close, is ended all the same.
    EXPECT_TRUE(waitUntil([&] { return ::kill(static_cast<pid_t>(pid), 0) != 0; }, 10000));
    EXPECT_EQ(platform->dialogs.calls.size(), messages + 1);  // the confirm box only
  }
}

TEST_F(QuickLoginHelperTest, AsRootTheHelperIsRefusedWithAMessageAndTheProgramGoesOn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  // Before, the engine ended the whole program with status 1. The tests turn the engine's
  // sandbox off for root; the program itself never does.
  useBrowserHelper(QStringLiteral(DESKWICK_BROWSER_HELPER));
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
