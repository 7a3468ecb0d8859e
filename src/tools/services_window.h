#pragma once
#include <string>
#include <vector>

#include "util/shared.h"

namespace gui {
class Window;
}

// ServicesWindow: the seller's services by state, a page at a time, with on sale / off sale /
// delete for the checked rows. Loads and actions run on workers; their results reach the grid
// on the GUI thread, and a load that a newer one overtook is dropped.

inline constexpr const char* kServicesWindowId = "ServicesWindow";

// Paging and filter state (program-wide; outlives the window).
extern SharedText gServicePage;       // "1" at each opening
extern SharedText gServicePageSize;   // text of 编辑框_显示条
extern Shared<int> gServicePageCount; // "pages" of the last reply
extern Shared<int> gServiceState;     // 1-5, the state toolbar's button
// gImageList indexes of the grid's pictures; 0 until the window first opened.
extern Shared<int> gCheckedIconIndex;
extern Shared<int> gUncheckedIconIndex;
extern Shared<int> gDetailsButtonIndex;

// One service row as read from a reply (times already in readable form, state as its text).
struct ServiceRow {
  std::string serviceId, subject, serviceUrl, amount, amountApp, sales, stateText, lastTime, addTime;
};
struct ServiceListPage {
  std::string pagesText;
  std::string totalText;
  std::vector<ServiceRow> rows;
};

// The text of column 7 for a reply's state value.
std::string serviceStateText(const std::string& state);
// Reads a zbj.service.getServiceList reply (GBK JSON); an unreadable reply gives an empty page.
ServiceListPage readServiceListReply(const std::string& reply);

// Whether the marketplace did what an action call asked: its answer (GBK JSON) says "result" true
// and carries no "error_response". An empty answer (unreachable marketplace) or any other is a failure.
bool serviceActionSucceeded(const std::string& reply);

// Starts a load of the window's grid with the current page, page size and gServiceState (GUI thread).
void startServiceListLoad(gui::Window& window);

void registerServicesWindow();
void resetServicesWindowGlobals();
