/*
 * Holds the OAuth client configuration and tokens as shared program-wide texts and runs the
 * authorisation-code flow against the open-API host. buildAuthorizeUrl draws a state and builds
 * the address the user opens. The code that comes back goes to exchangeAuthCode, which signs a
 * token request with buildTokenRequestBody and stores the openid and tokens from the JSON reply.
 * configureOAuthClient has to run first, because both builders read the client id, redirect
 * address and secret from the globals.
 */
#include "marketplace/oauth.h"

#include "marketplace/hosts.h"
#include "marketplace/open_api.h"
#include "marketplace/web_client.h"
#include "net/http_request.h"
#include "script/json_object.h"
#include "util/digest.h"
#include "util/encoding.h"
#include "util/random.h"
#include "util/settings.h"
#include "util/text.h"

SharedText gClientId;
SharedText gAppSecret;
SharedText gRedirectUri;
SharedText gOpenId;
SharedText gAccessToken;
SharedText gRefreshToken;
SharedText gAuthorizeUrl;
SharedText gAuthorizeState;

OAuthClientConfig loadOAuthClientConfig() {
  return {getSetting("client-id", ""), getSetting("app-secret", ""), getSetting("redirect-uri", "")};
}

void configureOAuthClient(std::string_view clientId, std::string_view appSecret,
                          std::string_view redirectUri, std::string_view openId,
                          std::string_view accessToken) {
  gClientId.set(std::string(clientId));
  gAppSecret.set(std::string(appSecret));
  gRedirectUri.set(std::string(redirectUri));
  gOpenId.set(std::string(openId));
  gAccessToken.set(std::string(accessToken));
}

std::string buildAuthorizeUrl() {
  // The state is what ties the code handed back to this request: a page that sends the browser to
  // the redirect address with a code of its own cannot know it.
  const std::string state = randomHex(16);
  gAuthorizeState.set(state);
  std::string url = marketplaceUrl(HostRole::openApi, "/oauth2/authorize?client_id=");
  url += gClientId.get();
  url += "&state=";
  url += state;
  url += "&response_type=code&redirect_uri=";
  url += gRedirectUri.get();
  url += "&display=pc&scope=all";
  gAuthorizeUrl.set(url);
  return url;
}

std::string buildTokenRequestBody(std::string_view grantType, std::string_view redirectUri,
                                  std::string_view code, std::string_view secret) {
  // Empty arguments fall back so that exchangeAuthCode can pass only the code and the secret. The
  // redirect address then is the same gRedirectUri that buildAuthorizeUrl put into the
  // authorisation address.
  const std::string grant = grantType.empty() ? std::string("authorization_code") : std::string(grantType);
  const std::string redirect = redirectUri.empty() ? gRedirectUri.get() : std::string(redirectUri);
  const std::string clientId = gClientId.get();

  // The four parameters are appended already in name order (client_id, code, grant_type,
  // redirect_uri), so no sort is needed. Their raw values are signed, not the encoded ones.
  std::string signedText(secret);
  signedText += "client_id";
  signedText += clientId;
  signedText += "code";
  signedText += code;
  signedText += "grant_type";
  signedText += grant;
  signedText += "redirect_uri";
  signedText += redirect;
  signedText += secret;

  // The code comes from a reply or the browser's address: only its form-breaking bytes are encoded.
  return "client_id=" + clientId + "&grant_type=" + grant + "&redirect_uri=" + redirect +
         "&code=" + encodeFormValue(code) + "&client_secret=" + sha1Hex(signedText);
}

bool exchangeAuthCode(std::string_view text, ReadStatus* outcome) {
  // With "x?state=s&code=ab12" the code is "ab12"; a bare "ab12" is taken whole.
  const std::string code =
      containsText(text, "&code=") ? extractAfterLast(text, "&code=") : std::string(text);
  HttpRequestArgs args;
  args.url = marketplaceUrl(HostRole::openApi, "/oauth2/accesstoken?");
  args.method = 1;
  args.bodyText = buildTokenRequestBody("", "", code, gAppSecret.get());
  // The reply is turned into GBK before parsing, as callOpenApi does with its replies.
  const std::string reply = utf8ToGbk(sendHttpRequest(args));
  // The outcome reflects only the HTTP status. A reply that parses but holds no openid still
  // reports its status, and only the return value shows the difference.
  if (outcome) *outcome = statusOfHttpCode(args.status);

  JsonObject json;
  json.parse(reply);
  // An error reply or unparsable text stores empty values here, which leaves the client with no
  // tokens.
  gOpenId.set(json.getValueByPath("openid"));
  gRefreshToken.set(json.getValueByPath("refresh_token"));
  gAccessToken.set(json.getValueByPath("access_token"));
  return !gOpenId.get().empty();
}

void getOAuthTokens(std::string& openId, std::string& accessToken) {
  openId = gOpenId.get();
  accessToken = gAccessToken.get();
}

void getOAuthTokens(SharedText& openId, SharedText& accessToken) {
  openId.set(gOpenId.get());
  accessToken.set(gAccessToken.get());
}
