#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "gui/image_list.h"
#include "gui/kit.h"
#include "marketplace/shop_readers.h"
#include "tool_fixture_helpers.h"
#include "tools/provider_search.h"
#include "util/encoding.h"

namespace {

class ProviderSearchTest : public ToolTest {
 protected:
  gui::Window& open() {
    gui::Window* w = gui::Window::load(kProviderSearchWindowId);
    EXPECT_NE(w, nullptr);
    return *w;
  }
  static std::string shopJson(int n, const std::string& face = "") {
    std::string list;
    for (int i = 0; i < n; ++i) {
      if (i) list += ",";
      list += R"({"brandname":"shop)" + std::to_string(i) + R"(","userId":)" + std::to_string(100 + i) +
              R"(,"ability":"A","face":")" + face + R"(","latest_90_day_num":1,"latest_90_day_amount":"1.00",)"
              R"("provinceName":"","cityName":"","nickname":"n","goodCommentRation_all":"99%","serviceArea":"x"})";
    }
    return R"({"status":0,"data":{"list":[)" + list + "]}}";
  }
};

TEST_F(ProviderSearchTest, SearchFillsItemsFromTheShopSearch) {
  gui::Window& w = open();
  EXPECT_EQ(w.combo("组合框EX1").itemCount(), 3);
  w.combo("组合框EX1").select(3);  // "ID": the search does not read it
  w.edit("编辑框_查询").setText("logo设计");
  w.button("按钮EX_查找").fireClick();
  gui::IconList& list = w.iconList("查找_列表");
  ASSERT_TRUE(waitUntil([&] { return !w.label("标签_匹配数量").text().empty(); }));

  const auto posts = fake->requestsTo("mobile", "/shop/asyShopList");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].body, buildShopSearchBody("logo设计"));

  EXPECT_EQ(w.label("标签_匹配数量").text(), "共为您找到：3 条结果");
  ASSERT_EQ(list.itemCount(), 3);
  EXPECT_EQ(list.elementText(1, 2), "青竹设计（登录名:qingzhu_design）    来自：重庆 渝北区");
  EXPECT_EQ(list.elementText(1, 3), "等级：五钻  能力值：五钻");
  EXPECT_EQ(list.elementText(1, 4), "服务范围：LOGO设计 VI设计 包装设计");
  EXPECT_EQ(list.elementText(1, 5), "20461234");
  EXPECT_EQ(list.elementText(1, 7), "￥52300.00");
  EXPECT_EQ(list.elementText(1, 8), "近3月成交86笔");
  EXPECT_EQ(list.elementText(1, 9), "99.8%好评");
  // The shop picture comes from its address; a shop without one has none. Every item shows the card.
  EXPECT_GT(list.elementPicture(1, 1), 0);
  EXPECT_EQ(list.elementPicture(3, 1), 0);
  EXPECT_GT(list.elementPicture(3, 6), 0);
  EXPECT_EQ(list.elementPicture(1, 6), list.elementPicture(3, 6));
  EXPECT_EQ(fake->requestsTo("avatar").size(), 2u);
}

TEST_F(ProviderSearchTest, ShopWithoutRegionAndEmptyKeyword) {
  fake->route("mobile", "POST", "/shop/asyShopList",
              [](const RecordedRequest&) { return FakeResponse::text(shopJson(10), "application/json"); });
  gui::Window& w = open();
  w.button("按钮EX_查找").fireClick();  // the empty keyword is searched as it is
  ASSERT_TRUE(waitUntil([&] { return w.iconList("查找_列表").itemCount() == 10; }));
  EXPECT_EQ(w.label("标签_匹配数量").text(), "共为您找到：10 条结果");
  EXPECT_EQ(w.iconList("查找_列表").elementText(1, 2), "shop0（登录名:n）    来自： ");
  EXPECT_EQ(fake->requestsTo("mobile", "/shop/asyShopList").at(0).body, buildShopSearchBody(""));
}

// Searching again reuses the card picture rather than adding another copy to the image list.
TEST_F(ProviderSearchTest, RepeatedSearchesShareOneCard) {
  std::atomic<int> shops = 2;
  fake->route("mobile", "POST", "/shop/asyShopList",
              [&](const RecordedRequest&) { return FakeResponse::text(shopJson(shops.load()), "application/json"); });
  gui::Window& w = open();
  gui::IconList& list = w.iconList("查找_列表");
  w.button("按钮EX_查找").fireClick();
  ASSERT_TRUE(waitUntil([&] { return list.itemCount() == 2; }));
  const int card = list.elementPicture(1, 6);
  const int pictures = gImageList.count();
  shops = 4;
  w.button("按钮EX_查找").fireClick();
  ASSERT_TRUE(waitUntil([&] { return list.itemCount() == 4; }));
  EXPECT_GT(card, 0);
  EXPECT_EQ(list.elementPicture(4, 6), card);
  EXPECT_EQ(gImageList.count(), pictures);
}

