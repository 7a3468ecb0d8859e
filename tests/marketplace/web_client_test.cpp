/*
 * Tests the marketplace web client in two layers. Pure text helpers (marker extraction, header
 * cleanup, auth-code parsing, form bodies) are checked on literal cases. Login flows, header
 * order, cookie merging and redirect handling are then driven against the fake marketplace
 * fixture. Two request routines are exercised: webGet and the client methods send the session
 * cookie first, while the picture fetch behind fetchCaptchaPicture sends it last. Shared state
 * lives in gSessionCookies and the fake's recorded requests, so tests that need a logged-in
 * session call signIn or grantSession before setting cookies.
 */
#include <gtest/gtest.h>

#include <thread>

#include "fake_marketplace_helpers.h"
#include "marketplace/oauth.h"
#include "marketplace/user_profile.h"
#include "marketplace/web_client.h"
#include "util/settings.h"

namespace {

TEST(WebClientText, ExtractAfterLast) {
  // Each case is the text, the marker, the search end (-1 for the whole text), the case flag and
  // the expected result. The last occurrence starting before the search end is used, and the
  // result runs to the end of the whole text. With "a=1;b=2;c=3" and end 6, the ';' at index 3 is
  // the last one found, which gives "b=2;c=3".
  const struct {
    std::string text, marker;
    int searchEnd;
    bool ignoreCase;
    std::string expected;
  } cases[] = {
      {"a&code=1&code=2", "&code=", -1, false, "2"},
      {"a&code=1", "&state=", -1, false, ""},
      {"x&code=y&code=", "&code=", -1, false, "y&code="},  // an occurrence at the very end is not seen
      {"abc&code=", "&code=", -1, false, ""},
      {"a=1;b=2;c=3", ";", 6, false, "b=2;c=3"},  // found before the search end, rest of the whole text
      {"xMARKy", "mark", -1, true, "y"},
      {"xMARKy", "mark", -1, false, ""},
      {"", "&code=", -1, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.marker);
    EXPECT_EQ(extractAfterLast(c.text, c.marker, c.searchEnd, c.ignoreCase), c.expected);
  }
}

TEST(WebClientText, CleanHeaderValueDropsOuterBreaksAndBlankLines) {
  // Leading and trailing CR LF pairs are dropped and a blank line inside collapses, so
  // "\r\nab\r\n\r\ncd\r\n" becomes "ab\r\ncd".
  EXPECT_EQ(cleanHeaderValue("\r\nab\r\n\r\ncd\r\n"), "ab\r\ncd");
  EXPECT_EQ(cleanHeaderValue("ab"), "ab");
}

TEST(WebClientText, AuthCodeComesFromTheLocationHeaderOnly) {
  // Only a Location line, matched without regard to case, supplies the code. The value follows
  // "code=" after '?' or '&' and ends at '&', '#' or the line end. Another header holding &code=
  // is ignored, and a parameter that merely ends in "code", such as barcode, does not count.
  const struct {
    std::string headers, code;
  } cases[] = {
      {"HTTP/1.1 302 Found\r\nLocation: http://cb.example/?state=1&code=AB12\r\n\r\n", "AB12"},
      {"HTTP/1.1 302 Found\r\nLocation: http://cb.example/?state=1&code=AB12\r\nSet-Cookie: s=1\r\n\r\n", "AB12"},
      {"HTTP/1.1 302 Found\r\nlocation: http://cb.example/?code=AB12&state=1\r\n", "AB12"},
      {"HTTP/1.1 302 Found\r\nLocation: http://cb.example/?state=1&code=AB12#top\r\n", "AB12"},
      {"HTTP/1.1 302 Found\r\nX-Trace: &code=EVIL\r\nLocation: http://cb.example/?state=1\r\n", ""},
      {"HTTP/1.1 302 Found\r\nLocation: http://cb.example/?state=1&barcode=9\r\n", ""},
      {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headers);
    EXPECT_EQ(extractAuthCodeFromHeaders(c.headers), c.code);
  }
}

TEST(WebClientText, LoginAndAuthorisationForms) {
  // The password is percent-encoded (& and = become %26 and %3D), while the user name and captcha
  // go in as given. The other fields are fixed.
  EXPECT_EQ(buildPasswordLoginBody("张三", "p&w=1", "ab12"),
            "vid=&username=张三&kid=&vf_id=&key=&l=1&password=p%26w%3D1&catcha=ab12&seed=1472743616357&ivkey=&fromurl=");

  // The redirect address is percent-encoded. Only the head and tail of the scope list are compared
  // directly, and counting "-1.0+" pins the number of scopes at 39, each followed by '+', the last
  // one included.
  const std::string body = buildAuthCodeRequestBody("CID", "http://r.example/cb");
  const std::string head =
      "client_id=CID&state=CID&response_type=code&redirect_uri=http%3A%2F%2Fr.example%2Fcb&display=pc&scope="
      "zbj.tradeEvaluation.queryEvaluationsFromBuyer-1.0+zbj.service.getRecommendServiceList-1.0+";
  EXPECT_EQ(body.substr(0, head.size()), head);
  const std::string tail = "zbj.user.getCustomerInfos-1.0+zbj.user.getCustomerStarLevels-1.0+";
  EXPECT_EQ(body.substr(body.size() - tail.size()), tail);
  size_t scopes = 0;
  for (size_t at = body.find("-1.0+"); at != std::string::npos; at = body.find("-1.0+", at + 1)) ++scopes;
  EXPECT_EQ(scopes, 39u);
}

using WebLogin = FakeMarketplaceTest;

TEST_F(WebLogin, PasswordLoginAnswers) {
  const FakeAccount& account = fake->account();
  // Each password attempt is preceded by a captcha fetch. Bytes 1 to 3 of a PNG file read "PNG".
  ASSERT_EQ(fetchCaptchaPicture().substr(1, 3), "PNG");
  // The three calls show the return codes: 0 for a wrong captcha, -1 for a wrong password and 1
  // for success.
  EXPECT_EQ(gWebClient.loginWithPassword(account.userName, account.password, "zzzz"), 0);
  fetchCaptchaPicture();
  EXPECT_EQ(gWebClient.loginWithPassword(account.userName, "demo", account.captcha), -1);
  fetchCaptchaPicture();
  EXPECT_EQ(gWebClient.loginWithPassword(account.userName, account.password, "8K3M"), 1);

  // A page holding both answers counts as logged in; no answer at all is told apart (-2): the
  // marketplace could not be reached, which says nothing of the password.
  fake->route("login", "POST", "/login/dologin/", [](const RecordedRequest&) {
    return FakeResponse::text(loadFixture("login/dologin_success.html") + loadFixture("login/dologin_bad_captcha.html"));
  });
  EXPECT_EQ(gWebClient.loginWithPassword("u", "p", "c"), 1);
  fake->route("login", "POST", "/login/dologin/", [](const RecordedRequest&) { return FakeResponse::drop(); });
  EXPECT_EQ(gWebClient.loginWithPassword("u", "p", "c"), -2);
  // With the fake stopped the connection itself fails, which also gives -2.
  fake->stop();
  EXPECT_EQ(gWebClient.loginWithPassword("u", "p", "c"), -2);
}

// The web client adds no headers of its own: the session cookie, then the defaults, in this order.
TEST_F(WebLogin, RequestsCarryTheSessionAndTheDefaultHeadersOnly) {
  // signIn provides the session. The login POST and a user-centre page are then compared header by
  // header.
  signIn();
  gWebClient.loginWithPassword("u", "p", "c");
  webGet(HostRole::userCentre, "/notice/ChatV2-page-1.html?_t=1");
  const std::vector<std::pair<RecordedRequest, std::string>> sent = {
      {fake->requestsTo("login", "/login/dologin/").back(), "https://" + fake->host("login") + "/login/dologin/"},
      {fake->requestsTo("usercentre").back(),
       "http://" + fake->host("usercentre") + "/notice/ChatV2-page-1.html?_t=1"}};
  for (const auto& [request, url] : sent) {
    SCOPED_TRACE(url);
    std::vector<std::string> names;
    // Host and Content-Length are left out, so the comparison covers the order of the remaining
    // names.
    for (const std::string& name : request.headerNames()) {
      if (name != "Host" && name != "Content-Length") names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Cookie", "Accept", "Referer", "Accept-Language", "User-Agent",
                                               "Content-Type"}));
    EXPECT_EQ(request.header("Cookie"), gSessionCookies.get());
    // The Referer is the request's own full address: HTTPS for the login host, HTTP for the user
    // centre.
    EXPECT_EQ(request.header("Referer"), url);
    EXPECT_EQ(request.header("Accept"), "*/*");
    EXPECT_EQ(request.header("Accept-Language"), "zh-cn");
    EXPECT_EQ(request.header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
  }
}

