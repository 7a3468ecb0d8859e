/*
 * Drives the services window against a fake marketplace: opening it asks the service-list router
 * method, and each test checks the request fields and the grid, paging labels and toolbar state
 * that result. The fixture gives every test an empty cache file and a default reply from
 * serviceReply, whose row ids carry the state and page that were asked for, so a grid cell shows
 * which request it came from. waitLoaded ties a request count to the moment the answer is shown,
 * and tests compare call counts to prove that a click did or did not send a load. Further tests
 * cover checking rows, bulk actions with their result dialog, dropping a stale reply, and the
 * service cache file that is read on opening and written on closing.
 */
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "gui/kit.h"
#include "list_test_helpers.h"
#include "marketplace/open_api.h"
#include "tool_fixture_helpers.h"
#include "tools/list_windows.h"
#include "tools/service_cache.h"
#include "tools/services_window.h"
#include "util/encoding.h"
#include "util/files.h"

namespace {

// A reply whose rows tell which page and state were asked for: "s<state>p<page>-<i>".
std::string serviceReply(const FormFields& f, int rows = 3, const char* pages = "3") {
  std::string list;
  for (int i = 1; i <= rows; ++i) {
    // With state 1 and page 2 the third row's id is "s1p2-3"; tests read this id back from grid
    // column 2 and from the detail url.
    const std::string id = "s" + formValue(f, "state") + "p" + formValue(f, "pageNum") + "-" + std::to_string(i);
    // A comma goes before every row but the first, so the list stays valid JSON for any row count,
    // including zero.
    if (!list.empty()) list += ",";
    // Each row's state is its index i, not the state that was asked for, so rows 1, 2 and 3 show
    // the texts of states 1, 2 and 3.
    list += u8R"({"serviceId":")" + id + u8R"(","subject":"标志设计 )" + id +
            u8R"(","serviceurl":"http://shop.example.com/)" + id +
            u8R"(","amount":"800.00","amountApp":"760.00","sales":"12","state":")" + std::to_string(i) +
            u8R"(","lasttime":"1478593200","addtime":"1451606400"})";
  }
  // pages is passed as text because the reply carries it quoted; the fixed total of 45 is what the
  // count label must show.
  return std::string(u8R"({"pages":")") + pages + u8R"(","total":"45","serviceList":[)" + list + "]}";
}

class ServicesWindowTest : public ToolTest {
 protected:
  // resetListWindowsGlobals runs after the base setup, so page counts and filters left by an
  // earlier test start from their defaults.
  void SetUp() override {
    ToolTest::SetUp();
    resetListWindowsGlobals();
    // Every test starts with an empty service cache file.
    ensureDirectory(dataFolder() + "/服务");
    // The file exists but is empty, so the window reads no cached services and its cache holds
    // only what this test's replies show.
    writeWholeFile(dataFolder() + "/服务/服务.tnm", "");
    // Default list answer; a test may register its own before calling open().
    fake->routerMethod(std::string(openapi::kGetServiceList), [](const FormFields& f) { return serviceReply(f); });
  }
  gui::Window* open() {
    // The window is returned even if the first load times out, so a slow load shows up as failed
    // grid checks rather than a null window.
    gui::Window* w = gui::Window::load(kServicesWindowId);
    if (w) waitLoaded(*w, 1);
    return w;
  }
  // Waits for the n-th list call to have been answered and shown.
  bool waitLoaded(gui::Window& w, std::size_t calls) {
    // All three conditions are needed: the call count proves the request was sent, the hidden
    // progress picture that the answer was handled, and a non-empty grid that rows were drawn. The
    // count alone would already hold before the reply arrives.
    return waitUntil([&] {
      return routerCalls(*fake, openapi::kGetServiceList).size() >= calls && !w.picture("图片框_服务进度").visible() &&
             w.grid("服务_表格").rowCount() > 0;
    });
  }
  // The most recent list request, which tells which page, state and page size a click produced.
  FormFields lastListCall() { return routerCalls(*fake, openapi::kGetServiceList).back(); }
};

