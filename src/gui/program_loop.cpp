#include "gui/program_loop.h"

#include <QApplication>
#include <QEventLoop>
#include <atomic>

#include "gui/gbk_text.h"
#include "gui/platform.h"
#include "gui/ui_thread.h"
#include "gui/window.h"

namespace gui {
namespace {

QEventLoop* gLoop = nullptr;
std::atomic<bool> gEnding{false};
int gExitCode = 0;

void endOnUi(int code) {
  if (gEnding.exchange(true)) return;
  gExitCode = code;
  destroyAllWindows();
  if (gLoop) gLoop->exit(code);
}

}  // namespace

bool programEnding() { return gEnding; }

void endProgram(int exitCode) {
  if (isUiThread()) {
    endOnUi(exitCode);
    return;
  }
  postToUi([exitCode] { endOnUi(exitCode); });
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
  gEnding = false;
  gExitCode = 0;

  bool released = false;
  auto releaseOnce = [&] {
    if (released) return;
    released = true;
    if (hooks.release) hooks.release();
  };

  if (hooks.init) hooks.init();
  if (hooks.moduleInit) hooks.moduleInit();
  setLastWindowHandler([] { endProgram(0); });

  int code = 0;
  if (!Window::load(hooks.startWindow) && !gEnding) {
    if (platform().dialogs)
      platform().dialogs->information(nullptr, toGbk(QStringLiteral("Deskwick")),
                                      toGbk(QStringLiteral("程序无法启动：缺少窗口 ")) + hooks.startWindow);
    code = 1;
  } else if (!gEnding) {
    QEventLoop loop;
    gLoop = &loop;
    code = loop.exec();
    gLoop = nullptr;
  } else {
    code = gExitCode;
  }
  gEnding = true;
  setLastWindowHandler(nullptr);
  if (hooks.stopWorkers) hooks.stopWorkers();
  destroyAllWindows();
  // Results that workers posted before they stopped must not run on released state.
  QCoreApplication::removePostedEvents(nullptr, QEvent::MetaCall);
  releaseOnce();
  gEnding = false;
  return code;
}

}  // namespace gui
