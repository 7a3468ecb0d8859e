#include <gtest/gtest.h>

#include <filesystem>

#include "fake_marketplace_helpers.h"
#include "marketplace/marketplace_globals.h"
#include "marketplace/oauth.h"
#include "marketplace/read_status.h"
#include "marketplace/saved_login.h"
#include "marketplace/user_profile.h"
#include "marketplace/web_client.h"
#include "util/settings.h"

namespace {

using LoginFlow = FakeMarketplaceTest;

// The login window's whole road: captcha, password login, code through the session, tokens, saved
// login; then the next start that skips the login window while the session lasts.
TEST_F(LoginFlow, PasswordLoginThenSavedSessionOnNextStart) {
  overrideSetting("secret-store", "file");
  const FakeAccount& account = fake->account();

  ASSERT_FALSE(fetchCaptchaPicture().empty());
  EXPECT_NE(gSessionCookies.get().find("zbj_vcode_sid="), std::string::npos);
  ASSERT_EQ(gWebClient.loginWithPassword(account.userName, account.password, account.captcha), 1);
  EXPECT_NE(gSessionCookies.get().find(fake->sessionCookie()), std::string::npos);
  EXPECT_EQ(gSessionCookies.get().find("zbj_vcode_sid="), std::string::npos);  // the site deleted it

  const std::string code = gWebClient.requestAuthCode();
  ASSERT_FALSE(code.empty());
  ASSERT_TRUE(exchangeAuthCode(code));
  EXPECT_EQ(gOpenId.get(), account.openId);
  EXPECT_TRUE(fake->isAccessTokenValid(gAccessToken.get()));

  getOAuthTokens(gSavedOpenId, gSavedAccessToken);
  SavedLogin typed{account.userName, account.password, true};
  syncSavedLogin(1, typed);

  // Next start.
  const std::string cookiesBefore = gSessionCookies.get();
  resetMarketplaceGlobals();
  SavedLogin loaded;
  syncSavedLogin(0, loaded);
  EXPECT_EQ(loaded.userName, account.userName);
  EXPECT_EQ(loaded.password, account.password);
  EXPECT_EQ(gSessionCookies.get(), cookiesBefore);
  const OAuthClientConfig config = loadOAuthClientConfig();
  configureOAuthClient(config.clientId, config.appSecret, config.redirectUri, gSavedOpenId.get(),
                       gSavedAccessToken.get());
  EXPECT_EQ(checkSavedSession(), ReadStatus::ok);

  const UserProfile profile = gUserProfile.get();
  EXPECT_EQ(profile.userId, account.userId);
  EXPECT_EQ(profile.nickname, "八戒设计工作室");
  EXPECT_EQ(profile.avatarPicture.substr(1, 3), "PNG");

  // An expired web session or a refused token sends the seller back to the login window.
  fake->expireSessions();
  EXPECT_EQ(checkSavedSession(), ReadStatus::sessionEnded);
  // Once ended, the session is asked nothing more; a new one (a login's) is.
  fake->grantSession();
  gSessionCookies.set(fake->sessionCookie());
  fake->clearRequests();
  EXPECT_EQ(checkSavedSession(), ReadStatus::sessionEnded);
  EXPECT_TRUE(fake->requestsTo("usercentre").empty());
  clearWebSessionEnded();
  EXPECT_EQ(checkSavedSession(), ReadStatus::ok);
  fake->revokeAccessTokens();
  EXPECT_EQ(checkSavedSession(), ReadStatus::sessionEnded);
  EXPECT_EQ(gUserProfile.get().userId, "");
}

// A check that got no answer, or an answer that was no verdict on the login, is not an ended
// login; it stops at the read that failed.
TEST_F(LoginFlow, ASavedSessionCheckWithoutAnAnswerIsNotAnEndedSession) {
  signIn();
  fake->clearRequests();
  fake->route("usercentre", "GET", "/pay/getUserYJFBalance",
              [](const RecordedRequest&) { return FakeResponse::text("{\"success\":false}", "application/json"); });
  EXPECT_EQ(checkSavedSession(), ReadStatus::refused);
  EXPECT_EQ(fake->requestsTo("openapi", "/router").size(), 2u);
  fake->route("openapi", "POST", "/router", [](const RecordedRequest&) { return FakeResponse::drop(); });
  EXPECT_EQ(checkSavedSession(), ReadStatus::unreachable);
  EXPECT_EQ(gUserProfile.get().userId, "");
  EXPECT_EQ(fake->requestsTo("openapi", "/router").size(), 3u);  // the shop info was not asked
  EXPECT_EQ(fake->requestsTo("usercentre", "/pay/getUserYJFBalance").size(), 1u);
  fake->stop();
  EXPECT_EQ(checkSavedSession(), ReadStatus::unreachable);
  EXPECT_FALSE(accessTokenEnded(gAccessToken.get()));
  EXPECT_FALSE(webSessionEnded());
}

TEST_F(LoginFlow, StartWithoutSavedLoginIsNoSession) {
  std::filesystem::remove(savedLoginPath());
  SavedLogin loaded;
  syncSavedLogin(0, loaded);
  EXPECT_EQ(loaded.userName, "");
  EXPECT_EQ(loaded.password, "");
  EXPECT_EQ(gSavedAccessToken.get(), "");
  configureOAuthClient(gClientId.get(), gAppSecret.get(), gRedirectUri.get(), gSavedOpenId.get(),
                       gSavedAccessToken.get());
  EXPECT_EQ(checkSavedSession(), ReadStatus::sessionEnded);
}

}  // namespace
