#include "tool_fixture_helpers.h"

#include <chrono>

#include "gui/window.h"
#include "marketplace/marketplace_globals.h"
#include "marketplace/oauth.h"
#include "marketplace/user_profile.h"
#include "marketplace/web_client.h"
#include "support/fake_marketplace_hosts.h"
#include "tools/tools.h"
#include "util/settings.h"
#include "util/threads.h"

void ToolTest::SetUp() {
  clearSettingOverrides();
  resetMarketplaceGlobals();
  registerToolWindows();
  platform = std::make_unique<gui::ScopedFakePlatform>();
  fake = std::make_unique<FakeMarketplace>(fakeMarketplaceHosts());
  ASSERT_TRUE(fake->start());
  const OAuthClientConfig client = loadOAuthClientConfig();
  configureOAuthClient(client.clientId, client.appSecret, client.redirectUri, fake->account().openId,
                       fake->grantAccessToken());
  fake->grantSession();
  gSessionCookies.set(fake->sessionCookie());
  gUserProfile.update([&](UserProfile& p) { p.userId = fake->account().userId; });
}

void ToolTest::TearDown() {
  gui::destroyAllWindows();
  waitForWorkers(std::chrono::seconds(10));
  gui::processEvents();
  fake->stop();
  platform.reset();
  clearSettingOverrides();
  resetMarketplaceGlobals();
}

bool ToolTest::waitUntil(const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done() && std::chrono::steady_clock::now() < end) gui::waitProcessingEvents(10);
  return done();
}
