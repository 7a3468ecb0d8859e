/*
 * Checks how marketplace URLs are built from host roles: the scheme each role gets, that every
 * default host ends in the base domain, and that overridden settings reach the hosts only after
 * they are reloaded.
 */
#include <gtest/gtest.h>

#include "marketplace/hosts.h"
#include "util/settings.h"

namespace {

class Hosts : public ::testing::Test {
 protected:
  // Overrides are dropped and hosts reloaded, so later tests see the defaults again.
  void TearDown() override {
    clearSettingOverrides();
    reloadMarketplaceHosts();
  }
};

TEST_F(Hosts, SchemePerRoleAndSettingsOverrideTheDefaults) {
  // Starts from the defaults whatever an earlier test left behind.
  clearSettingOverrides();
  reloadMarketplaceHosts();
  const MarketplaceHosts defaults = defaultMarketplaceHosts();
  EXPECT_EQ(marketplaceUrl(HostRole::openApi, "/router"), "http://" + defaults.openApiHost + "/router");
  EXPECT_EQ(marketplaceUrl(HostRole::login, "/login/verify?seed=1"), "https://" + defaults.loginHost + "/login/verify?seed=1");
  EXPECT_EQ(marketplaceUrl(HostRole::wallet, "/"), "https://" + defaults.walletHost + "/");
  for (HostRole role : kAllHostRoles) {
    // login and wallet are the roles on https; every other role must be plain http.
    if (role == HostRole::login || role == HostRole::wallet) continue;
    EXPECT_EQ(hostScheme(role), "http");
  }
  // Every host lies in the base domain, which the shop link's user id depends on.
  for (HostRole role : kAllHostRoles) {
    const std::string& host = defaults.host(role);
    // Compares the host's last characters, as many as the domain has: "uc.example.test" against
    // "example.test" compares its last 12.
    EXPECT_EQ(host.substr(host.size() - defaults.baseDomain.size()), defaults.baseDomain) << host;
  }

  // One host and the base domain are overridden.
  overrideSetting("user-centre-host", "uc.example.test");
  overrideSetting("base-domain", "example.test");
  EXPECT_EQ(marketplaceHosts().userCentreHost, defaults.userCentreHost);  // kept until reloaded
  reloadMarketplaceHosts();
  EXPECT_EQ(marketplaceUrl(HostRole::userCentre, "/fav"), "http://uc.example.test/fav");
  EXPECT_EQ(marketplaceHosts().baseDomain, "example.test");
  // shopHost had no override, so it keeps its default even though the base domain changed.
  EXPECT_EQ(marketplaceHosts().shopHost, defaults.shopHost);
}

}  // namespace
