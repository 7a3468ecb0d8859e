#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "net/cookies.h"
#include "net/http_request.h"
#include "net/url_parts.h"
#include "net/winhttp_request.h"
#include "support/fake_server.h"
#include "support/test_cert.h"
#include "util/settings.h"
#include "util/text.h"

// Hostile or broken input against both request routines, judged by what reached the server: texts
// from pages, replies and redirects must never become request lines or headers of their own, and
// broken replies must end as clean failures within their bounds.

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

enum class Client { winInet, winHttp };
const Client kClients[] = {Client::winInet, Client::winHttp};
const char* nameOf(Client c) { return c == Client::winInet ? "sendHttpRequest" : "sendWinHttpRequest"; }

struct Call {
  std::string url{};
  std::optional<std::string> cookies{};
  std::string extraHeaders{};
  std::string proxy{};
  std::string proxyUser{};
  // The WinHTTP-style routine's time-out (15 s when left out); sendHttpRequest's idle bound (30 s
  // when left out).
  std::optional<int> timeoutSeconds{};
  size_t maxBodyBytes = 0;
  std::string cookieDomain{};
};

struct Outcome {
  std::string body;
  std::string headers;
  std::string newCookies;
  std::optional<std::string> cookies{};
};

Outcome send(Client client, const Call& call) {
  Outcome out;
  if (client == Client::winInet) {
    HttpRequestArgs args{.url = call.url, .cookies = call.cookies, .extraHeaders = call.extraHeaders,
                         .proxy = call.proxy, .maxBodyBytes = call.maxBodyBytes,
                         .cookieDomain = call.cookieDomain, .idleSeconds = call.timeoutSeconds.value_or(30)};
    out.body = sendHttpRequest(args);
    out.headers = args.responseHeaders;
    out.newCookies = args.newCookies;
    out.cookies = args.cookies;
  } else {
    WinHttpRequestArgs args{.url = call.url, .cookies = call.cookies.value_or(""),
                            .extraHeaders = call.extraHeaders, .proxy = call.proxy,
                            .timeoutSeconds = call.timeoutSeconds.value_or(15), .proxyUser = call.proxyUser,
                            .proxyPassword = "pw", .maxBodyBytes = call.maxBodyBytes,
                            .cookieDomain = call.cookieDomain};
    out.body = sendWinHttpRequest(args);
    out.headers = args.responseHeaders;
    out.newCookies = args.newCookies;
    out.cookies = args.cookies;
  }
  return out;
}

class WireSafetyTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.start()); }
  void TearDown() override { clearSettingOverrides(); }
  std::string url(const std::string& path) const { return server.baseUrl() + path; }

  FakeServer server;
};

TEST_F(WireSafetyTest, ControlBytesInAnAddressArePercentEncodedOnTheRequestLineAndInTheReferer) {
  server.setFallback([](const RecordedRequest&) { return FakeResponse::text("page"); });
  struct {
    std::string path, target;
  } const cases[] = {
      {"/p?a=1\r\nCookie: x=1", "/p?a=1%0D%0ACookie:%20x=1"},
      {"/p\nX-Injected: 1", "/p%0AX-Injected:%201"},
      {"/p?q=\x01\x7F\t", "/p?q=%01%7F%09"},
  };
  for (Client client : kClients) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(nameOf(client)) + " " + c.target);
      const Outcome out = send(client, {.url = url(c.path), .cookies = "sid=1"});
      EXPECT_EQ(out.body, "page");
      const RecordedRequest r = server.lastRequest();
      EXPECT_EQ(r.target, c.target);
      EXPECT_EQ(r.header("Referer"), url(c.target));
      EXPECT_EQ(r.headerCount("Cookie"), 1u);
      EXPECT_EQ(r.header("Cookie"), "sid=1");
      EXPECT_FALSE(r.hasHeader("X-Injected"));
    }
  }
}

