/*
 * Checks the competitor lookup from its pure parts up to its window. competitorPageUrl maps a task
 * number or task address to a mobile page, parseCompetitors reads provider rows from a GBK
 * fixture, and competitorResultText words the outcome. The window tests drive lookUpCompetitors
 * against the fake marketplace and wait for the loading frame to hide. They check the request
 * sent, the grid and labels, the shop links, a late answer being dropped and a close that only
 * hides.
 */
#include <gtest/gtest.h>

#include "gui/grid.h"
#include "gui/window.h"
#include "support/fake_marketplace.h"
#include "tool_fixture_helpers.h"
#include "tools/competitor_lookup.h"
#include "util/encoding.h"

namespace {

// The fixture is stored as UTF-8 and converted, so the parser gets GBK bytes like the benchmark's
// generated page.
std::string fixturePage() { return utf8ToGbk(loadFixture("mobile/task/12345678.html")); }

TEST(CompetitorPageUrl, TaskNumbersAndTaskAddressesBecomeMobilePages) {
  const struct {
    const char* input;
    const char* url;
  } cases[] = {
      {"12345678", "http://m.zbj.com/task/12345678"},
      {"", "http://m.zbj.com/task/"},
      {"http://task.zbj.com/12345678/", "http://m.zbj.com/task/12345678/"},
      {"http://task.zbj.com", "http://m.zbj.com/task/"},
      {"https://task.zbj.com/12345678", "https://m.zbj.com/task/12345678"},
      {"http://TASK.zbj.com/1/", ""},  // the tests are case-sensitive
      {"hello", ""},
      {"12a45", ""},
  };
  // A bare number, or an empty string, is appended to the http mobile task path. A task address
  // keeps its scheme and path on the mobile host. Anything else, including an upper-case host,
  // gives an empty URL.
  for (const auto& c : cases) EXPECT_EQ(competitorPageUrl(c.input), c.url) << c.input;
}

TEST(ParseCompetitors, ReadsEveryProviderWithAUserId) {
  const std::vector<CompetitorRecord> rows = parseCompetitors(fixturePage());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].userId, "20461234");
  EXPECT_EQ(rows[0].name, "重庆山城设计工作室");
  EXPECT_EQ(rows[0].grade, "猪五戒");
  EXPECT_EQ(rows[0].phone, "13800138001");
  EXPECT_EQ(rows[1].userId, "13579246");
  // A provider without a phone still gives a row, with the phone left empty.
  EXPECT_EQ(rows[1].phone, "");
  // The provider without a data-tender value stands between these two and adds no row.
  EXPECT_EQ(rows[2].userId, "31415926");
  EXPECT_EQ(rows[2].name, "拾光视觉");
  EXPECT_EQ(rows[2].grade, "猪八戒");
}

TEST(ParseCompetitors, APageWithoutItsMarkersGivesNoRows) {
  std::string page = fixturePage();
  // Each cut removes a marker. The first drops the closing section, and the second starts five
  // characters into the heading class so that it no longer matches.
  EXPECT_TRUE(parseCompetitors(page.substr(0, page.find("special-activities"))).empty());
  EXPECT_TRUE(parseCompetitors(page.substr(page.find("title with-padding border-bottom") + 5)).empty());
  EXPECT_TRUE(parseCompetitors("").empty());
}

TEST(CompetitorResultText, CountsOrSaysThereIsNothing) {
  EXPECT_EQ(competitorResultText("12", 0), "¤照妖镜¤执行完毕！需求：12 无可查看的竞争对手数据");
  EXPECT_EQ(competitorResultText("12", 3), "¤照妖镜¤执行完毕！需求12共探测竞争对手数据：3条");
}

class CompetitorLookupTest : public ToolTest {
 protected:
  gui::Window* open() {
    gui::Window* w = showCompetitorLookupWindow();
    EXPECT_NE(w, nullptr);
    return w;
  }
  // The loading frame shows from the start of a lookup to its end, so its hiding marks a finished
  // lookup.
  bool finished(gui::Window* w) { return !w->frame("外形框_加载").visible(); }
};

TEST_F(CompetitorLookupTest, LooksUpATaskAddressOnTheMobileSite) {
  gui::Window* w = open();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->visible());
  ASSERT_EQ(w->grid("投标参与_表格").columnCount(), 6);
  const std::string link = "http://task.zbj.com/12345678/";
  lookUpCompetitors(link);
  EXPECT_TRUE(w->frame("外形框_加载").visible());
  EXPECT_EQ(w->label("标签_载入状态").text(), link + "¤照妖镜¤执行中");
  ASSERT_TRUE(waitUntil([&] { return finished(w); }));

  gui::Grid& g = w->grid("投标参与_表格");
  ASSERT_EQ(g.rowCount(), 3);
  EXPECT_EQ(g.cellText(1, 1), "20461234");
  EXPECT_EQ(g.cellText(1, 2), "重庆山城设计工作室");
  EXPECT_EQ(g.cellText(1, 3), "猪五戒");
  EXPECT_EQ(g.cellText(1, 4), "13800138001");
  EXPECT_EQ(g.cellText(3, 5), "http://shop.zbj.com/31415926");
  EXPECT_EQ(g.cellText(3, 6), "进店");
  // The query box was empty, so it takes the handed-over link; a box that is already filled keeps
  // its text.
  EXPECT_EQ(w->edit("编辑框_查询").text(), link);
  EXPECT_EQ(w->label("标签_载入状态").text(), link + "完毕...");
  EXPECT_EQ(w->label("标签_载入结果").text(), competitorResultText(link, 3));

  const auto requests = fake->requestsTo("mobile", "/task/12345678/");
  ASSERT_EQ(requests.size(), 1u);
  // The mobile page is fetched once and without cookies, and the path keeps the address's trailing
  // slash.
  EXPECT_FALSE(requests[0].hasHeader("Cookie"));

  // Only the 进店 cell of a row opens its shop.
  g.fireCellClick(2, 6);
  g.fireCellClick(2, 5);
  g.fireCellClick(0, 6);
  // Row 2 holds user 13579246, so its 进店 cell opens that shop. Row 0 holds no provider, and its
  // click opens nothing.
  EXPECT_EQ(platform->urls.opened, std::vector<std::string>{"http://shop.zbj.com/13579246"});
}

