/*
 * Creates, tracks and tears down the program's windows from their definitions. Window::load reads
 * a definition, builds the widget and its controls (children after their parents), files the
 * window under a fresh handle in the live table, and runs its class setup and created handler. It
 * then shows the window and starts its defined timers; a modal window waits in its own event loop.
 * Window::destroy moves a window from the live table to the doomed one, destroys the windows it
 * owns and stops its timers; doomed windows are freed later, only while no handler runs. Keys
 * reach a window's handlers through its widget or through KeyRouter.
 */
#include "gui/window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "gui/gbk_text.h"
#include "gui/grid.h"
#include "gui/icon_list.h"
#include "gui/kit_style.h"
#include "gui/platform.h"
#include "gui/program_loop.h"
#include "gui/title_bar.h"
#include "gui/ui_thread.h"
#include "util/encoding.h"

namespace gui {

class WindowWidget : public QWidget {
 public:
  explicit WindowWidget(Window* w) : window_(w) {}
  // Cleared by destroy and by the destructor, so events that reach the widget after that touch no
  // window.
  Window* window_;

 protected:
  void closeEvent(QCloseEvent* e) override {
    // Closing from the window manager never closes directly; requestClose lets the may-close
    // handler decide.
    e->ignore();
    if (window_) window_->requestClose();
  }
  // Keys reach the window while no control has the focus; otherwise the key router passes them.
  void keyPressEvent(QKeyEvent* e) override {
    // While a child control has the focus, KeyRouter has already reported this key; returning here
    // keeps it from firing a second time when the key passes up to the window.
    if (QApplication::focusWidget() && QApplication::focusWidget() != this) return;
    if (const int vk = virtualKeyOf(e->key()); vk && window_) window_->fireKey(true, vk);
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    if (QApplication::focusWidget() && QApplication::focusWidget() != this) return;
    // Auto-repeat releases are dropped, so a held key gives repeated downs and a single up.
    if (const int vk = virtualKeyOf(e->key()); vk && window_ && !e->isAutoRepeat()) window_->fireKey(false, vk);
  }
  // A window with key handlers sees Tab itself instead of Qt moving the focus.
  bool focusNextPrevChild(bool next) override {
    // Returning false keeps the focus where it is and lets Tab reach the window's key handlers.
    if (window_ && window_->wantsKeys()) return false;
    return QWidget::focusNextPrevChild(next);
  }
};

namespace {

// The window's key events see the keys typed into any of its controls, before the control does
// (a line edit keeps key releases to itself). The router follows the focus widget.
class KeyRouter : public QObject {
 public:
  KeyRouter() {
    // On each focus change the filter moves from the old focus widget to the new one, but only
    // onto a child inside a WindowWidget; the window widget reports its own keys.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
      if (old) old->removeEventFilter(this);
      if (now && dynamic_cast<WindowWidget*>(now->window()) && now != now->window()) now->installEventFilter(this);
    });
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    auto* top = dynamic_cast<WindowWidget*>(static_cast<QWidget*>(o)->window());
    const int vk = virtualKeyOf(k->key());
    if (!top || !top->window_ || !vk || (e->type() == QEvent::KeyRelease && k->isAutoRepeat())) return false;
    top->window_->fireKey(e->type() == QEvent::KeyPress, vk);
    // Returns false every time, so the control still gets the key after the window's handler has
    // seen it.
    return false;
  }
};

void ensureKeyRouter() {
  static KeyRouter* router = nullptr;
  // Made once and never freed, so focus tracking lasts for the whole run.
  if (!router) router = new KeyRouter;
}

// Handles start at 1 and are never reused; 0 stands for no owner.
WindowHandle gNextHandle = 0;
// Never freed: windows still open at process exit must not be deleted after the application object.
auto& gLive = *new std::map<WindowHandle, std::unique_ptr<Window>>;
auto& gDoomed = *new std::map<WindowHandle, std::unique_ptr<Window>>;
// Setup routines by window id, run by load when the options ask for class setup.
std::map<std::string, std::function<void(Window&)>> gClasses;
std::function<void()> gLastWindowHandler;
// True while a reaper is queued, so at most one is queued at a time.
bool gFreeingPending = false;

