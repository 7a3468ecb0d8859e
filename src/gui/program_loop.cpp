#include "gui/program_loop.h"

#include <QApplication>
#include <QEventLoop>
#include <QPixmapCache>
#include <atomic>
#include <limits>

#include "gui/gbk_text.h"
#include "gui/platform.h"
#include "gui/ui_thread.h"
#include "gui/window.h"

namespace gui {
namespace {

QEventLoop* gLoop = nullptr;
bool gRunning = false;  // inside runProgramLoop
// Enough for the style's pictures of the windows open at once.
constexpr int kDrawingCacheKiB = 1024;
constexpr int kNotEnding = std::numeric_limits<int>::min();
// The exit code of the first end command; kNotEnding while the program runs.
std::atomic<int> gEndCode{kNotEnding};

void endOnUi() {
  if (!gRunning) {  // windows used without the program's loop
    destroyAllWindows();
    return;
  }
  // A handler may wait in a modal loop (the start-up's updater, a message box) and go on with its
  // window once that returns: the waits end, and the windows go after the loops have returned.
  endModalLoops();
  if (gLoop) gLoop->exit(gEndCode);
}

// Marks the program as ending with this code unless an end command came first.
bool markEnding(int code) {
  int running = kNotEnding;
  return gEndCode.compare_exchange_strong(running, code == kNotEnding ? 0 : code);
}

}  // namespace

void limitDrawingCaches() { QPixmapCache::setCacheLimit(kDrawingCacheKiB); }

bool programEnding() { return gEndCode != kNotEnding; }

void endProgram(int exitCode) {
  if (!markEnding(exitCode)) return;
  // Always queued, also from the GUI thread: the windows go once the handler that ended the
  // program (a close button's, a tray menu's) has returned, not under it.
  postToUi(endOnUi);
}

int runProgramLoop(const ProgramHooks& hooks) {
  static int argc = 1;
  static char name[] = "deskwick";
  static char* argv[] = {name, nullptr};
  std::unique_ptr<QApplication> ownApp;
  if (!QCoreApplication::instance()) {
    ownApp = std::make_unique<QApplication>(argc, argv);
  }
  QApplication::setQuitOnLastWindowClosed(false);
  limitDrawingCaches();
  gEndCode = kNotEnding;

  bool released = false;
  auto releaseOnce = [&] {
    if (released) return;
    released = true;
    if (hooks.release) hooks.release();
  };

  gRunning = true;
  if (hooks.init) hooks.init();
  if (hooks.moduleInit) hooks.moduleInit();
  setLastWindowHandler([] { endProgram(0); });

  int code = 0;
  if (!Window::load(hooks.startWindow) && !programEnding()) {
    if (platform().dialogs)
      platform().dialogs->information(nullptr, toGbk(QStringLiteral("Deskwick")),
                                      toGbk(QStringLiteral("程序无法启动：缺少窗口 ")) + hooks.startWindow);
    code = 1;
  } else if (!programEnding()) {
    QEventLoop loop;
    gLoop = &loop;
    code = loop.exec();
    gLoop = nullptr;
  } else {
    code = gEndCode;
  }
  markEnding(code);
  setLastWindowHandler(nullptr);
  destroyAllWindows();
  // A sound still playing ends with the program.
  if (platform().sound) platform().sound->stop();
  if (hooks.stopWorkers) hooks.stopWorkers();
  // Results that workers posted before they stopped must not run on released state.
  QCoreApplication::removePostedEvents(nullptr, QEvent::MetaCall);
  releaseOnce();
  gEndCode = kNotEnding;
  gRunning = false;
  return code;
}

}  // namespace gui
