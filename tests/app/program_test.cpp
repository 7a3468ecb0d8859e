#include <gtest/gtest.h>

#include <QTimer>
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

}  // namespace