TEST_F(WireSafetyTest, ARedirectToAnAddressWithControlBytesSendsNoHeaderOfItsOwn) {
  server.route("GET", "/hop", FakeResponse::rawBytes("HTTP/1.1 302 Found\r\n"
                                                     "Location: /next\rCookie: x=1\r\n"
                                                     "Content-Length: 0\r\n\r\n"));
  server.setFallback([](const RecordedRequest&) { return FakeResponse::text("next"); });
  for (Client client : kClients) {
    SCOPED_TRACE(nameOf(client));
    server.clearRequests();
    // The address ends at the CR: the redirect is followed to "/next" and no further.
    EXPECT_EQ(send(client, {.url = url("/hop"), .cookies = "sid=1"}).body, "next");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].target, "/next");
    for (const RecordedRequest& r : requests) {
      EXPECT_EQ(r.headerCount("Cookie"), 1u) << r.target;
      EXPECT_EQ(r.header("Cookie"), "sid=1") << r.target;
    }
  }
}

TEST_F(WireSafetyTest, HeaderValuesWithControlBytesFailTheRequestBeforeItIsSent) {
  server.setFallback([](const RecordedRequest&) { return FakeResponse::text("page"); });
  const std::string proxyPort = std::to_string(server.port());
  const Call cases[] = {
      {.url = url("/x"), .extraHeaders = "X-A: 1\nCookie: x=1"},
      {.url = url("/x"), .extraHeaders = "Referer: http://a/\rX: 1"},
      {.url = url("/x"), .extraHeaders = "X-Null: a\x01" "b"},
      {.url = url("/x"), .extraHeaders = "User-Agent: A\x7F"},
      {.url = url("/x"), .cookies = "a=1\r\nX-Injected: 1"},
      {.url = url("/x"), .cookies = "a=1\tb"},
      {.url = "http://far.deskwick.test/x", .proxy = "127.0.0.1:" + proxyPort + "\r\nX: 1"},
  };
  for (Client client : kClients) {
    for (const Call& c : cases) {
      SCOPED_TRACE(std::string(nameOf(client)) + " " + c.extraHeaders + c.cookies.value_or("") + c.proxy);
      const Outcome out = send(client, c);
      EXPECT_EQ(out.body, "");
      EXPECT_EQ(out.headers, "");
    }
  }
  // The proxy's credentials are header values too (the WinHTTP-style routine takes them).
  send(Client::winHttp, {.url = "http://far.deskwick.test/x", .proxy = "127.0.0.1:" + proxyPort,
                         .proxyUser = "u\r\nX: 1"});
  EXPECT_EQ(server.requestCount(), 0u);

  // Clean values still go through.
  EXPECT_EQ(send(Client::winInet, {.url = url("/x"), .cookies = "a=1", .extraHeaders = "X-A: \xD6\xD0"}).body,
            "page");
  EXPECT_EQ(server.lastRequest().header("X-A"), "\xD6\xD0");
}

TEST_F(WireSafetyTest, CookiesWithControlBytesAreDroppedAndNeverSentBack) {
  server.route("GET", "/set", FakeResponse::rawBytes("HTTP/1.1 200 OK\r\n"
                                                     "Set-Cookie: a=1\rX=2; path=/\r\n"
                                                     "Set-Cookie: b=2\r\n"
                                                     "Set-Cookie: c=3\x01; path=/\r\n"
                                                     "Set-Cookie: old=\x7F\r\n"
                                                     "Set-Cookie: d=4\t5\r\n"
                                                     "Content-Length: 2\r\n\r\nok"));
  server.route("GET", "/echo", FakeResponse::text("echo"));
  for (Client client : kClients) {
    SCOPED_TRACE(nameOf(client));
    const Outcome out = send(client, {.url = url("/set"), .cookies = "old=1; z=9"});
    EXPECT_EQ(out.body, "ok");
    EXPECT_EQ(out.newCookies, "b=2");
    EXPECT_EQ(out.cookies, "b=2; old=1; z=9");
    send(client, {.url = url("/echo"), .cookies = out.cookies});
    EXPECT_EQ(server.lastRequest().header("Cookie"), "b=2; old=1; z=9");
  }
}

TEST_F(WireSafetyTest, AnAddressWithAQueryRightAfterTheHost) {
  server.setFallback([](const RecordedRequest&) { return FakeResponse::text("root"); });
  for (Client client : kClients) {
    SCOPED_TRACE(nameOf(client));
    EXPECT_EQ(send(client, {.url = url("?x=1/y")}).body, "root");
    const RecordedRequest r = server.lastRequest();
    EXPECT_EQ(r.target, "/?x=1/y");
    EXPECT_EQ(r.header("Host"), "127.0.0.1:" + std::to_string(server.port()));
  }
}

