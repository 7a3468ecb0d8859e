/*
 * Tests of the kit's grid and icon list on the sample window: rows, items, columns and elements
 * count from one, out-of-range access reads empty or is ignored, and clicks and hit tests report
 * zero for empty space. Each fixture loads the window in SetUp and relies on KitTest to destroy
 * it. The grid fixture adds four columns, among them a zero-width hidden value column and a
 * picture column; the icon-list fixture selects the page holding the chat list and lays out eight
 * elements.
 */
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHeaderView>
#include <QTableView>

#include "gui/kit.h"
#include "kit_helpers.h"

using namespace gui;

namespace {

class ListsTest : public KitTest {
 protected:
  void SetUp() override {
    // Runs before each derived SetUp touches controls; the ASSERT stops the test if the window
    // cannot be loaded.
    window = Window::load("KitSampleWindow");
    ASSERT_NE(window, nullptr);
  }
  Window* window = nullptr;
};

// ----- grid -----------------------------------------------------------------------------------

class GridTest : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    grid = &window->grid("访客_表格");
    grid->addColumn("访问时间", 112, GridColumnOptions::font("宋体", 10));
    grid->addColumn("用户名", 80);
    grid->addColumn("页面地址", 0);  // hidden value column
    // Column 4 holds 20×20 pictures; its text is kept as a value but not shown.
    grid->addColumn("查", 20, GridColumnOptions::pictures(20, 20));
  }
  // Reading Qt's view checks what the kit actually displays; Qt columns and rows count from zero,
  // the kit's from one.
  QTableView* view() const { return static_cast<QTableView*>(grid->widget()); }
  Grid* grid = nullptr;
};

TEST_F(GridTest, CellsAreSetAndReadBackIncludingHiddenAndPictureColumns) {
  const int picture = gImageList.addImage(QImage(20, 20, QImage::Format_ARGB32_Premultiplied));
  for (int i = 1; i <= 3; ++i) {
    const int r = grid->addRow();
    // addRow returns the new row's number, starting at 1.
    EXPECT_EQ(r, i);
    grid->setCellText(r, 1, "2016-12-05 14:03:0" + std::to_string(i));
    grid->setCellText(r, 2, "用户" + std::to_string(i));
    grid->setCellText(r, 3, "http://shop.example/" + std::to_string(i));
    // Column 4 carries both a text value and a picture index, and both read back.
    grid->setCellText(r, 4, "1");
    grid->setCellPicture(r, 4, picture);
  }
  EXPECT_EQ(grid->rowCount(), 3);
  EXPECT_EQ(grid->columnCount(), 4);
  EXPECT_EQ(grid->cellText(2, 2), "用户2");
  EXPECT_EQ(grid->cellText(3, 3), "http://shop.example/3");
  EXPECT_EQ(grid->cellText(1, 4), "1");
  EXPECT_EQ(grid->cellPicture(1, 4), picture);
  // Kit column 3 is Qt column 2: the zero-width column is hidden, the picture column is not.
  EXPECT_TRUE(view()->isColumnHidden(2));
  EXPECT_FALSE(view()->isColumnHidden(3));
  // Out of range reads are empty, writes are ignored.
  EXPECT_EQ(grid->cellText(4, 1), "");
  EXPECT_EQ(grid->cellText(1, 5), "");
  // Writing to row 9 of 3 neither adds rows nor fails.
  grid->setCellText(9, 1, "x");
  EXPECT_EQ(grid->rowCount(), 3);

  // Deleting row 2 moves row 3 up; insertRow(1) then puts an empty row before the old first one.
  grid->deleteRow(2);
  EXPECT_EQ(grid->cellText(2, 2), "用户3");
  grid->insertRow(1);
  EXPECT_EQ(grid->cellText(1, 2), "");
  EXPECT_EQ(grid->cellText(2, 2), "用户1");
  grid->clearRows();
  EXPECT_EQ(grid->rowCount(), 0);
}

