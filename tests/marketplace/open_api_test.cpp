/*
 * Tests for the open API client. They check how a call is signed: the signature is the upper-case
 * hex SHA-1 of the secret, then every field name and raw value sorted by name, then the secret
 * again. They check how the form body is laid out: seven system fields in a fixed order, then the
 * sign, then the caller's own fields in the order given, with only form-breaking bytes encoded.
 * Fixture tests then post real calls to the fake marketplace's router after signIn and check how
 * dropped, failed, refused-token and garbled replies map to a ReadStatus with empty text.
 */
#include <gtest/gtest.h>

#include <functional>

#include "fake_marketplace_helpers.h"
#include "marketplace/oauth.h"
#include "marketplace/open_api.h"
#include "script/json_object.h"
#include "util/encoding.h"

namespace {

// One signing case: the API method, its own fields and the access token, together with the two
// texts the request must produce.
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
  // Worked reading of a row: in "profile" the signed text is "S" + accessTokenT1 + appKeyK +
  // formatjson + localezh_CN + method… + openidO1 + timestamp… + type3 + v1.0 + "S", the names in
  // byte order. An empty token or openid still contributes its bare name, as the "not logged in"
  // row shows.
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
    // The key, token and secret are passed as one triple, and the timestamp is fixed so the
    // expected signature can be computed ahead of time.
    const OpenApiRequest request = buildOpenApiRequest(c.method, c.own, {"K", c.token, "S"}, "1472743616000");
    const std::string expectedSign = FakeMarketplace::sha1UpperHex(c.signedText);
    EXPECT_EQ(request.value("sign"), expectedSign);
    // Only the token goes through encodeFormValue here. "T/1" stays as it is, since '/' is not
    // form-breaking.
    EXPECT_EQ(openApiRequestBody(request),
              "appKey=K&accessToken=" + encodeFormValue(c.token) + "&method=" + c.method +
                  "&v=1.0&format=json&locale=zh_CN&timestamp=1472743616000&sign=" + expectedSign + c.bodyTail);
  }
}

// Only '%', '&', '+', '=', '#' and control bytes such as CR, LF and 0x7F are escaped. Space, '/',
// ':', ',' and non-ASCII bytes pass through unchanged.
TEST(OpenApiSigning, FormEncodingTouchesOnlyFormBreakingBytes) {
  EXPECT_EQ(encodeFormValue("a b/c:d,中文"), "a b/c:d,中文");
  EXPECT_EQ(encodeFormValue("%&+=#"), "%25%26%2B%3D%23");
  EXPECT_EQ(encodeFormValue(std::string("x\r\n\x7f", 4)), "x%0D%0A%7F");
}

using OpenApiCall = FakeMarketplaceTest;

// End to end: one signed call must reach the router exactly once, as a url-encoded POST.
TEST_F(OpenApiCall, PostsTheSignedFormToTheRouter) {
  signIn();
  const std::string reply = fetchUserBaseInfo("3").text;
  EXPECT_NE(reply.find("\"nickname\":\"八戒设计工作室\""), std::string::npos) << reply;

  const auto calls = fake->requestsTo("openapi", "/router");
  ASSERT_EQ(calls.size(), 1u);
  const RecordedRequest& call = calls[0];
  EXPECT_EQ(call.method, "POST");
  EXPECT_EQ(call.header("Content-Type"), "application/x-www-form-urlencoded");
  // Index 6 holds the timestamp because the system fields always come first as appKey,
  // accessToken, method, v, format, locale, timestamp. The test only requires 13 characters ending
  // in "000".
  const std::string timestamp = parseFormText(call.body)[6].second;
  ASSERT_EQ(timestamp.size(), 13u);
  EXPECT_EQ(timestamp.substr(10), "000");

  const FakeClient& client = fake->client();
  const std::string token = gAccessToken.get();
  const std::string openId = fake->account().openId;
  // The signature is rebuilt from the fake's own client id and secret and the stored token. This
  // shows the live call follows the same rule as the table above.
  const std::string sign = FakeMarketplace::sha1UpperHex(
      client.appSecret + "accessToken" + token + "appKey" + client.clientId + "formatjsonlocalezh_CN" +
      "methodzbj.user.getUserBaseInfoopenid" + openId + "timestamp" + timestamp + "type3v1.0" + client.appSecret);
  EXPECT_EQ(call.body, "appKey=" + client.clientId + "&accessToken=" + token +
                           "&method=zbj.user.getUserBaseInfo&v=1.0&format=json&locale=zh_CN&timestamp=" +
                           timestamp + "&sign=" + sign + "&openid=" + openId + "&type=3");
}

// The fake's handler sees the decoded field. A value holding '&', '=', '+', '%' and '#' must
// arrive exactly as it was sent.
TEST_F(OpenApiCall, ValuesWithFormBytesArriveWholeAndSigned) {
  signIn();
  std::string received;
  fake->routerMethod("zbj.trade.getBiddingTask", [&](const FormFields& fields) {
    for (const auto& [name, value] : fields) {
      if (name == "data") received = value;
    }
    return std::string("{\"ok\":true}");
  });
  EXPECT_EQ(callOpenApi("zbj.trade.getBiddingTask", {{"data", "a&b=c+d%e#f"}}).text, "{\"ok\":true}");
  EXPECT_EQ(received, "a&b=c+d%e#f");

  // The fake refuses a call signed with another secret, so the accepted call above was checked.
  gAppSecret.set("0000000000000000000000000000000F");
  EXPECT_EQ(callOpenApi("zbj.trade.getBiddingTask", {{"data", "1"}}).status, ReadStatus::refused);
}

