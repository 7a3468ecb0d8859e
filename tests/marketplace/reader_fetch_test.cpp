#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "fake_marketplace_helpers.h"
#include "marketplace/chat_readers.h"
#include "marketplace/panel_readers.h"
#include "marketplace/shop_readers.h"
#include "marketplace/user_profile.h"
#include "marketplace/web_client.h"
#include "util/encoding.h"
#include "util/settings.h"

namespace {

// The readers against the fake marketplace as its fixtures serve it (the demo serves the same): what
// they ask for, with which session, and what they read.
class ReaderFetchTest : public FakeMarketplaceTest {
 protected:
  void SetUp() override {
    FakeMarketplaceTest::SetUp();
    signIn();
  }

  // The one request that reached a role's path.
  RecordedRequest onlyRequestTo(std::string_view role, std::string_view path) {
    const auto requests = fake->requestsTo(role, path);
    EXPECT_EQ(requests.size(), 1u) << path;
    return requests.empty() ? RecordedRequest{} : requests.front();
  }

  void setUserId(const std::string& userId) {
    UserProfile profile;
    profile.userId = userId;
    gUserProfile.set(profile);
  }
};

}  // namespace

TEST_F(ReaderFetchTest, ChatPagesAreReadWithTheSession) {
  std::vector<ChatListEntry> entries;
  EXPECT_EQ(readChatList(entries), ReadStatus::ok);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].nickname, "青竹设计");
  const RecordedRequest list = onlyRequestTo("usercentre", "/notice/ChatV2-page-1.html");
  EXPECT_EQ(list.method, "GET");
  EXPECT_EQ(list.query, "_t=1470159162318");
  EXPECT_TRUE(fake->hasSession(list));

  std::vector<ChatMessage> messages;
  EXPECT_EQ(readChatMessages("20461234", messages), 5);
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(onlyRequestTo("usercentre", "/notice/ChatDetailV2-page-1-dialogueUserId-20461234").query,
            "_t=1478544977635");

  // A uid that is not a number never reaches an address.
  fake->clearRequests();
  EXPECT_EQ(readChatMessages("1/../../pay", messages), 0);
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(fake->requests().empty());
}

TEST_F(ReaderFetchTest, DutySwitchSendsTheSellersIdAndReturnsTheMessage) {
  setUserId("13467890");

  EXPECT_EQ(goOnDuty().text, "切换成功，您已上班");
  const RecordedRequest on = onlyRequestTo("usercentre", "/duty/ModeDutyState-t-1-uid-13467890");
  EXPECT_EQ(on.query, "jsonpcallback=jQuery17108966106204375113_1480793333227&_=1480794125122");
  EXPECT_TRUE(fake->hasSession(on));

  EXPECT_EQ(goOffDuty().text, "切换成功，您已下班");
  EXPECT_EQ(onlyRequestTo("usercentre", "/duty/ModeDutyState-t-2-uid-13467890").query,
            "jsonpcallback=jQuery17108966106204375113_1480793333228&_=1480794126094");

  fake->clearRequests();
  setUserId("");  // no profile yet
  EXPECT_FALSE(goOnDuty().ok());
  setUserId("134?x=1");
  EXPECT_FALSE(goOffDuty().ok());
  EXPECT_TRUE(fake->requests().empty());

  // An answer that does not say it switched is no switch.
  setUserId("13467890");
  fake->setPage("usercentre", "/duty/ModeDutyState-t-1-uid-13467890",
                u8"jQuery1({\"status\":0,\"msg\":\"\\u64cd\\u4f5c\\u5931\\u8d25\"})");
  EXPECT_EQ(goOnDuty().status, ReadStatus::refused);
}

TEST_F(ReaderFetchTest, ShopSearchAndServicerLookupEncodeWhatTheySend) {
  std::string body;
  fake->route("mobile", "POST", "/shop/asyShopList", [&](const RecordedRequest& request) {
    body = request.body;
    return FakeResponse::text(loadFixture("mobile/shop/asyShopList.json"), "application/json; charset=utf-8");
  });

  std::vector<ShopSearchResult> results;
  EXPECT_EQ(searchShops("设计&a", results), ReadStatus::ok);
  EXPECT_EQ(results.size(), 3u);
  EXPECT_EQ(results[1].brandname, "老王品牌策划");
  EXPECT_NE(body.find("&keyword=%E8%AE%BE%E8%AE%A1%26a&lat="), std::string::npos) << body;

  EXPECT_EQ(lookupServicerId("ab"), "20461234");
  EXPECT_EQ(onlyRequestTo("credit", "/shop/CheckResult").query, "servicer_name=%61%62");
}

