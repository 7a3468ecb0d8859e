/*
 * Draws and drives the skinned title bar of a frameless window, and moves the window when the bar
 * is dragged. TitleBar keeps the button names and works out each button's slot from the widget's
 * current width. TitleBarWidget paints the background, picture, title and buttons, tracks which
 * button the mouse is over, and turns a left press and release on the same button into
 * TitleBar::pressButton. A press on no button starts a WindowDrag instead. The widget points back
 * to its TitleBar; the TitleBar's destructor clears that pointer, so later events paint only the
 * background and press nothing.
 */
#include "gui/title_bar.h"

#include <QApplication>
#include <QJsonArray>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include "gui/gbk_text.h"
#include "gui/picture_decode.h"
#include "gui/ui_thread.h"
#include "gui/window.h"

namespace gui {
namespace {

// Buttons sit in slots of this width, counted leftwards from the right edge, so button n starts at
// width - n*32: in a 400-wide bar button 1 spans x 368..399 and button 2 spans 336..367.
constexpr int kButtonWidth = 32;

class TitleBarWidget : public QWidget {
 public:
  TitleBarWidget(TitleBar* bar, QWidget* parent) : QWidget(parent), bar_(bar) { setMouseTracking(true); }
  QImage picture;
  QColor back{0x2F, 0x7F, 0xD8};
  // The number of the button under the mouse, or 0 for none; paintEvent compares it with each
  // button's number to pick the one to highlight.
  int hover = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), back);
    // Without the TitleBar only the background is drawn, because the button count and rectangles
    // come from it.
    if (!bar_) return;
    int x = 8;
    if (!picture.isNull()) {
      // The picture is a square inset 4 pixels top and bottom: a 30-high bar draws it 22x22 at x
      // 8, and the title then starts at x 36.
      const int s = height() - 8;
      p.drawImage(QRect(x, 4, s, s), picture);
      x += s + 6;
    }
    p.setPen(Qt::white);
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    // The title box stops where the buttons begin, so a long title is clipped rather than drawn
    // under them. The text is read from the top-level window on every paint, which is why
    // refreshTitle only has to call update().
    p.drawText(QRect(x, 0, width() - x - bar_->buttonCount() * kButtonWidth, height()),
               Qt::AlignVCenter | Qt::AlignLeft, window()->windowTitle());
    for (int n = 1; n <= bar_->buttonCount(); ++n) {
      const QRect r = bar_->buttonRect(n);
      const std::string& name = bar_->buttonName(n);
      // Only the hovered button is filled: red for close, a lighter shade of the bar's colour for
      // any other.
      if (n == hover) p.fillRect(r, name == "close" ? QColor(0xE8, 0x48, 0x48) : back.lighter(125));
      p.setPen(QPen(Qt::white, 1.6));
      const QPoint c = r.center();
      if (name == "close") {
        p.drawLine(c + QPoint(-5, -5), c + QPoint(5, 5));
        p.drawLine(c + QPoint(-5, 5), c + QPoint(5, -5));
      } else if (name == "min") {
        p.drawLine(c + QPoint(-6, 4), c + QPoint(6, 4));
      } else if (name == "hide") {  // into the tray: a bar with an arrow pointing down to it
        p.drawLine(c + QPoint(-6, 6), c + QPoint(6, 6));
        p.drawLine(c + QPoint(0, -6), c + QPoint(0, 2));
        p.drawLine(c + QPoint(-3, -1), c + QPoint(0, 2));
        p.drawLine(c + QPoint(3, -1), c + QPoint(0, 2));
      } else if (name == "max") {
        p.drawRect(QRect(c - QPoint(5, 5), QSize(10, 10)));
      } else if (name == "menu" || name == "settings") {
        for (int i = -4; i <= 4; i += 4) p.drawLine(c + QPoint(-6, i), c + QPoint(6, i));
      } else {
        // A name with no drawn glyph shows its own text, centred in its slot.
        p.drawText(r, Qt::AlignCenter, toQString(name));
      }
    }
  }

  // Returns the 1-based number of the button whose slot holds pos, or 0 for the plain bar or when
  // the TitleBar is gone.
  int buttonAt(QPoint pos) const {
    if (!bar_) return 0;
    for (int n = 1; n <= bar_->buttonCount(); ++n)
      if (bar_->buttonRect(n).contains(pos)) return n;
    return 0;
  }

  void mousePressEvent(QMouseEvent* e) override {
    // The press position is remembered so that the release fires only on the same button; a left
    // press on no button may become a window drag.
    pressed_ = buttonAt(e->position().toPoint());
    if (pressed_ == 0 && e->button() == Qt::LeftButton) drag_.press(this, e->globalPosition().toPoint());
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    // While the window is being dragged the hover highlight is left as it is.
    if (drag_.move(e->globalPosition().toPoint())) return;
    const int h = buttonAt(e->position().toPoint());
    if (h != hover) {
      hover = h;
      update();
    }
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    drag_.release();
    const int n = buttonAt(e->position().toPoint());
    // Only the press and release positions are compared, so leaving the button and coming back
    // before releasing still counts as a click.
    if (n && n == pressed_ && e->button() == Qt::LeftButton && bar_) bar_->pressButton(n);
    pressed_ = 0;
  }
  void leaveEvent(QEvent*) override {
    // Clears the highlight so no button stays lit once the mouse has left the bar.
    hover = 0;
    update();
  }

 public:
  // Public so that ~TitleBar can clear it.
  TitleBar* bar_;  // null once the control is gone

 private:
  int pressed_ = 0;
  WindowDrag drag_;
};

}  // namespace

