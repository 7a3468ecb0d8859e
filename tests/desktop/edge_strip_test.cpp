#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>

#include "desktop_windows.h"
#include "gui/icon_list.h"
#include "gui/window.h"
#include "shell/chat_window.h"
#include "shell/edge_hide.h"
#include "shell/main_panel.h"
#include "shell/tray.h"
#include "shell_fixture_helpers.h"
#include "support/shots.h"

// The main panel's edge hiding on a real X display under openbox, which keeps a tenth of a window
// on the screen when a program moves it past an edge: what the screen shows is measured as the X
// server answers for the windows (xwininfo's measures) and with a grab of the root window, kept in
// <build>/shots; the pointer moves and clicks as a mouse does.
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

std::string describe(const QRect& r) {
  return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+" +
         std::to_string(r.y());
}

std::string describe(const std::vector<QRect>& windows) {
  std::string out = "windows in view there:";
  for (const QRect& r : windows) out += " " + describe(r);
  return out;
}

// Pixels inside `area` (clipped to the screen) that are not the black root window.
int paintedPixels(const QImage& shot, const QRect& area) {
  const QRect r = area & shot.rect();
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += (shot.pixel(x, y) & 0xFFFFFF) != 0;
  return n;
}

class EdgeStripUnderOpenbox : public PanelOnTheDesktop {};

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
    // Until the window manager has taken the panel's frame away too.
    waitUntil([&] { return viewableWindowsIn(reach) == std::vector<QRect>{c.strip}; }, 3000);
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
  unsigned long id() const { return started() ? std::stoul(id_) : 0; }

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

// The edges the panel docks at, each with the place the panel has in view against it, one pixel
// further past it, a point of its strip and the strip.
struct Edge {
  const char* name;
  QPoint back;   // where the panel is in view against the edge
  QPoint past;   // one pixel further past the edge
  QPoint hover;  // a point of the strip
  QRect strip;
};

// The tries of a loop that went wrong: how many, and the first few.
struct Faults {
  int tries = 0;
  int count = 0;
  std::string first;
  void add(int attempt, const std::string& what) {
    if (++count <= 3) first += "\n  " + std::to_string(attempt) + ": " + what;
  }
  void add(int attempt, const Edge& e, bool cornerReport, const std::string& what) {
    add(attempt, std::string(e.name) + " edge" + (cornerReport ? " (reported at the corner), " : ", ") + what);
  }
};

