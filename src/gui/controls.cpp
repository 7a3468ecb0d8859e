/*
 * Builds the toolkit's controls on Qt widgets. Each Control wraps one widget made from a
 * ControlDef's caption and JSON props, and turns widget signals and filtered events into handler
 * calls through callHandler. Each public accessor first checks that it runs on the UI thread; when
 * it does not, or when there is no widget, it returns a neutral value (0, empty, false) or does
 * nothing. Connections and event filters are tied to the control's link object, and the destructor
 * drops that first. Texts pass in and out as GBK strings converted with toQString and toGbk, and
 * item, page and button numbers count from 1.
 */
#include "gui/controls.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMovie>
#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QJsonArray>
#include <optional>

#include "gui/gbk_text.h"
#include "gui/image_list.h"
#include "gui/picture_decode.h"
#include "gui/platform.h"
#include "gui/resources_init.h"
#include "gui/title_bar.h"
#include "gui/ui_thread.h"
#include "gui/window.h"

namespace gui {

// Rgb keeps red in the low byte, then green, then blue. For example, 0x0000FF gives pure red and
// 0xFF0000 pure blue.
QColor colorOf(Rgb rgb) { return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF); }

// Maps Qt key codes to the numbering of Windows virtual-key codes, with 0 for any key that has
// none. F1 is 112, so F5 gives 112 + 4 = 116.
int virtualKeyOf(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;  // same codes as 'A'..'Z'
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return key;
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 112 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: return 0;
  }
}

namespace {

// True for a control drawn over its window's title bar (a caption label, a picture on the bar).
bool liesOnTitleBar(const Control& control) {
  // Maps the control's centre into the top-level window's coordinates and tests it against each
  // visible title-bar control's rectangle in the same coordinates. A title bar itself never
  // counts, nor does a control without a widget.
  QWidget* w = control.widget();
  if (!w || control.kindCode() == kKindTitleBar) return false;
  QWidget* top = w->window();
  const QPoint centre = w->mapTo(top, w->rect().center());
  for (Control* c : control.window().controls()) {
    QWidget* bar = c->kindCode() == kKindTitleBar ? c->widget() : nullptr;
    if (bar && bar->isVisible() && QRect(bar->mapTo(top, QPoint(0, 0)), bar->size()).contains(centre)) return true;
  }
  return false;
}

// Clicks, hovering and focus of any control's widget reach the control through this filter. A
// clickable control lying on the title bar also moves the window when dragged, as the bar does;
// a drag is no click.
class ControlEvents : public QObject {
 public:
  // The filter is a child of the control's link, so it is deleted with the link before the control
  // itself goes.
  ControlEvents(Control* control, QObject* link, bool clicks) : QObject(link), control_(control), clicks_(clicks) {}

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        // Only clickable kinds track a left press. On a title-bar control, the press also starts a
        // window drag from the global cursor position.
        if (clicks_ && m->button() == Qt::LeftButton) {
          pressed_ = true;
          if (liesOnTitleBar(*control_)) drag_.press(control_->widget(), m->globalPosition().toPoint());
        }
        break;
      }
      case QEvent::MouseMove:
        // Once drag_.move returns true, the pending press is forgotten, so releasing after a drag
        // fires no click.
        if (drag_.move(static_cast<QMouseEvent*>(e)->globalPosition().toPoint())) pressed_ = false;
        break;
      case QEvent::MouseButtonRelease: {
        drag_.release();
        auto* m = static_cast<QMouseEvent*>(e);
        // A click needs a left press and a left release, with the release inside the widget's own
        // rectangle; releasing outside it cancels the click.
        if (clicks_ && pressed_ && m->button() == Qt::LeftButton &&
            control_->widget()->rect().contains(m->position().toPoint())) {
          pressed_ = false;
          control_->fireClick();
        }
        pressed_ = false;
        break;
      }
      case QEvent::Enter: {
        // Hover reports the global cursor position at the moment of entering, not a position
        // inside the widget.
        const QPoint p = QCursor::pos();
        control_->fireHover(p.x(), p.y());
        break;
      }
      case QEvent::FocusIn:
        control_->fireFocus(true);
        break;
      case QEvent::FocusOut:
        control_->fireFocus(false);
        break;
      default:
        break;
    }
    // Returns false for every event, so the widget still handles them all itself.
    return false;
  }

 private:
  Control* control_;
  bool clicks_;
  bool pressed_ = false;
  WindowDrag drag_;
};

// Only the horizontal part comes from the "align" prop or the fallback; the vertical part is
// always centred. For example, "right" gives AlignRight | AlignVCenter, and an unknown value keeps
// the fallback's horizontal bits.
Qt::Alignment alignmentOf(const QJsonObject& props, Qt::Alignment fallback) {
  const QString a = props.value(u"align").toString();
  Qt::Alignment h = fallback & Qt::AlignHorizontal_Mask;
  if (a == u"left") h = Qt::AlignLeft;
  if (a == u"center" || a == u"centre") h = Qt::AlignHCenter;
  if (a == u"right") h = Qt::AlignRight;
  return h | Qt::AlignVCenter;
}

