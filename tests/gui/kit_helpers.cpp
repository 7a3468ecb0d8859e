#include "kit_helpers.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "gui/window.h"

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
