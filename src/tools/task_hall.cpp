/*
 * Builds the task hall window. It draws the item badges, lays out the task list and the category
 * grid, and loads the categories, pages of tasks and one task's detail from the open API. Each
 * load takes a token on the GUI thread (the list's or grid's load generation, or gDetailRequest)
 * and runs a fetch function and a reader on a worker thread. It then posts the parsed result back
 * through postToUi, which drops the result when its token is no longer current or its window is
 * gone. Every page load reads its filter and size from gTaskHallFilter and gTaskHallPageSize,
 * which onCreated sets before its first load.
 */
#include "tools/task_hall.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cmath>
#include <memory>

#include "gui/drawn_pictures.h"
#include "gui/kit.h"
#include "marketplace/hosts.h"
#include "marketplace/open_api.h"
#include "script/json_object.h"
#include "tools/grid_load.h"
#include "tools/paging_bar.h"
#include "util/datetime.h"
#include "util/threads.h"

SharedText gTaskHallFilter;
SharedText gTaskHallPageSize;

// Clears the filter and page size; the next hall window's onCreated sets both again before it
// loads anything.
void resetTaskHallGlobals() {
  gTaskHallFilter.reset();
  gTaskHallPageSize.reset();
}

namespace {

// Filter of the first page load, sent as catalogidtreefilter until a category is clicked;
// kPageSize is the size of every page load.
constexpr const char* kDefaultFilter = "1,2,13";
constexpr const char* kPageSize = "20";

// Returns the text paired with code, or the code itself when no pair matches; the first match
// wins. With {{"0", "议价"}, {"1", "已托管"}}, the code "1" gives "已托管" and "7" gives "7".
std::string mapped(std::string_view code, std::initializer_list<std::pair<const char*, const char*>> map) {
  for (const auto& [from, to] : map)
    if (code == from) return to;
  return std::string(code);
}

// --- Pictures of the task items --------------------------------------------------------------

QImage idBadge() {
  // Blue rounded square with a bold "Id", the badge of element 11 beside the task id.
  return textBadgePicture({.size = {48, 48},
                           .body = {2, 6, 44, 36},
                           .radius = 8,
                           .fill = QColor(11, 115, 201),
                           .text = QStringLiteral("Id"),
                           .pixelSize = 26,
                           .bold = true,
                           .textArea = {0, 6, 48, 36}});
}

// A clock face with a mark at its lower right: 0 none, 1 a green arrow, 2 a red stop sign.
QImage clockBadge(int mark) {
  QImage image = transparentPicture(32, 32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(90, 90, 90), 2.5));
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(2, 2, 26, 26));
  p.drawLine(QPointF(15, 15), QPointF(15, 7));
  p.drawLine(QPointF(15, 15), QPointF(21, 15));
  if (mark == 1) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(19, 141, 104));
    QPainterPath arrow;
    // Triangle from (18, 20) and (18, 31) to its tip at (31, 25), pointing right in the picture's
    // lower right.
    arrow.moveTo(18, 20);
    arrow.lineTo(31, 25);
    arrow.lineTo(18, 31);
    arrow.closeSubpath();
    p.drawPath(arrow);
  } else if (mark == 2) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 30, 30));
    QPolygonF octagon;
    // Eight vertices on a circle of radius 7.5 about (24.5, 24.5), starting at 22.5 degrees and 45
    // apart, so the edges lie flat at top, bottom and sides; the first vertex is about (31.43,
    // 27.37).
    for (int i = 0; i < 8; ++i) {
      const double a = (22.5 + 45.0 * i) * 3.14159265 / 180.0;
      octagon << QPointF(24.5 + 7.5 * std::cos(a), 24.5 + 7.5 * std::sin(a));
    }
    p.drawPolygon(octagon);
    p.setPen(QPen(Qt::white, 2));
    // White bar across the sign's centre.
    p.drawLine(QPointF(21, 24.5), QPointF(28, 24.5));
  }
  return image;
}

// Orange coin with a white ¥, the badge of element 15 beside the price.
QImage coinBadge() {
  QImage image = transparentPicture(28, 28);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(230, 120, 0), 2));
  p.setBrush(QColor(255, 170, 40));
  p.drawEllipse(QRectF(1.5, 1.5, 25, 25));
  QFont f = p.font();
  f.setPixelSize(18);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, 28, 28), Qt::AlignCenter, QStringLiteral(u"¥"));
  return image;
}