// The captcha is fetched like every picture: over the WinINet-style request, with its header order
// (the session cookie last), the session merged, and the picture cap.
TEST_F(WebLogin, TheCaptchaTravelsLikeAPictureWithTheSessionCookieLast) {
  // A cookie set before the fetch must be sent and must also survive the merge of the captcha
  // reply's cookies.
  gSessionCookies.set("pre=1");
  ASSERT_EQ(fetchCaptchaPicture().substr(1, 3), "PNG");
  const RecordedRequest request = fake->requestsTo("login", "/login/verify").back();
  EXPECT_EQ(request.query, "seed=1472743616357");
  EXPECT_EQ(request.headerNames(), (std::vector<std::string>{"Host", "User-Agent", "Accept", "Referer",
                                                             "Accept-Language", "Content-Type", "Cookie"}));
  EXPECT_EQ(request.header("Cookie"), "pre=1");
  EXPECT_NE(gSessionCookies.get().find("pre=1"), std::string::npos);
  EXPECT_NE(gSessionCookies.get(), "pre=1");  // the captcha's cookie was merged in

  // A reply one byte over kPictureCap yields an empty captcha, the same as for avatars.
  fake->route("login", "GET", "/login/verify", [](const RecordedRequest&) {
    return FakeResponse::text(std::string(kPictureCap + 1, 'x'), "image/png");
  });
  EXPECT_EQ(fetchCaptchaPicture().size(), 0u);
}

