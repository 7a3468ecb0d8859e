/*
 * Drives sendHttpRequest against a local fake server and reads back what was sent and returned.
 * HttpRequestArgs carries the input: URL, method number, text or byte body, extra headers, cookie
 * text and redirect flag. On return it also holds the response headers, the status, the reply's
 * cookies in newCookies and the merged cookie text. Each test gets a fresh server, and TearDown
 * clears setting overrides such as the body cap.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "net/http_request.h"
#include "support/fake_server.h"
#include "util/settings.h"

namespace {

using Names = std::vector<std::string>;

class HttpRequestTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.start()); }
  void TearDown() override { clearSettingOverrides(); }
  std::string url(const std::string& path) const { return server.baseUrl() + path; }

  FakeServer server;
};

TEST_F(HttpRequestTest, GetSendsTheDefaultHeadersInOrderWithTheCookieLast) {
  server.route("GET", "/page", FakeResponse::text("hello"));
  // With no extra headers the defaults go out in a fixed order with Cookie last, and the Referer
  // repeats the request address.
  HttpRequestArgs args{.url = url("/page?x=1&y=B"), .cookies = "sid=abc; u=1"};
  EXPECT_EQ(sendHttpRequest(args), "hello");

  const RecordedRequest r = server.lastRequest();
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.target, "/page?x=1&y=B");
  EXPECT_EQ(r.headerNames(), (Names{"Host", "User-Agent", "Accept", "Referer", "Accept-Language",
                                    "Content-Type", "Cookie"}));
  EXPECT_EQ(r.header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)");
  EXPECT_EQ(r.header("Accept"), "*/*");
  EXPECT_EQ(r.header("Referer"), url("/page?x=1&y=B"));
  EXPECT_EQ(r.header("Accept-Language"), "zh-cn");
  EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(r.header("Cookie"), "sid=abc; u=1");
  EXPECT_TRUE(r.body.empty());
}

TEST_F(HttpRequestTest, MethodsAndBodies) {
  server.route("*", "/m", FakeResponse::text("m"));
  const std::string bytes("a\0b\xFF", 4);
  // method 0 and any unknown number mean GET, 1 means POST and 2 means HEAD. A body is sent only
  // with POST, and bodyBytes wins over bodyText when both are set, even with NUL and 0xFF bytes.
  struct {
    int method;
    std::string bodyText, bodyBytes, verb, body;
  } const cases[] = {
      {0, "ignored", "", "GET", ""},
      {7, "", "", "GET", ""},
      {1, "名称=中文&x=1", "", "POST", "名称=中文&x=1"},
      {1, "text loses", bytes, "POST", bytes},
      {1, "", "", "POST", ""},
      {2, "", "", "HEAD", ""},
  };
  for (const auto& c : cases) {
    HttpRequestArgs args{.url = url("/m"), .method = c.method, .bodyText = c.bodyText,
                         .bodyBytes = c.bodyBytes};
    const std::string reply = sendHttpRequest(args);
    const RecordedRequest r = server.lastRequest();
    EXPECT_EQ(r.method, c.verb) << c.method;
    EXPECT_EQ(r.body, c.body) << c.method;
    // A HEAD reply has no body, so the returned text is empty.
    EXPECT_EQ(reply, c.verb == "HEAD" ? "" : "m") << c.method;
  }
}

TEST_F(HttpRequestTest, ExtraHeadersReplaceOnlyLinesSpelledTheSameWay) {
  server.route("GET", "/h", FakeResponse::text("ok"));

  // A default is replaced only when an extra line starts with exactly the same name, which leaves
  // one Accept and one User-Agent.
  sendHttpRequest({.url = url("/h"),
                   .extraHeaders = "Accept: text/html\r\nReferer: http://r.example/\r\n"
                                   "User-Agent: Agent/1\r\nContent-Type: text/plain"});
  RecordedRequest r = server.lastRequest();
  EXPECT_EQ(r.headerCount("Accept"), 1u);
  EXPECT_EQ(r.header("Accept"), "text/html");
  EXPECT_EQ(r.header("Referer"), "http://r.example/");
  EXPECT_EQ(r.headerCount("User-Agent"), 1u);
  EXPECT_EQ(r.header("User-Agent"), "Agent/1");
  EXPECT_EQ(r.header("Content-Type"), "text/plain");
  // No cookie text was given, so no Cookie header appears.
  EXPECT_FALSE(r.hasHeader("Cookie"));

  // The name test is case-sensitive: a lower-case accept line gets the default one as well.
  sendHttpRequest({.url = url("/h"), .extraHeaders = "accept: text/html"});
  r = server.lastRequest();
  // The extra line is placed after User-Agent, ahead of the default Accept.
  EXPECT_EQ(r.headerNames(), (Names{"Host", "User-Agent", "accept", "Accept", "Referer",
                                    "Accept-Language", "Content-Type"}));
  EXPECT_EQ(r.headers[2].second, "text/html");
  EXPECT_EQ(r.headers[3].second, "*/*");
}

