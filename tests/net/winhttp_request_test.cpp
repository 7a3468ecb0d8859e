/*
 * Checks sendWinHttpRequest against an in-process FakeServer: header order and defaults, extra
 * headers, redirects, cookie merging, time-outs, stop requests, proxy credentials, reuse of one
 * request object, the http/https-only rule, and TLS checks against a configured CA; some tests
 * also call sendHttpRequest. The body is the return value, while status, reply headers and cookies
 * come back through the args fields. The fixture starts a fresh server for each test and
 * afterwards clears setting overrides and any workers' stop request, so overrideSetting or
 * requestWorkersStop in one test does not carry into the next.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "net/http_request.h"
#include "net/winhttp_request.h"
#include "support/fake_server.h"
#include "support/test_cert.h"
#include "util/settings.h"
#include "util/threads.h"

namespace {

using Names = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

class WinHttpRequestTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.start()); }
  // Without these resets a stop request would make every later transfer end at once, and a ca-file
  // or connect-to override would change later tests.
  void TearDown() override {
    clearSettingOverrides();
    clearWorkersStopRequest();
  }
  std::string url(const std::string& path) const { return server.baseUrl() + path; }

  FakeServer server;
};

// Host comes first, then Cookie, then the defaults. Referer defaults to the request's own address,
// and Content-Type is sent even on a GET.
TEST_F(WinHttpRequestTest, CookieComesFirstThenTheDefaultHeaders) {
  server.route("GET", "/p", FakeResponse::text("page"));
  WinHttpRequestArgs args{.url = url("/p?a=1"), .cookies = "sid=1"};
  EXPECT_EQ(sendWinHttpRequest(args), "page");
  EXPECT_EQ(args.status, 200);

  const RecordedRequest r = server.lastRequest();
  EXPECT_EQ(r.headerNames(), (Names{"Host", "Cookie", "Accept", "Referer", "Accept-Language",
                                    "User-Agent", "Content-Type"}));
  EXPECT_EQ(r.header("Cookie"), "sid=1");
  EXPECT_EQ(r.header("Referer"), url("/p?a=1"));
  EXPECT_EQ(r.header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)");
  EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
}

// method 1 gives POST here. extraHeaders is split on CRLF with empty lines skipped; a header the
// defaults also set replaces the default rather than being added twice. Empty cookies send no
// Cookie header.
TEST_F(WinHttpRequestTest, ExtraHeadersAreSetOneByOne) {
  server.route("POST", "/form", FakeResponse::text("posted"));
  WinHttpRequestArgs args{.url = url("/form"), .method = 1, .bodyText = "a=中",
                          .extraHeaders = "User-Agent: Agent/2\r\n\r\nX-Requested-With: XMLHttpRequest\r\nX-Empty:"};
  EXPECT_EQ(sendWinHttpRequest(args), "posted");

  const RecordedRequest r = server.lastRequest();
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.body, "a=中");
  EXPECT_EQ(r.headerCount("User-Agent"), 1u);
  EXPECT_EQ(r.header("User-Agent"), "Agent/2");
  EXPECT_EQ(r.header("X-Requested-With"), "XMLHttpRequest");
  EXPECT_TRUE(r.hasHeader("X-Empty"));  // a line without a value is still sent
  EXPECT_EQ(r.header("X-Empty"), "");
  EXPECT_FALSE(r.hasHeader("Cookie"));
}

// With noRedirect the 302 itself is the result after one request, and responseHeaders leaves out
// the status line. newCookies keeps each Set-Cookie's name=value without attributes. cookies
// merges these: token is added first, old is removed by "deleted", and keep stays.
TEST_F(WinHttpRequestTest, NoRedirectGivesTheRedirectWithStatusLocationAndCookies) {
  server.route("GET", "/login", FakeResponse::redirect("/home")
                                    .header("Set-Cookie", "token=t1; Path=/; HttpOnly")
                                    .header("Set-Cookie", "old=deleted"));
  WinHttpRequestArgs args{.url = url("/login"), .cookies = "old=1; keep=2", .noRedirect = true};
  sendWinHttpRequest(args);
  EXPECT_EQ(args.status, 302);
  EXPECT_NE(args.responseHeaders.find("Location: /home\r\n"), std::string::npos);
  EXPECT_EQ(args.responseHeaders.find("HTTP/1.1"), std::string::npos);
  EXPECT_EQ(args.newCookies, "token=t1; old=deleted");
  EXPECT_EQ(args.cookies, "token=t1; keep=2");
  EXPECT_EQ(server.requestCount(), 1u);
}

// The merge runs even with no Set-Cookie: blanks go, the first "a" wins and "b=deleted" drops b,
// leaving "a=1". newCookies is reset rather than kept.
TEST_F(WinHttpRequestTest, AReplyWithoutCookiesStillTidiesTheCookieText) {
  server.route("GET", "/plain", FakeResponse::text("x"));
  WinHttpRequestArgs args{.url = url("/plain"), .cookies = "a = 1; a=2; b=deleted",
                          .newCookies = "stale"};
  sendWinHttpRequest(args);
  EXPECT_EQ(args.cookies, "a=1");
  EXPECT_EQ(args.newCookies, "");
}

// A 1 s time-out against a 3 s delay must end well before the reply. A failure leaves status 0 and
// reply headers empty and returns "".
TEST_F(WinHttpRequestTest, TimeOutsAndRefusedConnectionsGiveNothing) {
  FakeResponse slow = FakeResponse::text("late");
  slow.delay = std::chrono::milliseconds(3000);
  server.route("GET", "/slow", slow);

  WinHttpRequestArgs late{.url = url("/slow"), .cookies = "a=1", .timeoutSeconds = 1};
  const auto start = Clock::now();
  EXPECT_EQ(sendWinHttpRequest(late), "");
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2800));
  EXPECT_EQ(late.status, 0);
  EXPECT_EQ(late.responseHeaders, "");
  EXPECT_EQ(late.cookies, "a=1");

  server.route("GET", "/drop", FakeResponse::drop());
  // The preset status 99 shows that a failure overwrites status rather than leaving it.
  WinHttpRequestArgs dropped{.url = url("/drop"), .status = 99};
  EXPECT_EQ(sendWinHttpRequest(dropped), "");
  EXPECT_EQ(dropped.status, 0);

  const std::string gone = url("/x");
  server.stop();
  // Even a refused connection tidies the cookie text: "c=1;c=2" keeps the first c.
  WinHttpRequestArgs refused{.url = gone, .cookies = "c=1;c=2"};
  EXPECT_EQ(sendWinHttpRequest(refused), "");
  EXPECT_EQ(refused.status, 0);
  EXPECT_EQ(refused.cookies, "c=1");
}

TEST_F(WinHttpRequestTest, AStopRequestEndsAWaitingTransfer) {
  FakeResponse slow = FakeResponse::text("late");
  slow.delay = std::chrono::milliseconds(5000);
  server.route("GET", "/slow", slow);

  // The thread waits until the server has received the request (at most 2 s), so the stop lands
  // during the wait and not before the request is sent.
  std::thread stopper([this] {
    server.waitForRequests(1, std::chrono::milliseconds(2000));
    requestWorkersStop();
  });
  const auto start = Clock::now();
  WinHttpRequestArgs args{.url = url("/slow"), .timeoutSeconds = 10};
  EXPECT_EQ(sendWinHttpRequest(args), "");
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(3000));
  stopper.join();
  EXPECT_EQ(args.status, 0);
}

// The fallback answers every path without a route. The first try, sent without credentials, gets a
// 407, so success requires a retry that carries Basic credentials. The proxy sees the target in
// absolute form, while Host stays the far host.
TEST_F(WinHttpRequestTest, ProxyWithCredentials) {
  // The fake server plays the proxy: it asks for credentials, then answers for the far host.
  server.setFallback([](const RecordedRequest& r) {
    if (r.header("Proxy-Authorization").empty()) {
      FakeResponse challenge;
      challenge.status = 407;
      challenge.header("Proxy-Authenticate", "Basic realm=\"proxy\"");
      return challenge;
    }
    return FakeResponse::text("via proxy");
  });
  WinHttpRequestArgs args{.url = "http://shop.deskwick.test/p?q=1",
                          .proxy = "127.0.0.1:" + std::to_string(server.port()),
                          .proxyUser = "user",
                          .proxyPassword = "pass"};
  EXPECT_EQ(sendWinHttpRequest(args), "via proxy");
  EXPECT_EQ(args.status, 200);
  const RecordedRequest r = server.lastRequest();
  EXPECT_EQ(r.target, "http://shop.deskwick.test/p?q=1");
  EXPECT_EQ(r.header("Proxy-Authorization"), "Basic dXNlcjpwYXNz");
  EXPECT_EQ(r.header("Host"), "shop.deskwick.test");
}

// The second call sends the cookie the first one received. The third shows that a redirect is
// followed and answered with GET on the same object.
TEST_F(WinHttpRequestTest, AReusedRequestObjectServesSeveralCalls) {
  server.route("GET", "/one", FakeResponse::text("1").header("Set-Cookie", "s=1"));
  server.route("GET", "/two", FakeResponse::text("2"));
  HttpRequestObject session;
  ASSERT_TRUE(session.isValid());
  WinHttpRequestArgs first{.url = url("/one"), .reuseRequest = &session};
  EXPECT_EQ(sendWinHttpRequest(first), "1");
  WinHttpRequestArgs second{.url = url("/two"), .cookies = first.cookies, .reuseRequest = &session};
  EXPECT_EQ(sendWinHttpRequest(second), "2");
  EXPECT_EQ(server.lastRequest().header("Cookie"), "s=1");
  // The first call's no-redirect and body options are not left on the object.
  server.route("GET", "/hop", FakeResponse::redirect("/two"));
  WinHttpRequestArgs third{.url = url("/hop"), .reuseRequest = &session};
  EXPECT_EQ(sendWinHttpRequest(third), "2");
  EXPECT_EQ(server.lastRequest().method, "GET");
}

TEST_F(WinHttpRequestTest, OnlyHttpAndHttpsAreSpokenAlsoOnRedirects) {
  FakeResponse toFile = FakeResponse::redirect("file:///etc/passwd");
  toFile.body = "moved";
  server.route("GET", "/to-file", toFile);
  server.route("GET", "/to-ftp", FakeResponse::redirect("ftp://127.0.0.1:" + std::to_string(server.port()) + "/x"));

  const auto start = Clock::now();
  for (const char* path : {"/to-file", "/to-ftp"}) {
    WinHttpRequestArgs web{.url = url(path), .timeoutSeconds = 10};
    EXPECT_EQ(sendWinHttpRequest(web), "") << path;
    EXPECT_EQ(web.status, 0) << path;
    EXPECT_EQ(sendHttpRequest({.url = url(path)}), "") << path;
  }
  // Refused at once: an ftp client would sit waiting for a greeting the web server never sends.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(3000));
  // Two paths times two routines: only the first hops reach the server, and no request goes to the
  // ftp or file target.
  EXPECT_EQ(server.requestCount(), 4u);

  WinHttpRequestArgs direct{.url = "file:///etc/passwd"};
  EXPECT_EQ(sendWinHttpRequest(direct), "");
  EXPECT_EQ(direct.status, 0);
}

class TlsRequestTest : public testing::Test {
 protected:
  void TearDown() override { clearSettingOverrides(); }
};

// Without the CA both routines fail before any request reaches the server. After ca-file is set
// both succeed, and the last request arrived over TLS.
TEST_F(TlsRequestTest, HttpsIsVerifiedAgainstTheConfiguredCa) {
  FakeServer server(sharedTestCertificate());
  ASSERT_TRUE(server.start());
  server.route("GET", "/secure", FakeResponse::text("secret page"));
  const std::string address = server.baseUrl() + "/secure";

  // Not trusted without the test CA: nothing reaches the server.
  EXPECT_EQ(sendWinHttpRequest({.url = address}), "");
  EXPECT_EQ(sendHttpRequest({.url = address}), "");
  EXPECT_EQ(server.requestCount(), 0u);

  overrideSetting("ca-file", sharedTestCertificate().caFile);
  WinHttpRequestArgs args{.url = address};
  EXPECT_EQ(sendWinHttpRequest(args), "secret page");
  EXPECT_EQ(args.status, 200);
  EXPECT_EQ(sendHttpRequest({.url = address}), "secret page");
  ASSERT_EQ(server.requestCount(), 2u);
  EXPECT_TRUE(server.lastRequest().tls);
}

TEST_F(TlsRequestTest, ConnectToKeepsTheRealHostName) {
  const TestCertificate cert = makeTestCertificate({"www.deskwick.test"});
  FakeServer server(cert);
  ASSERT_TRUE(server.start());
  server.route("GET", "/x", FakeResponse::text("routed"));
  overrideSetting("ca-file", cert.caFile);
  // Entries are comma-separated "host:port:address:port". The first sends another host to port 1,
  // so only a match on the real host reaches the server; the upper-case "WWW" still matches
  // because hosts are lowercased.
  overrideSetting("connect-to",
                  "other.deskwick.test:443:127.0.0.1:1, www.deskwick.test:443:127.0.0.1:" +
                      std::to_string(server.port()));

  EXPECT_EQ(sendWinHttpRequest({.url = "https://www.deskwick.test/x"}), "routed");
  EXPECT_EQ(sendHttpRequest({.url = "https://WWW.deskwick.test/x"}), "routed");
  ASSERT_EQ(server.requestCount(), 2u);
  EXPECT_EQ(server.lastRequest().header("Host"), "www.deskwick.test");
  // The Referer names the address as it was read and sent.
  EXPECT_EQ(server.lastRequest().header("Referer"), "https://www.deskwick.test/x");
}

}  // namespace
