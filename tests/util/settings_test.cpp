/*
 * Checks how getSetting resolves a key: an override set by overrideSetting wins, then a non-empty
 * value in section 设置 of settingsFilePath(), then the caller's fallback. The file is cached and
 * read again only after it is replaced or its modification time changes, which settingsFileReads()
 * counts. settingsFileState() reports whether the file was missing, lacked the section, could not
 * be read or was read. The SettingsFile fixture clears overrides and deletes the file before and
 * after each test, so each starts from a missing file.
 */
#include "util/settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "util/encoding.h"
#include "util/files.h"
#include "util/ini.h"

TEST(Settings, OverridesWinOverTheFileWhichWinsOverTheFallback) {
  ASSERT_TRUE(ensureDirectory(dataFolder()));
  EXPECT_EQ(settingsFilePath(), dataFolder() + "/settings.ini");
  EXPECT_EQ(getSetting("client-id", "fallback"), "fallback");
  // Key names match regardless of case: Client-ID written here is found as client-id.
  ASSERT_TRUE(writeIniValue(settingsFilePath(), "设置", "Client-ID", "from-file"));
  ASSERT_TRUE(writeIniValue(settingsFilePath(), "设置", "ca-file", ""));
  ASSERT_TRUE(writeIniValue(settingsFilePath(), "其他", "redirect-uri", "elsewhere"));
  EXPECT_EQ(getSetting("client-id", "fallback"), "from-file");
  EXPECT_EQ(getSetting("ca-file", "default.pem"), "default.pem");   // empty counts as unset
  EXPECT_EQ(getSetting("redirect-uri", "x"), "x");                  // only section 设置 counts
  overrideSetting("CLIENT-ID", "forced");
  EXPECT_EQ(getSetting("client-id", "fallback"), "forced");
  clearSettingOverrides();
  EXPECT_EQ(getSetting("client-id", "fallback"), "from-file");
}

TEST(Settings, Numbers) {
  // Blanks around the number are ignored, but trailing text such as MB makes the value no number,
  // so the fallback 5 is returned.
  overrideSetting("max-body-bytes", " 1048576 ");
  EXPECT_EQ(getSettingNumber("max-body-bytes", 5), 1048576);
  overrideSetting("max-body-bytes", "12MB");
  EXPECT_EQ(getSettingNumber("max-body-bytes", 5), 5);
  clearSettingOverrides();
  EXPECT_EQ(getSettingNumber("max-body-bytes", 7), 7);
}

namespace {

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    clearSettingOverrides();
    ASSERT_TRUE(ensureDirectory(dataFolder()));
    // remove_all rather than remove, since one test leaves a directory at the file's path.
    std::filesystem::remove_all(gbkToUtf8(settingsFilePath()));
  }
  void TearDown() override { std::filesystem::remove_all(gbkToUtf8(settingsFilePath())); }
  // Writes the file's bytes in place (no new inode), as an editor that overwrites does.
  static void overwrite(const std::string& bytes) {
    std::ofstream(gbkToUtf8(settingsFilePath()), std::ios::binary | std::ios::trunc) << bytes;
  }
};

}  // namespace

