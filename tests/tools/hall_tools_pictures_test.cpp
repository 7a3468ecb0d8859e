/*
 * Saves screenshots of the task hall, provider search, quotation and updater windows, each after
 * driving the window into a state worth showing. Every wait before a shot lets the window's
 * asynchronous reads from the fake marketplace land, because a shot taken earlier would catch
 * empty or half-filled lists. The updater tests route the download and set the update globals
 * before loading the window. They reset those globals at the end, so later tests do not inherit
 * them.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "gui/kit.h"
#include "tool_fixture_helpers.h"
#include "tools/provider_search.h"
#include "tools/quotation.h"
#include "tools/task_hall.h"
#include "tools/update_download.h"
#include "tools/updater.h"
#include "util/threads.h"
#include "support/shots.h"

// Pictures of the task hall, the provider search and the quotation plug-in with sample data, in
// <build>/shots next to the other windows' pictures.
namespace {

using HallToolPictures = ToolTest;

TEST_F(HallToolPictures, TaskHallProviderSearchAndQuotation) {
  // The tasks and the details are the demo marketplace's.
  fake->routerMethodText("zbj.category.getEnabledChildrenById",
                         u8R"({"categoryInfoList":[{"categoryId":1,"categoryName":"设计"},{"categoryId":6,"categoryName":"开发"},)"
                         u8R"({"categoryId":7,"categoryName":"文案策划"},{"categoryId":8,"categoryName":"营销推广"}]})");
  // The category list is filled from the four categories routed just above, which is why its row
  // count of 4 is awaited below.
  gui::Window* hall = gui::Window::load(kTaskHallWindowId);
  ASSERT_NE(hall, nullptr);
  // Both reads must be in, four tasks in the icon list and four category rows, before the first
  // shot.
  ASSERT_TRUE(waitUntil([&] {
    return hall->iconList("任务_表格").itemCount() == 4 && hall->grid("大类_列表").rowCount() == 4;
  }));
  EXPECT_TRUE(saveShot(hall->widget(), "tools-TaskHallWindow"));
  // Clicking element 16 of the first task opens its detail. The detail has arrived once that
  // label's text is no longer empty.
  hall->iconList("任务_表格").fireElementClick(1, 16);
  ASSERT_TRUE(waitUntil([&] { return !hall->label("标签_需求号").text().empty(); }));
  EXPECT_TRUE(saveShot(hall->widget(), "tools-TaskHallWindow-detail"));

  gui::Window* search = gui::Window::load(kProviderSearchWindowId);
  ASSERT_NE(search, nullptr);
  search->edit("编辑框_查询").setText("logo设计");
  search->button("按钮EX_查找").fireClick();
  // Three items is the count the fake's shop search returns for this keyword by default.
  ASSERT_TRUE(waitUntil([&] { return search->iconList("查找_列表").itemCount() == 3; }));
  EXPECT_TRUE(saveShot(search->widget(), "tools-ProviderSearchWindow"));

  gui::Window* quote = gui::Window::load(kQuotationWindowId);
  ASSERT_NE(quote, nullptr);
  quote->edit("编辑框_项目代码").setText("A-17");
  quote->edit("编辑框_价格").setText("800");
  quote->edit("编辑框_项目标题").setText("进销存管理系统");
  quote->checkBox("组合框_客户端").setChecked(true);
  quote->checkBox("组合框_服务端").setChecked(true);
  quote->edit("编辑框_售后补充说明").setText("免费远程部署一次\r\n提供使用说明文档");
  // Choice 3 of the source-file combo is the one that adds a source price line, so the price typed
  // next shows in the shot.
  quote->combo("组合框_是否提供源文件").select(3);
  quote->edit("编辑框_源码价格").setText("300");
  EXPECT_TRUE(saveShot(quote->widget(), "tools-QuotationWindow"));
}

TEST_F(HallToolPictures, UpdaterWhileDownloading) {
  fake->route("mainsite", "GET", "/deskwick/deskwick-7.44", [](const RecordedRequest&) {
    FakeResponse slow = FakeResponse::text("new program", "application/octet-stream");
    // The 1.5-second delay keeps the download running while the shot is taken.
    slow.delay = std::chrono::milliseconds(1500);
    return slow;
  });
  // A digest the download never has: nothing is ever taken in, whenever the download ends.
  gUpdateUrl.set("https://" + fake->host("mainsite") + "/deskwick/deskwick-7.44");
  gUpdateSha256.set(sha256Hex("another program"));
  gUpdateNotes.set(
      "V7.44 更新内容：\r\n1. 任务大厅按分类翻页更快，详情页显示任务的截止时间和来源\r\n2. 报价插件可输出图片\r\n"
      "3. 修复了若干问题：交易管理的创建时间、任务来源和结果列不再被截断，导出文件保留所选的文件名\r\n"
      "升级文件的 SHA-256：" + sha256Hex("new program"));
  gui::Window* w = gui::Window::load(kUpdaterWindowId);
  ASSERT_NE(w, nullptr);
  // The progress is set to 42 and one timer tick is fired by hand, so the window draws its
  // download state. processEvents then lets the repaint happen before the shot.
  w->progress("进度条1").setPosition(42);
  w->timer("时钟").onTick();
  gui::processEvents();
  EXPECT_TRUE(saveShot(w->widget(), "tools-UpdaterWindow"));
  // Destroying the window leaves the delayed download running on a worker. Waiting up to five
  // seconds for the workers, then processing their events, lets it end before the globals are
  // reset.
  w->destroy();
  waitForWorkers(std::chrono::seconds(5));
  gui::processEvents();
  resetUpdateGlobals();
}

// A download that failed says so across the window's foot.
TEST_F(HallToolPictures, UpdaterAfterAFailedDownload) {
  fake->route("mainsite", "GET", "/deskwick/deskwick-7.44", [](const RecordedRequest&) {
    FakeResponse missing = FakeResponse::text("<html>404</html>");
    missing.status = 404;
    return missing;
  });
  gUpdateUrl.set("https://" + fake->host("mainsite") + "/deskwick/deskwick-7.44");
  // This digest matches the served name, so the only cause of failure here is the 404 status.
  gUpdateSha256.set(sha256Hex("new program"));
  gUpdateNotes.set("V7.44 更新内容：\r\n1. 任务大厅按分类翻页更快");
  gui::Window* w = gui::Window::load(kUpdaterWindowId);
  ASSERT_NE(w, nullptr);
  // The failure shows a dialog through the test platform. Once that call is recorded, the failure
  // has been handled and the shot can be taken.
  ASSERT_TRUE(waitUntil([&] { return !platform->dialogs.calls.empty(); }));
  gui::processEvents();
  EXPECT_TRUE(saveShot(w->widget(), "tools-UpdaterWindow-failed"));
  w->destroy();
  resetUpdateGlobals();
}

}  // namespace
