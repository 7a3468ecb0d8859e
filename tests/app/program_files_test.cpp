#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QProcess>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/child_run.h"
#include "support/window_test_base.h"
#include "util/encoding.h"
#include "util/files.h"
#include "util/ini.h"
#include "util/settings.h"

namespace {

namespace fs = std::filesystem;

// The child of the test below: a save of the program killed by the kernel in the middle of writing
// its temporary file (the file size limit), as a save is when the machine goes down.
void saveUntilKilled() {
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  std::signal(SIGXFSZ, SIG_DFL);
  const rlimit small{64, RLIM_INFINITY};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  writeWholeFile(std::getenv("DESKWICK_KILLED_SAVE_PATH"), std::string(4096, 'x'));
  ADD_FAILURE() << "the save was not killed";
}

// A file (UTF-8 path) with the bytes, last changed five minutes ago.
void makeOldFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
  const timespec when{std::time(nullptr) - 300, 0};
  const timespec times[2] = {when, when};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::string contentOf(const std::string& utf8Path) {
  std::ifstream in(utf8Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using ProgramStart = MarketplaceWindowTest;

// The program started as a seller starts it (its own executable) clears what a killed save of its
// own left in its data folder, and nothing of the seller's there, whatever its name.
TEST_F(ProgramStart, TheSweepTakesOnlyWhatTheProgramLeft) {
  const std::string data = gbkToUtf8(dataFolder());
  if (inTestChild()) return saveUntilKilled();
  fs::create_directories(data);
  const std::string saved = data + "/tasks.log";
  const ChildRun killed = runThisTestInChild({"DESKWICK_KILLED_SAVE_PATH=" + saved});
  ASSERT_TRUE(WIFSIGNALED(killed.status) && WTERMSIG(killed.status) == SIGXFSZ) << killed.status << killed.output;
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(data)) left.push_back(entry.path());
  ASSERT_EQ(left.size(), 1u) << "what the killed save left";
  ASSERT_FALSE(fs::exists(saved)) << "the killed save never reached its rename";
  const std::string leftover = left[0];
  makeOldFile(leftover, contentOf(leftover));
  const std::vector<std::string> sellers = {data + "/settings.ini.tmp-backup", data + u8"/导出/客户.xlsx.tmp-before",
                                            data + "/notes.txt.tmp-a1b2c3"};
  for (const std::string& path : sellers) makeOldFile(path, "the seller's own " + path);

  const std::string settings = settingsFilePath();
  for (const char* key : {"connect-to", "ca-file", "client-id", "app-secret", "redirect-uri"})
    ASSERT_TRUE(writeIniValue(settings, "设置", key, getSetting(key)));
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  program.setProcessEnvironment(env);
  program.start(QStringLiteral(DESKWICK_PROGRAM), {});
  ASSERT_TRUE(program.waitForStarted());
  // The sweep is done once the leftover is gone; the captcha asked for shows the start went past it.
  EXPECT_TRUE(waitUntil([&] { return !fs::exists(leftover) && !fake->requestsTo("login", "/login/verify").empty(); },
                        20000))
      << leftover;
  for (const std::string& path : sellers) EXPECT_EQ(contentOf(path), "the seller's own " + path) << path;
  EXPECT_EQ(program.state(), QProcess::Running);
  program.kill();
  program.waitForFinished();
}

}  // namespace