TEST_F(SettingsFile, ReadOnceAndAgainOnlyWhenTheFileChanged) {
  EXPECT_EQ(getSetting("client-id", "none"), "none");
  ASSERT_TRUE(writeIniValue(settingsFilePath(), "设置", "client-id", "first"));
  EXPECT_EQ(getSetting("client-id"), "first");
  // Snapshot after the first successful read; neither repeated lookups nor a lookup of another key
  // may raise it.
  const std::uint64_t reads = settingsFileReads();
  for (int i = 0; i < 50; ++i) EXPECT_EQ(getSetting("client-id"), "first");
  EXPECT_EQ(getSetting("app-secret", "s"), "s");
  EXPECT_EQ(settingsFileReads(), reads);

  // Replaced (a new file renamed over it), then overwritten in place with the same size: the
  // second write is told apart by its modification time, set apart explicitly here since two
  // writes may fall within one tick of the file system's clock.
  ASSERT_TRUE(writeIniValue(settingsFilePath(), "设置", "client-id", "secnd"));
  EXPECT_EQ(getSetting("client-id"), "secnd");
  overwrite("[设置]\r\nclient-id=third\r\n");
  const std::string utf8 = gbkToUtf8(settingsFilePath());
  struct stat st {};
  ASSERT_EQ(stat(utf8.c_str(), &st), 0);
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  // Adds one nanosecond to the modification time, wrapping 999999999 to 0 so the field stays in
  // range; either way the time differs from the cached one.
  times[1].tv_nsec = (times[1].tv_nsec + 1) % 1000000000;
  ASSERT_EQ(utimensat(AT_FDCWD, utf8.c_str(), times, 0), 0);
  EXPECT_EQ(getSetting("client-id"), "third");
  // Two reads: one for the replaced file and one for the overwritten one.
  EXPECT_EQ(settingsFileReads(), reads + 2);

  std::filesystem::remove(utf8);
  // Once the file is gone the fallback is returned, not the last cached value.
  EXPECT_EQ(getSetting("client-id", "gone"), "gone");
}

TEST_F(SettingsFile, ThreadsReadWhileTheFileChanges) {
  ASSERT_TRUE(writeIniValue(settingsFilePath(), "设置", "client-id", "v0"));
  std::atomic<bool> stop{false};
  std::atomic<int> odd{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&] {
      while (!stop) {
        const std::string v = getSetting("client-id");
        // Any value shorter than two bytes or not starting with v, such as an empty result, counts
        // as odd.
        if (v.size() < 2 || v[0] != 'v') ++odd;
      }
    });
  for (int i = 1; i <= 200; ++i) ASSERT_TRUE(writeIniValue(settingsFilePath(), "设置", "client-id", "v" + std::to_string(i)));
  stop = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(odd, 0);
  EXPECT_EQ(getSetting("client-id"), "v200");
}

// The settings file is read as UTF-8 when it is valid UTF-8 (a byte-order mark allowed), else as
// GBK; values come out as GBK texts either way.
TEST_F(SettingsFile, Utf8AndGbkFilesAreBothRead) {
  const std::string utf8Text = u8"[设置]\nclient-id=id-1\nredirect-uri=http://例子.cn/回调\n";
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"UTF-8", utf8Text},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + utf8Text},
      {"GBK", utf8ToGbk(utf8Text)},
      {"GBK, CR LF", utf8ToGbk(u8"[设置]\r\nclient-id=id-1\r\nredirect-uri=http://例子.cn/回调\r\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing first makes each case's write create a fresh file.
    std::filesystem::remove(gbkToUtf8(settingsFilePath()));
    ASSERT_TRUE(writeWholeFile(settingsFilePath(), c.bytes));
    EXPECT_EQ(getSetting("client-id"), "id-1");
    EXPECT_EQ(getSetting("redirect-uri"), "http://例子.cn/回调");   // a narrow literal is GBK
    EXPECT_EQ(settingsFileState(), SettingsFileState::read);
  }
}

TEST_F(SettingsFile, StateTellsWhatTheFileLacks) {
  EXPECT_EQ(settingsFileState(), SettingsFileState::missing);
  ASSERT_TRUE(writeWholeFile(settingsFilePath(), u8"[其他]\nclient-id=x\n"));
  EXPECT_EQ(settingsFileState(), SettingsFileState::noSection);
  EXPECT_EQ(getSetting("client-id", "none"), "none");
  ASSERT_TRUE(writeWholeFile(settingsFilePath(), u8"[设置]\napp-secret=x\n"));
  // Having the section is enough for read, even though client-id is absent.
  EXPECT_EQ(settingsFileState(), SettingsFileState::read);
  std::filesystem::remove(gbkToUtf8(settingsFilePath()));
  // A directory at the file's path exists but cannot be read as a file, giving unreadable and the
  // fallback.
  ASSERT_TRUE(ensureDirectory(settingsFilePath()));
  EXPECT_EQ(settingsFileState(), SettingsFileState::unreadable);
  EXPECT_EQ(getSetting("client-id", "none"), "none");
}
