#pragma once
#include <QSize>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "gui/controls.h"

namespace gui {

class GridModel;
class GridView;

struct GridColumnOptions {
  bool picture = false;       // the cell shows its picture (from gImageList); its text is a value
  int pictureWidth = 0;       // picture area; 0: the cell's size
  int pictureHeight = 0;
  std::string fontName;       // GBK; empty: the grid's font
  int fontSize = 0;
  bool bold = false;
  long long textColor = -1;   // Windows RGB, -1: the grid's
  int align = 0;              // 0 left, 1 centre, 2 right

  // Builders: GridColumnOptions::pictures(20, 20), GridColumnOptions::font("宋体", 10)
  static GridColumnOptions pictures(int width, int height) {
    GridColumnOptions o;
    o.picture = true;
    o.pictureWidth = width;
    o.pictureHeight = height;
    return o;
  }
  static GridColumnOptions font(const std::string& gbkName, int size, bool bold = false) {
    GridColumnOptions o;
    o.fontName = gbkName;
    o.fontSize = size;
    o.bold = bold;
    return o;
  }
  GridColumnOptions& withTextColor(long long rgb) {
    textColor = rgb;
    return *this;
  }
  GridColumnOptions& withAlign(int a) {
    align = a;
    return *this;
  }
};

// SuperlistboxEx: a grid of text and picture cells. Rows and columns are numbered from 1; a
// column of width 0 is a hidden value column. Rows appended in a burst are shown together at the
// next turn of the event loop (or at redraw), so thousands of rows fill without flicker.
class Grid : public Control {
 public:
  Grid(Window& w, const ControlDef& def, QWidget* parent);
  ~Grid() override;

  int addColumn(const std::string& title, int width, const GridColumnOptions& options = {});
  void clearColumns();
  int columnCount() const;
  std::string columnTitle(int column) const;
  int columnWidth(int column) const;
  // The size a cell needs to show its text whole, laid out as the grid draws it: in the cell's font,
  // with the cell's margins and grid line, broken into lines at the column's width where the grid
  // wraps (row 0: the column's title in the header). Wider than the column, or taller than the
  // row, means the text is cut.
  QSize textSizeNeeded(int row, int column) const;

  int addRow();                 // a new empty last row; its number
  int insertRow(int before);    // a new empty row at that place; its number
  void deleteRow(int row);
  void clearRows();
  int rowCount() const;

  void setCellText(int row, int column, const std::string& gbk);
  std::string cellText(int row, int column) const;
  void setCellPicture(int row, int column, int imageIndex);
  int cellPicture(int row, int column) const;
  void setCellTextColor(int row, int column, Rgb rgb);

  void setRowSelected(int row, bool selected);
  bool rowSelected(int row) const;
  std::vector<int> selectedRows() const;
  void clearSelection();
  void setRowHeight(int pixels);
  int rowHeight() const;
  void redraw();

  // Load generations: a worker's result for an older load is dropped.
  int beginLoad();
  bool isCurrentLoad(int generation) const;

  // (row, column) of a point in the grid's own coordinates; row 0 when no row is there.
  std::pair<int, int> hitTest(int x, int y) const;

  std::function<void(int row, int column)> onCellClick;        // row 0: no row
  std::function<void(int row, int column)> onCellDoubleClick;
  void fireCellClick(int row, int column);
  void fireCellDoubleClick(int row, int column);

 private:
  GridModel* model_;
  GridView* view_;
  int generation_ = 0;
  int fixedRowHeight_ = 0;
  void updateRowHeight();
};

}  // namespace gui
