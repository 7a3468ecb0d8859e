/*
 * Shows the seller's orders a page at a time. Query state lives in the gTrade* globals, which
 * toolbar clicks and the paging bar change before calling startTransactionListLoad. That function
 * copies the globals into a TradeQuery and hands loadTransactionList to startGridLoad with a
 * window handle and a generation. loadTransactionList calls the mode's open-API method, parses the
 * reply into a TradePage and gives finishGridLoad a fill step. That step, fillGrid, stores the
 * page count, writes the totals and rows, and hides the busy picture. A click on column 13 opens
 * an order's task page, and the export toolbar writes the grid to a spreadsheet or a text file.
 */
#include "tools/transactions_window.h"

#include <memory>

#include "gui/kit.h"
#include "marketplace/hosts.h"
#include "marketplace/oauth.h"
#include "marketplace/open_api.h"
#include "script/json_object.h"
#include "tools/grid_export.h"
#include "tools/grid_load.h"
#include "tools/list_pictures.h"
#include "tools/paging_bar.h"
#include "util/datetime.h"

// Query state shared by the handlers and the paging bar; each load copies it when it starts.
SharedText gTradeMode;
SharedText gTradeSignState;
SharedText gTradeBidState;
SharedText gTradePageSize;
SharedText gTradePage;
Shared<int> gTradePageCount;

