#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QString>
#include <QWidget>

#include "desktop_windows.h"
#include "gui/window.h"
#include "shell/main_panel.h"
#include "shell_fixture_helpers.h"
#include "support/shots.h"

// The main panel's edge hiding on a real X display under openbox, which keeps a tenth of a window
// on the screen when a program moves it past an edge: what the screen shows is measured with the
// X tools (xwininfo for the windows, xdotool for the pointer) and a grab of the root window, kept
// in <build>/shots.
namespace {

// The viewable top-level windows (children of the root: frames and unmanaged windows) that reach
// into `area`, as xwininfo measures them.
std::vector<QRect> viewableWindowsIn(const QRect& area) {
  const QString tree = QString::fromUtf8(runProgram({"xwininfo", "-root", "-children"}));
  std::vector<QRect> found;
  const QRegularExpression child(QStringLiteral("^\\s+(0x[0-9a-f]+) "), QRegularExpression::MultilineOption);
  for (auto it = child.globalMatch(tree); it.hasNext();) {
    const XWindow w = xwindow(it.next().captured(1).toULong(nullptr, 16));
    if (w.viewable && w.geometry.intersects(area)) found.push_back(w.geometry);
  }
  return found;
}

std::string describe(const std::vector<QRect>& windows) {
  std::string out = "windows in view there:";
  for (const QRect& r : windows)
    out += " " + std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+" +
           std::to_string(r.y());
  return out;
}

void movePointer(QPoint to) { runProgram({"xdotool", "mousemove", std::to_string(to.x()), std::to_string(to.y())}); }

// Pixels inside `area` (clipped to the screen) that are not the black root window.
int paintedPixels(const QImage& shot, const QRect& area) {
  const QRect r = area & shot.rect();
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += (shot.pixel(x, y) & 0xFFFFFF) != 0;
  return n;
}

class EdgeStripUnderOpenbox : public DesktopShellTest {
 protected:
  void SetUp() override {
    DesktopShellTest::SetUp();
    if (setUpStopped()) return;
    panel = openSignedInPanel();
    ASSERT_NE(panel, nullptr);
    // The task pop-up shows at the bottom right when the panel loads: out of the way of the measures.
    if (gui::Window* popup = gui::findWindowById("TaskReminderWindow")) popup->hide();
  }
  gui::Window* panel = nullptr;
};

TEST_F(EdgeStripUnderOpenbox, HiddenPanelLeavesTwoPixelsThatBringItBack) {
  const int S = desktopDisplay().width, W = panel->width(), H = panel->height();
  ASSERT_EQ(gui::screenWidth(), S);
  const unsigned long panelId = panel->widget()->winId();
  struct Case {
    const char* edge;
    QPoint dockAt;    // where the panel is put: touching the edge
    QRect strip;      // what stays on the screen once the pointer is away
    QPoint hover;     // a point of the strip
    QPoint back;      // where hovering brings the panel
  };
  const Case cases[] = {
      {"right", {S - W, 150}, {S - 2, 150, 2, H}, {S - 1, 400}, {S - W, 150}},
      {"top", {600, 0}, {600, 0, W, 2}, {700, 1}, {600, 0}},
      {"left", {0, 150}, {0, 150, 2, H}, {1, 400}, {0, 150}},
  };
  const QPoint away(700, 880);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edge);
    panel->move(c.dockAt.x(), c.dockAt.y());
    movePointer(away);
    // The panel's whole reach, as far as the screen shows it: only the strip may be painted there.
    const QRect reach = QRect(c.dockAt, QSize(W, H));
    ASSERT_TRUE(waitUntil([&] { return !xwindow(panelId).viewable; }, 5000))
        << "the panel stays on the screen at " << xwindow(panelId).geometry.x() << ","
        << xwindow(panelId).geometry.y();
    waitUntil([&] { return viewableWindowsIn(reach).size() == 1; }, 3000);
    const std::vector<QRect> shown = viewableWindowsIn(reach);
    ASSERT_EQ(shown.size(), 1u) << describe(shown);
    EXPECT_EQ(shown.front(), c.strip);
    gui::waitProcessingEvents(200);
    const QImage shot = screen();
    EXPECT_EQ(paintedPixels(shot, reach) - paintedPixels(shot, c.strip), 0);
    EXPECT_GT(paintedPixels(shot, c.strip), 0);
    EXPECT_TRUE(saveShot(shot, std::string("desktop-MainPanel-hidden-") + c.edge));

    movePointer(c.hover);
    ASSERT_TRUE(waitUntil([&] { return xwindow(panelId).viewable; }, 5000));
    EXPECT_TRUE(waitUntil([&] { return xwindow(panelId).geometry == QRect(c.back, QSize(W, H)); }, 3000))
        << "the panel came back at " << xwindow(panelId).geometry.x() << "," << xwindow(panelId).geometry.y();
    EXPECT_TRUE(waitUntil([&] { return viewableWindowsIn(c.strip).size() == 1; }, 3000));
    gui::waitProcessingEvents(200);
    EXPECT_TRUE(saveShot(screen(), std::string("desktop-MainPanel-back-") + c.edge));
  }
}

}  // namespace
