/*
 * Runs the 照妖镜 lookup window. A query becomes a mobile task-page address, a worker fetches and
 * parses that page, and the providers are posted back to the GUI thread and written into the grid.
 * Each lookup takes a new grid generation before its thread starts. The posted callback finds the
 * window again by handle and drops its answer when the window is gone or a newer lookup has begun.
 */
#include "tools/competitor_lookup.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "gui/drawn_pictures.h"
#include "gui/grid.h"
#include "gui/platform.h"
#include "gui/ui_thread.h"
#include "gui/window.h"
#include "marketplace/hosts.h"
#include "net/extract.h"
#include "net/http_request.h"
#include "net/url_parts.h"
#include "tools/grid_load.h"
#include "script/regex_matcher.h"
#include "util/encoding.h"
#include "util/text.h"
#include "util/threads.h"

namespace {

constexpr const char* kGrid = "投标参与_表格";
constexpr const char* kBusyFrame = "外形框_加载";
constexpr const char* kBusyLabel = "标签_载入状态";
constexpr const char* kResultLabel = "标签_载入结果";
constexpr const char* kQueryBox = "编辑框_查询";

// The busy panel's picture: a ring of dots fading round, drawn here rather than shipped.
QImage busyPicture() {
  // Twelve dots of radius 5 lie 30 degrees apart on a circle of radius 34 around the picture's
  // centre. Alpha climbs by 18 per dot, from 40 to 238, which gives the fading sweep.
  QImage image = transparentPicture(352, 128);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QPointF centre(176, 64);
  for (int i = 0; i < 12; ++i) {
    const double angle = i * 3.14159265358979 / 6;
    QColor c(0x27, 0x7F, 0xE6);
    c.setAlpha(40 + i * 18);
    p.setBrush(c);
    p.drawEllipse(centre + QPointF(std::cos(angle) * 34, std::sin(angle) * 34), 5, 5);
  }
  return image;
}

// The name and phone columns take the grid's spare width, so an eleven-digit phone number and a
// shop name of nine characters show whole.
void layoutGrid(gui::Grid& grid) {
  grid.clearColumns();
  // The column order fixes the cells lookUpCompetitors fills: 1 user id, 2 name, 3 grade, 4 phone,
  // 5 shop address, 6 the clickable link text.
  grid.addColumn("UID", 70);
  grid.addColumn("服务商", 124);
  grid.addColumn("等级", 70);
  grid.addColumn("电话", 100);
  grid.addColumn("店铺地址", 190);
  grid.addColumn("进店", 50, gui::GridColumnOptions().withTextColor(0xFF0000).withAlign(1));
  grid.redraw();
}

void setUpCompetitorLookupWindow(gui::Window& w) {
  w.onCreated = [&w] {
    layoutGrid(w.grid(kGrid));
    w.picture("图片框_加载").setPictureImage(busyPicture());
  };
  // Closing is refused after hiding, so the window and its last results survive until it is shown
  // again.
  w.onMayClose = [&w] {
    w.hide();
    return false;
  };
  w.button("按钮_查询").onClick = [&w] { lookUpCompetitors(w.edit(kQueryBox).text()); };
  // Only clicks in column 6 below row 0 react. They open the shop address held in column 5 of the
  // same row, and only when the platform has a URL opener.
  w.grid(kGrid).onCellClick = [&w](int row, int column) {
    if (row == 0 || column != 6) return;
    if (gui::UrlOpener* opener = gui::platform().urls) opener->open(w.grid(kGrid).cellText(row, 5));
  };
}

}  // namespace

std::string competitorPageUrl(std::string_view input) {
  // Digits-only input is a task number: "12345" gives "/task/12345" on the mobile host. Empty
  // input passes this test too and gives "/task/".
  if (keepDigits(input) == input) return marketplaceUrl(HostRole::mobile, "/task/" + std::string(input));
  if (!containsText(input, "task.")) return {};
  std::string url = replaceText(input, "task", "m");
  if (containsText(url, "com/"))
    url = replaceText(url, "com/", "com/task/");
  else
    url = replaceText(url, "com", "com/task/");
  return url;
}

