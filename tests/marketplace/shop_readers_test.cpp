/*
 * Checks the marketplace readers for shop search, servicer id lookup, credit reports and user home
 * pages against stored fixtures. fixturePage turns each fixture from UTF-8 into GBK before
 * parsing, while the expected fields are plain literals of this source. Several tests first fill
 * the output with stale values or oversized vectors. This shows which fields a parse overwrites,
 * which it clears and which it leaves alone.
 */
#include "marketplace/shop_readers.h"

#include <gtest/gtest.h>

#include "support/fake_marketplace.h"
#include "util/encoding.h"

namespace {

std::string fixturePage(std::string_view path) { return utf8ToGbk(loadFixture(path)); }

}  // namespace

TEST(ShopSearchTest, BodyCarriesTheKeywordAsEncodedUtf8) {
  // Every filter key is sent empty, next to fixed paging and type values. The keyword is
  // percent-encoded byte by byte from UTF-8: the space becomes %20, each Chinese character becomes
  // three %XX groups, and '-' and '.' stay as they are.
  EXPECT_EQ(buildShopSearchBody("LOGO 设计-v1.0"),
            "areaidfilter=&catalogidtreefilter=&cityfilter=&cityidfilter=&disfilter=&guaranteefilter=&keyword="
            "LOGO%20%E8%AE%BE%E8%AE%A1-v1.0"
            "&lat=&lon=&maxprice=&minprice=&page=0&pagesize=10&provincefilter=&sort=1&type=SHOP&typefilter="
            "&userfilter=");
}

TEST(ShopSearchTest, ReadsEveryListElementWhateverTheTotalSays) {
  // Starting with five entries shows that the vector is resized to the three list elements read,
  // not appended to.
  std::vector<ShopSearchResult> results(5);
  ASSERT_EQ(parseShopSearch(fixturePage("mobile/shop/asyShopList.json"), results), 3);
  ASSERT_EQ(results.size(), 3u);
  const ShopSearchResult& r = results[0];
  EXPECT_EQ(r.brandname, "青竹设计");
  EXPECT_EQ(r.userId, "20461234");
  EXPECT_EQ(r.level, "五钻");
  EXPECT_EQ(r.ability, "五钻");
  EXPECT_EQ(r.face, "http://avatar.zbj.com/020/46/12/200x200_avatar_34.jpg");
  EXPECT_EQ(r.faceUrl, r.face);
  EXPECT_EQ(r.latest90DayNum, "86");
  EXPECT_EQ(r.latest90DayAmount, "52300.00");
  EXPECT_EQ(r.provinceName, "重庆");
  EXPECT_EQ(r.cityName, "渝北区");
  EXPECT_EQ(r.nickname, "qingzhu_design");
  EXPECT_EQ(r.goodCommentRatio, "99.8%");
  EXPECT_EQ(r.serviceArea, "LOGO设计 VI设计 包装设计");
  EXPECT_EQ(r.userType, "1");
  EXPECT_EQ(results[2].brandname, "小鹿工作室");
}

TEST(ShopSearchTest, AnswerThatIsNotJsonGivesNothing) {
  std::vector<ShopSearchResult> results(2);
  // An answer that does not parse as JSON gives -1 and empties the vector, while valid JSON with
  // no list gives 0.
  EXPECT_EQ(parseShopSearch("<html>502 Bad Gateway</html>", results), -1);
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(parseShopSearch("{\"data\":{}}", results), 0);
}

TEST(ServicerIdTest, CutsTheIdOrNothing) {
  EXPECT_EQ(parseServicerId(fixturePage("credit/shop/CheckResult.json")), "20461234");
  EXPECT_EQ(parseServicerId("{\"status\":0,\"msg\":\"查无此人\"}"), "");
}

