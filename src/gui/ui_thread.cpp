/*
 * Keeps the kit's work on the GUI thread: it hands routines to that thread, queued or blocking,
 * checks the calling thread, and counts the program's nested handlers so that a routine can run
 * once the outermost one returns. Each routine handed over with postToUi runs inside a
 * HandlerScope and so counts as a handler. Only the violation handler is guarded by a mutex,
 * because checkUiThread may run on any thread; the handler count and the outermost-return routine
 * are touched only on the GUI thread.
 */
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
// GUI thread only.
int gRunningHandlers = 0;
// Run each time the handler count falls back to 0.
std::function<void()> gOutermostReturned;
}  // namespace

void postToUi(std::function<void()> routine) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || !routine) return;
  QMetaObject::invokeMethod(
      app,
      [routine = std::move(routine)] {
        gui::HandlerScope scope;
        runReportingErrors("a routine handed to the GUI thread", routine);
      },
      Qt::QueuedConnection);
}

namespace gui {

HandlerScope::HandlerScope() { ++gRunningHandlers; }

HandlerScope::~HandlerScope() {
  // Only the outermost scope's return runs the routine; nested scopes that end inside a modal loop
  // leave it alone.
  if (--gRunningHandlers == 0 && gOutermostReturned) runReportingErrors("the end of a handler", gOutermostReturned);
}

int runningHandlers() { return gRunningHandlers; }

void setOutermostHandlerReturned(std::function<void()> routine) { gOutermostReturned = std::move(routine); }

bool isUiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

bool checkUiThread(const char* where) {
  if (isUiThread()) return true;
  UiThreadViolationHandler handler;
  {
    std::lock_guard<std::mutex> lock(gHandlerMutex);
    // The handler is copied under the lock and called after it is released, so a handler that
    // installs another handler does not lock the mutex twice.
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
    // On the GUI thread the routine runs at once, since a blocking queued call to one's own thread
    // would wait forever.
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
