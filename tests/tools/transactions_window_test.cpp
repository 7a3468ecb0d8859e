/*
 * Checks the transactions window, which lists orders through one router method per trade mode,
 * against fake answers whose first title names the page asked for. allCalls parses every router
 * request, and waitDone waits for a request count and the hidden progress picture, so tests can
 * also cover an answer that gives no rows. Tests check the default request fields and the mapped
 * cell texts, that mode and state buttons keep the page while paging stops at the ends, that an
 * empty answer shows a notice, that demo data is not clipped, the view link and the two export
 * formats.
 */
#include <QWidget>

#include "gui/kit.h"
#include "list_test_helpers.h"
#include "marketplace/hosts.h"
#include "marketplace/open_api.h"
#include "tool_fixture_helpers.h"
#include "tools/list_windows.h"
#include "tools/transactions_window.h"
#include "util/files.h"

namespace {

using Texts = std::vector<std::string>;

// The method of mode button n is kModes[n - 1].
const char* const kModes[] = {"zbj.trade.queryParticipatedRewards", "zbj.trade.queryParticipatedBiddings",
                              "zbj.trade.queryParticipatedPieceWorks", "zbj.trade.querySellerReceivedHires",
                              "zbj.trade.querySoldServices"};

// totalPage is fixed at 4, so paging stops after page 4, while total is passed in for the count
// label.
std::string tradeReply(const FormFields& f, const std::string& total) {
  // The first order's title names the page asked for, so a test sees which load it shows.
  return u8R"({"totalPage":"4","total":")" + total + u8R"(","tradeInfos":[)"
         u8R"({"taskId":"8562331","createtime":"1479020400000","title":"LOGO设计 第)" + formValue(f, "currentPage") +
         u8R"(页","amount":"800","nickname":"老王装修","hostedAmount":"800","taskState":"3",)"
         u8R"("signIsevaluation":"1","signIsevaluationBuy":"0","taskSource":"99","integral":"1"},)"
         u8R"({"taskId":"8601377","createtime":"1480647600000","title":"产品包装盒设计","amount":"1200",)"
         u8R"("nickname":"小鱼工作室","hostedAmount":"1200","taskState":"5","signIsevaluation":"0",)"
         u8R"("signIsevaluationBuy":"0","taskSource":"20","integral":"9"}]})";
}

class TransactionsWindowTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    resetListWindowsGlobals();
    // Every mode method gets the same reply, so a mode change shows only in the method sent and
    // the mode column.
    for (const char* m : kModes) fake->routerMethod(m, [](const FormFields& f) { return tradeReply(f, "18"); });
  }
  // Every router request is counted, whatever its method.
  std::vector<FormFields> allCalls() {
    std::vector<FormFields> calls;
    for (const RecordedRequest& r : fake->requestsTo("openapi", "/router")) calls.push_back(parseFormText(r.body));
    return calls;
  }
  bool waitDone(gui::Window& w, std::size_t calls) {
    // No row check here: an empty answer gives zero rows and must still count as done.
    return waitUntil([&] { return allCalls().size() >= calls && !w.picture("图片框_服务进度").visible(); });
  }
  gui::Window* open() {
    gui::Window* w = gui::Window::load(kTransactionsWindowId);
    // A null result means the first load did not finish in time.
    return w && waitDone(*w, 1) ? w : nullptr;
  }
};