TEST_F(GridTest, RowsAppearAtOnceAtRedrawWithTheirTexts) {
  // Fifty rows are filled before one redraw; kit cell (50, 2) is model index (49, 1).
  for (int i = 0; i < 50; ++i) grid->setCellText(grid->addRow(), 2, "名" + std::to_string(i));
  grid->redraw();
  EXPECT_EQ(view()->model()->rowCount(), 50);
  EXPECT_EQ(view()->model()->index(49, 1).data().toString(), QStringLiteral("名49"));
  // A text shown once and then set again shows the new text.
  grid->setCellText(50, 2, "新名");
  EXPECT_EQ(view()->model()->index(49, 1).data().toString(), QStringLiteral("新名"));
  // A picture column shows no text; its text stays a value.
  grid->setCellText(1, 4, "1");
  // Model column 3 is the picture column, so its display data is invalid rather than the text "1".
  EXPECT_FALSE(view()->model()->index(0, 3).data().isValid());
}

TEST_F(GridTest, CellClicksCarryRowAndColumnFromOne) {
  // The window is shown so visual rects and viewport coordinates are real.
  window->show();
  for (int i = 0; i < 3; ++i) grid->setCellText(grid->addRow(), 1, "x");
  grid->redraw();
  std::vector<std::pair<int, int>> clicks;
  grid->onCellClick = [&](int r, int c) { clicks.emplace_back(r, c); };
  QWidget* viewport = view()->viewport();
  // Model indexes (1, 1) and (2, 3) are kit cells (2, 2) and (3, 4), hence the expected pairs.
  clickAt(viewport, view()->visualRect(view()->model()->index(1, 1)).center());
  clickAt(viewport, view()->visualRect(view()->model()->index(2, 3)).center());
  clickAt(viewport, QPoint(5, viewport->height() - 5));  // below the last row: no row
  ASSERT_EQ(clicks.size(), 3u);
  EXPECT_EQ(clicks[0], std::make_pair(2, 2));
  EXPECT_EQ(clicks[1], std::make_pair(3, 4));
  EXPECT_EQ(clicks[2].first, 0);
}

TEST_F(GridTest, SelectionMarksChosenRows) {
  for (int i = 0; i < 5; ++i) grid->addRow();
  grid->setRowSelected(2, true);
  grid->setRowSelected(4, true);
  EXPECT_EQ(grid->selectedRows(), (std::vector<int>{2, 4}));
  EXPECT_TRUE(grid->rowSelected(4));
  grid->setRowSelected(2, false);
  EXPECT_EQ(grid->selectedRows(), std::vector<int>{4});
}

// Each beginLoad starts a new generation and only the latest is current, so a result tagged with
// an earlier one can be dropped.
TEST_F(GridTest, LoadGenerationsDropStaleResults) {
  const int first = grid->beginLoad();
  const int second = grid->beginLoad();
  EXPECT_FALSE(grid->isCurrentLoad(first));
  EXPECT_TRUE(grid->isCurrentLoad(second));
}

TEST_F(GridTest, RowHeightFitsVisiblePictureColumnsOnly) {
  Grid& g = *grid;
  // With a visible 40-pixel picture column and a hidden 80-pixel one, the height is 44, that is 40
  // plus 4, so the hidden column's pictures are not counted.
  g.clearColumns();
  g.addColumn("", 55, GridColumnOptions::pictures(40, 40));
  g.addColumn("服务图", 0, GridColumnOptions::pictures(80, 80));
  EXPECT_EQ(g.rowHeight(), 44);
}

// Counts the pixels of a cell that differ from its top-left background pixel (text or picture).
int inkIn(const QImage& shot, QRect cell) {
  // Insets two pixels on each side so the cell's edges are left out of the count.
  cell = cell.adjusted(2, 2, -2, -2);
  const QRgb back = shot.pixel(cell.topLeft());
  int ink = 0;
  for (int y = cell.top(); y <= cell.bottom(); ++y)
    for (int x = cell.left(); x <= cell.right(); ++x) ink += shot.pixel(x, y) != back;
  return ink;
}