TEST_F(ServicesWindowTest, OpeningLoadsTheFirstPageOfAllServices) {
  gui::Window* w = open();
  ASSERT_NE(w, nullptr);
  const FormFields call = lastListCall();
  // With no state button pressed, state 1 is sent together with page 1 and a page size of 20.
  EXPECT_EQ(formValue(call, "state"), "1");
  EXPECT_EQ(formValue(call, "pageNum"), "1");
  EXPECT_EQ(formValue(call, "pageSize"), "20");
  EXPECT_EQ(formValue(call, "openid"), fake->account().openId);
  // The signed common fields come first, then the method's own fields in a fixed order.
  EXPECT_EQ(formNames(call), (std::vector<std::string>{"appKey", "accessToken", "method", "v", "format", "locale",
                                                       "timestamp", "sign", "openid", "state", "pageNum", "pageSize"}));

  gui::Grid& g = w->grid("服务_表格");
  ASSERT_EQ(g.rowCount(), 3);
  ASSERT_EQ(g.columnCount(), 10);
  EXPECT_EQ(g.cellText(1, 2), "s1p1-1");
  EXPECT_EQ(g.cellText(1, 3), "标志设计 s1p1-1");
  // Row i carries state i, so these three cells hold the texts of states 1 to 3; the text of state
  // 1 keeps its trailing space.
  EXPECT_EQ(g.cellText(1, 7), "全部 ");
  EXPECT_EQ(g.cellText(2, 7), "出售中");
  EXPECT_EQ(g.cellText(3, 7), "已下架");
  // Column 8 shows the reply's lasttime epoch seconds as formatted time.
  EXPECT_EQ(g.cellText(1, 8), "2016-11-08 16:20:00");
  EXPECT_EQ(g.cellText(1, 10), "http://shop.example.com/s1p1-1");
  // The check column starts with the unchecked icon; row checks are covered in a later test.
  EXPECT_EQ(g.cellPicture(1, 1), gUncheckedIconIndex.get());
  EXPECT_NE(g.cellPicture(1, 10), 0);
  // The reply's pages "3" and the current page 1 give "1/3页".
  EXPECT_EQ(w->label("标签_共几页").text(), "1/3页");
  EXPECT_EQ(w->label("标签_服务总数").text(), "45");
  // The page count from the reply is kept globally; next uses it to stop at the last page.
  EXPECT_EQ(gServicePageCount.get(), 3);
  // The selected state button matches the state that was sent.
  EXPECT_EQ(w->toolbar("工具条_发布的服务状态").selectedButton(), 1);
}

TEST_F(ServicesWindowTest, StateTextsOfTheReply) {
  EXPECT_EQ(serviceStateText("1"), "全部 ");
  EXPECT_EQ(serviceStateText("4"), "未通过审核");
  // A code without a text comes back unchanged, and an empty code gives an empty text.
  EXPECT_EQ(serviceStateText("5"), "5");
  EXPECT_EQ(serviceStateText(""), "");
  // An empty or non-JSON reply yields no rows and no page text rather than an error.
  EXPECT_TRUE(readServiceListReply("").rows.empty());
  EXPECT_TRUE(readServiceListReply("<html>").pagesText.empty());
}