// Applies the props every kind shares. visible and enabled can only switch things off, so an
// absent or true value leaves the widget's default. When font is given, fontSize defaults to 9 and
// bold to false.
void applyCommonProps(Control& c, const QJsonObject& props) {
  if (props.contains(u"textColor")) c.setTextColor(static_cast<Rgb>(props.value(u"textColor").toInteger()));
  if (props.contains(u"backColor")) c.setBackColor(static_cast<Rgb>(props.value(u"backColor").toInteger()));
  if (props.contains(u"font"))
    c.setFont(toGbk(props.value(u"font").toString()), props.value(u"fontSize").toInt(9),
              props.value(u"bold").toBool(false));
  if (props.value(u"visible").toBool(true) == false) c.setVisible(false);
  if (props.value(u"enabled").toBool(true) == false) c.setEnabled(false);
}

// A picture's bytes from the program's resources: a bare name is one of :/pictures/.
std::optional<std::string> pictureResourceBytes(const QString& path) {
  ensureResources();
  // For example, "logo.png" opens ":/pictures/logo.png", while ":/icons/x.png" is used as given.
  QFile file(path.startsWith(u':') ? path : QStringLiteral(":/pictures/") + path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray data = file.readAll();
  return std::string(data.constData(), static_cast<size_t>(data.size()));
}

// A resource that cannot be opened gives a null image.
QImage imageFromResource(const QString& path) {
  const std::optional<std::string> bytes = pictureResourceBytes(path);
  return bytes ? decodePicture(*bytes) : QImage();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

Control::Control(Window& window, const ControlDef& def, int kindCode)
    : window_(window), name_(def.name), kind_(def.kind), kindCode_(kindCode), link_(std::make_unique<QObject>()) {}

// The link goes first: its event filters leave their widgets and its connections end.
Control::~Control() { link_.reset(); }

// By default, children go on the control's own widget and the page number is ignored; Pages uses
// it to choose a tab.
QWidget* Control::childHost(int) { return widget_; }

// Passes the calling method's name to checkUiThread. Callers treat false as "do nothing and return
// a neutral value".
bool Control::onUi(const char* where) const { return checkUiThread(where); }

// Must be given a non-null widget before any accessor is used. It names the widget after the
// control and installs the event filter. Kinds outside this list get no clicks from the filter.
void Control::setWidget(QWidget* w) {
  widget_ = w;
  widget_->setObjectName(toQString(name_));
  const bool clickable = kindCode_ == kKindLabel || kindCode_ == kKindPicture || kindCode_ == kKindFrame ||
                         kindCode_ == kKindGroupBox || kindCode_ == kKindOther;
  widget_->installEventFilter(new ControlEvents(this, link(), clickable));
}

// Coordinates are relative to the widget's parent. Each of these returns 0 off the UI thread or
// without a widget.
int Control::left() const { return onUi("Control::left") && widget_ ? widget_->x() : 0; }
int Control::top() const { return onUi("Control::top") && widget_ ? widget_->y() : 0; }
int Control::width() const { return onUi("Control::width") && widget_ ? widget_->width() : 0; }
int Control::height() const { return onUi("Control::height") && widget_ ? widget_->height() : 0; }

void Control::move(int x, int y) {
  if (onUi("Control::move") && widget_) widget_->move(x, y);
}

void Control::setRect(int x, int y, int w, int h) {
  if (onUi("Control::setRect") && widget_) widget_->setGeometry(x, y, w, h);
}

// Uses isHidden, which ignores the parents. So a control that was never hidden reads as visible
// even while its window is hidden.
bool Control::visible() const { return onUi("Control::visible") && widget_ && !widget_->isHidden(); }

void Control::setVisible(bool on) {
  if (onUi("Control::setVisible") && widget_) widget_->setVisible(on);
}

bool Control::enabled() const { return onUi("Control::enabled") && widget_ && widget_->isEnabled(); }

void Control::setEnabled(bool on) {
  if (onUi("Control::setEnabled") && widget_) widget_->setEnabled(on);
}

void Control::focus() {
  if (onUi("Control::focus") && widget_) widget_->setFocus(Qt::OtherFocusReason);
}

bool Control::hasFocus() const { return onUi("Control::hasFocus") && widget_ && widget_->hasFocus(); }

// The base control only keeps the text; kinds that display text override text and setText.
std::string Control::text() const { return onUi("Control::text") ? toGbk(storedText_) : std::string(); }

void Control::setText(const std::string& gbk) {
  if (onUi("Control::setText")) storedText_ = toQString(gbk);
}

// Sets all three roles a text colour may be drawn from, so labels, edit fields and buttons all
// pick it up.
void Control::setTextColor(Rgb rgb) {
  if (!onUi("Control::setTextColor") || !widget_) return;
  QPalette p = widget_->palette();
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) p.setColor(role, colorOf(rgb));
  widget_->setPalette(p);
}

// Without autoFillBackground, a plain widget would not paint its Window role, and the colour would
// not show.
void Control::setBackColor(Rgb rgb) {
  if (!onUi("Control::setBackColor") || !widget_) return;
  QPalette p = widget_->palette();
  for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) p.setColor(role, colorOf(rgb));
  widget_->setPalette(p);
  widget_->setAutoFillBackground(true);
}