TEST_F(WebLogin, AuthCodeNeedsTheLoggedInSession) {
  EXPECT_EQ(gWebClient.requestAuthCode(), "");  // the marketplace sends a session-less request to its login
  signIn();
  const std::string code = gWebClient.requestAuthCode();
  // With a logged-in session the fake hands out a 12-character code, which exchangeAuthCode then
  // accepts.
  EXPECT_EQ(code.size(), 12u);
  const RecordedRequest request = fake->requestsTo("openapi", "/oauth2/authorize").back();
  EXPECT_EQ(request.method, "POST");
  // The authorize POST must carry the fake's session cookie among its cookies.
  EXPECT_NE(request.header("Cookie").find(fake->sessionCookie()), std::string::npos);
  EXPECT_TRUE(exchangeAuthCode(code));
}

TEST_F(WebLogin, MobileSiteLoginSendsThePageTokenAndReturnsTheMessage) {
  // The first login runs on the fake's fixture pages. The second replaces both the page holding
  // the token and the login reply.
  std::string fromFixtures;
  EXPECT_TRUE(gWebClient.loginMobileSite("13800000000", "pw", fromFixtures));
  EXPECT_EQ(fromFixtures, "登录成功");
  EXPECT_NE(fake->requestsTo("mobile", "/user/login").back().body.find("&mstoken=m7c2e9a41d0b"), std::string::npos);
  fake->clearRequests();

  // The mstoken is read from this page's data-auth attribute and percent-encoded in the body, so
  // "mt&9" travels as mt%269.
  fake->setPage("mobile", "/freeorder/myfreeorder",
                u8"<div class=\"free-order\" data-auth=\"mt&9\">免费发单</div>");
  fake->route("mobile", "POST", "/user/login", [](const RecordedRequest&) {
    return FakeResponse::text(u8"{\"success\":true,\"msg\":\"登录成功\"}", "application/json; charset=utf-8")
        .header("Set-Cookie", "m_auth=1; path=/");
  });
  std::string message = "untouched";
  EXPECT_TRUE(gWebClient.loginMobileSite("13800000000", "pw", message));
  EXPECT_EQ(message, "登录成功");
  const RecordedRequest login = fake->requestsTo("mobile", "/user/login").back();
  EXPECT_EQ(login.body,
            "tel=13800000000&password=pw&verificationCode=&seed=&preUrl=%2Ffreeorder%2Fmyfreeorder&mstoken=mt%269");
  // One login requests this page twice, and the login reply's Set-Cookie is merged into the
  // session.
  EXPECT_EQ(fake->requestsTo("mobile", "/freeorder/myfreeorder").size(), 2u);
  EXPECT_NE(gSessionCookies.get().find("m_auth=1"), std::string::npos);

  fake->route("mobile", "POST", "/user/login", [](const RecordedRequest&) {
    return FakeResponse::text("{\"success\":false,\"msg\":\"x\"}");
  });
  // A failed login returns false and leaves the message from the earlier call unchanged.
  EXPECT_FALSE(gWebClient.loginMobileSite("13800000000", "pw", message));
  EXPECT_EQ(message, "登录成功");
}

