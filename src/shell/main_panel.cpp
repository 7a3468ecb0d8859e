#include "shell/main_panel.h"

#include <QWidget>
#include <cmath>

#include "gui/grid.h"
#include "gui/icon_list.h"
#include "gui/list_line.h"
#include "gui/platform.h"
#include "gui/program_loop.h"
#include "gui/title_bar.h"
#include "gui/ui_thread.h"
#include "gui/window.h"
#include "marketplace/hosts.h"
#include "marketplace/panel_readers.h"
#include "marketplace/shop_readers.h"
#include "marketplace/user_profile.h"
#include "marketplace/web_client.h"
#include "shell/chat_refresh.h"
#include "shell/chat_window.h"
#include "shell/edge_hide.h"
#include "shell/login_window.h"
#include "shell/panel_pictures.h"
#include "shell/reminder_settings.h"
#include "shell/reminder_settings_window.h"
#include "shell/session_services.h"
#include "shell/toast.h"
#include "shell/tray.h"
#include "tools/competitor_lookup.h"
#include "tools/provider_search.h"
#include "util/threads.h"

namespace {

gui::ElementLayout element(int kind, QRect rect, long long color = -1) {
  gui::ElementLayout e;
  e.kind = kind;
  e.rect = rect;
  e.color = color;
  return e;
}

void openUrl(const std::string& url) {
  if (gui::UrlOpener* opener = gui::platform().urls) opener->open(url);
}

// Hides the panel, or minimises it where there is no tray icon to bring it back from.
void putPanelAway(gui::Window& p) {
  if (trayIconShown())
    p.hide();
  else
    p.minimize();
}

// Without a notification area nothing brings a hidden panel back, and a tool window has no taskbar
// entry either: the panel becomes an ordinary window, so a minimised panel waits in the taskbar.
void keepReachableWithoutTray(gui::Window& p) {
  QWidget* w = p.widget();
  const QPoint place = w->pos();
  w->setWindowFlags((w->windowFlags() & ~Qt::WindowType_Mask) | Qt::Window);
  w->move(place);
}

void layoutChatList(gui::IconList& list) {
  list.clearElements();
  list.addElement(element(1, QRect(10, 10, 40, 40)));
  // The nickname shares the first line with the time of the last message, the message the second
  // with the badge, as chat programs show them: the time may come with seconds
  // ("2026-12-12 23:05:41", 128 px in the tests' fonts), and the message gets most of a line.
  list.addElement(element(0, QRect(60, 10, 93, 20), 255));
  list.addElement(element(0, QRect(60, 32, 204, 20), 0x606060));
  gui::ElementLayout time = element(1, QRect(155, 10, 130, 20), 0x808080);
  time.align = 2;
  list.addElement(time);
  list.addElement(element(1, QRect(265, 32, 20, 20), 0x808080));
  for (int i = 0; i < 3; ++i) list.addElement(element(1, QRect(0, 0, 0, 0), 0x808080));
  list.setItemSize(0, 60);
  list.redraw();
}

void layoutTaskList(gui::IconList& list) {
  list.clearElements();
  list.addElement(element(1, QRect(2, 2, 16, 16)));
  list.addElement(element(0, QRect(20, 7, 230, 20)));
  // The description starts under the title (placed over its last 7 pixels, the two ran into each
  // other) and stops short of the badges at the right.
  gui::ElementLayout description = element(0, QRect(4, 27, 211, 33), 0x808080);
  description.flag = 1;
  description.multiLine = true;
  list.addElement(description);
  gui::ElementLayout reward = element(0, QRect(4, 60, 100, 25), 255);
  reward.format = 4;
  list.addElement(reward);
  gui::ElementLayout remaining = element(0, QRect(90, 60, 66, 25), 0xFF0000);
  remaining.format = 4;
  list.addElement(remaining);
  gui::ElementLayout bid = element(1, QRect(215, 30, 58, 24), 255);
  bid.format = 4;
  list.addElement(bid);
  list.addElement(element(1, QRect(0, 0, 0, 0), 0xFF0000));
  gui::ElementLayout who = element(1, QRect(215, 55, 58, 24), 255);
  who.format = 4;
  list.addElement(who);
  list.setItemSize(0, 88);
  list.redraw();
}

void layoutFollowList(gui::IconList& list) {
  list.clearElements();
  list.addElement(element(1, QRect(2, 2, 45, 45)));
  list.addElement(element(0, QRect(50, 2, 180, 20), 255));
  list.addElement(element(1, QRect(215, 2, 69, 20), 0x606060));
  list.addElement(element(0, QRect(50, 22, 200, 20), 0x606060));
  list.addElement(element(0, QRect(50, 38, 234, 20), 0x606060));
  list.addElement(element(1, QRect(0, 0, 0, 0), 0x808080));
  list.addElement(element(1, QRect(0, 0, 0, 0), 0x808080));
  list.setItemSize(0, 60);
  list.redraw();
}

void layoutVisitorGrid(gui::Grid& grid) {
  grid.clearColumns();
  gui::GridColumnOptions timeColumn;
  timeColumn.fontName = "宋体";
  timeColumn.fontSize = 9;
  grid.addColumn("访问时间", 136, timeColumn);
  grid.addColumn("用户名", 70);
  grid.addColumn("来自", 56);
  grid.addColumn("页面名称", 0);
  grid.addColumn("页面地址", 0);
  gui::GridColumnOptions eye;
  eye.picture = true;
  eye.pictureWidth = 20;
  eye.pictureHeight = 20;
  grid.addColumn("查", 20, eye);
  grid.redraw();
}

// After a login without a web session the chat, follows and visitors tabs would only be sent to
// the marketplace's login page: each says in its line that it needs a password login instead, and
// their tool bars and the duty switch, which need the session too, are not offered.
void showWebSessionNotices(gui::Window& p) {
  for (const char* name : {"工具条_聊天", "聊天_列表", "工具条_关注", "关注_列表", "访客_表格", "选择框_上班打卡"})
    p.control(name).setVisible(false);
  for (const PanelTab& tab : kWebSessionTabs) showTabLine(p, tab, ReadStatus::noWebSession);
}

void selectTab(gui::Window& p, const char* button, int page, bool firstTab) {
  gui::Control& b = p.control(button);
  gui::Picture& arrow = p.picture("图片框_箭头");
  arrow.move(tabArrowLeft(b.left(), b.width(), arrow.width(), firstTab), arrow.top());
  p.pages("选择夹EX1").selectPage(page);
}

void loadVisitors(gui::Window& p) {
  gui::Grid& grid = p.grid("访客_表格");
  const int generation = grid.beginLoad();
  const gui::WindowHandle handle = p.handle();
  startThread([handle, generation] {
    LiveVisitors visitors;
    const ReadStatus status = readLiveVisitors(true, visitors);
    postToUi([handle, generation, status, visitors = std::move(visitors)] {
      gui::Window* w = gui::findWindow(handle);
      if (!w) return;
      gui::Grid& g = w->grid("访客_表格");
      if (!g.isCurrentLoad(generation)) return;
      showTabLine(*w, kVisitorTab, status);
      if (status != ReadStatus::ok) return;  // the visitors shown before stay
      g.clearRows();
      const int eye = eyeIconIndex();
      for (const VisitorRow& v : visitors.rows) {
        const int row = g.addRow();
        g.setCellText(row, 1, v.visitTime);
        g.setCellText(row, 2, v.visitInfo);
        g.setCellText(row, 3, v.position);
        g.setCellText(row, 4, v.pageName);
        g.setCellText(row, 5, v.pageUrl);
        g.setCellPicture(row, 6, eye);
      }
      g.redraw();
    });
  });
}

void loadFollowList(gui::Window& p, int kind) {
  p.picture("滚动图_任务").setVisible(true);
  gui::IconList& list = p.iconList("关注_列表");
  const int generation = list.beginLoad();
  const unsigned pictureLoad = gFollowListPictures.beginLoad();
  const gui::WindowHandle handle = p.handle();
  startThread([handle, generation, pictureLoad, kind] {
    std::vector<FavouriteEntry> entries;
    const ReadStatus status = readFavourites(kind, entries);
    struct Row {
      FavouriteEntry entry;
      int avatar;
      int service;
    };
    std::vector<Row> rows;
    for (FavouriteEntry& e : entries) {
      if (workersStopRequested()) break;
      const int avatar = gFollowListPictures.index(e.avatarUrl, pictureLoad);
      const int service = gFollowListPictures.index(e.servicePictureUrl, pictureLoad);
      rows.push_back({std::move(e), avatar, service});
    }
    postToUi([handle, generation, pictureLoad, status, rows = std::move(rows)] {
      gui::Window* w = gui::findWindow(handle);
      if (!w || !w->iconList("关注_列表").isCurrentLoad(generation)) {
        gFollowListPictures.dropped();
        return;
      }
      w->picture("滚动图_任务").setVisible(false);
      showTabLine(*w, kFollowTab, status);
      if (status != ReadStatus::ok) return;  // the follows shown before stay, with their pictures
      gui::IconList& l = w->iconList("关注_列表");
      l.clearItems();
      for (const Row& r : rows) {
        const int item = l.addItem();
        l.setElementPicture(item, 1, r.avatar);
        l.setElementText(item, 2, r.entry.nickname);
        l.setElementPicture(item, 3, r.service);
        l.setElementText(item, 4, r.entry.serviceText);
        l.setElementText(item, 5, r.entry.info);
        l.setElementText(item, 6, r.entry.uid);
        l.setElementText(item, 7, r.entry.link);
      }
      l.redraw();
      gFollowListPictures.shown(pictureLoad);
    });
  });
}

void openVisitorHome(const std::string& userName) {
  startThread([userName] {
    const std::string id = lookupServicerId(userName);
    if (id.empty()) return;
    const std::string url = marketplaceUrl(HostRole::home, "/" + id);
    postToUi([url] { openUrl(url); });
  });
}

void updateSearchButton(gui::Window& p) {
  const bool hasText = !p.edit("编辑框_查询").text().empty();
  p.button("按钮_查找").setPictureBytes(hasText ? clearIconPng() : searchIconPng());
}

gui::Window* openProviderSearch() {
  gui::Window* w = gui::findWindowById("ProviderSearchWindow");
  if (w) return w;
  if (!gui::loadWindowDefinition("ProviderSearchWindow")) return nullptr;
  return gui::Window::load("ProviderSearchWindow");
}

void showDutyState(gui::CheckBox& box, bool on) {
  box.setChecked(on);
  box.setText(on ? "上班中" : "已下班");
}

// The box shows the state asked for at once; a switch the marketplace did not make puts it back
// and says so.
void switchDuty(gui::Window& p) {
  gui::CheckBox& box = p.checkBox("选择框_上班打卡");
  const bool on = box.checked();
  showDutyState(box, on);
  startThread([on, handle = p.handle()] {
    const MarketplaceAnswer answer = on ? goOnDuty() : goOffDuty();
    postToUi([on, handle, answer] {
      if (gui::Window* w = gui::findWindow(handle)) showDutySwitchResult(*w, on, answer, true);
    });
  });
}

// The tray menu's 退出. It runs once the handler that asked for it has returned: the tray icon
// (or the button) whose handler that is must not be deleted under its own event handling.
void exitProgram(gui::Window& p) {
  static const char* const kOrder[] = {
      "ToastWindow",           "ProviderSearchWindow",   "ChatWindow",
      "TaskHallWindow",        "ServicesWindow",         "CustomersWindow",
      "CompetitorLookupWindow", "ReminderSettingsWindow", "TaskReminderWindow",
      "LoginWindow"};
  for (const char* id : kOrder)
    if (gui::Window* w = gui::findWindowById(id)) w->destroy();
  killWindowTimer(p.handle(), gTimerIds.chatPollTimerId);
  removeTrayIcon();
  gui::endProgram(0);
}

void exitProgramLater(gui::Window& p) {
  postToUi([h = p.handle()] {
    if (gui::Window* w = gui::findWindow(h)) exitProgram(*w);
  });
}

// The app-centre buttons and the window each one opens (empty: none).
struct AppButton {
  const char* name;
  const char* windowId;
};
constexpr AppButton kAppButtons[] = {
    {"主菜单_历史客户", "CustomersWindow"},     {"主菜单_案例管理", ""},
    {"主菜单_我的服务", "ServicesWindow"},      {"主菜单_任务大厅", "TaskHallWindow"},
    {"主菜单_任务提醒", "ReminderSettingsWindow"}, {"主菜单_照妖镜", "CompetitorLookupWindow"},
    {"主菜单_店铺访客", ""},                     {"主菜单_评价管理", ""},
    {"主菜单_交易管理", "TransactionsWindow"},  {"主菜单_合同管理", ""},
    {"主菜单_曝光查询", "ProviderSearchWindow"}, {"主菜单_数据分析", ""},
    {"主菜单_报价插件", "QuotationWindow"},     {"主菜单_协同办公", ""},
};

void setUpMainPanel(gui::Window& p) {
  p.onCreated = [&p] {
    openToolWindow("TaskReminderWindow");
    loadWatchList();
    p.pages("选择夹EX1").selectPage(1);
    // Layout.
    const PanelPlace home = mainPanelHomePlace(gui::screenWidth(), p.width());
    p.move(home.left, home.top);
    layoutChatList(p.iconList("聊天_列表"));
    layoutTaskList(p.iconList("任务_列表"));
    layoutFollowList(p.iconList("关注_列表"));
    layoutVisitorGrid(p.grid("访客_表格"));
    newMessageBadgeIndex();
    updateSearchButton(p);
    if (gNoWebSession.get()) showWebSessionNotices(p);
    if (!installTrayIcon(p)) keepReachableWithoutTray(p);
    startSessionServices(p);
  };
  // With a tray the close button hides the panel; without one nothing could bring it back, and
  // nothing else offers 退出, so it ends the program.
  p.onMayClose = [&p] {
    if (trayIconShown())
      p.hide();
    else
      exitProgramLater(p);
    return false;
  };
  p.onDestroyed = [] { removeTrayIcon(); };

  auto* edges = new EdgeHider(p.widget());  // the panel widget's child
  p.timer("时钟_窗口收缩").onTick = [edges] { edges->step(gui::cursorPosition(), gui::screenWidth()); };
  p.titleBar("窗口EX1").onButton = [&p](int button) {
    p.timer("时钟_窗口收缩").setInterval(0);
    if (button == 2) putPanelAway(p);
  };

  p.control("超级按钮_聊天").onClick = [&p] { selectTab(p, "超级按钮_聊天", 1, true); };
  p.control("超级按钮_任务").onClick = [&p] { selectTab(p, "超级按钮_任务", 2, false); };
  p.control("超级按钮_关注").onClick = [&p] { selectTab(p, "超级按钮_关注", 3, false); };
  p.control("超级按钮_访客").onClick = [&p] {
    selectTab(p, "超级按钮_访客", 4, false);
    loadVisitors(p);
  };
  p.control("主菜单_关注粉丝").onClick = [&p] { selectTab(p, "超级按钮_任务", 2, false); };

  p.toolbar("工具条_聊天").onButtonClick = [](int button) {
    if (button != 0) startChatPoll();
  };
  p.toolbar("工具条_任务").onButtonClick = [&p](int button) {
    gui::Toolbar& bar = p.toolbar("工具条_任务");
    if (button == 1) {
      bar.setButtonSelected(1);
      startWatchedTaskListFill();
    } else if (button == 2) {
      bar.setButtonSelected(2);
      openToolWindow("ReminderSettingsWindow");
    }
  };
  p.toolbar("工具条_关注").onButtonClick = [&p](int button) {
    if (button == 0) return;
    loadFollowList(p, button);
    p.toolbar("工具条_关注").setButtonSelected(button);
  };
  p.iconList("聊天_列表").onElementClick = [&p](int item, int) { openChatFromList(p, item); };
  p.iconList("关注_列表").onElementClick = [&p](int item, int element) {
    if (item != 0 && (element == 0 || element == 1))
      openUrl(p.iconList("关注_列表").elementText(item, 7));
  };
  p.grid("访客_表格").onCellClick = [&p](int row, int column) {
    if (row != 0 && column == 6) openVisitorHome(p.grid("访客_表格").cellText(row, 2));
  };
  p.iconList("任务_列表").onElementClick = [&p](int item, int element) {
    // The bid badge opens the task; the 看谁参与 badge looks up who takes part in it.
    if (item == 0) return;
    const std::string link = p.iconList("任务_列表").elementText(item, 7);
    if (element == 6) {
      openUrl(link);
    } else if (element == 8) {
      showCompetitorLookupWindow();
      lookUpCompetitors(link);
    }
  };

  gui::EditBox& search = p.edit("编辑框_查询");
  search.onTextChanged = [&p] { updateSearchButton(p); };
  search.onFocus = [&p](bool gained) {
    if (!gained) updateSearchButton(p);
  };
  search.onKeyDown = [&p](int key) {
    const std::string text = p.edit("编辑框_查询").text();
    if (key != 13 || text.empty()) return;
    if (gui::Window* w = openProviderSearch()) {
      if (gui::EditBox* box = w->find<gui::EditBox>("编辑框_查询")) box->setText(text);
      startProviderSearch(*w);
    }
  };
  p.button("按钮_查找").onClick = [&p] {
    if (p.button("按钮_查找").pictureBytes() == clearIconPng())
      p.edit("编辑框_查询").setText("");
    else
      openProviderSearch();
  };

  p.button("超级按钮_主页").onClick = [] {
    openUrl(marketplaceUrl(HostRole::home, "/" + gUserProfile.get().userId));
  };
  p.button("超级按钮_主页").onHover = [&p](int x, int y) {
    p.balloon("气球提示框1").showTip("我的个人主页", x, y);
  };
  p.button("超级按钮_店铺").onClick = [] { openUrl(gUserProfile.get().shopLink); };
  p.button("超级按钮_钱包").onClick = [] {
    openUrl(marketplaceUrl(HostRole::wallet, "/enterprise-web/my/home.htm"));
  };
  p.checkBox("选择框_上班打卡").onClick = [&p] { switchDuty(p); };

  gui::Toolbar& bottom = p.toolbar("工具条_底部");
  bottom.onButtonHover = [&p](int button, int x, int y) {
    if (button == 1) p.balloon("气球提示框1").showTip("应用中心", x, y);
    if (button == 2) p.balloon("气球提示框1").showTip("设置", x, y);
  };
  bottom.onButtonClick = [&p](int button) {
    gui::Toolbar& bar = p.toolbar("工具条_底部");
    if (button == 1) {
      bar.setButtonSelected(1);
      p.pages("选择夹EX1").selectPage(5);
    } else if (button == 2) {
      bar.setButtonSelected(2);
      p.popupMenu("设置菜单");  // its one item, "检测更新", has no action
    }
  };

  for (const AppButton& b : kAppButtons) {
    const std::string id = b.windowId;
    if (id.empty()) continue;
    p.control(b.name).onClick = [id] { openToolWindow(id); };
  }
}

}  // namespace