// An empty family, or a size of 0 or less, keeps the current one. Bold is always set, so passing
// false clears it.
void Control::setFont(const std::string& family, int pointSize, bool bold) {
  if (!onUi("Control::setFont") || !widget_) return;
  QFont f = widget_->font();
  if (!family.empty()) f.setFamily(toQString(family));
  if (pointSize > 0) f.setPointSize(pointSize);
  f.setBold(bold);
  widget_->setFont(f);
}

QImage Control::grab() const {
  if (!onUi("Control::grab") || !widget_) return {};
  return widget_->grab().toImage();
}

// Each fire method hands its handler and arguments to callHandler, with a text naming the kind of
// handler.
void Control::fireClick() { callHandler("a click handler", onClick); }
void Control::fireHover(int x, int y) { callHandler("a hover handler", onHover, x, y); }
void Control::fireFocus(bool gained) { callHandler("a focus handler", onFocus, gained); }

// ---------------------------------------------------------------------------------------------

Label::Label(Window& w, const ControlDef& def, QWidget* parent) : Control(w, def, kKindLabel) {
  // Plain text format means markup in a caption is shown literally, never rendered.
  auto* label = new QLabel(def.caption, parent);
  label->setAlignment(alignmentOf(def.props, Qt::AlignLeft));
  // multiLine turns on word wrap; otherwise the text stays on one line per break.
  label->setWordWrap(def.props.value(u"multiLine").toBool(false));
  label->setTextFormat(Qt::PlainText);
  setWidget(label);
  applyCommonProps(*this, def.props);
}

std::string Label::text() const {
  if (!onUi("Label::text")) return {};
  // Gives back exactly the GBK text last passed to setText. Before any setText, it gives the
  // label's current text converted to GBK.
  return given_ ? *given_ : toGbk(static_cast<QLabel*>(widget())->text());
}

void Label::setText(const std::string& gbk) {
  if (!onUi("Label::setText")) return;
  // A CR LF is one line break; a label would draw the CR as a second one. The text as given is
  // what reads back.
  given_ = gbk;
  static_cast<QLabel*>(widget())->setText(toQStringLines(gbk));
}

// ---------------------------------------------------------------------------------------------

namespace {
// Draws a picture stretched over the widget, or an animated GIF's current frame.
class PictureWidget : public QWidget {
 public:
  using QWidget::QWidget;
  QImage image;
  bool keepAspect = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (image.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!keepAspect) {
      p.drawImage(rect(), image);
      return;
    }
    // With keepAspect, the image is fitted inside the widget and centred. For example, a 200x100
    // image in a 100x100 widget is drawn 100x50 at x 0, y (100-50)/2 = 25.
    QSize s = image.size().scaled(size(), Qt::KeepAspectRatio);
    p.drawImage(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s), image);
  }
};
}  // namespace

// A "picture" prop names a resource, loaded as bytes so that GIFs can animate.
Picture::Picture(Window& w, const ControlDef& def, QWidget* parent) : Control(w, def, kKindPicture) {
  auto* pw = new PictureWidget(parent);
  pw->keepAspect = def.props.value(u"keepAspect").toBool(false);
  setWidget(pw);
  if (def.props.contains(u"picture")) setPictureResource(def.props.value(u"picture").toString());
  applyCommonProps(*this, def.props);
}

Picture::~Picture() = default;

void Picture::showImage(const QImage& image) {
  auto* pw = static_cast<PictureWidget*>(widget());
  pw->image = image;
  pw->update();
}

// Stops any running animation and keeps the raw bytes. A GIF that decodes and whose movie reports
// other than exactly one frame plays through a QMovie reading an in-memory copy; a count of 0
// (unknown) also animates. Every other case shows the decoded still.
void Picture::setPictureBytes(const std::string& bytes) {
  if (!onUi("Picture::setPictureBytes")) return;
  movie_.reset();
  bytes_ = bytes;
  QImage still = decodePicture(bytes);  // also the size check of an animation's frames
  if (!still.isNull() && isGif(bytes)) {
    movie_ = std::make_unique<QMovie>();
    auto* buffer = new QBuffer(movie_.get());  // goes with the movie
    buffer->setData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    buffer->open(QIODevice::ReadOnly);
    movie_->setDevice(buffer);
    if (movie_->isValid() && movie_->frameCount() != 1) {
      // Each frame change repaints with that frame. Resetting movie_ on the next picture destroys
      // the movie and ends this connection with it.
      QObject::connect(movie_.get(), &QMovie::frameChanged, link(), [this](int) { showImage(movie_->currentImage()); });
      movie_->start();
      return;
    }
    // A single-frame or unreadable GIF drops the movie and falls through to the decoded still.
    movie_.reset();
  }
  showImage(still);
}

// The image comes from the shared gImageList. bytes_ is cleared because the picture no longer
// comes from bytes.
void Picture::setPictureIndex(int index) {
  if (!onUi("Picture::setPictureIndex")) return;
  movie_.reset();
  bytes_.clear();
  showImage(gImageList.image(index));
}