TEST_F(ServicesWindowTest, PagingMovesThroughThePagesAndKeepsThemOnAFilterChange) {
  gui::Window* w = open();
  ASSERT_NE(w, nullptr);
  // The number of list requests expected so far; each click that must load raises it by one.
  std::size_t calls = 1;
  auto click = [&](const char* control) {
    w->control(control).fireClick();
    // Waiting for exactly the next request count makes each click prove that it sent one load.
    ASSERT_TRUE(waitLoaded(*w, ++calls)) << control;
  };
  click("图片框_下一页");
  EXPECT_EQ(formValue(lastListCall(), "pageNum"), "2");
  EXPECT_EQ(w->label("标签_共几页").text(), "2/3页");
  click("图片框_下一页");
  // After two nexts the grid shows page 3 of state 1.
  EXPECT_EQ(w->grid("服务_表格").cellText(1, 2), "s1p3-1");

  // On the last page next does nothing; a state change loads the same page of the new state.
  w->control("图片框_下一页").fireClick();
  // The ignored next above raised no count, so this state change must be the only new load.
  w->toolbar("工具条_发布的服务状态").fireButtonClick(2);
  ASSERT_TRUE(waitLoaded(*w, ++calls));
  // The total equals the expected count, which proves that next on page 3 of 3 sent nothing.
  EXPECT_EQ(routerCalls(*fake, openapi::kGetServiceList).size(), calls);
  EXPECT_EQ(formValue(lastListCall(), "state"), "2");
  // The page number survives the state change: page 3 of state 2 is asked for.
  EXPECT_EQ(formValue(lastListCall(), "pageNum"), "3");
  EXPECT_EQ(w->toolbar("工具条_发布的服务状态").selectedButton(), 2);

  // Previous goes from page 3 to page 2.
  click("图片框_上一页");
  EXPECT_EQ(formValue(lastListCall(), "pageNum"), "2");

  // A typed page size applies from the next load only; a jump sends the typed page unchecked.
  w->edit("编辑框_显示条").setText("5");
  w->edit("编辑框_页码").setText("9");
  // Typing into the boxes must send nothing; processing events first lets any edit handler run
  // before the count is checked.
  gui::processEvents();
  EXPECT_EQ(routerCalls(*fake, openapi::kGetServiceList).size(), calls);
  click("标签_跳页");
  // Page 9 is past the 3 pages yet is sent as typed, together with the typed size of 5.
  EXPECT_EQ(formValue(lastListCall(), "pageNum"), "9");
  EXPECT_EQ(formValue(lastListCall(), "pageSize"), "5");
  EXPECT_EQ(w->label("标签_共几页").text(), "9/3页");

  // First page loads page 1.
  click("标签_首页");
  EXPECT_EQ(formValue(lastListCall(), "pageNum"), "1");
  // Previous on page 1 sends nothing, so the next expected load is the refresh.
  w->control("图片框_上一页").fireClick();
  click("标签_服务刷新");
  // One load for the refresh alone confirms the previous click was ignored.
  EXPECT_EQ(routerCalls(*fake, openapi::kGetServiceList).size(), calls);
  EXPECT_EQ(formValue(lastListCall(), "pageNum"), "1");

  w->edit("编辑框_页码").setText("");
  w->label("标签_跳页").fireClick();
  // An empty page box is still sent; this waits on the request count only, then checks that the
  // empty value went out.
  ASSERT_TRUE(waitUntil([&] { return routerCalls(*fake, openapi::kGetServiceList).size() == calls + 1; }));
  EXPECT_EQ(formValue(lastListCall(), "pageNum"), "");
}

TEST_F(ServicesWindowTest, ALateReplyOfAnOlderLoadIsDropped) {
  // Atomic because the handler runs on the fake server's side while the test thread reads it.
  std::atomic<int> served{0};
  fake->routerMethod(std::string(openapi::kGetServiceList), [&](const FormFields& f) {
    // The reply to the second request (page 2) comes after the one to the third (page 1).
    if (++served == 2) std::this_thread::sleep_for(std::chrono::milliseconds(600));
    // The page 2 reply has 5 rows and the others 2, so the row count shows which reply the grid
    // kept.
    return serviceReply(f, formValue(f, "pageNum") == "2" ? 5 : 2);
  });
  gui::Window* w = open();
  ASSERT_NE(w, nullptr);
  w->control("图片框_下一页").fireClick();
  // The pause makes sure the page 2 request is sent before the first-page click.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  w->label("标签_首页").fireClick();
  ASSERT_TRUE(waitUntil([&] { return served == 3; }));
  // 900 ms of event processing outlasts the 600 ms delay, so the late page 2 reply has arrived and
  // been handled by now.
  gui::waitProcessingEvents(900);
  gui::Grid& g = w->grid("服务_表格");
  // Two rows of page 1 remain: the late five-row reply of the older load did not replace them.
  EXPECT_EQ(g.rowCount(), 2);
  EXPECT_EQ(g.cellText(1, 2), "s1p1-1");
  EXPECT_EQ(w->label("标签_共几页").text(), "1/3页");
}