TEST_F(ReaderFetchTest, CreditHomeWalletFavouritesAndVisitorsReadTheirPages) {
  CreditReport report;
  readCreditReport("20461234", report);
  EXPECT_EQ(report.credit, "97.5");
  EXPECT_EQ(onlyRequestTo("credit", "/shop/Searchresult").query, "servicer_id=20461234");

  UserHomeSummary home;
  readUserHome(home);
  EXPECT_EQ(home.homeId, "13467890");

  EXPECT_EQ(readWalletBalance().text, "\"1280.50\"");

  std::vector<FavouriteEntry> entries;
  EXPECT_EQ(readFavourites(2, entries), ReadStatus::ok);
  EXPECT_EQ(entries.size(), 2u);
  EXPECT_EQ(onlyRequestTo("usercentre", "/fav/index-type-2").query, "_t=1473689186544");

  LiveVisitors visitors;
  EXPECT_EQ(readLiveVisitors(true, visitors), ReadStatus::ok);
  EXPECT_EQ(visitors.count, 3);
  EXPECT_EQ(visitors.rows.size(), 2u);
  EXPECT_EQ(onlyRequestTo("usercentre", "/zbjdata/index-page-1.html").query,
            "tpl=getRealLiveVisitorInfo&_t=1479636262842");

  for (const RecordedRequest& request : fake->requests()) EXPECT_TRUE(fake->hasSession(request)) << request.target;
}

TEST_F(ReaderFetchTest, TaskPagesAreReadWithoutTheSessionAndOnlyOverHttp) {
  std::vector<TaskListItem> items;
  EXPECT_EQ(readTaskList("http://" + fake->host("task") + "/t-logosj/", items), ReadStatus::ok);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].title, "火锅店LOGO设计");
  EXPECT_FALSE(onlyRequestTo("task", "/t-logosj/").hasHeader("Cookie"));

  fake->clearRequests();
  EXPECT_EQ(readTaskList("file:///etc/passwd", items), ReadStatus::ok);
  EXPECT_TRUE(items.empty());
  items.resize(1);
  EXPECT_EQ(readTaskList("ftp://" + fake->host("task") + "/t-logosj/", items), ReadStatus::ok);
  EXPECT_TRUE(items.empty());
  EXPECT_TRUE(fake->requests().empty());
}

// A read that did not come is said as such, never as an empty list, and leaves what the caller
// held: the marketplace gone, a server error, a page gone, the session ended (its login page or
// its 请先登录), a quick login's missing session (nothing sent).
TEST_F(ReaderFetchTest, AReadThatDidNotComeSaysWhyAndKeepsWhatWasRead) {
  struct Reader {
    const char* name;
    const char* role;
    const char* method;
    const char* path;
    std::function<ReadStatus(bool& kept)> read;  // reads into something filled before
  };
  const std::string taskUrl = "http://" + fake->host("task") + "/t-logosj/";
  const Reader readers[] = {
      {"chat list", "usercentre", "GET", "/notice/ChatV2-page-1.html",
       [](bool& kept) {
         std::vector<ChatListEntry> entries(1);
         entries[0].nickname = "before";
         const ReadStatus status = readChatList(entries);
         kept = entries.size() == 1 && entries[0].nickname == "before";
         return status;
       }},
      {"follows", "usercentre", "GET", "/fav/index-type-2",
       [](bool& kept) {
         std::vector<FavouriteEntry> entries(1);
         const ReadStatus status = readFavourites(2, entries);
         kept = entries.size() == 1;
         return status;
       }},
      {"visitors", "usercentre", "GET", "/zbjdata/index-page-1.html",
       [](bool& kept) {
         LiveVisitors visitors;
         visitors.count = 7;
         const ReadStatus status = readLiveVisitors(true, visitors);
         kept = visitors.count == 7;
         return status;
       }},
      {"shop search", "mobile", "POST", "/shop/asyShopList",
       [](bool& kept) {
         std::vector<ShopSearchResult> results(2);
         const ReadStatus status = searchShops("logo", results);
         kept = results.size() == 2;
         return status;
       }},
  };
  const std::string loginPage = "https://" + fake->host("login") + "/login?fromurl=x";
  const struct {
    const char* name;
    std::function<FakeResponse()> answer;  // none: the web session is gone instead
    bool noWebSession;
    ReadStatus status;
    bool sent;
  } cases[] = {
      {"no answer", [] { return FakeResponse::drop(); }, false, ReadStatus::unreachable, true},
      {"server error", [] { FakeResponse r = FakeResponse::text("busy"); r.status = 502; return r; }, false,
       ReadStatus::unreachable, true},
      {"page gone", [] { FakeResponse r = FakeResponse::text("gone"); r.status = 404; return r; }, false,
       ReadStatus::refused, true},
      {"sent to the login page", [&] { return FakeResponse::redirect(loginPage); }, false,
       ReadStatus::sessionEnded, true},
      {"请先登录", [] { return FakeResponse::text("{\"state\":0,\"msg\":\"\\u8BF7\\u5148\\u767B\\u5F55\"}"); },
       false, ReadStatus::sessionEnded, true},
      {"quick login", nullptr, true, ReadStatus::noWebSession, false},
  };
  for (const auto& c : cases) {
    for (const Reader& reader : readers) {
      SCOPED_TRACE(std::string(c.name) + ", " + reader.name);
      clearWebSessionEnded();
      gNoWebSession.set(c.noWebSession);
      if (c.answer) fake->route(reader.role, reader.method, reader.path, [&](const RecordedRequest&) { return c.answer(); });
      fake->clearRequests();
      bool kept = false;
      EXPECT_EQ(reader.read(kept), c.status);
      EXPECT_TRUE(kept);
      EXPECT_EQ(fake->requestsTo(reader.role, reader.path).size(), c.sent ? 1u : 0u);
      // Once ended, the web session is asked nothing more: it would only be refused.
      if (c.status == ReadStatus::sessionEnded) {
        fake->clearRequests();
        EXPECT_EQ(reader.read(kept), ReadStatus::sessionEnded);
        EXPECT_TRUE(fake->requests().empty());
      }
    }
  }
  gNoWebSession.set(false);

  // The task pages go without the session: only their own request counts.
  fake->stop();
  std::vector<TaskListItem> items(1);
  EXPECT_EQ(readTaskList(taskUrl, items), ReadStatus::unreachable);
  EXPECT_EQ(items.size(), 1u);
}