// Orange 投标 button, element 16 of each item; a click on it opens the detail panel.
QImage bidButton() {
  return textBadgePicture({.size = {58, 24},
                           .body = {0, 0, 58, 24},
                           .radius = 4,
                           .fill = QColor(255, 102, 0),
                           .text = QStringLiteral(u"投标"),
                           .pixelSize = 14,
                           .bold = true});
}

// The six badges of elements 11 to 16, in element order.
const std::array<QImage, 6>& itemBadges() {
  // Made on the first call and kept, so every later call returns the same six pictures that
  // badgeIndexes compares against.
  static const std::array<QImage, 6> badges = {idBadge(), clockBadge(1), clockBadge(2), clockBadge(0),
                                               coinBadge(), bidButton()};
  return badges;
}

// The badges' indexes in gImageList: added at the first load and kept, so paging through the
// hall does not add six more pictures each time. Taken again when the list no longer holds them
// there (it was emptied). GUI thread only.
std::array<int, 6> badgeIndexes() {
  // Zero stands for not yet added. An index is taken again when the picture stored at it differs
  // from its badge, and QImage compares the pictures by content.
  static std::array<int, 6> indexes{};
  for (size_t k = 0; k < indexes.size(); ++k)
    if (indexes[k] == 0 || gImageList.image(indexes[k]) != itemBadges()[k])
      indexes[k] = gImageList.addImage(itemBadges()[k]);
  return indexes;
}

QImage sidebarPicture(int w, int h) {
  // Opaque picture with a vertical gradient, lighter blue at the top and darker at the bottom.
  QImage image(w, h, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, QColor(30, 136, 229));
  g.setColorAt(1, QColor(13, 71, 161));
  p.fillRect(image.rect(), g);
  return image;
}

// --- Window ----------------------------------------------------------------------------------

void layOutTaskHall(gui::Window& w) {
  using gui::ElementLayout;
  // Elements are numbered from 1 in the order added: texts 1 to 10, then pictures 11 to 16. These
  // are the indexes that showTasks and onElementClick use.
  gui::IconList& list = w.iconList("任务_表格");
  list.clearElements();
  // Blocks from left to right, none overlapping the next and the last one ending inside the list
  // (scroll bar included): title and content; payment and price; Id; start and end; participants;
  // deadline and the bid button. Each is wide enough for an eight-digit id, a full date and time,
  // two-digit counts and a deadline in days and hours.
  list.addElement(ElementLayout::text({446, 5, 64, 20}, 255));
  list.addElement(ElementLayout::text({5, 5, 340, 20}, 0xC9730B).withFont("宋体", 12, 1));
  list.addElement(ElementLayout::text({350, 5, 56, 20}).withFont("微软雅黑", 12));
  list.addElement(ElementLayout::text({668, 5, 92, 20}));
  list.addElement(ElementLayout::text({800, 5, 100, 20}));
  // Element 6, the content, two lines high under the title.
  list.addElement(ElementLayout::text({5, 25, 340, 40}, 0x999999).withMultiLine());
  list.addElement(ElementLayout::text({368, 25, 56, 20}, 0x008AFF));
  list.addElement(ElementLayout::text({668, 25, 108, 20}));
  // Elements 9 and 10, start and end times, right of clock badges 12 and 13 at x 514.
  list.addElement(ElementLayout::text({532, 3, 130, 20}, 0x688D13));
  list.addElement(ElementLayout::text({532, 28, 130, 20}, 255));
  list.addElement(ElementLayout::picture({428, 7, 16, 16}));
  list.addElement(ElementLayout::picture({514, 5, 16, 16}));
  list.addElement(ElementLayout::picture({514, 30, 16, 16}));
  list.addElement(ElementLayout::picture({782, 7, 16, 16}));
  list.addElement(ElementLayout::picture({350, 27, 16, 16}));
  // Element 16, the bid button, the same 58 by 24 size as its picture.
  list.addElement(ElementLayout::picture({820, 28, 58, 24}));
  // Items are 70 pixels high, so content ending at y 65 fits.
  list.setItemSize(0, 70);
  list.redraw();

  gui::Grid& grid = w.grid("大类_列表");
  grid.clearColumns();
  // Column 1 has width 0: it holds a category's id out of sight while column 2 shows its name.
  grid.addColumn("", 0);
  grid.addColumn("任务分类", 170, gui::GridColumnOptions::font("宋体", 16).withTextColor(0xFFFFFF));
  grid.redraw();
}

