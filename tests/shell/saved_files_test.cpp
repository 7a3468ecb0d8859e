#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui/icon_list.h"
#include "gui/window.h"
#include "marketplace/saved_login.h"
#include "marketplace/seen_messages.h"
#include "reminder_fixture_helpers.h"
#include "shell/app_paths.h"
#include "shell/login_window.h"
#include "shell/reminder_settings.h"
#include "shell/reminder_settings_window.h"
#include "support/child_run.h"
#include "support/sandbox.h"
#include "util/encoding.h"
#include "util/files.h"
#include "util/settings.h"

namespace {

namespace fs = std::filesystem;

// How the program's saves leave the disk: what a save killed mid-way leaves is cleared at the next
// start, new files get the modes the umask allows, and no write goes through a symlink.
class SavedFilesTest : public ReminderTest {
 protected:
  void SetUp() override {
    ReminderTest::SetUp();
    overrideSetting("secret-store", "file");
  }
  void TearDown() override {
    ::umask(oldUmask_);
    ReminderTest::TearDown();
    for (const std::string& path : made) fs::remove_all(path);
    fs::remove(gbkToUtf8(savedLoginPath()));
  }
  // A file (UTF-8 path) with the bytes, last changed `age` ago.
  void makeFile(const std::string& path, const std::string& bytes, std::chrono::seconds age) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    setAge(path, age);
    made.push_back(path);
  }
  static void setAge(const std::string& path, std::chrono::seconds age) {
    const timespec when{std::time(nullptr) - static_cast<time_t>(age.count()), 0};
    const timespec times[2] = {when, when};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
  }
  static mode_t modeOf(const std::string& gbkPath) {
    struct stat st {};
    EXPECT_EQ(lstat(gbkToUtf8(gbkPath).c_str(), &st), 0) << gbkToUtf8(gbkPath);
    return st.st_mode & 07777;
  }
  // Starts the program as far as its login window.
  void startTheProgram() {
    gui::Window* w = gui::Window::load(kLoginWindowId);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(waitUntil([&] { return w->frame("外形框EX1").enabled(); }));
  }
  std::vector<std::string> made;
  mode_t oldUmask_ = ::umask(022);
};

// The names in a folder (UTF-8) that start with `prefix`.
std::vector<std::string> namesStartingWith(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) names.push_back(entry.path().filename());
  return names;
}

// The child of the test below: saves the login in file mode into the parent's documents folder and
// is killed by the kernel in the middle of writing its temporary file (the file size limit).
void saveUntilKilled() {
  fs::remove_all(sandboxHome());  // this process's own, which it will not live to remove
  setenv("HOME", std::getenv("DESKWICK_KILLED_SAVE_HOME"), 1);
  setenv("XDG_CONFIG_HOME", (std::string(std::getenv("DESKWICK_KILLED_SAVE_HOME")) + "/.config").c_str(), 1);
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  std::signal(SIGXFSZ, SIG_DFL);
  const rlimit small{64, RLIM_INFINITY};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  SavedLogin login{"demo_seller", "pass-secret-2", true};
  syncSavedLogin(1, login);
  ADD_FAILURE() << "the save was not killed";
}