TEST_F(HttpRequestTest, ReplyCookiesAreNormalisedCollectedAndMerged) {
  // Both spellings of Set-Cookie are read, and the reply's pairs lose their attributes in
  // newCookies. In the merged text the new pairs come first, followed by the given pairs they do
  // not replace: b=9 becomes b=2 and z=0 stays.
  server.route("GET", "/login", FakeResponse::text("in")
                                    .header("set-cookie", "a=1; path=/")
                                    .header("Set-Cookie", "b=2"));
  HttpRequestArgs args{.url = url("/login"), .cookies = "b=9; z=0"};
  EXPECT_EQ(sendHttpRequest(args), "in");
  EXPECT_EQ(args.newCookies, "a=1; b=2");
  EXPECT_EQ(*args.cookies, "a=1; b=2; z=0");
  // The saved response headers start with the status line and spell every cookie header as
  // Set-Cookie.
  EXPECT_EQ(args.responseHeaders.rfind("HTTP/1.1 200", 0), 0u);
  EXPECT_NE(args.responseHeaders.find("Set-Cookie: a=1; path=/\r\n"), std::string::npos);
  EXPECT_EQ(args.responseHeaders.find("set-cookie"), std::string::npos);
}

TEST_F(HttpRequestTest, WithoutACookieTextNoCookieIsSentOrKept) {
  server.route("GET", "/c", FakeResponse::text("c").header("Set-Cookie", "k=v"));
  // Without a cookie text the reply's cookies still show in newCookies, but cookies stays unset,
  // so nothing is kept for the next call.
  HttpRequestArgs first{.url = url("/c")};
  sendHttpRequest(first);
  EXPECT_EQ(first.newCookies, "k=v");
  EXPECT_FALSE(first.cookies.has_value());
  sendHttpRequest({.url = url("/c")});
  EXPECT_FALSE(server.lastRequest().hasHeader("Cookie"));
  // An empty cookie text is given, but sends no header.
  sendHttpRequest({.url = url("/c"), .cookies = ""});
  EXPECT_FALSE(server.lastRequest().hasHeader("Cookie"));
}

TEST_F(HttpRequestTest, NoRedirectReturnsTheRedirectWithItsCookies) {
  FakeResponse moved = FakeResponse::redirect("/final");
  moved.body = "moved";
  moved.header("Set-Cookie", "r=1; path=/");
  server.route("GET", "/r", moved);
  server.route("GET", "/final", FakeResponse::text("final").header("Set-Cookie", "f=2"));

  // noRedirect returns the 302 itself: its body, headers including the Location, and its cookie
  // merged into the empty cookie text without the path attribute. Only one request is made.
  HttpRequestArgs stay{.url = url("/r"), .cookies = "", .noRedirect = true};
  EXPECT_EQ(sendHttpRequest(stay), "moved");
  EXPECT_EQ(stay.responseHeaders.rfind("HTTP/1.1 302", 0), 0u);
  EXPECT_NE(stay.responseHeaders.find("Location: /final\r\n"), std::string::npos);
  EXPECT_EQ(*stay.cookies, "r=1");
  EXPECT_EQ(server.requestCount(), 1u);

  // Followed: only the final reply's headers and cookies are seen.
  HttpRequestArgs follow{.url = url("/r"), .cookies = "s=0"};
  EXPECT_EQ(sendHttpRequest(follow), "final");
  EXPECT_EQ(follow.newCookies, "f=2");
  EXPECT_EQ(*follow.cookies, "f=2; s=0");
  ASSERT_EQ(server.requestCount(), 3u);
  EXPECT_EQ(server.lastRequest().path, "/final");
  EXPECT_EQ(server.lastRequest().header("Cookie"), "s=0");
}

