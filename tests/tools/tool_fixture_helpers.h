#pragma once
#include "support/window_test_base.h"

// A tool-window test: the fake marketplace and platform fakes of MarketplaceWindowTest, with the
// tool windows registered and a signed-in seller (open-API token, web session, profile user id).
class ToolTest : public MarketplaceWindowTest {
 protected:
  void SetUp() override;
};
