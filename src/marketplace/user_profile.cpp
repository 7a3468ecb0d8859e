#include "marketplace/user_profile.h"

#include "marketplace/hosts.h"
#include "marketplace/open_api.h"
#include "marketplace/web_client.h"
#include "net/http_request.h"
#include "net/url_parts.h"
#include "script/json_object.h"
#include "util/text.h"

Shared<UserProfile> gUserProfile;

UserProfile readUserProfile(std::string_view baseInfoReply, std::string_view shopInfoReply,
                            std::string_view baseDomain) {
  UserProfile profile;
  JsonObject json;
  json.parse(baseInfoReply);
  profile.nickname = json.getValueByPath("nickname");
  profile.avatarPath = json.getValueByPath("avatarPath");
  profile.userName = json.getValueByPath("userName");
  profile.mobile = json.getValueByPath("mobile");
  profile.userEmail = json.getValueByPath("userEmail");
  profile.sex = json.getValueByPath("sex");

  json.clear();
  json.parse(shopInfoReply);
  profile.levelName = json.getValueByPath("levelName");
  profile.shopLink = json.getValueByPath("shopLink");
  profile.brandname = json.getValueByPath("brandname");
  profile.categoryList = json.getValueByPath("categoryList");
  profile.userId = extractAfterLast(profile.shopLink, std::string(baseDomain) + "/");
  return profile;
}

std::string fetchPicture(std::string_view url, std::size_t cap) {
  if (!isHttpUrl(url)) return {};
  HttpRequestArgs args;
  args.url = std::string(url);
  args.maxBodyBytes = cap;  // the transfer ends at the cap, before the bytes pile up
  return sendHttpRequest(args);
}

ReadStatus WebClient::loadUserProfile() {
  // A base info that did not come leaves the profile empty at once: the shop info would only wait
  // out the same silence, and a profile without its names is no seller's.
  const MarketplaceAnswer baseInfo = fetchUserBaseInfo("3");
  if (!baseInfo.ok()) {
    gUserProfile.set(UserProfile{});
    return baseInfo.status;
  }
  UserProfile profile = readUserProfile(baseInfo.text, {}, marketplaceHosts().baseDomain);
  const std::string avatar = fetchPicture(profile.avatarPath);
  const MarketplaceAnswer shopInfo = fetchShopInfo();
  profile = readUserProfile(baseInfo.text, shopInfo.text, marketplaceHosts().baseDomain);
  profile.avatarPicture = avatar;
  gUserProfile.set(std::move(profile));
  return shopInfo.status;
}
