#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/fake_marketplace.h"

// The open-API calls of one method that reached the fake marketplace, in the order sent, as
// decoded form fields; and one field's value ("" when absent).
std::vector<FormFields> routerCalls(const FakeMarketplace& fake, std::string_view method);
std::string formValue(const FormFields& fields, std::string_view name);
// The names of a call's fields in body order.
std::vector<std::string> formNames(const FormFields& fields);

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

// The named entry of a zip file (stored or deflated), or nothing when it is not there.
std::optional<std::string> zipEntry(const std::string& zipBytes, const std::string& name);
// The cells of an .xlsx file's first sheet by address ("A1" -> UTF-8 text), shared strings resolved;
// and the style index of each cell ("A1" -> s).
struct XlsxSheet {
  std::map<std::string, std::string> cells;
  std::map<std::string, int> styles;
  std::string stylesXml;
};
std::optional<XlsxSheet> readXlsxSheet(const std::string& zipBytes);
