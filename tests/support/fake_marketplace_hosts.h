#pragma once
#include <map>
#include <string>

#include "marketplace/hosts.h"

// The host of each role as the client's settings give them, for starting a FakeMarketplace that
// answers every address the client builds. (Header-only: test_support itself doesn't link the
// marketplace library; the test programs that include this do.)
inline std::map<std::string, std::string> fakeMarketplaceHosts() {
  const MarketplaceHosts hosts = marketplaceHosts();
  return {{"openapi", hosts.openApiHost}, {"login", hosts.loginHost},   {"usercentre", hosts.userCentreHost},
          {"mobile", hosts.mobileHost},   {"credit", hosts.creditHost}, {"shop", hosts.shopHost},
          {"home", hosts.homeHost},       {"task", hosts.taskHost},     {"avatar", hosts.avatarHost},
          {"wallet", hosts.walletHost},   {"mainsite", hosts.mainSiteHost}};
}
