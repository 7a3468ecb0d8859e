#include <gtest/gtest.h>


#include "gui/grid.h"
#include "gui/window.h"
#include "tool_fixture_helpers.h"
#include "tools/competitor_lookup.h"
#include "support/shots.h"

// The competitor lookup as a seller sees it after a lookup, in <build>/shots.
namespace {

using CompetitorPictures = ToolTest;

TEST_F(CompetitorPictures, LookupWithItsRows) {
  gui::Window* w = showCompetitorLookupWindow();
  ASSERT_NE(w, nullptr);
  lookUpCompetitors("http://task.zbj.com/12345678/");
  ASSERT_TRUE(waitUntil([&] { return w->grid("投标参与_表格").rowCount() == 3; }));
  gui::waitProcessingEvents(50);
  EXPECT_TRUE(saveShot(w->widget(), "tools-CompetitorLookupWindow"));

  // The busy panel as it stands during a lookup.
  w->frame("外形框_加载").setVisible(true);
  w->label("标签_载入状态").setText("12345678¤照妖镜¤执行中");
  EXPECT_TRUE(saveShot(w->widget(), "tools-CompetitorLookupWindow-busy"));
}

}  // namespace