namespace {

constexpr const char* kGrid = "交易_我的订单";
constexpr const char* kBusy = "图片框_服务进度";
// Every query covers this fixed period; the window offers no choice.
constexpr const char* kStartTime = "20080102010203";
constexpr const char* kEndTime = "20161202010203";

// Query value of each button: button n of 工具条_订单_需求状态 sends kSignStates[n - 1], so button 2 sends
// "9". kBidStates works the same way for 工具条_订单_投标状态.
const char* const kSignStates[] = {"12", "9", "1", "10", "11", "13", "14"};
const char* const kBidStates[] = {"3", "2", "6", "7"};

// An unmapped code gives the code itself when keepOthers is set, and an empty text otherwise:
// tradeSourceText("42") gives "42", while tradeStateText("9") gives "".
std::string codeText(const std::string& code, std::initializer_list<std::pair<const char*, const char*>> map,
                     bool keepOthers) {
  for (const auto& [from, to] : map)
    if (code == from) return to;
  return keepOthers ? code : std::string();
}

void fillGrid(gui::Window& w, const TradePage& page, const std::string& modeName, const std::string& pageText) {
  // The page count is stored for the paging bar and shown with this load's page text.
  const int count = pageTextValue(page.totalPageText);
  gTradePageCount.set(count);
  w.label("标签_共几页").setText(pageLabelText(pageText, std::to_string(count)));
  w.label("标签_订单总数").setText(totalLabelText(page.totalText));
  gui::Grid& g = w.grid(kGrid);
  g.clearRows();
  for (const TradeInfo& t : page.trades) {
    const int r = g.addRow();
    g.setCellText(r, 1, t.taskId);
    g.setCellText(r, 2, formatTimestamp(t.createtime));
    g.setCellText(r, 3, t.title);
    g.setCellText(r, 4, t.amount);
    g.setCellText(r, 5, t.nickname);
    g.setCellText(r, 6, t.hostedAmount);
    // Every row gets the query's mode name, not a field of the trade.
    g.setCellText(r, 7, modeName);
    g.setCellText(r, 8, tradeStateText(t.taskState));
    g.setCellText(r, 9, t.signIsevaluation);
    g.setCellText(r, 10, t.signIsevaluationBuy);
    g.setCellText(r, 11, tradeSourceText(t.taskSource));
    g.setCellText(r, 12, tradeResultText(t.integral));
    // Column 13 is the one that onCellClick opens.
    g.setCellText(r, 13, "查看");
  }
  w.picture(kBusy).setVisible(false);
  g.redraw();
}

struct TradeQuery {
  std::string mode, signState, bidState, pageSize, page;
};

void loadTransactionList(gui::WindowHandle h, int generation, TradeQuery q) {
  const std::string method = tradeModeMethod(q.mode);
  // A mode outside 1 to 5 has no method, so no request is made and an ok answer with empty text is
  // read instead.
  const MarketplaceAnswer reply =
      method.empty() ? MarketplaceAnswer{ReadStatus::ok, {}}
                     : fetchTrades(method, "", q.pageSize, q.page, q.signState, q.bidState, kStartTime, kEndTime);
  // Parsed before finishGridLoad and held by a shared pointer, so the fill step carries the trades
  // without copying them.
  auto page = std::make_shared<TradePage>(readTradeReply(reply.text));
  finishGridLoad(h, kGrid, kBusy, generation, reply.status,
                 [page, name = tradeModeName(q.mode), pageText = q.page](gui::Window& w) {
                   fillGrid(w, *page, name, pageText);
                 });
}

// Wide enough for a full date and time, six-digit amounts and the longest source; a result and a
// long title go on to the second line of their row.
void setUpColumns(gui::Grid& g) {
  g.clearColumns();
  // Twelve data columns in the order fillGrid writes them, then 查看详细 as column 13 and a last
  // column of width 0.
  const std::pair<const char*, int> columns[] = {
      {"订单号", 70},   {"创建时间", 140}, {"标题", 240},       {"订单金额", 76},     {"雇主昵称", 100},
      {"托管金额", 76}, {"模式", 50},      {"交易状态", 76},    {"是否需要评价", 80}, {"买家是否评价", 80},
      {"任务来源", 110}, {"结果", 160}};
  for (const auto& [title, width] : columns) g.addColumn(title, width);
  g.addColumn("查看详细", 70, gui::GridColumnOptions().withTextColor(33023));
  g.addColumn("", 0);
  g.redraw();
}

void setUpTransactionsWindow(gui::Window& w) {
  w.onCreated = [&w] {
    gTradeMode.set("2");
    gTradeSignState.set("0");
    gTradeBidState.set("0");
    // The page size is the edit box's text at creation.
    gTradePageSize.set(w.edit("编辑框_显示条").text());
    gTradePage.set("1");
    setUpColumns(w.grid(kGrid));
    w.picture(kBusy).setPictureImage(busyPicture(64));
    // Button 2 matches the mode "2" set above.
    w.toolbar("工具条_订单_交易模式").setButtonSelected(2);
    startTransactionListLoad(w);
  };
  w.toolbar("工具条_订单_交易模式").onButtonClick = [&w](int n) {
    // Button n is itself the mode code, so only 1 to 5 are accepted, the codes tradeModeMethod
    // knows.
    if (n < 1 || n > 5) return;
    gTradeMode.set(std::to_string(n));
    w.toolbar("工具条_订单_交易模式").setButtonSelected(n);
    startTransactionListLoad(w);
  };
  w.toolbar("工具条_订单_需求状态").onButtonClick = [&w](int n) {
    if (n < 1 || n > 7) return;
    gTradeSignState.set(kSignStates[n - 1]);
    w.toolbar("工具条_订单_需求状态").setButtonSelected(n);
    startTransactionListLoad(w);
  };
  w.toolbar("工具条_订单_投标状态").onButtonClick = [&w](int n) {
    if (n < 1 || n > 4) return;
    gTradeBidState.set(kBidStates[n - 1]);
    w.toolbar("工具条_订单_投标状态").setButtonSelected(n);
    startTransactionListLoad(w);
  };
  w.toolbar("工具条_订单_导出").onButtonClick = [&w](int n) {
    gui::FileDialog& dialog = w.fileDialog("通用对话框1");
    // Button 2 exports a spreadsheet with these header titles, and button 1 a text file with
    // "----"; other buttons do nothing.
    if (n == 2) {
      dialog.setFilter(kXlsxFilter);
      exportGridToXls(dialog, w.grid(kGrid),
                      {"订单号", " 创建时间 ", " 标题 ", " 金额 ", " 雇主昵称 ", " 托管金额", "  模式 ", " 交易状态",
                       "  是否需要评价", "  买家是否评价 ", "  任务来源", "  结果 "});
    } else if (n == 1) {
      dialog.setFilter(kTxtFilter);
      exportGridToTxt(dialog, w.grid(kGrid), "----");
    }
  };
  w.grid(kGrid).onCellClick = [&w](int row, int column) {
    if (row == 0 || column != 13) return;
    // Opens the task page on the task host for the order id in column 1.
    gui::platform().urls->open("http://" + marketplaceHosts().taskHost + "/" + w.grid(kGrid).cellText(row, 1));
  };
  // The paging bar gets the page, size and count globals and 标签_服务刷新; its callback reloads from
  // the globals.
  attachPagingBar(w, {gTradePage, gTradePageSize, gTradePageCount}, "标签_服务刷新",
                  [&w] { startTransactionListLoad(w); });
}

}  // namespace

