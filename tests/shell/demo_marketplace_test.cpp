#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "gui/picture_decode.h"
#include "marketplace/chat_readers.h"
#include "marketplace/hosts.h"
#include "marketplace/web_client.h"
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
  const std::string bytes = webGet(HostRole::login, "/login/verify?seed=1");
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

}  // namespace
