/*
 * Table-driven checks of the text, address and cookie helpers: cutting text between two markers,
 * splitting a header line, reading host, port and path from an address, checking and rebuilding an
 * address with splitUrl, merging cookie text, and collecting Set-Cookie values from a raw reply
 * head. Each row carries its name or its input as the failure message, so a failing row names
 * itself. The tests share no state and need no order.
 */
#include <gtest/gtest.h>

#include "net/cookies.h"
#include "net/extract.h"
#include "net/url_parts.h"

namespace {

// start is 1-based and says where the search for left begins; ignoreCase applies to both markers.
// In "[1][2]" with start 2, the "[" at position 1 is skipped, so the next pair gives "2".
struct ExtractCase {
  const char* name;
  std::string text, left, right;
  int start;
  bool ignoreCase;
  std::string expected;
};

// Every failed match gives "", so an empty result can't tell a missing marker from empty content
// ("<a></a>").
TEST(ExtractBetweenTest, Table) {
  const ExtractCase cases[] = {
      {"plain", "<a>x</a>", "<a>", "</a>", 1, false, "x"},
      {"from start position", "[1][2]", "[", "]", 2, false, "2"},
      {"position below 1 is the beginning", "[1][2]", "[", "]", 0, false, "1"},
      {"empty content", "<a></a>", "<a>", "</a>", 1, false, ""},
      {"no left marker", "<b>x</b>", "<a>", "</a>", 1, false, ""},
      {"right marker only before the left", "]x[y", "[", "]", 1, false, ""},
      {"right marker searched after the left one", "xax", "x", "x", 1, false, "a"},
      {"quote macro in both markers", "<i id=\"42\">", "id=#引号", "#引号", 1, false, "42"},
      {"case kept by default", "<A>x</A>", "<a>", "</a>", 1, false, ""},
      {"ignore case", "<A>x</a>", "<a>", "</A>", 1, true, "x"},
      // D6 D0 is one character; its second byte followed by "[" is no marker.
      {"no match inside a double-byte character", "\xD6\xD0[a]", "\xD0[", "]", 1, false, ""},
      {"double-byte content", "<t>中文</t>", "<t>", "</t>", 1, false, "中文"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extractBetween(c.text, c.left, c.right, c.start, c.ignoreCase), c.expected) << c.name;
  }
}

// Name and value are trimmed of blanks around the colon. With no colon both come back empty, and a
// leading colon gives an empty name with its value.
TEST(HeaderLineTest, NameAndValue) {
  struct {
    std::string line, name, value;
  } const cases[] = {
      {"Content-Type: text/html", "Content-Type", "text/html"},
      {"  Set-Cookie :  a=1; path=/  ", "Set-Cookie", "a=1; path=/"},
      {"Location: http://h/x", "Location", "http://h/x"},
      {"no colon here", "", ""},
      {": v", "", "v"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(getHeaderName(c.line), c.name) << c.line;
    EXPECT_EQ(getHeaderValue(c.line), c.value) << c.line;
  }
}

// Only the host is lowercased; the path and query keep their case. The port is 443 for an https
// scheme in any letter case and 80 otherwise. A missing path becomes "/", and a "/" is put before
// a query or fragment that follows the host directly.
TEST(UrlPartsTest, Table) {
  struct {
    std::string url, host;
    int port;
    std::string path;
  } const cases[] = {
      {"HTTPS://WWW.Example.COM:8443/A?b=C", "www.example.com", 8443, "/A?b=C"},
      {"https://a.com/x", "a.com", 443, "/x"},
      {"Https://a.com/x", "a.com", 443, "/x"},
      {"a.com/x/y", "a.com", 80, "/x/y"},
      {"http://a.com", "a.com", 80, "/"},
      {"http://a.com:8080", "a.com", 8080, "/"},
      {"http://Host.COM:81/P", "host.com", 81, "/P"},
      // The host is looked for after the scheme, not inside "http".
      {"http://t/x", "t", 80, "/x"},
      // The host as libcurl reads and connects to it: after up to three slashes, escapes decoded.
      {"http:///evil.example/x", "evil.example", 80, "/x"},
      {"http:/evil.example/x", "evil.example", 80, "/x"},
      {"http://shop%2Ezbj.com/", "shop.zbj.com", 80, "/"},
      // A scheme is a name and ":", not the first letters of a host.
      {"HTTPSmirror.example/x", "httpsmirror.example", 80, "/x"},
      {"h.example.com:8080/x", "h.example.com", 8080, "/x"},
      // The host ends at the first "/", "?" or "#"; a "/" inside the query is no path.
      {"http://h.example.com?x=1", "h.example.com", 80, "/?x=1"},
      {"http://h.example.com:81?x=/y", "h.example.com", 81, "/?x=/y"},
      {"HTTPS://H.example.com#top", "h.example.com", 443, "/#top"},
      {"http://h.example.com/a?b=http://c.example.com/", "h.example.com", 80, "/a?b=http://c.example.com/"},
      // The scheme counts only at the start.
      {"a.com/?u=http://b.com/", "a.com", 80, "/?u=http://b.com/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(getUrlHost(c.url), c.host) << c.url;
    EXPECT_EQ(getUrlPort(c.url), c.port) << c.url;
    EXPECT_EQ(getUrlPath(c.url), c.path) << c.url;
  }
}

// The request routines refuse what splitUrl finds invalid and hand libcurl the rest as read.
TEST(UrlPartsTest, ValidAddressesAndTheirRebuiltForm) {
  // The rebuilt form lowercases the scheme and host and drops a port equal to the scheme's
  // default: 443 on https is dropped, while 80 on https is kept. An empty port counts as none. Dot
  // segments are resolved and unsafe bytes percent-encoded: "a b/../" goes away and the two
  // trailing bytes become "%D6%D0".
  struct {
    std::string url, host;
    int port;
    std::string sent;
  } const valid[] = {
      {"http://[::1]:8080/x", "[::1]", 8080, "http://[::1]:8080/x"},
      {"HTTPS://[2001:DB8::1]/x", "[2001:db8::1]", 443, "https://[2001:db8::1]/x"},
      {"http://[::ffff:127.0.0.1]:81?q", "[::ffff:127.0.0.1]", 81, "http://[::ffff:127.0.0.1]:81/?q"},
      {"http://h.example.com:1/", "h.example.com", 1, "http://h.example.com:1/"},
      {"h.example.com:65535", "h.example.com", 65535, "http://h.example.com:65535/"},
      {"https://H.example.com:443/A", "h.example.com", 443, "https://h.example.com/A"},
      {"https://h.example.com:80/A", "h.example.com", 80, "https://h.example.com:80/A"},
      {"http://h.example.com/a@b?c=d@e", "h.example.com", 80, "http://h.example.com/a@b?c=d@e"},
      {"HTTPSmirror.example/x", "httpsmirror.example", 80, "http://httpsmirror.example/x"},
      {"http:///evil.example/x", "evil.example", 80, "http://evil.example/x"},
      {"http://h.example.com:/x", "h.example.com", 80, "http://h.example.com/x"},  // no port: the scheme's
      {"http://h.example.com/a b/../\xD6\xD0", "h.example.com", 80, "http://h.example.com/%D6%D0"},
  };
  for (const auto& c : valid) {
    const UrlParts parts = splitUrl(c.url);
    EXPECT_TRUE(parts.valid) << c.url;
    EXPECT_EQ(parts.host, c.host) << c.url;
    EXPECT_EQ(parts.port, c.port) << c.url;
    EXPECT_EQ(parts.url, c.sent) << c.url;
  }
  // Refused: user info (even an empty one), ports outside 1 to 65535 or not plain digits, a second
  // port, unbalanced or empty brackets, zone ids, bad IPv6 digits, four slashes, schemes other
  // than http and https, scheme-relative addresses, a backslash, and an encoded "/" in the host.
  const std::string invalid[] = {
      "http://u:p@h.example.com/",   "http://a.example.com:80@b.example.com/", "http://@h.example.com/",
      "http://h.example.com:0/",     "http://h.example.com:65536/",            "http://h.example.com:99999/",
      "http://h.example.com:8o/",    "http://h.example.com:-1/",               "http://h.example.com:+80/",
      "http://h.example.com:80:81/", "http://[::1/x",
      "http://[::1]x/",              "http://[]/",                             "http://[fe80::1%25eth0]/",
      "http://[g::1]/",              "http://[::1]:0/",                        "http://a.com:99999999999999/x",
      "http:////evil.example/x",     "ftp://h.example.com/",                   "file:///etc/passwd",
      "//h.example.com/x",           "http://a.com\\@evil.test/",             "http://h.example.com%2F@x/",
  };
  for (const std::string& url : invalid) EXPECT_FALSE(splitUrl(url).valid) << url;
}

// New items go first, then the old ones whose names no new item takes. A "deleted" value removes
// that name from both lists, unless a later new item sets it again. Old items of one name keep the
// first, while new items drop only exact repeats.
TEST(MergeCookiesTest, Rules) {
  struct {
    const char* name;
    std::string cookies, fresh, expected;
  } const cases[] = {
      {"new before old, replacing by name", "a=1; b=2", "b=3; c=4", "b=3; c=4; a=1"},
      {"deleted value drops old and new", "a=1; b=2", "a=deleted", "b=2"},
      {"deleted old item", "a=deleted; b=2", "", "b=2"},
      {"nothing at all", "", "", ""},
      {"first of several old items of one name", "a=1; a=2", "", "a=1"},
      {"exact repeats of new items", "", "c=1; c=1", "c=1"},
      {"new items not compared by name", "", "c=1; c=2", "c=1; c=2"},
      {"blanks removed", "a=x y", "", "a=xy"},
      {"full-width blanks removed", "a=1", "b=x　y", "b=xy; a=1"},
      {"doubled separators", "a=1;;b=2", "", "a=1; b=2"},
      {"deleted then set again in one reply", "a=1; b=2", "b=deleted; b=5", "b=5; a=1"},
  };
  for (const auto& c : cases) {
    std::string cookies = c.cookies;
    // mergeCookies writes the result back into its first argument and also returns it; both must
    // match.
    const std::string copy = mergeCookies(cookies, c.fresh);
    EXPECT_EQ(cookies, c.expected) << c.name;
    EXPECT_EQ(copy, c.expected) << c.name;
  }
}

// getCookieName trims blanks, and an item without "=" is all name. hasCookieNamed compares trimmed
// names case-sensitively. removeDuplicateItems keeps each item's first place. findTextInArray
// gives the 1-based index of the first exact match, so "b" in {"a","b","a"} gives 2, and it gives
// -1 for no match or an empty list.
TEST(MergeCookiesTest, Helpers) {
  EXPECT_EQ(getCookieName(" sid = 1 "), "sid");
  EXPECT_EQ(getCookieName("flag"), "flag");
  EXPECT_TRUE(hasCookieNamed({"a=1", " b =2"}, "b"));
  EXPECT_FALSE(hasCookieNamed({"a=1", "b=2"}, "B"));
  EXPECT_EQ(removeDuplicateItems("a,b,a,c,b", ","), "a,b,c");
  EXPECT_EQ(removeDuplicateItems("a=1; a=1", "; "), "a=1");
  EXPECT_EQ(removeDuplicateItems("", ","), "");
  EXPECT_EQ(findTextInArray({}, "a"), -1);
  EXPECT_EQ(findTextInArray({"a", "b", "a"}, "a"), 1);
  EXPECT_EQ(findTextInArray({"a", "b", "a"}, "b"), 2);
  EXPECT_EQ(findTextInArray({"a", "b"}, "A"), -1);
}

// Any letter case of the Set-Cookie name is rewritten to "Set-Cookie". Only the part before the
// first ";" of each value is collected, joined by "; " in reply order, and a header that merely
// mentions Set-Cookie in its value adds nothing.
TEST(SetCookieHeadersTest, CollectedInOrderWithoutAttributes) {
  const std::string headers = normaliseSetCookieNames(
      "HTTP/1.1 200 OK\r\n"
      "set-cookie: a=1; path=/\r\n"
      "Access-Control-Expose-Headers: Set-Cookie\r\n"
      "SET-COOKIE: b=2\r\n"
      "Set-Cookie: c=3; HttpOnly; Domain=.x.com\r\n"
      "\r\n");
  EXPECT_NE(headers.find("Set-Cookie: a=1; path=/"), std::string::npos);
  EXPECT_NE(headers.find("Set-Cookie: b=2"), std::string::npos);
  EXPECT_EQ(collectSetCookies(headers), "a=1; b=2; c=3");
  EXPECT_EQ(collectSetCookies("HTTP/1.1 204 No Content\r\n\r\n"), "");
}

}  // namespace
