/*
 * Checks how a seller profile is built. readUserProfile merges two JSON replies and derives the
 * user id from the shop link, and fetchPicture refuses non-HTTP addresses. loadUserProfile fills
 * the shared gUserProfile from the fake marketplace. signIn has to run before loading, because the
 * profile requests carry the session. Setting gAccessToken to empty afterwards shows the profile
 * emptied again, and the avatar tests swap the avatar route to probe the picture cap of
 * kPictureCap bytes.
 */
#include <gtest/gtest.h>

#include "fake_marketplace_helpers.h"
#include "marketplace/oauth.h"
#include "marketplace/user_profile.h"
#include "marketplace/web_client.h"

namespace {

TEST(UserProfileReading, UserIdIsWhatFollowsTheBaseDomain) {
  const std::string base = "{\"nickname\":\"小猪\",\"sex\":1,\"avatarPath\":\"http://a/1.png\"}";
  const struct {
    std::string shopLink, userId;
  } cases[] = {
      {"http://shop.zbj.com/13467890", "13467890"},
      {"http://shop.zbj.com/13467890/", "13467890/"},
      {"http://shop.example.com/13467890", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shopLink);
    // The second reply is built around the case's link, and the third argument is the base domain
    // that decides which links yield an id. The category array comes back joined by commas, and
    // the numeric sex 1 comes back as the string "1".
    const UserProfile p = readUserProfile(
        base, "{\"shopLink\":\"" + c.shopLink + "\",\"categoryList\":[\"品牌设计\",\"UI设计\"],\"levelName\":\"猪一戒\"}",
        "zbj.com");
    EXPECT_EQ(p.userId, c.userId);
    EXPECT_EQ(p.nickname, "小猪");
    EXPECT_EQ(p.sex, "1");
    EXPECT_EQ(p.categoryList, "品牌设计,UI设计");
  }
}

TEST(UserProfileReading, PicturesOnlyOverHttpAndUnderTheCap) {
  // Local-file, FTP and empty addresses each give an empty picture.
  EXPECT_EQ(fetchPicture("file:///etc/passwd"), "");
  EXPECT_EQ(fetchPicture("ftp://example.com/a.png"), "");
  EXPECT_EQ(fetchPicture(""), "");
}

using UserProfileLoading = FakeMarketplaceTest;

TEST_F(UserProfileLoading, FillsFromBothRepliesAndTheAvatar) {
  signIn();
  gWebClient.loadUserProfile();
  const UserProfile p = gUserProfile.get();
  EXPECT_EQ(p.nickname, "八戒设计工作室");
  EXPECT_EQ(p.userName, "demo_seller");
  EXPECT_EQ(p.levelName, "猪六戒");
  EXPECT_EQ(p.brandname, "八戒设计");
  EXPECT_EQ(p.categoryList, "品牌设计,网站建设,UI设计");
  EXPECT_EQ(p.shopLink, "http://shop.zbj.com/13467890");
  EXPECT_EQ(p.userId, "13467890");
  EXPECT_EQ(p.avatarPicture, loadFixture("avatar/13467890.png"));
  // The picture address came from a reply: fetched without the session.
  const RecordedRequest avatar = fake->requestsTo("avatar").back();
  EXPECT_FALSE(avatar.hasHeader("Cookie"));

  // A refused token empties a filled profile field by field.
  gAccessToken.set("");
  gWebClient.loadUserProfile();
  const UserProfile empty = gUserProfile.get();
  EXPECT_EQ(empty.nickname, "");
  EXPECT_EQ(empty.levelName, "");
  EXPECT_EQ(empty.userId, "");
  EXPECT_EQ(empty.avatarPicture, "");
}

TEST_F(UserProfileLoading, AnOversizedAvatarIsCutOffWhileItStreamsAndIsNoPicture) {
  signIn();
  // No length announced and more than the body cap of a page: only counting bytes as they come
  // stops it at the picture cap.
  fake->route("avatar", "GET", "/avatar/13467890/middle.png", [](const RecordedRequest&) {
    // rawBytes sends the status and headers and then 64 MB (64 << 20) of body.
    return FakeResponse::rawBytes("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n",
                                  std::size_t{64} << 20);
  });
  gWebClient.loadUserProfile();
  EXPECT_EQ(gUserProfile.get().avatarPicture.size(), 0u);
  // The failed picture does not keep the rest of the profile from loading.
  EXPECT_EQ(gUserProfile.get().userId, "13467890");
  // The cap plus what socket buffers hold, far below the 64 MB offered.
  EXPECT_LT(fake->rawBytesSent(), std::size_t{16} << 20);

  // The next two routes bracket the cap. One byte over gives an empty picture, while exactly
  // kPictureCap bytes is kept whole, so the limit is inclusive.
  fake->route("avatar", "GET", "/avatar/13467890/middle.png", [](const RecordedRequest&) {
    return FakeResponse::text(std::string(kPictureCap + 1, 'x'), "image/png");
  });
  gWebClient.loadUserProfile();
  EXPECT_EQ(gUserProfile.get().avatarPicture.size(), 0u);
  fake->route("avatar", "GET", "/avatar/13467890/middle.png", [](const RecordedRequest&) {
    return FakeResponse::text(std::string(kPictureCap, 'x'), "image/png");
  });
  gWebClient.loadUserProfile();
  EXPECT_EQ(gUserProfile.get().avatarPicture.size(), kPictureCap);
}

}  // namespace
