#include <gtest/gtest.h>

#include "fake_marketplace_helpers.h"
#include "marketplace/oauth.h"
#include "marketplace/open_api.h"
#include "script/json_object.h"

namespace {

struct SignCase {
  const char* name;
  std::string method;
  OpenApiParams own;
  std::string token;
  std::string signedText;  // what the signature must be the SHA-1 of
  std::string bodyTail;    // the body after "&sign=<signature>"
};

// Every expected text is written out by hand in the order the marketplace sorts the names.
TEST(OpenApiSigning, SignsSortedRawValuesAndKeepsBodyOrder) {
  const std::vector<SignCase> cases = {
      {"profile", "zbj.user.getUserBaseInfo", {{"openid", "O1"}, {"type", "3"}}, "T1",
       "SaccessTokenT1appKeyKformatjsonlocalezh_CNmethodzbj.user.getUserBaseInfoopenidO1"
       "timestamp1472743616000type3v1.0S",
       "&openid=O1&type=3"},
      {"not logged in", "zbj.shop.queryShopOther", {{"openid", ""}}, "",
       "SaccessTokenappKeyKformatjsonlocalezh_CNmethodzbj.shop.queryShopOtheropenid"
       "timestamp1472743616000v1.0S",
       "&openid="},
      {"trade query", "zbj.trade.queryParticipatedRewards",
       {{"gttid", "1"}, {"openid", "O1"}, {"pageSize", "10"}, {"currentPage", "2"}, {"signState", "0"},
        {"bidState", "1"}, {"startTime", "2016-01-01"}, {"endTime", "2016-12-31"}},
       "T1",
       "SaccessTokenT1appKeyKbidState1currentPage2endTime2016-12-31formatjsongttid1localezh_CN"
       "methodzbj.trade.queryParticipatedRewardsopenidO1pageSize10signState0startTime2016-01-01"
       "timestamp1472743616000v1.0S",
       "&gttid=1&openid=O1&pageSize=10&currentPage=2&signState=0&bidState=1&startTime=2016-01-01"
       "&endTime=2016-12-31"},
      {"category filter", "zbj.trade.searchByCategoryId",
       {{"page", "1"}, {"size", "20"}, {"catalogidtreefilter", "1,2,13"}}, "T1",
       "SaccessTokenT1appKeyKcatalogidtreefilter1,2,13formatjsonlocalezh_CNmethod"
       "zbj.trade.searchByCategoryIdpage1size20timestamp1472743616000v1.0S",
       "&page=1&size=20&catalogidtreefilter=1,2,13"},
      // Signed raw; only the bytes that would break the form are encoded in the body.
      {"form-breaking value", "zbj.trade.getBiddingTask", {{"data", "设计&开发=100%+#1"}}, "T/1",
       "SaccessTokenT/1appKeyKdata设计&开发=100%+#1formatjsonlocalezh_CNmethod"
       "zbj.trade.getBiddingTasktimestamp1472743616000v1.0S",
       "&data=设计%26开发%3D100%25%2B%231"},
  };
  for (const SignCase& c : cases) {
    SCOPED_TRACE(c.name);
    const OpenApiRequest request = buildOpenApiRequest(c.method, c.own, {"K", c.token, "S"}, "1472743616000");
    const std::string expectedSign = FakeMarketplace::sha1UpperHex(c.signedText);
    EXPECT_EQ(request.value("sign"), expectedSign);
    EXPECT_EQ(openApiRequestBody(request),
              "appKey=K&accessToken=" + encodeFormValue(c.token) + "&method=" + c.method +
                  "&v=1.0&format=json&locale=zh_CN&timestamp=1472743616000&sign=" + expectedSign + c.bodyTail);
  }
}

TEST(OpenApiSigning, FormEncodingTouchesOnlyFormBreakingBytes) {
  EXPECT_EQ(encodeFormValue("a b/c:d,中文"), "a b/c:d,中文");
  EXPECT_EQ(encodeFormValue("%&+=#"), "%25%26%2B%3D%23");
  EXPECT_EQ(encodeFormValue(std::string("x\r\n\x7f", 4)), "x%0D%0A%7F");
}

using OpenApiCall = FakeMarketplaceTest;

TEST_F(OpenApiCall, PostsTheSignedFormToTheRouter) {
  signIn();
  const std::string reply = fetchUserBaseInfo("3");
  EXPECT_NE(reply.find("\"nickname\":\"八戒设计工作室\""), std::string::npos) << reply;

  const auto calls = fake->requestsTo("openapi", "/router");
  ASSERT_EQ(calls.size(), 1u);
  const RecordedRequest& call = calls[0];
  EXPECT_EQ(call.method, "POST");
  EXPECT_EQ(call.header("Content-Type"), "application/x-www-form-urlencoded");
  const std::string timestamp = parseFormText(call.body)[6].second;
  ASSERT_EQ(timestamp.size(), 13u);
  EXPECT_EQ(timestamp.substr(10), "000");

  const FakeClient& client = fake->client();
  const std::string token = gAccessToken.get();
  const std::string openId = fake->account().openId;
  const std::string sign = FakeMarketplace::sha1UpperHex(
      client.appSecret + "accessToken" + token + "appKey" + client.clientId + "formatjsonlocalezh_CN" +
      "methodzbj.user.getUserBaseInfoopenid" + openId + "timestamp" + timestamp + "type3v1.0" + client.appSecret);
  EXPECT_EQ(call.body, "appKey=" + client.clientId + "&accessToken=" + token +
                           "&method=zbj.user.getUserBaseInfo&v=1.0&format=json&locale=zh_CN&timestamp=" +
                           timestamp + "&sign=" + sign + "&openid=" + openId + "&type=3");
}

TEST_F(OpenApiCall, ValuesWithFormBytesArriveWholeAndSigned) {
  signIn();
  std::string received;
  fake->routerMethod("zbj.trade.getBiddingTask", [&](const FormFields& fields) {
    for (const auto& [name, value] : fields) {
      if (name == "data") received = value;
    }
    return std::string("{\"ok\":true}");
  });
  EXPECT_EQ(callOpenApi("zbj.trade.getBiddingTask", {{"data", "a&b=c+d%e#f"}}), "{\"ok\":true}");
  EXPECT_EQ(received, "a&b=c+d%e#f");

  // The fake refuses a call signed with another secret, so the accepted call above was checked.
  gAppSecret.set("0000000000000000000000000000000F");
  EXPECT_NE(callOpenApi("zbj.trade.getBiddingTask", {{"data", "1"}}).find("error_response"), std::string::npos);
}

// A reply is UTF-8 and read as GBK: a broken byte between two parts of a number becomes "?", so the
// reply no longer parses rather than reading as another number.
TEST_F(OpenApiCall, ABrokenByteInAReplyNeverChangesAValue) {
  signIn();
  struct {
    std::string reply, read;
  } const cases[] = {
      {"{\"amount\":1\xE5" "0}", "{\"amount\":1?0}"},
      {"{\"amount\":[1\xFF" "2]}", "{\"amount\":[1?2]}"},
      {"{\"amount\":12\xC3.5}", "{\"amount\":12?.5}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.reply));
    fake->routerMethodText("zbj.trade.getBiddingTask", c.reply);
    const std::string reply = callOpenApi("zbj.trade.getBiddingTask", {{"data", "1"}});
    EXPECT_EQ(reply, c.read);
    JsonObject json;
    EXPECT_FALSE(json.parse(reply));
    EXPECT_EQ(json.getValueByPath("amount"), "");
  }
  fake->routerMethodText("zbj.trade.getBiddingTask", "{\"amount\":12.5}");
  JsonObject json;
  EXPECT_TRUE(json.parse(callOpenApi("zbj.trade.getBiddingTask", {{"data", "1"}})));
  EXPECT_EQ(json.getValueByPath("amount"), "12.5");
}

TEST_F(OpenApiCall, FailedRequestGivesEmptyText) {
  signIn();
  fake->route("openapi", "POST", "/router", [](const RecordedRequest&) { return FakeResponse::drop(); });
  EXPECT_EQ(fetchShopInfo(), "");
}

}  // namespace
