#include <gtest/gtest.h>

#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include "gui/timers.h"
#include "gui/window.h"
#include "shell/edge_hide.h"
#include "shell/main_panel.h"
#include "shell_fixture_helpers.h"

namespace {

constexpr int S = 1920, W = 320, H = 711;

struct EdgeCase {
  const char* name;
  int left, top, mouseX, mouseY;
  PanelPlace expected;
};

TEST(EdgeHide, OneStepOfTheRule) {
  const EdgeCase cases[] = {
      // Mouse away from the panel.
      {"touching right edge hides right", S - W, 300, 10, 10, {S - 2, 300}},
      {"past right edge hides right", S - 100, 300, 10, 10, {S - 2, 300}},
      {"at top away from sides hides up", 800, 1, 10, 900, {800, 2 - H}},
      {"at top 0 hides up", 800, 0, 10, 900, {800, 2 - H}},
      {"already hidden at top stays", 800, 2 - H, 10, 900, {800, 2 - H}},
      {"free place stays", 800, 150, 10, 10, {800, 150}},
      {"left edge hides left", 0, 300, 900, 900, {2 - W, 300}},
      {"already hidden left stays", 2 - W, 300, 900, 900, {2 - W, 300}},
      {"right and top: right wins", S - W, 0, 10, 900, {S - 2, 0}},
      // Mouse on the panel or its visible strip.
      {"strip at left brings it back", 2 - W, 300, 1, 400, {0, 300}},
      {"strip at top brings it back", 800, 2 - H, 900, 1, {800, 0}},
      {"strip at right brings it back", S - 2, 300, S - 1, 400, {S - W, 300}},
      {"inside in the open stays", 800, 150, 900, 200, {800, 150}},
      {"inside near top slot 1 goes to 0", 800, 1, 900, 200, {800, 0}},
  };
  for (const auto& c : cases) {
    EdgeHideInput in{c.left, c.top, W, H, c.mouseX, c.mouseY, S};
    EXPECT_EQ(autoHideAtEdgeStep(in), c.expected) << c.name;
  }
}

TEST(EdgeHide, RightEdgeRoundTrip) {
  EdgeHideInput in{S - W, 300, W, H, 100, 100, S};
  PanelPlace p = autoHideAtEdgeStep(in);
  ASSERT_EQ(p.left, S - 2);
  in.left = p.left;
  in.mouseX = S - 1;
  in.mouseY = 500;
  p = autoHideAtEdgeStep(in);
  EXPECT_EQ(p.left, S - W);
}

TEST(EdgeHide, HomePlaceIsFiftyFromTheRight) {
  EXPECT_EQ(mainPanelHomePlace(1920, 320), (PanelPlace{1550, 150}));
}

// The places the step hides the panel at, and the two pixels each leaves on the screen.
TEST(EdgeHide, HiddenPlacesAndTheirStrips) {
  struct Case {
    PanelPlace place;
    HiddenEdge edge;
    QRect onScreen, ofPanel;
  };
  const Case cases[] = {
      {{S - 2, 300}, HiddenEdge::right, {S - 2, 300, 2, H}, {0, 0, 2, H}},
      {{2 - W, 300}, HiddenEdge::left, {0, 300, 2, H}, {W - 2, 0, 2, H}},
      {{800, 2 - H}, HiddenEdge::top, {800, 0, W, 2}, {0, H - 2, W, 2}},
      {{S - W, 300}, HiddenEdge::none, {}, {}},
      {{0, 300}, HiddenEdge::none, {}, {}},
      {{800, 0}, HiddenEdge::none, {}, {}},
      {{S - 100, 300}, HiddenEdge::none, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.place.left << "," << c.place.top);
    EXPECT_EQ(hiddenEdgeOf(c.place, W, H, S), c.edge);
    const EdgeStripGeometry g = edgeStripOf(c.edge, c.place, W, H);
    EXPECT_EQ(g.onScreen, c.onScreen);
    EXPECT_EQ(g.ofPanel, c.ofPanel);
  }
}

// A stand-in panel: red in its two left columns and its two bottom rows, green elsewhere.
class EdgeHiderTest : public ::testing::Test {
 protected:
  class Panel : public QWidget {
   public:
    Panel() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint) { setFixedSize(W, H); }

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      p.fillRect(rect(), Qt::green);
      p.fillRect(0, 0, 2, H, Qt::red);
      p.fillRect(0, H - 2, W, 2, Qt::red);
    }
  };
  void SetUp() override {
    panel.move(S - W, 150);
    panel.show();
    answer();
  }
  static QImage stripPicture(QWidget* strip) { return strip->grab().toImage(); }
  // Lets the window system answer what the panel asked: shown, and moved where it was moved.
  void answer() {
    for (int i = 0; i < 100 && panel.isVisible() && !panel.windowHandle()->isExposed(); ++i)
      gui::waitProcessingEvents(5);
    gui::waitProcessingEvents(5);
  }

  static constexpr int S = 800;
  Panel panel;
  EdgeHider* edges = new EdgeHider(&panel);
};