TEST_F(ServicesWindowTest, ChecksAndActionsOnTheCheckedRows) {
  // Five rows give room to check some rows and leave others unchecked.
  fake->routerMethod(std::string(openapi::kGetServiceList), [](const FormFields& f) { return serviceReply(f, 5); });
  gui::Window* w = open();
  ASSERT_NE(w, nullptr);
  gui::Grid& g = w->grid("服务_表格");
  ASSERT_EQ(g.rowCount(), 5);

  // A never-toggled row gets checked; a second click unchecks it.
  g.fireCellClick(1, 1);
  // The cell text "1" marks a checked row, next to the checked icon.
  EXPECT_EQ(g.cellText(1, 1), "1");
  EXPECT_EQ(g.cellPicture(1, 1), gCheckedIconIndex.get());
  g.fireCellClick(1, 1);
  EXPECT_EQ(g.cellText(1, 1), "0");
  // Row 0 is the header; clicking it checks nothing, since only rows 2 and 4 are sent below.
  g.fireCellClick(0, 1);
  g.fireCellClick(2, 1);
  g.fireCellClick(4, 1);

  // Presses an action button and returns the text of the dialog it opens; it waits for the dialog
  // count to grow.
  auto runAction = [&](int button) {
    const std::size_t boxes = platform->dialogs.calls.size();
    w->toolbar("工具条_发布的服务设置").fireButtonClick(button);
    EXPECT_TRUE(waitUntil([&] { return platform->dialogs.calls.size() > boxes; }));
    return platform->dialogs.calls.back().text;
  };
  // Button 1 puts services online: one request for each of the checked rows 2 and 4, both
  // successful.
  EXPECT_EQ(runAction(1), "操作完成：成功 2 个，失败 0 个");
  auto on = routerCalls(*fake, openapi::kSetServiceOnLine);
  ASSERT_EQ(on.size(), 2u);
  // The requests follow row order and each carries one row's service id.
  EXPECT_EQ(formValue(on[0], "serviceId"), "s1p1-2");
  EXPECT_EQ(formValue(on[1], "serviceId"), "s1p1-4");
  // serviceId comes right after the eight common fields and openid comes last.
  EXPECT_EQ(formNames(on[0]).back(), "openid");
  EXPECT_EQ(formNames(on[0])[8], "serviceId");
  // The list is loaded again after the action.
  EXPECT_TRUE(waitUntil([&] { return routerCalls(*fake, openapi::kGetServiceList).size() == 2; }));
  ASSERT_TRUE(waitLoaded(*w, 2));

  // Select all, then the showcase withdrawal sends every id in one call, joined by one comma each.
  w->checkBox("选择框_全选").setChecked(true);
  for (int r = 1; r <= 5; ++r) EXPECT_EQ(g.cellText(r, 1), "1");
  g.fireCellClick(1, 1);
  g.fireCellClick(3, 1);
  g.fireCellClick(5, 1);
  // Button 5 sends one request for both ids, yet the dialog counts each service as a success.
  EXPECT_EQ(runAction(5), "操作完成：成功 2 个，失败 0 个");
  auto cancel = routerCalls(*fake, "zbj.service.cancelRecommendService");
  ASSERT_EQ(cancel.size(), 1u);
  // The ids are joined in row order with one comma and no spaces.
  EXPECT_EQ(formValue(cancel[0], "serviceId"), "s1p1-2,s1p1-4");
  // Button 5 must not reach the delete method.
  EXPECT_TRUE(routerCalls(*fake, openapi::kDeleteService).empty());
  ASSERT_TRUE(waitLoaded(*w, 3));

  // With nothing checked nothing is sent, and the count says 0.
  w->checkBox("选择框_全选").setChecked(false);
  EXPECT_EQ(runAction(3), "操作完成：成功 0 个，失败 0 个");
  EXPECT_TRUE(routerCalls(*fake, openapi::kDeleteService).empty());
  ASSERT_TRUE(waitLoaded(*w, 4));  // the reload after the action is done before counting requests
  // 橱窗推荐 has no action: no call and no box.
  const std::size_t requests = fake->requestsTo("openapi", "/router").size();
  const std::size_t boxes = platform->dialogs.calls.size();
  w->toolbar("工具条_发布的服务设置").fireButtonClick(4);
  // 200 ms of events gives a handler time to open a box or send a request had there been one.
  gui::waitProcessingEvents(200);
  EXPECT_EQ(platform->dialogs.calls.size(), boxes);
  EXPECT_EQ(fake->requestsTo("openapi", "/router").size(), requests);
}

