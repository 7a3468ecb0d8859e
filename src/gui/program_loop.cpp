#include "gui/program_loop.h"

#include <QApplication>
#include <QEventLoop>
#include <QLibraryInfo>
#include <QLocale>
#include <QPixmapCache>
#include <QPointer>
#include <QTranslator>
#include <atomic>
#include <cstdio>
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

// Qt's shipped translations. Qt 6 asks for the file dialog's type names (Folder, %1 File, Drive)
// under a context of their own that the translations still file under the file dialog's.
class QtTranslations : public QTranslator {
 public:
  QString translate(const char* context, const char* source, const char* disambiguation, int n) const override {
    const QString text = QTranslator::translate(context, source, disambiguation, n);
    if (text.isEmpty() && qstrcmp(context, "QAbstractFileIconProvider") == 0)
      return QTranslator::translate("QFileDialog", source, disambiguation, n);
    return text;
  }
};

// Marks the program as ending with this code unless an end command came first.
bool markEnding(int code) {
  int running = kNotEnding;
  return gEndCode.compare_exchange_strong(running, code == kNotEnding ? 0 : code);
}

}  // namespace

void limitDrawingCaches() { QPixmapCache::setCacheLimit(kDrawingCacheKiB); }

void useChineseForQt() {
  const QLocale chinese(QLocale::Chinese, QLocale::China);
  QLocale::setDefault(chinese);
  // A desktop's own file dialog (GTK's, through a platform theme) speaks the system's language:
  // the program uses Qt's.
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  // One translator for the application object's life (it owns it).
  static QPointer<QTranslator> installed;
  if (installed || !QCoreApplication::instance()) return;
  auto* translator = new QtTranslations;
  translator->setParent(QCoreApplication::instance());
  if (translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
      QCoreApplication::installTranslator(translator)) {
    installed = translator;
  } else {
    delete translator;
    std::fprintf(stderr, "deskwick: Qt's Chinese texts (qtbase_zh_CN.qm in %s) could not be loaded: Qt's buttons "
                 "and dialogs stay English\n",
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath).toLocal8Bit().constData());
  }
}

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
  useChineseForQt();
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