void Picture::setPictureImage(const QImage& image) {
  if (!onUi("Picture::setPictureImage")) return;
  movie_.reset();
  bytes_.clear();
  showImage(image);
}

// A resource that cannot be opened clears the picture rather than keeping the old one.
void Picture::setPictureResource(const QString& path) {
  if (!onUi("Picture::setPictureResource")) return;
  if (const std::optional<std::string> bytes = pictureResourceBytes(path))
    setPictureBytes(*bytes);
  else
    clearPicture();
}

void Picture::clearPicture() {
  if (!onUi("Picture::clearPicture")) return;
  movie_.reset();
  bytes_.clear();
  showImage({});
}

QImage Picture::image() const {
  return onUi("Picture::image") ? static_cast<PictureWidget*>(widget())->image : QImage();
}

// True whenever an image is shown, whichever setter put it there.
bool Picture::hasPicture() const { return !image().isNull(); }

// ---------------------------------------------------------------------------------------------

namespace {
// A button that can show a picture over its whole face (the kit's picture buttons).
class KitButton : public QPushButton {
 public:
  using QPushButton::QPushButton;
  QImage face;

 protected:
  // Without a face, the normal button is drawn. With one, the picture is stretched over the whole
  // button and the caption is centred on top, with no frame or pressed look.
  void paintEvent(QPaintEvent* e) override {
    if (face.isNull()) {
      QPushButton::paintEvent(e);
      return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rect(), face);
    if (!text().isEmpty()) p.drawText(rect(), Qt::AlignCenter, text());
  }
};
}  // namespace

Button::Button(Window& w, const ControlDef& def, int kindCode, QWidget* parent) : Control(w, def, kindCode) {
  auto* b = new KitButton(def.caption, parent);
  // Buttons never take focus, so clicking one leaves the focus in the field that had it.
  b->setFocusPolicy(Qt::NoFocus);
  QObject::connect(b, &QPushButton::clicked, link(), [this] { fireClick(); });
  setWidget(b);
  if (def.props.contains(u"picture")) setPictureResource(def.props.value(u"picture").toString());
  applyCommonProps(*this, def.props);
}

std::string Button::text() const {
  return onUi("Button::text") ? toGbk(static_cast<QPushButton*>(widget())->text()) : std::string();
}

void Button::setText(const std::string& gbk) {
  if (onUi("Button::setText")) static_cast<QPushButton*>(widget())->setText(toQString(gbk));
}

void Button::setPictureBytes(const std::string& bytes) {
  if (!onUi("Button::setPictureBytes")) return;
  bytes_ = bytes;
  auto* b = static_cast<KitButton*>(widget());
  b->face = decodePicture(bytes);
  b->update();
}

// A resource that cannot be opened leaves the current face unchanged, unlike Picture, which clears
// its picture.
void Button::setPictureResource(const QString& path) {
  if (const std::optional<std::string> bytes = pictureResourceBytes(path)) setPictureBytes(*bytes);
}

// ---------------------------------------------------------------------------------------------

namespace {
class KeyEvents : public QObject {
 public:
  KeyEvents(EditBox* box, QObject* parent) : QObject(parent), box_(box) {}

 protected:
  // Reports key presses that map to a key code before the widget handles them. Keys that map to 0
  // are not reported, and returning false lets typing go on.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress) {
      const int vk = virtualKeyOf(static_cast<QKeyEvent*>(e)->key());
      if (vk) box_->fireKeyDown(vk);
    }
    return false;
  }

 private:
  EditBox* box_;
};
}  // namespace

EditBox::EditBox(Window& w, const ControlDef& def, QWidget* parent) : Control(w, def, kKindEditBox) {
  QWidget* widget;
  // The multiLine prop chooses a QPlainTextEdit; otherwise a single QLineEdit is made. Exactly one
  // of plain_ and line_ is set.
  if (def.props.value(u"multiLine").toBool(false)) {
    plain_ = new QPlainTextEdit(parent);
    plain_->setPlainText(def.caption);
    plain_->setReadOnly(def.props.value(u"readOnly").toBool(false));
    // Lines wrap at the box's width (a word longer than a line is broken), so a sideways scroll
    // bar would only ever show empty (and does, until the first layout pass).
    plain_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    plain_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QObject::connect(plain_, &QPlainTextEdit::textChanged, link(), [this] {
      // settingText_ mutes the widget's own signal while setText runs, because setText makes its
      // own single handler call.
      if (!settingText_) callHandler("a text-changed handler", onTextChanged);
    });
    widget = plain_;
  } else {
    line_ = new QLineEdit(def.caption, parent);
    // A password box echoes placeholder characters but text() still returns the real text.
    if (def.props.value(u"password").toBool(false)) line_->setEchoMode(QLineEdit::Password);
    line_->setReadOnly(def.props.value(u"readOnly").toBool(false));
    line_->setAlignment(alignmentOf(def.props, Qt::AlignLeft));
    // QLineEdit's textChanged fires for typing and for setText alike, giving one handler call per
    // change.
    QObject::connect(line_, &QLineEdit::textChanged, link(), [this] { callHandler("a text-changed handler", onTextChanged); });
    widget = line_;
  }
  setWidget(widget);
  widget->installEventFilter(new KeyEvents(this, link()));
  applyCommonProps(*this, def.props);
}