// Frees the destroyed windows, unless a handler runs: one further up the stack, waiting in a modal
// loop, may still use its window. The outermost handler's return asks again.
void freeDestroyedWindows() {
  gFreeingPending = false;
  // The pending flag is already cleared, so the outermost handler's return can queue the freeing
  // again.
  if (runningHandlers() > 0) return;
  // Taken out first: what a window's teardown sets off may destroy another.
  auto doomed = std::move(gDoomed);
  gDoomed.clear();
  doomed.clear();
}

// Frees them once the event that runs now has been delivered (the widget that delivers it may be
// one of theirs).
void freeDestroyedWindowsLater() {
  if (gFreeingPending || gDoomed.empty()) return;
  // A handler that runs then puts it off until the outermost has returned.
  static const bool hooked = (setOutermostHandlerReturned(freeDestroyedWindowsLater), true);
  (void)hooked;
  gFreeingPending = true;
  // The reaper's destroyed signal fires when the event loop processes the deferred delete, after
  // the current event has been delivered, and then frees the windows.
  auto* reaper = new QObject;
  QObject::connect(reaper, &QObject::destroyed, [] { freeDestroyedWindows(); });
  reaper->deleteLater();
}

// Maps a definition kind to its control, with several kind names for some classes. Timer,
// BalloonTip, FileDialog and Component get no host widget. An unknown kind gives null, and build
// then fails.
std::unique_ptr<Control> makeControl(Window& w, const ControlDef& def, QWidget* host) {
  const std::string& k = def.kind;
  if (k == "WindowEx") return std::make_unique<TitleBar>(w, def, host);
  if (k == "LabelEx" || k == "Label" || k == "TransparentLabel") return std::make_unique<Label>(w, def, host);
  if (k == "PictureEx" || k == "PictureBox") return std::make_unique<Picture>(w, def, host);
  if (k == "SuperbuttonEx") return std::make_unique<Button>(w, def, kKindSuperButton, host);
  if (k == "ButtonEx" || k == "Button") return std::make_unique<Button>(w, def, kKindButton, host);
  if (k == "EditboxEx" || k == "EditBox") return std::make_unique<EditBox>(w, def, host);
  if (k == "ShapeframeEx" || k == "ShapeBox") return std::make_unique<Frame>(w, def, host);
  if (k == "MinutesboxEx" || k == "GroupBox") return std::make_unique<GroupBox>(w, def, host);
  if (k == "ChoiceboxEx" || k == "CheckBox") return std::make_unique<CheckBox>(w, def, kKindCheckBox, host);
  if (k == "RadiobuttonsEx" || k == "RadioButton") return std::make_unique<CheckBox>(w, def, kKindRadioButton, host);
  if (k == "ComboboxEx" || k == "ComboBox") return std::make_unique<ComboBox>(w, def, host);
  if (k == "ToolbarEx") return std::make_unique<Toolbar>(w, def, host);
  if (k == "SelectthefolderEx") return std::make_unique<Pages>(w, def, host);
  if (k == "SuperlistboxEx") return std::make_unique<Grid>(w, def, host);
  if (k == "IconboxEx") return std::make_unique<IconList>(w, def, host);
  if (k == "ProgressBar") return std::make_unique<ProgressBar>(w, def, host);
  if (k == "DateBox") return std::make_unique<DateBox>(w, def, host);
  if (k == "Browser") return std::make_unique<BrowserBox>(w, def, host);
  if (k == "Timer") return std::make_unique<Timer>(w, def);
  if (k == "BalloonTip") return std::make_unique<BalloonTip>(w, def);
  if (k == "FileDialog") return std::make_unique<FileDialog>(w, def);
  if (k == "Component") return std::make_unique<Component>(w, def);
  return nullptr;
}

