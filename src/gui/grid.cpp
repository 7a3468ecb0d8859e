/*
 * Implements the Grid control on a Qt table view. GridModel holds the columns and rows of lazily
 * converted GBK cells, GridDelegate adds pictures from the shared image list, and GridView turns
 * tooltip and mouse events into Grid calls. Grid's public methods take 1-based rows and columns,
 * check they run on the UI thread, and map to 0-based model indexes. Appended rows are batched:
 * addRow only grows the row store and queues a zero-delay flush, so methods that need the view to
 * know every row call flush first.
 */
#include "gui/grid.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>
#include <cmath>

#include "gui/gbk_text.h"
#include "gui/image_list.h"
#include "gui/ui_thread.h"

namespace gui {

// A picture of 0 means none; a color of -1 defers to the column's text colour, then to the style's
// default.
struct GridCell {
  LazyText text;
  int picture = 0;
  long long color = -1;
};

// hasFont says whether font overrides the view's font; a width of 0 or less keeps the column
// hidden.
struct GridColumn {
  QString title;
  int width = 0;
  GridColumnOptions options;
  QFont font;
  bool hasFont = false;
};

// Rows live in rows_; the view is told about appended rows in one go (shown_ counts the rows the
// view knows), which keeps a fill of thousands of rows from redrawing after each one.
class GridModel : public QAbstractTableModel {
 public:
  std::vector<GridColumn> columns;
  std::vector<std::vector<GridCell>> rows;
  // The number of leading rows the view has been told about; later rows exist in rows but stay
  // invisible until flush.
  int shown = 0;
  // Set while a zero-delay flush queued by addRow is pending; flush clears it, so the timer does
  // nothing after an explicit flush.
  bool flushQueued = false;

  // Reports shown rather than rows.size(), so the view never asks for a row whose insertion it was
  // not told of.
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : shown; }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(columns.size());
  }

  // Null outside the stored data; a row made before later addColumn calls is shorter than the
  // column list, so its newer cells read as absent.
  const GridCell* cell(int r, int c) const {
    if (r < 0 || r >= static_cast<int>(rows.size())) return nullptr;
    const auto& row = rows[static_cast<size_t>(r)];
    if (c < 0 || c >= static_cast<int>(row.size())) return nullptr;
    return &row[static_cast<size_t>(c)];
  }

  // Unlike cell, a column that exists but lies beyond the row's length grows the row to the full
  // column count; e.g. a 2-cell row with 3 columns and c = 2 is resized to 3.
  GridCell* mutableCell(int r, int c) {
    if (r < 0 || r >= static_cast<int>(rows.size()) || c < 0 || c >= static_cast<int>(columns.size())) return nullptr;
    auto& row = rows[static_cast<size_t>(r)];
    if (static_cast<int>(row.size()) <= c) row.resize(columns.size());
    return &row[static_cast<size_t>(c)];
  }

  // Picture columns give no display text, so the base delegate draws only background, selection
  // and focus there.
  QVariant data(const QModelIndex& index, int role) const override {
    const GridColumn& col = columns[static_cast<size_t>(index.column())];
    const GridCell* c = cell(index.row(), index.column());
    switch (role) {
      case Qt::DisplayRole:
        if (col.options.picture || !c) return {};
        return c->text.shown();
      case Qt::ForegroundRole:
        if (c && c->color >= 0) return colorOf(static_cast<Rgb>(c->color));
        if (col.options.textColor >= 0) return colorOf(static_cast<Rgb>(col.options.textColor));
        return {};
      case Qt::FontRole:
        if (col.hasFont) return col.font;
        return {};
      case Qt::TextAlignmentRole: {
        const int a = col.options.align;
        // align 1 centres, 2 right-aligns and anything else left-aligns; every cell is vertically
        // centred.
        return QVariant::fromValue(Qt::AlignVCenter | (a == 1 ? Qt::AlignHCenter : a == 2 ? Qt::AlignRight : Qt::AlignLeft));
      }
      default:
        return {};
    }
  }

  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section < static_cast<int>(columns.size()))
      return columns[static_cast<size_t>(section)].title;
    return {};
  }

  // Announces every row appended since the last flush as one insertion; e.g. shown 10 with 250
  // rows stored inserts rows 10 to 249 at once.
  void flush() {
    flushQueued = false;
    const int total = static_cast<int>(rows.size());
    if (total > shown) {
      beginInsertRows({}, shown, total - 1);
      shown = total;
      endInsertRows();
    }
  }

  using QAbstractTableModel::beginInsertColumns;
  using QAbstractTableModel::beginInsertRows;
  using QAbstractTableModel::beginRemoveRows;
  using QAbstractTableModel::beginResetModel;
  using QAbstractTableModel::endInsertColumns;
  using QAbstractTableModel::endInsertRows;
  using QAbstractTableModel::endRemoveRows;
  using QAbstractTableModel::endResetModel;

  // Rows not yet shown get no dataChanged; the view reads them fresh when flush inserts them.
  void changed(int r, int c) {
    if (r < shown) emit dataChanged(index(r, c), index(r, c));
  }
};

