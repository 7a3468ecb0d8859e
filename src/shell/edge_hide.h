#pragma once
#include <QObject>
#include <QPoint>
#include <QRect>
#include <memory>

class QWidget;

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

 private:
  void hideAt(HiddenEdge edge, PanelPlace place, int screenWidth);
  void bringBack(PanelPlace place);

  QWidget* panel_;
  std::unique_ptr<EdgeStripWidget> strip_;
  HiddenEdge edge_ = HiddenEdge::none;
  PanelPlace place_;
};
