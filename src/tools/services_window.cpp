/*
 * Shows the seller's marketplace services in a grid, a page at a time, filtered by the state
 * toolbar. startServiceListLoad copies the program-wide state, page and page size and hands them
 * through startGridLoad to a worker, loadServiceList. That worker calls the open API, reads the
 * reply and records each row's last edit time in the service cache; finishGridLoad then brings the
 * page to fillGrid on the GUI thread. Row actions run on workers over the checked rows, and
 * finishAction then reloads the list and reports the counts. The cache file is read when the
 * window is created and written when it is destroyed.
 */
#include "tools/services_window.h"

#include <memory>

#include "gui/kit.h"
#include "marketplace/oauth.h"
#include "marketplace/open_api.h"
#include "script/json_object.h"
#include "tools/grid_load.h"
#include "tools/list_pictures.h"
#include "tools/paging_bar.h"
#include "tools/service_cache.h"
#include "util/datetime.h"
#include "util/threads.h"

SharedText gServicePage;
SharedText gServicePageSize;
Shared<int> gServicePageCount;
Shared<int> gServiceState;
Shared<int> gCheckedIconIndex;
Shared<int> gUncheckedIconIndex;
Shared<int> gDetailsButtonIndex;

namespace {

constexpr const char* kGrid = "服务_表格";
constexpr const char* kBusy = "图片框_服务进度";
// Withdraws the showcase recommendation of services (the authorisation scope lists it).
constexpr std::string_view kCancelRecommendService = "zbj.service.cancelRecommendService";

// Adds a picture once per image list life; the index stays valid until the list is reset.
int keepPicture(Shared<int>& index, const QImage& image) {
  // Index 0 means the picture was never added. A slot that now reads as a null image means the
  // list was reset, so the picture is added again and its new index is kept.
  return index.update([&](int& i) {
    if (i == 0 || gImageList.image(i).isNull()) i = gImageList.addImage(image);
    return i;
  });
}

void addPictures() {
  keepPicture(gCheckedIconIndex, checkedBoxPicture());
  keepPicture(gUncheckedIconIndex, uncheckedBoxPicture());
  keepPicture(gDetailsButtonIndex, detailsButtonPicture());
}

void setCheck(gui::Grid& g, int row, bool on) {
  // The "1"/"0" text is the check state that checkedServiceIds and the click handler read; the
  // picture only shows it.
  g.setCellText(row, 1, on ? "1" : "0");
  g.setCellPicture(row, 1, on ? gCheckedIconIndex.get() : gUncheckedIconIndex.get());
}

void fillGrid(gui::Window& w, const ServiceListPage& page, const std::string& pageText) {
  // An empty or non-numeric "pages" gives a count of 0. Next page then does nothing: from "1", 2 >
  // 0.
  gServicePageCount.set(pageTextValue(page.pagesText));
  w.label("标签_共几页").setText(pageLabelText(pageText, page.pagesText));
  w.label("标签_服务总数").setText(totalLabelText(page.totalText));
  gui::Grid& g = w.grid(kGrid);
  g.clearRows();
  // The indexes are read once for the whole page, and every new row starts unchecked.
  const int unchecked = gUncheckedIconIndex.get();
  const int details = gDetailsButtonIndex.get();
  for (const ServiceRow& s : page.rows) {
    const int r = g.addRow();
    g.setCellPicture(r, 1, unchecked);
    g.setCellText(r, 2, s.serviceId);
    g.setCellText(r, 3, s.subject);
    g.setCellText(r, 4, s.amount);
    g.setCellText(r, 5, s.amountApp);
    g.setCellText(r, 6, s.sales);
    g.setCellText(r, 7, s.stateText);
    g.setCellText(r, 8, s.lastTime);
    g.setCellText(r, 9, s.addTime);
    g.setCellPicture(r, 10, details);
    // Column 10 carries both the details picture and the service URL that the cell-click handler
    // opens.
    g.setCellText(r, 10, s.serviceUrl);
  }
  w.picture(kBusy).setVisible(false);
  g.redraw();
}

// The worker of one load: fetch, read, then hand the page to the GUI thread.
void loadServiceList(gui::WindowHandle h, int generation, int state, std::string page, std::string size) {
  // Page and size go to the marketplace as the texts were kept, unchecked; state is the toolbar
  // button number.
  const MarketplaceAnswer reply = callOpenApi(openapi::kGetServiceList, {{"openid", gOpenId.get()},
                                                                         {"state", std::to_string(state)},
                                                                         {"pageNum", page},
                                                                         {"pageSize", size}});
  // Held by a shared pointer, so the closure handed to finishGridLoad carries the page by
  // reference count.
  auto result = std::make_shared<ServiceListPage>(readServiceListReply(reply.text));
  // Runs on the worker even when the load is later dropped as overtaken. Unknown ids are added to
  // the cache, and a changed time overwrites the kept one.
  for (const ServiceRow& s : result->rows) checkServiceCache(s.serviceId, s.lastTime);
  finishGridLoad(h, kGrid, kBusy, generation, reply.status, [result, page](gui::Window& w) { fillGrid(w, *result, page); });
}

std::vector<std::string> checkedServiceIds(gui::Window& w) {
  gui::Grid& g = w.grid(kGrid);
  std::vector<std::string> ids;
  // Data rows count from 1; row 0 is the header.
  for (int r = 1; r <= g.rowCount(); ++r)
    if (g.cellText(r, 1) == "1") ids.push_back(g.cellText(r, 2));
  return ids;
}

// After an action: reload the list (when the window is still there) and tell how many services
// the marketplace took and how many it did not.
void finishAction(gui::WindowHandle h, std::size_t succeeded, std::size_t failed) {
  postToUi([h, succeeded, failed] {
    gui::Window* w = gui::findWindow(h);
    // When the window has closed, nothing reloads and the dialog gets a null owner.
    if (w) startServiceListLoad(*w);
    gui::platform().dialogs->information(w, "提示", "操作完成：成功 " + std::to_string(succeeded) + " 个，失败 " +
                                                        std::to_string(failed) + " 个");
  });
}

// One call per checked row; each row counts by its own answer.
void startPerRowAction(gui::Window& w, std::string_view method) {
  // The ids are taken on the GUI thread at click time, so checks changed afterwards don't affect
  // this action.
  startThread([h = w.handle(), method = std::string(method), ids = checkedServiceIds(w)] {
    std::size_t succeeded = 0;
    for (const std::string& id : ids)
      if (serviceActionSucceeded(callOpenApi(method, {{"serviceId", id}, {"openid", gOpenId.get()}}).text)) ++succeeded;
    // Each call counts on its own; for example, 3 checked rows with 2 true answers report 成功 2 and
    // 失败 1.
    finishAction(h, succeeded, ids.size() - succeeded);
  });
}

// One call for every checked row at once, the ids joined by ","; its answer counts for each of them.
void startCancelRecommend(gui::Window& w) {
  startThread([h = w.handle(), ids = checkedServiceIds(w)] {
    bool ok = false;
    // With no checked rows, no call is made and both counts are 0.
    if (!ids.empty()) {
      std::string joined;
      // For example, ids "11" and "12" give "11,12".
      for (const std::string& id : ids) joined += (joined.empty() ? "" : ",") + id;
      ok = serviceActionSucceeded(
          callOpenApi(kCancelRecommendService, {{"serviceId", joined}, {"openid", gOpenId.get()}}).text);
    }
    // The one answer decides for all: 3 ids and a true answer give 3 and 0, a false one 0 and 3.
    finishAction(h, ok ? ids.size() : 0, ok ? 0 : ids.size());
  });
}

void setUpColumns(gui::Grid& g) {
  g.clearColumns();
  // Column 1 shows the check pictures. Column 2 has width 0 and holds the service id that
  // checkedServiceIds reads.
  g.addColumn("", 55, gui::GridColumnOptions::pictures(40, 40));
  g.addColumn("服务图", 0, gui::GridColumnOptions::pictures(80, 80));
  g.addColumn("服务标题", 400);
  g.addColumn("网站价格", 70);
  g.addColumn("APP价格", 70);
  g.addColumn("销量", 70);
  g.addColumn("状态", 70);
  g.addColumn("最后编辑时间", 140);
  g.addColumn("发布时间", 140);
  g.addColumn("获取服务详情", 90, gui::GridColumnOptions::pictures(90, 23));
  g.redraw();
}

void setUpServicesWindow(gui::Window& w) {
  w.onCreated = [&w] {
    // The cache is loaded before the first list load, so the workers' checks compare against the
    // file's entries.
    loadOrSaveServiceCache(false);
    gServicePageSize.set(w.edit("编辑框_显示条").text());
    addPictures();
    w.picture(kBusy).setPictureImage(busyPicture(32));
    setUpColumns(w.grid(kGrid));
    // Each opening starts at page 1 and state 1, although these globals outlive the window.
    gServicePage.set("1");
    gServiceState.set(1);
    startServiceListLoad(w);
    // The load above has already copied state 1, so selecting the button afterwards changes
    // nothing for it.
    w.toolbar("工具条_发布的服务状态").setButtonSelected(1);
  };
  w.onDestroyed = [] { loadOrSaveServiceCache(true); };

  w.toolbar("工具条_发布的服务状态").onButtonClick = [&w](int n) {
    // Other button numbers are ignored, which keeps gServiceState within 1-5.
    if (n < 1 || n > 5) return;
    w.toolbar("工具条_发布的服务状态").setButtonSelected(n);
    gServiceState.set(n);
    startServiceListLoad(w);
  };
  w.toolbar("工具条_发布的服务设置").onButtonClick = [&w](int n) {
    switch (n) {
      case 1: startPerRowAction(w, openapi::kSetServiceOnLine); break;
      case 2: startPerRowAction(w, openapi::kSetServiceOffLine); break;
      case 3: startPerRowAction(w, openapi::kDeleteService); break;
      case 5: startCancelRecommend(w); break;
      // Button 4 and any other number start nothing.
      default: break;  // 橱窗推荐 has no action
    }
  };
  w.grid(kGrid).onCellClick = [&w](int row, int column) {
    if (row == 0) return;
    gui::Grid& g = w.grid(kGrid);
    // The check state is toggled from the cell text, not from the picture.
    if (column == 1) setCheck(g, row, g.cellText(row, 1) != "1");
    if (column == 10) gui::platform().urls->open(g.cellText(row, 10));
  };
  w.checkBox("选择框_全选").onChanged = [&w](bool on) {
    gui::Grid& g = w.grid(kGrid);
    for (int r = 1; r <= g.rowCount(); ++r) setCheck(g, r, on);
  };
  attachPagingBar(w, {gServicePage, gServicePageSize, gServicePageCount}, "标签_服务刷新",
                  [&w] { startServiceListLoad(w); });
}

}  // namespace