TEST_F(ServicesWindowTest, EachServiceCountsByTheMarketplaceAnswer) {
  // Of rows 2, 3 and 4, the marketplace refuses the first (also in a joined list), answers "false"
  // for the second and accepts the third.
  const auto answer = [](const FormFields& f) -> std::string {
    const std::string id = formValue(f, "serviceId");
    if (id.find("s1p1-2") != std::string::npos) return R"({"error_response":{"code":"1001","msg":"refused"}})";
    // A result of "false" with a message counts as a failure, not as an error reply.
    if (id == "s1p1-3") return R"({"result":"false","msg":"no"})";
    return loadFixture("openapi/serviceAction.json");
  };
  const std::string_view methods[] = {openapi::kSetServiceOnLine, openapi::kSetServiceOffLine,
                                      openapi::kDeleteService};
  // The three per-row methods share one answer, so each action gives the same counts.
  for (std::string_view m : methods) fake->routerMethod(std::string(m), answer);
  fake->routerMethod("zbj.service.cancelRecommendService", answer);
  fake->routerMethod(std::string(openapi::kGetServiceList), [](const FormFields& f) { return serviceReply(f, 5); });
  gui::Window* w = open();
  ASSERT_NE(w, nullptr);
  gui::Grid& g = w->grid("服务_表格");
  // The list was loaded once on opening; every action adds one more load.
  std::size_t lists = 1;
  auto runAction = [&](int button) {
    const std::size_t boxes = platform->dialogs.calls.size();
    w->toolbar("工具条_发布的服务设置").fireButtonClick(button);
    EXPECT_TRUE(waitUntil([&] { return platform->dialogs.calls.size() > boxes; })) << button;
    EXPECT_TRUE(waitLoaded(*w, ++lists)) << button;  // the list is loaded again whatever the answers
    // Returns an empty text when no dialog came, so the count check fails instead of reading an
    // old dialog.
    return platform->dialogs.calls.size() > boxes ? platform->dialogs.calls.back().text : std::string();
  };
  // Buttons 1 to 3 use methods[button - 1]; rows 2, 3 and 4 give one refusal, one "false" and one
  // success each time.
  for (int button : {1, 2, 3}) {
    for (int r : {2, 3, 4}) g.fireCellClick(r, 1);  // each reload shows every row unchecked
    EXPECT_EQ(runAction(button), "操作完成：成功 1 个，失败 2 个") << button;
    // Three requests per button confirm one request per checked row.
    EXPECT_EQ(routerCalls(*fake, methods[button - 1]).size(), 3u) << button;
  }
  // One call for all the checked rows: its answer counts for each of them.
  for (int r : {2, 3, 4}) g.fireCellClick(r, 1);
  // The joined list "s1p1-2,s1p1-3,s1p1-4" contains the refused id, so its single answer counts as
  // three failures.
  EXPECT_EQ(runAction(5), "操作完成：成功 0 个，失败 3 个");
  g.fireCellClick(4, 1);
  // Only "s1p1-4" is sent, the accepted answer, so one success.
  EXPECT_EQ(runAction(5), "操作完成：成功 1 个，失败 0 个");

  // An unreachable marketplace: every checked service failed.
  g.fireCellClick(1, 1);
  g.fireCellClick(4, 1);
  // With the fake stopped the requests cannot be answered; the dialog still comes, counting both
  // checked rows as failed.
  fake->stop();
  const std::size_t boxes = platform->dialogs.calls.size();
  w->toolbar("工具条_发布的服务设置").fireButtonClick(3);
  ASSERT_TRUE(waitUntil([&] { return platform->dialogs.calls.size() > boxes; }));
  EXPECT_EQ(platform->dialogs.calls.back().text, "操作完成：成功 0 个，失败 2 个");
}