// Each task that the watched category's page lists has its participants page, as the demo serves them.
TEST_F(CompetitorLookupTest, EveryListedTaskHasItsParticipants) {
  gui::Window* w = open();
  ASSERT_NE(w, nullptr);
  const struct {
    const char* link;
    int rows;
    const char* firstName;
  } cases[] = {{"http://task.zbj.com/12345678/", 3, "重庆山城设计工作室"}, {"http://task.zbj.com/12345679/", 2, "拾光视觉"}};
  // The same window serves both lookups, and each lookup replaces the rows of the one before.
  for (const auto& c : cases) {
    lookUpCompetitors(c.link);
    ASSERT_TRUE(waitUntil([&] { return finished(w); })) << c.link;
    gui::Grid& g = w->grid("投标参与_表格");
    ASSERT_EQ(g.rowCount(), c.rows) << c.link;
    EXPECT_EQ(g.cellText(1, 2), c.firstName) << c.link;
  }
}

TEST_F(CompetitorLookupTest, AQueryBoxAlreadyFilledIsKeptAndTheQueryButtonLooksItUp) {
  gui::Window* w = open();
  ASSERT_NE(w, nullptr);
  w->edit("编辑框_查询").setText("12345678");
  w->button("按钮_查询").fireClick();
  ASSERT_TRUE(waitUntil([&] { return finished(w); }));
  EXPECT_EQ(w->grid("投标参与_表格").rowCount(), 3);
  EXPECT_EQ(fake->requestsTo("mobile", "/task/12345678").size(), 1u);

  // A lookup handed over from elsewhere names its own task but leaves the box as typed.
  fake->setPage("mobile", "/task/777", "<html><body><p>任务已关闭</p></body></html>");
  lookUpCompetitors("777");
  ASSERT_TRUE(waitUntil([&] { return finished(w); }));
  EXPECT_EQ(w->edit("编辑框_查询").text(), "12345678");
  EXPECT_EQ(w->grid("投标参与_表格").rowCount(), 0);
  EXPECT_EQ(w->label("标签_载入结果").text(), competitorResultText("777", 0));
}

TEST_F(CompetitorLookupTest, InputThatIsNoTaskReadsNothing) {
  gui::Window* w = open();
  ASSERT_NE(w, nullptr);
  lookUpCompetitors("not a task");
  ASSERT_TRUE(waitUntil([&] { return finished(w); }));
  EXPECT_EQ(w->label("标签_载入结果").text(), "¤照妖镜¤执行完毕！需求：not a task 无可查看的竞争对手数据");
  EXPECT_TRUE(fake->requestsTo("mobile").empty());
}

TEST_F(CompetitorLookupTest, ALateAnswerOfAnEarlierLookupIsDropped) {
  fake->route("mobile", "GET", "/task/555", [](const RecordedRequest&) {
    FakeResponse r = FakeResponse::text(loadFixture("mobile/task/12345678.html"));
    r.delay = std::chrono::milliseconds(600);
    return r;
  });
  fake->setPage("mobile", "/task/666", "<html></html>");
  gui::Window* w = open();
  ASSERT_NE(w, nullptr);
  lookUpCompetitors("555");
  lookUpCompetitors("666");
  // Task 555 answers after 600 ms and task 666 at once. Waiting 900 ms after 555's request arrives
  // lets the late answer land, and it must neither fill the grid nor change the result text.
  ASSERT_TRUE(waitUntil([&] { return fake->requestsTo("mobile", "/task/555").size() == 1; }));
  gui::waitProcessingEvents(900);
  EXPECT_EQ(w->grid("投标参与_表格").rowCount(), 0);
  EXPECT_EQ(w->label("标签_载入结果").text(), competitorResultText("666", 0));
}

TEST_F(CompetitorLookupTest, ClosingHidesTheWindowWithItsRows) {
  gui::Window* w = open();
  ASSERT_NE(w, nullptr);
  lookUpCompetitors("12345678");
  ASSERT_TRUE(waitUntil([&] { return finished(w); }));
  w->requestClose();
  gui::processEvents();
  // Closing hides the window but keeps the same instance registered. Showing it again returns that
  // instance with its rows.
  ASSERT_EQ(gui::findWindowById(kCompetitorLookupWindowId), w);
  EXPECT_FALSE(w->visible());
  EXPECT_EQ(w->grid("投标参与_表格").rowCount(), 3);
  EXPECT_EQ(showCompetitorLookupWindow(), w);
  EXPECT_TRUE(w->visible());
}

}  // namespace
