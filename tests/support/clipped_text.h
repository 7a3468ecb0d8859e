#pragma once
#include <QPoint>
#include <QString>
#include <string>
#include <vector>

class QWidget;

// Texts the tests' fonts cannot show whole where a window places them.
namespace gui {
class Grid;
class IconList;
class Window;
}
// Where a grid cuts a text: "row 3, column 12 (...) needs 310x17 px, has 70x24" for every shown
// cell and column title whose text does not fit its column (and row), and when the shown columns
// together are wider than the grid's view with a vertical scroll bar. Empty when all shows whole.
std::vector<std::string> clippedCells(gui::Grid& grid);
// The same for the items of an icon list: an element's text that does not fit its rectangle, an
// element that runs past the item's visible width (with a scroll bar), and two elements whose
// drawn texts or pictures overlap.
std::vector<std::string> clippedElements(gui::IconList& list);

// The same for labels of a window (by name): a text wider than its label, or for a label that
// wraps, more lines than its height holds.
std::vector<std::string> clippedLabels(gui::Window& window, const std::vector<std::string>& names);

// The tooltip that a pointer resting at `at` (in the widget's coordinates) brings up; empty when
// none shows.
QString tooltipAt(QWidget* widget, QPoint at);

// The cells and elements that cut their text (as clippedCells and clippedElements find them) and
// do not show it whole in their tooltip either: "row 2, column 3 (...): tooltip (...)".
std::vector<std::string> cutWithoutTooltip(gui::Grid& grid);
std::vector<std::string> cutWithoutTooltip(gui::IconList& list);
