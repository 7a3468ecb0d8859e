#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>

#include "desktop_windows.h"
#include "gui/platform.h"
#include "gui/window.h"
#include "shell/main_panel.h"
#include "shell/tray.h"
#include "support/shots.h"

// The program's icon in tint2's notification area (Qt's own tray icon and balloon, the real
// pop-up menu), clicked as a mouse does while a balloon shows.
namespace {

// Qt's balloon on the tray icon, while it shows.
QWidget* shownBalloon() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->inherits("QBalloonTip") && w->isVisible()) return w;
  return nullptr;
}

class TrayIconUnderTint2 : public PanelOnTheDesktop {
 protected:
  void beforePanelOpens() override {
    if (!desktopDisplay().trayStarted)
      GTEST_SKIP() << "no notification area on the test display: " << desktopDisplay().trayProblem;
    tray = std::make_unique<SystemTray>();
    gui::platform().dialogs = menus.get();
  }
  void SetUp() override {
    PanelOnTheDesktop::SetUp();
    if (setUpStopped()) return;
    ASSERT_TRUE(waitUntil([&] { return (icon = tray->iconCentre()).has_value(); }, 5000)) << "no icon in the tray";
  }
  std::unique_ptr<SystemTray> tray;
  std::unique_ptr<gui::Dialogs> menus = gui::makeQtDialogs();
  std::optional<QPoint> icon;
};

// With a new-message balloon on the icon and the panel put away to the tray: a right click on the
// icon opens the tray menu (the panel shows only once the menu closes, as after any right click);
// a click on the balloon or on the icon shows the panel.
TEST_F(TrayIconUnderTint2, ClicksWhileABalloonShows) {
  struct Case {
    const char* what;
    bool onBalloon;  // else on the icon
    int button;
    bool opensMenu;
  };
  const Case cases[] = {
      {"a right click on the icon", false, 3, true},
      {"a click on the balloon", true, 1, false},
      {"a click on the icon", false, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    panel->hide();  // put away to the tray, as its close button does
    ASSERT_TRUE(showTrayBalloon("新消息", "青竹设计：您好，logo 的初稿已经发您邮箱了"));
    QWidget* balloon = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (balloon = shownBalloon()) != nullptr; }, 5000));
    gui::waitProcessingEvents(100);  // on the screen
    if (c.opensMenu) {
      EXPECT_TRUE(saveShot(screen(), "desktop-TrayIcon-balloon"));
    }

    // The menu, once it shows: whether the panel was shown by then; then it is closed unchosen.
    bool menuShown = false, trayMenu = false, panelShownWithMenu = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu || !menu->isVisible()) return;
      menuShown = true;
      panelShownWithMenu = panel->visible();
      for (QAction* a : menu->actions()) trayMenu = trayMenu || a->text() == QStringLiteral(u"退出");
      menu->close();
    });
    watch.start(10);
    clickScreen(c.onBalloon ? balloon->geometry().center() : *icon, c.button);
    EXPECT_TRUE(waitUntil([&] { return panel->visible() && xwindow(panel->widget()->winId()).viewable; }, 3000))
        << "the panel did not show";
    if (c.opensMenu) {
      EXPECT_TRUE(menuShown) << "no menu";
      EXPECT_TRUE(trayMenu);
      EXPECT_FALSE(panelShownWithMenu) << "the click counted as a click on the balloon";
    } else {
      gui::waitProcessingEvents(100);
      EXPECT_FALSE(menuShown);
    }
    EXPECT_EQ(shownBalloon(), nullptr);
  }
}

}  // namespace