TEST_F(SavedFilesTest, WhatAKilledSaveLeftIsRemovedAtTheNextStart) {
  if (inTestChild()) return saveUntilKilled();
  const std::string documents = gbkToUtf8(documentsFolder());
  const std::string data = gbkToUtf8(dataFolder());
  fs::create_directories(documents);
  fs::remove(gbkToUtf8(savedLoginPath()));  // an earlier test's
  const ChildRun killed = runThisTestInChild({"DESKWICK_KILLED_SAVE_HOME=" + sandboxHome()});
  ASSERT_TRUE(WIFSIGNALED(killed.status) && WTERMSIG(killed.status) == SIGXFSZ) << killed.status << killed.output;
  const std::vector<std::string> left = namesStartingWith(documents, ".deskwick_config.deskwick-tmp-");
  ASSERT_EQ(left.size(), 1u);
  const std::string leftover = documents + "/" + left[0];
  EXPECT_EQ(fs::file_size(leftover), 64u);
  EXPECT_FALSE(fs::exists(gbkToUtf8(savedLoginPath()))) << "the killed save never reached its rename";
  setAge(leftover, std::chrono::minutes(5));
  made.push_back(leftover);

  const auto old = std::chrono::minutes(5);
  // Left by saves of the program's own files, long ago: removed.
  const std::vector<std::string> removed = {leftover, data + u8"/订单提醒/.did_az.dat.deskwick-tmp-Q1w2E3",
                                            data + u8"/服务/.服务.tnm.deskwick-tmp-Z9y8X7",
                                            data + "/.20161205.txt.deskwick-tmp-000000"};
  for (std::size_t i = 1; i < removed.size(); ++i) makeFile(removed[i], "[插件配置]", old);
  // Kept: a save that is being written now (young, or locked by its writer in another copy of the
  // program), another program's file beside the saved login, names not of the exact pattern, and
  // what is not a regular file; the seller's own files whatever their names.
  const std::vector<std::string> kept = {documents + "/.deskwick_config.deskwick-tmp-Young1",
                                         documents + "/.deskwick_config.deskwick-tmp-Locked",
                                         documents + "/.notes.txt.deskwick-tmp-abcdef",
                                         documents + "/.deskwick_config.deskwick-tmp-abc12",
                                         documents + "/.deskwick_config.deskwick-tmp-abcdefg",
                                         documents + "/.deskwick_config.deskwick-tmp-abc-12",
                                         data + "/.deskwick-tmp-abcdef",
                                         data + "/.did_az.dat.deskwick_tmp-abcdef",
                                         data + "/did_az.dat.deskwick-tmp-abcdef",
                                         data + "/settings.ini.tmp-backup",
                                         data + u8"/导出/客户.xlsx.tmp-before"};
  makeFile(kept[0], "young", std::chrono::seconds(0));
  for (std::size_t i = 1; i < kept.size(); ++i) makeFile(kept[i], "other", old);
  const int writer = open(kept[1].c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(flock(writer, LOCK_EX), 0);
  const std::string target = documents + "/a-file-of-the-seller";
  makeFile(target, "mine", old);
  const std::string link = data + "/.did_az.dat.deskwick-tmp-Link01";
  fs::create_symlink(target, link);
  setAge(link, old);
  made.push_back(link);
  const std::string folder = data + "/.did_az.dat.deskwick-tmp-Folder";
  fs::create_directories(folder);
  setAge(folder, old);
  made.push_back(folder);

  startTheProgram();
  for (const std::string& path : removed) EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
  for (const std::string& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(readWholeFile(utf8ToGbk(target)), "mine");
  EXPECT_TRUE(fs::is_directory(folder));
  close(writer);
}

TEST_F(SavedFilesTest, NewFilesGetTheModesTheUmaskAllows) {
  for (const mode_t mask : {mode_t{027}, mode_t{002}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    fs::remove_all(gbkToUtf8(gPaths.get().reminderFolder));
    setUpDataFolders();
    fs::remove(gbkToUtf8(savedLoginPath()));
    const auto now = std::chrono::system_clock::now();
    fs::remove(gbkToUtf8(seenMessageFilePath(now)));
    ::umask(mask);

    gui::Window* w = openReminderSettingsWindow();
    ASSERT_NE(w, nullptr);
    w->iconList("需求_分类列表").fireElementClick(2, 1);
    w->button("按钮_确认").fireClick();
    w->destroy();
    SavedLogin login{"demo_seller", "pass-secret-2", true};
    syncSavedLogin(1, login);
    ASSERT_TRUE(markMessageSeen("20461234", "10:00", now));

    for (const std::string& path : {watchListPath(), reminderSettingsPath(), seenMessageFilePath(now)})
      EXPECT_EQ(modeOf(path), 0666 & ~mask) << gbkToUtf8(path);
    // The saved login holds scrambled secrets: only its owner reads it, whatever the umask.
    EXPECT_EQ(modeOf(savedLoginPath()), 0600u);
    ::umask(022);
  }
}

// A symlink where the program keeps a file never leads a write to the link's target: a file saved
// whole replaces the link, the seen-message day file (appended to) is not written at all.
TEST_F(SavedFilesTest, NoWriteGoesThroughASymlink) {
  const std::string target = gbkToUtf8(sandboxHome()) + "/elsewhere";
  const auto now = std::chrono::system_clock::now();
  for (const std::string& path : {watchListPath(), seenMessageFilePath(now)}) {
    makeFile(target, "not the program's\n", std::chrono::seconds(0));
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    fs::remove(gbkToUtf8(path));
    fs::create_symlink(target, gbkToUtf8(path));
    made.push_back(gbkToUtf8(path));
  }
  gui::Window* w = openReminderSettingsWindow();
  ASSERT_NE(w, nullptr);
  w->iconList("需求_分类列表").fireElementClick(2, 1);
  w->button("按钮_确认").fireClick();
  markMessageSeen("20461234", "10:00", now);

  EXPECT_EQ(readWholeFile(utf8ToGbk(target)), "not the program's\n");
  EXPECT_FALSE(fs::is_symlink(gbkToUtf8(watchListPath())));
  EXPECT_EQ(readWholeFile(watchListPath()), "LOGO|http://task.zbj.com/t-logo/\r\n");
  EXPECT_EQ(modeOf(watchListPath()), 0644u) << "a new file's mode, not the link's or its target's";
  EXPECT_TRUE(fs::is_symlink(gbkToUtf8(seenMessageFilePath(now))));
}

}  // namespace
