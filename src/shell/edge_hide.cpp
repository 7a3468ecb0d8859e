#include "shell/edge_hide.h"

#include <QEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <QWindow>

#include "gui/window.h"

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

EdgeHider::EdgeHider(QWidget* panel) : QObject(panel), panel_(panel), strip_(std::make_unique<EdgeStripWidget>()) {
  panel_->installEventFilter(this);
  watchWindow();
}

EdgeHider::~EdgeHider() = default;

QWidget* EdgeHider::strip() const { return strip_.get(); }

PanelPlace EdgeHider::place() const {
  return edge_ != HiddenEdge::none ? last_->hidden : PanelPlace{panel_->x(), panel_->y()};
}

bool EdgeHider::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panel_ && event->type() == QEvent::Show) {
    watchWindow();
    showing_ = true;
    if (edge_ != HiddenEdge::none) {  // shown by other means (the tray) while hidden at the edge
      edge_ = HiddenEdge::none;
      strip_->hide();
      // Moved once the show has reached the window manager (see the class), unless moved meanwhile.
      QMetaObject::invokeMethod(
          this, [this, shownAt = panel_->pos()] { if (panel_->pos() == shownAt) moveInView(); }, Qt::QueuedConnection);
    }
  } else if (watched == window_ && event->type() == QEvent::Move) {
    reported_ = static_cast<QMoveEvent*>(event)->pos();  // only the window system moves a QWindow's place
  } else if (watched == window_ && event->type() == QEvent::Expose && window_->isExposed()) {
    showing_ = false;
  }
  return false;
}

// The panel's window is made when it is first shown and made anew when its kind changes.
void EdgeHider::watchWindow() {
  QWindow* window = panel_->windowHandle();
  if (window == window_) return;
  if (window_) window_->removeEventFilter(this);
  window_ = window;
  reported_.reset();
  if (window) window->installEventFilter(this);
}

std::optional<PanelPlace> EdgeHider::confirmedPlace() {
  if (!window_ || showing_ || !window_->isExposed()) return std::nullopt;  // not yet placed and mapped
  const QPoint at = panel_->geometry().topLeft();
  if (!reported_) reported_ = at;  // nothing reported since the window was made: it is where it was made
  if (!gui::windowPlacesKnown()) {
    if (*reported_ != at) return std::nullopt;  // a move the window system has not answered yet
    return PanelPlace{panel_->x(), panel_->y()};
  }
  // Where the window system shows it, not where Qt last heard it was: just after a show that can
  // be the corner of the frame the window manager was still setting up.
  const std::optional<QPoint> shown = gui::placeOnScreen(panel_);
  if (!shown) return std::nullopt;
  if (*shown == at)
    reported_ = at;  // where the program put it, whether Qt heard so or not
  else if (*reported_ != at)
    return std::nullopt;  // a move not carried out yet
  return PanelPlace{shown->x(), shown->y()};
}

void EdgeHider::step(QPoint mouse, int screenWidth) {
  watchWindow();
  const int W = panel_->width(), H = panel_->height();
  if (edge_ != HiddenEdge::none) {
    const PanelPlace at = last_->hidden;
    if (autoHideAtEdgeStep({at.left, at.top, W, H, mouse.x(), mouse.y(), screenWidth}) != at) bringBack();
    return;
  }
  if (!panel_->isVisible() || panel_->isMinimized()) return;
  const std::optional<PanelPlace> from = confirmedPlace();
  if (!from) return;
  const PanelPlace to = autoHideAtEdgeStep({from->left, from->top, W, H, mouse.x(), mouse.y(), screenWidth});
  if (to == *from) return;
  const HiddenEdge edge = hiddenEdgeOf(to, W, H, screenWidth);
  if (edge == HiddenEdge::none) {
    panel_->move(to.left, to.top);
    return;
  }
  const bool sameAsLast = last_ && last_->back == *from && last_->hidden == to && last_->size == panel_->size();
  if (!sameAsLast) {
    Hiding hiding{edge, to, {}, panel_->size(), edgeStripOf(edge, to, W, H)};
    const QPoint onStrip = hiding.strip.onScreen.center();
    hiding.back = autoHideAtEdgeStep({to.left, to.top, W, H, onStrip.x(), onStrip.y(), screenWidth});
    last_ = hiding;
  }
  hideAt(*last_);
}

void EdgeHider::hideAt(const Hiding& hiding) {
  strip_->setPicture(panel_->grab(hiding.strip.ofPanel));
  strip_->setGeometry(hiding.strip.onScreen);
  strip_->show();
  panel_->hide();
  edge_ = hiding.edge;
}

void EdgeHider::bringBack() {
  edge_ = HiddenEdge::none;
  panel_->show();
  strip_->hide();
  moveInView();
}

void EdgeHider::moveInView() {
  if (edge_ != HiddenEdge::none || !last_ || !panel_->isVisible()) return;
  const QPoint back(last_->back.left, last_->back.top);
  if (panel_->pos() != back) panel_->move(back);
}
