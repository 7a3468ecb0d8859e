/*
 * Tests that the kit keeps GUI work on the GUI thread. A kit write from a worker is reported to
 * the violation handler, or printed on stderr when there is none, and changes nothing. postToUi
 * and callOnUi carry routines over to the GUI thread. Exceptions from handlers, timer ticks and
 * posted routines stop at the kit. An ImageList takes pictures from several workers at once.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "gui/kit.h"
#include "kit_helpers.h"

using namespace gui;

namespace {

class ThreadsTest : public KitTest {
 protected:
  // Checks up to 500 times, processing events for 10 between checks. The last done() reports
  // success even if it turned true on the final pass.
  static bool waitUntilTrue(const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i) waitProcessingEvents(10);
    return done();
  }
};

TEST_F(ThreadsTest, KitWritesFromAWorkerAreReportedAndChangeNothing) {
  Window* w = Window::load("KitSampleWindow");
  ASSERT_NE(w, nullptr);
  Label& label = w->label("标签_标题");
  Grid& grid = w->grid("访客_表格");
  grid.addColumn("a", 50);
  // The recorder exists before the worker starts, so each of the three writes reaches it in call
  // order.
  ViolationRecorder recorder;
  std::thread worker([&] {
    label.setText("来自工作线程");
    grid.addRow();
    w->setTitle("x");
  });
  worker.join();
  EXPECT_EQ(recorder.count.load(), 3);
  EXPECT_EQ(recorder.where(), (std::vector<std::string>{"Label::setText", "Grid::addRow", "Window::setTitle"}));
  // The label still holds the text it was loaded with, and the grid still has no rows, so the
  // rejected writes changed nothing.
  EXPECT_EQ(label.text(), "请输入账号");
  EXPECT_EQ(grid.rowCount(), 0);
}

TEST_F(ThreadsTest, PostToUiRunsTheRoutineOnTheGuiThread) {
  Window* w = Window::load("KitSampleWindow");
  ASSERT_NE(w, nullptr);
  ViolationRecorder recorder;
  std::atomic<bool> ranOnUi{false};
  // The worker captures the window's handle, not the pointer, so the routine looks the window up
  // again and does nothing if it has gone.
  std::thread worker([&, h = w->handle()] {
    postToUi([&, h] {
      ranOnUi = QThread::currentThread() == QCoreApplication::instance()->thread();
      if (Window* x = findWindow(h)) x->label("标签_标题").setText("已更新");
    });
  });
  worker.join();
  // The join only shows that the routine was queued; this call runs it on the GUI thread.
  QCoreApplication::processEvents();
  EXPECT_TRUE(ranOnUi);
  EXPECT_EQ(w->label("标签_标题").text(), "已更新");
  EXPECT_EQ(recorder.count.load(), 0);
}

TEST_F(ThreadsTest, CallOnUiLetsAWorkerReadAControl) {
  Window* w = Window::load("KitSampleWindow");
  ASSERT_NE(w, nullptr);
  w->edit("编辑框EX1").setText("关键词");
  std::string seen;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    seen = callOnUi([&] { return w->edit("编辑框EX1").text(); });
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // The join comes only after done is set: callOnUi waits for the GUI thread, so joining first
  // would block the thread it waits on.
  worker.join();
  EXPECT_EQ(seen, "关键词");
}

// The shipped program has no violation handler: a kit call from a worker is then a line on stderr
// and does nothing; the program goes on.
TEST_F(ThreadsTest, WithoutAHandlerAKitCallFromAWorkerIsALineOnStderrAndDoesNothing) {
  Window* w = Window::load("KitSampleWindow");
  ASSERT_NE(w, nullptr);
  Label& label = w->label("标签_标题");
  // The handler is cleared to take the stderr path and restored before the expectations, so a
  // failing check cannot leave it off for later tests.
  const UiThreadViolationHandler previous = setUiThreadViolationHandler(nullptr);
  testing::internal::CaptureStderr();
  std::thread worker([&] { label.setText("来自工作线程"); });
  worker.join();
  const std::string err = testing::internal::GetCapturedStderr();
  setUiThreadViolationHandler(previous);
  EXPECT_NE(err.find("Label::setText"), std::string::npos) << err;
  EXPECT_EQ(label.text(), "请输入账号");
}

// An exception thrown by a handler of the program stops where the kit calls it: a line on stderr,
// and the events, ticks and posted routines after it still run. A routine that a worker hands to
// the GUI thread and waits for gives its exception back to that worker.
TEST_F(ThreadsTest, ExceptionsFromHandlersTimersAndPostedRoutinesStopAtTheKit) {
  Window* w = Window::load("KitSampleWindow");
  ASSERT_NE(w, nullptr);
  testing::internal::CaptureStderr();

  int clicks = 0;
  w->button("按钮_登录").onClick = [&] {
    ++clicks;
    throw std::runtime_error("click failed");
  };
  clickAt(w->button("按钮_登录").widget(), QPoint(5, 5));
  // The second click arrives after the first one threw, which shows that click delivery survived
  // the exception.
  clickAt(w->button("按钮_登录").widget(), QPoint(5, 5));
  EXPECT_EQ(clicks, 2);

  int keys = 0;
  w->onKeyDown = [&](int) {
    ++keys;
    throw 7;
  };
  w->fireKey(true, 13);
  EXPECT_EQ(keys, 1);

  int ticks = 0;
  setWindowTimer(w->handle(), 1, 5, [&] {
    ++ticks;
    throw std::logic_error("tick failed");
  });
  // Two or more ticks mean the timer kept firing after its first tick threw.
  EXPECT_TRUE(waitUntilTrue([&] { return ticks >= 2; }));
  killWindowTimer(w->handle(), 1);

  int posted = 0;
  postToUi([&] {
    ++posted;
    throw std::runtime_error("posted routine failed");
  });
  postToUi([&] { ++posted; });
  QCoreApplication::processEvents();
  // The count reaches 2 only if the second routine ran after the first one threw.
  EXPECT_EQ(posted, 2);

  std::atomic<bool> done{false};
  bool caught = false;
  std::thread worker([&] {
    try {
      // callOnUi rethrows the routine's exception in this worker; caught is set only when the
      // message matches.
      callOnUi([]() -> int { throw std::runtime_error("read failed"); });
    } catch (const std::runtime_error& e) {
      caught = std::string(e.what()) == "read failed";
    }
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  worker.join();
  EXPECT_TRUE(caught);

  const std::string err = testing::internal::GetCapturedStderr();
  for (const char* what : {"click failed", "tick failed", "posted routine failed"})
    EXPECT_NE(err.find(what), std::string::npos) << what << " not in: " << err;
}

// Four workers each add 250 pictures, 1000 in all. After sorting, no adjacent duplicates plus a
// first index of 1 and a last of 1000 mean each index from 1 to 1000 was handed out exactly once.
TEST(ImageListThreads, WorkersAddPicturesConcurrently) {
  ImageList list;
  QImage red(4, 4, QImage::Format_ARGB32_Premultiplied);
  red.fill(Qt::red);
  std::vector<std::thread> workers;
  std::vector<std::vector<int>> indexes(4);
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < 250; ++i) indexes[static_cast<size_t>(t)].push_back(list.addImage(red));
    });
  for (auto& w : workers) w.join();
  EXPECT_EQ(list.count(), 1000);
  std::vector<int> all;
  for (auto& v : indexes) all.insert(all.end(), v.begin(), v.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());  // no index handed out twice
  EXPECT_EQ(all.front(), 1);
  EXPECT_EQ(all.back(), 1000);
}

}  // namespace