void showDutySwitchResult(gui::Window& panel, bool on, const MarketplaceAnswer& answer, bool sayDone) {
  if (answer.ok()) {
    if (sayDone) showToast(answer.text, 0, 0, 0, {}, 0, 250, 60);
    return;
  }
  showDutyState(panel.checkBox("选择框_上班打卡"), !on);
  const std::string failed = on ? "上班打卡失败：" : "下班打卡失败：";
  showToast(failed + readStatusText(answer.status), 0, 0, 0, {}, 0, 420, 60);
}

void showTabLine(gui::Window& panel, const PanelTab& tab, ReadStatus status) {
  gui::setListLine(panel, tab.line, tab.list, readStatusText(status, tab.subject));
}

int tabArrowLeft(int buttonLeft, int buttonWidth, int arrowWidth, bool firstTab) {
  const double offset = (buttonWidth - arrowWidth) / 2.0;
  return static_cast<int>(std::trunc((firstTab ? 0 : buttonLeft) + offset));
}

void openToolWindow(const std::string& id) {
  // These two stay single: a second load would show a second copy of the same window.
  if (id == kCompetitorLookupWindowId) {
    showCompetitorLookupWindow();
    return;
  }
  if (id == kReminderSettingsWindowId) {
    openReminderSettingsWindow();
    return;
  }
  if (!gui::loadWindowDefinition(id)) return;
  gui::Window::load(id);
}

bool runTrayMenu(gui::Window& p) {
  switch (p.popupMenu("托盘菜单")) {
    case 1:
      showPanelFromTray();
      break;
    case 3:
      openToolWindow("AboutWindow");
      break;
    case 4:
      exitProgramLater(p);
      return false;
    default:
      break;  // "设置", or nothing chosen
  }
  return true;
}

void openMainPanel() {
  if (gui::findWindowById(kMainPanelId)) return;
  gui::Window::load(kMainPanelId);
}

void registerMainPanel() { gui::registerWindowClass(kMainPanelId, setUpMainPanel); }