TEST_F(EdgeHiderTest, HidesBehindAStripAndComesBackOnIt) {
  const QPoint away(10, 10);
  edges->step(away, S);
  EXPECT_FALSE(panel.isVisible());
  EXPECT_EQ(edges->hiddenAt(), HiddenEdge::right);
  EXPECT_EQ(edges->place(), (PanelPlace{S - 2, 150}));
  QWidget* strip = edges->strip();
  ASSERT_TRUE(strip->isVisible());
  EXPECT_EQ(strip->geometry(), QRect(S - 2, 150, 2, H));
  // It shows what the panel leaves in view: its left columns.
  const QImage shown = stripPicture(strip);
  EXPECT_EQ(shown.pixelColor(0, 100), QColor(Qt::red));
  EXPECT_EQ(shown.pixelColor(1, H / 2), QColor(Qt::red));

  edges->step(away, S);  // the pointer still away: nothing changes
  EXPECT_FALSE(panel.isVisible());
  EXPECT_TRUE(strip->isVisible());

  edges->step(QPoint(S - 1, 400), S);  // the pointer on the strip
  EXPECT_TRUE(panel.isVisible());
  EXPECT_FALSE(strip->isVisible());
  EXPECT_EQ(panel.pos(), QPoint(S - W, 150));
  EXPECT_EQ(edges->hiddenAt(), HiddenEdge::none);

  // At the top the strip shows the panel's bottom rows.
  panel.move(300, 0);
  answer();
  edges->step(QPoint(10, 750), S);
  EXPECT_FALSE(panel.isVisible());
  EXPECT_EQ(strip->geometry(), QRect(300, 0, W, 2));
  EXPECT_EQ(stripPicture(strip).pixelColor(W / 2, 0), QColor(Qt::red));
  edges->step(QPoint(400, 1), S);
  EXPECT_TRUE(panel.isVisible());
  EXPECT_EQ(panel.pos(), QPoint(300, 0));
}

TEST_F(EdgeHiderTest, LeavesAPanelPutAwayOtherwise) {
  panel.hide();  // closed to the tray
  edges->step(QPoint(10, 10), S);
  EXPECT_FALSE(edges->strip()->isVisible());
  EXPECT_EQ(edges->hiddenAt(), HiddenEdge::none);

  // Shown from the tray while hidden at the edge: in full view, where the strip would bring it.
  panel.show();
  answer();
  edges->step(QPoint(10, 10), S);
  ASSERT_EQ(edges->hiddenAt(), HiddenEdge::right);
  panel.show();
  EXPECT_EQ(panel.pos(), QPoint(S - W, 150));
  edges->step(QPoint(S - 100, 400), S);  // the pointer on the panel
  EXPECT_TRUE(panel.isVisible());
  EXPECT_FALSE(edges->strip()->isVisible());
  EXPECT_EQ(edges->hiddenAt(), HiddenEdge::none);
}

// A step acts only on a place the window system has reported: a move it has not answered yet, or
// a panel shown from the strip that it has not shown yet, hides nothing.
TEST_F(EdgeHiderTest, ActsOnlyOnAPlaceTheWindowSystemReported) {
  const QPoint away(10, 10);
  panel.move(100, 150);
  answer();
  panel.move(S - W, 150);  // against the right edge, not answered yet
  edges->step(away, S);
  EXPECT_TRUE(panel.isVisible());
  EXPECT_EQ(edges->hiddenAt(), HiddenEdge::none);
  answer();
  edges->step(away, S);
  EXPECT_EQ(edges->hiddenAt(), HiddenEdge::right);

  edges->step(QPoint(S - 1, 400), S);  // the pointer on the strip
  ASSERT_TRUE(panel.isVisible());
  edges->step(away, S);  // and away again before the panel is on the screen
  EXPECT_TRUE(panel.isVisible());
  EXPECT_FALSE(edges->strip()->isVisible());
  answer();
  edges->step(away, S);
  EXPECT_FALSE(panel.isVisible());
  EXPECT_EQ(edges->hiddenAt(), HiddenEdge::right);
  EXPECT_EQ(edges->strip()->geometry(), QRect(S - 2, 150, 2, H));
}

// Dragged past the edge, the panel hides where it is and is moved in view only once it is shown
// again: a window manager given the move together with the show reports the place of the frame
// it is still setting up.
TEST_F(EdgeHiderTest, AHiddenPanelIsMovedOnlyOnceShownAgain) {
  panel.move(S - W + 40, 150);
  answer();
  edges->step(QPoint(10, 10), S);
  ASSERT_EQ(edges->hiddenAt(), HiddenEdge::right);
  EXPECT_EQ(edges->strip()->geometry(), QRect(S - 2, 150, 2, H));
  EXPECT_EQ(panel.pos(), QPoint(S - W + 40, 150));
  edges->step(QPoint(S - 1, 400), S);
  EXPECT_TRUE(panel.isVisible());
  EXPECT_EQ(panel.pos(), QPoint(S - W, 150));
}

// The panel's edge timer drives the hiding.
using EdgeHidePanelTest = SignedInClockTest;

TEST_F(EdgeHidePanelTest, TimerHidesThePanelAtTheEdge) {
  openMainPanel();
  gui::Window* panel = gui::findWindowById(kMainPanelId);
  ASSERT_NE(panel, nullptr);
  const int screen = gui::screenWidth();
  panel->move(screen - panel->width(), 150);
  gui::waitProcessingEvents(20);  // the window system reports the move
  QCursor::setPos(10, 10);
  gui::advanceClock(100);
  EXPECT_FALSE(panel->visible());
  auto* edges = panel->widget()->findChild<EdgeHider*>();
  ASSERT_NE(edges, nullptr);
  EXPECT_EQ(edges->strip()->geometry(), QRect(screen - 2, 150, 2, panel->height()));
  QCursor::setPos(screen - 1, 300);
  gui::advanceClock(100);
  EXPECT_TRUE(panel->visible());
  EXPECT_EQ(panel->left(), screen - panel->width());
  EXPECT_FALSE(edges->strip()->isVisible());
}

}  // namespace