class GridDelegate : public QStyledItemDelegate {
 public:
  GridDelegate(GridModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const GridColumn& col = model_->columns[static_cast<size_t>(index.column())];
    // The cell's own index gives the background, selection and focus of this cell; a picture
    // column has no display text, so no text of another cell can show through.
    QStyledItemDelegate::paint(p, option, index);
    if (!col.options.picture) return;
    const GridCell* c = model_->cell(index.row(), index.column());
    if (!c || !c->picture) return;
    const QImage image = gImageList.image(c->picture);
    if (image.isNull()) return;
    // The area is the column's pictureWidth and pictureHeight where positive, otherwise the cell's
    // size, capped at the cell; the image is fitted keeping its aspect, e.g. 64x32 in 20x20
    // becomes 20x10, centred.
    QSize area(col.options.pictureWidth > 0 ? col.options.pictureWidth : option.rect.width(),
               col.options.pictureHeight > 0 ? col.options.pictureHeight : option.rect.height());
    area = area.boundedTo(option.rect.size());
    const QSize s = image.size().scaled(area, Qt::KeepAspectRatio);
    const QRect target(option.rect.center() - QPoint(s.width() / 2, s.height() / 2), s);
    // save and restore keep the smoothing hint from carrying over to later cells painted with the
    // same painter.
    p->save();
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    p->drawImage(target, image);
    p->restore();
  }

 private:
  GridModel* model_;
};

class GridView : public QTableView {
 public:
  GridView(Grid* grid, QWidget* parent) : QTableView(parent), grid_(grid) {}
  Grid* grid_;  // null once the control is gone

 protected:
  // A cell that cuts its text (drawn with "…") shows it whole in its tooltip.
  bool viewportEvent(QEvent* e) override {
    // Only tooltips while the Grid still lives are handled here; every other event goes to the
    // base view.
    if (e->type() != QEvent::ToolTip || !grid_) return QTableView::viewportEvent(e);
    const auto* help = static_cast<QHelpEvent*>(e);
    const QModelIndex index = indexAt(help->pos());
    const QSize needed = index.isValid() ? grid_->textSizeNeeded(index.row() + 1, index.column() + 1) : QSize();
    const QRect cell = index.isValid() ? visualRect(index) : QRect();
    // A tooltip appears only when the text needs more width or height than the cell's rectangle;
    // returning true ends the event here either way.
    if (needed.isEmpty() || (needed.width() <= cell.width() && needed.height() <= cell.height()))
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), model()->data(index, Qt::DisplayRole).toString(), viewport());
    return true;
  }

  void mouseReleaseEvent(QMouseEvent* e) override {
    QTableView::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton) return;
    const QPoint p = e->position().toPoint();
    const QModelIndex index = indexAt(p);
    // A release below the last row reports row 0, and a point right of every column gives column
    // 0, since columnAt returns -1.
    if (grid_) grid_->fireCellClick(index.isValid() ? index.row() + 1 : 0, columnAt(p.x()) + 1);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    QTableView::mouseDoubleClickEvent(e);
    const QModelIndex index = indexAt(e->position().toPoint());
    // Unlike a click, a double click off any cell reports both row and column as 0.
    if (grid_) grid_->fireCellDoubleClick(index.isValid() ? index.row() + 1 : 0, index.isValid() ? index.column() + 1 : 0);
  }
};