QRect screenRect() {
  QScreen* s = QGuiApplication::primaryScreen();
  // Without a screen, a 1920x1080 screen at the origin is assumed.
  return s ? s->geometry() : QRect(0, 0, 1920, 1080);
}

}  // namespace

Window::Window(WindowDef def) : def_(std::move(def)) {}

// The controls go before the widgets: each lets go of its widget's events and signals first, so
// what Qt sends while the widgets are torn down (focus out, pages removed) reaches no freed control.
Window::~Window() {
  byName_.clear();
  controls_.clear();
  if (widget_) {
    // Cleared before the delete, so close or key events sent while the widget is torn down reach
    // no window.
    widget_->window_ = nullptr;
    delete widget_;
  }
}

QWidget* Window::widget() const { return widget_; }

Window* Window::owner() const { return findWindow(ownerHandle_); }

bool Window::build() {
  ensureKeyRouter();
  useKitStyle();
  widget_ = new WindowWidget(this);
  widget_->setWindowTitle(def_.title);
  Qt::WindowFlags flags = def_.toolWindow ? Qt::Tool : Qt::Window;
  if (def_.frameless) flags |= Qt::FramelessWindowHint;
  if (def_.topmost) flags |= Qt::WindowStaysOnTopHint;
  widget_->setWindowFlags(flags);
  // The size is fixed, so the user cannot resize the window; resize() also goes through
  // setFixedSize.
  widget_->setFixedSize(def_.width, def_.height);
  if (def_.props.contains(u"backColor")) {
    QPalette p = widget_->palette();
    p.setColor(QPalette::Window, colorOf(static_cast<Rgb>(def_.props.value(u"backColor").toInteger())));
    widget_->setPalette(p);
    widget_->setAutoFillBackground(true);
  }
  // Both coordinates must be given; otherwise the window is centred on the primary screen.
  if (def_.x && def_.y)
    widget_->move(*def_.x, *def_.y);
  else
    centre();

  // Parents may be defined after their children: place what can be placed until nothing is left.
  std::vector<const ControlDef*> pending;
  for (const ControlDef& c : def_.controls) pending.push_back(&c);
  // Each round places every control whose parent is already placed, and puts off the rest.
  // Definitions in the order C (inside B), B (inside A), A take three rounds: A, then B, then C.
  while (!pending.empty()) {
    std::vector<const ControlDef*> later;
    for (const ControlDef* c : pending) {
      QWidget* host = widget_;
      if (!c->parent.empty()) {
        auto it = byName_.find(c->parent);
        if (it == byName_.end()) {
          later.push_back(c);
          continue;
        }
        // The parent names the host for the control's page; a parent that gives no host cannot
        // hold controls, and build fails.
        host = it->second->childHost(c->page);
        if (!host) {
          qWarning("window %s: %s holds no controls", def_.id.c_str(), c->parent.c_str());
          return false;
        }
      }
      std::unique_ptr<Control> control = makeControl(*this, *c, host);
      if (!control) {
        qWarning("window %s: unknown control kind %s", def_.id.c_str(), c->kind.c_str());
        return false;
      }
      if (QWidget* cw = control->widget()) {
        QRect r = c->rect;
        if (c->kind == "WindowEx") {
          // A title bar without a width runs from its x to the window's right edge; without a
          // height it takes its height property, or 30.
          if (r.width() <= 0) r.setWidth(def_.width - r.x());
          if (r.height() <= 0) r.setHeight(c->props.value(u"height").toInt(30));
        }
        cw->setGeometry(r);
        if (c->props.value(u"visible").toBool(true)) cw->show();
      }
      // A later control of the same name replaces the earlier one here, though both stay in
      // controls_.
      byName_[c->name] = control.get();
      controls_.push_back(std::move(control));
    }
    // A round that places nothing means the rest name a parent that never appears or contain one
    // another, so no further round could succeed.
    if (later.size() == pending.size()) {
      qWarning("window %s: controls inside each other", def_.id.c_str());
      return false;
    }
    pending.swap(later);
  }
  // The kit's list keeps the definition order, whatever order the controls were placed in.
  std::vector<std::unique_ptr<Control>> ordered;
  for (const ControlDef& c : def_.controls)
    for (auto& p : controls_)
      if (p && p->name() == c.name) ordered.push_back(std::move(p));
  controls_.swap(ordered);
  return true;
}

