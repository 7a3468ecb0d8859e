#include "util/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <future>
#include <thread>
#include <vector>

#include "support/sandbox.h"
#include "util/encoding.h"
#include "util/ini.h"
#include "util/text.h"
#include "util/threads.h"

TEST(Files, DocumentsFolderFollowsUserDirs) {
  const std::string home = sandboxHome();
  EXPECT_EQ(documentsFolder(), home + "/Documents");
  EXPECT_EQ(dataFolder(), home + "/Documents/Deskwick");

  ASSERT_TRUE(ensureDirectory(home + "/.config"));
  const std::string dirs = gbkToUtf8(home) + "/.config/user-dirs.dirs";
  {
    std::ofstream out(dirs);
    out << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
        << u8"XDG_DOCUMENTS_DIR=\"$HOME/文档/\"\n";
  }
  EXPECT_EQ(documentsFolder(), home + "/文档");   // GBK text of a UTF-8 folder name
  {
    std::ofstream out(dirs);
    out << "XDG_DOCUMENTS_DIR=\"$HOME/\"\n";       // the home folder itself means none
  }
  EXPECT_EQ(documentsFolder(), home + "/Documents");
  std::remove(dirs.c_str());
}

TEST(Files, FolderNamesReachTheDiskAsUtf8) {
  const std::string folder = dataFolder() + "/订单提醒/a/b";
  EXPECT_TRUE(ensureDirectory(folder));
  EXPECT_TRUE(ensureDirectory(folder));   // already there
  struct stat st;
  EXPECT_EQ(stat((gbkToUtf8(dataFolder()) + u8"/订单提醒/a/b").c_str(), &st), 0);
  EXPECT_FALSE(ensureDirectory(""));
  ASSERT_TRUE(writeWholeFile(dataFolder() + "/plain", "x"));
  EXPECT_FALSE(ensureDirectory(dataFolder() + "/plain/sub"));   // a file is in the way
}

TEST(Files, WholeFileWritesAndReads) {
  ASSERT_TRUE(ensureDirectory(dataFolder()));
  const std::string path = dataFolder() + "/20161205.txt";
  bool found = true;
  EXPECT_EQ(readWholeFile(path, &found), "");
  EXPECT_FALSE(found);
  const std::string bytes("a\0b中\r\n", 7);
  ASSERT_TRUE(writeWholeFile(path, bytes, 0600));
  EXPECT_EQ(readWholeFile(path, &found), bytes);
  EXPECT_TRUE(found);
  EXPECT_TRUE(fileExists(path));
  ASSERT_TRUE(writeWholeFile(path, "new"));
  struct stat st;
  ASSERT_EQ(stat(gbkToUtf8(path).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);   // an existing file keeps its mode
  EXPECT_EQ(readWholeFile(path), "new");
  EXPECT_FALSE(writeWholeFile(dataFolder() + "/no/such/folder/f", "x"));

  // A name as long as the file system allows (255 bytes) is saved too, and leaves nothing beside it.
  const std::string folder = dataFolder() + "/long";
  ASSERT_TRUE(ensureDirectory(folder));
  const std::string longest = folder + "/" + std::string(255 - 5, 'n') + ".xlsx";
  ASSERT_TRUE(writeWholeFile(longest, "long"));
  EXPECT_EQ(readWholeFile(longest), "long");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

TEST(Files, AppendedLinesFromManyThreadsStayWhole) {
  ASSERT_TRUE(ensureDirectory(dataFolder()));
  const std::string path = dataFolder() + "/log.txt";
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) appendLine(path, "uid" + std::to_string(t) + "|" + std::to_string(i));
    });
  for (auto& th : threads) th.join();
  const auto lines = splitText(readWholeFile(path), "\r\n");
  ASSERT_EQ(lines.size(), 200u);
  for (const auto& line : lines) EXPECT_EQ(line.substr(0, 3), "uid");
}

namespace {

// Something other than a small regular file at a path where the program expects one of its files.
struct OddFile {
  const char* name;
  std::function<void(const std::string& utf8Path)> make;
  bool regular = false;  // a regular file may still be replaced or appended to as a whole
  FileProblem problem = FileProblem::notRegular;  // why a read gets nothing
};

const std::vector<OddFile>& oddFiles() {
  static const std::vector<OddFile> kinds = {
      {"folder", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); }},
      {"fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
      {"device behind a symlink", [](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); }},
      {"file over the cap",
       [](const std::string& p) {
         // Sparse: the size is what counts, not the blocks.
         const int fd = open(p.c_str(), O_WRONLY | O_CREAT, 0644);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kMaxProgramFileBytes) + 1), 0);
         close(fd);
       },
       true, FileProblem::tooLarge},
  };
  return kinds;
}

// Runs `read` on a thread and fails instead of hanging when it blocks: a reader stuck in opening
// a FIFO is let go by opening the FIFO's other end.
template <class Read>
void expectReturnsPromptly(const std::string& utf8Path, Read read) {
  auto done = std::async(std::launch::async, read);
  if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return done.get();
  ADD_FAILURE() << "blocked on " << utf8Path;
  const int fd = open(utf8Path.c_str(), O_RDWR | O_NONBLOCK);
  done.wait();
  if (fd >= 0) close(fd);
}

}  // namespace

