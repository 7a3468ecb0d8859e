#include "util/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {

void addOne(std::atomic<int>* counter) { ++*counter; }

class Workers : public testing::Test {
 protected:
  void TearDown() override {
    requestWorkersStop();
    EXPECT_TRUE(waitForWorkers(5s));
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
  const auto b = startThread([] {});
  EXPECT_NE(a, b);
  while (!started) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(waitForWorkers(30ms));   // still polling: the bound is honoured
  EXPECT_GE(runningWorkerCount(), 1);
  requestWorkersStop();
  EXPECT_TRUE(waitForWorkers(5s));
  EXPECT_TRUE(sawStop.load());
}
