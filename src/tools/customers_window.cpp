/*
 * Shows a seller's customers for one trade type a page at a time, with local or remote search and
 * export. startCustomerListLoad copies the shared page, page-size and type values on the GUI
 * thread and runs loadCustomerList on a worker through startGridLoad. showRows hands the rows back
 * through finishGridLoad, which drops superseded generations and keeps the old rows on failure.
 * The paging bar and the trade-type toolbar change the shared values and start a new load. A
 * successful reply's page count bounds the next-page button.
 */
#include "tools/customers_window.h"

#include <memory>
#include <set>

#include "gui/kit.h"
#include "marketplace/oauth.h"
#include "marketplace/open_api.h"
#include "script/json_object.h"
#include "tools/grid_export.h"
#include "tools/grid_load.h"
#include "tools/list_pictures.h"
#include "tools/paging_bar.h"
#include "util/text.h"

// These are shared between the window's handlers and its paging bar, read when a load starts and
// reset by resetCustomersWindowGlobals.
SharedText gCustomerPage;
SharedText gCustomerPageSize;
Shared<int> gCustomerPageCount;
Shared<int> gCustomerTaskType;

namespace {

constexpr const char* kGrid = "客户_表格";
constexpr const char* kBusy = "图片框_载入进度";

struct CustomerRow {
  // The sequence number shown in column 1.
  long long number = 0;
  CustomerInfo info;
};

MarketplaceAnswer fetchCustomers(int taskType, const std::string& size, const std::string& page) {
  // The page and size are sent to the marketplace as given, as text.
  return callOpenApi(openapi::kGetCustomerInfos, {{"openid", gOpenId.get()},
                                                  {"taskType", std::to_string(taskType)},
                                                  {"pageSize", size},
                                                  {"currentPage", page}});
}

// The rows of the grid, shown on the GUI thread unless a newer load or search took over; a read
// that did not come leaves the rows shown and says why.
void showRows(gui::WindowHandle h, int generation, ReadStatus status, std::vector<CustomerRow> rows,
              std::function<void(gui::Window&)> labels = {}) {
  // On an ok read the labels callback runs first, then all the grid's rows are replaced; otherwise
  // neither runs.
  finishGridLoad(h, kGrid, kBusy, generation, status, [rows = std::move(rows), labels](gui::Window& w) {
    if (labels) labels(w);
    gui::Grid& g = w.grid(kGrid);
    g.clearRows();
    for (const CustomerRow& c : rows) {
      const int r = g.addRow();
      g.setCellText(r, 1, std::to_string(c.number));
      g.setCellText(r, 2, c.info.nickname);
      g.setCellText(r, 3, c.info.username);
      g.setCellText(r, 4, c.info.mobile);
    }
    g.redraw();
  });
}

void loadCustomerList(gui::WindowHandle h, int generation, int taskType, std::string page, std::string size) {
  const MarketplaceAnswer answer = fetchCustomers(taskType, size, page);
  const CustomerPage reply = readCustomerReply(answer.text);
  // Rows keep their reply positions in their numbers, so repeated customers leave gaps.
  const long long offset = static_cast<long long>(pageTextValue(size)) * (pageTextValue(page) - 1LL);
  std::set<std::string> seen;
  std::vector<CustomerRow> rows;
  for (std::size_t i = 0; i < reply.customers.size(); ++i) {
    // A customer whose nickname appeared earlier in the same reply is left out.
    if (!seen.insert(reply.customers[i].nickname).second) continue;
    rows.push_back({offset + static_cast<long long>(i) + 1, reply.customers[i]});
  }
  showRows(h, generation, answer.status, std::move(rows), [reply, page](gui::Window& w) {
    // This runs on the GUI thread and only after an ok read. The page label shows the requested
    // page, not a page number from the reply.
    gCustomerPageCount.set(pageTextValue(reply.totalPageText));
    w.label("标签_共几页").setText(pageLabelText(page, reply.totalPageText));
    w.label("标签_客户总数").setText(totalLabelText(reply.totalText));
  });
}

// field holds the search combo's selection; searchedField reads any value other than 1 or 2 as the
// nickname.
struct RemoteSearch {
  std::vector<int> taskTypes;  // checked trade types, in order
  int field = 1;               // 1 mobile, 2 username, 3 nickname
  std::string text;
};

// An empty search text matches every field that is not empty.
bool matchesSearch(const std::string& field, const std::string& text) {
  return text.empty() ? !field.empty() : containsText(field, text);
}

const std::string& searchedField(const CustomerInfo& c, int field) {
  return field == 1 ? c.mobile : field == 2 ? c.username : c.nickname;
}

void searchCustomersRemotely(gui::WindowHandle h, int generation, RemoteSearch search) {
  std::set<std::string> seen;
  std::vector<CustomerRow> rows;
  for (int type : search.taskTypes) {
    // The first call only tells how many customers there are; the second asks for all of them.
    const MarketplaceAnswer first = fetchCustomers(type, "10", "1");
    const MarketplaceAnswer whole =
        first.ok() ? fetchCustomers(type, readCustomerReply(first.text).totalText, "1") : first;
    // One failed trade type ends the whole search. Rows already gathered are dropped, and the grid
    // keeps what it showed.
    if (!whole.ok()) {
      showRows(h, generation, whole.status, {});
      return;
    }
    const CustomerPage all = readCustomerReply(whole.text);
    for (const CustomerInfo& c : all.customers) {
      if (!matchesSearch(searchedField(c, search.field), search.text)) continue;
      // Nicknames are deduplicated across all trade types, and rows are numbered consecutively
      // from 1.
      if (!seen.insert(c.nickname).second) continue;
      rows.push_back({static_cast<long long>(rows.size()) + 1, c});
    }
  }
  // With no trade type checked this is an ok read of no rows, which empties the grid.
  showRows(h, generation, ReadStatus::ok, std::move(rows));
}

void searchInGrid(gui::Window& w) {
  const int selection = w.combo("组合框_搜索条件").selected();
  // Combo selections 1, 2 and 3 pick grid columns 4, 3 and 2; any other selection searches
  // nothing.
  const int column = selection == 1 ? 4 : selection == 2 ? 3 : selection == 3 ? 2 : 0;
  if (column == 0) return;
  const std::string text = w.edit("编辑框_搜索条件").text();
  gui::Grid& g = w.grid(kGrid);
  // Matching rows are added to the selection; rows selected earlier stay selected.
  for (int r = 1; r <= g.rowCount(); ++r)
    if (matchesSearch(g.cellText(r, column), text)) g.setRowSelected(r, true);
}

void startRemoteSearch(gui::Window& w) {
  RemoteSearch search;
  const char* boxes[] = {"选择框_需求", "选择框_服务", "选择框_雇佣"};
  // Trade types 1 to 3 follow the order of the three check boxes.
  for (int type = 1; type <= 3; ++type)
    if (w.checkBox(boxes[type - 1]).checked()) search.taskTypes.push_back(type);
  search.field = w.combo("组合框_搜索条件").selected();
  search.text = w.edit("编辑框_搜索条件").text();
  startGridLoad(w, kGrid, kBusy, [search](gui::WindowHandle h, int generation) { searchCustomersRemotely(h, generation, search); });
}

void setUpCustomersWindow(gui::Window& w) {
  w.onCreated = [&w] {
    // The page size, first page and trade type are set before startCustomerListLoad, which
    // captures them when it is called.
    gCustomerPageSize.set(w.edit("编辑框_显示条").text());
    gui::Grid& g = w.grid(kGrid);
    g.clearColumns();
    g.addColumn("序号", 50);
    g.addColumn("雇主账号", 150);
    g.addColumn("雇主昵称", 150);
    g.addColumn("用户手机", 105);
    g.redraw();
    w.picture(kBusy).setPictureImage(busyPicture(124));
    gCustomerPage.set("1");
    gCustomerTaskType.set(1);
    startCustomerListLoad(w);
    gui::ComboBox& combo = w.combo("组合框_搜索条件");
    combo.clearItems();
    for (const char* item : {"雇主手机", "雇主昵称", "雇主帐号"}) combo.addItem(item);
    combo.select(1);
    w.toolbar("工具条_交易类型").setButtonSelected(1);
  };
  w.toolbar("工具条_交易类型").onButtonClick = [&w](int n) {
    // Changing the trade type keeps the current page number in gCustomerPage.
    if (n < 1 || n > 3) return;
    w.toolbar("工具条_交易类型").setButtonSelected(n);
    gCustomerTaskType.set(n);
    startCustomerListLoad(w);
  };
  w.button("按钮_搜索").onClick = [&w] {
    // The check box chooses between selecting rows already in the grid and searching the
    // marketplace.
    if (w.checkBox("单选框EX1").checked())
      searchInGrid(w);
    else
      startRemoteSearch(w);
  };
  w.toolbar("工具条_存储").onButtonClick = [&w](int n) {
    gui::FileDialog& dialog = w.fileDialog("通用对话框1");
    if (n == 1) {
      dialog.setFilter(kXlsxFilter);
      exportGridToXls(dialog, w.grid(kGrid), {"序号", "客户帐号", "客户昵称", "手机号"});
    } else if (n == 2) {
      dialog.setFilter(kTxtFilter);
      exportGridToTxt(dialog, w.grid(kGrid), "----");
    }
  };
  attachPagingBar(w, {gCustomerPage, gCustomerPageSize, gCustomerPageCount}, "标签_客户刷新",
                  [&w] { startCustomerListLoad(w); });
}

}  // namespace

