#pragma once
#include <QImage>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "util/shared.h"

namespace gui {
class Window;
}

// The paging bar under the lists of the services, customers and transactions windows (and the
// smaller one of the task hall).
//
// Grid windows
// ------------
// The bar's state is program-wide and outlives the window: the page number and the page size are
// texts (the page number goes to the marketplace as typed, unchecked), the page count is the
// integer of the last reply's page-count key. Wire a window's bar in its class setup:
//
//   attachPagingBar(w, {gServicePage, gServicePageSize, gServicePageCount}, "标签_服务刷新",
//                   [] { startServiceListLoad(); });
//
// The controls it wires, by name (the window definition must hold them; see ServicesWindow.json):
//   标签_首页 click          page := "1"; load
//   图片框_上一页 click      page value < 2: nothing; else page := value - 1; load
//   图片框_下一页 click      value + 1 > page count: nothing; else page := value + 1; load
//   标签_跳页 click          page := text of 编辑框_页码, unchanged; load
//   编辑框_显示条 changed    page size := its text; nothing loads
//   <refresh label> click    load
// It also gives the two chevron pictures their drawn look. `load` runs on the GUI thread and must
// start the window's loader on a worker (and return at once). The window's loader writes the
// labels with pageLabelText / totalLabelText after it parsed the reply.
//
// Task hall
// ---------
// attachTaskHallPagingBar(w, load): 编辑框_页码 holds the current page; 标签_首页 loads "1",
// 图片框_上一页 loads value - 1 from page 2 on, 图片框_下一页 loads value + 1 without an upper
// bound; each writes the page it loaded into 编辑框_页码 after `load` returned.

// References to one window's program-wide paging variables.
struct PagingVars {
  SharedText& page;
  SharedText& pageSize;
  Shared<int>& pageCount;
};

// The value of a page text's leading decimal digits; 0 when it has none ("3a" 3, "abc" and "" 0).
// Saturates instead of overflowing on a very long digit run.
int pageTextValue(std::string_view text);

// The page the previous-page button goes to, or nothing when the page's value is below 2.
std::optional<std::string> previousPageOf(std::string_view page);
// The page the next-page button goes to, or nothing when it would pass the page count.
std::optional<std::string> nextPageOf(std::string_view page, int pageCount);

// "<page>/<count>页": the current page as kept and the page count text.
std::string pageLabelText(std::string_view page, std::string_view pageCountText);
// The total label: the reply's total text, or "0" when it is empty.
std::string totalLabelText(std::string_view totalText);

// Wires the bar of a grid window (see above).
void attachPagingBar(gui::Window& window, PagingVars vars, const std::string& refreshLabel,
                     std::function<void()> load);

// Wires the task hall's reduced bar; `load` gets the page to load as text.
void attachTaskHallPagingBar(gui::Window& window, std::function<void(const std::string& page)> load);

// The bar's drawn pictures: a white chevron on a green disc, 26x26, pointing left or right.
QImage pagingChevron(bool pointsLeft);