// Any other value, "5" included, is shown as the reply gave it.
std::string serviceStateText(const std::string& state) {
  if (state == "1") return "全部 ";
  if (state == "2") return "出售中";
  if (state == "3") return "已下架";
  if (state == "4") return "未通过审核";
  return state;
}

ServiceListPage readServiceListReply(const std::string& reply) {
  ServiceListPage page;
  JsonObject json;
  // An unparseable reply leaves the texts empty, so the count becomes 0 and the total label shows
  // "0".
  if (!json.parse(reply)) return page;
  page.pagesText = json.getValueByPath("pages");
  page.totalText = json.getValueByPath("total");
  const int n = json.getArrayLength("serviceList");
  // A negative length is clamped for reserve; the loop then does not run.
  page.rows.reserve(n > 0 ? n : 0);
  for (int i = 0; i < n; ++i) {
    const std::string at = "serviceList[" + std::to_string(i) + "].";
    ServiceRow s;
    s.serviceId = json.getValueByPath(at + "serviceId");
    s.subject = json.getValueByPath(at + "subject");
    s.serviceUrl = json.getValueByPath(at + "serviceurl");
    s.amount = json.getValueByPath(at + "amount");
    s.amountApp = json.getValueByPath(at + "amountApp");
    s.sales = json.getValueByPath(at + "sales");
    s.stateText = serviceStateText(json.getValueByPath(at + "state"));
    s.lastTime = formatTimestamp(json.getValueByPath(at + "lasttime"));
    s.addTime = formatTimestamp(json.getValueByPath(at + "addtime"));
    page.rows.push_back(std::move(s));
  }
  return page;
}