TEST_F(TransactionsWindowTest, OpeningAsksBiddingsAndFillsTheGrid) {
  gui::Window* w = open();
  ASSERT_NE(w, nullptr);
  const FormFields call = allCalls().back();
  // Opening asks the biddings method, whose mode button 2 is shown as chosen.
  EXPECT_EQ(formValue(call, "method"), "zbj.trade.queryParticipatedBiddings");
  EXPECT_EQ(formNames(call), (Texts{"appKey", "accessToken", "method", "v", "format", "locale", "timestamp", "sign",
                                    "gttid", "openid", "pageSize", "currentPage", "signState", "bidState",
                                    "startTime", "endTime"}));
  const std::pair<const char*, const char*> expected[] = {
      {"gttid", ""},    {"pageSize", "50"}, {"currentPage", "1"},           {"signState", "0"},
      {"bidState", "0"}, {"startTime", "20080102010203"}, {"endTime", "20161202010203"}};
  for (const auto& [name, value] : expected) EXPECT_EQ(formValue(call, name), value) << name;

  gui::Grid& g = w->grid("交易_我的订单");
  ASSERT_EQ(g.columnCount(), 14);
  ASSERT_EQ(g.rowCount(), 2);
  // State 3, source 99 and integral 1 map to texts; column 13 is the view link and column 14 stays
  // empty.
  const Texts row1 = {"8562331", "2016-11-13 15:00:00", "LOGO设计 第1页", "800", "老王装修", "800", "招标",
                      "已选稿", "1", "0", "网站", "交易成功：全额支付", "查看", ""};
  for (int c = 1; c <= 14; ++c) EXPECT_EQ(g.cellText(1, c), row1[c - 1]) << c;
  EXPECT_EQ(g.cellText(2, 8), "");    // state 5 is not in the map
  EXPECT_EQ(g.cellText(2, 11), "20"); // an unknown source shows as it comes
  EXPECT_EQ(g.cellText(2, 12), "");   // an unknown result stays empty
  // totalPage 4 and page 1 give "1/4页".
  EXPECT_EQ(w->label("标签_共几页").text(), "1/4页");
  EXPECT_EQ(w->label("标签_订单总数").text(), "18");
  // The trade mode asked shows as chosen; no demand or bid state is chosen yet.
  EXPECT_EQ(w->toolbar("工具条_订单_交易模式").selectedButton(), 2);
  EXPECT_EQ(w->toolbar("工具条_订单_需求状态").selectedButton(), 0);
  EXPECT_EQ(w->toolbar("工具条_订单_投标状态").selectedButton(), 0);
}

TEST_F(TransactionsWindowTest, ModesAndStatesKeepThePageAndPagingStopsAtTheEnds) {
  gui::Window* w = open();
  ASSERT_NE(w, nullptr);
  std::size_t calls = 1;
  // Runs one action and requires exactly one more request to be answered.
  auto act = [&](auto&& action) {
    action();
    ASSERT_TRUE(waitDone(*w, ++calls));
  };
  act([&] { w->control("图片框_下一页").fireClick(); });
  act([&] { w->control("图片框_下一页").fireClick(); });
  // Demand-state button 6 sends signState 13 and keeps page 3.
  act([&] { w->toolbar("工具条_订单_需求状态").fireButtonClick(6); });
  FormFields call = allCalls().back();
  EXPECT_EQ(formValue(call, "currentPage"), "3");
  EXPECT_EQ(formValue(call, "signState"), "13");
  act([&] { w->toolbar("工具条_订单_投标状态").fireButtonClick(3); });
  EXPECT_EQ(formValue(allCalls().back(), "bidState"), "6");
  // Each mode button sends its kModes method and the mode column shows that mode's name.
  for (int mode = 1; mode <= 5; ++mode) {
    act([&] { w->toolbar("工具条_订单_交易模式").fireButtonClick(mode); });
    EXPECT_EQ(formValue(allCalls().back(), "method"), kModes[mode - 1]);
    EXPECT_EQ(w->grid("交易_我的订单").cellText(1, 7), tradeModeName(std::to_string(mode)));
  }
  EXPECT_EQ(w->toolbar("工具条_订单_交易模式").selectedButton(), 5);
  // There is no button 6, so no load is waited for.
  w->toolbar("工具条_订单_交易模式").fireButtonClick(6);  // no such button
  act([&] { w->control("图片框_下一页").fireClick(); });
  // From page 3, next reaches page 4 of 4.
  EXPECT_EQ(w->label("标签_共几页").text(), "4/4页");
  w->control("图片框_下一页").fireClick();  // page 4 of 4: nothing
  act([&] { w->label("标签_首页").fireClick(); });
  w->control("图片框_上一页").fireClick();  // page 1: nothing
  w->edit("编辑框_页码").setText("9");
  // The typed page 9, beyond the 4 pages, is sent as is.
  act([&] { w->label("标签_跳页").fireClick(); });
  EXPECT_EQ(formValue(allCalls().back(), "currentPage"), "9");
  EXPECT_EQ(w->label("标签_共几页").text(), "9/4页");
  // The total equals the expected count, which proves the three ignored clicks sent nothing.
  EXPECT_EQ(allCalls().size(), calls);
  EXPECT_EQ(w->grid("交易_我的订单").cellText(1, 3), "LOGO设计 第9页");
}

// An empty answer is no answer: no orders and no counts are made up from it, the line says so.
TEST_F(TransactionsWindowTest, AnEmptyAnswerIsNoAnswer) {
  for (const char* m : kModes) fake->routerMethodText(m, "");
  gui::Window* w = open();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->grid("交易_我的订单").rowCount(), 0);
  EXPECT_TRUE(w->label("标签_提示行").visible());
  EXPECT_EQ(w->label("标签_提示行").text(), "猪八戒网暂时无法完成请求，请稍后重试");
  // The page label keeps its starting text and the stored page count stays 0.
  EXPECT_EQ(w->label("标签_共几页").text(), "共几页");
  EXPECT_EQ(gTradePageCount.get(), 0);
}

