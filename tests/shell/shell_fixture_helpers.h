#pragma once
#include <string>
#include <vector>

#include <QString>

#include "gui/helper_browser.h"
#include "shell/toast.h"
#include "support/window_test_base.h"

namespace gui {
class Window;
}

// A shell test: the fake marketplace and platform fakes of MarketplaceWindowTest, with the shell's
// windows registered and the texts of the toasts it showed recorded.
class ShellTest : public MarketplaceWindowTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The toasts shown during the test, in order.
  std::vector<std::string> toasts;

  // Signs in and opens the main panel; the panel once its header shows the seller, else null.
  gui::Window* openSignedInPanel();

  // Opens the quick login from the login window as the seller does: the confirm box answered with
  // "继续快捷登入". The quick-login window, or null.
  gui::Window* openQuickLogin(gui::Window& login);

  // Browser boxes run this browser helper program, with the connect-to setting; `helper` is the
  // engine made last (owned by its box).
  void useBrowserHelper(const QString& program, gui::HelperBrowserOptions options = {});
  gui::HelperBrowser* helper = nullptr;

 private:
  ToastObserver previousToastObserver_;
};

// A shell test with the seller signed in and the kit's manual clock on, so the panel's timers fire
// only when the test advances the clock.
class SignedInClockTest : public ShellTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};
