/*
 * Recording test doubles of the platform services, each answering from scripted queues or flags.
 * ScopedFakePlatform wires all of them into a PlatformServices set for its lifetime and restores
 * the previous set when destroyed.
 */
#include "gui/fake_platform.h"

namespace gui {

// Pops the next scripted answer, or returns the caller's fallback when the queue is empty: an
// unscripted question yields 2, and a timed box or menu yields 0.
int FakeDialogs::next(int fallback) {
  if (answers.empty()) return fallback;
  const int a = answers.front();
  answers.pop_front();
  return a;
}

void FakeDialogs::information(Window*, const std::string& title, const std::string& text) {
  calls.push_back({"information", title, text, {}, 0, 0, {}});
}

int FakeDialogs::question(Window*, const std::string& title, const std::string& text) {
  calls.push_back({"question", title, text, {}, 0, 0, {}});
  return next(2);
}

int FakeDialogs::timedBox(Window*, const std::string& title, const std::string& text,
                          const std::vector<std::string>& buttons, int defaultButton, int timeoutMs) {
  calls.push_back({"timedBox", title, text, buttons, defaultButton, timeoutMs, {}});
  return next(0);  // nobody answers: the box times out
}

QString FakeDialogs::saveFile(Window*, const std::string& filter, const std::string& defaultSuffix) {
  // The suffix is recorded in the text field. An empty savePaths queue acts as a cancelled dialog
  // and returns an empty string.
  calls.push_back({"saveFile", {}, defaultSuffix, {}, 0, 0, filter});
  if (savePaths.empty()) return {};
  QString p = savePaths.front();
  savePaths.pop_front();
  return p;
}

int FakeDialogs::popupMenu(const std::vector<std::string>& items, QPoint) {
  calls.push_back({"popupMenu", {}, {}, items, 0, 0, {}});
  return next(0);
}

bool FakeTray::install(const QIcon& i, const std::string& t) {
  icon = i;
  tip = t;
  installed_ = true;
  ++installCount;
  // Icon, tip and installed state are recorded even when desktopHasArea is false.
  return desktopHasArea;
}

void FakeTray::remove() { installed_ = false; }

bool FakeTray::showBalloon(const std::string& title, const std::string& text) {
  if (!installed_) return false;
  balloons.emplace_back(title, text);
  return true;
}

bool FakeSound::play(const std::string& resourceName) {
  played.push_back(resourceName);
  return !soundResourcePath(resourceName).isEmpty();
}

bool FakeUrls::open(const std::string& url) {
  if (!isWebAddress(url)) {
    refused.push_back(url);
    return false;
  }
  opened.push_back(url);
  return true;
}

ScopedFakePlatform::ScopedFakePlatform() {
  PlatformServices s;
  s.dialogs = &dialogs;
  s.tray = &tray;
  s.sound = &sound;
  s.urls = &urls;
  s.clipboard = &clipboard;
  s.autostart = &autostart;
  // Each engine made is recorded as a raw pointer while the browser box owns it, so a recorded
  // pointer is usable only while that box lives.
  s.browsers = [this](QWidget*) -> std::unique_ptr<BrowserEngine> {
    auto b = std::make_unique<FakeBrowser>();
    browsers.push_back(b.get());
    return b;
  };
  previous_ = setPlatform(std::move(s));
}

ScopedFakePlatform::~ScopedFakePlatform() { setPlatform(std::move(previous_)); }

}  // namespace gui
