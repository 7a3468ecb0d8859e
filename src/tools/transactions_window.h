#pragma once
#include <string>
#include <vector>

#include "marketplace/read_status.h"
#include "util/shared.h"

namespace gui {
class Window;
}

// TransactionsWindow: the seller's orders of one trade mode (悬赏, 招标, 计件, 雇佣, 服务), filtered
// by demand state and bid state, a page at a time; a click on 查看 opens the order's task page;
// export to a spreadsheet or a text file.

inline constexpr const char* kTransactionsWindowId = "TransactionsWindow";

extern SharedText gTradeMode;        // "1".."5"
extern SharedText gTradeSignState;   // signState of the query
extern SharedText gTradeBidState;    // bidState of the query
extern SharedText gTradePageSize;    // text of 编辑框_显示条
extern SharedText gTradePage;        // currentPage of the query
extern Shared<int> gTradePageCount;  // totalPage of the last reply

// One order as read from element i of the reply's tradeInfos.
struct TradeInfo {
  std::string taskId, createtime, title, amount, nickname, hostedAmount, taskState, signIsevaluation,
      signIsevaluationBuy, taskSource, integral;
};
struct TradePage {
  std::string totalPageText;
  std::string totalText;
  std::vector<TradeInfo> trades;
};

// The open-API method and the mode name of a trade mode; both empty for another value.
std::string tradeModeMethod(const std::string& mode);
std::string tradeModeName(const std::string& mode);
// Column texts of the code maps: state (empty for other codes), source (other codes as they
// come), result (empty for other codes).
std::string tradeStateText(const std::string& code);
std::string tradeSourceText(const std::string& code);
std::string tradeResultText(const std::string& code);

// One trade query of the given method (empty gttid, the fixed period).
MarketplaceAnswer fetchTrades(const std::string& method, const std::string& gttid, const std::string& pageSize,
                              const std::string& currentPage, const std::string& signState,
                              const std::string& bidState, const std::string& startTime, const std::string& endTime);
TradePage readTradeReply(const std::string& reply);

// Starts a load of the grid from the window state (GUI thread).
void startTransactionListLoad(gui::Window& window);

void registerTransactionsWindow();
void resetTransactionsWindowGlobals();
