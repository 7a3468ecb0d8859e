#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <QFile>
#include <QRegularExpression>
#include <atomic>
#include <dirent.h>
#include <set>

#include "desktop_windows.h"
#include "gui/window.h"
#include "marketplace/saved_login.h"
#include "support/closing_socket.h"
#include "support/demo_chats.h"
#include "support/fake_marketplace.h"
#include "support/fake_marketplace_hosts.h"
#include "support/sandbox.h"
#include "support/shots.h"
#include "support/window_test_base.h"
#include "tools/update_download.h"
#include "util/encoding.h"
#include "util/ini.h"
#include "util/settings.h"

// The whole update as a seller meets it: a copy of the real program, started on the X display
// against the fake marketplace, finds a newer signed version at start-up, downloads and checks it,
// puts it in its own place, starts it and ends with 0. And the program beside the files an update
// of the previous release left: its browser helper, without its sound player.
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The program's wait status, or -1 when it has not ended within `bound` (it is killed then).
int waitForEnd(pid_t pid, std::chrono::seconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

std::string describe(int status) {
  if (status == -1) return "did not end within the bound";
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

TEST(UpdateOnTheDesktop, AGoodUpdateStartsTheNewProgramAndTheOldEndsWithZero) {
  if (!desktopDisplay().displayStarted) GTEST_SKIP() << desktopDisplay().problem;
  const fs::path root = fs::path(sandboxHome()) / "update-install";
  const fs::path home = root / "home", folder = root / "app", program = folder / "deskwick";
  const fs::path marker = root / "new-program-ran", log = root / "program.log";
  fs::remove_all(root);
  fs::create_directories(home / "Documents" / "Deskwick");
  fs::create_directories(folder);
  fs::copy_file(DESKWICK_PROGRAM, program);
  fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);

  clearSettingOverrides();
  FakeMarketplace fake(fakeMarketplaceHosts());
  ASSERT_TRUE(fake.start());
  // The new program: a script that notes it was started, with its arguments and the locale it got.
  const std::string newProgram =
      "#!/bin/sh\necho \"started $* LC_ALL=$LC_ALL LC_TIME=$LC_TIME\" > '" + marker.string() + "'\n";
  const std::string download = "https://" + fake.host("mainsite") + "/deskwick/deskwick-7.44";
  const std::string answer = R"({"program":"deskwick","version":"V7.44","url":")" + download +
                             R"(","notes":"V7.44","sha256":")" + sha256Hex(newProgram) + "\"}";
  fake.route("mainsite", "GET", "/deskwick/update.json",
             [answer](const RecordedRequest&) { return FakeResponse::text(answer, "application/json"); });
  fake.route("mainsite", "GET", "/deskwick/deskwick-7.44", [newProgram](const RecordedRequest&) {
    return FakeResponse::text(newProgram, "application/octet-stream");
  });
  const std::string settings = (home / "Documents" / "Deskwick" / "settings.ini").string();
  for (const char* key : {"connect-to", "ca-file", "client-id", "app-secret", "redirect-uri", "update-public-key"})
    ASSERT_TRUE(writeIniValue(settings, "设置", key, getSetting(key)));
  ASSERT_TRUE(writeIniValue(settings, "设置", "update-url",
                            "https://" + fake.host("mainsite") + "/deskwick/update.json"));

  // The seller's locale, which the program changes for itself only.
  const pid_t pid =
      startProgramInHome(program.string(), home.string(), log.string(), {{"LC_ALL", "en_US.UTF-8"}, {"LC_TIME", ""}});
  ASSERT_GT(pid, 0);
  const int status = waitForEnd(pid, std::chrono::seconds(60));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(marker) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  fake.stop();
  clearSettingOverrides();

  EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << describe(status) << "; the program said:\n" << readAll(log);
  EXPECT_EQ(readAll(marker), "started  LC_ALL=en_US.UTF-8 LC_TIME=\n");
  EXPECT_EQ(readAll(program), newProgram);
  EXPECT_EQ(fake.requestsTo("mainsite", "/deskwick/deskwick-7.44").size(), 1u);
  // Only the program is left in its folder.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"deskwick"});
}