// An empty result makes loadTransactionList skip the request.
std::string tradeModeMethod(const std::string& mode) {
  if (mode == "1") return std::string(openapi::kQueryParticipatedRewards);
  if (mode == "2") return std::string(openapi::kQueryParticipatedBiddings);
  if (mode == "3") return std::string(openapi::kQueryParticipatedPieceWorks);
  if (mode == "4") return std::string(openapi::kQuerySellerReceivedHires);
  if (mode == "5") return std::string(openapi::kQuerySoldServices);
  return {};
}

std::string tradeModeName(const std::string& mode) {
  return codeText(mode, {{"1", "悬赏"}, {"2", "招标"}, {"3", "计件"}, {"4", "雇佣"}, {"5", "服务"}}, false);
}

std::string tradeStateText(const std::string& code) {
  return codeText(code, {{"0", "草稿"}, {"1", "新任务"}, {"2", "正式发布"}, {"3", "已选稿"}, {"4", "结束并打款"}}, false);
}

std::string tradeSourceText(const std::string& code) {
  return codeText(code,
                  {{"0", "网站"}, {"1", "猪八戒手机客户端"}, {"2", "跑得快"}, {"3", "蜜桃"}, {"4", "猪八戒威客客户端"},
                   {"5", "快活"}, {"6", "微信服务号"}, {"7", "触屏版"}, {"8", "买家客户端"}, {"99", "网站"}},
                  true);
}

std::string tradeResultText(const std::string& code) {
  return codeText(code,
                  {{"0", "未结束"},
                   {"1", "交易成功：全额支付"},
                   {"2", "交易失败：全部退款的，被关闭的，被雇主取消的；"},
                   {"3", "交易结束有退款：部分退款的"}},
                  false);
}

MarketplaceAnswer fetchTrades(const std::string& method, const std::string& gttid, const std::string& pageSize,
                        const std::string& currentPage, const std::string& signState, const std::string& bidState,
                        const std::string& startTime, const std::string& endTime) {
  // openid is read from gOpenId when the call is made.
  return callOpenApi(method, {{"gttid", gttid},
                              {"openid", gOpenId.get()},
                              {"pageSize", pageSize},
                              {"currentPage", currentPage},
                              {"signState", signState},
                              {"bidState", bidState},
                              {"startTime", startTime},
                              {"endTime", endTime}});
}

TradePage readTradeReply(const std::string& reply) {
  TradePage page;
  JsonObject json;
  if (!json.parse(reply)) return page;
  page.totalPageText = json.getValueByPath("totalPage");
  page.totalText = json.getValueByPath("total");
  const int n = json.getArrayLength("tradeInfos");
  for (int i = 0; i < n; ++i) {
    const std::string at = "tradeInfos[" + std::to_string(i) + "].";
    auto v = [&](const char* name) { return json.getValueByPath(at + name); };
    // The braces fill TradeInfo in declaration order, so these keys must keep that order.
    page.trades.push_back({v("taskId"), v("createtime"), v("title"), v("amount"), v("nickname"), v("hostedAmount"),
                           v("taskState"), v("signIsevaluation"), v("signIsevaluationBuy"), v("taskSource"),
                           v("integral")});
  }
  return page;
}

void startTransactionListLoad(gui::Window& w) {
  // The globals are copied now, so later clicks do not change a load that has already started.
  TradeQuery q{gTradeMode.get(), gTradeSignState.get(), gTradeBidState.get(), gTradePageSize.get(), gTradePage.get()};
  startGridLoad(w, kGrid, kBusy, [q](gui::WindowHandle h, int generation) { loadTransactionList(h, generation, q); });
}

void registerTransactionsWindow() { gui::registerWindowClass(kTransactionsWindowId, setUpTransactionsWindow); }

// Clears all six globals; the next window's onCreated sets them again.
void resetTransactionsWindowGlobals() {
  gTradeMode.reset();
  gTradeSignState.reset();
  gTradeBidState.reset();
  gTradePageSize.reset();
  gTradePage.reset();
  gTradePageCount.reset();
}