std::string EditBox::text() const {
  if (!onUi("EditBox::text")) return {};
  // Reads the live text of whichever widget this box made.
  return toGbk(line_ ? line_->text() : plain_->toPlainText());
}

void EditBox::setText(const std::string& gbk) {
  if (!onUi("EditBox::setText")) return;
  // The program's texts break lines with CR LF; the widget wants LF alone.
  if (line_) {
    line_->setText(toQString(gbk));
  } else {
    // One changed event per setText, as a line edit gives, not the widget's own as well.
    settingText_ = true;
    // The handler is called once after the text is set, even when the new text equals the old.
    plain_->setPlainText(toQStringLines(gbk));
    settingText_ = false;
    callHandler("a text-changed handler", onTextChanged);
  }
}

// Appends by rewriting the whole text, so onTextChanged runs once for the combined text.
void EditBox::appendText(const std::string& gbk) { setText(text() + gbk); }

void EditBox::fireKeyDown(int vk) { callHandler("a key handler", onKeyDown, vk); }

// ---------------------------------------------------------------------------------------------

namespace {
class FrameWidget : public QWidget {
 public:
  using QWidget::QWidget;
  int lineStyle = 1;
  QColor lineColor{0xB4, 0xC8, 0xDC};
  QColor back;

 protected:
  // A lineStyle of 0 or less draws no border, 2 draws dashed, 3 dotted, and any other positive
  // value solid. The rectangle is shrunk by one pixel so the right and bottom edges fall inside
  // the widget.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (back.isValid()) p.fillRect(rect(), back);
    if (lineStyle <= 0) return;
    QPen pen(lineColor);
    pen.setStyle(lineStyle == 2 ? Qt::DashLine : lineStyle == 3 ? Qt::DotLine : Qt::SolidLine);
    p.setPen(pen);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
};
}  // namespace

Frame::Frame(Window& w, const ControlDef& def, QWidget* parent) : Control(w, def, kKindFrame) {
  auto* f = new FrameWidget(parent);
  // Without a lineStyle prop the border is solid (style 1).
  f->lineStyle = def.props.value(u"lineStyle").toInt(1);
  if (def.props.contains(u"lineColor")) f->lineColor = colorOf(static_cast<Rgb>(def.props.value(u"lineColor").toInteger()));
  setWidget(f);
  applyCommonProps(*this, def.props);
}

void Frame::setLineStyle(int style) {
  if (!onUi("Frame::setLineStyle")) return;
  static_cast<FrameWidget*>(widget())->lineStyle = style;
  widget()->update();
}

int Frame::lineStyle() const { return onUi("Frame::lineStyle") ? static_cast<FrameWidget*>(widget())->lineStyle : 0; }

void Frame::setLineColor(Rgb rgb) {
  if (!onUi("Frame::setLineColor")) return;
  static_cast<FrameWidget*>(widget())->lineColor = colorOf(rgb);
  widget()->update();
}

// The frame paints its own background, so this only stores the colour and repaints, without
// touching the palette as the base setBackColor does.
void Frame::setBackColor(Rgb rgb) {
  if (!onUi("Frame::setBackColor")) return;
  static_cast<FrameWidget*>(widget())->back = colorOf(rgb);
  widget()->update();
}

// ---------------------------------------------------------------------------------------------

GroupBox::GroupBox(Window& w, const ControlDef& def, QWidget* parent) : Control(w, def, kKindGroupBox) {
  setWidget(new QGroupBox(def.caption, parent));
  applyCommonProps(*this, def.props);
}

std::string GroupBox::text() const {
  return onUi("GroupBox::text") ? toGbk(static_cast<QGroupBox*>(widget())->title()) : std::string();
}

void GroupBox::setText(const std::string& gbk) {
  if (onUi("GroupBox::setText")) static_cast<QGroupBox*>(widget())->setTitle(toQString(gbk));
}

// ---------------------------------------------------------------------------------------------

CheckBox::CheckBox(Window& w, const ControlDef& def, int kindCode, QWidget* parent) : Control(w, def, kindCode) {
  if (kindCode == kKindRadioButton)
    box_ = new QRadioButton(def.caption, parent);
  else
    box_ = new QCheckBox(def.caption, parent);
  box_->setChecked(def.props.value(u"checked").toBool(false));
  QObject::connect(box_, &QAbstractButton::clicked, link(), [this] { fireClick(); });
  // toggled fires on every change, including setChecked and a radio button cleared by another in
  // its group. clicked above fires only for user clicks.
  QObject::connect(box_, &QAbstractButton::toggled, link(), [this](bool on) { callHandler("a check handler", onChanged, on); });
  setWidget(box_);
  applyCommonProps(*this, def.props);
}

bool CheckBox::checked() const { return onUi("CheckBox::checked") && box_->isChecked(); }

void CheckBox::setChecked(bool on) {
  if (onUi("CheckBox::setChecked")) box_->setChecked(on);
}

