/*
 * Checks the task hall window against fake answers for its task search, category and bid-detail
 * router methods. The fixture opens the window and waits until the first task page and the
 * category grid each show two rows; its task answer puts the asked page into the second item's
 * title, so showsPage can tell which load is displayed. Tests then read the recorded requests
 * through callsOf and field to confirm the page, size and category filter sent, and check the
 * texts and badges the list, detail panel and code maps give. A second group relies on the shared
 * demo pages alone and checks that no text is clipped.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "gui/kit.h"
#include "list_test_helpers.h"
#include "marketplace/hosts.h"
#include "tool_fixture_helpers.h"
#include "tools/task_hall.h"

namespace {

// The open-API calls of one method, each as its decoded form fields.
std::vector<FormFields> callsOf(const FakeMarketplace& fake, const std::string& method) {
  // Each recorded router body is parsed back into fields and kept when its method field names the
  // asked method.
  std::vector<FormFields> out;
  for (const RecordedRequest& r : fake.requestsTo("openapi", "/router")) {
    FormFields fields = parseFormText(r.body);
    for (const auto& [name, value] : fields)
      if (name == "method" && value == method) out.push_back(fields);
  }
  return out;
}

std::string field(const FormFields& fields, const std::string& name) {
  for (const auto& [n, v] : fields)
    if (n == name) return v;
  return "<none>";
}

class TaskHallTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    fake->routerMethod("zbj.trade.searchByCategoryId", [](const FormFields& f) {
      const std::string page = field(f, "page");
      // The second task carries only some members and the page number in its title; it shows how
      // missing members are displayed.
      return u8R"({"tradeExtInfoList":[{"title":"企业LOGO设计","taskId":"9001","mode":13,"startTime":"1488326400",)"
             u8R"("endTime":"1488931200","remainTime":"3天","content":"简约大气","price":"0","bountyHost":1,)"
             u8R"("workCount":5,"leftworkCount":2},{"title":"第)" + page +
             u8R"(页","taskId":"9002","mode":14,"price":"500","bountyHost":0}]})";
    });
    fake->routerMethodText("zbj.category.getEnabledChildrenById",
                           u8R"({"categoryInfoList":[{"categoryId":1,"categoryName":"设计"},)"
                           u8R"({"categoryId":6,"categoryName":"开发"}]})");
    fake->routerMethodText("zbj.trade.getBiddingTask",
                           u8R"({"taskId":"9001","title":"企业LOGO设计","nickname":"张先生","amount":"800",)"
                           u8R"("taskSource":6,"taskType":2,"mode":11,"securities":"2,6","createTime":"1488326400",)"
                           u8R"("cityName":"重庆","worksLimit":30})");
    w = gui::Window::load(kTaskHallWindowId);
    ASSERT_NE(w, nullptr);
    // Waiting for both lists means the task and category loads of opening have each been answered.
    ASSERT_TRUE(waitUntil([&] { return list().itemCount() == 2 && w->grid("大类_列表").rowCount() == 2; }));
  }
  gui::IconList& list() { return w->iconList("任务_表格"); }
  std::string lastPage() { return field(callsOf(*fake, "zbj.trade.searchByCategoryId").back(), "page"); }
  // Waits for the list to show the page whose number the fake put into item 2's title.
  bool showsPage(const std::string& page) {
    // Two items and the page number in item 2's title show that this exact page was loaded.
    return waitUntil([&] { return list().itemCount() == 2 && list().elementText(2, 2) == "第" + page + "页"; });
  }
  gui::Window* w = nullptr;
};

TEST_F(TaskHallTest, OpeningAsksTheFirstPageAndTheCategories) {
  const auto pages = callsOf(*fake, "zbj.trade.searchByCategoryId");
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(field(pages[0], "page"), "1");
  EXPECT_EQ(field(pages[0], "size"), "20");
  // The default filter is sent on opening, and no openid is sent with the search.
  EXPECT_EQ(field(pages[0], "catalogidtreefilter"), "1,2,13");
  EXPECT_EQ(field(pages[0], "openid"), "<none>");
  const auto categories = callsOf(*fake, "zbj.category.getEnabledChildrenById");
  ASSERT_EQ(categories.size(), 1u);
  // Categories are asked with data 0.
  EXPECT_EQ(field(categories[0], "data"), "0");

  gui::Grid& grid = w->grid("大类_列表");
  EXPECT_EQ(grid.cellText(2, 1), "6");
  EXPECT_EQ(grid.cellText(2, 2), "开发");
  // Column 1 keeps the category id but has zero width, so only the name is seen.
  EXPECT_EQ(grid.columnWidth(1), 0);

  gui::IconList& l = list();
  EXPECT_EQ(l.elementText(1, 1), "9001");
  EXPECT_EQ(l.elementText(1, 2), "企业LOGO设计");
  // bountyHost 1 gives the hosted text; the second task's bountyHost 0 gives "议价".
  EXPECT_EQ(l.elementText(1, 3), "已托管");
  // workCount 5 goes before "参与"; the second task has no workCount and its mode 14 shows as the
  // raw number.
  EXPECT_EQ(l.elementText(1, 4), "5参与|招标");
  EXPECT_EQ(l.elementText(1, 5), "截止 3天");
  // A price of "0" shows as negotiable, while "500" shows as given.
  EXPECT_EQ(l.elementText(1, 7), "可议价");
  EXPECT_EQ(l.elementText(1, 8), "仅剩 2个投标机会");
  EXPECT_EQ(l.elementText(1, 9), "2017-3-01 08:00:00");
  EXPECT_EQ(l.elementText(2, 3), "议价");
  EXPECT_EQ(l.elementText(2, 4), "参与|14");
  EXPECT_EQ(l.elementText(2, 7), "500");
  // Elements 11 to 16 of each item are badge pictures; element 16 opens the detail panel.
  for (int e = 11; e <= 16; ++e) EXPECT_GT(l.elementPicture(1, e), 0) << e;
  EXPECT_FALSE(w->frame("任务_详情").visible());
}

TEST_F(TaskHallTest, CategoryAndPaging) {
  gui::Picture& next = w->picture("图片框_下一页");
  gui::Picture& previous = w->picture("图片框_上一页");
  // The image list size before paging, to show that paging adds no pictures.
  const int pictures = gImageList.count();
  const int idBadge = list().elementPicture(1, 11);
  next.fireClick();
  next.fireClick();
  ASSERT_TRUE(showsPage("3"));
  EXPECT_EQ(w->edit("编辑框_页码").text(), "3");
  // Paging shows the same badges again rather than adding them to the image list each time.
  EXPECT_EQ(gImageList.count(), pictures);
  EXPECT_EQ(list().elementPicture(2, 11), idBadge);

  // A category asks its first page, yet the page box stays where it was.
  w->grid("大类_列表").fireCellClick(2, 2);
  ASSERT_TRUE(showsPage("1"));
  const auto calls = callsOf(*fake, "zbj.trade.searchByCategoryId");
  // The category id from column 1 becomes the filter, and the page size stays 20.
  EXPECT_EQ(field(calls.back(), "catalogidtreefilter"), "6");
  EXPECT_EQ(field(calls.back(), "size"), "20");
  EXPECT_EQ(w->label("标签_顶部标题").text(), "需求大厅>开发");
  // The page box still reads 3 though page 1 of the category is shown.
  EXPECT_EQ(w->edit("编辑框_页码").text(), "3");
  next.fireClick();
  // Next counts from the page box, so it asks for page 4 and keeps the category filter.
  ASSERT_TRUE(showsPage("4"));
  EXPECT_EQ(field(callsOf(*fake, "zbj.trade.searchByCategoryId").back(), "catalogidtreefilter"), "6");

  // Row 0 is no category.
  w->grid("大类_列表").fireCellClick(0, 2);
  EXPECT_EQ(gTaskHallFilter.get(), "6");

  w->edit("编辑框_页码").setText("1");
  const size_t before = callsOf(*fake, "zbj.trade.searchByCategoryId").size();
  previous.fireClick();
  gui::waitProcessingEvents(200);
  // Previous from page 1 sends no search.
  EXPECT_EQ(callsOf(*fake, "zbj.trade.searchByCategoryId").size(), before);
}

TEST_F(TaskHallTest, DetailPanelAndBid) {
  list().fireElementClick(1, 2);  // only the bid badge opens the detail
  EXPECT_FALSE(w->frame("任务_详情").visible());
  // The bid badge opens the panel and asks the bid detail with the task id as data.
  list().fireElementClick(1, 16);
  EXPECT_TRUE(w->frame("任务_详情").visible());
  ASSERT_TRUE(waitUntil([&] { return w->label("标签_需求号").text() == "9001"; }));
  EXPECT_EQ(field(callsOf(*fake, "zbj.trade.getBiddingTask").at(0), "data"), "9001");
  EXPECT_EQ(w->label("标签_雇主昵称").text(), "张先生");
  EXPECT_EQ(w->label("标签_需求来源").text(), "微信服务号");
  EXPECT_EQ(w->label("标签_需求类型").text(), "产业园订单");
  EXPECT_EQ(w->label("标签_交易模式").text(), "购买服务");
  // The securities "2,6" give the two guarantee texts joined with no separator.
  EXPECT_EQ(w->label("标签_雇主保障").text(), "保证推广效果保证原创");
  EXPECT_EQ(w->label("标签_可投标的数量").text(), "30");
  EXPECT_EQ(w->label("标签_托管金额").text(), "");
  EXPECT_EQ(w->label("标签_任务发布时间").text(), "2017-3-01 08:00:00");

  w->button("按钮_立即投标").fireClick();
  ASSERT_EQ(platform->urls.opened.size(), 1u);
  // Bidding opens the task host with the task id as path.
  EXPECT_EQ(platform->urls.opened[0], marketplaceUrl(HostRole::task, "/9001"));

  w->button("按钮_关闭隐藏").fireClick();
  EXPECT_FALSE(w->frame("任务_详情").visible());

  // A detail answer without its members empties the panel; bidding then opens the task host's root.
  fake->routerMethodText("zbj.trade.getBiddingTask", "{}");
  list().fireElementClick(2, 16);
  // The empty answer clears the task id label, which is what the wait looks for.
  ASSERT_TRUE(waitUntil([&] { return w->label("标签_需求号").text().empty(); }));
  // No securities give the no-requirement text.
  EXPECT_EQ(w->label("标签_雇主保障").text(), "无特殊要求");
  w->button("按钮_立即投标").fireClick();
  EXPECT_EQ(platform->urls.opened.back(), marketplaceUrl(HostRole::task, "/"));
}

TEST(TaskHallMaps, CodesToTexts) {
  struct Case {
    std::string securities, expected;
  } guarantees[] = {{"2,6", "保证推广效果保证原创"},
                    {"1,3", "免费修改保证完成 "},
                    {"", "无特殊要求"},
                    {"7,8", "无特殊要求"},
                    {"654321", "保证推广效果保证源码保证维护免费修改保证原创保证完成 "}};
  // The texts come out in a fixed order of codes, not the input's order, and "654321" without
  // commas still matches all six; codes with no text give the default.
  for (const Case& c : guarantees) EXPECT_EQ(guaranteeText(c.securities), c.expected) << c.securities;
  EXPECT_EQ(taskSourceText("20"), "天蓬网");
  // A source code with no text shows as given, and an empty mode gives an empty text.
  EXPECT_EQ(taskSourceText("9"), "9");
  EXPECT_EQ(taskTypeText("1"), "天蓬网");
  EXPECT_EQ(taskModeText("12"), "雇佣");
  EXPECT_EQ(taskModeText(""), "");
}

}  // namespace

namespace {

// The shared fixture pages alone (as the demo serves them) fill the hall and its detail panel.
using TaskHallPagesTest = ToolTest;

TEST_F(TaskHallPagesTest, FixturePagesFillCategoriesTasksAndDetail) {
  gui::Window* hall = gui::Window::load(kTaskHallWindowId);
  ASSERT_NE(hall, nullptr);
  gui::IconList& tasks = hall->iconList("任务_表格");
  // Both lists must be filled before the first category and task are read.
  ASSERT_TRUE(waitUntil([&] { return tasks.itemCount() > 0 && hall->grid("大类_列表").rowCount() > 0; }));
  EXPECT_EQ(hall->grid("大类_列表").cellText(1, 2), "设计");
  EXPECT_EQ(tasks.elementText(1, 2), "火锅店LOGO设计");
  tasks.fireElementClick(1, 16);
  ASSERT_TRUE(waitUntil([&] { return hall->label("标签_需求号").text() == "12345678"; }));
}

TEST_F(TaskHallPagesTest, EveryValueOfTheDemoTasksShowsWhole) {
  gui::Window* hall = gui::Window::load(kTaskHallWindowId);
  ASSERT_NE(hall, nullptr);
  gui::IconList& tasks = hall->iconList("任务_表格");
  // The demo pages give four tasks.
  ASSERT_TRUE(waitUntil([&] { return tasks.itemCount() == 4; }));
  // Showing the window lays it out at its own size; clipping is only measurable once it is laid
  // out.
  hall->widget()->show();  // laid out at the window's size
  gui::processEvents();
  // An empty list means no element text of any task is cut off.
  EXPECT_EQ(clippedElements(tasks), std::vector<std::string>{});

  // The first task's details.
  tasks.fireElementClick(1, 16);
  ASSERT_TRUE(waitUntil([&] { return hall->label("标签_需求号").text() == "12345678"; }));
  EXPECT_EQ(clippedLabels(*hall, {"标签_雇主昵称", "标签_需求预算", "标签_托管金额", "标签_需求标题", "标签_需求号",
                                  "标签_需求类型", "标签_需求来源", "标签_需求来源城市", "标签_需求来源省",
                                  "标签_任务发布时间", "标签_任务结束时间", "标签_交易模式", "标签_交稿数量",
                                  "标签_剩余投标数", "标签_中标稿件数量", "标签_可投标的数量", "标签_雇主保障",
                                  "标签_是否通过实名认证", "标签_是否通过手机认证"}),
            std::vector<std::string>{});
}

}  // namespace