// The panel at the edges, hover after hover, with its icon in tint2's notification area where
// there is one: the measures and the moves the loops below share.
class EdgeHovers : public EdgeStripUnderOpenbox {
 protected:
  void beforePanelOpens() override {
    if (desktopDisplay().trayStarted) tray = std::make_unique<SystemTray>();
  }
  void SetUp() override {
    EdgeStripUnderOpenbox::SetUp();
    if (setUpStopped()) return;
    auto* hider = panel->widget()->findChild<EdgeHider*>();
    ASSERT_NE(hider, nullptr);
    panelId = panel->widget()->winId();
    stripId = hider->strip()->winId();
    const int S = desktopDisplay().width, W = panel->width(), H = panel->height();
    edges = {
        {"right", {S - W, 150}, {1, 0}, {S - 1, 400}, {S - 2, 150, 2, H}},
        {"top", {600, 0}, {0, -1}, {700, 1}, {600, 0, W, 2}},
        {"left", {0, 150}, {-1, 0}, {1, 400}, {0, 150, 2, H}},
    };
  }
  QRect backAt(const Edge& e) const { return QRect(e.back, panel->widget()->size()); }
  bool hidden() const { return !xwindow(panelId).viewable && xwindow(stripId).viewable; }
  bool inViewAt(const QRect& place) const {
    const XWindow w = xwindow(panelId);
    return w.viewable && w.geometry == place;
  }
  // Back in view whatever happened, then against the edge and hidden.
  bool dock(const Edge& e) {
    showPanelFromTray();
    panel->move(e.back.x(), e.back.y());
    movePointer(away);
    return waitUntil([&] { return hidden(); }, 5000);
  }
  // Whether `done` holds within `ms` milliseconds, measured every few.
  static bool soon(const std::function<bool()>& done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      gui::waitProcessingEvents(2);
    }
    return true;
  }
  // Whether `holds` stays true for `ms` milliseconds.
  static bool holdsFor(int ms, const std::function<bool()>& holds) {
    return !soon([&] { return !holds(); }, ms);
  }
  std::string panelState() const {
    const XWindow p = xwindow(panelId);
    return std::string(p.viewable ? "in view at " : "hidden at ") + describe(p.geometry);
  }
  // What a hiding left once the panel is out of view again: empty when the strip is where it
  // belongs, else what went wrong.
  std::string hiddenAgain(const Edge& e) {
    const bool rehidden = soon([&] { return hidden(); }, 3000);
    const QRect strip = xwindow(stripId).geometry;
    if (rehidden && strip == e.strip) return {};
    if (!rehidden) return "not hidden again: panel " + panelState();
    return "hidden again with the strip at " + describe(strip);
  }
  // One hover of the strip, as the seller sees it: the panel comes back in its place, stays there
  // while the pointer rests on it (a little longer than a step of the edge timer), and leaves the
  // same strip once the pointer is away. `whileResting` runs with the pointer on the panel (a
  // drag). Empty when all went right, else what went wrong.
  std::string hoverOnce(const Edge& e, const std::function<void()>& whileResting = {}, bool cornerReport = false) {
    const QRect back = backAt(e);
    movePointer(e.hover);
    const bool cameBack = soon([&] { return inViewAt(back); }, 2000);
    if (cameBack && cornerReport) reportPlaceAtCorner(panelId, back.size());
    const bool stayed = cameBack && holdsFor(110, [&] { return inViewAt(back); });
    if (stayed && whileResting) whileResting();
    movePointer(away);
    if (!cameBack) return "did not come back; strip " + describe(xwindow(stripId).geometry);
    if (!stayed) {
      const XWindow strip = xwindow(stripId);
      return "came back and went again while the pointer was on it; panel " + panelState() + ", strip " +
             (strip.viewable ? describe(strip.geometry) : "none");
    }
    return hiddenAgain(e);
  }
  // One click on the tray icon while the panel is docked: the panel comes back in its place and,
  // with the pointer on the icon, leaves the same strip again.
  std::string trayClickOnce(const Edge& e, QPoint icon, bool cornerReport = false) {
    const QRect back = backAt(e);
    clickScreen(icon, 1);
    const bool cameBack = soon([&] { return inViewAt(back); }, 2000);
    if (cameBack && cornerReport) reportPlaceAtCorner(panelId, back.size());
    if (!cameBack) return "did not come back: panel " + panelState() + ", strip " + describe(xwindow(stripId).geometry);
    return hiddenAgain(e);
  }

  // `times` tries of `attempt` (the edge, the try's number, whether the window manager first
  // reports the panel at the corner: every fourth time) at each edge in turn, the panel docked
  // there and docked again after a try that went wrong; what went wrong.
  Faults onEachEdge(int times, const std::function<std::string(const Edge&, int, bool)>& attempt) {
    Faults faults;
    int tries = 0;
    for (const Edge& e : edges) {
      SCOPED_TRACE(e.name);
      bool docked = dock(e);
      for (int i = 0; i < times && docked && !HasFatalFailure(); ++i) {
        const bool cornerReport = i % 4 == 3;
        const std::string fault = attempt(e, ++tries, cornerReport);
        if (fault.empty()) continue;
        faults.add(tries, e, cornerReport, fault);
        docked = dock(e);
      }
      EXPECT_TRUE(docked) << "the panel did not dock";
    }
    faults.tries = tries;
    return faults;
  }

  const QPoint away{700, 880};
  std::unique_ptr<SystemTray> tray;
  unsigned long panelId = 0, stripId = 0;
  std::vector<Edge> edges;
};