std::vector<CompetitorRecord> parseCompetitors(std::string_view page) {
  std::vector<CompetitorRecord> records;
  const std::string section = extractBetween(page, "title with-padding border-bottom", "special-activities");
  // Each piece between provider markers is one provider; a piece without a data-tender user id is
  // skipped.
  for (const std::string& block : splitText(section, "contact make-a-call btn-press-down")) {
    CompetitorRecord r;
    r.userId = extractBetween(block, "data-tender=\"", "\"");
    if (r.userId.empty()) continue;
    r.grade = extractBetween(extractBetween(block, "provider-grade grade-", "/span"), ">", "<");
    r.phone = extractBetween(block, "data-phone=\"", "\"");
    r.name = extractBetween(block, "name\">", "<");
    records.push_back(std::move(r));
  }
  return records;
}

ReadStatus readCompetitors(std::string_view pageUrl, std::vector<CompetitorRecord>& records) {
  // Non-http addresses send no request and count as an ok read with no providers. This includes
  // the empty text competitorPageUrl gives for unusable input.
  if (!isHttpUrl(pageUrl)) {
    records.clear();
    return ReadStatus::ok;
  }
  HttpRequestArgs args;
  args.url = std::string(pageUrl);
  const std::string page = sendHttpRequest(args);
  const ReadStatus status = statusOfHttpCode(args.status);
  // Records are replaced only on success. The page is converted to GBK first, so the records hold
  // GBK texts.
  if (status == ReadStatus::ok) records = parseCompetitors(utf8ToGbk(page));
  return status;
}

std::string competitorShopUrl(std::string_view userId) {
  return marketplaceUrl(HostRole::shop, "/" + std::string(userId));
}

std::string competitorResultText(std::string_view input, int count) {
  if (count == 0) return "¤照妖镜¤执行完毕！需求：" + std::string(input) + " 无可查看的竞争对手数据";
  return "¤照妖镜¤执行完毕！需求" + std::string(input) + "共探测竞争对手数据：" + std::to_string(count) + "条";
}

void lookUpCompetitors(const std::string& input) {
  gui::Window* w = gui::findWindowById(kCompetitorLookupWindowId);
  if (!w) return;
  w->frame(kBusyFrame).setVisible(true);
  w->label(kBusyLabel).setText(input + "¤照妖镜¤执行中");
  if (w->edit(kQueryBox).text().empty()) w->edit(kQueryBox).setText(input);
  const std::string url = competitorPageUrl(input);
  const int generation = w->grid(kGrid).beginLoad();
  const gui::WindowHandle handle = w->handle();
  // The worker gets the window handle, not the window pointer, because the window can be destroyed
  // before the page arrives.
  startThread([handle, generation, input, url] {
    std::vector<CompetitorRecord> records;
    const ReadStatus status = readCompetitors(url, records);
    postToUi([handle, generation, input, status, records = std::move(records)] {
      gui::Window* w = gui::findWindow(handle);
      if (!w) return;
      gui::Grid& g = w->grid(kGrid);
      // A newer lookup has started since this one, so this stale answer is dropped.
      if (!g.isCurrentLoad(generation)) return;
      w->frame(kBusyFrame).setVisible(false);
      showListStatus(*w, kGrid, status);
      if (status != ReadStatus::ok) {
        // The providers shown before stay; the line over them says why this lookup did not come.
        w->label(kBusyLabel).setText(input + "未完成");
        w->label(kResultLabel).setText("¤照妖镜¤未完成！需求：" + input);
        return;
      }
      // Old rows are removed only after a successful read. The result line counts the rows the
      // grid holds after filling.
      g.clearRows();
      for (const CompetitorRecord& r : records) {
        const int row = g.addRow();
        g.setCellText(row, 1, r.userId);
        g.setCellText(row, 2, r.name);
        g.setCellText(row, 3, r.grade);
        g.setCellText(row, 4, r.phone);
        g.setCellText(row, 5, competitorShopUrl(r.userId));
        g.setCellText(row, 6, "进店");
      }
      g.redraw();
      w->label(kBusyLabel).setText(input + "完毕...");
      w->label(kResultLabel).setText(competitorResultText(input, g.rowCount()));
    });
  });
}

gui::Window* showCompetitorLookupWindow() {
  gui::Window* w = gui::findWindowById(kCompetitorLookupWindowId);
  if (!w) w = gui::Window::load(kCompetitorLookupWindowId);
  if (w) w->show();
  return w;
}

void registerCompetitorLookupWindow() {
  gui::registerWindowClass(kCompetitorLookupWindowId, setUpCompetitorLookupWindow);
}