// An open redirect on a marketplace page leads elsewhere: whatever cookies the host at the end
// sets stay out of the session, so nobody can fix the seller's session to one of their own. A
// redirect to another host of the marketplace still brings its cookies in.
TEST_F(WebLogin, OnlyTheMarketplacesOwnHostsSetSessionCookies) {
  const std::string away = "http://" + fake->host("client") + "/plant";
  fake->route("client", "GET", "/plant", [](const RecordedRequest&) {
    return FakeResponse::text("planted").header("Set-Cookie", "zbj_auth=attacker; path=/");
  });
  // Both request routines meet the same redirect to the other host. /to-login instead redirects to
  // the login host, whose cookie must join the session.
  fake->route("usercentre", "GET", "/jump", [&](const RecordedRequest&) { return FakeResponse::redirect(away); });
  fake->route("login", "GET", "/login/verify", [&](const RecordedRequest&) { return FakeResponse::redirect(away); });
  fake->route("usercentre", "GET", "/to-login", [&](const RecordedRequest&) {
    return FakeResponse::redirect("https://" + fake->host("login") + "/mark");
  });
  fake->route("login", "GET", "/mark", [](const RecordedRequest&) {
    return FakeResponse::text("marked").header("Set-Cookie", "login_mark=1; path=/");
  });

  fake->grantSession();  // the user centre answers a logged-in session only
  const std::string session = fake->sessionCookie();
  gSessionCookies.set(session);
  EXPECT_EQ(webGet(HostRole::userCentre, "/jump").text, "planted");  // the redirect was followed
  EXPECT_EQ(gSessionCookies.get(), session);
  EXPECT_EQ(fetchCaptchaPicture(), "planted");                  // over the other request routine
  EXPECT_EQ(gSessionCookies.get(), session);

  EXPECT_EQ(webGet(HostRole::userCentre, "/to-login").text, "marked");
  // The login host's cookie is merged in front of the existing session value.
  EXPECT_EQ(gSessionCookies.get(), "login_mark=1; " + session);
}

// "a.<base domain>:80@evil.test" is a user name and the host evil.test: a redirect there is refused
// unsent, so no cookie of that host joins the session, whichever request routine met it.
TEST_F(WebLogin, ARedirectToAUserNameLikeAMarketplaceHostSetsNoSessionCookie) {
  // A second server stands in for the other host. The connect-to setting maps evil.test:80 onto
  // it, so any request sent there would be counted.
  FakeServer evil;
  ASSERT_TRUE(evil.start());
  evil.setFallback([](const RecordedRequest&) {
    return FakeResponse::text("evil").header("Set-Cookie", "zbj_auth=attacker; path=/");
  });
  overrideSetting("connect-to",
                  getSetting("connect-to", "") + ";evil.test:80:127.0.0.1:" + std::to_string(evil.port()));
  const std::string away = "http://a." + marketplaceHosts().baseDomain + ":80@evil.test/";
  fake->route("usercentre", "GET", "/jump", [&](const RecordedRequest&) { return FakeResponse::redirect(away); });
  fake->route("login", "GET", "/login/verify", [&](const RecordedRequest&) { return FakeResponse::redirect(away); });

  fake->grantSession();
  const std::string session = fake->sessionCookie();
  gSessionCookies.set(session);
  // The refused redirect gives an empty reply, not the other server's body.
  EXPECT_EQ(webGet(HostRole::userCentre, "/jump").text, "");
  EXPECT_EQ(gSessionCookies.get(), session);
  EXPECT_EQ(fetchCaptchaPicture(), "");  // over the other request routine
  EXPECT_EQ(gSessionCookies.get(), session);
  // No request reaches the other server, so the redirect was refused before sending, and /jump was
  // requested exactly once.
  EXPECT_EQ(evil.requestCount(), 0u);
  EXPECT_EQ(fake->requestsTo("usercentre", "/jump").size(), 1u);
}

// The two requests overlap: /slow answers after 400 ms, and /fast starts about 100 ms after it, so
// /fast finishes first. All three cookies must remain afterwards, so the slow request's merge
// cannot overwrite the fast one's cookie or the older old=1.
TEST_F(WebLogin, OverlappingRequestsKeepEachOthersCookies) {
  fake->grantSession();  // the user centre answers a logged-in session only
  gSessionCookies.set("old=1; " + fake->sessionCookie());
  fake->route("usercentre", "GET", "/slow", [](const RecordedRequest&) {
    FakeResponse r = FakeResponse::text("slow").header("Set-Cookie", "slow=1; path=/");
    r.delay = std::chrono::milliseconds(400);
    return r;
  });
  fake->route("usercentre", "GET", "/fast", [](const RecordedRequest&) {
    return FakeResponse::text("fast").header("Set-Cookie", "fast=1; path=/");
  });
  std::thread slow([] { webGet(HostRole::userCentre, "/slow"); });
  ASSERT_TRUE(fake->plainPort() > 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(webGet(HostRole::userCentre, "/fast").text, "fast");
  slow.join();
  const std::string cookies = gSessionCookies.get();
  EXPECT_NE(cookies.find("slow=1"), std::string::npos) << cookies;
  EXPECT_NE(cookies.find("fast=1"), std::string::npos) << cookies;
  EXPECT_NE(cookies.find("old=1"), std::string::npos) << cookies;
}

}  // namespace