// Pages that are not what the readers expect: read without a crash and without guessing. A page in
// GBK where UTF-8 is expected keeps its markup but not its texts (broken UTF-8 becomes "?"); a zero
// byte ends the text, so what follows it (here the end of the list) is not read; a page over the
// body cap is no page.
TEST_F(ReaderFetchTest, PagesInTheWrongEncodingWithANulOrOverTheCap) {
  struct Reader {
    const char* name;
    const char* role;
    std::string path, fixture;
    std::function<std::vector<std::string>()> read;  // the texts read, one per entry
  };
  const std::string taskUrl = "http://" + fake->host("task") + "/t-logosj/";
  const Reader readers[] = {
      {"chat list (web client)", "usercentre", "/notice/ChatV2-page-1.html", "usercentre/notice/ChatV2-page-1.html",
       [] {
         std::vector<ChatListEntry> entries;
         readChatList(entries);
         std::vector<std::string> names;
         for (const auto& e : entries) names.push_back(e.nickname + "|" + e.uid);
         return names;
       }},
      {"task list (page request)", "task", "/t-logosj/", "task/t-logosj.html",
       [taskUrl] {
         std::vector<std::string> titles;
         std::vector<TaskListItem> items;
         readTaskList(taskUrl, items);
         for (const auto& item : items) titles.push_back(item.title + "|" + item.link);
         return titles;
       }},
  };
  for (const Reader& reader : readers) {
    const std::string page = loadFixture(reader.fixture);
    ASSERT_FALSE(page.empty()) << reader.fixture;
    fake->setPage(reader.role, reader.path, page);
    const std::vector<std::string> right = reader.read();
    ASSERT_GE(right.size(), 2u) << reader.name;

    const size_t middle = page.size() / 2;
    struct {
      const char* name;
      std::string body;
      std::string cap;
    } const cases[] = {
        {"in GBK", utf8ToGbk(page), "0"},
        {"with a NUL", page.substr(0, middle) + std::string(1, '\0') + page.substr(middle), "0"},
        {"over the cap", page, std::to_string(page.size() - 1)},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(reader.name) + ", " + c.name);
      overrideSetting("max-body-bytes", c.cap);
      fake->route(reader.role, "GET", reader.path, [body = c.body](const RecordedRequest&) {
        return FakeResponse::text(body);
      });
      const std::vector<std::string> read = reader.read();
      if (std::string(c.name) == "in GBK") {
        // The ASCII part after "|" (uid, link) is read as it stands, in the page's order; the names
        // are not (an entry whose name came out empty would be left out, as the readers always do).
        EXPECT_FALSE(read.empty());
        size_t next = 0;
        for (const std::string& entry : read) {
          const std::string ascii = entry.substr(entry.find('|'));
          while (next < right.size() && right[next].substr(right[next].find('|')) != ascii) ++next;
          ASSERT_LT(next, right.size()) << entry;
          const std::string name = right[next].substr(0, right[next].find('|'));
          const bool asciiName = std::all_of(name.begin(), name.end(),
                                             [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
          EXPECT_EQ(entry == right[next], asciiName) << entry;  // only an ASCII name survives
          ++next;
        }
      } else {
        EXPECT_TRUE(read.empty());
      }
    }
    overrideSetting("max-body-bytes", "0");
  }
}
