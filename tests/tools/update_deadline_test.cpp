#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <thread>

#include "tool_fixture_helpers.h"
#include "tools/update_download.h"

namespace {

using Clock = std::chrono::steady_clock;

// The new program trickles in from the update address, a byte every half second: never slow
// enough for the stall rule (a byte a second over 30 s). Taken with the options the updater gives
// (address, cap, progress), the download ends by the deadline its cap allows (here 15 s) as a
// failure, leaving nothing in the folder, instead of holding the updater's worker for minutes.
TEST_F(ToolTest, ADripFedUpdateDownloadEndsByTheDeadlineItsCapAllows) {
  FakeResponse drip = FakeResponse::rawBytes("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", 1000);
  drip.dripEvery = std::chrono::milliseconds(500);
  fake->route("mainsite", "GET", "/deskwick/trickle", [drip](const RecordedRequest&) { return drip; });
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  UpdateTransferOptions options;
  options.url = "https://" + fake->host("mainsite") + "/deskwick/trickle";
  options.maxBytes = 2000;
  options.progress = [](long long, long long) { return true; };

  UpdateTransferResult result;
  std::atomic<bool> done{false};
  const auto start = Clock::now();
  std::thread worker([&] {
    result = downloadUpdateFile(options, folder.path().toStdString());
    done = true;
  });
  const bool ended = waitUntil([&] { return done.load(); }, 25000);
  if (!ended) fake->stop();  // ends the trickle, so the worker can be joined
  worker.join();
  EXPECT_TRUE(ended);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(15 + 5));
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

}  // namespace
