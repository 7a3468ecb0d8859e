#pragma once
#include <string>
#include <vector>

#include "util/shared.h"

namespace gui {
class Window;
}

// CustomersWindow: the seller's past customers by trade type, a page at a time; a search that
// highlights rows of the page or reads every customer of the chosen trade types from the
// marketplace; export of the grid to a spreadsheet or a text file.

inline constexpr const char* kCustomersWindowId = "CustomersWindow";

extern SharedText gCustomerPage;        // "1" at each opening
extern SharedText gCustomerPageSize;    // text of 编辑框_显示条
extern Shared<int> gCustomerPageCount;  // "totalPage" of the last reply
extern Shared<int> gCustomerTaskType;   // 1 需求, 2 服务, 3 雇佣

struct CustomerInfo {
  std::string nickname, username, mobile;
};
struct CustomerPage {
  std::string totalPageText;
  std::string totalText;
  std::vector<CustomerInfo> customers;  // in reply order
};

// Reads a zbj.user.getCustomerInfos reply (GBK JSON); an unreadable reply gives an empty page.
CustomerPage readCustomerReply(const std::string& reply);

// Starts a load of the current page of gCustomerTaskType (GUI thread).
void startCustomerListLoad(gui::Window& window);

void registerCustomersWindow();
void resetCustomersWindowGlobals();
