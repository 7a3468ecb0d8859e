#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "support/fake_marketplace.h"

// The client's host names by the fake marketplace's role names.
std::map<std::string, std::string> fakeMarketplaceHosts();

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
