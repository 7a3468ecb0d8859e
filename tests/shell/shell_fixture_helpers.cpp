#include "shell_fixture_helpers.h"

#include "gui/timers.h"
#include "gui/window.h"
#include "marketplace/oauth.h"
#include "marketplace/web_client.h"
#include "shell/main_panel.h"
#include "shell/shell.h"

void ShellTest::SetUp() {
  registerShellWindows();
  previousToastObserver_ = setToastObserver([this](const std::string& text) { toasts.push_back(text); });
  MarketplaceWindowTest::SetUp();
}

gui::Window* ShellTest::openSignedInPanel() {
  signIn();
  openMainPanel();
  gui::Window* panel = gui::findWindowById(kMainPanelId);
  if (!panel || !waitUntil([&] { return !panel->label("标签_昵称").text().empty(); })) return nullptr;
  return panel;
}

void ShellTest::TearDown() {
  MarketplaceWindowTest::TearDown();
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
