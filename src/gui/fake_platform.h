#pragma once
#include <deque>
#include <string>
#include <vector>

#include "gui/platform.h"

// Recording fakes of the platform services for tests: they keep every call and answer from
// scripted queues. ScopedFakePlatform installs a full set and puts the previous one back.
namespace gui {

class FakeDialogs : public Dialogs {
 public:
  struct Call {
    std::string kind;  // "information", "question", "timedBox", "saveFile", "popupMenu"
    std::string title;
    std::string text;  // the message; of a save-file dialog its default suffix
    std::vector<std::string> buttons;  // timed box buttons, or menu items
    int defaultButton = 0;
    int timeoutMs = 0;
    std::string filter;
  };
  std::vector<Call> calls;
  std::deque<int> answers;             // next results of question, timedBox and popupMenu
  std::deque<QString> savePaths;       // next results of saveFile; none left: cancelled

  void information(Window*, const std::string& title, const std::string& text) override;
  int question(Window*, const std::string& title, const std::string& text) override;
  int timedBox(Window*, const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
               int defaultButton, int timeoutMs) override;
  QString saveFile(Window*, const std::string& filter, const std::string& defaultSuffix) override;
  int popupMenu(const std::vector<std::string>& items, QPoint at) override;

 private:
  int next(int fallback);
};

class FakeTray : public TrayIcon {
 public:
  bool install(const QIcon& icon, const std::string& tip) override;
  void remove() override;
  bool installed() const override { return installed_; }
  bool showBalloon(const std::string& title, const std::string& text) override;
  void activate(Activation a) {
    if (onActivated) onActivated(a);
  }
  std::string tip;
  QIcon icon;
  int installCount = 0;
  bool desktopHasArea = true;  // false: a desktop without a notification area (install says so)
  std::vector<std::pair<std::string, std::string>> balloons;  // title, text

 private:
  bool installed_ = false;
};

class FakeSound : public SoundPlayer {
 public:
  bool play(const std::string& resourceName) override;  // true when the resource exists
  std::vector<std::string> played;
};

class FakeUrls : public UrlOpener {
 public:
  bool open(const std::string& url) override;
  std::vector<std::string> opened;
  std::vector<std::string> refused;
};

class FakeClipboard : public ClipboardService {
 public:
  void setText(const std::string& gbk) override { text_ = gbk; }
  std::string text() const override { return text_; }
  void setImage(const QImage& image) override { image_ = image; }
  QImage image() const override { return image_; }

 private:
  std::string text_;
  QImage image_;
};

class FakeAutostart : public Autostart {
 public:
  bool enable(const std::string& programPath) override {
    path = programPath;
    on = true;
    return true;
  }
  bool disable() override {
    on = false;
    return true;
  }
  bool enabled() const override { return on; }
  std::string path;
  bool on = false;
};

// A browser box engine that loads nothing: it records the addresses it is given, and a test can
// move it to another address as a user's browsing would, close its window as the user would, or
// make it fail as a helper that could not start or ended. Like the program's engine it shows its
// page in a window of its own (none here).
class FakeBrowser : public BrowserEngine {
 public:
  QWidget* widget() override { return nullptr; }
  void setWindow(const BrowserWindowPlace& s) override { place = s; }
  void load(const QString& url) override {
    loads.push_back(url);
    address_ = url;
  }
  QString address() const override { return address_; }
  void close() override { closed = true; }
  void stay() override { ++stays; }
  void navigate(const QString& url) { address_ = url; }
  // The user closes the engine's window; true when the box's window agreed.
  bool userCloses() {
    if (onCloseRequest) onCloseRequest();
    return closed;
  }
  void failWith(BrowserFailure why) {
    if (onFailed) onFailed(why);
  }
  // The engine's window shows, as the helper's does some seconds after the first load.
  void shows() {
    if (onShown) onShown();
  }
  std::vector<QString> loads;
  BrowserWindowPlace place;
  bool closed = false;
  int stays = 0;

 private:
  QString address_;
};

struct ScopedFakePlatform {
  ScopedFakePlatform();
  ~ScopedFakePlatform();
  ScopedFakePlatform(const ScopedFakePlatform&) = delete;
  ScopedFakePlatform& operator=(const ScopedFakePlatform&) = delete;

  // The browser engine most recently made for a browser box (null before the first).
  FakeBrowser* lastBrowser() const { return browsers.empty() ? nullptr : browsers.back(); }

  FakeDialogs dialogs;
  FakeTray tray;
  FakeSound sound;
  FakeUrls urls;
  FakeClipboard clipboard;
  FakeAutostart autostart;
  std::vector<FakeBrowser*> browsers;  // owned by their browser boxes

 private:
  PlatformServices previous_;
};

}  // namespace gui