// A picture column beside a hidden value column, refilled as the services window does: the
// picture column must stay free of any text, whichever cells were painted before it.
TEST_F(GridTest, PictureColumnPaintsNoTextAfterRefills) {
  window->show();
  Grid& g = *grid;
  g.clearColumns();
  g.addColumn("", 55, GridColumnOptions::pictures(40, 40));
  g.addColumn("服务图", 0, GridColumnOptions::pictures(80, 80));
  g.addColumn("发布时间", 140);
  // Two loads, so the second paints over cells the first already used, as a refill does.
  for (int load = 0; load < 2; ++load) {
    g.clearRows();
    for (int i = 0; i < 3; ++i) {
      const int r = g.addRow();
      // The picture column gets the text "0" as its value; no picture is set, so it must show no
      // ink at all.
      g.setCellText(r, 1, "0");
      g.setCellText(r, 2, "20161001");
      g.setCellText(r, 3, "2016-9-01 08:00:00");
    }
    g.redraw();
  }
  EXPECT_TRUE(view()->isColumnHidden(1));
  EXPECT_EQ(view()->columnWidth(0), 55);
  const QImage shot = view()->viewport()->grab().toImage();
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    // Model column 0 is the visible picture column and must stay blank; model column 2 holds the
    // time text and must have ink, which shows the rows were really painted.
    EXPECT_EQ(inkIn(shot, view()->visualRect(view()->model()->index(row, 0))), 0);
    EXPECT_GT(inkIn(shot, view()->visualRect(view()->model()->index(row, 2))), 0);
  }
}

// ----- icon list ------------------------------------------------------------------------------

class IconListTest : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    // Selects the page that holds the chat list before the list is used and shown.
    window->pages("选择夹EX1").selectPage(2);
    list = &window->iconList("聊天_列表");
    // The chat list's layout: avatar, nickname, message, time, badge, then three value holders.
    list->addElement(ElementLayout::picture({10, 10, 40, 40}));
    list->addElement(ElementLayout::text({60, 10, 180, 20}, 255));
    list->addElement(ElementLayout::text({60, 30, 200, 20}, 0x606060));
    list->addElement(ElementLayout::picture({195, 20, 90, 20}, 0x808080));
    list->addElement(ElementLayout::picture({265, 10, 20, 20}, 0x808080));
    // Value holders get no rectangle, which is why the hit test never lands on them.
    for (int i = 0; i < 3; ++i) list->addElement(ElementLayout::value(0x808080));
    // Shown last, so item rectangles used by the tests come from a laid-out widget.
    window->show();
  }
  IconList* list = nullptr;
};

TEST_F(IconListTest, ElementTextsAndPicturesAreSetAndReadBackIncludingValueHolders) {
  const int badge = gImageList.addImage(QImage(20, 20, QImage::Format_ARGB32_Premultiplied));
  // Eight elements: five visible ones plus three value holders.
  EXPECT_EQ(list->elementCount(), 8);
  const int item = list->addItem();
  EXPECT_EQ(item, 1);
  list->setElementText(item, 2, "张三");
  // Element 5 keeps a text value beside its picture; setting the picture to 0 later leaves that
  // text in place.
  list->setElementText(item, 5, "1");
  list->setElementPicture(item, 5, badge);
  list->setElementText(item, 6, "https://home.example/123");
  list->setElementText(item, 8, "123");
  EXPECT_EQ(list->elementText(item, 2), "张三");
  EXPECT_EQ(list->elementText(item, 6), "https://home.example/123");
  EXPECT_EQ(list->elementText(item, 8), "123");
  EXPECT_EQ(list->elementPicture(item, 5), badge);
  list->setElementPicture(item, 5, 0);
  EXPECT_EQ(list->elementPicture(item, 5), 0);
  EXPECT_EQ(list->elementText(item, 5), "1");
  EXPECT_EQ(list->elementText(2, 2), "");  // no such item
  list->deleteItem(1);
  EXPECT_EQ(list->itemCount(), 0);
}