// The previous release's browser helper, as a stand-in: it says "ready" without a version, takes
// "load", "stay" and "close", and breaks the link (exit 4) on any other word, as that helper did
// on "ping". The words it heard go to `heard`.
std::string previousReleaseHelper(const fs::path& heard) {
  return "#!/bin/sh\necho ready\n"
         "while read word rest; do echo \"$word\" >> '" + heard.string() + "'\n"
         "  case \"$word\" in load|stay) ;; close) exit 0 ;; *) exit 4 ;; esac\n"
         "done\n";
}

void writeProgramFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

std::set<std::string> entriesOf(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Lines of a text that hold `part`.
int linesWith(const std::string& text, const std::string& part) {
  int count = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) count += line.find(part) != std::string::npos;
  return count;
}

// Copies of the real program, run as a seller runs them on the X display (the test's home, with
// settings.ini for the fake marketplace), their output in one log. Each run's sounds go to a
// stand-in sound server that counts the players that reach it. Whatever runs from the copy's
// folder is ended after the test.
class RealProgramTest : public RealProgramOnTheDisplay {
 protected:
  void SetUp() override {
    RealProgramOnTheDisplay::SetUp();
    if (setUpStopped()) return;
    fs::remove_all(root);
    fs::create_directories(folder);
    ASSERT_TRUE(soundServer.listening());
  }
  void TearDown() override {
    if (!IsSkipped()) endProgramsOfTheFolder();
    RealProgramOnTheDisplay::TearDown();
  }

  // In a UTF-8 session: the helper, a Qt program too, reads characters as UTF-8 only with its
  // locale whole (else its window's title reaches X mangled and is not found by it).
  pid_t start(const fs::path& program) {
    return startProgramWith(program.string(), log.string(),
                            {{"PULSE_SERVER", "unix:" + soundServer.path()}, {"LC_ALL", "C.UTF-8"}});
  }
  std::string output() const { return readAll(log); }

