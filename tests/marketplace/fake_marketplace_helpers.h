#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "support/fake_marketplace.h"
#include "support/fake_marketplace_hosts.h"


// A test that talks to a fresh fake marketplace: globals emptied, the OAuth client configured from
// the settings the fake sets, no login yet.
class FakeMarketplaceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Tokens and a web session as a saved login would bring them.
  void signIn();

  std::unique_ptr<FakeMarketplace> fake;
};