TEST_F(TransactionsWindowTest, EveryValueOfTheDemoDataShowsWhole) {
  // The demo marketplace's orders, and one more with the longest text of each code map.
  std::string demo = loadFixture("openapi/queryTrades.json");
  // The extra order goes before the last "]" in the fixture and uses the longest text of each code
  // map.
  demo.insert(demo.rfind(']'), u8R"(,{"taskId":"18601377","createtime":"1480647600000","title":"","amount":"123456.00",)"
                                u8R"("nickname":"","hostedAmount":"123456.00","taskState":"4","signIsevaluation":"1",)"
                                u8R"("signIsevaluationBuy":"1","taskSource":"4","integral":"2"})");
  for (const char* m : kModes) fake->routerMethodText(m, demo);
  gui::Window* w = open();
  ASSERT_NE(w, nullptr);
  gui::Grid& g = w->grid("交易_我的订单");
  // The fixture's orders plus the inserted one make 6 rows.
  ASSERT_EQ(g.rowCount(), 6);
  // Laying the window out at its own size is needed before clipped cells can be measured.
  w->widget()->show();  // laid out at the window's size
  gui::processEvents();
  EXPECT_EQ(clippedCells(g), Texts{});
}

TEST_F(TransactionsWindowTest, ViewCellOpensTheTaskPage) {
  gui::Window* w = open();
  ASSERT_NE(w, nullptr);
  gui::Grid& g = w->grid("交易_我的订单");
  // Column 12 is no link and the header row opens nothing; only row 2's view cell opens a page.
  g.fireCellClick(2, 12);
  g.fireCellClick(0, 13);
  g.fireCellClick(2, 13);
  EXPECT_EQ(platform->urls.opened, (Texts{"http://" + marketplaceHosts().taskHost + "/8601377"}));
}

TEST_F(TransactionsWindowTest, ExportsTwelveTitledColumnsOrEveryCellAsText) {
  gui::Window* w = open();
  ASSERT_NE(w, nullptr);
  const std::string folder = dataFolder();
  ensureDirectory(folder);
  // The queued path answers the save dialog the export will open.
  platform->dialogs.savePaths.push_back(gui::toQString(folder + "/订单.xlsx"));
  // Button 2 exports a sheet with a title row and the first 12 columns.
  w->toolbar("工具条_订单_导出").fireButtonClick(2);
  EXPECT_EQ(platform->dialogs.calls.back().text, "导出成功!");
  const auto sheet = readXlsxSheet(readWholeFile(folder + "/订单.xlsx"));
  ASSERT_TRUE(sheet.has_value());
  EXPECT_EQ(sheet->cells.at("A1"), u8"订单号");
  EXPECT_EQ(sheet->cells.at("G1"), u8"  模式 ");
  EXPECT_EQ(sheet->cells.at("L1"), u8"  结果 ");
  EXPECT_EQ(sheet->cells.at("A2"), "8562331");
  EXPECT_EQ(sheet->cells.at("L2"), u8"交易成功：全额支付");
  // No cell in column M: columns 13 and 14 are left out of the sheet.
  EXPECT_EQ(sheet->cells.count("M1") + sheet->cells.count("M2"), 0u);

  platform->dialogs.savePaths.push_back(gui::toQString(folder + "/订单.txt"));
  // Button 1 exports text, offering a "*.TXT" filter.
  w->toolbar("工具条_订单_导出").fireButtonClick(1);
  EXPECT_EQ(platform->dialogs.calls.back().filter, "*.TXT|*.TXT");
  const std::string text = readWholeFile(folder + "/订单.txt");
  // Text export writes all 14 cells of a row joined by "----", the view and empty cells included,
  // with CRLF after each row.
  EXPECT_EQ(text.substr(0, text.find("\r\n")),
            "8562331----2016-11-13 15:00:00----LOGO设计 第1页----800----老王装修----800----招标----已选稿----1----0----"
            "网站----交易成功：全额支付----查看--------");
  // The second row keeps its empty state, its raw source and its empty result.
  EXPECT_EQ(text.substr(text.find("\r\n") + 2),
            "8601377----2016-12-2 11:00:00----产品包装盒设计----1200----小鱼工作室----1200----招标--------0----0----"
            "20--------查看--------\r\n");
}

}  // namespace
