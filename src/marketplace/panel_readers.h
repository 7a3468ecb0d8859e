#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "marketplace/read_status.h"

// Readers that feed the main panel and the session check: wallet balance, favourites lists, the tasks
// of a category page, live shop visitors and the duty switch. Readers return records; the panel puts
// them into its controls on the GUI thread.

struct FavouriteEntry {
  std::string nickname;
  std::string uid;
  std::string info;
  std::string serviceText;
  std::string avatarUrl;
  std::string servicePictureUrl;
  std::string link;  // the shop address when the entry links to it, else the home page address
};

// One task of a category page; the panel shows `remaining` after "剩标：".
struct TaskListItem {
  std::string title;
  std::string description;
  std::string reward;
  std::string remaining;
  std::string link;
};

struct VisitorRow {
  std::string visitInfo;  // a user name, or "未登陆用户"
  std::string pageUrl;
  std::string pageName;
  std::string visitTime;
  std::string position;
};

struct LiveVisitors {
  int count = 0;  // visitors in the answer, the skipped ones included
  std::vector<VisitorRow> rows;
};

// The visitor name the marketplace gives a visitor who is not logged in.
inline constexpr std::string_view kAnonymousVisitor = "未登陆用户";

// The balance in a wallet answer, or empty when the answer does not report success.
std::string parseWalletBalance(std::string_view answer);
// The wallet's answer: its balance as the text, empty when the answer does not report success.
MarketplaceAnswer readWalletBalance();

// The favourites page of kind 1 (关注), 2 (粉丝) or 3 (相互关注); any other kind reads kind 1.
std::string favouritesPath(int kind);
// Replaces `entries` with the entries of a favourites page (GBK); returns the followed count shown.
std::string parseFavourites(std::string_view page, std::vector<FavouriteEntry>& entries);
// Reads a favourites page into `entries`; a read that did not come leaves them as they were.
ReadStatus readFavourites(int kind, std::vector<FavouriteEntry>& entries);

// The tasks of a task category page (GBK) in page order; parts without a title give none.
std::vector<TaskListItem> parseTaskList(std::string_view page);
// Fetches a category page (http or https only, without the session cookies) and reads its tasks
// into `items`; a read that did not come leaves them as they were. An address that is not http or
// https is not fetched: ok, no tasks.
ReadStatus readTaskList(std::string_view url, std::vector<TaskListItem>& items);

// The live visitors of a visitors answer (GBK JSON text); with `skipAnonymous` the visitors who are not
// logged in are counted but left out of the rows.
LiveVisitors parseLiveVisitors(std::string_view answer, bool skipAnonymous);
// Reads the live visitors into `visitors`; a read that did not come leaves them as they were.
ReadStatus readLiveVisitors(bool skipAnonymous, LiveVisitors& visitors);

// The path of the duty switch for a user id (digits), on or off.
std::string dutySwitchPath(bool onDuty, std::string_view userId);
// The Chinese message of a duty answer.
std::string parseDutyReply(std::string_view answer);
// Switches the seller of gUserProfile on or off duty. Ok only when the marketplace says it switched
// (status 1); the text is then its message. An answer that says otherwise is refused; a profile
// without a usable user id asks nothing (refused).
MarketplaceAnswer goOnDuty();
MarketplaceAnswer goOffDuty();
