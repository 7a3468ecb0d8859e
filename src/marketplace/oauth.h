#pragma once
#include <string>
#include <string_view>

#include "marketplace/read_status.h"
#include "util/shared.h"

// The program as an OAuth2 client of the open API (authorisation-code grant). The configuration is
// set once at start-up; the tokens come from the saved login or from exchanging a code.

// OAuthClientConfig: the registered client id (also the open API's appKey), the application secret
// that wraps every signed text, and the registered redirect address.
extern SharedText gClientId;
extern SharedText gAppSecret;
extern SharedText gRedirectUri;
// OAuthTokens: openid of the logged-in user, access token, refresh token (kept, never used).
extern SharedText gOpenId;
extern SharedText gAccessToken;
extern SharedText gRefreshToken;
// The last authorisation-page address built, and the state it carries: a code handed back to the
// redirect address counts only with this state.
extern SharedText gAuthorizeUrl;
extern SharedText gAuthorizeState;

struct OAuthClientConfig {
  std::string clientId;
  std::string appSecret;
  std::string redirectUri;
};

// The configuration from the settings "client-id", "app-secret" and "redirect-uri". Nothing is
// built in: a fresh install has to be given them in settings.ini.
OAuthClientConfig loadOAuthClientConfig();

// Stores the configuration and takes the given openid and access token as the current tokens.
void configureOAuthClient(std::string_view clientId, std::string_view appSecret,
                          std::string_view redirectUri, std::string_view openId,
                          std::string_view accessToken);

// The authorisation-page address for the quick login; also kept in gAuthorizeUrl. Each call draws a
// fresh random state (kept in gAuthorizeState; empty, and so matching no answer, when the system's
// random source fails). The client id travels as client_id.
std::string buildAuthorizeUrl();

// Takes the code out of `text` (what follows its last "&code=", else the whole text), exchanges it
// for tokens and stores them (all three overwritten, also with empty values). True when an openid
// came back; `outcome`, when given, says whether an answer came at all.
bool exchangeAuthCode(std::string_view text, ReadStatus* outcome = nullptr);

// The token request form. An empty grant type is "authorization_code"; an empty redirect address is
// gRedirectUri. client_secret is the upper-case SHA-1 of secret + the four parameters sorted by name
// (name and raw value run together) + secret.
std::string buildTokenRequestBody(std::string_view grantType, std::string_view redirectUri,
                                  std::string_view code, std::string_view secret);

// Copies the current openid and access token out.
void getOAuthTokens(std::string& openId, std::string& accessToken);
void getOAuthTokens(SharedText& openId, SharedText& accessToken);
