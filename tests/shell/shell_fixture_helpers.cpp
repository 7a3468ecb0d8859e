/*
 * Sets up shell tests: registers the shell's windows and records toasts into `toasts`, restoring
 * the earlier toast observer after the base teardown. Helpers reach a signed-in main panel or the
 * quick-login window, or make browser boxes build helper-browser engines.
 */
#include "shell_fixture_helpers.h"

#include "gui/timers.h"
#include "gui/window.h"
#include "marketplace/oauth.h"
#include "marketplace/web_client.h"
#include "shell/login_window.h"
#include "shell/main_panel.h"
#include "shell/shell.h"
#include "util/settings.h"

void ShellTest::SetUp() {
  registerShellWindows();
  // The old observer is kept so TearDown can put it back.
  previousToastObserver_ = setToastObserver([this](const std::string& text) { toasts.push_back(text); });
  MarketplaceWindowTest::SetUp();
}

gui::Window* ShellTest::openSignedInPanel() {
  signIn();
  openMainPanel();
  gui::Window* panel = gui::findWindowById(kMainPanelId);
  // Null when the panel is missing or its nickname label stays empty through the wait.
  if (!panel || !waitUntil([&] { return !panel->label("标签_昵称").text().empty(); })) return nullptr;
  return panel;
}

gui::Window* ShellTest::openQuickLogin(gui::Window& login) {
  // The answer is queued before the click, so the confirm box the click raises can take it.
  platform->dialogs.answers.push_back(1);
  login.button("按钮_八戒快捷登录").fireClick();
  return gui::findWindowById(kQuickLoginWindowId);
}

void ShellTest::useBrowserHelper(const QString& program, gui::HelperBrowserOptions options) {
  options.program = program;
  options.connectTo = getSetting("connect-to", "");
  // Each new engine overwrites `helper`, so it points at the one made last.
  gui::platform().browsers = [this, options](QWidget*) -> std::unique_ptr<gui::BrowserEngine> {
    auto engine = std::make_unique<gui::HelperBrowser>(options);
    helper = engine.get();
    return engine;
  };
}

void ShellTest::TearDown() {
  MarketplaceWindowTest::TearDown();
  // Restored only after the base teardown, so toasts shown during that teardown are still
  // recorded.
  setToastObserver(std::move(previousToastObserver_));
}

void SignedInClockTest::SetUp() {
  ShellTest::SetUp();
  signIn();
  gui::setManualClock(true);
}

void SignedInClockTest::TearDown() {
  gui::setManualClock(false);
  ShellTest::TearDown();
}
