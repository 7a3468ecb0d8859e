#include "marketplace/seen_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "util/files.h"

namespace {

using Clock = std::chrono::system_clock;

// A local time (the tests run in Asia/Shanghai) as a time point.
Clock::time_point localTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return Clock::from_time_t(std::mktime(&tm));
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class SeenMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove(seenMessageFilePath(day1));
    std::filesystem::remove(seenMessageFilePath(day2));
  }
  const Clock::time_point day1 = localTime(2016, 12, 5, 23, 59, 58);
  const Clock::time_point day2 = localTime(2016, 12, 6, 0, 0, 3);
};

}  // namespace

TEST_F(SeenMessagesTest, NewStateOncePerDayAcrossTheDateChange) {
  EXPECT_EQ(std::filesystem::path(seenMessageFilePath(day1)).filename(), "20161205.txt");
  EXPECT_TRUE(markMessageSeen("20461234", "14:03", day1));
  EXPECT_FALSE(markMessageSeen("20461234", "14:03", day1));
  EXPECT_TRUE(markMessageSeen("20461234", "14:05", day1));  // a newer message is a new state
  EXPECT_TRUE(markMessageSeen("20461234", "14:03", day2));  // the next day starts a new file
  EXPECT_FALSE(markMessageSeen("20461234", "14:03", day2));
  EXPECT_EQ(readFile(seenMessageFilePath(day1)), "20461234|14:03\r\n20461234|14:05\r\n");
  EXPECT_EQ(readFile(seenMessageFilePath(day2)), "20461234|14:03\r\n");
}

TEST_F(SeenMessagesTest, OnlyAWholeLineCountsAsSeen) {
  ASSERT_TRUE(markMessageSeen("312", "10:05", day1));
  EXPECT_TRUE(markMessageSeen("12", "10:05", day1));  // "12|10:05" is inside "312|10:05" but not a line
  EXPECT_TRUE(markMessageSeen("31", "10:0", day1));
  // A line break inside a value must not split the line, or the state would be new every time.
  EXPECT_TRUE(markMessageSeen("777", "2016-12-05\r\n14:03", day1));
  EXPECT_FALSE(markMessageSeen("777", "2016-12-0514:03", day1));
}

TEST_F(SeenMessagesTest, AppendsAfterALastLineWithoutBreak) {
  std::filesystem::create_directories(std::filesystem::path(seenMessageFilePath(day1)).parent_path());
  std::ofstream(seenMessageFilePath(day1), std::ios::binary) << "1|a\r\n2|b";
  EXPECT_FALSE(markMessageSeen("2", "b", day1));
  EXPECT_TRUE(markMessageSeen("3", "c", day1));
  EXPECT_EQ(readFile(seenMessageFilePath(day1)), "1|a\r\n2|b\r\n3|c\r\n");
}

TEST_F(SeenMessagesTest, TwoThreadsNeverBothSeeTheSameStateAsNew) {
  constexpr int kKeys = 300;
  std::vector<int> newCount(2, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < kKeys; ++k) {
        if (markMessageSeen(std::to_string(1000 + k), "09:00", day1)) ++newCount[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(newCount[0] + newCount[1], kKeys);
  const std::string content = readFile(seenMessageFilePath(day1));
  EXPECT_EQ(static_cast<int>(std::count(content.begin(), content.end(), '\n')), kKeys);
}

// A day file over the read cap is unreadable: every state counts as new, as for a missing file,
// and the file does not grow by the same lines at every poll.
TEST_F(SeenMessagesTest, AnUnreadableDayFileCountsAsEmptyAndDoesNotGrow) {
  const std::string path = seenMessageFilePath(day1);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << "1|a\r\n";
  std::filesystem::resize_file(path, kMaxProgramFileBytes + 1);
  EXPECT_TRUE(markMessageSeen("1", "a", day1));
  EXPECT_TRUE(markMessageSeen("1", "a", day1));
  EXPECT_EQ(std::filesystem::file_size(path), kMaxProgramFileBytes + 1);
}
