#pragma once
#include "support/window_test_base.h"

// A shell test: the fake marketplace and platform fakes of MarketplaceWindowTest, with the shell's
// windows registered.
class ShellTest : public MarketplaceWindowTest {
 protected:
  void SetUp() override;
};

// A shell test with the seller signed in and the kit's manual clock on, so the panel's timers fire
// only when the test advances the clock.
class SignedInClockTest : public ShellTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};
