#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "gui/picture_decode.h"
#include "marketplace/chat_readers.h"
#include "marketplace/hosts.h"
#include "marketplace/oauth.h"
#include "marketplace/panel_readers.h"
#include "marketplace/shop_readers.h"
#include "marketplace/web_client.h"
#include "net/http_request.h"
#include "shell/login_window.h"
#include "shell_fixture_helpers.h"
#include "support/captcha_picture.h"
#include "support/demo_chats.h"
#include "util/encoding.h"

namespace {

// The x ranges of the picture's columns that hold ink (pixels much darker than the background).
std::vector<std::pair<int, int>> inkRuns(const QImage& image) {
  std::vector<std::pair<int, int>> runs;
  for (int x = 0; x < image.width(); ++x) {
    bool ink = false;
    for (int y = 0; y < image.height() && !ink; ++y) ink = qGray(image.pixel(x, y)) < 120;
    if (!ink) continue;
    if (!runs.empty() && runs.back().second == x - 1) {
      runs.back().second = x;
    } else {
      runs.emplace_back(x, x);
    }
  }
  return runs;
}

using DemoMarketplaceTest = ShellTest;

TEST_F(DemoMarketplaceTest, CaptchaPictureShowsOneGlyphPerCharacter) {
  const std::string bytes = webGet(HostRole::login, "/login/verify?seed=1").text;
  const QImage served = gui::decodePicture(bytes);
  ASSERT_FALSE(served.isNull());
  EXPECT_EQ(served.size(), QSize(kCaptchaWidth, kCaptchaHeight));
  // "8k3m": four separate glyphs, all inside the picture.
  const auto runs = inkRuns(served);
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_GT(runs.front().first, 0);
  EXPECT_LT(runs.back().second, kCaptchaWidth - 1);

  // What is drawn depends on the code, and only on it.
  EXPECT_EQ(captchaPicture(fake->account().captcha), bytes);
  EXPECT_NE(gui::decodePicture(captchaPicture("8k3n")), served);
  EXPECT_EQ(gui::decodePicture(captchaPicture("8K3M")), served);
  EXPECT_EQ(inkRuns(gui::decodePicture(captchaPicture("a1"))).size(), 2u);
}

TEST_F(DemoMarketplaceTest, ScheduleAddsNewestConversationWithItsHistory) {
  signIn();
  std::vector<ChatListEntry> before;
  readChatList(before);
  ASSERT_FALSE(before.empty());

  DemoChatSchedule schedule(*fake);
  schedule.start(std::chrono::milliseconds(50));
  ASSERT_TRUE(waitUntil([&] { return schedule.added() >= 2; }, 5000));
  schedule.stop();
  const int added = schedule.added();

  std::vector<ChatListEntry> after;
  readChatList(after);
  ASSERT_EQ(after.size(), before.size() + static_cast<size_t>(added));
  // Newest first, each customer a conversation of its own, the fixture's conversations kept below.
  std::set<std::string> uids;
  for (int i = 0; i < added; ++i) {
    const ChatListEntry& entry = after[static_cast<size_t>(i)];
    EXPECT_EQ(entry.uid, std::to_string(20461300 + added - i));
    EXPECT_EQ(entry.nickname, utf8ToGbk(u8"演示客户" + std::to_string(added - i)));
    EXPECT_EQ(entry.time.size(), 5u) << entry.time;
    uids.insert(entry.uid);
  }
  EXPECT_EQ(uids.size(), static_cast<size_t>(added));
  EXPECT_EQ(after[static_cast<size_t>(added)].uid, before.front().uid);

  // The new conversation opens with the message the list shows.
  std::vector<ChatMessage> messages;
  readChatMessages(after.front().uid, messages);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, after.front().message);
  EXPECT_EQ(messages[0].time, after.front().time);

  // Stopped means stopped.
  waitUntil([] { return false; }, 200);
  EXPECT_EQ(schedule.added(), added);
}