Window* Window::load(const std::string& id, const LoadOptions& options) {
  if (!checkUiThread("Window::load")) return nullptr;
  std::optional<WindowDef> def = loadWindowDefinition(id);
  if (!def) {
    qWarning("no window definition %s", id.c_str());
    return nullptr;
  }
  // An explicit visible option overrides the definition's own.
  const bool visible = options.visible.value_or(def->visible);
  std::unique_ptr<Window> w(new Window(std::move(*def)));
  // A window that fails to build is freed here and never gets a handle.
  if (!w->build()) return nullptr;
  w->handle_ = ++gNextHandle;
  w->ownerHandle_ = options.owner ? options.owner->handle() : 0;
  Window* raw = w.get();
  const WindowHandle handle = raw->handle_;
  // The window is live before its class setup and created handler run, so both can look it up by
  // handle.
  gLive[handle] = std::move(w);
  if (options.runClassSetup) {
    auto it = gClasses.find(id);
    if (it != gClasses.end() && it->second) it->second(*raw);
  }
  callHandler("a created handler", raw->onCreated);
  if (!findWindow(handle)) return nullptr;  // the created handler destroyed it
  if (options.modal) {
    // A modal load shows the window, waits in its own loop until destroy or endModalLoops quits
    // it, and always returns null; the caller learns the outcome through its handlers.
    raw->widget_->setWindowModality(Qt::ApplicationModal);
    raw->widget_->show();
    raw->attachTimers();
    if (programEnding()) return nullptr;  // no new wait once the program is ending
    QEventLoop loop;
    raw->modalLoop_ = &loop;
    loop.exec();
    // The window may have been destroyed meanwhile, so it is looked up again before its pointer to
    // the finished local loop is cleared.
    if (Window* still = findWindow(handle)) still->modalLoop_ = nullptr;
    return nullptr;
  }
  if (visible) raw->widget_->show();
  raw->attachTimers();
  return raw;
}

void Window::attachTimers() {
  for (auto& c : controls_)
    if (auto* t = dynamic_cast<Timer*>(c.get())) t->startFromDefinition();
}

void Window::missing(const std::string& name, const char* kind) const {
  std::fprintf(stderr, "window %s has no control %s of the kind asked (%s)\n", def_.id.c_str(),
               gbkToUtf8(name).c_str(), kind);
  // A missing control ends the program once the window id and control name have been printed.
  std::abort();
}

Control* Window::findControl(const std::string& name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}

Control& Window::control(const std::string& name) const {
  Control* c = findControl(name);
  // missing() does not return, so *c is never reached with null.
  if (!c) missing(name, "any");
  return *c;
}