TEST(ServiceActionAnswer, OnlyAnExplicitResultTrueIsASuccess) {
  const std::pair<std::string, bool> cases[] = {
      {utf8ToGbk(loadFixture("openapi/serviceAction.json")), true},
      {R"({"result":true})", true},
      {R"({"result":"false","msg":"x"})", false},
      {R"({"result":false})", false},
      {R"({"error_response":{"code":"27","msg":"token"}})", false},
      {R"({"result":"true","error_response":{"code":"27"}})", false},
      {R"({"msg":"ok"})", false},
      {"", false},
      {"<html>502</html>", false},
  };
  // Only a result of true, as a boolean or the text "true", with no error_response succeeds; an
  // error_response outweighs a true result, and a missing result, an empty reply or HTML fail.
  for (const auto& [reply, ok] : cases) EXPECT_EQ(serviceActionSucceeded(reply), ok) << reply;
}

TEST_F(ServicesWindowTest, DetailsCellOpensTheServicePageInTheBrowser) {
  gui::Window* w = open();
  ASSERT_NE(w, nullptr);
  // Column 10 of row 2 opens that row's serviceurl; the header click below opens nothing.
  w->grid("服务_表格").fireCellClick(2, 10);
  w->grid("服务_表格").fireCellClick(0, 10);
  EXPECT_EQ(platform->urls.opened, (std::vector<std::string>{"http://shop.example.com/s1p1-2"}));
}

TEST_F(ServicesWindowTest, CacheFileKeepsServicesAcrossOpenings) {
  gui::Window* w = open();
  ASSERT_NE(w, nullptr);
  // Closing the window writes the services it showed to the cache file.
  w->destroy();
  const std::string path = dataFolder() + "/服务/服务.tnm";
  EXPECT_EQ(serviceCacheFilePath(), path);
  // std::filesystem gets the path converted from GBK to UTF-8, while the program's own file
  // helpers take it unconverted.
  EXPECT_TRUE(std::filesystem::is_directory(gbkToUtf8(dataFolder() + "/服务/img")));
  // Each shown service gets one line: its id, an empty second field and its last edit time,
  // separated by "|" and ended by CRLF.
  EXPECT_EQ(readWholeFile(path),
            "s1p1-1||2016-11-08 16:20:00\r\ns1p1-2||2016-11-08 16:20:00\r\ns1p1-3||2016-11-08 16:20:00\r\n");

  // A second opening reads the file anew instead of adding its entries again.
  w = open();
  ASSERT_NE(w, nullptr);
  w->destroy();
  // Three entries, not six.
  EXPECT_EQ(gServiceCache.get().size(), 3u);
  // The same id and time give 1; the same id with another time gives 2 and stores the new time in
  // that entry, the second one.
  EXPECT_EQ(checkServiceCache("s1p1-2", "2016-11-08 16:20:00"), 1);
  EXPECT_EQ(checkServiceCache("s1p1-2", "2016-12-01 09:00:00"), 2);
  EXPECT_EQ(gServiceCache.get()[1].lastEditTime, "2016-12-01 09:00:00");
}

