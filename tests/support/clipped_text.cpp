/*
 * Test helpers that find text the GUI would cut off, and cut text whose tooltip does not show it
 * whole. Each check returns one readable line per problem and an empty list when everything fits.
 * clippedCells and clippedElements compare each text's needed size with its cell or element, and
 * the total width with what the view shows; clippedLabels does the same for named labels. The two
 * cutWithoutTooltip overloads hover over each cut text through tooltipAt and report where the tip
 * differs from the whole text.
 */
#include "support/clipped_text.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QToolTip>

#include "gui/gbk_text.h"
#include "gui/grid.h"
#include "gui/icon_list.h"
#include "gui/window.h"
#include "util/encoding.h"

// Columns and rows are 1-based, and row 0 is the header row.
std::vector<std::string> clippedCells(gui::Grid& grid) {
  std::vector<std::string> clipped;
  int total = 0;
  for (int c = 1; c <= grid.columnCount(); ++c) {
    const int width = grid.columnWidth(c);
    if (width <= 0) continue;  // a hidden value column
    total += width;
    for (int r = 0; r <= grid.rowCount(); ++r) {
      const QSize needed = grid.textSizeNeeded(r, c);
      // The header is measured against its own needed height, so it can only clip on width; data
      // rows use the grid's shared row height.
      const int height = r == 0 ? needed.height() : grid.rowHeight();
      if (needed.width() > width || needed.height() > height)
        clipped.push_back("row " + std::to_string(r) + ", column " + std::to_string(c) + " (" +
                          gbkToUtf8(r == 0 ? grid.columnTitle(c) : grid.cellText(r, c)) + ") needs " +
                          std::to_string(needed.width()) + "x" + std::to_string(needed.height()) + " px, has " +
                          std::to_string(width) + "x" + std::to_string(height));
    }
  }
  // A full page of rows brings the vertical scroll bar, which takes its width from the columns.
  const auto* view = static_cast<QAbstractScrollArea*>(grid.widget());
  const QScrollBar* bar = view->verticalScrollBar();
  // When the bar is hidden, its hinted width is subtracted anyway. For example, a 400 px view with
  // a 1 px frame and a 17 px bar shows 382 px, so columns summing to 390 are reported.
  const int shown = view->width() - 2 * view->frameWidth() - (bar->isVisible() ? bar->width() : bar->sizeHint().width());
  if (total > shown)
    clipped.push_back("the columns need " + std::to_string(total) + " px, the grid shows " + std::to_string(shown));
  return clipped;
}

std::vector<std::string> clippedElements(gui::IconList& list) {
  std::vector<std::string> clipped;
  const auto* view = static_cast<QAbstractScrollArea*>(list.widget());
  const QScrollBar* bar = view->verticalScrollBar();
  // The viewport already excludes a visible bar; when the bar is hidden, its hinted width is taken
  // off instead.
  const int shown = view->viewport()->width() - (bar->isVisible() ? 0 : bar->sizeHint().width());
  for (int item = 1; item <= list.itemCount(); ++item) {
    const std::string at = "item " + std::to_string(item) + ", element ";
    std::vector<std::pair<int, QRect>> drawn;  // element, where it draws
    for (int e = 1; e <= list.elementCount(); ++e) {
      const gui::ElementLayout layout = list.element(e);
      const QRect r = layout.rect;
      // Elements with an empty rectangle are not laid out and are skipped.
      if (r.isEmpty()) continue;
      // A picture counts as filling its whole rectangle for the overlap check.
      if (list.elementPicture(item, e)) drawn.emplace_back(e, r);
      const QSize needed = list.textSizeNeeded(item, e);
      if (needed.isEmpty()) continue;
      const std::string text = gbkToUtf8(list.elementText(item, e));
      // One line is cut at the width only (the list draws it centred in the height, unclipped); the
      // lines of a multi-line text run on below the rectangle.
      if (needed.width() > r.width() || (layout.multiLine && needed.height() > r.height()))
        clipped.push_back(at + std::to_string(e) + " (" + text + ") needs " + std::to_string(needed.width()) + "x" +
                          std::to_string(needed.height()) + " px, has " + std::to_string(r.width()) + "x" +
                          std::to_string(r.height()));
      // The text's box runs from the element's top-left corner over the needed size, or over the
      // needed width and full height for one line, then is cut to the rectangle; short text in a
      // wide element only claims its own width.
      drawn.emplace_back(e, QRect(r.topLeft(), layout.multiLine ? needed : QSize(needed.width(), r.height())).intersected(r));
    }
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      const auto& [e, box] = drawn[i];
      // right() is the last pixel inside, so the box ends at right() + 1.
      if (box.right() >= shown)
        clipped.push_back(at + std::to_string(e) + " ends at " + std::to_string(box.right() + 1) +
                          " px, the item shows " + std::to_string(shown));
      for (std::size_t j = i + 1; j < drawn.size(); ++j)  // an element's text may lie on its picture
        if (drawn[j].first != e && box.intersects(drawn[j].second))
          clipped.push_back(at + std::to_string(e) + " overlaps element " + std::to_string(drawn[j].first));
    }
  }
  return clipped;
}

