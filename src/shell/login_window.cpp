#include "shell/login_window.h"

#include <QUrl>
#include <QUrlQuery>
#include <QWidget>
#include <atomic>
#include <memory>
#include <vector>

#include "gui/gbk_text.h"
#include "gui/platform.h"
#include "gui/program_loop.h"
#include "gui/ui_thread.h"
#include "gui/window.h"
#include "marketplace/oauth.h"
#include "marketplace/saved_login.h"
#include "marketplace/web_client.h"
#include "net/url_parts.h"
#include "shell/app_paths.h"
#include "shell/companion_programs.h"
#include "shell/login_pictures.h"
#include "shell/main_panel.h"
#include "shell/reminder_settings.h"
#include "shell/settings_check.h"
#include "shell/tab_cycle.h"
#include "shell/toast.h"
#include "tools/update_check.h"
#include "util/text.h"
#include "util/threads.h"

namespace {

// The Tab order of the login window: rebuilt on every Tab key; the index is the last box reached.
std::vector<TabControlRecord> gTabControls;
int gTabIndex = 0;

std::atomic<unsigned> gCaptchaRequest{0};

gui::Window* loginWindow() { return gui::findWindowById(kLoginWindowId); }

// Edit box and its placeholder label.
struct Placeholder {
  const char* edit;
  const char* label;
};
constexpr Placeholder kPlaceholders[] = {
    {"编辑框EX1", "标签EX4"}, {"编辑框EX2", "标签EX3"}, {"编辑框EX3", "标签EX6"}};

void showLoginBox(gui::Window& w, bool on) {
  w.picture("图片框_成功加载").setVisible(!on);
  w.frame("外形框EX1").setVisible(on);
}

// Hands over from the login window to the main panel.
void openMainPanelFrom(gui::Window& w) {
  showLoginBox(w, false);
  openMainPanel();
  w.destroy();
}

void handleTab(gui::Window& w) {
  const std::vector<gui::Control*> controls = w.controls();
  gTabControls.clear();
  for (std::size_t i = 0; i < controls.size(); ++i)
    gTabControls.push_back({static_cast<std::uint32_t>(i), 0,
                            static_cast<std::uint32_t>(controls[i]->kindCode()), 0});
  const int index = focusNextTabControl(gTabControls, gTabIndex, kEditBoxKind);
  if (index > 0) controls[gTabControls[index - 1].handle]->focus();
}

// While a login waits for the marketplace (up to its 15-s bound) the button says so and the pointer
// is busy over the window; the button takes no second click meanwhile.
constexpr const char* kLoginCaption = "登  录";
constexpr const char* kLoggingInCaption = "正在登录……";

void showLoggingIn(gui::Window& w, bool on) {
  gui::Button& button = w.button("按钮_登录");
  button.setEnabled(!on);
  button.setText(on ? kLoggingInCaption : kLoginCaption);
  if (on)
    w.widget()->setCursor(Qt::BusyCursor);
  else
    w.widget()->unsetCursor();
}

void showUnreachableToast() { showToast(readStatusText(ReadStatus::unreachable) + "！", 0, 0, 0, {}, 0, 400, 60); }

// A saved login whose check at start got no verdict (no answer, or an error that is not about the
// login) has not ended: it stays saved, and the next start tries it again. The seller is told why
// the login window shows instead of the panel.
void showSavedLoginKept(ReadStatus check) {
  const bool unreachable = check == ReadStatus::unreachable;
  showToast(std::string(unreachable ? "无法连接猪八戒网" : "猪八戒网暂时无法完成请求") +
                "，已保留您保存的登录信息。\r\n请" + (unreachable ? "检查网络后" : "稍后") + "重新启动本程序。",
            0, 0, 0, {}, 0, 420, 80);
}

// How a password login went: the web login's result (WebClient::loginWithPassword), how far the
// code and token steps came after it, and whether a step got no answer at all.
struct LoginOutcome {
  int result = -1;
  int stage = 2;  // 0 no code, 1 no token, 2 done
  bool unreachable = false;
};

void onLoginResult(gui::WindowHandle handle, LoginOutcome outcome, const std::string& user,
                   const std::string& password, bool remember) {
  gui::Window* w = gui::findWindow(handle);
  if (!w) return;
  showLoggingIn(*w, false);
  const int result = outcome.result, stage = outcome.stage;
  // The marketplace could not be reached: neither the password nor the captcha was judged, and
  // the captcha shown still holds.
  if (outcome.unreachable) {
    showUnreachableToast();
    return;
  }
  if (result == 1 && stage == 0) {
    showToast("PC登入失败！，错误原因：code引用值为空！", 0, 0, 0, {}, 0, 700, 150);
    return;
  }
  if (result == 1 && stage == 1) {
    showToast("PC登录失败，错误原因：服务器未返回正确的令牌，系统拒绝验证！", 0, 0, 0, {}, 0, 700,
              150);
    return;
  }
  if (result == 1) {
    showToast("登录成功");
    getOAuthTokens(gSavedOpenId, gSavedAccessToken);
    showLoginBox(*w, false);
    openMainPanel();
    // Another running copy may be saving: the save waits for it on a worker, with the values of now.
    startThread([values = savedLoginValuesNow(SavedLogin{user, password, remember})] {
      const std::string failure = saveSavedLogin(values);
      if (!failure.empty()) postToUi([failure] { showToast(failure, 0, 0, 0, {}, 0, 700, 150); });
    });
    w->destroy();
    return;
  }
  if (result == 0) {
    showToast("验证码校验失败！");
    fetchCaptcha();
    w->edit("编辑框EX3").setText("");
    w->edit("编辑框EX3").focus();
    return;
  }
  showToast("用户密码错误！");
  fetchCaptcha();
}

void passwordLogin(gui::Window& w) {
  gui::Button& button = w.button("按钮_登录");
  if (!button.enabled()) return;  // one login at a time: one click opens one main panel
  // Without the OAuth client no code or token can follow the web login: the password is not sent
  // for nothing.
  if (!oauthClientConfigured(w)) return;
  showLoggingIn(w, true);
  const std::string user = w.edit("编辑框EX1").text();
  const std::string password = w.edit("编辑框EX2").text();
  const std::string captcha = w.edit("编辑框EX3").text();
  const bool remember = w.checkBox("选择框_记住密码").checked();
  const gui::WindowHandle handle = w.handle();
  startThread([=] {
    LoginOutcome outcome;
    outcome.result = gWebClient.loginWithPassword(user, password, captcha);
    outcome.unreachable = outcome.result == -2;
    if (outcome.result == 1) {
      ReadStatus step = ReadStatus::ok;
      const std::string code = gWebClient.requestAuthCode(&step);
      if (code.empty())
        outcome.stage = 0;
      else if (!exchangeAuthCode(code, &step))
        outcome.stage = 1;
      outcome.unreachable = outcome.stage != 2 && step == ReadStatus::unreachable;
    }
    postToUi([=] { onLoginResult(handle, outcome, user, password, remember); });
  });
}

// The quick login's page shows in the browser helper's window, another process, which the kit's
// modality cannot hold: the login box waits disabled while it runs instead, and a line on the
// window says what it waits for (the helper takes seconds to show). The title bar stays usable:
// its close button, or Esc, ends the quick login (cancelQuickLogin).
constexpr const char* kQuickLoginOpening = "正在打开猪八戒快捷登录窗口，请稍候……\r\n按 Esc 键可取消快捷登录。";
constexpr const char* kQuickLoginShown =
    "请在猪八戒快捷登录窗口中授权，授权后关闭该窗口。\r\n按 Esc 键可取消快捷登录。";

// `text` null: the quick login is over and the login box usable again.
void showQuickLoginState(gui::Window& w, const char* text) {
  w.frame("外形框EX1").setEnabled(text == nullptr);
  w.button("按钮_八戒快捷登录").setVisible(text == nullptr);  // the line takes its place
  gui::Label& line = w.label("标签_快捷登录");
  line.setText(text ? text : "");
  line.setVisible(text != nullptr);
}

// Ends a running quick login: its window goes (and with it the helper), nothing is exchanged, and
// the login box is usable again. False when none runs.
bool cancelQuickLogin() {
  gui::Window* quick = gui::findWindowById(kQuickLoginWindowId);
  if (!quick) return false;
  quick->destroy();
  return true;
}

void quickLogin(gui::Window& w) {
  gui::Dialogs* dialogs = gui::platform().dialogs;
  if (!dialogs || !oauthClientConfigured(w)) return;
  const int choice = dialogs->timedBox(
      &w, "快捷提醒提示",
      "选择快捷登入后！您将无法使用如下功能：\r\n\r\n1、站内IM聊天消息提醒、查看\r\n2、店铺访客数据查看\r\n"
      "3、关注、收藏、粉丝、权限\r\n4、服务商数据分析\r\n\r\n按 是 启动快捷登入， 否 返回",
      {"继续快捷登入", "取消"}, 2, 35000);
  // A password login may have finished while the box waited.
  if (choice != 1 || w.destroyed() || gui::findWindowById(kQuickLoginWindowId)) return;
  showQuickLoginState(w, kQuickLoginOpening);
  // Hidden: it holds the handlers; the helper's window shows its title, place and size.
  if (!gui::Window::load(kQuickLoginWindowId, gui::LoadOptions::ownedBy(&w).withVisible(false)))
    showQuickLoginState(w, nullptr);
}

// After the quick-login window closed: with a code the token exchange follows, and a token goes
// on into the panel as a password login does, without saving anything.
void finishQuickLogin(gui::Window& login, const std::string& code) {
  if (code.empty()) {
    showQuickLoginState(login, nullptr);
    return;
  }
  const gui::WindowHandle handle = login.handle();
  startThread([handle, code] {
    ReadStatus outcome = ReadStatus::ok;
    const bool ok = exchangeAuthCode(code, &outcome);
    postToUi([handle, ok, outcome] {
      gui::Window* w = gui::findWindow(handle);
      if (!w) return;
      showQuickLoginState(*w, nullptr);
      if (!ok && outcome == ReadStatus::unreachable) {
        showUnreachableToast();
        return;
      }
      if (!ok) {
        showToast("PC登录失败，错误原因：服务器未返回正确的令牌，系统拒绝验证！", 0, 0, 0, {}, 0, 700, 150);
        return;
      }
      showToast("登录成功");
      gNoWebSession.set(true);  // the tokens came through the browser: this program has no web session
      openMainPanelFrom(*w);
    });
  });
}

const char* quickLoginFailureText(gui::BrowserFailure why) {
  switch (why) {
    case gui::BrowserFailure::cannotStart:
      return "快捷登录无法打开：浏览器组件 deskwick-browser 缺失或无法启动。\r\n请重新安装本程序，或改用账号密码登录。";
    case gui::BrowserFailure::refusedAsRoot:
      return "快捷登录无法以 root 身份运行：网页组件需要普通用户账户。\r\n"
             "请以普通用户启动本程序，或改用账号密码登录。";
    case gui::BrowserFailure::noAnswer:
      return "快捷登录窗口没有响应，已关闭。\r\n请重试，或改用账号密码登录。";
    case gui::BrowserFailure::ended:
      break;
  }
  return "快捷登录窗口意外关闭。\r\n请重试，或改用账号密码登录。";
}

void setUpLoginWindow(gui::Window& w) {
  w.onCreated = [&w] {
    const gui::WindowHandle handle = w.handle();
    w.picture("图片框EX2").setPictureImage(loginSidePicture());
    w.picture("图片框EX3").setPictureImage(loginBandPicture());
    // Image group: created with the program-wide state and used as it is.
    loadToastWindow();
    {
      gui::LoadOptions hidden;
      hidden.visible = false;
      if (!gui::findWindowById("ChatWindow") && gui::loadWindowDefinition("ChatWindow"))
        gui::Window::load("ChatWindow", hidden);
    }
    setUpDataFolders();
    setVersionText();

    SavedLogin saved;
    syncSavedLogin(0, saved);
    w.edit("编辑框EX1").setText(saved.userName);
    w.edit("编辑框EX2").setText(saved.password);
    w.checkBox("选择框_记住密码").setChecked(!saved.password.empty());
    if (!saved.userName.empty()) w.label("标签EX4").setVisible(false);
    if (!saved.password.empty()) w.label("标签EX3").setVisible(false);

    checkForUpdate(gPaths.get().versionText);
    if (gui::programEnding()) return;  // an update was installed: the new program takes over
    checkCompanionPrograms();
    const OAuthClientConfig config = loadOAuthClientConfig();
    configureOAuthClient(config.clientId, config.appSecret, config.redirectUri, gSavedOpenId.get(),
                         gSavedAccessToken.get());
    if (config.clientId.empty()) reportMissingClientId(handle);
    loadReminderSettings();

    // The session check and the captcha go over the network: a worker does both, in this order,
    // while the login box waits disabled (hidden when a saved session is being tried). The box
    // opens only once the captcha request is answered: a login sent before its cookie arrived
    // would be refused as a wrong captcha.
    // Without a client id the open API refuses every call: the saved session is not tried.
    const bool client = !config.clientId.empty();
    const bool trying = client && !gSavedAccessToken.get().empty();
    w.frame("外形框EX1").setEnabled(false);
    if (trying) showLoginBox(w, false);
    const unsigned captchaTicket = ++gCaptchaRequest;
    startThread([handle, captchaTicket, client, trying] {
      const ReadStatus check = client ? checkSavedSession() : ReadStatus::refused;
      if (check == ReadStatus::ok) {
        postToUi([handle] {
          if (gui::Window* lw = gui::findWindow(handle)) openMainPanelFrom(*lw);
        });
      } else if (trying && check != ReadStatus::sessionEnded) {
        postToUi([handle, check] {
          gui::Window* lw = gui::findWindow(handle);
          if (!lw) return;
          showLoginBox(*lw, true);  // still disabled until the captcha comes
          showSavedLoginKept(check);
        });
      }
      const std::string picture = fetchCaptchaPicture();
      postToUi([handle, picture, captchaTicket] {
        gui::Window* lw = gui::findWindow(handle);
        if (!lw) return;
        if (captchaTicket == gCaptchaRequest) lw->picture("图片框_验证码").setPictureBytes(picture);
        showLoginBox(*lw, true);
        lw->frame("外形框EX1").setEnabled(true);
      });
    });
  };
  w.onMayClose = [] {
    if (cancelQuickLogin()) return false;  // the close ends the quick login, not the program
    gui::endProgram(0);
    return true;
  };
  w.onKeyUp = [&w](int key) {
    if (key == 9) handleTab(w);
    if (key == 27) cancelQuickLogin();
  };
  w.button("按钮_登录").onClick = [&w] { passwordLogin(w); };
  w.button("按钮_八戒快捷登录").onClick = [&w] { quickLogin(w); };
  w.picture("图片框_验证码").onClick = [] { fetchCaptcha(); };
  w.checkBox("选择框_记住密码").onClick = [] {};
  for (const Placeholder& p : kPlaceholders) {
    gui::EditBox& edit = w.edit(p.edit);
    gui::Label& label = w.label(p.label);
    edit.onFocus = [&edit, &label](bool gained) {
      label.setVisible(!gained && edit.text().empty());
    };
    label.onClick = [&edit, &label] {
      label.setVisible(false);
      edit.focus();
    };
  }
}

void setUpQuickLoginWindow(gui::Window& w) {
  // The code in the address the browser showed as the window closed (empty: none), and the state
  // of the authorisation page it opened with, which that address must carry.
  auto code = std::make_shared<std::string>();
  auto state = std::make_shared<std::string>();
  w.onCreated = [&w, state] {
    gui::BrowserBox& browser = w.browser("超文本浏览框1");
    browser.onFailed = [&w](gui::BrowserFailure why) {
      gui::Window* login = w.owner();
      w.destroy();  // the login window is usable again before the message shows
      if (gui::Dialogs* dialogs = gui::platform().dialogs)
        dialogs->information(login, "猪八戒快捷登录", quickLoginFailureText(why));
    };
    browser.onShown = [&w] {
      if (gui::Window* login = w.owner()) showQuickLoginState(*login, kQuickLoginShown);
    };
    // The browser window covers the login window: Esc there ends the quick login as Esc here does.
    browser.onEscape = [] { cancelQuickLogin(); };
    const std::string url = buildAuthorizeUrl();
    *state = gAuthorizeState.get();
    browser.setAddress(url);
  };
  // Closing always closes: a window that refused (page not loaded, no code) held the seller, as
  // it keeps the login window disabled. Without a code nothing is sent.
  w.onMayClose = [&w, code, state] {
    *code = quickLoginCode(w.browser("超文本浏览框1").address(), gRedirectUri.get(), *state);
    return true;
  };
  w.onDestroyed = [&w, code] {
    if (gui::Window* login = w.owner()) finishQuickLogin(*login, *code);
  };
}

}  // namespace

