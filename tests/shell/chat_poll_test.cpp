#include <gtest/gtest.h>

#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "gui/icon_list.h"
#include "gui/image_list.h"
#include "gui/timers.h"
#include "gui/title_bar.h"
#include "gui/window.h"
#include "marketplace/seen_messages.h"
#include "shell/chat_refresh.h"
#include "shell/main_panel.h"
#include "shell/session_services.h"
#include "shell/toast.h"
#include "shell_fixture_helpers.h"
#include "support/clipped_text.h"
#include "support/shots.h"

namespace {

struct Chat {
  std::string nick, message, time, uid;
  std::string avatar = u8"http://{{host:avatar}}/avatar/13467890/middle.png";
};

// A chat list page as the user centre serves it (UTF-8), with the markers the reader cuts at.
std::string chatPage(const std::vector<Chat>& chats) {
  std::string page = u8"<div class=\"user-information clearfix\"><dl>";
  for (const Chat& c : chats) {
    page += u8"<dd><a href=\"http://{{host:home}}/" + c.uid + u8"\"><img alt=\"" + c.nick +
            u8"\" src=\"" + c.avatar + u8"\"></a>"
            u8"<p class=\"gray6 msg-detail\">" + c.message + u8"</p><span class=\"likto time\">" + c.time +
            u8"</span><a href=\"/notice/chat?uid=" + c.uid + u8"&type=1\">回复</a></dd>";
  }
  return page + u8"</dl><div class=\"pagination\"></div>";
}

class ChatPollTest : public SignedInClockTest {
 protected:
  void serve(const std::vector<Chat>& chats) {
    fake->setPage("usercentre", "/notice/ChatV2-page-1.html", chatPage(chats));
  }
  // One tick of the ten-second poll, waited for until its rows are in.
  void pollOnce() {
    gui::advanceClock(kChatPollIntervalMs);
    ASSERT_TRUE(waitUntil([] { return !chatWorkBusy(); }));
    gui::processEvents();
  }
  std::vector<std::string> badges() {
    gui::IconList& list = panel->iconList("聊天_列表");
    std::vector<std::string> out;
    for (int i = 1; i <= list.itemCount(); ++i)
      if (list.elementPicture(i, 5) != 0) out.push_back(list.elementText(i, 8));
    return out;
  }
  gui::Window* panel = nullptr;
};

TEST_F(ChatPollTest, BadgesBalloonsAndSoundFollowTheDayFile) {
  serve({{u8"张三", u8"你好", "10:05", "20461234"}, {u8"李四", u8"在吗", "09:30", "20461235"}});
  panel = gui::Window::load(kMainPanelId);
  ASSERT_NE(panel, nullptr);
  gui::IconList& list = panel->iconList("聊天_列表");
  // First refresh after login: both conversations are new today.
  ASSERT_TRUE(waitUntil([&] { return list.itemCount() == 2 && platform->tray.balloons.size() == 1; }));
  EXPECT_EQ(badges(), (std::vector<std::string>{"20461234", "20461235"}));
  EXPECT_EQ(platform->tray.balloons[0].first, "Ravelin[Deskwick]提醒您");
  EXPECT_EQ(platform->sound.played, (std::vector<std::string>{"sound1.wav"}));
  EXPECT_EQ(list.elementText(1, 2), "张三");

  // Same list: no refresh, no balloon.
  const int generation = list.itemCount();
  pollOnce();
  EXPECT_EQ(list.itemCount(), generation);
  EXPECT_EQ(platform->tray.balloons.size(), 1u);

  // A new conversation: the list refills, only the new one carries the badge.
  serve({{u8"王五", u8"报价多少", "10:09", "20461236"},
         {u8"张三", u8"你好", "10:05", "20461234"},
         {u8"李四", u8"在吗", "09:30", "20461235"}});
  pollOnce();
  ASSERT_EQ(list.itemCount(), 3);
  EXPECT_EQ(badges(), (std::vector<std::string>{"20461236"}));
  EXPECT_EQ(platform->tray.balloons.size(), 2u);
  EXPECT_EQ(platform->sound.played.size(), 2u);

  // A new conversation already in today's day file: shown without badge, balloon or sound.
  ASSERT_TRUE(markMessageSeen("20461237", "10:11"));
  serve({{u8"赵六", u8"收到", "10:11", "20461237"}, {u8"王五", u8"报价多少", "10:09", "20461236"}});
  pollOnce();
  ASSERT_EQ(list.itemCount(), 2);
  EXPECT_TRUE(badges().empty());
  EXPECT_EQ(platform->tray.balloons.size(), 2u);
  EXPECT_EQ(platform->sound.played.size(), 2u);
}

// The marketplace may send the time of the last message with its seconds: the list shows it
// whole, and the nickname and the message beside it stay whole too (in the tests' fonts).
TEST_F(ChatPollTest, ATimeWithSecondsShowsWholeBesideTheNicknameAndTheMessage) {
  serve({{u8"八戒设计工作室", u8"您好，logo 的初稿已经发您邮箱了", "2026-12-12 23:05:41", "20461234"},
         {u8"老王火锅", u8"在吗", "23:05", "20461235"}});
  panel = gui::Window::load(kMainPanelId);
  ASSERT_NE(panel, nullptr);
  gui::IconList& list = panel->iconList("聊天_列表");
  ASSERT_TRUE(waitUntil([&] { return list.itemCount() == 2 && !chatWorkBusy(); }));
  gui::processEvents();
  EXPECT_EQ(list.elementText(1, 4), "2026-12-12 23:05:41");
  EXPECT_NE(list.elementPicture(1, 5), 0);  // with its badge
  EXPECT_EQ(clippedElements(list), std::vector<std::string>{});
  EXPECT_TRUE(saveShot(panel->widget(), "shell-MainPanel-chat-times"));
}

// A host on the way trickles the chat list page out a byte a second, never slow enough for the
// web client's idle bound (15 s). The poll's request ends at its deadline (three times that) and
// the poll takes the path of any failed poll: the chats shown stay, the line over them says the
// marketplace could not be reached. The next tick polls again and brings the new chat.
TEST_F(ChatPollTest, ADripFedChatPageFailsThePollAndTheNextTickPollsAgain) {
  serve({{u8"张三", u8"你好", "10:05", "20461234"}});
  panel = gui::Window::load(kMainPanelId);
  ASSERT_NE(panel, nullptr);
  gui::IconList& list = panel->iconList("聊天_列表");
  ASSERT_TRUE(waitUntil([&] { return list.itemCount() == 1 && !chatWorkBusy(); }));

  std::string page = chatPage({{u8"王五", u8"报价多少", "10:09", "20461236"}, {u8"张三", u8"你好", "10:05", "20461234"}});
  for (const char* role : {"home", "avatar"}) {
    const std::string mark = std::string("{{host:") + role + "}}";
    for (size_t at = page.find(mark); at != std::string::npos; at = page.find(mark))
      page.replace(at, mark.size(), fake->host(role));
  }
  auto dripNext = std::make_shared<std::atomic<bool>>(true);
  fake->route("usercentre", "GET", "/notice/ChatV2-page-1.html", [dripNext, page](const RecordedRequest&) {
    if (!dripNext->exchange(false)) return FakeResponse::text(page);
    FakeResponse drip = FakeResponse::rawBytes("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", 100000);
    drip.dripEvery = std::chrono::milliseconds(1000);
    return drip;
  });

  const auto start = std::chrono::steady_clock::now();
  gui::advanceClock(kChatPollIntervalMs);
  ASSERT_TRUE(chatWorkBusy());
  ASSERT_TRUE(waitUntil([] { return !chatWorkBusy(); }, 60000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(45 + 10));
  gui::processEvents();
  ASSERT_EQ(list.itemCount(), 1);
  EXPECT_EQ(list.elementText(1, 8), "20461234");
  EXPECT_TRUE(panel->label("标签_聊天提示").visible());
  EXPECT_EQ(panel->label("标签_聊天提示").text(), "无法连接猪八戒网，请检查网络后重试");

  pollOnce();
  ASSERT_EQ(list.itemCount(), 2);
  EXPECT_EQ(list.elementText(1, 8), "20461236");
  EXPECT_FALSE(panel->label("标签_聊天提示").visible());
}

TEST_F(ChatPollTest, HeaderAndPlaceOfThePanel) {
  serve({});
  panel = gui::Window::load(kMainPanelId);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->left(), gui::screenWidth() - 320 - 50);
  EXPECT_EQ(panel->top(), 150);
  EXPECT_TRUE(platform->tray.installed());
  EXPECT_EQ(platform->tray.tip, "Deskwick助手");
  ASSERT_TRUE(waitUntil([&] { return !panel->label("标签_昵称").text().empty(); }));
  EXPECT_EQ(panel->label("标签_昵称1").text(), "ID(" + fake->account().userId + ")");
  // Closing only hides the panel; a click on the tray icon brings it back with the edge timer on.
  panel->requestClose();
  ASSERT_NE(gui::findWindowById(kMainPanelId), nullptr);
  EXPECT_FALSE(panel->visible());
  panel->titleBar("窗口EX1").pressButton(2);
  EXPECT_EQ(panel->timer("时钟_窗口收缩").interval(), 0);
  platform->tray.activate(gui::TrayIcon::Activation::LeftClick);
  EXPECT_TRUE(panel->visible());
  EXPECT_EQ(panel->timer("时钟_窗口收缩").interval(), 100);
  // The task tab button moves the arrow under itself.
  panel->control("超级按钮_任务").fireClick();
  EXPECT_EQ(panel->picture("图片框_箭头").left(), 103);
  EXPECT_EQ(panel->pages("选择夹EX1").currentPage(), 2);
}

// New customers write all day, each with a picture of their own: the panel keeps the pictures of
// the conversations it shows, not of every one it ever showed.
TEST_F(ChatPollTest, PicturesOfConversationsThatLeftTheListAreLetGo) {
  // Customer n's conversation; its picture has an address of its own.
  const auto chat = [](int n) {
    const std::string id = std::to_string(30000000 + n);
    return Chat{u8"客户" + std::to_string(n), u8"在吗", "09:" + std::to_string(10 + n % 50), id,
                u8"http://{{host:avatar}}/avatar/13467890/middle.png?customer=" + id};
  };
  serve({chat(3), chat(2), chat(1)});
  panel = gui::Window::load(kMainPanelId);
  ASSERT_NE(panel, nullptr);
  gui::IconList& list = panel->iconList("聊天_列表");
  ASSERT_TRUE(waitUntil([&] { return list.itemCount() == 3 && list.elementPicture(3, 1) != 0; }));
  const int pictures = gImageList.count();
  for (int n = 4; n < 24; ++n) {
    serve({chat(n), chat(n - 1), chat(n - 2)});
    pollOnce();
    ASSERT_EQ(list.elementText(1, 8), chat(n).uid);
    EXPECT_EQ(gImageList.count(), pictures) << "after customer " << n;
  }
  // Every row still shows its own picture.
  for (int item = 1; item <= 3; ++item) EXPECT_FALSE(gImageList.image(list.elementPicture(item, 1)).isNull());
  // A picture is fetched once while its conversation stays in the list.
  const auto fetched = fake->requestsTo("avatar", "/avatar/13467890/middle.png");
  EXPECT_EQ(std::count_if(fetched.begin(), fetched.end(),
                          [](const RecordedRequest& r) { return r.query.starts_with("customer="); }),
            3 + 20);
}

// Two loads of one list overlap: the older one's pictures go when its rows are dropped, the shown
// rows' pictures stay.
TEST_F(ChatPollTest, AnOverlappedLoadKeepsNoPictures) {
  RemotePictures pictures;
  const std::string url = "http://" + fake->host("avatar") + "/avatar/13467890/middle.png?customer=";
  const unsigned older = pictures.beginLoad(), newer = pictures.beginLoad();
  const int shown = pictures.index(url + "1", newer);
  ASSERT_NE(shown, 0);
  pictures.shown(newer);
  const int late = pictures.index(url + "2", older);
  ASSERT_NE(late, 0);
  EXPECT_EQ(pictures.index(url + "1", older), shown);
  EXPECT_EQ(pictures.size(), 2);
  pictures.dropped();
  EXPECT_EQ(pictures.size(), 1);
  EXPECT_TRUE(gImageList.image(late).isNull());
  EXPECT_FALSE(gImageList.image(shown).isNull());
  // The next load that shows other rows lets go of the first picture too.
  const unsigned next = pictures.beginLoad();
  pictures.shown(next);
  EXPECT_EQ(pictures.size(), 0);
  EXPECT_TRUE(gImageList.image(shown).isNull());
}

TEST_F(ChatPollTest, WithoutNotificationAreaPanelStaysReachableAndNewsComeAsToasts) {
  // A desktop without a notification area: the icon object exists, but nobody can see it.
  platform->tray.desktopHasArea = false;
  // A conversation no other test has marked seen today.
  serve({{u8"孙七", u8"有空吗", "10:07", "20461299"}});
  panel = gui::Window::load(kMainPanelId);
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(waitUntil([&] { return panel->iconList("聊天_列表").itemCount() == 1; }));
  // The first refresh's news: no balloon on an icon nobody sees, a toast instead.
  ASSERT_TRUE(waitUntil([] { return gui::findWindowById(kToastWindowId) != nullptr; }));
  EXPECT_TRUE(platform->tray.balloons.empty());
  EXPECT_EQ(platform->sound.played, (std::vector<std::string>{"sound1.wav"}));
  // The hide button minimises instead of hiding: there is no icon to bring a hidden panel back
  // from, and as an ordinary window (not a tool window) the minimised panel keeps its taskbar entry.
  EXPECT_EQ(panel->widget()->windowType(), Qt::Window);
  EXPECT_EQ(panel->left(), gui::screenWidth() - 320 - 50);
  panel->titleBar("窗口EX1").pressButton(2);
  EXPECT_TRUE(panel->visible());
  EXPECT_TRUE(panel->widget()->isMinimized());
}

}  // namespace
