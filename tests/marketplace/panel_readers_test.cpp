/*
 * Tests for the parsers behind the user-centre panels: wallet balance, favourites, task list, live
 * visitors and duty switch replies, plus the paths for favourites and duty switching. Page
 * fixtures are fed to the parsers after conversion to GBK, and the tests check which entries are
 * kept, which are skipped and what empty or foreign pages give.
 */
#include "marketplace/panel_readers.h"

#include <gtest/gtest.h>

#include "support/fake_marketplace.h"
#include "util/encoding.h"

namespace {

// Fixtures are stored as UTF-8 and converted with utf8ToGbk before parsing.
std::string fixturePage(std::string_view path) { return utf8ToGbk(loadFixture(path)); }

}  // namespace

// The balance keeps its quotes, as in "\"1280.50\"". A status of "0" or an empty answer gives an
// empty string.
TEST(WalletBalanceTest, AmountOnlyWhenTheAnswerReportsSuccess) {
  EXPECT_EQ(parseWalletBalance(fixturePage("usercentre/pay/getUserYJFBalance.json")), "\"1280.50\"");
  EXPECT_EQ(parseWalletBalance("{\"status\":\"0\",\"msg\":\"\\u672a\\u767b\\u5f55\",\"data\":{\"amount\":\"0\"}}"), "");
  EXPECT_EQ(parseWalletBalance(""), "");
}

TEST(FavouritesTest, ReadsEntriesWithTheirLinks) {
  // The vector starts with seven entries to show that parsing replaces its content rather than
  // appending to it.
  std::vector<FavouriteEntry> entries(7);
  EXPECT_EQ(parseFavourites(fixturePage("usercentre/fav.html"), entries), "3");
  ASSERT_EQ(entries.size(), 2u);  // the part before the first entry and the one without a nickname add none

  const FavouriteEntry& shop = entries[0];
  EXPECT_EQ(shop.nickname, "青竹设计");
  EXPECT_EQ(shop.uid, "20461234");
  EXPECT_EQ(shop.avatarUrl, "http://avatar.zbj.com/020/46/12/200x200_avatar_34.jpg");
  EXPECT_EQ(shop.info, "");  // "重庆 | 平面设计" holds " |"
  EXPECT_EQ(shop.serviceText, "企业LOGO设计");
  EXPECT_EQ(shop.servicePictureUrl, "http://t5.zbj.com/img/service/1183.jpg");
  EXPECT_EQ(shop.link, "http://shop.zbj.com/20461234");

  const FavouriteEntry& home = entries[1];
  EXPECT_EQ(home.nickname, "老王火锅");
  EXPECT_EQ(home.info, "专注火锅二十年");
  EXPECT_EQ(home.serviceText, "");
  EXPECT_EQ(home.link, "http://home.zbj.com/13579246");
}

TEST(FavouritesTest, KindsSelectTheirPagesAndAMissingListGivesNoEntries) {
  // Kinds 2 and 3 get their own pages. Kind 4 gives the same path as kind 1.
  EXPECT_EQ(favouritesPath(1), "/fav?_t=1473689186544");
  EXPECT_EQ(favouritesPath(2), "/fav/index-type-2?_t=1473689186544");
  EXPECT_EQ(favouritesPath(3), "/fav/index-type-3?_t=1473689186544");
  EXPECT_EQ(favouritesPath(4), favouritesPath(1));

  // A page without the list returns an empty string and also empties the entries passed in.
  std::vector<FavouriteEntry> entries(1);
  EXPECT_EQ(parseFavourites("<html>请登录</html>", entries), "");
  EXPECT_TRUE(entries.empty());
}

TEST(TaskListTest, ReadsTasksWithTitlesAndCleansTheReward) {
  const auto items = parseTaskList(fixturePage("task/t-logosj.html"));
  ASSERT_EQ(items.size(), 2u);  // the head row and the advert row have no title
  EXPECT_EQ(items[0].title, "火锅店LOGO设计");
  EXPECT_EQ(items[0].link, "http://task.zbj.com/12345678/");
  EXPECT_EQ(items[0].description, "为新开的火锅店设计LOGO，要求简洁大气，体现重庆特色");
  EXPECT_EQ(items[0].reward, "800");
  EXPECT_EQ(items[0].remaining, "5");
  EXPECT_EQ(items[1].title, "茶叶包装盒设计");
  EXPECT_EQ(items[1].reward, "1500");  // "&YEN;" goes too: letter case is ignored
  EXPECT_EQ(items[1].remaining, "12");

  EXPECT_TRUE(parseTaskList("<html><body>页面不存在</body></html>").empty());
}

// The count covers every visitor, including the anonymous one that skipping leaves out. With
// skipping off, that row appears at index 1 as kAnonymousVisitor.
TEST(LiveVisitorsTest, CountsEveryVisitorAndSkipsAnonymousRowsOnRequest) {
  const std::string answer = fixturePage("usercentre/zbjdata/index-page-1.json");
  const LiveVisitors skipping = parseLiveVisitors(answer, true);
  EXPECT_EQ(skipping.count, 3);
  ASSERT_EQ(skipping.rows.size(), 2u);
  EXPECT_EQ(skipping.rows[0].visitInfo, "lisa2016");
  EXPECT_EQ(skipping.rows[0].visitTime, "14:03:07");
  EXPECT_EQ(skipping.rows[0].position, "百度搜索");
  EXPECT_EQ(skipping.rows[0].pageName, "店铺首页");
  EXPECT_EQ(skipping.rows[0].pageUrl, "http://shop.zbj.com/13467890/");
  EXPECT_EQ(skipping.rows[1].visitInfo, "老王火锅");

  const LiveVisitors all = parseLiveVisitors(answer, false);
  ASSERT_EQ(all.rows.size(), 3u);
  EXPECT_EQ(all.rows[1].visitInfo, kAnonymousVisitor);

  // A page that is not the expected answer gives a count of 0 and no rows.
  const LiveVisitors none = parseLiveVisitors("<html>error</html>", false);
  EXPECT_EQ(none.count, 0);
  EXPECT_TRUE(none.rows.empty());
}

TEST(DutyTest, MessageIsTheChineseOfTheAnswer) {
  EXPECT_EQ(parseDutyReply(loadFixture("usercentre/duty/on-duty.jsonp")), "切换成功，您已上班");
  EXPECT_EQ(parseDutyReply("cb({\"status\":0,\"msg\":\"\\u672a\\u767b\\u5f55\"})\r\n"), "未登录\r\n");
  EXPECT_EQ(parseDutyReply(""), "");
  // The on path uses t-1 and the off path t-2, with the uid placed in the path. Each has its own
  // fixed query.
  EXPECT_EQ(dutySwitchPath(true, "13467890"),
            "/duty/ModeDutyState-t-1-uid-13467890?jsonpcallback=jQuery17108966106204375113_1480793333227"
            "&_=1480794125122");
  EXPECT_EQ(dutySwitchPath(false, "13467890"),
            "/duty/ModeDutyState-t-2-uid-13467890?jsonpcallback=jQuery17108966106204375113_1480793333228"
            "&_=1480794126094");
}