std::vector<std::string> clippedLabels(gui::Window& window, const std::vector<std::string>& names) {
  std::vector<std::string> clipped;
  for (const std::string& name : names) {
    const auto* label = static_cast<const QLabel*>(window.label(name).widget());
    const QRect area = label->contentsRect();
    const QFontMetrics metrics(label->font());
    // A word-wrapped label is measured by wrapping within the label's width; any other label is
    // measured as a single line.
    const QSize needed = label->wordWrap()
                             ? metrics.boundingRect(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, label->text()).size()
                             : metrics.size(Qt::TextSingleLine, label->text());
    if (needed.width() > area.width() || needed.height() > area.height())
      clipped.push_back(gbkToUtf8(name) + " (" + label->text().toStdString() + ") needs " +
                        std::to_string(needed.width()) + "x" + std::to_string(needed.height()) + " px, has " +
                        std::to_string(area.width()) + "x" + std::to_string(area.height()));
  }
  return clipped;
}

// Sends a tooltip help event at the widget point, with the matching screen point, and returns the
// tip's text, or an empty string if no tip shows; it waits up to 2000 ms for an earlier tip to go
// away.
QString tooltipAt(QWidget* widget, QPoint at) {
  // A tip still on show from an earlier hover fades out first, so only this hover's tip counts.
  QToolTip::hideText();
  QElapsedTimer waited;
  waited.start();
  while (QToolTip::isVisible() && waited.elapsed() < 2000) QApplication::processEvents(QEventLoop::AllEvents, 10);
  QHelpEvent hover(QEvent::ToolTip, at, widget->mapToGlobal(at));
  QApplication::sendEvent(widget, &hover);
  // Lets the tooltip appear before it is checked.
  QApplication::processEvents();
  return QToolTip::isVisible() ? QToolTip::text() : QString();
}

namespace {

// Gives an empty string when the tip equals the whole text; otherwise it gives a line naming the
// place, the text and the tip.
std::string tooltipProblem(const std::string& where, const QString& whole, const QString& tip) {
  if (tip == whole) return {};
  return where + " (" + whole.toStdString() + "): tooltip (" + tip.toStdString() + ")";
}

}  // namespace

std::vector<std::string> cutWithoutTooltip(gui::Grid& grid) {
  std::vector<std::string> missing;
  auto* view = static_cast<QTableView*>(grid.widget());
  for (int c = 1; c <= grid.columnCount(); ++c) {
    if (grid.columnWidth(c) <= 0) continue;
    for (int r = 1; r <= grid.rowCount(); ++r) {
      const QSize needed = grid.textSizeNeeded(r, c);
      // Only cells whose text does not fit are hovered.
      if (needed.width() <= grid.columnWidth(c) && needed.height() <= grid.rowHeight()) continue;
      // Grid rows and columns are 1-based while model indexes start at 0, hence the -1.
      const QPoint at = view->visualRect(view->model()->index(r - 1, c - 1)).center();
      const std::string problem = tooltipProblem("row " + std::to_string(r) + ", column " + std::to_string(c),
                                                 gui::toQString(grid.cellText(r, c)), tooltipAt(view->viewport(), at));
      if (!problem.empty()) missing.push_back(problem);
    }
  }
  return missing;
}

std::vector<std::string> cutWithoutTooltip(gui::IconList& list) {
  std::vector<std::string> missing;
  auto* view = static_cast<QAbstractScrollArea*>(list.widget());
  for (int item = 1; item <= list.itemCount(); ++item) {
    for (int e = 1; e <= list.elementCount(); ++e) {
      const gui::ElementLayout layout = list.element(e);
      const QSize needed = list.textSizeNeeded(item, e);
      if (layout.rect.isEmpty() || needed.isEmpty() ||
          (needed.width() <= layout.rect.width() && (!layout.multiLine || needed.height() <= layout.rect.height())))
        continue;
      // Moves the element's rectangle by its item's top-left corner and maps the centre from the
      // scroll area's coordinates into its viewport's.
      const QPoint at = view->viewport()->mapFrom(view, layout.rect.translated(list.itemRect(item).topLeft()).center());
      const std::string problem = tooltipProblem("item " + std::to_string(item) + ", element " + std::to_string(e),
                                                 gui::toQString(list.elementText(item, e)),
                                                 tooltipAt(view->viewport(), at));
      if (!problem.empty()) missing.push_back(problem);
    }
  }
  return missing;
}