TEST(Files, OnlyRegularFilesWithinTheCapAreRead) {
  ASSERT_TRUE(ensureDirectory(dataFolder()));
  for (const OddFile& kind : oddFiles()) {
    SCOPED_TRACE(kind.name);
    const std::string path = dataFolder() + "/odd-" + std::to_string(&kind - oddFiles().data()) + ".txt";
    const std::string utf8 = gbkToUtf8(path);
    kind.make(utf8);
    expectReturnsPromptly(utf8, [&] {
      bool found = true;
      EXPECT_EQ(readWholeFile(path, &found), "");
      EXPECT_FALSE(found);
      const FileContent content = readFileContent(path);
      EXPECT_EQ(content.state, FileState::unreadable);
      EXPECT_EQ(content.fault.problem, kind.problem);
      EXPECT_EQ(content.bytes, "");
      EXPECT_EQ(readIniValue(path, "设置", "client-id", "none"), "none");
    });
    // Writes leave it as it is and fail without blocking; a change of one key never replaces a
    // file it could not read.
    struct stat before {};
    ASSERT_EQ(lstat(utf8.c_str(), &before), 0);
    expectReturnsPromptly(utf8, [&] {
      EXPECT_FALSE(writeIniValue(path, "设置", "client-id", "x"));
      if (kind.regular) return;
      EXPECT_FALSE(writeWholeFile(path, "new"));
      EXPECT_FALSE(appendLine(path, "line"));
    });
    struct stat after {};
    ASSERT_EQ(lstat(utf8.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_size, before.st_size);
    std::filesystem::remove(utf8);
  }
  // Within the cap, and missing, as before.
  const std::string path = dataFolder() + "/capped.txt";
  ASSERT_TRUE(writeWholeFile(path, "12345"));
  EXPECT_EQ(readFileContent(path, 5).state, FileState::read);
  EXPECT_EQ(readFileContent(path, 5).bytes, "12345");
  EXPECT_EQ(readFileContent(path, 4).state, FileState::unreadable);
  EXPECT_EQ(readFileContent(path + ".none").state, FileState::missing);
  EXPECT_EQ(readFileContent(path + ".none").fault.problem, FileProblem::missing);
  EXPECT_EQ(readFileContent(path + "/below-a-file").state, FileState::missing);
}

TEST(Files, AFileLockWaitsForItsHolderAndThenEndsWithout) {
  ASSERT_TRUE(ensureDirectory(dataFolder()));
  const std::string path = dataFolder() + "/test.lock";
  {
    const FileLock first(path, std::chrono::milliseconds(0));
    ASSERT_TRUE(first.held());
    const auto start = std::chrono::steady_clock::now();
    const FileLock second(path, std::chrono::milliseconds(100));
    EXPECT_FALSE(second.held());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  }
  std::optional<FileLock> first(std::in_place, path, std::chrono::milliseconds(0));
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    first.reset();
  });
  const FileLock waiting(path, std::chrono::seconds(5));
  EXPECT_TRUE(waiting.held());
  release.join();
  EXPECT_FALSE(FileLock(dataFolder() + "/no-such-folder/test.lock", std::chrono::milliseconds(0)).held());
}

// The program ending stops a wait at once, without the lock.
TEST(Files, AFileLockStopsWaitingWhenWorkersAreAskedToStop) {
  ASSERT_TRUE(ensureDirectory(dataFolder()));
  const std::string path = dataFolder() + "/test.lock";
  const FileLock holder(path, std::chrono::milliseconds(0));
  ASSERT_TRUE(holder.held());
  std::thread stop([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    requestWorkersStop();
  });
  const auto start = std::chrono::steady_clock::now();
  const FileLock waiting(path, std::chrono::seconds(5));
  stop.join();
  clearWorkersStopRequest();
  EXPECT_FALSE(waiting.held());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// The lock file is the program's own: made 0600 whatever the umask, brought to 0600 when found
// otherwise; nothing else at its path is locked, followed or blocked on.
TEST(Files, AFileLockLocksOnlyARegularFileOfItsOwn) {
  ASSERT_TRUE(ensureDirectory(dataFolder()));
  const std::string path = dataFolder() + "/test.lock";
  const std::string target = dataFolder() + "/symlink-target";
  const mode_t oldMask = ::umask(0);
  {
    std::filesystem::remove(path);
    const FileLock lock(path, std::chrono::milliseconds(0));
    EXPECT_TRUE(lock.held());
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  }
  ::umask(oldMask);
  {
    const FileLock lock(path, std::chrono::milliseconds(0));
    EXPECT_TRUE(lock.held());
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  }
  struct Odd {
    const char* name;
    std::function<bool()> make;
  };
  std::vector<Odd> odds = {
      {"symlink", [&] { return symlink(target.c_str(), path.c_str()) == 0; }},
      {"folder", [&] { return mkdir(path.c_str(), 0700) == 0; }},
      {"fifo", [&] { return mkfifo(path.c_str(), 0600) == 0; }},
  };
  // Only root can give a file away; elsewhere the row has nothing to make.
  if (geteuid() == 0)
    odds.push_back({"another user's file", [&] {
                      const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
                      return fd >= 0 && close(fd) == 0 && chown(path.c_str(), 65534, 65534) == 0;
                    }});
  for (const Odd& odd : odds) {
    SCOPED_TRACE(odd.name);
    std::filesystem::remove_all(path);
    ASSERT_TRUE(odd.make());
    struct stat before {};
    ASSERT_EQ(lstat(path.c_str(), &before), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(FileLock(path, std::chrono::seconds(5)).held());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(std::filesystem::exists(target));
    struct stat after {};
    ASSERT_EQ(lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
  }
  std::filesystem::remove_all(path);
}
