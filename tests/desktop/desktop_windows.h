#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QString>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "desktop_display.h"
#include "gui/platform.h"
#include "gui/window.h"
#include "marketplace/saved_login.h"
#include "shell_fixture_helpers.h"
#include "util/ini.h"
#include "util/settings.h"

// What the desktop tests read off the X display, and their fixture.

// A window as the X server answers for it (what xwininfo shows), asked over a connection of the
// test's own: one round trip, no program started, so a measure can be taken every few
// milliseconds.
struct XWindow {
  bool viewable = false;
  QRect geometry;  // absolute, without a frame
};

inline xcb_connection_t* testConnection() {
  static xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  return c;
}

inline XWindow xwindow(unsigned long id) {
  xcb_connection_t* c = testConnection();
  const auto window = static_cast<xcb_window_t>(id);
  const xcb_get_window_attributes_cookie_t attributes = xcb_get_window_attributes(c, window);
  const xcb_get_geometry_cookie_t geometry = xcb_get_geometry(c, window);
  xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, attributes, nullptr);
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, geometry, nullptr);
  XWindow w;
  w.geometry = QRect(-100000, -100000, -1, -1);
  if (a && g) {
    w.viewable = a->map_state == XCB_MAP_STATE_VIEWABLE;
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, g->root, 0, 0), nullptr);
    if (t) w.geometry = QRect(t->dst_x, t->dst_y, g->width, g->height);
    free(t);
  }
  free(a);
  free(g);
  return w;
}

// A process's windows the X server shows, as xdotool finds them by the process id.
inline std::vector<unsigned long> visibleWindowsOf(qint64 pid) {
  const QString out = QString::fromUtf8(runProgram({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}));
  std::vector<unsigned long> ids;
  for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) ids.push_back(line.trimmed().toULong());
  return ids;
}

// A window id that a property of the root window names (as _NET_SUPPORTING_WM_CHECK), 0 for none.
inline unsigned long rootWindowProperty(const char* name) {
  xcb_connection_t* c = testConnection();
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
  if (!atom) return 0;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_get_property_reply_t* p =
      xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
  unsigned long id = 0;
  if (p && xcb_get_property_value_length(p) >= 4) id = *static_cast<xcb_window_t*>(xcb_get_property_value(p));
  free(p);
  free(atom);
  return id;
}

// The window that has the keyboard focus; 0 when none has (the focus left to the pointer, on the
// root window, or on the window manager's own window, where openbox keeps it when it focuses
// nothing).
inline unsigned long focusedWindow() {
  xcb_connection_t* c = testConnection();
  xcb_get_input_focus_reply_t* f = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
  unsigned long id = f ? f->focus : 0;
  free(f);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  if (id == XCB_INPUT_FOCUS_POINTER_ROOT || id == root || id == rootWindowProperty("_NET_SUPPORTING_WM_CHECK")) id = 0;
  return id;
}

// Gives a window the focus through the window manager, as a click on it would; whether it has
// the focus then.
inline bool focusWindow(unsigned long id) {
  if (focusedWindow() == id) return true;
  runProgram({"xdotool", "windowactivate", std::to_string(id)});
  for (int i = 0; i < 600 && focusedWindow() != id; ++i) gui::waitProcessingEvents(5);
  return focusedWindow() == id;
}

// Moves the pointer as a mouse does (xdotool's warp, over the test's own connection); it is there
// once this returns.
inline void movePointer(QPoint to) {
  xcb_connection_t* c = testConnection();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_warp_pointer(c, XCB_NONE, root, 0, 0, 0, 0, static_cast<int16_t>(to.x()), static_cast<int16_t>(to.y()));
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // a round trip: the warp is done
}

// A click with a mouse button (1 left, 3 right) at a point of the screen, as the mouse gives it
// (XTest, over the test's own connection): the pointer comes there and rests a moment, as a hand
// does, before the button goes down and up. The X server has the click once this returns.
inline void clickScreen(QPoint at, int button) {
  movePointer(at);
  gui::waitProcessingEvents(30);
  xcb_connection_t* c = testConnection();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const auto b = static_cast<uint8_t>(button);
  xcb_test_fake_input(c, XCB_BUTTON_PRESS, b, XCB_CURRENT_TIME, root, 0, 0, 0);
  xcb_test_fake_input(c, XCB_BUTTON_RELEASE, b, XCB_CURRENT_TIME, root, 0, 0, 0);
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// What a window manager may tell a window it has just been given to place: that it is at the
// screen's top-left corner, where the frame the manager is still setting up starts (a synthetic
// ConfigureNotify, the manager's way of telling a client its place). The window stays where it is.
inline void reportPlaceAtCorner(unsigned long id, QSize size) {
  xcb_connection_t* c = testConnection();
  xcb_configure_notify_event_t e{};
  e.response_type = XCB_CONFIGURE_NOTIFY;
  e.event = e.window = static_cast<xcb_window_t>(id);
  e.above_sibling = XCB_NONE;
  e.x = 0;
  e.y = 0;
  e.width = static_cast<uint16_t>(size.width());
  e.height = static_cast<uint16_t>(size.height());
  xcb_send_event(c, 0, e.window, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&e));
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// The desktop's own tray icon in place of the recording fake while it lives, so the program's
// icon sits in tint2's notification area for the pointer to click. Made before the panel, which
// puts its icon in the tray when it opens.
class SystemTray {
 public:
  SystemTray() { gui::platform().tray = tray_.get(); }
  // The icon's middle on the screen once it shows in the notification area, as the X server
  // answers for the icon's window (Qt's own, which the area takes in).
  std::optional<QPoint> iconCentre() const {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->inherits("QSystemTrayIconSys")) continue;
      const XWindow icon = xwindow(w->winId());
      if (icon.viewable && !icon.geometry.isEmpty()) return icon.geometry.center();
    }
    return std::nullopt;
  }

 private:
  std::unique_ptr<gui::TrayIcon> tray_ = gui::makeSystemTrayIcon();
};