void WindowDrag::press(QWidget* grip, QPoint global) {
  // offset_ is the press point measured from the frame's top left, so moving the frame to global -
  // offset_ keeps the same point of the window under the mouse.
  window_ = grip ? grip->window() : nullptr;
  start_ = global;
  offset_ = window_ ? global - window_->frameGeometry().topLeft() : QPoint();
  dragging_ = false;
}

bool WindowDrag::move(QPoint global) {
  if (!window_) return false;
  // Until the mouse has travelled the start distance (Manhattan length) from the press, nothing
  // moves and false is returned, so the caller treats the motion as hover. From then on dragging_
  // holds until release, even if the mouse comes back near the start.
  if (!dragging_ && (global - start_).manhattanLength() < QApplication::startDragDistance()) return false;
  dragging_ = true;
  window_->move(global - offset_);
  return true;
}

bool WindowDrag::release() {
  const bool dragged = dragging_;
  // With window_ cleared, later moves return false until the next press.
  window_ = nullptr;
  dragging_ = false;
  return dragged;
}

TitleBar::TitleBar(Window& w, const ControlDef& def, QWidget* parent) : Control(w, def, kKindTitleBar) {
  auto* bar = new TitleBarWidget(this, parent);
  const QJsonArray buttons = def.props.value(u"buttons").toArray();
  // A buttons property replaces the default even when it is an empty array; without it, close is
  // button 1 (rightmost) and min is button 2.
  if (def.props.contains(u"buttons")) {
    for (const QJsonValue& b : buttons) buttons_.push_back(b.toString().toStdString());
  } else {
    buttons_ = {"close", "min"};
  }
  if (def.props.contains(u"backColor")) bar->back = colorOf(static_cast<Rgb>(def.props.value(u"backColor").toInteger()));
  setWidget(bar);
}

TitleBar::~TitleBar() {
  // Any paint or mouse event the widget gets afterwards then finds no bar to call.
  if (auto* bar = static_cast<TitleBarWidget*>(widget())) bar->bar_ = nullptr;
}

const std::string& TitleBar::buttonName(int button) const {
  // Out of range returns a reference to a lasting empty string, so callers may keep the reference.
  static const std::string none;
  if (button < 1 || button > buttonCount()) return none;
  return buttons_[static_cast<size_t>(button - 1)];
}

QRect TitleBar::buttonRect(int button) const {
  if (button < 1 || button > buttonCount() || !widget()) return {};
  // Each slot takes the bar's full height; button 1 is the rightmost.
  return QRect(widget()->width() - button * kButtonWidth, 0, kButtonWidth, widget()->height());
}

void TitleBar::setPictureBytes(const std::string& bytes) {
  if (!onUi("TitleBar::setPictureBytes")) return;
  static_cast<TitleBarWidget*>(widget())->picture = decodePicture(bytes);
  widget()->update();
}

QImage TitleBar::picture() const {
  return onUi("TitleBar::picture") ? static_cast<TitleBarWidget*>(widget())->picture : QImage();
}

void TitleBar::refreshTitle() {
  if (widget()) widget()->update();
}

void TitleBar::pressButton(int button) {
  if (!onUi("TitleBar::pressButton") || button < 1 || button > buttonCount()) return;
  // The name is copied because the handler may destroy the window, and buttons_ with it.
  const std::string name = buttonName(button);
  Window& w = window();
  const WindowHandle h = w.handle();
  callHandler("a title-bar handler", onButton, button);
  if (!findWindow(h)) return;  // the handler destroyed the window
  // Closing goes through requestClose, so the may-close handler can still keep the window.
  if (name == "close") w.requestClose();
  if (name == "min") w.minimize();
}

}  // namespace gui