Label& Window::label(const std::string& n) const { return get<Label>(n); }
Picture& Window::picture(const std::string& n) const { return get<Picture>(n); }
Button& Window::button(const std::string& n) const { return get<Button>(n); }
EditBox& Window::edit(const std::string& n) const { return get<EditBox>(n); }
Frame& Window::frame(const std::string& n) const { return get<Frame>(n); }
GroupBox& Window::group(const std::string& n) const { return get<GroupBox>(n); }
CheckBox& Window::checkBox(const std::string& n) const { return get<CheckBox>(n); }
ComboBox& Window::combo(const std::string& n) const { return get<ComboBox>(n); }
Toolbar& Window::toolbar(const std::string& n) const { return get<Toolbar>(n); }
Pages& Window::pages(const std::string& n) const { return get<Pages>(n); }
Grid& Window::grid(const std::string& n) const { return get<Grid>(n); }
IconList& Window::iconList(const std::string& n) const { return get<IconList>(n); }
TitleBar& Window::titleBar(const std::string& n) const { return get<TitleBar>(n); }
Timer& Window::timer(const std::string& n) const { return get<Timer>(n); }
BalloonTip& Window::balloon(const std::string& n) const { return get<BalloonTip>(n); }
FileDialog& Window::fileDialog(const std::string& n) const { return get<FileDialog>(n); }
BrowserBox& Window::browser(const std::string& n) const { return get<BrowserBox>(n); }
ProgressBar& Window::progress(const std::string& n) const { return get<ProgressBar>(n); }
DateBox& Window::dateBox(const std::string& n) const { return get<DateBox>(n); }

std::vector<Control*> Window::controls() const {
  std::vector<Control*> out;
  for (const auto& c : controls_) out.push_back(c.get());
  return out;
}

void Window::show() { setVisible(true); }
void Window::hide() { setVisible(false); }

void Window::setVisible(bool on) {
  // A destroyed window stays in memory until freed; these calls check destroyed_, so a handler
  // still holding it changes nothing.
  if (!checkUiThread("Window::setVisible") || destroyed_) return;
  widget_->setVisible(on);
}

bool Window::visible() const { return checkUiThread("Window::visible") && !destroyed_ && widget_->isVisible(); }

void Window::activate() {
  if (!checkUiThread("Window::activate") || destroyed_) return;
  widget_->show();
  widget_->raise();
  widget_->activateWindow();
}

void Window::destroy() {
  if (!checkUiThread("Window::destroy") || destroyed_) return;
  // Set first, so a second destroy from a handler set off below returns at once.
  destroyed_ = true;
  auto it = gLive.find(handle_);
  if (it == gLive.end()) return;
  gDoomed[handle_] = std::move(it->second);
  gLive.erase(it);
  std::vector<Window*> owned;
  // The owned windows are collected first, because each destroy erases from gLive and would
  // disturb the loop.
  for (auto& [h, w] : gLive)
    if (w->ownerHandle_ == handle_) owned.push_back(w.get());
  for (Window* w : owned) w->destroy();
  // onDestroyed runs after the owned windows are gone but while this window's controls still
  // exist.
  callHandler("a destroyed handler", onDestroyed);
  timers_.clear();
  for (auto& c : controls_)
    if (auto* t = dynamic_cast<Timer*>(c.get())) t->setInterval(0);
  widget_->hide();
  // Quitting the loop lets the modal load that waits in it return.
  if (modalLoop_) modalLoop_->quit();
  modalLoop_ = nullptr;
  // Freed once no handler runs, so a handler of this window may destroy it, and so may anything
  // that runs while a handler of it waits in a modal loop.
  freeDestroyedWindowsLater();
  widget_->window_ = nullptr;
  // Runs when the last live window is destroyed, however it was destroyed.
  if (gLive.empty() && gLastWindowHandler) gLastWindowHandler();
}

void Window::requestClose() {
  if (!checkUiThread("Window::requestClose") || destroyed_) return;
  // A may-close handler that fails keeps the window.
  bool mayClose = true;
  // Counts the may-close handler and the destroy as a handler, so a modal loop the handler opens
  // does not free windows still on the stack.
  HandlerScope scope;
  if (onMayClose && !runReportingErrors("a may-close handler", [&] { mayClose = onMayClose(); })) mayClose = false;
  if (!mayClose) return;
  destroy();
}

// Off the GUI thread these return 0 without touching the widget.
int Window::left() const { return checkUiThread("Window::left") ? widget_->x() : 0; }
int Window::top() const { return checkUiThread("Window::top") ? widget_->y() : 0; }
int Window::width() const { return checkUiThread("Window::width") ? widget_->width() : 0; }
int Window::height() const { return checkUiThread("Window::height") ? widget_->height() : 0; }