// A cache file the window could not read (here: past the read cap) gave it an empty list; closing
// the window must not write that list over the file's entries.
TEST_F(ServicesWindowTest, ACacheFileThatCouldNotBeReadIsNotReplaced) {
  // std::filesystem needs the UTF-8 form of the path.
  const std::string utf8 = gbkToUtf8(dataFolder() + "/服务/服务.tnm");
  std::filesystem::remove(utf8);
  { std::ofstream(utf8, std::ios::binary) << "s1p1-1||2016-11-01 08:00:00\r\n"; }
  // Padding the file one byte past the read cap makes the window's read fail while the first line
  // stays intact.
  std::filesystem::resize_file(utf8, kMaxProgramFileBytes + 1);
  // Inode and size are taken before opening so that a replacement or rewrite of the file can be
  // detected afterwards.
  struct stat before {};
  ASSERT_EQ(stat(utf8.c_str(), &before), 0);
  gui::Window* w = open();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(gServiceCache.get().size(), 3u) << "the services shown were taken into the list";
  w->destroy();
  // Lets any save queued by closing the window run before the file is checked.
  gui::processEvents();
  struct stat after {};
  ASSERT_EQ(stat(utf8.c_str(), &after), 0);
  // The same inode shows the file was not replaced by a new one; the same size and first line show
  // it was not rewritten.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_size, before.st_size);
  std::ifstream in(utf8, std::ios::binary);
  std::string firstLine;
  std::getline(in, firstLine);
  // getline stops at the LF, so the CR of the CRLF stays on the line.
  EXPECT_EQ(firstLine, "s1p1-1||2016-11-01 08:00:00\r");
  in.close();
  std::filesystem::remove(utf8);
}

TEST(ServiceCache, LinesWithFewerThanThreeFieldsAreSkipped) {
  // "a|b" has two fields and is skipped, "c|d|e|f" keeps its first three, the empty line is
  // skipped and "g||h" keeps its empty middle field.
  const auto entries = parseServiceCacheText("a|b\r\nc|d|e|f\r\n\r\ng||h\r\n");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].serviceId, "c");
  EXPECT_EQ(entries[0].second, "d");
  EXPECT_EQ(entries[0].lastEditTime, "e");
  EXPECT_EQ(entries[1].serviceId, "g");
  // Writing joins three fields with "|" and ends each line with CRLF, so the fourth field "f" is
  // gone.
  EXPECT_EQ(serviceCacheText(entries), "c|d|e\r\ng||h\r\n");
  EXPECT_EQ(serviceCacheText({}), "");
}

TEST(ServiceCache, IdsFromAReplyCannotBreakTheFileOrLeaveItsFolder) {
  resetServiceCacheGlobals();
  // Ids holding a field or line separator, or empty, are refused with 0 and never enter the cache.
  for (const char* id : {"1|2", "3\r\n4|5|6", "", "7\n"}) EXPECT_EQ(checkServiceCache(id, "t"), 0) << id;
  EXPECT_TRUE(gServiceCache.get().empty());
  EXPECT_EQ(checkServiceCache("../../x", "t"), 0);  // kept as a field; it never names a file
  // true writes the cache to its file.
  loadOrSaveServiceCache(true);
  EXPECT_EQ(readWholeFile(dataFolder() + "/服务/服务.tnm"), "../../x||t\r\n");
  // The id stays inside one line of the cache file; no file is made beside the data folder.
  EXPECT_FALSE(fileExists(dataFolder() + "/x"));
  resetServiceCacheGlobals();
}

}  // namespace
