#include "shell_fixture_helpers.h"

#include "gui/timers.h"
#include "marketplace/oauth.h"
#include "marketplace/web_client.h"
#include "shell/shell.h"

void ShellTest::SetUp() {
  registerShellWindows();
  MarketplaceWindowTest::SetUp();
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
