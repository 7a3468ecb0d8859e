/*
 * Loads each of the three list windows in turn and waits for its grid to fill from the fake
 * marketplace. It clicks cells in the services window and runs a search in the customers window.
 * For each window it then saves a shot and checks that no grid cell is clipped.
 */
#include <gtest/gtest.h>


#include "gui/kit.h"
#include "list_test_helpers.h"
#include "tool_fixture_helpers.h"
#include "tools/customers_window.h"
#include "tools/list_windows.h"
#include "tools/services_window.h"
#include "tools/transactions_window.h"
#include "support/shots.h"

// Pictures of the services, customers and transactions windows filled from the demo marketplace's
// replies, in <build>/shots next to the other windows' pictures.
namespace {

using ListWindowPictures = ToolTest;

TEST_F(ListWindowPictures, ServicesCustomersAndTransactions) {
  // Clears the list windows' shared globals, so state left by other tests does not change what
  // these windows show.
  resetListWindowsGlobals();
  const std::pair<const char*, const char*> windows[] = {{kServicesWindowId, "服务_表格"},
                                                         {kCustomersWindowId, "客户_表格"},
                                                         {kTransactionsWindowId, "交易_我的订单"}};
  for (const auto& [id, grid] : windows) {
    gui::Window* w = gui::Window::load(id);
    ASSERT_NE(w, nullptr) << id;
    // grid is copied into the capture because lambdas cannot capture structured bindings before
    // C++20.
    ASSERT_TRUE(waitUntil([&, grid = grid] { return w->grid(grid).rowCount() > 0; })) << id;
    if (std::string(id) == kServicesWindowId) {
      w->grid(grid).fireCellClick(2, 1);
      w->grid(grid).fireCellClick(4, 1);
    }
    if (std::string(id) == kCustomersWindowId) {
      w->edit("编辑框_搜索条件").setText("139");
      w->button("按钮_搜索").fireClick();
    }
    EXPECT_TRUE(saveShot(w->widget(), std::string("lists-") + id)) << id;
    // An empty result from clippedCells means every cell's text fits its column.
    EXPECT_EQ(clippedCells(w->grid(grid)), std::vector<std::string>{}) << id;
    w->destroy();
  }
}

}  // namespace