  // Ends every process whose program is a file of the copy's folder (the program the update
  // started, a helper) and waits for those that are this test's children.
  void endProgramsOfTheFolder() {
    DIR* proc = opendir("/proc");
    if (!proc) return;
    while (const dirent* entry = readdir(proc)) {
      const pid_t pid = std::atoi(entry->d_name);
      if (pid <= 0) continue;
      std::error_code error;
      const std::string exe = fs::read_symlink("/proc/" + std::string(entry->d_name) + "/exe", error).string();
      if (!error && exe.rfind(folder.string() + "/", 0) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
    closedir(proc);
  }

  // The id of the visible window titled exactly `title` (GBK), once one shows; 0 after `ms`.
  unsigned long windowTitled(const std::string& title, int ms = 30000) {
    const std::string name = gbkToUtf8(title);
    const QString pattern = QLatin1Char('^') + QRegularExpression::escape(QString::fromStdString(name)) + QLatin1Char('$');
    unsigned long id = 0;
    waitUntil([&] {
      const QString ids = QString::fromUtf8(
          runProgram({"xdotool", "search", "--onlyvisible", "--name", pattern.toStdString()}));
      const QStringList found = ids.split(u'\n', Qt::SkipEmptyParts);
      id = found.isEmpty() ? 0 : found.front().toULong();
      return id != 0;
    }, ms);
    return id;
  }
  void click(unsigned long window, int x, int y) {
    // (Not --sync: a pointer already there never reports a move.)
    runProgram({"xdotool", "mousemove", "--window", std::to_string(window), std::to_string(x), std::to_string(y)});
    gui::waitProcessingEvents(200);
    runProgram({"xdotool", "click", "1"});
    gui::waitProcessingEvents(200);
  }
  void keys(unsigned long window, const std::vector<std::string>& keys) {
    runProgram({"xdotool", "windowactivate", "--sync", std::to_string(window)});
    for (const std::string& key : keys) {
      runProgram({"xdotool", "key", key});
      gui::waitProcessingEvents(200);
    }
  }
  // Opens the quick login from the login window as the seller does (its button, then 继续快捷登入
  // in the confirm box): true once the confirm box was answered. The login box takes clicks only
  // once the captcha came.
  bool openQuickLogin(unsigned long login) {
    for (int attempt = 0; attempt < 15; ++attempt) {
      click(login, 624, 376);
      if (const unsigned long confirm = windowTitled("快捷提醒提示", 2000)) {
        keys(confirm, {"shift+Tab", "space"});
        return true;
      }
    }
    return false;
  }

  const fs::path root = fs::path(sandboxHome()) / "real-program";
  const fs::path folder = root / "app", program = folder / "deskwick", log = root / "program.log";
  ClosingSocket soundServer{(root.parent_path() / "sound-server").string()};
};

// The update from a signed answer that names all three files: each file is the new one
// afterwards (the previous release's sound module stays, unused), the new program starts at the
// panel of the saved session and plays the new-chat sound through the new player, and, started
// again at the login window, its quick login shows the page through the new helper for as long as
// the seller takes and logs in once the page is closed.
TEST_F(RealProgramTest, AnUpdateNamingEveryFileLeavesAProgramThatWorksAsANewOneDoes) {
  const fs::path heard = root / "helper-heard";
  fs::copy_file(DESKWICK_PROGRAM, program);
  writeProgramFile(folder / "deskwick-browser", previousReleaseHelper(heard));
  writeProgramFile(folder / "deskwick-sound.so", "the previous release's sound module");
  saveValidLogin();

  const std::string newFiles[][2] = {{"deskwick", DESKWICK_PROGRAM},
                                     {"deskwick-browser", DESKWICK_BROWSER_HELPER},
                                     {"deskwick-sound", DESKWICK_SOUND_PLAYER}};
  std::string files;
  for (const auto& [name, built] : newFiles) {
    const std::string bytes = readAll(built);
    fake->route("mainsite", "GET", "/deskwick/7.44/" + name,
                [bytes](const RecordedRequest&) { return FakeResponse::text(bytes, "application/octet-stream"); });
    if (name != std::string("deskwick"))
      files += std::string(files.empty() ? "" : ",") + R"({"name":")" + name + R"(","url":"https://)" +
               fake->host("mainsite") + "/deskwick/7.44/" + name + R"(","sha256":")" + sha256Hex(bytes) + "\"}";
  }
  // Once the program was fetched the service names V7.43: the new program is up to date.
  const std::string program744 = readAll(DESKWICK_PROGRAM);
  auto answer = [this, files, digest = sha256Hex(program744)](const std::string& version) {
    return R"({"program":"deskwick","version":")" + version + R"(","url":"https://)" + fake->host("mainsite") +
           R"(/deskwick/7.44/deskwick","notes":"V7.44","sha256":")" + digest + R"(","files":[)" + files + "]}";
  };
  fake->route("mainsite", "GET", "/deskwick/update.json", [this, answer](const RecordedRequest&) {
    const bool fetched = !fake->requestsTo("mainsite", "/deskwick/7.44/deskwick").empty();
    return FakeResponse::text(answer(fetched ? "V7.43" : "V7.44"), "application/json");
  });
  ASSERT_TRUE(writeIniValue(settingsFilePath(), "设置", "update-url",
                            "https://" + fake->host("mainsite") + "/deskwick/update.json"));