std::string quickLoginCode(const std::string& address, const std::string& redirectUri, const std::string& state) {
  if (state.empty()) return {};
  const UrlParts at = splitWebUrl(address);
  const UrlParts redirect = splitWebUrl(redirectUri);
  if (!at.valid || !redirect.valid) return {};
  // The very address the code was sent to: an address that merely begins like it (a longer path
  // or host name, a user name before "@") is another site's.
  if (at.secure != redirect.secure || at.host != redirect.host || at.port != redirect.port ||
      at.pathOnly != redirect.pathOnly)
    return {};
  // And an answer to this authorisation: another page cannot know its state.
  const QUrlQuery query(QString::fromLatin1(at.query));
  if (query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != gui::toQString(state)) return {};
  return gui::toGbk(query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded));
}

void fetchCaptcha() {
  const unsigned ticket = ++gCaptchaRequest;
  startThread([ticket] {
    const std::string picture = fetchCaptchaPicture();
    postToUi([picture, ticket] {
      gui::Window* w = loginWindow();
      if (w && ticket == gCaptchaRequest) w->picture("图片框_验证码").setPictureBytes(picture);
    });
  });
}

void registerLoginWindows() {
  gui::registerWindowClass(kLoginWindowId, setUpLoginWindow);
  gui::registerWindowClass(kQuickLoginWindowId, setUpQuickLoginWindow);
}
