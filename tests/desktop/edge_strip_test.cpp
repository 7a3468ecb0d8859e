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
#include "shell/edge_hide.h"
#include "shell/main_panel.h"
#include "shell/tray.h"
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

// Another program's window, which holds the keyboard focus while the panel hides and comes back:
// a seller working in another program, not in the panel.
class OtherProgram {
 public:
  explicit OtherProgram(const QRect& place) {
    const std::string geometry = std::to_string(place.width()) + "x" + std::to_string(place.height()) + "+" +
                                 std::to_string(place.x()) + "+" + std::to_string(place.y());
    pid_ = startProgram({"xmessage", "-title", kTitle, "-geometry", geometry, "another program"});
    for (int i = 0; i < 300 && id_.empty(); ++i) {
      id_ = runProgram({"xdotool", "search", "--limit", "1", "--name", kTitle});
      if (id_.empty()) gui::waitProcessingEvents(10);
    }
    while (!id_.empty() && id_.back() == '\n') id_.pop_back();
  }
  ~OtherProgram() { stopProgram(pid_); }
  bool started() const { return !id_.empty(); }

  // Gives it the focus through the window manager; whether it has the focus then.
  bool focus() {
    auto focused = [&] { return runProgram({"xdotool", "getactivewindow"}) == id_ + "\n"; };
    if (focused()) return true;
    runProgram({"xdotool", "windowactivate", id_});
    for (int i = 0; i < 300; ++i) {
      if (focused()) return true;
      gui::waitProcessingEvents(10);
    }
    return false;
  }

 private:
  static constexpr const char* kTitle = "deskwick-test-other-program";
  pid_t pid_ = -1;
  std::string id_;
};

// Drags the panel by its title bar with the pointer, as a seller does, from where the screen shows
// it by way of `via` to `to` (places of its top-left corner).
void dragPanel(unsigned long panelId, QPoint via, QPoint to) {
  const QPoint grip(100, 20);  // on the title bar, clear of its buttons
  const QPoint from = xwindow(panelId).geometry.topLeft();
  std::vector<std::string> argv = {"xdotool", "mousemove", std::to_string(from.x() + grip.x()),
                                   std::to_string(from.y() + grip.y()), "mousedown", "1"};
  for (const QPoint& p : {(from + via) / 2, via, (via + to) / 2, to}) {
    const QPoint at = p + grip;
    argv.insert(argv.end(), {"sleep", "0.02", "mousemove", std::to_string(at.x()), std::to_string(at.y())});
  }
  argv.insert(argv.end(), {"sleep", "0.02", "mouseup", "1"});
  runProgram(argv);
}

// The seller drags the panel against an edge (a little past it, or just to it), leaves it, and
// hovers its strip again and again while another program has the focus. Every hover brings the
// panel back where the rule puts it and it stays there while the pointer rests on it; every
// hiding leaves the strip at that same edge.
TEST_F(EdgeStripUnderOpenbox, EveryHoverOfTheStripBringsThePanelBack) {
  const int S = desktopDisplay().width, W = panel->width(), H = panel->height();
  auto* edges = panel->widget()->findChild<EdgeHider*>();
  ASSERT_NE(edges, nullptr);
  const unsigned long panelId = panel->widget()->winId();
  const unsigned long stripId = edges->strip()->winId();
  OtherProgram other(QRect(360, 300, 200, 80));  // clear of the panel at every edge below
  ASSERT_TRUE(other.started());
  struct Case {
    const char* edge;
    QPoint back;      // where the panel is in view against the edge
    QPoint past;      // one pixel further past the edge
    QPoint hover;     // a point of the strip
    QRect strip;
  };
  const Case cases[] = {
      {"right", {S - W, 150}, {1, 0}, {S - 1, 400}, {S - 2, 150, 2, H}},
      {"top", {600, 0}, {0, -1}, {700, 1}, {600, 0, W, 2}},
      {"left", {0, 150}, {-1, 0}, {1, 400}, {0, 150, 2, H}},
  };
  // After every other hover the seller drags the panel to the edge again (from 20 pixels away);
  // how far past it the hand went.
  const int overshoots[] = {30, 1, 15, 0};
  constexpr int kHovers = 24;
  const QPoint away(700, 880);
  auto hidden = [&] { return !xwindow(panelId).viewable && xwindow(stripId).viewable; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edge);
    const QRect back(c.back, QSize(W, H));
    // Back in view whatever happened, then against the edge and hidden.
    auto dock = [&] {
      showPanelFromTray();
      panel->move(c.back.x(), c.back.y());
      movePointer(away);
      return waitUntil(hidden, 5000);
    };
    ASSERT_TRUE(dock());
    int lost = 0, misplaced = 0;
    std::string first;
    for (int i = 0; i < kHovers; ++i) {
      ASSERT_TRUE(other.focus());
      movePointer(c.hover);
      const bool cameBack = waitUntil([&] { return xwindow(panelId).viewable; }, 2000) &&
                            waitUntil([&] { return xwindow(panelId).geometry == back; }, 2000);
      gui::waitProcessingEvents(250);  // the pointer rests on the panel a moment
      const XWindow rested = xwindow(panelId);
      const bool stayed = cameBack && rested.viewable && rested.geometry == back;
      if (stayed && i % 2 == 0) dragPanel(panelId, c.back - c.past * 20, c.back + c.past * overshoots[i / 2 % 4]);
      movePointer(away);
      const bool rehidden = waitUntil(hidden, 3000);
      const QRect strip = xwindow(stripId).geometry;
      if (stayed && rehidden && strip == c.strip) continue;
      ++(cameBack ? misplaced : lost);
      if (first.empty())
        first = "hover " + std::to_string(i + 1) + ": " + (cameBack ? "came back" : "did not come back") +
                (cameBack && !stayed ? " and went again" : "") + ", strip then " + std::to_string(strip.width()) +
                "x" + std::to_string(strip.height()) + "+" + std::to_string(strip.x()) + "+" +
                std::to_string(strip.y());
      ASSERT_TRUE(dock());
    }
    EXPECT_EQ(lost + misplaced, 0) << lost << " of " << kHovers << " hovers did not bring the panel back, "
                                   << misplaced << " brought it back but lost it or moved the strip; first: "
                                   << first;
  }
}

}  // namespace
