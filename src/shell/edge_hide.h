#pragma once
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <memory>
#include <optional>

class QWidget;
class QWindow;

// Edge auto-hide of the main panel: one step, run every 100 ms while the panel's timer runs.
// The panel docks at the left, top or right screen edge with two pixels left visible and slides
// back out when the mouse reaches that strip; placed anywhere else it stays where it is.

struct EdgeHideInput {
  int left = 0, top = 0, width = 0, height = 0;  // the panel
  int mouseX = 0, mouseY = 0;                     // the cursor, in screen coordinates
  int screenWidth = 0;
};

struct PanelPlace {
  int left = 0;
  int top = 0;
  bool operator==(const PanelPlace&) const = default;
};

// Where the panel goes after one step (only the coordinate that changes differs from the input).
PanelPlace autoHideAtEdgeStep(const EdgeHideInput& in);

// The panel's opening place: 50 pixels from the right screen edge, 150 from the top.
PanelPlace mainPanelHomePlace(int screenWidth, int panelWidth);

enum class HiddenEdge { none, left, top, right };

// The edge at which a place of the step hides a panel of this size, none for a place in view.
HiddenEdge hiddenEdgeOf(PanelPlace place, int width, int height, int screenWidth);

// What a panel hidden at an edge leaves on the screen: the strip in screen coordinates, and the
// part of the panel that the strip shows (in the panel's own coordinates).
struct EdgeStripGeometry {
  QRect onScreen;
  QRect ofPanel;
};
EdgeStripGeometry edgeStripOf(HiddenEdge edge, PanelPlace place, int width, int height);

class EdgeStripWidget;

// Carries out the steps on a real window. A window manager keeps part of a window on the screen
// when a program moves it past an edge (openbox keeps a tenth), so a hidden panel is not moved
// out: it is hidden, and a strip window of its own, which no window manager places, shows the two
// pixels the panel leaves at the edge. A child of the panel's widget, so it goes with the panel.
//
// A step acts only on a place the window system has confirmed: the panel is on the screen (mapped
// after the window manager placed it) and was last reported where the program last put it. While
// a move is unanswered, or a panel just shown is still being placed, steps do nothing. The place
// itself is the window system's own answer for the shown window (on X, the X server's), not
// what Qt last heard: right after a show that can be the screen's top-left corner, where the
// frame the window manager was still setting up started. A hidden
// panel is never moved: Qt sends the move of a hidden window together with its map, and the place
// then reported can be that of the frame the window manager is still setting up (the screen's
// top-left corner), with nothing to correct it. So the panel is shown where it was hidden and
// moved to its place in view once shown.
class EdgeHider : public QObject {
  Q_OBJECT

 public:
  explicit EdgeHider(QWidget* panel);
  ~EdgeHider() override;

  // One step with the cursor at `mouse` on a screen `screenWidth` wide. A panel put away by other
  // means (hidden to the tray, minimised) is left alone; one shown again while hidden at an edge
  // (from the tray) is in view again where the strip would have brought it.
  void step(QPoint mouse, int screenWidth);

  HiddenEdge hiddenAt() const { return edge_; }
  // Where the step has the panel: its place in view, or the place it is hidden at.
  PanelPlace place() const;
  // The strip window: shown only while the panel is hidden at an edge.
  QWidget* strip() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // One hiding at an edge: the place the step hid the panel at, the place in view that hovering
  // the strip brings it to, and the strip.
  struct Hiding {
    HiddenEdge edge = HiddenEdge::none;
    PanelPlace hidden, back;
    QSize size;  // the panel's
    EdgeStripGeometry strip;
  };

  void watchWindow();
  std::optional<PanelPlace> confirmedPlace();
  void hideAt(const Hiding& hiding);
  void bringBack();
  void moveInView();

  QWidget* panel_;
  QPointer<QWindow> window_;         // the panel's window, whose places the window system reports
  std::optional<QPoint> reported_;   // the last place it reported for that window
  bool showing_ = false;             // shown, and not yet on the screen
  std::unique_ptr<EdgeStripWidget> strip_;
  HiddenEdge edge_ = HiddenEdge::none;
  // The last hiding, kept after the panel came back: hidden again from where it came back, the
  // panel leaves the same strip at the same edge.
  std::optional<Hiding> last_;
};