// The user centre is the logged-in part of the marketplace, in the demo as on the real site:
// without a live web session its pages send the browser to the login page and its data answers
// say 请先登录; with the session each answers its page.
TEST_F(DemoMarketplaceTest, UserCentreAnswersALoggedInSessionOnly) {
  const struct {
    const char* name;
    std::string path;
    bool data;              // a JSON or JSONP answer rather than a page
    const char* loggedIn;   // what the answer to a logged-in session holds (UTF-8)
  } cases[] = {
      {"chat list", "/notice/ChatV2-page-1.html?_t=1470159162318", false, u8"最近联系人"},
      {"conversation", "/notice/ChatDetailV2-page-1-dialogueUserId-20461234?_t=1", false, u8"的聊天记录"},
      {"follows", favouritesPath(2), false, u8"关注了"},
      {"home", "/", false, "user-name"},
      {"visitors", "/zbjdata/index-page-1.html?tpl=getRealLiveVisitorInfo&_t=1", true, "visitorInfo"},
      {"duty", dutySwitchPath(true, fake->account().userId), true, "\\u5207\\u6362\\u6210\\u529f"},
      {"wallet", "/pay/getUserYJFBalance", true, "amount"},
  };
  const std::string loginPage = "Location: https://" + fake->host("login") + "/login?";
  for (const bool session : {false, true}) {
    if (session) signIn();
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (session ? ", logged in" : ", no session"));
      WebRequest request;
      request.url = marketplaceUrl(HostRole::userCentre, c.path);
      request.noRedirect = true;
      clearWebSessionEnded();  // what the demo answers each time, not what the client makes of it
      const WebReply reply = sendWebClientRequest(request);
      if (session) {
        EXPECT_EQ(reply.status, 200);
        EXPECT_NE(reply.body.find(c.loggedIn), std::string::npos) << reply.body;
      } else if (c.data) {
        EXPECT_EQ(reply.status, 200);
        EXPECT_NE(reply.body.find("\\u8bf7\\u5148\\u767b\\u5f55"), std::string::npos) << reply.body;  // 请先登录
        EXPECT_EQ(reply.body.find(c.loggedIn), std::string::npos) << reply.body;
      } else {
        EXPECT_EQ(reply.status, 302);
        EXPECT_NE(reply.headers.find(loginPage), std::string::npos) << reply.headers;
      }
    }
  }
  // Followed, the redirect ends on the login page: the chat list reads that the session ended.
  gSessionCookies.reset();
  std::vector<ChatListEntry> entries;
  EXPECT_EQ(readChatList(entries), ReadStatus::sessionEnded);
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(fake->requestsTo("login", "/login").size(), 1u);
}

// The mobile site's shop search belongs to the web session as well: without one the demo refuses
// it as the marketplace does (请先登录), with one it answers the shops.
TEST_F(DemoMarketplaceTest, ShopSearchAnswersALoggedInSessionOnly) {
  const auto search = [] {
    clearWebSessionEnded();
    return sendWebClientRequest({marketplaceUrl(HostRole::mobile, "/shop/asyShopList"), 1, buildShopSearchBody("logo"), false});
  };
  WebReply reply = search();
  EXPECT_EQ(reply.outcome, ReadStatus::sessionEnded);
  EXPECT_NE(reply.body.find("\\u8bf7\\u5148\\u767b\\u5f55"), std::string::npos) << reply.body;
  EXPECT_EQ(reply.body.find("brandname"), std::string::npos);
  signIn();
  reply = search();
  EXPECT_EQ(reply.outcome, ReadStatus::ok);
  EXPECT_NE(reply.body.find("brandname"), std::string::npos);
}

// The quick login's authorisation page in the demo: the client's parameters ride in its form,
// whose button sends the browser to the redirect address with the page's state and a code that
// buys a token.
TEST_F(DemoMarketplaceTest, AuthorisationPageSendsTheBrowserToTheRedirectAddressWithACode) {
  const OAuthClientConfig config = loadOAuthClientConfig();
  configureOAuthClient(config.clientId, config.appSecret, config.redirectUri, "", "");
  const std::string page = sendHttpRequest(HttpRequestArgs{.url = buildAuthorizeUrl()});
  const std::string state = gAuthorizeState.get();
  for (const std::string& field :
       {"name=\"client_id\" value=\"" + config.clientId + "\"", "name=\"state\" value=\"" + state + "\"",
        "name=\"redirect_uri\" value=\"" + config.redirectUri + "\"",
        std::string("name=\"response_type\" value=\"code\""), "value=\"" + fake->account().userName + "\""})
    EXPECT_NE(page.find(field), std::string::npos) << field;

  const std::string form = "client_id=" + config.clientId + "&state=" + state +
                           "&response_type=code&redirect_uri=" + config.redirectUri + "&username=" +
                           fake->account().userName + "&password=";
  const std::string authorize = "http://" + fake->host("openapi") + "/oauth2/authorize";
  // A wrong password stays on the page with a message.
  HttpRequestArgs wrong{.url = authorize, .method = kHttpPost, .bodyText = form + "nope", .noRedirect = true};
  EXPECT_NE(sendHttpRequest(wrong).find(u8"用户名或密码错误"), std::string::npos);
  EXPECT_EQ(wrong.responseHeaders.find("Location:"), std::string::npos);

  HttpRequestArgs right{.url = authorize, .method = kHttpPost, .bodyText = form + "demo%262016", .noRedirect = true};
  sendHttpRequest(right);
  const std::size_t at = right.responseHeaders.find("Location: ");
  ASSERT_NE(at, std::string::npos) << right.responseHeaders;
  const std::string location = right.responseHeaders.substr(at + 10, right.responseHeaders.find("\r\n", at) - at - 10);
  const std::string code = quickLoginCode(location, config.redirectUri, state);
  ASSERT_FALSE(code.empty()) << location;
  // The page at the redirect address loads (the client's own site, served by the demo too).
  EXPECT_NE(sendHttpRequest(HttpRequestArgs{.url = location}).find(u8"授权完成"), std::string::npos);
  EXPECT_TRUE(exchangeAuthCode(code));
  EXPECT_EQ(gOpenId.get(), fake->account().openId);
}

}  // namespace