// The seller drags the panel against an edge (a little past it, or just to it), leaves it, and
// hovers its strip again and again while another program has the focus. Every hover brings the
// panel back where the rule puts it and it stays there while the pointer rests on it; every
// hiding leaves the strip at that same edge.
TEST_F(EdgeHovers, EveryHoverOfTheStripBringsThePanelBack) {
  OtherProgram other(QRect(360, 300, 200, 80));  // clear of the panel at every edge below
  ASSERT_TRUE(other.started());
  // After every other hover the seller drags the panel to the edge again (from 20 pixels away);
  // how far past it the hand went.
  const int overshoots[] = {30, 1, 15, 0};
  constexpr int kHovers = 24;
  for (const Edge& e : edges) {
    SCOPED_TRACE(e.name);
    ASSERT_TRUE(dock(e));
    Faults faults;
    for (int i = 0; i < kHovers; ++i) {
      ASSERT_TRUE(focusWindow(other.id()));
      auto drag = [&] { dragPanel(panelId, e.back - e.past * 20, e.back + e.past * overshoots[i / 2 % 4]); };
      const std::string fault = hoverOnce(e, i % 2 == 0 ? drag : std::function<void()>());
      if (fault.empty()) continue;
      faults.add(i + 1, fault);
      ASSERT_TRUE(dock(e));
    }
    EXPECT_EQ(faults.count, 0) << faults.count << " of " << kHovers << " hovers went wrong:" << faults.first;
  }
}

// The seller leaves the docked panel where it is and only hovers its strip, hundreds of times:
// with no window focused, with the program's own chat window focused and with another program
// focused. The panel is never lost and its strip never moves, also when the window manager first
// tells the panel just shown that it is at the screen's corner, where the frame it sets up
// starts: a report openbox was traced giving now and then, here made every fourth time.
TEST_F(EdgeHovers, HoversWithoutADragNeverLoseThePanel) {
  // The chat window, placed beside the panel at the left and right edges.
  ASSERT_TRUE(waitUntil([&] { return panel->iconList("聊天_列表").itemCount() > 0; }));
  panel->iconList("聊天_列表").fireElementClick(1, 2);
  gui::Window* chat = gui::findWindowById(kChatWindowId);
  ASSERT_NE(chat, nullptr);
  chat->move(320, 150);
  chat->hide();
  const unsigned long chatId = chat->widget()->winId();
  std::unique_ptr<OtherProgram> other;
  struct Case {
    const char* focused;
    std::function<unsigned long()> setUp;  // the window to focus before each hover, 0 for none
  };
  // With nothing focused, openbox focuses the panel when it comes back and no window once it hides.
  const Case cases[] = {
      {"nothing focused", [] { return 0ul; }},
      {"the chat window focused",
       [&] {
         chat->show();
         return chatId;
       }},
      {"another program focused",
       [&] {
         chat->hide();
         other = std::make_unique<OtherProgram>(QRect(360, 300, 200, 80));
         return other->id();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.focused);
    const unsigned long focus = c.setUp();
    const Faults faults = onEachEdge(34, [&](const Edge& e, int, bool cornerReport) {
      if (focus != 0 && !focusWindow(focus)) return std::string("the window to focus did not take the focus");
      if (focus == 0 && !soon([] { return focusedWindow() == 0; }, 1000)) return std::string("a window has the focus");
      return hoverOnce(e, {}, cornerReport);
    });
    EXPECT_EQ(faults.count, 0) << faults.count << " of " << faults.tries << " hovers went wrong:" << faults.first;
  }
}

// The seller clicks the tray icon while the panel is docked, again and again: each click brings
// the panel back in its place, and with the pointer on the icon it leaves the same strip again;
// every fourth time the window manager first reports the panel at the corner, as above.
TEST_F(EdgeHovers, TrayClicksOnADockedPanelLeaveItsStrip) {
  if (!tray) GTEST_SKIP() << "no notification area on the test display: " << desktopDisplay().trayProblem;
  std::optional<QPoint> icon;
  ASSERT_TRUE(waitUntil([&] { return (icon = tray->iconCentre()).has_value(); }, 5000)) << "no icon in the tray";
  const Faults faults = onEachEdge(34, [&](const Edge& e, int n, bool cornerReport) {
    // A few pixels from the last click, as a hand clicks: not taken for a double click.
    return trayClickOnce(e, *icon + QPoint(n % 2 == 0 ? -4 : 4, 0), cornerReport);
  });
  EXPECT_EQ(faults.count, 0) << faults.count << " of " << faults.tries << " clicks went wrong:" << faults.first;
}

}  // namespace