bool serviceActionSucceeded(const std::string& reply) {
  JsonObject json;
  if (!json.parse(reply) || json.hasProperty("error_response")) return false;
  // Either the text "true" counts, or a JSON boolean true, which reads as "-1" with type
  // kJsonOther; a string "-1" fails.
  const std::string result = json.getValueByPath("result");
  // Booleans read as "-1" (true) and "0"; the marketplace writes the text "true".
  return result == "true" || (json.getValueType("result") == kJsonOther && result == "-1");
}

void startServiceListLoad(gui::Window& w) {
  // The values are copied now, on the GUI thread, so later page or state changes don't alter this
  // load.
  startGridLoad(w, kGrid, kBusy,
                [state = gServiceState.get(), page = gServicePage.get(), size = gServicePageSize.get()](
                    gui::WindowHandle h, int generation) { loadServiceList(h, generation, state, page, size); });
}

void registerServicesWindow() { gui::registerWindowClass(kServicesWindowId, setUpServicesWindow); }

// The service cache globals are reset too, so a following opening reloads the cache from the file.
void resetServicesWindowGlobals() {
  gServicePage.reset();
  gServicePageSize.reset();
  gServicePageCount.reset();
  gServiceState.reset();
  gCheckedIconIndex.reset();
  gUncheckedIconIndex.reset();
  gDetailsButtonIndex.reset();
  resetServiceCacheGlobals();
}
