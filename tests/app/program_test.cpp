#include <gtest/gtest.h>

#include <QTimer>
#include <chrono>
#include <functional>
#include <thread>

#include "app/globals.h"
#include "app/program.h"
#include "gui/fake_platform.h"
#include "gui/program_loop.h"
#include "gui/window.h"
#include "marketplace/oauth.h"
#include "shell/reminder_settings.h"
#include "shell/shell.h"
#include "support/fake_marketplace.h"
#include "support/fake_marketplace_hosts.h"
#include "util/threads.h"

namespace {

TEST(Globals, InitGivesTheStartStateAndReleaseEmptiesIt) {
  gAccessToken.set("token");
  initGlobals();
  EXPECT_EQ(gAccessToken.get(), "");
  const ReminderSettings settings = gReminderSettings.get();
  ASSERT_EQ(settings.watchedUrls.size(), 1000u);
  for (const auto& url : settings.watchedUrls) ASSERT_TRUE(url.empty());
  EXPECT_EQ(releaseGlobalsCount(), 0);
  // Releasing state that was never filled does nothing harmful.
  releaseGlobals();
  EXPECT_EQ(releaseGlobalsCount(), 1);
  EXPECT_TRUE(gReminderSettings.get().watchedUrls.empty());
}

// The program started for real, ended at once from a worker: the state is released once, on the
// GUI thread, and the loop returns 0.
TEST(Program, EndFromAWorkerReleasesOnceOnTheGuiThread) {
  FakeMarketplace fake(fakeMarketplaceHosts());
  ASSERT_TRUE(fake.start());
  gui::ScopedFakePlatform platform;
  std::thread worker;
  QTimer::singleShot(0, [&] {
    ASSERT_NE(gui::findWindowById("LoginWindow"), nullptr);
    worker = std::thread([] { gui::endProgram(0); });
  });
  EXPECT_EQ(runProgram(), 0);
  worker.join();
  EXPECT_EQ(releaseGlobalsCount(), 1);
  EXPECT_EQ(gui::findWindowById("LoginWindow"), nullptr);
}

// Ended while a worker is in the middle of a reply (the captcha fetch of the start-up, whose body
// stalls after a few bytes): the stop request ends the transfer, the worker returns within the
// bound the program waits, and the loop returns without the worker touching released state.
TEST(Program, EndWhileAWorkerIsMidFetchStopsTheTransferWithinTheBound) {
  FakeMarketplace fake(fakeMarketplaceHosts());
  ASSERT_TRUE(fake.start());
  fake.route("login", "GET", "/login/verify", [](const RecordedRequest&) {
    FakeResponse stalled = FakeResponse::rawBytes(
        "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 5000\r\n\r\n\x89PNG");
    stalled.hold = std::chrono::seconds(30);
    return stalled;
  });
  clearWorkersStopRequest();  // an earlier run in this process left it raised
  gui::ScopedFakePlatform platform;
  const auto started = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point ended;
  std::function<void()> endWhenMidFetch = [&] {
    const bool midFetch = fake.rawBytesSent() > 0;
    if (!midFetch && std::chrono::steady_clock::now() - started < std::chrono::seconds(20)) {
      QTimer::singleShot(10, endWhenMidFetch);
      return;
    }
    EXPECT_TRUE(midFetch);
    EXPECT_EQ(runningWorkerCount(), 1);
    ended = std::chrono::steady_clock::now();
    gui::endProgram(0);
  };
  QTimer::singleShot(0, endWhenMidFetch);
  EXPECT_EQ(runProgram(), 0);
  const auto took = std::chrono::steady_clock::now() - ended;
  EXPECT_EQ(runningWorkerCount(), 0);  // it ended, it was not left behind
  EXPECT_LT(took, std::chrono::milliseconds(3000));
  EXPECT_EQ(releaseGlobalsCount(), 1);
  EXPECT_EQ(fake.requestsTo("login", "/login/verify").size(), 1u);
}

}  // namespace