CustomerPage readCustomerReply(const std::string& reply) {
  CustomerPage page;
  JsonObject json;
  // An unparsable reply leaves all texts empty and no customers.
  if (!json.parse(reply)) return page;
  page.totalPageText = json.getValueByPath("totalPage");
  page.totalText = json.getValueByPath("total");
  const int n = json.getArrayLength("customerInfos");
  for (int i = 0; i < n; ++i) {
    // Each entry's fields are read by paths such as "customerInfos[0].nickname".
    const std::string at = "customerInfos[" + std::to_string(i) + "].";
    page.customers.push_back({json.getValueByPath(at + "nickname"), json.getValueByPath(at + "username"),
                              json.getValueByPath(at + "mobile")});
  }
  return page;
}

void startCustomerListLoad(gui::Window& w) {
  // The values are copied now, on the GUI thread, so later changes to the globals do not reach
  // this load.
  startGridLoad(w, kGrid, kBusy, [type = gCustomerTaskType.get(), page = gCustomerPage.get(),
                   size = gCustomerPageSize.get()](gui::WindowHandle h, int generation) {
    loadCustomerList(h, generation, type, page, size);
  });
}

void registerCustomersWindow() { gui::registerWindowClass(kCustomersWindowId, setUpCustomersWindow); }

void resetCustomersWindowGlobals() {
  gCustomerPage.reset();
  gCustomerPageSize.reset();
  gCustomerPageCount.reset();
  gCustomerTaskType.reset();
}
