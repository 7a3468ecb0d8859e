#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

#include "gui/grid.h"
#include "gui/window.h"
#include "tool_fixture_helpers.h"
#include "tools/competitor_lookup.h"

// The competitor lookup as a seller sees it after a lookup, in <build>/shots.
namespace {

using CompetitorPictures = ToolTest;

TEST_F(CompetitorPictures, LookupWithItsRows) {
  gui::Window* w = showCompetitorLookupWindow();
  ASSERT_NE(w, nullptr);
  lookUpCompetitors("http://task.zbj.com/12345678/");
  ASSERT_TRUE(waitUntil([&] { return w->grid("投标参与_表格").rowCount() == 3; }));
  gui::waitProcessingEvents(50);
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../shots");
  QDir().mkpath(folder);
  EXPECT_TRUE(w->widget()->grab().toImage().save(folder + QStringLiteral("/tools-CompetitorLookupWindow.png")));

  // The busy panel as it stands during a lookup.
  w->frame("外形框_加载").setVisible(true);
  w->label("标签_载入状态").setText("12345678¤照妖镜¤执行中");
  EXPECT_TRUE(w->widget()->grab().toImage().save(folder + QStringLiteral("/tools-CompetitorLookupWindow-busy.png")));
}

}  // namespace
