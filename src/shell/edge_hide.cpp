#include "shell/edge_hide.h"

#include <QPainter>
#include <QPixmap>
#include <QWidget>

PanelPlace autoHideAtEdgeStep(const EdgeHideInput& in) {
  const int L = in.left, T = in.top, W = in.width, H = in.height, S = in.screenWidth;
  PanelPlace out{L, T};
  const bool outside =
      in.mouseX < L || in.mouseX > L + W || in.mouseY < T || in.mouseY > T + H;
  if (outside) {
    if (L > 0 && L + W >= S) {
      out.left = S - 2;
    } else if (L > 0 && T <= 1) {
      out.top = 2 - H;
    } else if (L <= 0) {
      out.left = 2 - W;
    }
  } else {
    if (L < 1) {
      out.left = 0;
    } else if (L != S - 2) {
      if (T <= 1) out.top = 0;
    } else {
      out.left = S - W;
    }
  }
  return out;
}

PanelPlace mainPanelHomePlace(int screenWidth, int panelWidth) {
  return {screenWidth - panelWidth - 50, 150};
}

HiddenEdge hiddenEdgeOf(PanelPlace place, int width, int height, int screenWidth) {
  if (place.left > 0 && place.left == screenWidth - 2) return HiddenEdge::right;
  if (place.left <= 0 && place.left == 2 - width) return HiddenEdge::left;
  if (place.top == 2 - height) return HiddenEdge::top;
  return HiddenEdge::none;
}

EdgeStripGeometry edgeStripOf(HiddenEdge edge, PanelPlace place, int width, int height) {
  switch (edge) {
    case HiddenEdge::right:  // the panel's left columns stay in view
      return {QRect(place.left, place.top, 2, height), QRect(0, 0, 2, height)};
    case HiddenEdge::left:   // its right columns
      return {QRect(0, place.top, 2, height), QRect(width - 2, 0, 2, height)};
    case HiddenEdge::top:    // its bottom rows
      return {QRect(place.left, 0, width, 2), QRect(0, height - 2, width, 2)};
    case HiddenEdge::none:
      break;
  }
  return {};
}

// The strip: the panel's edge pixels in a window that takes no focus and that the window manager
// neither frames nor places.
class EdgeStripWidget : public QWidget {
 public:
  EdgeStripWidget()
      : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                             Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setWindowTitle(QStringLiteral("DESKWICK"));
  }
  void setPicture(const QPixmap& picture) {
    picture_ = picture;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawPixmap(rect(), picture_);
  }

 private:
  QPixmap picture_;
};

EdgeHider::EdgeHider(QWidget* panel) : QObject(panel), panel_(panel), strip_(std::make_unique<EdgeStripWidget>()) {}

EdgeHider::~EdgeHider() = default;

QWidget* EdgeHider::strip() const { return strip_.get(); }

PanelPlace EdgeHider::place() const {
  return edge_ != HiddenEdge::none ? place_ : PanelPlace{panel_->x(), panel_->y()};
}

void EdgeHider::step(QPoint mouse, int screenWidth) {
  if (edge_ != HiddenEdge::none && panel_->isVisible()) {
    strip_->hide();
    edge_ = HiddenEdge::none;
  }
  if (edge_ == HiddenEdge::none && (!panel_->isVisible() || panel_->isMinimized())) return;
  const int W = panel_->width(), H = panel_->height();
  const PanelPlace from = place();
  const PanelPlace to = autoHideAtEdgeStep({from.left, from.top, W, H, mouse.x(), mouse.y(), screenWidth});
  if (to == from) return;
  const HiddenEdge edge = hiddenEdgeOf(to, W, H, screenWidth);
  if (edge != HiddenEdge::none)
    hideAt(edge, to, screenWidth);
  else if (edge_ != HiddenEdge::none)
    bringBack(to);
  else
    panel_->move(to.left, to.top);
}

void EdgeHider::hideAt(HiddenEdge edge, PanelPlace place, int screenWidth) {
  const int W = panel_->width(), H = panel_->height();
  const EdgeStripGeometry strip = edgeStripOf(edge, place, W, H);
  strip_->setPicture(panel_->grab(strip.ofPanel));
  strip_->setGeometry(strip.onScreen);
  strip_->show();
  panel_->hide();
  // Waiting where the strip brings it back, a panel shown from the tray is in full view.
  const QPoint onStrip = strip.onScreen.center();
  const PanelPlace back = autoHideAtEdgeStep({place.left, place.top, W, H, onStrip.x(), onStrip.y(), screenWidth});
  panel_->move(back.left, back.top);
  edge_ = edge;
  place_ = place;
}

void EdgeHider::bringBack(PanelPlace place) {
  panel_->move(place.left, place.top);
  panel_->show();
  strip_->hide();
  edge_ = HiddenEdge::none;
}