  const int status = waitForEnd(start(program), std::chrono::seconds(120));
  EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status) << output();
  for (const auto& [name, built] : newFiles) {
    EXPECT_EQ(fake->requestsTo("mainsite", "/deskwick/7.44/" + std::string(name)).size(), 1u) << name;
    EXPECT_TRUE(readAll(folder / name) == readAll(built)) << name << " is not the new one";
  }
  EXPECT_EQ(entriesOf(folder), (std::set<std::string>{"deskwick", "deskwick-browser", "deskwick-sound", "deskwick-sound.so"}));

  // The new program, started by the update: the panel, and a new chat's sound reaches the sound
  // server through the new player.
  EXPECT_NE(windowTitled("DESKWICK", 60000), 0u) << output();
  DemoChatSchedule chats(*fake);
  chats.addChat();  // the next chat poll, within 10 s, finds it
  EXPECT_TRUE(waitUntil([&] { return soundServer.connections() > 0; }, 60000)) << output();
  endProgramsOfTheFolder();
  EXPECT_FALSE(fs::exists(heard)) << "the previous release's helper ran";

  // Started again without a saved login: the quick login through the new helper.
  fs::remove(savedLoginPath());
  start(program);
  const unsigned long login = windowTitled("Deskwick桌面系统");
  ASSERT_NE(login, 0u) << output();
  ASSERT_TRUE(openQuickLogin(login)) << output();
  const unsigned long page = windowTitled("猪八戒快捷授权登入  -  【授权后请直接关闭此页】");
  ASSERT_NE(page, 0u) << output();
  // Past several of the program's pings.
  gui::waitProcessingEvents(7000);
  EXPECT_EQ(windowTitled("猪八戒快捷登录", 100), 0u) << output();
  EXPECT_EQ(windowTitled("Deskwick", 100), 0u) << output();
  EXPECT_TRUE(saveShot(screen(), "desktop-Update-quick-login-after-update"));
  // The seller authorises (the form is filled in: Tab into it, Return sends it) and closes the page.
  keys(page, {"Tab", "Return"});
  EXPECT_TRUE(waitUntil([&] { return !fake->requestsTo("client", "/oauth/callback").empty(); }, 30000)) << output();
  keys(page, {"alt+F4"});
  EXPECT_TRUE(waitUntil([&] { return !fake->requestsTo("openapi", "/oauth2/accesstoken").empty(); }, 30000)) << output();
  EXPECT_NE(windowTitled("DESKWICK", 30000), 0u) << output();
  EXPECT_EQ(linesWith(output(), gbkToUtf8("组件 deskwick-browser")), 0) << output();
  EXPECT_EQ(linesWith(output(), gbkToUtf8("组件 deskwick-sound")), 0) << output();
}

// Beside the previous release's helper and without a sound player (an update that replaced the
// program alone leaves it so), the program says each once, with what to do, and a quick login
// runs on with that helper as long as the seller keeps it open, every time.
TEST_F(RealProgramTest, BesideThePreviousReleasesFilesItSaysSoOnceAndNoQuickLoginDies) {
  const fs::path heard = root / "helper-heard";
  fs::copy_file(DESKWICK_PROGRAM, program);
  writeProgramFile(folder / "deskwick-browser", previousReleaseHelper(heard));
  writeProgramFile(folder / "deskwick-sound.so", "the previous release's sound module");

  start(program);
  const unsigned long login = windowTitled("Deskwick桌面系统");
  ASSERT_NE(login, 0u) << output();
  const unsigned long soundBox = windowTitled("Deskwick", 15000);
  ASSERT_NE(soundBox, 0u) << "nothing said of the missing sound player:\n" << output();
  EXPECT_TRUE(saveShot(screen(), "desktop-Companions-sound-player-missing"));
  keys(soundBox, {"Return"});

  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(openQuickLogin(login)) << output();
    ASSERT_TRUE(waitUntil([&] { return readAll(heard).find("load") != std::string::npos; }, 30000)) << output();
    if (run == 0) {
      const unsigned long helperBox = windowTitled("Deskwick", 15000);
      ASSERT_NE(helperBox, 0u) << "nothing said of the helper's version:\n" << output();
      EXPECT_TRUE(saveShot(screen(), "desktop-Companions-helper-of-another-version"));
      keys(helperBox, {"Return"});
    }
    // Past several ping periods of a helper of this version: the quick login waits on.
    gui::waitProcessingEvents(7000);
    EXPECT_EQ(windowTitled("猪八戒快捷登录", 100), 0u) << "the quick login died:\n" << output();
    EXPECT_EQ(windowTitled("Deskwick", 100), 0u) << "said again:\n" << output();
    keys(login, {"Escape"});  // the seller ends the quick login
    EXPECT_TRUE(waitUntil([&] { return linesWith(readAll(heard), "close") == run + 1; }, 10000)) << readAll(heard);
  }
  EXPECT_EQ(readAll(heard), "load\nclose\nload\nclose\n");
  EXPECT_EQ(linesWith(output(), gbkToUtf8("组件 deskwick-sound")), 1) << output();
  EXPECT_EQ(linesWith(output(), gbkToUtf8("组件 deskwick-browser")), 1) << output();
}

}  // namespace
