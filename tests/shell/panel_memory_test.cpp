#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "gui/icon_list.h"
#include "gui/timers.h"
#include "gui/window.h"
#include "shell/main_panel.h"
#include "shell/session_services.h"
#include "shell_fixture_helpers.h"
#include "support/fake_marketplace.h"
#include "support/memory_figures.h"

namespace {

class PanelMemoryTest : public SignedInClockTest {
 protected:
  // Polls `count` times. Two customers take turns writing, so every poll finds the list changed and
  // the panel refills its rows, fetches the avatars and checks the day file as for a new message.
  void poll(int count) {
    for (int i = 0; i < count; ++i) {
      ++polls;
      fake->setPage("usercentre", "/notice/ChatV2-page-1.html", pages[polls % 2]);
      gui::advanceClock(kChatPollIntervalMs);
      ASSERT_TRUE(waitUntil([] { return !chatWorkBusy(); }));
      gui::processEvents();
      // The fake keeps every request it saw: counted and let go here, so they do not weigh in.
      listReads += fake->requestsTo("usercentre", "/notice/ChatV2-page-1.html").size();
      fake->clearRequests();
    }
  }
  // The fixture's chat list with one more conversation on top.
  static std::string withNewChat(const std::string& uid, const std::string& time) {
    std::string page = loadFixture("usercentre/notice/ChatV2-page-1.html");
    const std::string mark = "<div class=\"chat-list\">";
    page.insert(page.find(mark) + mark.size(),
                u8"<dl class=\"user-information clearfix\"><dt><a href=\"http://u.zbj.com/notice/"
                u8"ChatDetailV2-page-1-dialogueUserId-" + uid + u8".html?uid=" + uid + u8"&type=1\"><img src=\""
                u8"http://avatar.zbj.com/013/57/92/200x200_avatar_12.jpg\" alt=\"新客户\"></a></dt><dd>"
                u8"<p class=\"gray6 msg-detail\">在吗</p><span class=\"likto time\">" + time + u8"</span></dd></dl>");
    return page;
  }
  int polls = 0;
  size_t listReads = 0;
  const std::string pages[2] = {withNewChat("20461301", "10:05"), withNewChat("20461302", "10:06")};
};

// The panel stays resident for days: a poll must leave nothing behind. The first polls fill caches
// (fonts, pictures, connections) and are not counted. The figure is VmRSS; under AddressSanitizer,
// which holds freed memory back, it is the live heap (see memoryFigureKiB).
TEST_F(PanelMemoryTest, ResidentMemoryDoesNotGrowWithPolls) {
  gui::Window* panel = gui::Window::load(kMainPanelId);
  ASSERT_NE(panel, nullptr);
  gui::IconList& list = panel->iconList("聊天_列表");
  ASSERT_TRUE(waitUntil([&] { return list.itemCount() == 3; }));

  poll(100);
  ASSERT_EQ(list.itemCount(), 4);
  const long before = memoryFigureKiB();
  ASSERT_GT(before, 0);
  const size_t readsBefore = listReads;
  poll(1000);
  const long after = memoryFigureKiB();
  // Every poll read the list (a changed list is read once more by the refill) and refilled it.
  EXPECT_GE(listReads - readsBefore, 1000u);
  ASSERT_EQ(list.itemCount(), 4);
  EXPECT_EQ(list.elementText(1, 8), "20461301");

  std::cout << memoryFigureName() << ": " << before << " KiB after 100 polls, " << after
            << " KiB after 1100 polls (" << (after - before) << " KiB over 1000 polls)" << std::endl;
  RecordProperty("memory_kib_before", static_cast<int>(before));
  RecordProperty("memory_kib_after", static_cast<int>(after));
  // A leak of one row's texts or one avatar per poll would pass this bound many times over.
  EXPECT_LT(after - before, 2048) << memoryFigureName() << " grew by " << (after - before) << " KiB";
}

}  // namespace
