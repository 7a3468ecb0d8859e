#include "shell_fixture_helpers.h"

#include "gui/timers.h"
#include "marketplace/oauth.h"
#include "marketplace/saved_login.h"
#include "marketplace/web_client.h"
#include "shell/shell.h"

void ShellTest::SetUp() {
  registerShellWindows();
  previousToastObserver_ = setToastObserver([this](const std::string& text) { toasts.push_back(text); });
  MarketplaceWindowTest::SetUp();
}

void ShellTest::TearDown() {
  MarketplaceWindowTest::TearDown();
  setToastObserver(std::move(previousToastObserver_));
}

void ShellTest::saveValidLogin() {
  gSavedOpenId.set(fake->account().openId);
  gSavedAccessToken.set(fake->grantAccessToken());
  fake->grantSession();
  gSessionCookies.set(fake->sessionCookie());
  SavedLogin login{fake->account().userName, fake->account().password, true};
  syncSavedLogin(1, login);
  gSavedOpenId.reset();
  gSavedAccessToken.reset();
  gSessionCookies.reset();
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
