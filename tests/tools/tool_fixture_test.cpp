#include "marketplace/open_api.h"
#include "tool_fixture_helpers.h"

// The fixture's signed-in state is what every tool window relies on: an open-API call made with it
// is accepted by the fake marketplace.
TEST_F(ToolTest, SignedInSellerCanCallTheOpenApi) {
  const std::string reply = fetchShopInfo().text;
  EXPECT_FALSE(reply.empty());
  EXPECT_EQ(reply.find("error"), std::string::npos) << reply;
}
