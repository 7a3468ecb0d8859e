#include "tool_fixture_helpers.h"

#include "marketplace/oauth.h"
#include "marketplace/user_profile.h"
#include "marketplace/web_client.h"
#include "tools/tools.h"

void ToolTest::SetUp() {
  registerToolWindows();
  MarketplaceWindowTest::SetUp();
  if (HasFatalFailure()) return;
  const OAuthClientConfig client = loadOAuthClientConfig();
  configureOAuthClient(client.clientId, client.appSecret, client.redirectUri, fake->account().openId,
                       fake->grantAccessToken());
  fake->grantSession();
  gSessionCookies.set(fake->sessionCookie());
  gUserProfile.update([&](UserProfile& p) { p.userId = fake->account().userId; });
}
