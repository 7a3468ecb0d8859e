/*
 * Tests the chat window opened from the signed-in main panel's chat list, against the fake
 * marketplace. SetUp deletes today's seen-messages file, loads the panel and waits until the list
 * and the nickname are read. open() clicks a list item and waits for the global gChatView and the
 * peer's credit label to fill. Tests then check gChatView rows, gChatPeerHomeUrl, the fake
 * server's recorded requests and the platform's opened URLs and dialogs. The last test calls
 * bigAvatarUrl and emoticonCode directly, without the fixture.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gui/icon_list.h"
#include "gui/title_bar.h"
#include "gui/window.h"
#include "marketplace/hosts.h"
#include "marketplace/seen_messages.h"
#include "shell/chat_window.h"
#include "shell/main_panel.h"
#include "shell_fixture_helpers.h"
#include "support/shots.h"

namespace {

// The signed-in panel with the fixture chat list: 青竹设计 (20461234, with a history page),
// 老王火锅 (13579246, none) and system_notice.
class ChatWindowTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    signIn();
    // Every conversation is new today, so each one carries its badge.
    std::remove(seenMessageFilePath(std::chrono::system_clock::now()).c_str());
    panel = gui::Window::load(kMainPanelId);
    ASSERT_NE(panel, nullptr);
    // Tests start only after all three fixture conversations are listed and the panel header is
    // filled, so no assertion races the first reads.
    ASSERT_TRUE(waitUntil([&] {
      return list().itemCount() == 3 && !panel->label("标签_昵称").text().empty();
    }));
  }
  gui::IconList& list() { return panel->iconList("聊天_列表"); }
  gui::Window* chat() { return gui::findWindowById(kChatWindowId); }
  // Opens item n and waits until the history and the header are in.
  void open(int item, int rows) {
    list().fireElementClick(item, 2);
    ASSERT_NE(chat(), nullptr);
    ASSERT_TRUE(waitUntil([&] {
      // The credit label holds only "诚信度：" until the figures arrive, so any other text means the
      // header is in; the row count shows the history is in.
      return gChatView && gChatView->getItemCount() == rows && chat()->label("标签_诚信度").text() != "诚信度：";
    }));
  }
  gui::Window* panel = nullptr;
};

TEST_F(ChatWindowTest, OpeningAConversationShowsPeerFiguresAndHistory) {
  // Column 5 of a row holds the new-message badge that SetUp made sure of; opening the
  // conversation clears both its picture and its text.
  ASSERT_NE(list().elementPicture(1, 5), 0);
  open(1, 8);
  gui::Window& w = *chat();
  EXPECT_TRUE(w.visible());
  EXPECT_EQ(list().elementPicture(1, 5), 0);
  EXPECT_EQ(list().elementText(1, 5), "");
  EXPECT_EQ(w.title(), "青竹设计");
  EXPECT_EQ(w.label("标签_昵称顶").text(), "与（青竹设计）的对话");
  EXPECT_EQ(w.label("标签_能力值").text(), "猪八戒五钻");
  EXPECT_EQ(w.label("标签_诚信度").text(), "诚信度：97.5");
  EXPECT_EQ(w.label("标签_所在地区").text(), "重庆 渝北区");
  EXPECT_EQ(w.label("标签_实名认证").text(), "已认证");
  EXPECT_EQ(w.label("标签_注册时间").text(), "2013-04-18");
  EXPECT_TRUE(w.picture("图片框_对象头像小").hasPicture());
  EXPECT_FALSE(w.titleBar("窗口EX1").picture().isNull());
  // Exactly one shop search on the credit host means one opening fetches the peer's figures once.
  EXPECT_EQ(fake->requestsTo("credit", "/shop/Searchresult").size(), 1u);

  // Eight rows come from the notice card, the reminder line, then three pairs of time line and
  // bubble at rows 2–3, 4–5 and 6–7.
  ChatView& v = *gChatView;
  EXPECT_EQ(v.getItem(0).kind, kChatNoticeCard);
  EXPECT_EQ(v.getItemCaption(0), "官方提示");
  EXPECT_EQ(v.getItemSubtitle(0), "主动聊天功能已经取消运营");
  EXPECT_EQ(v.getItemText(1), "IM聊天功能提醒");
  // Oldest first; the seller's own message on the right with the seller's skin.
  const struct {
    int row;
    const char* time;
    const char* text;
    bool own;
  } expected[] = {{2, "2016-12-02 10:18", "请问logo设计多少钱？", false},
                  {4, "2016-12-02 10:20", "可以的，三个工作日出初稿。", true},
                  {6, "2016-12-05 14:03", "您好， logo 的初稿已经发您邮箱了", false}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.row);
    EXPECT_EQ(v.getItem(e.row).kind, kChatTextLine);
    EXPECT_EQ(v.getItemText(e.row), e.time);
    const ChatViewItem bubble = v.getItem(e.row + 1);
    EXPECT_EQ(bubble.text, e.text);
    EXPECT_EQ(bubble.ownSide, e.own);
    EXPECT_EQ(bubble.skinIndex, e.own ? 1 : 0);
    EXPECT_EQ(bubble.caption, e.own ? "demo_seller" : "青竹设计");
    EXPECT_NE(bubble.facePicture, nullptr);
  }
  // The peer's bubbles at rows 3 and 7 share one face picture, and the seller's bubble at row 5
  // uses another.
  EXPECT_NE(v.getItem(3).facePicture, v.getItem(5).facePicture);
  EXPECT_EQ(v.getItem(3).facePicture, v.getItem(7).facePicture);

  // Both home-page places open the peer's shop.
  const std::string shop = marketplaceUrl(HostRole::shop, "/20461234");
  w.picture("图片框_对象头像小").fireClick();
  w.label("标签_昵称顶").fireClick();
  // The avatar and the header label each open the shop address built from peer 20461234.
  EXPECT_EQ(platform->urls.opened, (std::vector<std::string>{shop, shop}));
}

TEST_F(ChatWindowTest, AnotherConversationReplacesTheFirstAndAMissingHistoryLeavesTheNotice) {
  open(1, 8);
  // Closing only hides the window, so the same window is found again and reused by the next
  // opening.
  chat()->requestClose();
  ASSERT_NE(chat(), nullptr);
  EXPECT_FALSE(chat()->visible());
  // 老王火锅 has no messages yet: the badge still goes, the view keeps only the notice.
  open(2, 2);
  EXPECT_TRUE(chat()->visible());
  EXPECT_EQ(chat()->title(), "老王火锅");
  EXPECT_EQ(list().elementPicture(2, 5), 0);
  // The extra wait gives any late history rows time to arrive; the count must still be 2.
  gui::waitProcessingEvents(100);
  EXPECT_EQ(gChatView->getItemCount(), 2);
  EXPECT_EQ(gChatView->getItemText(1), "IM聊天功能提醒");
  EXPECT_EQ(gChatPeerHomeUrl.get(), marketplaceUrl(HostRole::shop, "/13579246"));
}

// A history that did not come is said in the view, not shown as a conversation without messages.
TEST_F(ChatWindowTest, AHistoryThatDidNotComeIsSaidInTheView) {
  // With the fake server stopped, the 15-second wait allows the failed connection to be reported.
  // The three rows are the notice, the reminder and the error line.
  fake->stop();
  list().fireElementClick(1, 2);
  ASSERT_NE(chat(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return gChatView && gChatView->getItemCount() == 3; }, 15000));
  EXPECT_EQ(gChatView->getItemText(1), "IM聊天功能提醒");
  EXPECT_EQ(gChatView->getItemText(2), "无法连接猪八戒网，请检查网络后重试");
  gui::waitProcessingEvents(100);
  EXPECT_TRUE(saveShot(chat()->widget(), "shell-ChatWindow-history-unreachable"));
}

// The window is opened dozens of times a day and lives for the whole run: an opening's pictures
// live only while its view shows them, and the notice picture is the one decoded at start.
TEST_F(ChatWindowTest, AnOpeningLetsGoOfThePicturesOfTheOneBefore) {
  open(1, 8);
  const ChatImage notice = gChatView->getItem(0).facePicture;
  ASSERT_NE(notice, nullptr);
  // Weak pointers keep the test from holding the pictures alive, so expiry shows the view released
  // them.
  const std::weak_ptr<const QImage> peer = gChatView->getItem(3).facePicture;
  const std::weak_ptr<const QImage> own = gChatView->getItem(5).facePicture;
  ASSERT_FALSE(peer.expired());
  ASSERT_FALSE(own.expired());
  chat()->button("按钮_关闭").fireClick();
  open(2, 2);
  EXPECT_TRUE(peer.expired());
  EXPECT_TRUE(own.expired());
  open(1, 8);
  // The notice picture is the same object in every opening, in both the face and the picture
  // fields.
  EXPECT_EQ(gChatView->getItem(0).facePicture.get(), notice.get());
  EXPECT_EQ(gChatView->getItem(0).picture.get(), notice.get());
}

TEST_F(ChatWindowTest, ASlowEarlierOpeningDoesNotMixIntoTheLaterOne) {
  const std::string page = loadFixture("usercentre/notice/ChatDetailV2-page-1-dialogueUserId-20461234.html");
  // The first peer's history is delayed 600 ms, so it arrives after the second conversation is
  // opened. After 900 ms it has arrived, and the window must still show 老王火锅 with two rows.
  fake->route("usercentre", "GET", "/notice/ChatDetailV2-page-1-dialogueUserId-20461234",
              [page](const RecordedRequest&) {
                FakeResponse r = FakeResponse::text(page);
                r.delay = std::chrono::milliseconds(600);
                return r;
              });
  list().fireElementClick(1, 2);
  open(2, 2);
  gui::waitProcessingEvents(900);
  EXPECT_EQ(fake->requestsTo("usercentre", "/notice/ChatDetailV2-page-1-dialogueUserId-20461234").size(), 1u);
  EXPECT_EQ(chat()->title(), "老王火锅");
  EXPECT_EQ(gChatView->getItemCount(), 2);
  EXPECT_EQ(gChatPeerHomeUrl.get(), marketplaceUrl(HostRole::shop, "/13579246"));
}

TEST_F(ChatWindowTest, SendShowsTheTextLocallyAndEmoticonsFillTheBox) {
  open(1, 8);
  gui::Window& w = *chat();
  gui::EditBox& box = w.edit("编辑框_发送聊天");
  // With an empty box, sending adds no rows.
  w.button("按钮_发送").fireClick();
  EXPECT_EQ(gChatView->getItemCount(), 8);

  gui::Frame& emoticons = w.frame("外形框_表情夹");
  EXPECT_FALSE(emoticons.visible());
  // The emoticon frame opens on this button and closes once an emoticon is picked.
  w.control("超级按钮EX2").fireClick();
  EXPECT_TRUE(emoticons.visible());
  w.picture("图片框_表情3").fireClick();
  EXPECT_FALSE(emoticons.visible());
  w.control("超级按钮EX2").fireClick();
  w.picture("图片框_表情4").fireClick();
  w.picture("图片框_表情27").fireClick();
  // Codes are appended in click order; emoticons 3 and 4 give the same code.
  EXPECT_EQ(box.text(), "[疑问(微笑)][疑问(微笑)][晕]");

  const size_t requestsBefore = fake->requests().size();
  // A send adds a time line and a bubble, 10 rows in all. The time is 19 characters long, as in
  // "2016-12-05 14:03:00". The bubble reads "权限不足！", the box is cleared and no request reaches the
  // fake server.
  w.button("按钮_发送").fireClick();
  ASSERT_EQ(gChatView->getItemCount(), 10);
  EXPECT_EQ(gChatView->getItem(8).kind, kChatTextLine);
  EXPECT_EQ(gChatView->getItemText(8).size(), std::string("2016-12-05 14:03:00").size());
  const ChatViewItem sent = gChatView->getItem(9);
  EXPECT_EQ(sent.caption, "权限不足！");
  EXPECT_EQ(sent.text, "[疑问(微笑)][疑问(微笑)][晕]");
  EXPECT_TRUE(sent.ownSide);
  EXPECT_EQ(sent.skinIndex, 1);
  EXPECT_EQ(box.text(), "");
  EXPECT_EQ(fake->requests().size(), requestsBefore);

  w.label("标签_消息系统使用规则").fireClick();
  ASSERT_EQ(platform->dialogs.calls.size(), 1u);
  EXPECT_EQ(platform->dialogs.calls[0].title, "猪八戒网IM消息系统使用规则（试行）");
  // The view keeps the sent rows after the window is closed.
  w.button("按钮_关闭").fireClick();
  EXPECT_FALSE(w.visible());
  EXPECT_EQ(gChatView->getItemCount(), 10);
}

TEST(ChatWindowText, LargeAvatarAddressAndEmoticonCodes) {
  EXPECT_EQ(bigAvatarUrl("http://a.zbj.com/1.jpg!small"), "http://a.zbj.com/1.jpg!big");
  // Every "!small" is replaced, not only the last.
  EXPECT_EQ(bigAvatarUrl("http://a.zbj.com/!small/1.jpg!small"), "http://a.zbj.com/!big/1.jpg!big");
  // The match is case-sensitive, so "!SMALL" stays as it is.
  EXPECT_EQ(bigAvatarUrl("http://a.zbj.com/1.jpg!SMALL"), "http://a.zbj.com/1.jpg!SMALL");
  EXPECT_EQ(emoticonCode(3), emoticonCode(4));
  EXPECT_EQ(emoticonCode(1), "[生气]");
  // Number 28 gives an empty code.
  EXPECT_EQ(emoticonCode(28), "");
}

}  // namespace
