#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "marketplace/read_status.h"

namespace gui {
class Window;
}

// 照妖镜: the providers who take part in a task, read from the task's page on the mobile site.
// The page is fetched and read on a worker; the rows reach the window's grid on the GUI thread.

inline constexpr const char* kCompetitorLookupWindowId = "CompetitorLookupWindow";

// One provider of a task page (GBK texts).
struct CompetitorRecord {
  std::string userId;
  std::string name;
  std::string grade;
  std::string phone;
};

// The mobile page of a task given by its number or by its address on the task host; the empty
// text when the input is neither (digits-only input, the empty text included, is a task number).
std::string competitorPageUrl(std::string_view input);

// The providers of a mobile task page (GBK), in page order; entries without a user id are left out.
std::vector<CompetitorRecord> parseCompetitors(std::string_view page);

// Fetches the page (http or https only, no cookies) and reads it into `records`; nothing asked for
// an empty address (ok, no records). A read that did not come leaves the records as they were.
ReadStatus readCompetitors(std::string_view pageUrl, std::vector<CompetitorRecord>& records);

// The shop address of a provider.
std::string competitorShopUrl(std::string_view userId);

// The result line after a lookup of `input` that found `count` providers.
std::string competitorResultText(std::string_view input, int count);

// Starts a lookup in the loaded window (GUI thread): busy panel and status at once, the query box
// filled when it is empty, the grid emptied; the rows follow when the page has been read. Does
// nothing when the window is not loaded.
void lookUpCompetitors(const std::string& input);

// The lookup window, loaded (hidden) when it is not, then made visible.
gui::Window* showCompetitorLookupWindow();

// Attaches the window's handlers to its id.
void registerCompetitorLookupWindow();
