/*
 * Tests the OAuth client against the fake marketplace: how the token request body is built and
 * signed, that each authorize URL carries the configuration and a new state, which part of a
 * callback text is taken as the code, and that an exchange replaces the stored tokens with what
 * the reply held, emptying them when no reply comes.
 */
#include <gtest/gtest.h>

#include <set>

#include "fake_marketplace_helpers.h"
#include "marketplace/hosts.h"
#include "marketplace/oauth.h"
#include "marketplace/open_api.h"

namespace {

using OAuthClient = FakeMarketplaceTest;

// The expected signature is upper-case hex SHA-1 over the secret, each parameter name followed by
// its value in name order with no separators, then the secret again.
TEST_F(OAuthClient, TokenRequestBodyFillsDefaultsAndSignsRawCode) {
  configureOAuthClient("CID", "SEC", "http://r.example/cb", "", "");
  // Empty grant type and redirect address fall back to authorization_code and the configured
  // redirect. In the body the code is percent-encoded ("&" as %26, "=" as %3D), while the
  // signature takes it raw.
  EXPECT_EQ(buildTokenRequestBody("", "", "abc", "SEC"),
            "client_id=CID&grant_type=authorization_code&redirect_uri=http://r.example/cb&code=abc&client_secret=" +
                FakeMarketplace::sha1UpperHex(
                    "SECclient_idCIDcodeabcgrant_typeauthorization_coderedirect_urihttp://r.example/cbSEC"));
  // A code that carries further parameters is signed as it is and sent whole.
  EXPECT_EQ(buildTokenRequestBody("refresh", "http://x/", "a1&from=pc", "SEC"),
            "client_id=CID&grant_type=refresh&redirect_uri=http://x/&code=a1%26from%3Dpc&client_secret=" +
                FakeMarketplace::sha1UpperHex("SECclient_idCIDcodea1&from=pcgrant_typerefreshredirect_urihttp://x/SEC"));
}

TEST_F(OAuthClient, AuthorizeUrlCarriesTheConfigurationAndAFreshState) {
  configureOAuthClient("CID", "SEC", "http://r.example/cb", "", "");
  std::set<std::string> states;
  for (int i = 0; i < 3; ++i) {
    // Each call stores its new state in gAuthorizeState and the whole URL in gAuthorizeUrl.
    const std::string url = buildAuthorizeUrl();
    const std::string state = gAuthorizeState.get();
    SCOPED_TRACE(url);
    // 128 random bits: a page that sends the browser to the redirect address cannot guess them.
    EXPECT_EQ(state.size(), 32u);
    // 32 hex digits at 4 bits each make the 128 bits; lower-case letters would fail.
    EXPECT_EQ(state.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    states.insert(state);
    // Parameters come in fixed order: client_id, state, response_type, redirect_uri, display,
    // scope.
    EXPECT_EQ(url, "http://" + marketplaceHosts().openApiHost + "/oauth2/authorize?client_id=CID&state=" + state +
                       "&response_type=code&redirect_uri=http://r.example/cb&display=pc&scope=all");
    EXPECT_EQ(gAuthorizeUrl.get(), url);
  }
  EXPECT_EQ(states.size(), 3u);  // a new one for every authorisation
}

TEST_F(OAuthClient, ExchangeTakesTheCodeAfterTheLastMarker) {
  std::string sentCode;
  // The route records the form's code field and always answers with all three tokens, so each case
  // depends only on the code taken.
  fake->route("openapi", "POST", "/oauth2/accesstoken", [&](const RecordedRequest& request) {
    for (const auto& [name, value] : parseFormText(request.body)) {
      if (name == "code") sentCode = value;
    }
    return FakeResponse::text("{\"access_token\":\"AT\",\"refresh_token\":\"RT\",\"openid\":\"OID\"}");
  });
  // Going by the cases, the code is everything after the last "&code=":
  // "&code=X&code=AB12&from=pc" gives "AB12&from=pc". A text with no "&code=", such as
  // "?code=AB12&state=1" or a bare "AB12", is sent whole.
  const struct {
    std::string text;
    std::string code;
  } cases[] = {
      {"http://cb.example/?state=1&code=AB12", "AB12"},
      {"http://cb.example/?state=1&code=X&code=AB12&from=pc", "AB12&from=pc"},
      {"http://cb.example/?code=AB12&state=1", "http://cb.example/?code=AB12&state=1"},
      {"AB12", "AB12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Cleared each time, so a request that never reached the fake cannot pass on an earlier case's
    // code.
    sentCode.clear();
    EXPECT_TRUE(exchangeAuthCode(c.text));
    EXPECT_EQ(sentCode, c.code);
    EXPECT_EQ(gOpenId.get(), "OID");
    EXPECT_EQ(gAccessToken.get(), "AT");
    EXPECT_EQ(gRefreshToken.get(), "RT");
  }
  const RecordedRequest last = fake->requestsTo("openapi", "/oauth2/accesstoken").back();
  // The exchange posts with an empty query, so the target ends in "?".
  EXPECT_EQ(last.target, "/oauth2/accesstoken?");
  EXPECT_EQ(last.method, "POST");
}

// Starts from a saved open id and token to show that both are overwritten.
TEST_F(OAuthClient, ExchangeOverwritesTokensWithWhatTheReplyGave) {
  configureOAuthClient(fake->client().clientId, fake->client().appSecret, fake->client().redirectUri, "old-id",
                       "old-token");
  fake->route("openapi", "POST", "/oauth2/accesstoken", [](const RecordedRequest&) {
    return FakeResponse::text("{\"access_token\":\"AT2\"}");
  });
  // A reply with only access_token is a failure, yet that token is stored, and the open id, absent
  // from the reply, becomes empty.
  EXPECT_FALSE(exchangeAuthCode("c"));
  EXPECT_EQ(gOpenId.get(), "");
  EXPECT_EQ(gAccessToken.get(), "AT2");

  // A dropped connection gives no reply, and both tokens are emptied.
  fake->route("openapi", "POST", "/oauth2/accesstoken", [](const RecordedRequest&) { return FakeResponse::drop(); });
  EXPECT_FALSE(exchangeAuthCode("c"));
  EXPECT_EQ(gAccessToken.get(), "");
  EXPECT_EQ(gRefreshToken.get(), "");
}

TEST_F(OAuthClient, FakeMarketplaceRefusesAnUnknownCode) {
  // The fake's own token route refuses a code it never issued, so no open id is stored.
  EXPECT_FALSE(exchangeAuthCode("not-a-code"));
  EXPECT_EQ(gOpenId.get(), "");
}

}  // namespace