TEST_F(WireSafetyTest, BrokenRepliesEndAsCleanFailures) {
  struct {
    const char* name;
    std::string raw;
  } const cases[] = {
      {"cut off mid-body", "HTTP/1.1 200 OK\r\nSet-Cookie: cut=1\r\nContent-Length: 100\r\n\r\n0123456789"},
      {"unterminated chunked body",
       "HTTP/1.1 200 OK\r\nSet-Cookie: cut=1\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n0123456789abcdef\r\n"},
      {"chunk cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n100\r\n0123456789"},
      {"4 GB Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: 4294967296\r\n\r\n0123456789"},
      {"no header end", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"},
      {"not HTTP at all", "SSH-2.0-OpenSSH_9.2\r\n"},
  };
  for (const bool held : {false, true}) {
    for (const auto& c : cases) {
      // Closed at once, or held open without another byte: the idle time-out (1 s) ends the wait.
      FakeResponse reply = FakeResponse::rawBytes(c.raw);
      if (held) reply.hold = milliseconds(10000);
      server.route("GET", "/broken", reply);
      for (Client client : kClients) {
        SCOPED_TRACE(std::string(c.name) + (held ? " (held open) " : " ") + nameOf(client));
        const auto start = Clock::now();
        const Outcome out =
            send(client, {.url = url("/broken"), .cookies = "s=1", .timeoutSeconds = 1});
        EXPECT_EQ(out.body, "");
        EXPECT_EQ(out.headers, "");
        EXPECT_EQ(out.newCookies, "");
        EXPECT_EQ(out.cookies, "s=1");
        EXPECT_LT(Clock::now() - start, milliseconds(4000));
      }
    }
  }
}

TEST_F(WireSafetyTest, ABodyOverTheCallsCapIsCutOffWhileItStreams) {
  // No length announced: only counting the bytes as they come can stop it.
  server.route("GET", "/endless", FakeResponse::rawBytes("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n",
                                                         64u << 20));
  server.route("GET", "/fits", FakeResponse::text(std::string(2u << 20, 'p')));
  for (Client client : kClients) {
    SCOPED_TRACE(nameOf(client));
    const size_t before = server.rawBytesSent();
    EXPECT_EQ(send(client, {.url = url("/endless"), .maxBodyBytes = 2u << 20}).body.size(), 0u);
    // Socket buffers take a few megabytes more; reading on to the 32 MB default would take all.
    EXPECT_LT(server.rawBytesSent() - before, size_t{16} << 20);
    EXPECT_EQ(send(client, {.url = url("/fits"), .maxBodyBytes = 2u << 20}).body.size(), 2u << 20);
    EXPECT_EQ(send(client, {.url = url("/fits"), .maxBodyBytes = (2u << 20) - 1}).body.size(), 0u);
  }
  // Without a cap of its own a call keeps the max-body-bytes setting.
  overrideSetting("max-body-bytes", "1000");
  EXPECT_EQ(send(Client::winInet, {.url = url("/fits")}).body.size(), 0u);
  EXPECT_EQ(send(Client::winHttp, {.url = url("/fits"), .maxBodyBytes = 3u << 20}).body.size(), 2u << 20);
}

TEST_F(WireSafetyTest, ARedirectLoopEndsAfterTheRedirectBound) {
  server.route("GET", "/loop", FakeResponse::redirect("/loop"));
  for (Client client : kClients) {
    SCOPED_TRACE(nameOf(client));
    server.clearRequests();
    const Outcome out = send(client, {.url = url("/loop"), .cookies = "s=1"});
    EXPECT_EQ(out.body, "");
    EXPECT_EQ(out.headers, "");
    EXPECT_EQ(server.requestCount(), 11u);  // the first request and ten redirects
  }
}

TEST_F(WireSafetyTest, TheCookieHeaderStaysWithTheHostPortAndSchemeItWasGivenFor) {
  overrideSetting("ca-file", sharedTestCertificate().caFile);
  FakeServer otherPort;
  FakeServer tls(sharedTestCertificate());
  ASSERT_TRUE(otherPort.start());
  ASSERT_TRUE(tls.start());
  for (FakeServer* s : {&server, &otherPort, &tls}) {
    s->route("GET", "/land", FakeResponse::text("landed"));
    s->route("GET", "/stay", FakeResponse::redirect("/land"));
  }
  struct {
    const char* name;
    std::string from;
    FakeServer* target;
    std::string to;
    bool cookieFollows;
  } const cases[] = {
      {"same host, port and scheme", url("/stay"), &server, "", true},
      {"another port", url("/go"), &otherPort, otherPort.baseUrl() + "/land", false},
      {"another host", url("/go"), &otherPort, "http://localhost:" + std::to_string(otherPort.port()) + "/land", false},
      {"http to https", url("/go"), &tls, tls.baseUrl() + "/land", false},
      {"https to http", tls.baseUrl() + "/go", &server, url("/land"), false},
  };
  for (const auto& c : cases) {
    for (FakeServer* s : {&server, &otherPort, &tls})
      if (!c.to.empty()) s->route("GET", "/go", FakeResponse::redirect(c.to));
    for (Client client : kClients) {
      SCOPED_TRACE(std::string(c.name) + " " + nameOf(client));
      c.target->clearRequests();
      EXPECT_EQ(send(client, {.url = c.from, .cookies = "sid=secret"}).body, "landed");
      ASSERT_GE(c.target->requestCount(), 1u);
      const RecordedRequest landed = c.target->lastRequest();
      EXPECT_EQ(landed.path, "/land");
      EXPECT_EQ(landed.hasHeader("Cookie"), c.cookieFollows);
    }
  }
}

// Every host the tests below name reaches `server`, whatever port the address gives: a request
// that goes anywhere shows in what the server received.
void reachEveryHostAt(const FakeServer& server, const std::vector<std::string>& hostPorts) {
  const std::string to = ":127.0.0.1:" + std::to_string(server.port()) + ";";
  std::string connectTo;
  for (const std::string& hostPort : hostPorts) connectTo += hostPort + to;
  overrideSetting("connect-to", connectTo);
}

// After redirects, only a reply from the request's own host, or from a host of the domain the
// caller names, sets cookies: an open redirect to anywhere else can't plant a session cookie.
TEST_F(WireSafetyTest, CookiesAreTakenOnlyFromTheRequestsHostOrTheCookieDomain) {
  const std::string port = ":" + std::to_string(server.port());
  reachEveryHostAt(server, {"u.market.test" + port, "login.market.test" + port, "market.test" + port,
                            "evilmarket.test" + port, "market.test.evil.test" + port});
  server.route("GET", "/go", [](const RecordedRequest& r) {
    return FakeResponse::redirect(parseFormText(r.query).at(0).second);
  });
  server.route("GET", "/set", FakeResponse::text("set").header("Set-Cookie", "sid=planted; path=/")
                                  .header("Set-Cookie", "x=1"));
  struct {
    std::string to, domain;
    bool taken;
  } const cases[] = {
      {"http://u.market.test" + port + "/set", "", true},  // the request's own host
      {"http://login.market.test" + port + "/set", "market.test", true},
      {"http://market.test" + port + "/set", "market.test", true},
      {"http://LOGIN.market.test" + port + "/set", ".Market.TEST", true},
      {"http://login.market.test" + port + "/set", "", false},
      {"http://evilmarket.test" + port + "/set", "market.test", false},
      {"http://market.test.evil.test" + port + "/set", "market.test", false},
      {"http://127.0.0.1" + port + "/set", "market.test", false},
  };
  for (const auto& c : cases) {
    for (Client client : kClients) {
      SCOPED_TRACE(std::string(nameOf(client)) + " " + c.to + " domain " + c.domain);
      const Outcome out = send(client, {.url = "http://u.market.test" + port + "/go?to=" + c.to,
                                        .cookies = "sid=seller", .cookieDomain = c.domain});
      EXPECT_EQ(out.body, "set");
      EXPECT_EQ(out.newCookies, c.taken ? "sid=planted; x=1" : "");
      EXPECT_EQ(out.cookies, c.taken ? "sid=planted; x=1" : "sid=seller");
    }
  }
}

// A cookie value may end in any byte. One that could start a double-byte character takes no
// separator or line break with it, so the cookies after it stay cookies of their own, and later
// changes and deletions of them take effect.
TEST_F(WireSafetyTest, ACookieValueEndingInAGbkLeadByteKeepsTheNextCookieApart) {
  server.route("GET", "/del", FakeResponse::rawBytes("HTTP/1.1 200 OK\r\nSet-Cookie: b=deleted\r\n"
                                                     "Set-Cookie: c=4; path=/\r\n"
                                                     "Content-Length: 3\r\nConnection: close\r\n\r\ndel"));
  server.route("GET", "/echo", FakeResponse::text("echo"));
  for (const char lead : {'\x81', '\xA0', '\xFE'}) {
    const std::string a = std::string("a=v") + lead;
    const std::string c = std::string("c=3") + lead;
    server.route("GET", "/set", FakeResponse::rawBytes("HTTP/1.1 200 OK\r\nSet-Cookie: " + a +
                                                       "\r\nSet-Cookie: b=2\r\nSet-Cookie: " + c +
                                                       "; path=/\r\nContent-Length: 2\r\n"
                                                       "Connection: close\r\n\r\nok"));
    for (Client client : kClients) {
      SCOPED_TRACE(std::string(nameOf(client)) + " " + toHexText(std::string(1, lead)));
      const Outcome set = send(client, {.url = url("/set"), .cookies = "s=1"});
      EXPECT_EQ(set.body, "ok");
      EXPECT_EQ(set.newCookies, a + "; b=2; " + c);
      EXPECT_EQ(set.cookies, a + "; b=2; " + c + "; s=1");
      // The same cookie text as it stands in a session (a saved one, say): b is deleted, c replaced.
      const Outcome del = send(client, {.url = url("/del"), .cookies = a + "; b=2; " + c + "; s=1"});
      EXPECT_EQ(del.cookies, "c=4; " + a + "; s=1");
      EXPECT_EQ(send(client, {.url = url("/echo"), .cookies = del.cookies}).body, "echo");
      EXPECT_EQ(server.lastRequest().header("Cookie"), "c=4; " + a + "; s=1");
    }
  }
}

// Both routines read an address as splitUrl does. User info before the host, or a port that is
// not a number from 1 to 65535, could be read as another host or port than the one meant: such an
// address refuses the request before anything is sent.
TEST_F(WireSafetyTest, AnAddressThatCouldBeReadTwoWaysSendsNothing) {
  server.setFallback([](const RecordedRequest&) { return FakeResponse::text("reached"); });
  reachEveryHostAt(server, {"u:80", "a.market.test:80", "b.market.test:80", "h.market.test:80",
                            "h.market.test:8", "h.market.test:1", "h.market.test:65535"});
  const std::string refused[] = {
      "http://u:p@b.market.test/x",
      "http://a.market.test:80@b.market.test/x",
      "http://@b.market.test/x",
      "http://h.market.test:0/x",
      "http://h.market.test:99999/x",
      "http://h.market.test:65536/x",
      "http://h.market.test:8o/x",
      "http://h.market.test:-80/x",
      "http://h.market.test:80:80/x",
  };
  for (Client client : kClients) {
    for (const std::string& address : refused) {
      SCOPED_TRACE(std::string(nameOf(client)) + " " + address);
      server.clearRequests();
      const Outcome out = send(client, {.url = address, .cookies = "sid=1"});
      EXPECT_EQ(out.body, "");
      EXPECT_EQ(out.headers, "");
      EXPECT_EQ(server.requestCount(), 0u);
    }
    // An empty port is none: the scheme's, as libcurl reads it too.
    for (const char* address :
         {"http://h.market.test:1/x", "http://h.market.test:65535/x", "http://h.market.test:/x"}) {
      SCOPED_TRACE(std::string(nameOf(client)) + " " + address);
      EXPECT_EQ(send(client, {.url = address}).body, "reached");
    }
  }
}

// An address goes where the program reads it to go: the host and scheme that every decision
// (cookies, https-only rules, host roles) rests on are those the request reaches.
TEST_F(WireSafetyTest, AnAddressReachesTheHostAndSchemeItIsReadAs) {
  const TestCertificate cert = makeTestCertificate({"httpsmirror.example"});
  FakeServer tls(cert);
  ASSERT_TRUE(tls.start());
  overrideSetting("ca-file", cert.caFile);
  const std::string plainTo = ":80:127.0.0.1:" + std::to_string(server.port()) + ";";
  overrideSetting("connect-to", "evil.example" + plainTo + "shop.zbj.com" + plainTo + "httpsmirror.example" +
                                    plainTo + "httpsmirror.example:443:127.0.0.1:" + std::to_string(tls.port()));
  for (FakeServer* s : {&server, &tls})
    s->setFallback([](const RecordedRequest&) { return FakeResponse::text("reached"); });
  struct {
    std::string address, host;
    bool secure;
  } const cases[] = {
      {"http:///evil.example/x", "evil.example", false},
      {"http://shop%2Ezbj.com/", "shop.zbj.com", false},
      {"HTTPSmirror.example/x", "httpsmirror.example", false},
      {"HTTPS://HTTPSmirror.example/x", "httpsmirror.example", true},
  };
  for (const auto& c : cases) {
    const UrlParts read = splitUrl(c.address);
    EXPECT_TRUE(read.valid) << c.address;
    EXPECT_EQ(read.host, c.host) << c.address;
    EXPECT_EQ(read.secure, c.secure) << c.address;
    for (Client client : kClients) {
      SCOPED_TRACE(std::string(nameOf(client)) + " " + c.address);
      server.clearRequests();
      tls.clearRequests();
      EXPECT_EQ(send(client, {.url = c.address}).body, "reached");
      FakeServer& reached = c.secure ? tls : server;
      FakeServer& other = c.secure ? server : tls;
      ASSERT_EQ(reached.requestCount(), 1u);
      EXPECT_EQ(reached.lastRequest().header("Host"), c.host);
      EXPECT_EQ(other.requestCount(), 0u);
    }
  }
}

TEST_F(WireSafetyTest, AnIPv6LiteralIsReached) {
  FakeServer v6;
  if (!v6.start("::1")) GTEST_SKIP() << "no IPv6 loopback here";
  v6.route("GET", "/x", FakeResponse::text("v6"));
  const std::string port = std::to_string(v6.port());
  for (Client client : kClients) {
    for (const std::string& address : {v6.baseUrl() + "/x?q=1", "HTTP://[::1]:" + port + "/x?q=1"}) {
      SCOPED_TRACE(std::string(nameOf(client)) + " " + address);
      EXPECT_EQ(send(client, {.url = address, .cookies = "sid=1"}).body, "v6");
      const RecordedRequest r = v6.lastRequest();
      EXPECT_EQ(r.target, "/x?q=1");
      EXPECT_EQ(r.header("Host"), "[::1]:" + port);
      EXPECT_EQ(r.header("Cookie"), "sid=1");
    }
  }
}

// A reply that trickles in a byte now and then, never far enough apart for the idle bound, ends
// at the request's deadline (three times its idle bound) as a failure; it would otherwise hold the
// worker for as long as the server cares to drip.
TEST_F(WireSafetyTest, ADripFedReplyEndsAtTheDeadlineAsAFailure) {
  FakeResponse reply = FakeResponse::rawBytes(
      "HTTP/1.1 200 OK\r\nSet-Cookie: drip=1\r\nContent-Length: 20\r\n\r\n", 20);
  reply.dripEvery = milliseconds(500);  // all 20 bytes in 10 s
  server.route("GET", "/drip", reply);
  for (Client client : kClients) {
    SCOPED_TRACE(nameOf(client));
    const auto start = Clock::now();
    const Outcome out = send(client, {.url = url("/drip"), .cookies = "s=1", .timeoutSeconds = 1});
    EXPECT_LT(Clock::now() - start, milliseconds(3000 + 1500));
    EXPECT_EQ(out.body, "");
    EXPECT_EQ(out.headers, "");
    EXPECT_EQ(out.newCookies, "");
    EXPECT_EQ(out.cookies, "s=1");
  }
}

TEST(MergeCookiesSafety, ItemsWithControlBytesAreDroppedOldAndNew) {
  std::string cookies = "a=1; b=x\ry; c=3";
  EXPECT_EQ(mergeCookies(cookies, "d=\x01; e=5; a=\x7F"), "e=5; a=1; c=3");
  EXPECT_EQ(collectSetCookies("Set-Cookie: k=v\rw\r\nSet-Cookie: ok=1\r\n"), "ok=1");
}

}  // namespace