// Each search decodes its shops' pictures into the image list: they stay only while their results
// are shown, and a search whose results came too late keeps none.
TEST_F(ProviderSearchTest, OnlyThePicturesOfTheShownResultsStay) {
  const std::string face = "http://" + fake->host("avatar") + "/avatar/13467890/middle.png";
  fake->route("mobile", "POST", "/shop/asyShopList", [face](const RecordedRequest& r) {
    const bool slow = r.body.find("keyword=slow") != std::string::npos;
    FakeResponse reply = FakeResponse::text(shopJson(slow ? 7 : 3, face), "application/json");
    if (slow) reply.delay = std::chrono::milliseconds(400);
    return reply;
  });
  const int before = gImageList.count();
  gui::Window& w = open();
  gui::IconList& list = w.iconList("查找_列表");
  const auto search = [&](const char* keyword) {
    w.edit("编辑框_查询").setText(keyword);
    w.button("按钮EX_查找").fireClick();
  };
  search("logo");
  ASSERT_TRUE(waitUntil([&] { return list.itemCount() == 3 && list.elementPicture(3, 1) != 0; }));
  const int shown = gImageList.count();
  EXPECT_GE(shown, before + 3);
  for (int i = 0; i < 5; ++i) {
    list.clearItems();
    search("logo");
    ASSERT_TRUE(waitUntil([&] { return list.itemCount() == 3; }));
    EXPECT_EQ(gImageList.count(), shown);
  }
  // The slow search is overtaken by a quick one: its seven pictures must go when its result is dropped.
  search("slow");
  search("logo");
  ASSERT_TRUE(waitUntil([&] { return fake->requestsTo("avatar").size() == 6 * 3 + 7 + 3; }));
  gui::waitProcessingEvents(200);
  EXPECT_EQ(list.itemCount(), 3);
  EXPECT_EQ(gImageList.count(), shown);
  // Closing the window lets go of the pictures it showed.
  w.requestClose();
  ASSERT_EQ(gui::findWindowById(kProviderSearchWindowId), nullptr);
  EXPECT_EQ(gImageList.count(), shown - 3);
}

// An answer that is no search result (a busy page) is not "0 results": the shops found before stay
// and the line over them says the search did not come.
TEST_F(ProviderSearchTest, AnAnswerThatIsNoResultKeepsTheShopsAndSaysSo) {
  gui::Window& w = open();
  w.button("按钮EX_查找").fireClick();
  ASSERT_TRUE(waitUntil([&] { return w.iconList("查找_列表").itemCount() == 3; }));
  fake->route("mobile", "POST", "/shop/asyShopList",
              [](const RecordedRequest&) { return FakeResponse::text("<html>busy</html>"); });
  w.button("按钮EX_查找").fireClick();
  gui::Label& line = w.label("标签_提示行");
  ASSERT_TRUE(waitUntil([&] { return line.visible(); }));
  EXPECT_EQ(line.text(), "猪八戒网暂时无法完成请求，请稍后重试");
  EXPECT_EQ(w.iconList("查找_列表").itemCount(), 3);
  EXPECT_EQ(w.label("标签_匹配数量").text(), "共为您找到：3 条结果");
}

// A slow first search that ends after a quick second one must not replace the second one's items.
TEST_F(ProviderSearchTest, LateResultOfAnOlderSearchIsDropped) {
  fake->route("mobile", "POST", "/shop/asyShopList", [](const RecordedRequest& r) {
    const bool slow = r.body.find("keyword=slow") != std::string::npos;
    FakeResponse reply = FakeResponse::text(shopJson(slow ? 7 : 2), "application/json");
    if (slow) reply.delay = std::chrono::milliseconds(600);
    return reply;
  });
  gui::Window& w = open();
  w.edit("编辑框_查询").setText("slow");
  w.button("按钮EX_查找").fireClick();
  w.edit("编辑框_查询").setText("fast");
  w.button("按钮EX_查找").fireClick();
  ASSERT_TRUE(waitUntil([&] { return fake->requestsTo("mobile", "/shop/asyShopList").size() == 2; }));
  gui::waitProcessingEvents(1200);
  EXPECT_EQ(w.iconList("查找_列表").itemCount(), 2);
  EXPECT_EQ(w.label("标签_匹配数量").text(), "共为您找到：2 条结果");
}

}  // namespace
