#pragma once
#include <array>
#include <string>
#include <string_view>

// Host names of the marketplace by role. Every address the program builds is one of these hosts
// and a path. Each host comes from the settings file (section "设置" of settings.ini) with the live
// marketplace as the default; tests and the demo keep these names and redirect them with the
// "connect-to" setting instead.

enum class HostRole {
  openApi,     // open API: /oauth2/authorize, /oauth2/accesstoken, /router
  login,       // web login /login/dologin/ and captcha /login/verify
  userCentre,  // chat pages, favourites, visitors, duty state, wallet balance
  mobile,      // mobile site: shop search, task pages, mobile login
  credit,      // credit-check pages
  shop,        // shop pages: host, "/", user id
  home,        // users' home pages: host, "/", user id
  task,        // task pages and task category pages
  avatar,      // avatar pictures
  wallet,      // wallet page opened in the browser
  mainSite,    // category page of the built-in category table
};

inline constexpr std::array<HostRole, 11> kAllHostRoles = {
    HostRole::openApi, HostRole::login,  HostRole::userCentre, HostRole::mobile,
    HostRole::credit,  HostRole::shop,   HostRole::home,       HostRole::task,
    HostRole::avatar,  HostRole::wallet, HostRole::mainSite};

struct MarketplaceHosts {
  std::string openApiHost;
  std::string loginHost;
  std::string userCentreHost;
  std::string mobileHost;
  std::string creditHost;
  std::string shopHost;
  std::string homeHost;
  std::string taskHost;
  std::string avatarHost;
  std::string walletHost;
  std::string mainSiteHost;
  // The domain all hosts share; a shop link ends with it, "/" and the user id.
  std::string baseDomain;

  const std::string& host(HostRole role) const;
};

// The hosts of the live marketplace.
MarketplaceHosts defaultMarketplaceHosts();

// The settings key that names the host of a role ("open-api-host", ...), and of the base domain.
std::string_view hostSettingKey(HostRole role);
inline constexpr std::string_view kBaseDomainSettingKey = "base-domain";

// The hosts as the settings give them now.
MarketplaceHosts loadMarketplaceHosts();

// The process's hosts: read from the settings on first use and then kept. A copy, so a worker
// never reads while `reloadMarketplaceHosts` replaces them.
MarketplaceHosts marketplaceHosts();
void reloadMarketplaceHosts();

// "http" or "https" for a role.
std::string_view hostScheme(HostRole role);

// Scheme, "://", the role's host and the path (which starts with "/" and may carry a query).
std::string marketplaceUrl(HostRole role, std::string_view pathAndQuery);