TEST(CreditReportTest, ReadsTheWholeReport) {
  CreditReport report;
  // The 1000 stale penalty rows must be replaced by the two rows found on the page.
  report.penalties.resize(1000);
  parseCreditReport(fixturePage("credit/shop/Searchresult.html"), "20461234", report);

  EXPECT_EQ(report.avatarUrl, "http://avatar.zbj.com/020/46/12/200x200_avatar_34.jpg");
  EXPECT_EQ(report.shopLink, "http://shop.zbj.com/20461234");
  EXPECT_EQ(report.abilityLevel, "猪八戒五钻");
  EXPECT_EQ(report.credit, "97.5");
  EXPECT_EQ(report.realNameStatus, "已认证");
  EXPECT_EQ(report.registeredAt, "2013-04-18");
  EXPECT_EQ(report.region, "重庆 渝北区");
  EXPECT_EQ(report.praiseRate, "99.8%");
  EXPECT_EQ(report.quality, "4.9");
  EXPECT_EQ(report.speed, "4.8");
  EXPECT_EQ(report.attitude, "5.0");

  EXPECT_EQ(report.guarantees.deposit, "5000.00元");
  EXPECT_EQ(report.guarantees.guarantee1, "保证完成");
  EXPECT_EQ(report.guarantees.guarantee2, "保证原创");
  EXPECT_EQ(report.guarantees.guarantee3, "保证准时");
  EXPECT_EQ(report.guarantees.guarantee4, "");  // shown grey, where its marker expects green
  EXPECT_EQ(report.guarantees.guarantee5, "保证维权");

  EXPECT_EQ(report.goodRatings.value1, "12");
  EXPECT_EQ(report.goodRatings.value4, "1620");
  EXPECT_EQ(report.neutralRatings.value1, "");  // three cells: the whole row stays empty
  EXPECT_EQ(report.badRatings.value3, "1");

  EXPECT_EQ(report.riskFirstColumn.refundCount, "3");
  EXPECT_EQ(report.riskSecondColumn.refundCount, "1.2");
  EXPECT_EQ(report.riskFirstColumn.refundRate, "0.15%");
  EXPECT_EQ(report.riskSecondColumn.refundRate, "0.40%");
  EXPECT_EQ(report.riskFirstColumn.penaltyCount, "0");
  EXPECT_EQ(report.riskSecondColumn.penaltyCount, "1");

  ASSERT_EQ(report.penalties.size(), 2u);
  EXPECT_EQ(report.penalties[0].firstCell, "2016-03-02");
  EXPECT_EQ(report.penalties[0].description, "延期交稿");
  EXPECT_EQ(report.penalties[0].greyText, "扣除信用分2分");
  EXPECT_EQ(report.penalties[1].firstCell, "");  // kept although its cells are missing
}

TEST(CreditReportTest, RiskRowWithoutTwoCellsKeepsWhatTheFiguresHeld) {
  CreditReport report;
  // The preset values show that a risk row with three cells leaves both columns as they were,
  // instead of clearing them.
  report.riskFirstColumn.disputeRate = "before";
  report.riskSecondColumn.disputeRate = "before2";
  parseCreditReport(fixturePage("credit/shop/Searchresult.html"), "20461234", report);
  EXPECT_EQ(report.riskFirstColumn.disputeRate, "before");  // that row has three cells
  EXPECT_EQ(report.riskSecondColumn.disputeRate, "before2");
}

TEST(CreditReportTest, PageWithoutItsMarkersLeavesOnlyTheShopLink) {
  CreditReport report;
  report.penalties.resize(1000);
  report.goodRatings.value1 = "old";
  report.guarantees.deposit = "old";
  // An empty page clears every field the reader fills, including the stale rating and deposit set
  // above, and empties the penalties. Only the shop link, built from the id alone, is filled.
  parseCreditReport("", "20461234", report);
  EXPECT_EQ(report.shopLink, "http://shop.zbj.com/20461234");
  EXPECT_EQ(report.avatarUrl, "");
  EXPECT_EQ(report.credit, "");
  EXPECT_EQ(report.goodRatings.value1, "");
  EXPECT_EQ(report.guarantees.deposit, "");
  EXPECT_TRUE(report.penalties.empty());
  // An id that is not a number is encoded before it goes into the link.
  parseCreditReport("", "1/../x", report);
  // The '/' becomes %2F while each '.' is kept.
  EXPECT_EQ(report.shopLink, "http://shop.zbj.com/1%2F..%2Fx");
}

TEST(UserHomeTest, AvatarFromThePageTheRestFromTheNameBlock) {
  const UserHomeSummary s = parseUserHome(fixturePage("usercentre/index.html"));
  EXPECT_EQ(s.avatarUrl, "http://avatar.zbj.com/013/46/78/200x200_avatar_90.jpg");
  EXPECT_EQ(s.name, "demo_seller");
  EXPECT_EQ(s.homeId, "13467890");
  EXPECT_EQ(s.nickname, "青竹设计工作室");
  EXPECT_EQ(s.pictureUrl, "http://t5.zbj.com/img/vip/vip3.png");
  EXPECT_EQ(s.titleDigits, "1230");

  const UserHomeSummary empty = parseUserHome("<html></html>");
  // The avatar host part is returned even when the page holds no avatar, while the other fields
  // stay empty.
  EXPECT_EQ(empty.avatarUrl, "http://avatar.zbj.com");
  EXPECT_EQ(empty.name, "");
  EXPECT_EQ(empty.homeId, "");
}
