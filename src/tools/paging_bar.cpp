/*
 * Page arithmetic on page texts, plus the paging-bar wiring for list windows. attachPagingBar
 * keeps the page in shared values and reruns one load function on first, previous, next, jump and
 * refresh clicks. attachTaskHallPagingBar keeps the page in the page edit box instead and hands
 * the page text to its load.
 */
#include "tools/paging_bar.h"

#include <QPainter>
#include <QPainterPath>
#include <climits>
#include <memory>

#include "gui/drawn_pictures.h"
#include "gui/window.h"

int pageTextValue(std::string_view text) {
  // Only leading digits count: "12abc" gives 12, "" and "-3" give 0, and anything past INT_MAX
  // gives INT_MAX.
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(value);
}

std::optional<std::string> previousPageOf(std::string_view page) {
  const int value = pageTextValue(page);
  // Page 1, page 0 or unreadable text has no previous page; "5" gives "4".
  if (value < 2) return std::nullopt;
  return std::to_string(value - 1);
}

std::optional<std::string> nextPageOf(std::string_view page, int pageCount) {
  // The sum is computed in long long, so INT_MAX plus one cannot overflow. "3" with a page count
  // of 3 has no next page.
  const long long next = static_cast<long long>(pageTextValue(page)) + 1;
  if (next > pageCount) return std::nullopt;
  return std::to_string(next);
}

std::string pageLabelText(std::string_view page, std::string_view pageCountText) {
  // "2" and "7" give "2/7页".
  std::string label(page);
  label += '/';
  label += pageCountText;
  label += "页";
  return label;
}

std::string totalLabelText(std::string_view totalText) { return totalText.empty() ? "0" : std::string(totalText); }

QImage pagingChevron(bool pointsLeft) {
  QImage image = transparentPicture(26, 26);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x3c, 0xb3, 0x4a));
  p.drawEllipse(QRectF(1, 1, 24, 24));
  QPainterPath arrow;
  if (pointsLeft) {
    arrow.moveTo(15.5, 7.5);
    arrow.lineTo(10, 13);
    arrow.lineTo(15.5, 18.5);
  } else {
    arrow.moveTo(10.5, 7.5);
    arrow.lineTo(16, 13);
    arrow.lineTo(10.5, 18.5);
  }
  p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(arrow);
  return image;
}

namespace {

void drawChevrons(gui::Window& w) {
  w.picture("图片框_上一页").setPictureImage(pagingChevron(true));
  w.picture("图片框_下一页").setPictureImage(pagingChevron(false));
}

}  // namespace

void attachPagingBar(gui::Window& w, PagingVars vars, const std::string& refreshLabel, std::function<void()> load) {
  // One shared copy of the load function serves every handler below.
  auto run = std::make_shared<std::function<void()>>(std::move(load));
  drawChevrons(w);
  w.label("标签_首页").onClick = [vars, run] {
    vars.page.set("1");
    (*run)();
  };
  w.picture("图片框_上一页").onClick = [vars, run] {
    const auto page = previousPageOf(vars.page.get());
    if (!page) return;
    vars.page.set(*page);
    (*run)();
  };
  w.picture("图片框_下一页").onClick = [vars, run] {
    const auto page = nextPageOf(vars.page.get(), vars.pageCount.get());
    if (!page) return;
    vars.page.set(*page);
    (*run)();
  };
  w.label("标签_跳页").onClick = [&w, vars, run] {
    vars.page.set(w.edit("编辑框_页码").text());
    (*run)();
  };
  // The page size follows every edit of its box, not only when a load starts.
  w.edit("编辑框_显示条").onTextChanged = [&w, vars] { vars.pageSize.set(w.edit("编辑框_显示条").text()); };
  w.label(refreshLabel).onClick = [run] { (*run)(); };
}

void attachTaskHallPagingBar(gui::Window& w, std::function<void(const std::string& page)> load) {
  auto run = std::make_shared<std::function<void(const std::string&)>>(std::move(load));
  drawChevrons(w);
  // go runs the load first, then writes the page into the page box.
  auto go = [h = w.handle(), run](const std::string& page) {
    (*run)(page);
    // The load runs on this thread and may let events run: the window can be gone by now.
    if (gui::Window* still = gui::findWindow(h)) still->edit("编辑框_页码").setText(page);
  };
  w.label("标签_首页").onClick = [go] { go("1"); };
  w.picture("图片框_上一页").onClick = [&w, go] {
    const auto page = previousPageOf(w.edit("编辑框_页码").text());
    if (page) go(*page);
  };
  w.picture("图片框_下一页").onClick = [&w, go] {
    // There is no upper bound here: next always asks for the page after the box's page.
    go(std::to_string(static_cast<long long>(pageTextValue(w.edit("编辑框_页码").text())) + 1));
  };
}
