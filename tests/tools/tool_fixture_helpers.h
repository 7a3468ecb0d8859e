#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "gui/fake_platform.h"
#include "support/fake_marketplace.h"

// A tool-window test against a fresh fake marketplace with the recording platform fakes, the tool
// windows registered and a signed-in seller (open-API token, web session, profile user id);
// every window and worker is gone again after the test.
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Lets window events run until `done` holds or `ms` passed; returns `done()`.
  static bool waitUntil(const std::function<bool()>& done, int ms = 8000);

  std::unique_ptr<FakeMarketplace> fake;
  std::unique_ptr<gui::ScopedFakePlatform> platform;
};