void showTasks(gui::Window& w, const std::vector<HallTask>& tasks) {
  gui::IconList& list = w.iconList("任务_表格");
  list.clearItems();
  // Taken once per fill, so every item gets the same six picture indexes.
  const std::array<int, 6> badges = badgeIndexes();
  for (const HallTask& t : tasks) {
    const int i = list.addItem();
    list.setElementText(i, 1, t.taskId);
    list.setElementText(i, 2, t.title);
    list.setElementText(i, 3, t.bountyHost);
    // With workCount "3" and mode "招标" this shows "3参与|招标"; readHallTasks has already mapped the
    // mode.
    list.setElementText(i, 4, t.workCount + "参与|" + t.mode);
    list.setElementText(i, 5, "截止 " + t.remainTime);
    list.setElementText(i, 6, t.content);
    list.setElementText(i, 7, t.price);
    list.setElementText(i, 8, "仅剩 " + t.leftworkCount + "个投标机会");
    list.setElementText(i, 9, formatTimestamp(t.startTime));
    list.setElementText(i, 10, formatTimestamp(t.endTime));
    for (int k = 0; k < 6; ++k) list.setElementPicture(i, 11 + k, badges[k]);
  }
  list.redraw();
}

// Loads a page of tasks on a worker; a result that arrives after a newer load is dropped.
void loadTaskHallPage(gui::Window& w, const std::string& filter, const std::string& page,
                      const std::string& size) {
  // This generation is what isCurrentLoad checks when the result comes back; a later beginLoad on
  // the list makes it stale.
  const int generation = w.iconList("任务_表格").beginLoad();
  // The worker holds the window's handle and copies of the strings, never the Window reference,
  // because the window may close before the worker ends.
  startThread([handle = w.handle(), generation, filter, page, size] {
    const MarketplaceAnswer answer = fetchTasksByCategory(page, size, filter);
    std::vector<HallTask> tasks = readHallTasks(answer.text);
    postToUi([handle, generation, status = answer.status, tasks = std::move(tasks)] {
      // findWindow gives null once the window is gone, and the result is then dropped.
      gui::Window* w = gui::findWindow(handle);
      if (!w || !w->iconList("任务_表格").isCurrentLoad(generation)) return;
      // The status line is shown for every current result, ok included; items are replaced only
      // when the status is ok.
      showListStatus(*w, "任务_表格", status);
      if (status == ReadStatus::ok) showTasks(*w, tasks);
    });
  });
}

void loadHallCategories(gui::Window& w) {
  const int generation = w.grid("大类_列表").beginLoad();
  startThread([handle = w.handle(), generation] {
    // Categories load once per window, from onCreated, with parent id "0".
    const MarketplaceAnswer answer = fetchEnabledCategories("0");
    std::vector<HallCategory> categories = readHallCategories(answer.text);
    postToUi([handle, generation, status = answer.status, categories = std::move(categories)] {
      gui::Window* w = gui::findWindow(handle);
      if (!w || !w->grid("大类_列表").isCurrentLoad(generation)) return;
      // The categories' column is too narrow for a line: the one over the tasks says it.
      if (status != ReadStatus::ok) {
        showListStatus(*w, "任务_表格", status);
        return;
      }
      gui::Grid& grid = w->grid("大类_列表");
      // Rows are cleared and filled only when the status is ok.
      grid.clearRows();
      for (const HallCategory& c : categories) {
        const int r = grid.addRow();
        grid.setCellText(r, 1, c.categoryId);
        grid.setCellText(r, 2, c.categoryName);
      }
      grid.redraw();
    });
  });
}

// Codes go through the text maps (type, source, mode, guarantees) and times through
// formatTimestamp; every other field is shown as it came.
void showTaskDetail(gui::Window& w, const TaskDetail& d) {
  w.label("标签_雇主昵称").setText(d.nickname);
  w.label("标签_需求预算").setText(d.amount);
  w.label("标签_托管金额").setText(d.hostedAmount);
  w.label("标签_需求标题").setText(d.title);
  // 标签_需求号 also supplies the id that 按钮_立即投标 opens.
  w.label("标签_需求号").setText(d.taskId);
  w.edit("编辑框_需求内容").setText(d.content);
  w.label("标签_需求类型").setText(taskTypeText(d.taskType));
  w.label("标签_需求来源").setText(taskSourceText(d.taskSource));
  w.label("标签_需求来源城市").setText(d.cityName);
  w.label("标签_需求来源省").setText(d.provinceName);
  w.label("标签_任务发布时间").setText(formatTimestamp(d.createTime));
  w.label("标签_任务结束时间").setText(formatTimestamp(d.endTime));
  w.label("标签_交易模式").setText(taskModeText(d.mode));
  w.label("标签_交稿数量").setText(d.worksNum);
  w.label("标签_剩余投标数").setText(d.worksAvailableNum);
  w.label("标签_中标稿件数量").setText(d.succeedNum);
  w.label("标签_可投标的数量").setText(d.worksLimit);
  w.label("标签_雇主保障").setText(guaranteeText(d.securities));
  w.label("标签_是否通过实名认证").setText(d.realNameAuth);
  w.label("标签_是否通过手机认证").setText(d.cellPhoneAuth);
}

