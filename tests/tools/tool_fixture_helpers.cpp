/*
 * Registers the tool windows before the base setup runs, stops if that setup failed fatally, then
 * signs in and stores the fake account's user id in the profile.
 */
#include "tool_fixture_helpers.h"

#include "marketplace/user_profile.h"
#include "tools/tools.h"

void ToolTest::SetUp() {
  registerToolWindows();
  MarketplaceWindowTest::SetUp();
  if (HasFatalFailure()) return;
  signIn();
  gUserProfile.update([&](UserProfile& p) { p.userId = fake->account().userId; });
}