void Window::move(int x, int y) {
  if (checkUiThread("Window::move")) widget_->move(x, y);
}

void Window::resize(int w, int h) {
  // Sizes of zero or less are ignored.
  if (checkUiThread("Window::resize") && w > 0 && h > 0) widget_->setFixedSize(w, h);
}

void Window::setRect(int x, int y, int w, int h) {
  move(x, y);
  resize(w, h);
}

void Window::centre() {
  if (!checkUiThread("Window::centre")) return;
  const QRect s = screenRect();
  // A 400-wide window on a 1920-wide screen at x 0 goes to x 760.
  widget_->move(s.x() + (s.width() - widget_->width()) / 2, s.y() + (s.height() - widget_->height()) / 2);
}

void Window::setOpacity(int alpha) {
  // alpha is clamped to 0..255 first, so 300 gives full opacity; opacity() rounds back, so 128
  // becomes 0.502 and reads as 128 again.
  if (checkUiThread("Window::setOpacity")) widget_->setWindowOpacity(std::clamp(alpha, 0, 255) / 255.0);
}

int Window::opacity() const {
  return checkUiThread("Window::opacity") ? static_cast<int>(widget_->windowOpacity() * 255.0 + 0.5) : 0;
}

std::string Window::title() const { return checkUiThread("Window::title") ? toGbk(widget_->windowTitle()) : std::string(); }

void Window::setTitle(const std::string& gbk) {
  if (!checkUiThread("Window::setTitle")) return;
  widget_->setWindowTitle(toQString(gbk));
  // Title bars repaint so they show the new title.
  for (auto& c : controls_)
    if (auto* bar = dynamic_cast<TitleBar*>(c.get())) bar->refreshTitle();
}

void Window::minimize() {
  if (checkUiThread("Window::minimize")) widget_->showMinimized();
}

std::vector<std::string> Window::menuItems(const std::string& menuName) const {
  auto it = def_.menus.find(menuName);
  return it == def_.menus.end() ? std::vector<std::string>() : it->second;
}

int Window::popupMenu(const std::string& menuName) {
  if (!checkUiThread("Window::popupMenu") || !platform().dialogs) return 0;
  // Without a dialogs provider no menu opens and 0 is returned.
  return platform().dialogs->popupMenu(menuItems(menuName), cursorPosition());
}

int Window::setTimer(int id, int intervalMs, std::function<void()> routine) {
  if (!checkUiThread("Window::setTimer") || destroyed_) return 0;
  auto timer = std::make_unique<KitTimer>(std::move(routine));
  timer->start(intervalMs);
  // A timer already under this id is replaced, and the old one's destructor stops it.
  timers_[id] = std::move(timer);
  // Returns the id, or 1 when the id is 0.
  return id != 0 ? id : 1;
}

int Window::killTimer(int id) {
  if (!checkUiThread("Window::killTimer") || destroyed_) return 0;
  // 1 when a timer with that id existed and was removed, otherwise 0.
  return timers_.erase(id) ? 1 : 0;
}

void Window::fireKey(bool down, int vk) {
  callHandler("a key handler", down ? onKeyDown : onKeyUp, vk);
}

Window* findWindow(WindowHandle handle) {
  auto it = gLive.find(handle);
  return it == gLive.end() ? nullptr : it->second.get();
}

Window* findWindowById(const std::string& id) {
  for (auto& [h, w] : gLive)
    if (w->id() == id) return w.get();
  return nullptr;
}

bool windowExists(WindowHandle handle) { return findWindow(handle) != nullptr; }

std::vector<Window*> allWindows() {
  std::vector<Window*> out;
  for (auto& [h, w] : gLive) out.push_back(w.get());
  return out;
}