// Only the detail asked last is shown; touched on the GUI thread only.
int gDetailRequest = 0;

void loadTaskDetail(gui::Window& w, const std::string& taskId) {
  // Each call takes a larger number, and a result is shown only while its number is still the last
  // one taken. Quick clicks on several tasks therefore end with the last task's detail.
  const int request = ++gDetailRequest;
  startThread([handle = w.handle(), request, taskId] {
    const MarketplaceAnswer answer = fetchBiddingTask(taskId);
    TaskDetail detail = readTaskDetail(answer.text);
    postToUi([handle, request, status = answer.status, detail = std::move(detail)] {
      gui::Window* w = gui::findWindow(handle);
      if (!w || request != gDetailRequest) return;
      if (status == ReadStatus::ok) {
        showTaskDetail(*w, detail);
        return;
      }
      // No details to show: the panel goes again and the line says why.
      w->frame("任务_详情").setVisible(false);
      showListStatus(*w, "任务_表格", status);
    });
  });
}

void setUpTaskHallWindow(gui::Window& w) {
  w.onCreated = [&w] {
    gui::Picture& sidebar = w.picture("图片框EX1");
    // The sidebar picture is drawn to the picture box's current size.
    sidebar.setPictureImage(sidebarPicture(sidebar.width(), sidebar.height()));
    // Layout must come before the first page load, because showTasks fills elements by index; the
    // globals are set before the load that reads them.
    layOutTaskHall(w);
    gTaskHallPageSize.set(kPageSize);
    gTaskHallFilter.set(kDefaultFilter);
    loadTaskHallPage(w, gTaskHallFilter.get(), "1", gTaskHallPageSize.get());
    loadHallCategories(w);
  };
  w.grid("大类_列表").onCellClick = [&w](int row, int) {
    if (row == 0) return;
    gui::Grid& grid = w.grid("大类_列表");
    // Column 2 gives the top title, and column 1 gives the id that becomes the new filter; the
    // list goes back to page 1.
    w.label("标签_顶部标题").setText("需求大厅>" + grid.cellText(row, 2));
    gTaskHallFilter.set(grid.cellText(row, 1));
    loadTaskHallPage(w, gTaskHallFilter.get(), "1", gTaskHallPageSize.get());
  };
  w.iconList("任务_表格").onElementClick = [&w](int item, int element) {
    // Only element 16, the bid button, opens the detail. The task id is read from element 1 of the
    // clicked item.
    if (item == 0 || element != 16) return;
    w.frame("任务_详情").setVisible(true);
    loadTaskDetail(w, w.iconList("任务_表格").elementText(item, 1));
  };
  w.button("按钮_关闭隐藏").onClick = [&w] { w.frame("任务_详情").setVisible(false); };
  w.button("按钮_立即投标").onClick = [&w] {
    // Opens the task's page on the task host with the id the last showTaskDetail put in 标签_需求号.
    gui::platform().urls->open(marketplaceUrl(HostRole::task, "/" + w.label("标签_需求号").text()));
  };
  // The paging bar passes only the page; filter and size come from the globals, so paging stays
  // within the clicked category.
  attachTaskHallPagingBar(w, [&w](const std::string& page) {
    loadTaskHallPage(w, gTaskHallFilter.get(), page, gTaskHallPageSize.get());
  });
}

}  // namespace

// Enabled child categories of parentId, sent as the data parameter.
MarketplaceAnswer fetchEnabledCategories(std::string_view parentId) {
  return callOpenApi(openapi::kGetEnabledChildrenById, {{"data", std::string(parentId)}});
}

// One page of tasks: page and size are decimal texts such as "1" and "20", and filter goes as
// catalogidtreefilter.
MarketplaceAnswer fetchTasksByCategory(std::string_view page, std::string_view size, std::string_view filter) {
  return callOpenApi(openapi::kSearchByCategoryId, {{"page", std::string(page)},
                                                    {"size", std::string(size)},
                                                    {"catalogidtreefilter", std::string(filter)}});
}

MarketplaceAnswer fetchBiddingTask(std::string_view taskId) {
  return callOpenApi(openapi::kGetBiddingTask, {{"data", std::string(taskId)}});
}

