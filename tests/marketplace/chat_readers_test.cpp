#include "marketplace/chat_readers.h"

#include <gtest/gtest.h>

#include "support/fake_marketplace.h"
#include "util/encoding.h"

namespace {

std::string fixturePage(std::string_view path) { return utf8ToGbk(loadFixture(path)); }

}  // namespace

TEST(ChatListTest, ReadsEveryConversationInPageOrder) {
  const auto entries = parseChatList(fixturePage("usercentre/notice/ChatV2-page-1.html"));
  ASSERT_EQ(entries.size(), 3u);  // the tail after the last "</dd>" has no nickname
  const ChatListEntry& first = entries[0];
  EXPECT_EQ(first.nickname, "青竹设计");
  EXPECT_EQ(first.avatarUrl, "http://avatar.zbj.com/020/46/12/200x200_avatar_34.jpg");
  EXPECT_EQ(first.link,
            "http://u.zbj.com/notice/ChatDetailV2-page-1-dialogueUserId-20461234.html?uid=20461234&type=1");
  EXPECT_EQ(first.message, "您好， logo 的初稿已经发您邮箱了");  // ends trimmed, tab gone, inner blanks kept
  EXPECT_EQ(first.time, "2016-12-05 14:03");
  EXPECT_EQ(first.uid, "20461234");
  EXPECT_TRUE(first.avatarBytes.empty());
  EXPECT_EQ(entries[1].nickname, "老王火锅");
  EXPECT_EQ(entries[2].uid, "31415926");
  EXPECT_EQ(entries[2].message, "您参与的任务已选标");  // full-width blanks trimmed too
}

TEST(ChatListTest, PageWithoutItsMarkersGivesNoEntries) {
  EXPECT_TRUE(parseChatList("").empty());
  EXPECT_TRUE(parseChatList("<html><body>请先登录</body></html>").empty());
  // The list section is there but an entry lacks its other markers: kept with empty fields.
  const auto entries =
      parseChatList("<dl class=\"user-information clearfix\"><img alt=\"甲\"></dd><div class=\"pagination\">");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].nickname, "甲");
  EXPECT_TRUE(entries[0].uid.empty());
  EXPECT_TRUE(entries[0].time.empty());
}

TEST(ChatMessagesTest, ReadsMessagesLastBlockFirstAndCountsEveryBlock) {
  std::vector<ChatMessage> messages(4);
  const int blocks =
      parseChatMessages(fixturePage("usercentre/notice/ChatDetailV2-page-1-dialogueUserId-20461234.html"), messages);
  EXPECT_EQ(blocks, 5);  // four messages' blocks and the tail; the tip and the tail have no time
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].time, "2016-12-02 10:18");
  EXPECT_EQ(messages[0].text, "请问logo设计多少钱？");
  EXPECT_EQ(messages[0].senderUid, "20461234");
  EXPECT_EQ(messages[0].senderNickname, "青竹设计");
  EXPECT_EQ(messages[1].senderNickname, "demo_seller");
  EXPECT_EQ(messages[1].senderUid, "13467890");
  EXPECT_EQ(messages[2].time, "2016-12-05 14:03");
  EXPECT_EQ(messages[2].text, "您好， logo 的初稿已经发您邮箱了");
}

TEST(ChatMessagesTest, PageWithoutItsMarkersGivesNothing) {
  std::vector<ChatMessage> messages(2);
  EXPECT_EQ(parseChatMessages("<html>登录已过期</html>", messages), 0);
  EXPECT_TRUE(messages.empty());
}
