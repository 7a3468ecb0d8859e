#pragma once
#include <QPoint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/controls.h"
#include "gui/timers.h"
#include "gui/window_definition.h"

class QWidget;
class QEventLoop;

namespace gui {

class Grid;
class IconList;
class TitleBar;
class WindowWidget;

// A window's handle: a number that is never reused, so a stale handle finds no window.
using WindowHandle = int;

struct LoadOptions {
  Window* owner = nullptr;        // destroyed with its owner
  bool modal = false;             // load() returns when the window is gone
  std::optional<bool> visible;    // overrides the definition's "visible"
  bool runClassSetup = true;      // false: no handlers (the pictures tool)

  // Window::load("X", LoadOptions::modalOver(&w)), LoadOptions::hidden(), LoadOptions::ownedBy(&w)
  static LoadOptions modalOver(Window* owner) {
    LoadOptions o;
    o.owner = owner;
    o.modal = true;
    return o;
  }
  static LoadOptions ownedBy(Window* owner) {
    LoadOptions o;
    o.owner = owner;
    return o;
  }
  static LoadOptions hidden() {
    LoadOptions o;
    o.visible = false;
    return o;
  }
  LoadOptions& withVisible(bool on) {
    visible = on;
    return *this;
  }
};

// A loaded window: its controls by name, window operations and window events.
class Window {
 public:
  // Loads the window of the definition with this id. The window class setup registered for the id
  // attaches its handlers first, then the created event runs, then the window shows (unless the
  // definition or the options say hidden) and the definition's timers start. Not modal: returns
  // the window, or null when there is no such definition. Modal: runs until the window is
  // destroyed and returns null.
  static Window* load(const std::string& id, const LoadOptions& options = {});

  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  WindowHandle handle() const { return handle_; }
  const std::string& id() const { return def_.id; }
  const WindowDef& definition() const { return def_; }
  QWidget* widget() const;
  Window* owner() const;
  bool destroyed() const { return destroyed_; }

  // Controls by name. The typed accessors stop the program with a message naming the window and
  // the control when it is missing or of another kind: a definition and its code disagree.
  Control* findControl(const std::string& name) const;
  Control& control(const std::string& name) const;
  template <class T>
  T* find(const std::string& name) const {
    return dynamic_cast<T*>(findControl(name));
  }
  template <class T>
  T& get(const std::string& name) const;
  Label& label(const std::string& name) const;
  Picture& picture(const std::string& name) const;
  Button& button(const std::string& name) const;
  EditBox& edit(const std::string& name) const;
  Frame& frame(const std::string& name) const;
  GroupBox& group(const std::string& name) const;
  CheckBox& checkBox(const std::string& name) const;  // also radio buttons
  ComboBox& combo(const std::string& name) const;
  Toolbar& toolbar(const std::string& name) const;
  Pages& pages(const std::string& name) const;
  Grid& grid(const std::string& name) const;
  IconList& iconList(const std::string& name) const;
  TitleBar& titleBar(const std::string& name) const;
  Timer& timer(const std::string& name) const;
  BalloonTip& balloon(const std::string& name) const;
  FileDialog& fileDialog(const std::string& name) const;
  BrowserBox& browser(const std::string& name) const;
  ProgressBar& progress(const std::string& name) const;
  DateBox& dateBox(const std::string& name) const;
  // The kit's control list: every control in definition order.
  std::vector<Control*> controls() const;

  void show();
  void hide();
  void setVisible(bool on);
  bool visible() const;
  void activate();
  // Destroys the window: the destroyed event runs, timers stop, owned windows go too; the
  // object itself is freed once no handler runs (see HandlerScope), so a handler of the window,
  // or one that waits in a modal loop, may call this and still reach it (destroyed() is true).
  void destroy();
  // As the user's close: asks the may-close event and destroys the window when it agrees.
  void requestClose();

  int left() const;
  int top() const;
  int width() const;
  int height() const;
  void move(int x, int y);
  void resize(int w, int h);
  void setRect(int x, int y, int w, int h);
  void centre();                 // on the whole screen
  void setOpacity(int alpha);    // 0 transparent to 255 opaque
  int opacity() const;
  std::string title() const;
  void setTitle(const std::string& gbk);
  void minimize();

  // Pop-up menu of the definition at the cursor: the chosen item (1-based without separators), 0 none.
  int popupMenu(const std::string& menuName);
  std::vector<std::string> menuItems(const std::string& menuName) const;

  // Window timers (setWindowTimer): a second timer with the same id replaces the first.
  int setTimer(int id, int intervalMs, std::function<void()> routine);
  int killTimer(int id);

  std::function<void()> onCreated;
  std::function<bool()> onMayClose;  // false keeps the window
  std::function<void()> onDestroyed;
  std::function<void(int virtualKey)> onKeyDown;
  std::function<void(int virtualKey)> onKeyUp;

  // Used by the kit's widgets.
  void fireKey(bool down, int virtualKey);
  bool wantsKeys() const { return static_cast<bool>(onKeyDown) || static_cast<bool>(onKeyUp); }

 private:
  explicit Window(WindowDef def);
  bool build();
  void attachTimers();
  [[noreturn]] void missing(const std::string& name, const char* kind) const;

  WindowDef def_;
  WindowHandle handle_ = 0;
  WindowHandle ownerHandle_ = 0;
  WindowWidget* widget_ = nullptr;
  std::vector<std::unique_ptr<Control>> controls_;
  std::map<std::string, Control*> byName_;
  std::map<int, std::unique_ptr<KitTimer>> timers_;
  bool destroyed_ = false;
  QEventLoop* modalLoop_ = nullptr;

  friend void endModalLoops();
};

template <class T>
T& Window::get(const std::string& name) const {
  T* c = find<T>(name);
  if (!c) missing(name, typeid(T).name());
  return *c;
}

// The window with this handle, null when it was destroyed or never existed.
Window* findWindow(WindowHandle handle);
// The first existing window loaded from this definition id.
Window* findWindowById(const std::string& id);
bool windowExists(WindowHandle handle);
std::vector<Window*> allWindows();
// Destroys every window (program end).
void destroyAllWindows();
// Ends every wait of a modal window, message box, file dialog or pop-up menu (program end): each
// returns to the handler that opened it; the windows stay until destroyed.
void endModalLoops();

// Handlers of a window class: run on every load of the id, before its created event.
void registerWindowClass(const std::string& id, std::function<void(Window&)> setup);

// Runs when the last window of the program has been destroyed (the program's end).
void setLastWindowHandler(std::function<void()> handler);

// Screen size (the whole primary screen) and the mouse position.
int screenWidth();
int screenHeight();
QPoint cursorPosition();
// Whether the window system itself says where it shows a window (X). Elsewhere (offscreen,
// Wayland) only the places Qt reports tell.
bool windowPlacesKnown();
// Where the screen shows a top-level widget's window now, as the window system says: the top-left
// corner of its area without a window-manager frame. On X the X server is asked, so this is the
// window manager's placement as it stands, never a place Qt was told while the window was being
// set up. None while the window is not viewable (unmapped, or mapped into a frame the window
// manager has not shown yet), and none where windowPlacesKnown() is false.
std::optional<QPoint> placeOnScreen(QWidget* window);
// Lets pending window events run (the run time's "process events").
void processEvents();
// Waits ms while window events run.
void waitProcessingEvents(int ms);

}  // namespace gui

// The run time's window timers. 0 and nothing set when the window does not exist.
int setWindowTimer(gui::WindowHandle window, int id, int intervalMs, std::function<void()> routine);
int killWindowTimer(gui::WindowHandle window, int id);