Grid::Grid(Window& w, const ControlDef& def, QWidget* parent) : Control(w, def, kKindGrid) {
  view_ = new GridView(this, parent);
  model_ = new GridModel;
  // Parenting the model and the delegate to the view means destroying the view frees both.
  model_->setParent(view_);
  view_->setModel(model_);
  view_->setItemDelegate(new GridDelegate(model_, view_));
  view_->verticalHeader()->hide();
  // Fixed sections make every row take the default size that updateRowHeight sets.
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view_->horizontalHeader()->setHighlightSections(false);
  view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // When a property is missing, multiSelect, gridLines and header default to true and wordWrap to
  // false.
  view_->setSelectionMode(def.props.value(u"multiSelect").toBool(true) ? QAbstractItemView::ExtendedSelection
                                                                        : QAbstractItemView::SingleSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setShowGrid(def.props.value(u"gridLines").toBool(true));
  // Wrapping grids show a long text on further lines of their (taller) rows.
  view_->setWordWrap(def.props.value(u"wordWrap").toBool(false));
  view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  if (!def.props.value(u"header").toBool(true)) view_->horizontalHeader()->hide();
  fixedRowHeight_ = def.props.value(u"rowHeight").toInt(0);
  setWidget(view_);
  // Runs after fixedRowHeight_ is read, since the derived height depends on it.
  updateRowHeight();
  if (def.props.contains(u"textColor")) setTextColor(static_cast<Rgb>(def.props.value(u"textColor").toInteger()));
  if (def.props.contains(u"backColor")) setBackColor(static_cast<Rgb>(def.props.value(u"backColor").toInteger()));
}

Grid::~Grid() {
  // Clears the view's back pointer so its event handlers stop calling into this Grid if the view
  // outlives it.
  if (auto* view = static_cast<GridView*>(widget())) view->grid_ = nullptr;
}

// Without a positive fixed height, rows are 24 pixels or the tallest visible picture column plus
// 4, e.g. 36 for a 32-pixel picture. A minimum section size of 1 lets small fixed heights apply.
void Grid::updateRowHeight() {
  int h = fixedRowHeight_;
  if (h <= 0) {
    h = 24;
    for (const GridColumn& c : model_->columns)
      if (c.width > 0 && c.options.picture) h = std::max(h, c.options.pictureHeight + 4);
  }
  view_->verticalHeader()->setMinimumSectionSize(1);
  view_->verticalHeader()->setDefaultSectionSize(h);
}

int Grid::addColumn(const std::string& title, int width, const GridColumnOptions& options) {
  if (!onUi("Grid::addColumn")) return 0;
  // Pending rows are inserted before the column insertion is announced, so the view's row count
  // matches rows.
  model_->flush();
  GridColumn col;
  col.title = toQString(title);
  col.width = width;
  col.options = options;
  // A column gets its own font only when a family, size or bold is requested; it starts from the
  // view's font, so unset parts follow it.
  if (!options.fontName.empty() || options.fontSize > 0 || options.bold) {
    col.font = view_->font();
    if (!options.fontName.empty()) col.font.setFamily(toQString(options.fontName));
    if (options.fontSize > 0) col.font.setPointSize(options.fontSize);
    col.font.setBold(options.bold);
    col.hasFont = true;
  }
  const int n = static_cast<int>(model_->columns.size());
  model_->beginInsertColumns({}, n, n);
  model_->columns.push_back(col);
  model_->endInsertColumns();
  view_->setColumnHidden(n, width <= 0);
  if (width > 0) view_->setColumnWidth(n, width);
  updateRowHeight();
  // Returns the new column's 1-based number.
  return n + 1;
}

void Grid::clearColumns() {
  if (!onUi("Grid::clearColumns")) return;
  model_->beginResetModel();
  model_->columns.clear();
  // Rows are kept but emptied, so rowCount is unchanged; mutableCell regrows a row when a cell of
  // a new column is set.
  for (auto& r : model_->rows) r.clear();
  model_->endResetModel();
  updateRowHeight();
}

int Grid::columnCount() const { return onUi("Grid::columnCount") ? static_cast<int>(model_->columns.size()) : 0; }

std::string Grid::columnTitle(int column) const {
  if (!onUi("Grid::columnTitle") || column < 1 || column > static_cast<int>(model_->columns.size())) return {};
  return toGbk(model_->columns[static_cast<size_t>(column - 1)].title);
}

int Grid::columnWidth(int column) const {
  if (!onUi("Grid::columnWidth") || column < 1 || column > static_cast<int>(model_->columns.size())) return 0;
  return model_->columns[static_cast<size_t>(column - 1)].width;
}

// Row 0 measures the header title plus header margins. Other rows lay out the cell's text as the
// delegate would; the result is empty for a missing cell, empty text or a picture column.
QSize Grid::textSizeNeeded(int row, int column) const {
  if (!onUi("Grid::textSizeNeeded") || column < 1 || column > static_cast<int>(model_->columns.size())) return {};
  const GridColumn& col = model_->columns[static_cast<size_t>(column - 1)];
  if (row == 0) {
    const QHeaderView* header = view_->horizontalHeader();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    return {header->fontMetrics().horizontalAdvance(col.title) + 2 * margin, header->fontMetrics().height()};
  }
  const GridCell* c = model_->cell(row - 1, column - 1);
  if (!c || c->text.empty() || col.options.picture) return {};
  // Laid out as the item delegate does: a margin on both sides, lines broken only where the
  // grid wraps; the grid line takes a pixel of the cell.
  const int margin = view_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view_) + 1;
  const int line = view_->showGrid() ? 1 : 0;
  QTextOption option;
  option.setWrapMode(view_->wordWrap() ? QTextOption::WordWrap : QTextOption::ManualWrap);
  QTextLayout layout(c->text.shown(), col.hasFont ? col.font : view_->font());
  layout.setTextOption(option);
  // Column width minus both margins and the grid line, at least 1; e.g. width 100 with a margin of
  // 3 and grid lines gives 93.
  const int lineWidth = std::max(1, view_->columnWidth(column - 1) - 2 * margin - line);
  qreal width = 0;
  qreal height = 0;
  layout.beginLayout();
  for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
    l.setLineWidth(lineWidth);
    width = std::max(width, l.naturalTextWidth());
    height += l.height();
  }
  layout.endLayout();
  // Height sums every laid-out line; both sizes round up and get the margins and grid line back,
  // so the result compares directly with the cell's rectangle.
  return {static_cast<int>(std::ceil(width)) + 2 * margin + line, static_cast<int>(std::ceil(height)) + line};
}

