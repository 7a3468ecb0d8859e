#pragma once
#include <string>
#include <vector>

#include "marketplace/shop_readers.h"

namespace gui {
class Window;
}

// The provider search window: the marketplace's shops that match a keyword, with their picture,
// names, region, level, service range and figures of the last three months.

inline constexpr const char* kProviderSearchWindowId = "ProviderSearchWindow";

// Attaches the window's handlers to its id (called by registerToolWindows).
void registerProviderSearchWindow();

// Starts one search with the text of the window's 编辑框_查询 on a worker and returns at once.
// The main panel calls it after copying its search text into the window. A search started while
// another runs replaces it: the older one's result is dropped.
void startProviderSearch(gui::Window& window);

// The texts of one result's item, in element order 2, 3, 4, 7, 8, 9.
struct ProviderItemTexts {
  std::string names;    // brand, login name, region
  std::string level;    // level and ability
  std::string area;     // service range
  std::string amount;   // income of the last three months
  std::string deals;    // deals of the last three months
  std::string praise;   // good-comment ratio
};
ProviderItemTexts providerItemTexts(const ShopSearchResult& shop);

// "共为您找到：<n> 条结果".
std::string providerCountText(int count);