TEST_F(IconListTest, HitTestNamesTheElementUnderThePoint) {
  for (int i = 0; i < 3; ++i) list->addItem();
  // Points are taken relative to item 2's rectangle, so the cases hold wherever the list places
  // items.
  const QRect second = list->itemRect(2);
  ASSERT_TRUE(second.isValid());
  struct Case {
    QPoint at;
    int item, element;
  } cases[] = {
      {second.topLeft() + QPoint(20, 20), 2, 1},    // avatar
      {second.topLeft() + QPoint(100, 15), 2, 2},   // nickname
      {second.topLeft() + QPoint(270, 15), 2, 5},   // badge lies over the time element
      {second.topLeft() + QPoint(3, 3), 2, 0},      // background: none of the visible elements
      {second.topLeft() + QPoint(0, 0), 2, 0},      // a 0x0 value holder is never hit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    // hitTest takes list coordinates and returns item and element, both counted from one, with
    // zero for none.
    const auto [item, element] = list->hitTest(c.at.x(), c.at.y());
    EXPECT_EQ(item, c.item);
    EXPECT_EQ(element, c.element);
  }
  const QRect last = list->itemRect(3);
  EXPECT_EQ(list->hitTest(10, last.bottom() + 10).first, 0);  // below the last item
}

TEST_F(IconListTest, ClicksReportItemAndElementAndZeroForEmptySpace) {
  for (int i = 0; i < 2; ++i) list->addItem();
  std::vector<std::pair<int, int>> clicks;
  list->onElementClick = [&](int item, int element) { clicks.emplace_back(item, element); };
  // The list widget is a scroll area; clicks go to its viewport, in the same coordinates as
  // itemRect.
  auto* area = static_cast<QAbstractScrollArea*>(list->widget());
  const QRect first = list->itemRect(1);
  clickAt(area->viewport(), first.topLeft() + QPoint(100, 15));
  // Near the bottom of the viewport, below the two items, so no item lies under it.
  clickAt(area->viewport(), QPoint(5, area->viewport()->height() - 3));
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[0], std::make_pair(1, 2));
  EXPECT_EQ(clicks[1].first, 0);
  // The click on item 1 selected it, and the later empty click left that selection in place.
  EXPECT_EQ(list->selectedItem(), 1);
}

TEST_F(IconListTest, NarrowItemsFlowSideBySide) {
  // Replaces the layout with one 85-wide text element in a 95×34 item, narrow enough for several
  // items per row.
  list->clearElements();
  list->addElement(ElementLayout::text({5, 5, 85, 24}));
  list->addElement(ElementLayout::value());
  list->setItemSize(95, 34);
  for (int i = 0; i < 20; ++i) list->setElementText(list->addItem(), 1, "分类");
  const QRect first = list->itemRect(1), second = list->itemRect(2);
  EXPECT_EQ(second.top(), first.top());
  // The second item sits on the same row, exactly one item width to the right.
  EXPECT_EQ(second.left(), first.left() + 95);
  EXPECT_EQ(list->hitTest(second.left() + 10, second.top() + 10), std::make_pair(2, 1));
}

TEST_F(IconListTest, ManyItemsScrollToTheLastOne) {
  for (int i = 0; i < 1000; ++i) list->setElementText(list->addItem(), 2, "行" + std::to_string(i));
  // itemRect follows the scroll position, so a non-negative top means the last item was scrolled
  // into reach.
  list->scrollToItem(1000);
  const QRect last = list->itemRect(1000);
  EXPECT_GE(last.top(), 0);
  EXPECT_EQ(list->hitTest(last.left() + 100, last.top() + 15), std::make_pair(1000, 2));
  // A grab of 1000 items must still give an image.
  EXPECT_FALSE(list->grab().isNull());
}

}  // namespace