// A parse failure gives an empty vector. Entries are read by path, such as
// "categoryInfoList[0].categoryId" for the first.
std::vector<HallCategory> readHallCategories(std::string_view answer) {
  std::vector<HallCategory> out;
  JsonObject json;
  if (!json.parse(answer)) return out;
  const int n = json.getArrayLength("categoryInfoList");
  for (int i = 0; i < n; ++i) {
    const std::string at = "categoryInfoList[" + std::to_string(i) + "].";
    out.push_back({json.getValueByPath(at + "categoryId"), json.getValueByPath(at + "categoryName")});
  }
  return out;
}

// A parse failure gives an empty vector; otherwise fields come from paths such as
// "tradeExtInfoList[2].price".
std::vector<HallTask> readHallTasks(std::string_view answer) {
  std::vector<HallTask> out;
  JsonObject json;
  if (!json.parse(answer)) return out;
  const int n = json.getArrayLength("tradeExtInfoList");
  out.reserve(n);
  for (int i = 0; i < n; ++i) {
    const std::string at = "tradeExtInfoList[" + std::to_string(i) + "].";
    auto get = [&](const char* key) { return json.getValueByPath(at + key); };
    HallTask t;
    t.title = get("title");
    t.taskId = get("taskId");
    t.mode = taskModeText(get("mode"));
    t.startTime = get("startTime");
    t.endTime = get("endTime");
    t.remainTime = get("remainTime");
    t.content = get("content");
    t.price = get("price");
    // Only the exact text "0" is replaced; "0.00" stays as it is.
    if (t.price == "0") t.price = "可议价";
    t.bountyHost = mapped(get("bountyHost"), {{"0", "议价"}, {"1", "已托管"}});
    t.workCount = get("workCount");
    t.leftworkCount = get("leftworkCount");
    out.push_back(std::move(t));
  }
  return out;
}

TaskDetail readTaskDetail(std::string_view answer) {
  TaskDetail d;
  JsonObject json;
  // Reads top-level keys; a parse failure returns every field empty.
  if (!json.parse(answer)) return d;
  auto get = [&](const char* key) { return json.getValueByPath(key); };
  d.taskId = get("taskId");
  d.title = get("title");
  d.content = get("content");
  d.nickname = get("nickname");
  d.amount = get("amount");
  d.hostedAmount = get("hostedAmount");
  d.cityName = get("cityName");
  d.provinceName = get("provinceName");
  d.taskSource = get("taskSource");
  d.taskType = get("taskType");
  d.mode = get("mode");
  d.createTime = get("createTime");
  d.endTime = get("endTime");
  d.worksNum = get("worksNum");
  d.worksAvailableNum = get("worksAvailableNum");
  d.succeedNum = get("succeedNum");
  d.securities = get("securities");
  d.realNameAuth = get("realNameAuth");
  d.cellPhoneAuth = get("cellPhoneAuth");
  d.worksLimit = get("worksLimit");
  return d;
}

std::string taskSourceText(std::string_view code) {
  return mapped(code, {{"0", "网站"},
                       {"1", "猪八戒手机客户端"},
                       {"2", "跑得快"},
                       {"3", "蜜桃"},
                       {"4", "猪八戒威客客户端"},
                       {"5", "快活"},
                       {"6", "微信服务号"},
                       {"7", "触屏版"},
                       {"8", "买家客户端"},
                       {"20", "天蓬网"}});
}

std::string taskModeText(std::string_view code) {
  return mapped(code, {{"10", "悬赏"}, {"11", "购买服务"}, {"12", "雇佣"}, {"13", "招标"}});
}

std::string taskTypeText(std::string_view code) {
  return mapped(code, {{"0", "猪八戒网"}, {"1", "天蓬网"}, {"2", "产业园订单"}});
}

std::string guaranteeText(std::string_view securities) {
  static constexpr const char* kTexts[] = {"保证完成 ", "保证原创", "免费修改", "保证维护", "保证源码", "保证推广效果"};
  std::string out;
  // Each code from 1 to 6 counts when its digit appears anywhere in securities. Its text goes in
  // front of the texts found before, so higher codes come first: "1,3" gives kTexts[2] followed by
  // kTexts[0].
  for (int code = 1; code <= 6; ++code)
    if (securities.find(static_cast<char>('0' + code)) != std::string_view::npos) out = kTexts[code - 1] + out;
  return out.empty() ? "无特殊要求" : out;
}

// Binds setUpTaskHallWindow to kTaskHallWindowId; registerToolWindows calls this.
void registerTaskHallWindow() { gui::registerWindowClass(kTaskHallWindowId, setUpTaskHallWindow); }