int Grid::addRow() {
  if (!onUi("Grid::addRow")) return 0;
  model_->rows.emplace_back(model_->columns.size());
  // Only the first addRow since the last flush starts a timer. The lambda rechecks the flag
  // because an explicit flush may already have run; the returned row number counts rows the view
  // may not show yet.
  if (!model_->flushQueued) {
    model_->flushQueued = true;
    QTimer::singleShot(0, model_, [m = model_] {
      if (m->flushQueued) m->flush();
    });
  }
  return static_cast<int>(model_->rows.size());
}

int Grid::insertRow(int before) {
  if (!onUi("Grid::insertRow")) return 0;
  const int total = static_cast<int>(model_->rows.size());
  // An out-of-range position appends through the batched path; an inner insert flushes first so
  // model and view indexes agree.
  if (before < 1 || before > total) return addRow();
  model_->flush();
  model_->beginInsertRows({}, before - 1, before - 1);
  model_->rows.insert(model_->rows.begin() + (before - 1), std::vector<GridCell>(model_->columns.size()));
  // The inserted row is announced at once, so shown grows together with rows.
  ++model_->shown;
  model_->endInsertRows();
  return before;
}

void Grid::deleteRow(int row) {
  if (!onUi("Grid::deleteRow") || row < 1 || row > static_cast<int>(model_->rows.size())) return;
  // A row the view knows is removed with notification; a pending row is erased silently, since the
  // view never saw it.
  if (row <= model_->shown) {
    model_->beginRemoveRows({}, row - 1, row - 1);
    model_->rows.erase(model_->rows.begin() + (row - 1));
    --model_->shown;
    model_->endRemoveRows();
  } else {
    model_->rows.erase(model_->rows.begin() + (row - 1));
  }
}

void Grid::clearRows() {
  if (!onUi("Grid::clearRows")) return;
  model_->beginResetModel();
  model_->rows.clear();
  // Also drops pending rows, so a queued flush then finds nothing to add.
  model_->shown = 0;
  model_->endResetModel();
}

// Counts pending rows too, so it can exceed the displayed rows until the flush runs.
int Grid::rowCount() const { return onUi("Grid::rowCount") ? static_cast<int>(model_->rows.size()) : 0; }

