#include "gui/ui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {
std::mutex gHandlerMutex;
gui::UiThreadViolationHandler gHandler;
}  // namespace

void postToUi(std::function<void()> routine) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || !routine) return;
  QMetaObject::invokeMethod(app, std::move(routine), Qt::QueuedConnection);
}

namespace gui {

bool isUiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

bool checkUiThread(const char* where) {
  if (isUiThread()) return true;
  UiThreadViolationHandler handler;
  {
    std::lock_guard<std::mutex> lock(gHandlerMutex);
    handler = gHandler;
  }
  if (handler) {
    handler(where);
    return false;
  }
  std::fprintf(stderr, "control kit used off the GUI thread: %s\n", where);
  std::abort();
}

UiThreadViolationHandler setUiThreadViolationHandler(UiThreadViolationHandler handler) {
  std::lock_guard<std::mutex> lock(gHandlerMutex);
  std::swap(gHandler, handler);
  return handler;
}

void runOnUiBlocking(std::function<void()> routine) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || !routine) return;
  if (isUiThread()) {
    routine();
    return;
  }
  QMetaObject::invokeMethod(app, std::move(routine), Qt::BlockingQueuedConnection);
}

}  // namespace gui
