#pragma once
#include "support/window_test_base.h"

namespace gui {
class Window;
}

// A shell test: the fake marketplace and platform fakes of MarketplaceWindowTest, with the shell's
// windows registered.
class ShellTest : public MarketplaceWindowTest {
 protected:
  void SetUp() override;

  // Signs in and opens the main panel; the panel once its header shows the seller, else null.
  gui::Window* openSignedInPanel();
};

// A shell test with the seller signed in and the kit's manual clock on, so the panel's timers fire
// only when the test advances the clock.
class SignedInClockTest : public ShellTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};
