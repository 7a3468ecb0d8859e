/*
 * Tests worker-thread helpers: startThread runs a routine, with or without an argument, and
 * returns a nonzero id; waitForWorkers waits up to a time bound for every worker to end;
 * requestWorkersStop sets a flag that workers poll through workersStopRequested. The fixture's
 * TearDown stops, waits and then clears the request, so each test starts with no running workers
 * and no pending stop.
 */
#include "util/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Eight workers each add one, so a total of 8 shows every routine received the pointer.
void addOne(std::atomic<int>* counter) { ++*counter; }

class Workers : public testing::Test {
 protected:
  void TearDown() override {
    requestWorkersStop();
    EXPECT_TRUE(waitForWorkers(5s));
    // Clearing after the wait keeps the next test's polling workers from seeing a stale stop.
    clearWorkersStopRequest();
  }
};

}  // namespace

TEST_F(Workers, RoutineGetsItsArgumentAndTheWaitSeesItEnd) {
  std::atomic<int> counter{0};
  for (int i = 0; i < 8; ++i) EXPECT_NE(startThread(addOne, &counter), 0u);
  EXPECT_TRUE(waitForWorkers(5s));
  EXPECT_EQ(counter.load(), 8);
  EXPECT_EQ(runningWorkerCount(), 0);
}

TEST_F(Workers, StopRequestReachesAPollingWorker) {
  std::atomic<bool> started{false}, sawStop{false};
  const auto a = startThread([&] {
    started = true;
    while (!workersStopRequested()) std::this_thread::sleep_for(1ms);
    sawStop = true;
  });
  // A second worker's id must differ from the first's.
  const auto b = startThread([] {});
  EXPECT_NE(a, b);
  while (!started) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(waitForWorkers(30ms));   // still polling: the bound is honoured
  EXPECT_GE(runningWorkerCount(), 1);
  requestWorkersStop();
  EXPECT_TRUE(waitForWorkers(5s));
  EXPECT_TRUE(sawStop.load());
}

// A routine that throws ends its own worker only: the error is a line on stderr, the worker counts
// as ended, and the program runs on.
TEST_F(Workers, AnExceptionEndsOnlyItsWorkerAndIsReported) {
  testing::internal::CaptureStderr();
  EXPECT_NE(startThread([] { throw std::runtime_error("page read failed"); }), 0u);
  // Throwing a non-std::exception value must still end and report the worker.
  EXPECT_NE(startThread([] { throw 42; }), 0u);
  EXPECT_TRUE(waitForWorkers(5s));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(runningWorkerCount(), 0);
  EXPECT_NE(err.find("page read failed"), std::string::npos) << err;
  std::size_t lines = 0;
  // Counts occurrences of "worker"; advancing past each match expects one report per throwing
  // routine.
  for (std::size_t at = err.find("worker"); at != std::string::npos; at = err.find("worker", at + 1)) ++lines;
  EXPECT_EQ(lines, 2u) << err;
}