std::string CheckBox::text() const { return onUi("CheckBox::text") ? toGbk(box_->text()) : std::string(); }

void CheckBox::setText(const std::string& gbk) {
  if (onUi("CheckBox::setText")) box_->setText(toQString(gbk));
}

// ---------------------------------------------------------------------------------------------

ComboBox::ComboBox(Window& w, const ControlDef& def, QWidget* parent) : Control(w, def, kKindComboBox) {
  box_ = new QComboBox(parent);
  // Editable unless the props say otherwise.
  box_->setEditable(def.props.value(u"editable").toBool(true));
  // NoInsert stops typed text from being added as a new item on Enter.
  box_->setInsertPolicy(QComboBox::NoInsert);
  for (const QJsonValue& item : def.props.value(u"items").toArray()) box_->addItem(item.toString());
  // Starts on the first item, or on none when the list is empty.
  box_->setCurrentIndex(box_->count() ? 0 : -1);
  // The caption becomes the edit text only in an editable box and only when a caption was given.
  if (!def.caption.isNull() && box_->isEditable()) box_->setEditText(def.caption);
  QObject::connect(box_, &QComboBox::activated, link(), [this](int index) {
    // activated fires only for a user's choice. Its index is turned into a 1-based item number.
    callHandler("a selection handler", onSelected, index + 1);
  });
  QObject::connect(box_, &QComboBox::currentTextChanged, link(), [this] {
    callHandler("a text-changed handler", onTextChanged);
  });
  setWidget(box_);
  applyCommonProps(*this, def.props);
}

// Adding the first item to an empty box makes it current and replaces the shown text, so the typed
// text is saved and put back.
void ComboBox::addItem(const std::string& gbk) {
  if (onUi("ComboBox::addItem")) {
    const QString keep = box_->currentText();
    box_->addItem(toQString(gbk));
    if (box_->isEditable()) box_->setEditText(keep);
  }
}

void ComboBox::clearItems() {
  if (onUi("ComboBox::clearItems")) box_->clear();
}

int ComboBox::itemCount() const { return onUi("ComboBox::itemCount") ? box_->count() : 0; }

std::string ComboBox::itemText(int item) const {
  if (!onUi("ComboBox::itemText") || item < 1 || item > box_->count()) return {};
  return toGbk(box_->itemText(item - 1));
}

int ComboBox::selected() const {
  if (!onUi("ComboBox::selected")) return 0;
  const int i = box_->currentIndex();
  // In an editable box, an index counts only while the shown text still equals that item's text.
  // For example, item 2 "abc" edited to "abd" gives 0.
  if (i < 0 || (box_->isEditable() && box_->currentText() != box_->itemText(i))) return 0;
  return i + 1;
}

void ComboBox::select(int item) {
  if (!onUi("ComboBox::select")) return;
  // A number outside 1..count selects nothing (index -1).
  box_->setCurrentIndex(item >= 1 && item <= box_->count() ? item - 1 : -1);
}

std::string ComboBox::text() const { return onUi("ComboBox::text") ? toGbk(box_->currentText()) : std::string(); }

void ComboBox::setText(const std::string& gbk) {
  if (!onUi("ComboBox::setText")) return;
  const QString t = toQString(gbk);
  // Editable: selects a matching item if there is one and always shows the text. Not editable:
  // findText gives -1 for an unmatched text, so no item is selected.
  if (box_->isEditable()) {
    const int i = box_->findText(t);
    if (i >= 0) box_->setCurrentIndex(i);
    box_->setEditText(t);
  } else {
    box_->setCurrentIndex(box_->findText(t));
  }
}

// ---------------------------------------------------------------------------------------------

namespace {
// A toolbar button that may give up its padding when the bar is narrower than its buttons'
// natural widths, so every caption stays whole instead of the last buttons being cut off.
class KitToolButton : public QToolButton {
 public:
  using QToolButton::QToolButton;
  // The minimum width is the caption's width plus 4, plus the icon and a 4-pixel gap when both
  // show. It never exceeds the normal size hint. For example, a 40 px caption with a 16 px icon
  // gives 40 + 4 + 16 + 4 = 64.
  QSize minimumSizeHint() const override {
    int w = fontMetrics().horizontalAdvance(text()) + 4;
    if (!icon().isNull()) w += iconSize().width() + (text().isEmpty() ? 0 : 4);
    return QSize(std::min(w, sizeHint().width()), QToolButton::minimumSizeHint().height());
  }
};

class HoverEvents : public QObject {
 public:
  HoverEvents(Toolbar* bar, int button, QObject* parent) : QObject(parent), bar_(bar), button_(button) {}

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Enter) {
      const QPoint p = QCursor::pos();
      // Passes the 1-based button number and the global cursor position when the cursor enters a
      // button.
      callHandler("a hover handler", bar_->onButtonHover, button_, p.x(), p.y());
    }
    return false;
  }

 private:
  Toolbar* bar_;
  int button_;
};
}  // namespace