void destroyAllWindows() {
  if (!checkUiThread("destroyAllWindows")) return;
  while (!gLive.empty()) gLive.rbegin()->second->destroy();
  // Delivers the queued deferred deletes, the reaper among them, and then frees the doomed windows
  // directly.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  freeDestroyedWindows();
}

void endModalLoops() {
  if (!checkUiThread("endModalLoops")) return;
  for (auto& [h, w] : gLive) {
    // Quitting every modal loop lets each waiting load return; open dialogs are then rejected and
    // pop-ups closed.
    if (w->modalLoop_) w->modalLoop_->quit();
    w->modalLoop_ = nullptr;
  }
  // Message boxes and file dialogs, then pop-up menus.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->isVisible()) dialog->reject();
  while (QWidget* popup = QApplication::activePopupWidget()) {
    // Stops at a pop-up that refuses to close, since otherwise the loop would never end.
    if (!popup->close()) break;
  }
}

void registerWindowClass(const std::string& id, std::function<void(Window&)> setup) { gClasses[id] = std::move(setup); }

void setLastWindowHandler(std::function<void()> handler) { gLastWindowHandler = std::move(handler); }

int screenWidth() { return screenRect().width(); }
int screenHeight() { return screenRect().height(); }
QPoint cursorPosition() { return QCursor::pos(); }

namespace {

xcb_connection_t* xConnection() {
  // Only X11 gives a connection; elsewhere this is null and windowPlacesKnown reports false.
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

}  // namespace

bool windowPlacesKnown() { return xConnection() != nullptr; }

std::optional<QPoint> placeOnScreen(QWidget* window) {
  if (!checkUiThread("placeOnScreen")) return std::nullopt;
  xcb_connection_t* c = xConnection();
  // Needs a top-level widget whose native window has already been created.
  if (!c || !window || !window->isWindow() || !window->testAttribute(Qt::WA_WState_Created)) return std::nullopt;
  const auto id = static_cast<xcb_window_t>(window->winId());
  struct Free {
    void operator()(void* p) const { std::free(p); }
  };
  // Both requests are sent before either reply is awaited, so they share one round trip to the
  // server.
  const xcb_get_window_attributes_cookie_t attributesAsked = xcb_get_window_attributes(c, id);
  const xcb_get_geometry_cookie_t geometryAsked = xcb_get_geometry(c, id);
  const std::unique_ptr<xcb_get_window_attributes_reply_t, Free> attributes(
      xcb_get_window_attributes_reply(c, attributesAsked, nullptr));
  const std::unique_ptr<xcb_get_geometry_reply_t, Free> geometry(xcb_get_geometry_reply(c, geometryAsked, nullptr));
  // Only a mapped, viewable window has a place to report.
  if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !geometry) return std::nullopt;
  const std::unique_ptr<xcb_translate_coordinates_reply_t, Free> onRoot(
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, geometry->root, 0, 0), nullptr));
  if (!onRoot) return std::nullopt;
  return QPoint(onRoot->dst_x, onRoot->dst_y);
}

void processEvents() {
  if (checkUiThread("processEvents")) QCoreApplication::processEvents();
}

void waitProcessingEvents(int ms) {
  if (!checkUiThread("waitProcessingEvents")) return;
  QEventLoop loop;
  // Events keep being delivered for ms milliseconds; the single-shot timer is tied to the loop and
  // quits it.
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace gui

int setWindowTimer(gui::WindowHandle window, int id, int intervalMs, std::function<void()> routine) {
  // The window table belongs to the GUI thread: a worker must not even look a window up.
  if (!gui::checkUiThread("setWindowTimer")) return 0;
  gui::Window* w = gui::findWindow(window);
  return w ? w->setTimer(id, intervalMs, std::move(routine)) : 0;
}

int killWindowTimer(gui::WindowHandle window, int id) {
  if (!gui::checkUiThread("killWindowTimer")) return 0;
  gui::Window* w = gui::findWindow(window);
  return w ? w->killTimer(id) : 0;
}
