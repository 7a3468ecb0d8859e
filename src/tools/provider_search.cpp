#include "tools/provider_search.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <map>
#include <memory>

#include "gui/drawn_pictures.h"
#include "gui/kit.h"
#include "marketplace/user_profile.h"
#include "tools/grid_load.h"
#include "util/threads.h"

namespace {

// One shop as the list shows it; pictures are image-list indexes (0: none).
struct ProviderRow {
  ProviderItemTexts texts;
  std::string userId;
  int picture = 0;
};

// One search's rows with the shop pictures they show. The pictures go with the results: when the
// results are dropped (a newer search, a closed window) or replaced by the next ones shown.
struct ProviderResults {
  std::vector<ProviderRow> rows;
  PictureGroup pictures;
};

// The results each open window shows (GUI thread). Emptied as the windows go, never destroyed: the
// image list may be gone before it at exit.
auto& gShownResults = *new std::map<gui::WindowHandle, std::shared_ptr<ProviderResults>>;

// The card behind a shop's figures: 134x113, the same for every item.
QImage incomeCardPicture() {
  QImage card = transparentPicture(134, 113);
  QPainter p(&card);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(0xE3, 0xE3, 0xE3));
  p.setBrush(QColor(0xFA, 0xFA, 0xFA));
  p.drawRoundedRect(QRectF(0.5, 0.5, 133, 112), 6, 6);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xFF, 0x8A, 0x00));
  p.drawRoundedRect(QRectF(1, 1, 132, 22), 5, 5);
  p.drawRect(QRectF(1, 12, 132, 11));
  p.setPen(Qt::white);
  QFont f = p.font();
  f.setPixelSize(12);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(0, 1, 134, 22), Qt::AlignCenter, QStringLiteral(u"近3月收入"));
  p.setPen(QColor(0xE3, 0xE3, 0xE3));
  p.drawLine(12, 70, 122, 70);
  return card;
}

// The card is added to the image list once and shared by every search's items; it is taken again
// only when the list no longer holds it at that index (the list was reset). GUI thread only.
int incomeCardIndex() {
  static const QImage card = incomeCardPicture();
  static int index = 0;
  if (index == 0 || gImageList.image(index).cacheKey() != card.cacheKey()) index = gImageList.addImage(card);
  return index;
}

void layOutProviderList(gui::IconList& list) {
  using gui::ElementLayout;
  list.clearElements();
  list.addElement(ElementLayout::picture({10, 5, 120, 120}));
  list.addElement(ElementLayout::text({135, 5, 540, 20}, 0xFF0000));
  list.addElement(ElementLayout::text({135, 25, 540, 20}, 255));
  list.addElement(ElementLayout::text({135, 50, 540, 20}, 0x606060));
  list.addElement(ElementLayout::value(0x808080));
  list.addElement(ElementLayout::picture({700, 2, 134, 113}, 0x808080));
  list.addElement(ElementLayout::text({715, 28, 100, 20}, 0x606060).withFormat(4));
  list.addElement(ElementLayout::text({710, 48, 120, 20}, 0x606060).withFormat(4));
  list.addElement(ElementLayout::text({710, 75, 120, 20}, 0x606060).withFormat(4));
  list.setItemSize(0, 128);
  list.redraw();
}

void showProviders(gui::Window& w, std::shared_ptr<ProviderResults> results, int cardIndex) {
  gui::IconList& list = w.iconList("查找_列表");
  list.clearItems();
  const std::vector<ProviderRow>& rows = results->rows;
  for (const ProviderRow& row : rows) {
    const int i = list.addItem();
    list.setElementPicture(i, 1, row.picture);
    list.setElementText(i, 2, row.texts.names);
    list.setElementText(i, 3, row.texts.level);
    list.setElementText(i, 4, row.texts.area);
    list.setElementText(i, 5, row.userId);
    list.setElementPicture(i, 6, cardIndex);
    list.setElementText(i, 7, row.texts.amount);
    list.setElementText(i, 8, row.texts.deals);
    list.setElementText(i, 9, row.texts.praise);
  }
  list.redraw();
  showListStatus(w, "查找_列表", ReadStatus::ok);
  w.label("标签_匹配数量").setText(providerCountText(static_cast<int>(rows.size())));
  // The items of the search before no longer show its pictures: they are let go here.
  gShownResults[w.handle()] = std::move(results);
}

void setUpProviderSearchWindow(gui::Window& w) {
  w.onCreated = [&w] {
    gui::ComboBox& kind = w.combo("组合框EX1");
    kind.addItem("店铺");
    kind.addItem("服务");
    kind.addItem("ID");
    kind.select(1);
    layOutProviderList(w.iconList("查找_列表"));
  };
  w.button("按钮EX_查找").onClick = [&w] { startProviderSearch(w); };
  w.onDestroyed = [handle = w.handle()] { gShownResults.erase(handle); };
}

}  // namespace

ProviderItemTexts providerItemTexts(const ShopSearchResult& s) {
  ProviderItemTexts t;
  t.names = s.brandname + "（登录名:" + s.nickname + "）    来自：" + s.provinceName + " " + s.cityName;
  t.level = "等级：" + s.level + "  能力值：" + s.ability;
  t.area = "服务范围：" + s.serviceArea;
  t.amount = "￥" + s.latest90DayAmount;
  t.deals = "近3月成交" + s.latest90DayNum + "笔";
  t.praise = s.goodCommentRatio + "好评";
  return t;
}

std::string providerCountText(int count) { return "共为您找到：" + std::to_string(count) + " 条结果"; }

void startProviderSearch(gui::Window& w) {
  const std::string keyword = w.edit("编辑框_查询").text();
  const int generation = w.iconList("查找_列表").beginLoad();
  const int cardIndex = incomeCardIndex();
  startThread([handle = w.handle(), keyword, generation, cardIndex] {
    std::vector<ShopSearchResult> shops;
    const ReadStatus status = searchShops(keyword, shops);
    if (status != ReadStatus::ok) {
      // The shops shown before stay; the line says why this search did not come.
      postToUi([handle, generation, status] {
        gui::Window* w = gui::findWindow(handle);
        if (w && w->iconList("查找_列表").isCurrentLoad(generation)) showListStatus(*w, "查找_列表", status, "曝光查询");
      });
      return;
    }
    auto results = std::make_shared<ProviderResults>();
    results->rows.reserve(shops.size());
    for (const ShopSearchResult& shop : shops) {
      if (workersStopRequested()) return;
      ProviderRow row;
      row.texts = providerItemTexts(shop);
      row.userId = shop.userId;
      // A picture that can't be fetched or decoded leaves the item without one.
      row.picture = results->pictures.add(fetchPicture(shop.faceUrl));
      results->rows.push_back(std::move(row));
    }
    // Results that are not shown are released with the call that brought them.
    postToUi([handle, generation, cardIndex, results = std::move(results)] {
      gui::Window* w = gui::findWindow(handle);
      if (!w || !w->iconList("查找_列表").isCurrentLoad(generation)) return;
      showProviders(*w, results, cardIndex);
    });
  });
}

void registerProviderSearchWindow() { gui::registerWindowClass(kProviderSearchWindowId, setUpProviderSearchWindow); }
