#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "gui/fake_platform.h"
#include "support/fake_marketplace.h"

// A shell test against a fresh fake marketplace with the recording platform fakes and the shell's
// windows registered; every window and worker is gone again after the test.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Lets window events run until `done` holds or `ms` passed; returns `done()`.
  static bool waitUntil(const std::function<bool()>& done, int ms = 8000);
  // Stores a saved login whose tokens and cookies the fake accepts.
  void saveValidLogin();

  std::unique_ptr<FakeMarketplace> fake;
  std::unique_ptr<gui::ScopedFakePlatform> platform;
};
