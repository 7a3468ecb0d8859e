#include <gtest/gtest.h>

#include "gui/icon_list.h"
#include "gui/window.h"
#include "shell_fixture_helpers.h"

// The panel's task list: a task's title and description each have a place of their own in the item.
namespace {

using PanelTaskListTest = ShellTest;

TEST_F(PanelTaskListTest, DescriptionLiesUnderTheTitleInsideTheItem) {
  gui::Window* panel = openSignedInPanel();
  ASSERT_NE(panel, nullptr);
  panel->control("超级按钮_任务").fireClick();
  gui::IconList& list = panel->iconList("任务_列表");
  if (list.itemCount() == 0) list.addItem();
  gui::processEvents();
  const QRect item(QPoint(0, 0), list.itemRect(1).size());
  const QRect title = list.element(2).rect;
  const QRect description = list.element(3).rect;
  EXPECT_TRUE(item.contains(title)) << "title outside the item";
  EXPECT_TRUE(item.contains(description)) << "description outside the item";
  EXPECT_GE(description.top(), title.top() + title.height()) << "the description starts before the title ends";
  // Nor does the description run under the other things the item shows (badges, reward, bids).
  for (int e = 1; e <= list.elementCount(); ++e) {
    const QRect other = list.element(e).rect;
    if (e == 3 || other.isEmpty()) continue;
    EXPECT_FALSE(description.intersects(other)) << "the description overlaps element " << e;
  }
}

}  // namespace
