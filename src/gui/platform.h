#pragma once
#include <QIcon>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QSystemTrayIcon;
class QWidget;

// Services of the desktop behind small interfaces. The program uses the Qt ones; tests install
// the recording fakes of fake_platform.h. Texts are GBK. All run on the GUI thread.
namespace gui {

class Window;

// Message boxes, the timed box, the save-file dialog and pop-up menus.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // An information box with an OK button.
  virtual void information(Window* owner, const std::string& title, const std::string& text) = 0;
  // A question with Yes and No: 1 for Yes, 2 for No.
  virtual int question(Window* owner, const std::string& title, const std::string& text) = 0;
  // A box with the given buttons (numbered from 1) that closes by itself after timeoutMs:
  // the number of the chosen button, 0 when it timed out or was closed.
  virtual int timedBox(Window* owner, const std::string& title, const std::string& text,
                       const std::vector<std::string>& buttons, int defaultButton, int timeoutMs) = 0;
  // Save-file dialog with a filter "description|pattern|...", opened in the documents folder: the
  // chosen path, empty when cancelled. A name that does not end in "." + `defaultSuffix` gets it
  // before the dialog asks whether to replace a file of that name. The path stays as the dialog gave
  // it (not a GBK text): a file name may hold characters GBK has not.
  virtual QString saveFile(Window* owner, const std::string& filter, const std::string& defaultSuffix) = 0;
  // A pop-up menu at a screen position; items "-" are separators. Result: the 1-based number of
  // the chosen item counted without separators, 0 when none was chosen.
  virtual int popupMenu(const std::vector<std::string>& items, QPoint at) = 0;
};

// The notification-area icon with its tip and balloons.
class TrayIcon {
 public:
  enum class Activation { LeftClick, DoubleClick, RightClick, BalloonClick };
  virtual ~TrayIcon() = default;
  virtual bool install(const QIcon& icon, const std::string& tip) = 0;
  virtual void remove() = 0;
  virtual bool installed() const = 0;
  virtual bool showBalloon(const std::string& title, const std::string& text) = 0;
  std::function<void(Activation)> onActivated;
};

// Short sounds from the program's PCM WAV resources (":/sounds/<name>"), played without waiting
// (the program's own: sound_player.h).
class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  virtual bool play(const std::string& resourceName) = 0;
  // Checks, without waiting, that sounds can be played as this program plays them; what is wrong
  // is reported (companions.h).
  virtual void check() {}
  // Ends what plays now (the program is ending).
  virtual void stop() {}
};

// Opens an address in the default browser; only http and https addresses are opened.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual bool open(const std::string& url) = 0;
};

class ClipboardService {
 public:
  virtual ~ClipboardService() = default;
  virtual void setText(const std::string& gbk) = 0;
  virtual std::string text() const = 0;
  virtual void setImage(const QImage& image) = 0;
  virtual QImage image() const = 0;
};

// Starting with the desktop session: the user's XDG autostart entry RURU.desktop.
class Autostart {
 public:
  virtual ~Autostart() = default;
  virtual bool enable(const std::string& programPath) = 0;
  virtual bool disable() = 0;
  virtual bool enabled() const = 0;
};

// Why a browser engine stopped without being asked to.
enum class BrowserFailure {
  cannotStart,    // the browser helper program is missing or does not start
  ended,          // it ended on its own (crashed, killed)
  refusedAsRoot,  // it does not run as root (the web engine's sandbox needs a user account)
  noAnswer,       // it did not show its window in time, or wrote what the protocol does not allow
};

// Where an engine that shows pages in a window of its own puts that window: where the box's
// window would be, with its title.
struct BrowserWindowPlace {
  QString title;
  QRect window;              // the window on the screen
  QRect view;                // the page inside the window
  QWidget* owner = nullptr;  // the window it belongs to (kept below it), or null
};

// The engine behind a web-browser box. The program's engine shows the page in a window of its
// own, in the browser helper process (helper_browser.h); the box's window then holds only the
// handlers and stays hidden.
class BrowserEngine {
 public:
  virtual ~BrowserEngine() = default;
  virtual QWidget* widget() = 0;  // null: the page shows in the engine's own window
  // Given by the box before the first load.
  virtual void setWindow(const BrowserWindowPlace& place) { (void)place; }
  virtual void load(const QString& url) = 0;
  virtual QString address() const = 0;
  // The answers to a close request of the engine's own window.
  virtual void close() {}
  virtual void stay() {}
  // Set by the box. The user asked to close the engine's window; address() is the address then.
  std::function<void()> onCloseRequest;
  // Set by the box. The engine's own window shows.
  std::function<void()> onShown;
  // Set by the box. The user pressed Esc in the engine's own window.
  std::function<void()> onEscape;
  // Set by the box. The engine stopped without being asked to, and does nothing more.
  std::function<void(BrowserFailure)> onFailed;
};
using BrowserFactory = std::function<std::unique_ptr<BrowserEngine>(QWidget* parent)>;

struct PlatformServices {
  Dialogs* dialogs = nullptr;
  TrayIcon* tray = nullptr;
  SoundPlayer* sound = nullptr;
  UrlOpener* urls = nullptr;
  ClipboardService* clipboard = nullptr;
  Autostart* autostart = nullptr;
  BrowserFactory browsers;
};

// The services in use (the Qt ones unless a test replaced them).
PlatformServices& platform();
// Replaces the services; returns the previous set.
PlatformServices setPlatform(PlatformServices services);

// The desktop's own tray icon and dialogs, as the program uses them; tests take them to drive
// the real Qt objects.
std::unique_ptr<TrayIcon> makeSystemTrayIcon();
std::unique_ptr<Dialogs> makeQtDialogs();
// The Qt object behind a tray icon of makeSystemTrayIcon: null before it was installed, after it
// was removed, or for another kind of tray icon.
QSystemTrayIcon* systemTrayIconOf(TrayIcon* tray);

// The program's browser boxes: each runs the browser helper program (helper_browser.h).
BrowserFactory helperBrowserFactory();

// True for http:// and https:// addresses (scheme case ignored) with a host.
bool isWebAddress(const std::string& url);
// Path of the autostart entry: $XDG_CONFIG_HOME (or ~/.config) + /autostart/RURU.desktop.
std::string autostartEntryPath();
// Text of the desktop entry that starts the given program.
std::string autostartEntryText(const std::string& programPath);
// The resource path of a named sound, ":/sounds/<name>"; empty when the program has no such sound.
QString soundResourcePath(const std::string& name);
// Converts a filter "desc|pattern|desc|pattern" into Qt's "desc (pattern);;desc (pattern)".
QString qtFileFilter(const std::string& gbkFilter);

}  // namespace gui
