/*
 * Returns the marketplace client to its starting state in one call, so nothing from an earlier
 * login or test case carries into the next. The hosts are re-read from the settings rather than
 * emptied.
 */
#include "marketplace/marketplace_globals.h"

#include "marketplace/hosts.h"
#include "marketplace/oauth.h"
#include "marketplace/read_status.h"
#include "marketplace/saved_login.h"
#include "marketplace/user_profile.h"
#include "marketplace/web_client.h"

void resetMarketplaceGlobals() {
  gClientId.reset();
  gAppSecret.reset();
  gRedirectUri.reset();
  gOpenId.reset();
  gAccessToken.reset();
  gRefreshToken.reset();
  gAuthorizeUrl.reset();
  gAuthorizeState.reset();
  gSavedOpenId.reset();
  gSavedAccessToken.reset();
  gSessionCookies.reset();
  gNoWebSession.reset();
  resetLoginEnded();
  gUserProfile.reset();
  reloadMarketplaceHosts();
}
