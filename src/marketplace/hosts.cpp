/*
 * Keeps the host name used for each marketplace role and builds URLs from those names.
 * loadMarketplaceHosts starts from built-in defaults and overrides each role from the settings.
 * The result is cached in a Shared value on first use, read by marketplaceHosts and replaced by
 * reloadMarketplaceHosts, so changed settings take effect only after a reload.
 */
#include "marketplace/hosts.h"

#include "util/settings.h"
#include "util/shared.h"

namespace {

Shared<MarketplaceHosts>& cachedHosts() {
  // This is a function-local static, so the settings are read on the first call rather than at
  // program start.
  static Shared<MarketplaceHosts> hosts(loadMarketplaceHosts());
  return hosts;
}

// One switch serves both the const host() lookup and the writing loop in loadMarketplaceHosts.
// Called with a const object, it yields a pointer to const.
template <class Hosts>
auto* field(Hosts& hosts, HostRole role) {
  switch (role) {
    case HostRole::openApi: return &hosts.openApiHost;
    case HostRole::login: return &hosts.loginHost;
    case HostRole::userCentre: return &hosts.userCentreHost;
    case HostRole::mobile: return &hosts.mobileHost;
    case HostRole::credit: return &hosts.creditHost;
    case HostRole::shop: return &hosts.shopHost;
    case HostRole::home: return &hosts.homeHost;
    case HostRole::task: return &hosts.taskHost;
    case HostRole::avatar: return &hosts.avatarHost;
    case HostRole::wallet: return &hosts.walletHost;
    case HostRole::mainSite: return &hosts.mainSiteHost;
  }
  // A role value outside the enum falls back to the main site host.
  return &hosts.mainSiteHost;
}

}  // namespace

const std::string& MarketplaceHosts::host(HostRole role) const {
  return *field(*this, role);
}

MarketplaceHosts defaultMarketplaceHosts() {
  MarketplaceHosts h;
  h.openApiHost = "openapi.zbj.com";
  h.loginHost = "login.zbj.com";
  h.userCentreHost = "u.zbj.com";
  h.mobileHost = "m.zbj.com";
  h.creditHost = "credit.zbj.com";
  h.shopHost = "shop.zbj.com";
  h.homeHost = "home.zbj.com";
  h.taskHost = "task.zbj.com";
  h.avatarHost = "avatar.zbj.com";
  h.walletHost = "wallet.zbj.com";
  h.mainSiteHost = "www.zbj.com";
  h.baseDomain = "zbj.com";
  return h;
}

std::string_view hostSettingKey(HostRole role) {
  switch (role) {
    case HostRole::openApi: return "open-api-host";
    case HostRole::login: return "login-host";
    case HostRole::userCentre: return "user-centre-host";
    case HostRole::mobile: return "mobile-host";
    case HostRole::credit: return "credit-host";
    case HostRole::shop: return "shop-host";
    case HostRole::home: return "home-host";
    case HostRole::task: return "task-host";
    case HostRole::avatar: return "avatar-host";
    case HostRole::wallet: return "wallet-host";
    case HostRole::mainSite: return "main-site-host";
  }
  return "";
}

MarketplaceHosts loadMarketplaceHosts() {
  MarketplaceHosts hosts = defaultMarketplaceHosts();
  for (HostRole role : kAllHostRoles) {
    // Each role's setting is read with its current default as the fallback, so a missing setting
    // keeps the built-in name.
    std::string* value = field(hosts, role);
    *value = getSetting(std::string(hostSettingKey(role)), *value);
  }
  // The base domain is not a HostRole, so it is read separately with the same default rule.
  hosts.baseDomain = getSetting(std::string(kBaseDomainSettingKey), hosts.baseDomain);
  return hosts;
}

// Returns a copy, so a later reload does not change hosts that a caller already holds.
MarketplaceHosts marketplaceHosts() { return cachedHosts().get(); }

void reloadMarketplaceHosts() { cachedHosts().set(loadMarketplaceHosts()); }

std::string_view hostScheme(HostRole role) {
  // Only the login and wallet roles use https; every other role gets http.
  return role == HostRole::login || role == HostRole::wallet ? "https" : "http";
}

std::string marketplaceUrl(HostRole role, std::string_view pathAndQuery) {
  std::string url(hostScheme(role));
  url += "://";
  url += marketplaceHosts().host(role);
  url += pathAndQuery;
  return url;
}