Toolbar::Toolbar(Window& w, const ControlDef& def, QWidget* parent) : Control(w, def, kKindToolbar) {
  auto* bar = new QWidget(parent);
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  int n = 0;
  // Each entry is either a caption string or an object with text and picture; buttons are numbered
  // from 1 in array order.
  for (const QJsonValue& v : def.props.value(u"buttons").toArray()) {
    const int number = ++n;
    auto* b = new KitToolButton(bar);
    b->setAutoRaise(true);
    // Checkable, so a button can show as selected. Qt toggles it on each click, which the click
    // handler then undoes.
    b->setCheckable(true);
    b->setFocusPolicy(Qt::NoFocus);
    if (v.isString()) {
      b->setText(v.toString());
    } else {
      const QJsonObject o = v.toObject();
      b->setText(o.value(u"text").toString());
      if (o.contains(u"picture")) {
        b->setIcon(QIcon(QPixmap::fromImage(imageFromResource(o.value(u"picture").toString()))));
        // A picture with no caption shows the icon alone; otherwise the caption sits beside it.
        b->setToolButtonStyle(b->text().isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
      }
    }
    b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    QObject::connect(b, &QToolButton::clicked, link(), [this, number] {
      // The look of the selection belongs to the handler ("mark button n selected").
      buttons_[static_cast<size_t>(number - 1)]->setChecked(number == selected_);
      fireButtonClick(number);
    });
    b->installEventFilter(new HoverEvents(this, number, link()));
    layout->addWidget(b);
    buttons_.push_back(b);
  }
  // The trailing stretch keeps the buttons packed at the left when the bar is wider than they
  // need.
  layout->addStretch(1);
  setWidget(bar);
  applyCommonProps(*this, def.props);
}

int Toolbar::buttonCount() const { return static_cast<int>(buttons_.size()); }

std::string Toolbar::buttonText(int button) const {
  if (!onUi("Toolbar::buttonText") || button < 1 || button > buttonCount()) return {};
  return toGbk(buttons_[static_cast<size_t>(button - 1)]->text());
}

void Toolbar::setButtonSelected(int button) {
  if (!onUi("Toolbar::setButtonSelected")) return;
  // A number outside 1..count selects none, clearing every button.
  selected_ = button >= 1 && button <= buttonCount() ? button : 0;
  for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setChecked(static_cast<int>(i) + 1 == selected_);
}

void Toolbar::fireButtonClick(int button) { callHandler("a toolbar handler", onButtonClick, button); }

// ---------------------------------------------------------------------------------------------

Pages::Pages(Window& w, const ControlDef& def, QWidget* parent) : Control(w, def, kKindPages) {
  tabs_ = new QTabWidget(parent);
  const QJsonValue pages = def.props.value(u"pages");
  QStringList titles;
  // "pages" is either an array of titles or a count. A missing count, or one below 1, gives a
  // single page, and counted pages are titled by their numbers; for example, 3 gives tabs "1", "2"
  // and "3".
  if (pages.isArray()) {
    for (const QJsonValue& t : pages.toArray()) titles << t.toString();
  } else {
    for (int i = 1; i <= std::max(1, pages.toInt(1)); ++i) titles << QString::number(i);
  }
  for (const QString& t : titles) {
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    tabs_->addTab(page, t);
  }
  // The tab bar is hidden unless showTabs is true, leaving page changes to selectPage.
  tabs_->tabBar()->setVisible(def.props.value(u"showTabs").toBool(false));
  tabs_->setDocumentMode(true);
  // Connected after the pages are added, so building them fires no page handler; later changes
  // report a 1-based page.
  QObject::connect(tabs_, &QTabWidget::currentChanged, link(), [this](int index) {
    callHandler("a page handler", onPageChanged, index + 1);
  });
  setWidget(tabs_);
  applyCommonProps(*this, def.props);
}

QWidget* Pages::childHost(int page) {
  // A page number out of range places children on page 1.
  if (page < 1 || page > tabs_->count()) page = 1;
  return tabs_->widget(page - 1);
}

int Pages::pageCount() const { return onUi("Pages::pageCount") ? tabs_->count() : 0; }

int Pages::currentPage() const { return onUi("Pages::currentPage") ? tabs_->currentIndex() + 1 : 0; }

void Pages::selectPage(int page) {
  if (onUi("Pages::selectPage") && page >= 1 && page <= tabs_->count()) tabs_->setCurrentIndex(page - 1);
}

// ---------------------------------------------------------------------------------------------

ProgressBar::ProgressBar(Window& w, const ControlDef& def, QWidget* parent) : Control(w, def, kKindOther) {
  auto* bar = new QProgressBar(parent);
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setTextVisible(false);
  setWidget(bar);
  applyCommonProps(*this, def.props);
}

int ProgressBar::position() const { return onUi("ProgressBar::position") ? static_cast<QProgressBar*>(widget())->value() : 0; }

void ProgressBar::setPosition(int percent) {
  // The value is clamped: for example, 150 shows 100 and -5 shows 0.
  if (onUi("ProgressBar::setPosition")) static_cast<QProgressBar*>(widget())->setValue(std::clamp(percent, 0, 100));
}

DateBox::DateBox(Window& w, const ControlDef& def, QWidget* parent) : Control(w, def, kKindOther) {
  // Starts on the current date, shown as year-month-day.
  auto* box = new QDateEdit(QDate::currentDate(), parent);
  box->setCalendarPopup(true);
  box->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  setWidget(box);
  applyCommonProps(*this, def.props);
}

int DateBox::year() const { return onUi("DateBox::year") ? static_cast<QDateEdit*>(widget())->date().year() : 0; }
int DateBox::month() const { return onUi("DateBox::month") ? static_cast<QDateEdit*>(widget())->date().month() : 0; }
int DateBox::day() const { return onUi("DateBox::day") ? static_cast<QDateEdit*>(widget())->date().day() : 0; }

void DateBox::setDate(int year, int month, int day) {
  if (onUi("DateBox::setDate")) static_cast<QDateEdit*>(widget())->setDate(QDate(year, month, day));
}

// ---------------------------------------------------------------------------------------------

Timer::Timer(Window& w, const ControlDef& def)
    : Control(w, def, kKindOther), timer_([this] { callHandler("a timer", onTick); }) {
  // The defined interval is only stored here; startFromDefinition starts the timer later.
  defined_ = def.props.value(u"interval").toInt(0);
}

int Timer::interval() const { return onUi("Timer::interval") ? timer_.interval() : 0; }

void Timer::setInterval(int ms) {
  if (!onUi("Timer::setInterval")) return;
  defined_ = ms;
  // Starts or restarts the timer at once, and becomes the interval startFromDefinition would use.
  timer_.start(ms);
}

void Timer::startFromDefinition() {
  // Starts only when an interval above 0 is defined and the timer is not already running, so a
  // timer started earlier keeps its own timing.
  if (defined_ > 0 && !timer_.active()) timer_.start(defined_);
}

BalloonTip::BalloonTip(Window& w, const ControlDef& def) : Control(w, def, kKindOther) {}

void BalloonTip::showTip(const std::string& gbk, int x, int y) {
  if (!onUi("BalloonTip::showTip")) return;
  last_ = gbk;
  // x and y are global screen coordinates, and the tip belongs to the control's window. The last
  // text shown is kept in last_.
  QToolTip::showText(QPoint(x, y), toQString(gbk), window().widget());
}

void BalloonTip::hideTip() {
  if (onUi("BalloonTip::hideTip")) QToolTip::hideText();
}

FileDialog::FileDialog(Window& w, const ControlDef& def) : Control(w, def, kKindOther) {
  filter_ = toGbk(def.props.value(u"filter").toString());
}

QString FileDialog::askSaveFile(const std::string& defaultSuffix) {
  // Returns an empty string off the UI thread or when the platform provides no dialogs.
  if (!onUi("FileDialog::askSaveFile") || !platform().dialogs) return {};
  return platform().dialogs->saveFile(&window(), filter_, defaultSuffix);
}

BrowserBox::BrowserBox(Window& w, const ControlDef& def, QWidget* parent) : Control(w, def, kKindOther) {
  auto* host = new QWidget(parent);
  auto* layout = new QVBoxLayout(host);
  layout->setContentsMargins(0, 0, 0, 0);
  setWidget(host);
  // The engine comes from the platform's browser factory. Without one, the box stays an empty
  // host, and address calls do nothing.
  if (platform().browsers) engine_ = platform().browsers(host);
  if (engine_ && engine_->widget()) layout->addWidget(engine_->widget());
  if (engine_) {
    // A close request from the engine runs the window's normal close. If that destroyed the
    // window, the engine is told to close; otherwise it is told to stay.
    engine_->onCloseRequest = [this] {
      Window& w = window();
      w.requestClose();
      if (w.destroyed())
        engine_->close();
      else
        engine_->stay();
    };
    // With no onFailed handler set, a failure destroys the box's window.
    engine_->onFailed = [this](BrowserFailure why) {
      if (onFailed)
        onFailed(why);
      else
        window().destroy();
    };
    engine_->onShown = [this] {
      if (onShown) onShown();
    };
    engine_->onEscape = [this] {
      if (onEscape) onEscape();
    };
  }
  applyCommonProps(*this, def.props);
}

BrowserBox::~BrowserBox() = default;

std::string BrowserBox::address() const {
  return onUi("BrowserBox::address") && engine_ ? toGbk(engine_->address()) : std::string();
}

void BrowserBox::setAddress(const std::string& gbk) {
  if (!onUi("BrowserBox::setAddress") || !engine_) return;
  if (!placed_) {
    // The engine's own window takes the place of this box's window.
    placed_ = true;
    Window& w = window();
    // The page's window takes the box window's title and rectangle, and the view takes the box's
    // rectangle inside it. The owner window, if any, becomes the page window's owner.
    BrowserWindowPlace place;
    place.title = toQString(w.title());
    place.window = QRect(w.left(), w.top(), w.width(), w.height());
    place.view = QRect(left(), top(), width(), height());
    if (Window* owner = w.owner()) place.owner = owner->widget();
    engine_->setWindow(place);
  }
  // Every call loads the address; only the first also places the engine's window.
  engine_->load(toQString(gbk));
}

Component::Component(Window& w, const ControlDef& def) : Control(w, def, kKindOther) {}

}  // namespace gui
