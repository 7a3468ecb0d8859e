/*
 * Shared test helpers: a polling wait that keeps Qt's events running, a signal-0 process probe,
 * synchronous key delivery, a recorder that swaps in its own off-thread handler for its lifetime,
 * and per-test teardown of windows and the manual clock.
 */
#include "kit_helpers.h"

#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWidget>

#include "gui/window.h"

bool waitUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ::usleep(2000);
  }
  // Checks once more after the loop, so a condition met during the last slice still counts.
  return done();
}

bool processGone(qint64 pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0; }

void sendKey(QWidget* target, int qtKey, bool press) {
  QKeyEvent e(press ? QEvent::KeyPress : QEvent::KeyRelease, qtKey, Qt::NoModifier);
  QApplication::sendEvent(target, &e);
}

ViolationRecorder::ViolationRecorder() {
  previous_ = gui::setUiThreadViolationHandler([this](const char* w) {
    std::lock_guard<std::mutex> lock(mutex_);
    where_.emplace_back(w);
    ++count;
  });
}

ViolationRecorder::~ViolationRecorder() { gui::setUiThreadViolationHandler(previous_); }

std::vector<std::string> ViolationRecorder::where() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return where_;
}

void KitTest::TearDown() {
  gui::destroyAllWindows();
  gui::setManualClock(false);
}
