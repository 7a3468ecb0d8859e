#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "marketplace/read_status.h"
#include "util/shared.h"

// The task hall: the marketplace's open tasks by category, one page at a time, with a detail
// panel and a link to bid on the task's page.

inline constexpr const char* kTaskHallWindowId = "TaskHallWindow";

// The task list's category filter ("1,2,13" until a category is clicked) and page size ("20").
extern SharedText gTaskHallFilter;
extern SharedText gTaskHallPageSize;
void resetTaskHallGlobals();

void registerTaskHallWindow();

struct HallCategory {
  std::string categoryId;
  std::string categoryName;
};

struct HallTask {
  std::string title, taskId, mode, startTime, endTime, remainTime, content, price, bountyHost,
      workCount, leftworkCount;
};

struct TaskDetail {
  std::string taskId, title, content, nickname, amount, hostedAmount, cityName, provinceName, taskSource,
      taskType, mode, createTime, endTime, worksNum, worksAvailableNum, succeedNum, securities,
      realNameAuth, cellPhoneAuth, worksLimit;
};

// The three open-API calls (answers as GBK text when they came).
MarketplaceAnswer fetchEnabledCategories(std::string_view parentId);
MarketplaceAnswer fetchTasksByCategory(std::string_view page, std::string_view size, std::string_view filter);
MarketplaceAnswer fetchBiddingTask(std::string_view taskId);

// Readers of their answers; the tasks come with mode, price and bountyHost rewritten for display.
std::vector<HallCategory> readHallCategories(std::string_view answer);
std::vector<HallTask> readHallTasks(std::string_view answer);
TaskDetail readTaskDetail(std::string_view answer);

// Code-to-text maps of the detail panel; a code outside a map comes back as it is.
std::string taskSourceText(std::string_view code);
std::string taskModeText(std::string_view code);
std::string taskTypeText(std::string_view code);
// The guarantees of a `securities` text, "无特殊要求" when it names none.
std::string guaranteeText(std::string_view securities);
