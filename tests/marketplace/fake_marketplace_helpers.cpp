#include "fake_marketplace_helpers.h"

#include "marketplace/hosts.h"
#include "marketplace/marketplace_globals.h"
#include "marketplace/oauth.h"
#include "marketplace/web_client.h"
#include "util/settings.h"

std::map<std::string, std::string> fakeMarketplaceHosts() {
  const MarketplaceHosts hosts = marketplaceHosts();
  return {{"openapi", hosts.openApiHost}, {"login", hosts.loginHost},   {"usercentre", hosts.userCentreHost},
          {"mobile", hosts.mobileHost},   {"credit", hosts.creditHost}, {"shop", hosts.shopHost},
          {"home", hosts.homeHost},       {"task", hosts.taskHost},     {"avatar", hosts.avatarHost},
          {"wallet", hosts.walletHost},   {"mainsite", hosts.mainSiteHost}};
}

void FakeMarketplaceTest::SetUp() {
  clearSettingOverrides();
  resetMarketplaceGlobals();
  fake = std::make_unique<FakeMarketplace>(fakeMarketplaceHosts());
  ASSERT_TRUE(fake->start());
  const OAuthClientConfig config = loadOAuthClientConfig();
  configureOAuthClient(config.clientId, config.appSecret, config.redirectUri, "", "");
}

void FakeMarketplaceTest::TearDown() {
  fake->stop();
  clearSettingOverrides();
  resetMarketplaceGlobals();
}

void FakeMarketplaceTest::signIn() {
  gOpenId.set(fake->account().openId);
  gAccessToken.set(fake->grantAccessToken());
  fake->grantSession();
  gSessionCookies.set(fake->sessionCookie());
}