TEST_F(HttpRequestTest, CookieHeaderDoesNotFollowARedirectToAnotherHost) {
  FakeServer other;
  ASSERT_TRUE(other.start());
  other.route("GET", "/land", FakeResponse::text("landed"));
  server.route("GET", "/away",
               FakeResponse::redirect("http://localhost:" + std::to_string(other.port()) + "/land"));

  // The redirect leads to another server, and the Cookie header goes only to the first one.
  EXPECT_EQ(sendHttpRequest({.url = url("/away"), .cookies = "sid=secret"}), "landed");
  EXPECT_EQ(server.lastRequest().header("Cookie"), "sid=secret");
  ASSERT_EQ(other.requestCount(), 1u);
  EXPECT_FALSE(other.lastRequest().hasHeader("Cookie"));
}

TEST_F(HttpRequestTest, GbkBytesInTheAddressArePercentEncoded) {
  server.route("GET", "/s", FakeResponse::text("found"));
  EXPECT_EQ(sendHttpRequest({.url = url("/s?k=中文 x")}), "found");
  // The query text is converted to GBK, and each non-ASCII byte and the space are percent-encoded.
  EXPECT_EQ(server.lastRequest().target, "/s?k=%D6%D0%CE%C4%20x");
}

TEST_F(HttpRequestTest, FailuresGiveEmptyRepliesAndStillTidyTheCookies) {
  server.route("GET", "/drop", FakeResponse::drop());
  // A dropped connection clears the stale headers and status, yet the cookie text is still tidied.
  // For a repeated name the first value is kept, and a pair whose value is "deleted" is removed.
  HttpRequestArgs dropped{.url = url("/drop"), .cookies = "a=1; a=2; b=deleted",
                          .responseHeaders = "stale", .status = 200};
  EXPECT_EQ(sendHttpRequest(dropped), "");
  EXPECT_EQ(dropped.responseHeaders, "");
  EXPECT_EQ(dropped.status, 0);
  EXPECT_EQ(dropped.newCookies, "");
  EXPECT_EQ(*dropped.cookies, "a=1");

  const int port = server.port();
  // With the server stopped the connection is refused, and the cookie text comes back unchanged.
  server.stop();
  HttpRequestArgs refused{.url = "http://127.0.0.1:" + std::to_string(port) + "/x", .cookies = "c=1"};
  EXPECT_EQ(sendHttpRequest(refused), "");
  EXPECT_EQ(refused.responseHeaders, "");
  EXPECT_EQ(*refused.cookies, "c=1");
}

TEST_F(HttpRequestTest, BodiesOverTheCapAreDropped) {
  // The max-body-bytes cap is inclusive: a 1000-byte body is returned, while a 5000-byte one gives
  // an empty reply and empty headers.
  overrideSetting("max-body-bytes", "1000");
  server.route("GET", "/fits", FakeResponse::text(std::string(1000, 'x')));
  server.route("GET", "/big", FakeResponse::text(std::string(5000, 'x')));
  EXPECT_EQ(sendHttpRequest({.url = url("/fits")}).size(), 1000u);
  HttpRequestArgs big{.url = url("/big")};
  EXPECT_EQ(sendHttpRequest(big), "");
  EXPECT_EQ(big.responseHeaders, "");
}

TEST_F(HttpRequestTest, ErrorPagesAreReturnedLikeAnyOther) {
  // A 404 is not a failure for the caller: its body, headers and status come back as they would
  // for a 200.
  FakeResponse missing = FakeResponse::text("not here");
  missing.status = 404;
  server.route("GET", "/gone", missing);
  HttpRequestArgs args{.url = url("/gone")};
  EXPECT_EQ(sendHttpRequest(args), "not here");
  EXPECT_EQ(args.responseHeaders.rfind("HTTP/1.1 404", 0), 0u);
  EXPECT_EQ(args.status, 404);
}

}  // namespace
