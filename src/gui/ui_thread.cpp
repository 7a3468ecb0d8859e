#include "gui/ui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <cstdio>
#include <exception>
#include <mutex>

#include "util/threads.h"

namespace {
std::mutex gHandlerMutex;
gui::UiThreadViolationHandler gHandler;
}  // namespace

void postToUi(std::function<void()> routine) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || !routine) return;
  QMetaObject::invokeMethod(
      app, [routine = std::move(routine)] { runReportingErrors("a routine handed to the GUI thread", routine); },
      Qt::QueuedConnection);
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
  std::fprintf(stderr, "deskwick: control kit used off the GUI thread, call not carried out: %s\n", where);
  return false;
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
  // The routine's exception goes back to the waiting worker, whose own boundary reports it.
  std::exception_ptr error;
  QMetaObject::invokeMethod(
      app,
      [&] {
        try {
          routine();
        } catch (...) {
          error = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (error) std::rethrow_exception(error);
}

}  // namespace gui