// A call that did not come says why instead of handing over an empty answer: no answer or a server
// error (unreachable), the token refused (sessionEnded: that token is sent no more, a new login's
// is), any other error answer (refused).
TEST_F(OpenApiCall, ACallThatDidNotComeSaysWhy) {
  signIn();
  const std::string method = "zbj.trade.getBiddingTask";
  const auto call = [&] { return callOpenApi(method, {{"data", "1"}}); };
  const auto sent = [&] { return fake->requestsTo("openapi", "/router").size(); };
  const struct {
    const char* name;
    std::function<FakeResponse()> answer;
    ReadStatus status;
  } cases[] = {
      {"no answer", [] { return FakeResponse::drop(); }, ReadStatus::unreachable},
      {"server error", [] { FakeResponse r = FakeResponse::text("<html>502</html>"); r.status = 502; return r; },
       ReadStatus::unreachable},
      {"error answer", [] { return FakeResponse::text(u8"{\"error_response\":{\"code\":\"15\",\"msg\":\"服务不可用\"}}"); },
       ReadStatus::refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case replaces the router route, so the same call meets a dropped connection, a 502, and
    // an error_response body in turn. None of them may leak text.
    fake->route("openapi", "POST", "/router", [&](const RecordedRequest&) { return c.answer(); });
    const MarketplaceAnswer answer = call();
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.text, "");
  }

  // The routes replaced above would still answer, so a fresh fake is built and started and the
  // session is signed in again.
  fake = std::make_unique<FakeMarketplace>(fakeMarketplaceHosts());  // the router as it was
  ASSERT_TRUE(fake->start());
  signIn();
  fake->routerMethodText(method, "{\"taskId\":\"1\"}");
  EXPECT_EQ(call().status, ReadStatus::ok);
  // After revocation the first call is sent and ends as sessionEnded. The next call is not sent at
  // all, and the next login's token is sent again.
  fake->revokeAccessTokens();
  EXPECT_EQ(call().status, ReadStatus::sessionEnded);
  const size_t before = sent();
  EXPECT_EQ(call().status, ReadStatus::sessionEnded);
  EXPECT_EQ(sent(), before);  // the refused token goes out no more
  signIn();                   // a new login's token does
  EXPECT_EQ(call().text, "{\"taskId\":\"1\"}");
  EXPECT_EQ(sent(), before + 1);
}

// A refusal is recognized only inside an error_response object: codes 27, 26 and 110 count, code
// 25 does not. The same fields at the top level are not read as a refusal.
TEST(OpenApiAnswer, RefusesTheTokenByCodeOrMessage) {
  EXPECT_TRUE(openApiRefusesToken("{\"error_response\":{\"code\":\"27\",\"msg\":\"accessToken无效或已过期\"}}"));
  EXPECT_TRUE(openApiRefusesToken("{\"error_response\":{\"code\":\"26\",\"msg\":\"x\"}}"));
  EXPECT_TRUE(openApiRefusesToken("{\"error_response\":{\"code\":\"110\",\"msg\":\"invalid access_token\"}}"));
  EXPECT_FALSE(openApiRefusesToken("{\"error_response\":{\"code\":\"25\",\"msg\":\"签名无效\"}}"));
  EXPECT_FALSE(openApiRefusesToken("{\"msg\":\"accessToken\",\"code\":\"27\"}"));
}

// A reply is UTF-8 and read as GBK: a broken byte between two parts of a number becomes "?", so the
// reply no longer parses and the call fails rather than reading as another number.
TEST_F(OpenApiCall, ABrokenByteInAReplyNeverChangesAValue) {
  signIn();
  // Each literal is split after its hex escape so that the following digit is not absorbed into
  // the escape. The single invalid UTF-8 byte sits inside the number, so the GBK text no longer
  // parses and the call must come back refused.
  for (const std::string reply : {"{\"amount\":1\xE5" "0}", "{\"amount\":[1\xFF" "2]}", "{\"amount\":12\xC3.5}"}) {
    SCOPED_TRACE(testing::PrintToString(reply));
    fake->routerMethodText("zbj.trade.getBiddingTask", reply);
    const MarketplaceAnswer answer = callOpenApi("zbj.trade.getBiddingTask", {{"data", "1"}});
    EXPECT_EQ(answer.status, ReadStatus::refused);
    EXPECT_EQ(answer.text, "");
  }
  EXPECT_EQ(utf8ToGbk("{\"amount\":1\xE5" "0}"), "{\"amount\":1?0}");
  // Control case: a clean reply parses, and its amount reads back unchanged.
  fake->routerMethodText("zbj.trade.getBiddingTask", "{\"amount\":12.5}");
  JsonObject json;
  EXPECT_TRUE(json.parse(callOpenApi("zbj.trade.getBiddingTask", {{"data", "1"}}).text));
  EXPECT_EQ(json.getValueByPath("amount"), "12.5");
}

// A dropped connection on a web-session-free reader still yields unreachable rather than an empty
// success.
TEST_F(OpenApiCall, FailedRequestGivesEmptyText) {
  signIn();
  fake->route("openapi", "POST", "/router", [](const RecordedRequest&) { return FakeResponse::drop(); });
  const MarketplaceAnswer answer = fetchShopInfo();
  EXPECT_EQ(answer.status, ReadStatus::unreachable);
  EXPECT_EQ(answer.text, "");
}

}  // namespace