// The shown window of a process that has this size (a program's windows differ in size), or 0.
inline unsigned long shownWindowOf(qint64 pid, QSize size) {
  for (unsigned long id : visibleWindowsOf(pid))
    if (xwindow(id).geometry.size() == size) return id;
  return 0;
}

// A left click at a point of a window, as the pointer gives it.
inline void clickInWindow(unsigned long window, QPoint at) {
  runProgram({"xdotool", "mousemove", "--sync", "--window", std::to_string(window), std::to_string(at.x()),
              std::to_string(at.y()), "click", "1"});
}

// The whole screen as it shows.
inline QImage screen() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

// A window as the screen shows it.
inline QImage grab(unsigned long id) { return QGuiApplication::primaryScreen()->grabWindow(id).toImage(); }

// The share of pixels whose colour differs by more than a little; 1 when the sizes differ.
inline double differingShare(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.isNull()) return 1;
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  long differing = 0;
  for (int row = 0; row < x.height(); ++row) {
    const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col)
      if (std::abs(qRed(p[col]) - qRed(q[col])) > 40 || std::abs(qGreen(p[col]) - qGreen(q[col])) > 40 ||
          std::abs(qBlue(p[col]) - qBlue(q[col])) > 40)
        ++differing;
  }
  return static_cast<double>(differing) / (static_cast<double>(x.width()) * x.height());
}

inline bool sameLook(const QImage& a, const QImage& b) { return differingShare(a, b) < 0.01; }

// A shell test on the desktop display; skipped where no display could be started. A fixture's own
// SetUp goes on only when this one's did not skip or fail.
class DesktopShellTest : public ShellTest {
 protected:
  void SetUp() override {
    const DesktopDisplay& d = desktopDisplay();
    if (!d.displayStarted) GTEST_SKIP() << "no X display could be started for this test: " << d.problem;
    ASSERT_TRUE(d.managerStarted) << d.problem;
    ShellTest::SetUp();
  }
  bool setUpStopped() const { return IsSkipped() || HasFatalFailure(); }
};

// The signed-in main panel on the desktop display. The task pop-up, which shows at the bottom
// right when the panel loads, is put out of the way of the measures.
class PanelOnTheDesktop : public DesktopShellTest {
 protected:
  void SetUp() override {
    DesktopShellTest::SetUp();
    if (setUpStopped()) return;
    beforePanelOpens();
    if (setUpStopped()) return;
    panel = openSignedInPanel();
    ASSERT_NE(panel, nullptr);
    if (gui::Window* popup = gui::findWindowById("TaskReminderWindow")) popup->hide();
  }
  // What must be in place before the panel opens (the tray, the menus); may skip the test.
  virtual void beforePanelOpens() {}
  gui::Window* panel = nullptr;
};

// The real program run as a seller runs it, on the display with its window manager, in the test's
// home: its settings.ini points it at the fake marketplace. The settings and a saved login go
// after the test.
class RealProgramOnTheDisplay : public MarketplaceWindowTest {
 protected:
  void SetUp() override {
    if (!desktopDisplay().displayStarted || !desktopDisplay().managerStarted)
      GTEST_SKIP() << "no X display with a window manager: " << desktopDisplay().problem;
    MarketplaceWindowTest::SetUp();
    const std::string settings = settingsFilePath();
    std::filesystem::create_directories(std::filesystem::path(settings).parent_path());
    for (const char* key : {"connect-to", "ca-file", "client-id", "app-secret", "redirect-uri", "update-public-key"})
      ASSERT_TRUE(writeIniValue(settings, "设置", key, getSetting(key)));
  }
  void TearDown() override {
    if (IsSkipped()) return;
    std::filesystem::remove(settingsFilePath());
    std::filesystem::remove(savedLoginPath());
    MarketplaceWindowTest::TearDown();
  }
  bool setUpStopped() const { return IsSkipped() || HasFatalFailure(); }
};
