#pragma once
#include <gtest/gtest.h>

#include <QPoint>
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "gui/fake_platform.h"
#include "gui/ui_thread.h"
#include "support/window_test_base.h"  // clickAt

class QWidget;

// Key input as the user gives it, through Qt's event delivery.
void sendKey(QWidget* target, int qtKey, bool press);

// Lets events run until `done` holds or `ms` passed; returns `done()`.
bool waitUntil(const std::function<bool()>& done, int ms = 20000);
// True when the process has ended and been reaped (a zombie still answers).
bool processGone(qint64 pid);

// Records kit calls made off the GUI thread instead of aborting.
struct ViolationRecorder {
  ViolationRecorder();
  ~ViolationRecorder();
  std::vector<std::string> where() const;
  std::atomic<int> count{0};

 private:
  gui::UiThreadViolationHandler previous_;
  mutable std::mutex mutex_;
  std::vector<std::string> where_;
};

// Fakes installed, every window destroyed after the test.
class KitTest : public ::testing::Test {
 protected:
  void TearDown() override;
  gui::ScopedFakePlatform fakes;
};
