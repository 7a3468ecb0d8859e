/*
 * Gives each marketplace test a running fake server, emptied settings overrides and globals, and
 * an OAuth client with no saved login; signIn then puts the fake's own tokens and session cookie
 * into the globals.
 */
#include "fake_marketplace_helpers.h"

#include "marketplace/hosts.h"
#include "marketplace/marketplace_globals.h"
#include "marketplace/oauth.h"
#include "marketplace/read_status.h"
#include "marketplace/web_client.h"
#include "util/settings.h"

void FakeMarketplaceTest::SetUp() {
  clearSettingOverrides();
  resetMarketplaceGlobals();
  fake = std::make_unique<FakeMarketplace>(fakeMarketplaceHosts());
  // A fake that cannot start fails SetUp here, before any client is configured.
  ASSERT_TRUE(fake->start());
  const OAuthClientConfig config = loadOAuthClientConfig();
  configureOAuthClient(config.clientId, config.appSecret, config.redirectUri, "", "");
}

void FakeMarketplaceTest::TearDown() {
  // Stopped first, then overrides and globals emptied, so the next test's SetUp finds nothing of
  // this one.
  fake->stop();
  clearSettingOverrides();
  resetMarketplaceGlobals();
}

void FakeMarketplaceTest::signIn() {
  // Every value comes from the fake itself, so its checks accept them.
  gOpenId.set(fake->account().openId);
  gAccessToken.set(fake->grantAccessToken());
  fake->grantSession();
  gSessionCookies.set(fake->sessionCookie());
  clearWebSessionEnded();  // a login brings a new session
}