void Grid::setCellText(int row, int column, const std::string& gbk) {
  if (!onUi("Grid::setCellText")) return;
  // 1-based; a row or column out of range is ignored.
  GridCell* c = model_->mutableCell(row - 1, column - 1);
  if (!c) return;
  c->text.set(gbk);
  model_->changed(row - 1, column - 1);
}

std::string Grid::cellText(int row, int column) const {
  if (!onUi("Grid::cellText")) return {};
  const GridCell* c = model_->cell(row - 1, column - 1);
  // Returns the stored GBK bytes, with no conversion.
  return c ? c->text.gbk() : std::string();
}

void Grid::setCellPicture(int row, int column, int imageIndex) {
  if (!onUi("Grid::setCellPicture")) return;
  GridCell* c = model_->mutableCell(row - 1, column - 1);
  if (!c) return;
  c->picture = imageIndex;
  model_->changed(row - 1, column - 1);
}

int Grid::cellPicture(int row, int column) const {
  if (!onUi("Grid::cellPicture")) return 0;
  const GridCell* c = model_->cell(row - 1, column - 1);
  return c ? c->picture : 0;
}

void Grid::setCellTextColor(int row, int column, Rgb rgb) {
  if (!onUi("Grid::setCellTextColor")) return;
  GridCell* c = model_->mutableCell(row - 1, column - 1);
  if (!c) return;
  c->color = rgb;
  model_->changed(row - 1, column - 1);
}

void Grid::setRowSelected(int row, bool selected) {
  if (!onUi("Grid::setRowSelected") || row < 1 || row > static_cast<int>(model_->rows.size())) return;
  // The flush gives a pending row a model index that can be selected.
  model_->flush();
  view_->selectionModel()->select(model_->index(row - 1, 0),
                                  (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                      QItemSelectionModel::Rows);
}

bool Grid::rowSelected(int row) const {
  // Pending rows beyond shown read as unselected.
  if (!onUi("Grid::rowSelected") || row < 1 || row > model_->shown) return false;
  return view_->selectionModel()->isRowSelected(row - 1, {});
}

std::vector<int> Grid::selectedRows() const {
  std::vector<int> out;
  if (!onUi("Grid::selectedRows")) return out;
  for (const QModelIndex& i : view_->selectionModel()->selectedRows()) out.push_back(i.row() + 1);
  // selectedRows comes in selection order; sorting gives ascending 1-based rows.
  std::sort(out.begin(), out.end());
  return out;
}

void Grid::clearSelection() {
  if (onUi("Grid::clearSelection")) view_->clearSelection();
}

void Grid::setRowHeight(int pixels) {
  if (!onUi("Grid::setRowHeight")) return;
  fixedRowHeight_ = pixels;
  updateRowHeight();
}

// The applied height, which is the derived one when no fixed height is set.
int Grid::rowHeight() const { return onUi("Grid::rowHeight") ? view_->verticalHeader()->defaultSectionSize() : 0; }

void Grid::redraw() {
  if (!onUi("Grid::redraw")) return;
  model_->flush();
  view_->viewport()->update();
}

// Each call returns a new generation number; a caller holding an older number gets false from
// isCurrentLoad after a later beginLoad.
int Grid::beginLoad() { return onUi("Grid::beginLoad") ? ++generation_ : 0; }

bool Grid::isCurrentLoad(int generation) const { return onUi("Grid::isCurrentLoad") && generation == generation_; }

std::pair<int, int> Grid::hitTest(int x, int y) const {
  if (!onUi("Grid::hitTest")) return {0, 0};
  model_->flush();
  // x and y are in the view's coordinates and are mapped into the viewport, below the header; as
  // with a click, a point below the rows gives row 0.
  const QPoint p = view_->viewport()->mapFrom(view_, QPoint(x, y));
  const QModelIndex index = view_->indexAt(p);
  return {index.isValid() ? index.row() + 1 : 0, view_->columnAt(p.x()) + 1};
}

void Grid::fireCellClick(int row, int column) {
  callHandler("a cell handler", onCellClick, row, column);
}

void Grid::fireCellDoubleClick(int row, int column) {
  callHandler("a cell handler", onCellDoubleClick, row, column);
}

}  // namespace gui
