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

#include "desktop_display.h"
#include "support/fake_marketplace.h"
#include "support/fake_marketplace_hosts.h"
#include "support/sandbox.h"
#include "tools/update_download.h"
#include "util/ini.h"
#include "util/settings.h"

// The whole update as a seller meets it: a copy of the real program, started on the X display
// against the fake marketplace, finds a newer signed version at start-up, downloads and checks it,
// puts it in its own place, starts it and ends with 0.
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
  // The new program: a script that notes it was started, with its arguments.
  const std::string newProgram = "#!/bin/sh\necho \"started $*\" > '" + marker.string() + "'\n";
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

  const pid_t pid = startProgramInHome(program.string(), home.string(), log.string());
  ASSERT_GT(pid, 0);
  const int status = waitForEnd(pid, std::chrono::seconds(60));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(marker) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  fake.stop();
  clearSettingOverrides();

  EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << describe(status) << "; the program said:\n" << readAll(log);
  EXPECT_EQ(readAll(marker), "started \n");
  EXPECT_EQ(readAll(program), newProgram);
  EXPECT_EQ(fake.requestsTo("mainsite", "/deskwick/deskwick-7.44").size(), 1u);
  // Only the program is left in its folder.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"deskwick"});
}

}  // namespace
