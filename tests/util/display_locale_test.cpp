#include "util/display_locale.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/sandbox.h"
#include "util/datetime.h"
#include "util/encoding.h"

namespace {

constexpr const char* kLocaleVariables[] = {"LANG",        "LANGUAGE",   "LC_ALL",     "LC_CTYPE",
                                            "LC_NUMERIC",  "LC_TIME",    "LC_COLLATE", "LC_MONETARY",
                                            "LC_MESSAGES", "LC_PAPER",   "LC_NAME",    "LC_ADDRESS",
                                            "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION", "LOCPATH"};

using Environment = std::vector<std::pair<std::string, std::string>>;

// A process started with these locale variables (the others unset), as the program starts:
// useChineseDisplayLocale, then the toolkit's setlocale(LC_ALL, ""). What it then has: libc's
// categories, the variables, and the answers of the routines that depend on the user's locale.
std::map<std::string, std::string> startedWith(const Environment& environment) {
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    for (const char* name : kLocaleVariables) unsetenv(name);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    useChineseDisplayLocale();
    std::setlocale(LC_ALL, "");
    std::ostringstream said;
    const auto variable = [](const char* name) {
      const char* v = std::getenv(name);
      return v ? std::string(v) : std::string("(unset)");
    };
    said << "libc LC_CTYPE=" << std::setlocale(LC_CTYPE, nullptr) << "\n"
         << "libc LC_TIME=" << std::setlocale(LC_TIME, nullptr) << "\n"
         << "clock24=" << isClock24Hour() << "\n"
         << "ENOENT=" << systemErrorText(ENOENT) << "\n";
    for (const char* name : kLocaleVariables) said << name << "=" << variable(name) << "\n";
    const std::string text = said.str();
    const ssize_t written = write(out[1], text.data(), text.size());
    _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  close(out[1]);
  std::string text;
  char buf[512];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  std::map<std::string, std::string> seen;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (const size_t eq = line.find('='); eq != std::string::npos) seen[line.substr(0, eq)] = line.substr(eq + 1);
  return seen;
}

TEST(DisplayLocale, ChineseForQtWhileCharactersAndTheClockStayTheUsers) {
  struct Case {
    const char* name;
    Environment environment;
    std::map<std::string, std::string> expected;
  } cases[] = {
      // LC_ALL, which would hide every category, gives way; what it said for the others stays,
      // libc keeps its character type (no zh_CN.UTF-8 installed is needed for that), and
      // LANGUAGE no longer puts English before LC_MESSAGES.
      {"LC_ALL",
       {{"LC_ALL", "C.UTF-8"}, {"LANG", "en_US.UTF-8"}, {"LC_COLLATE", "POSIX"}, {"LANGUAGE", "en_US:en"}},
       {{"libc LC_CTYPE", "C.UTF-8"}, {"LC_ALL", "(unset)"}, {"LANGUAGE", "(unset)"}, {"LC_CTYPE", "C.UTF-8"},
        {"LC_COLLATE", "C.UTF-8"}, {"LC_MEASUREMENT", "C.UTF-8"}, {"LANG", "en_US.UTF-8"},
        {"LC_NUMERIC", "zh_CN.UTF-8"}, {"LC_TIME", "zh_CN.UTF-8"}, {"LC_MESSAGES", "zh_CN.UTF-8"}}},
      // The program's own times keep the user's clock: 12 hours for en_US.
      {"12-hour clock", {{"LC_ALL", "en_US.UTF-8"}}, {{"clock24", "0"}, {"LC_TIME", "zh_CN.UTF-8"}}},
      {"LANG", {{"LANG", "C.UTF-8"}},
       {{"libc LC_CTYPE", "C.UTF-8"}, {"LC_CTYPE", "(unset)"}, {"LANG", "C.UTF-8"}, {"clock24", "1"},
        {"LC_MESSAGES", "zh_CN.UTF-8"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto seen = startedWith(c.environment);
    ASSERT_FALSE(seen.empty());
    for (const auto& [key, value] : c.expected) {
      const auto at = seen.find(key);
      EXPECT_EQ(at == seen.end() ? "(not said)" : at->second, value) << key;
    }
  }
}

// Where zh_CN.UTF-8 is installed libc speaks Chinese too; under the C character type its messages
// come whole, not as question marks.
TEST(DisplayLocale, SystemErrorsInChineseUnderTheCCharacterType) {
  const std::filesystem::path locales = std::filesystem::path(sandboxHome()) / "locales";
  std::filesystem::create_directories(locales);
  const std::string build = "localedef -i zh_CN -f UTF-8 '" + (locales / "zh_CN.UTF-8").string() + "' >/dev/null 2>&1";
  if (!std::filesystem::exists("/usr/share/locale/zh_CN/LC_MESSAGES/libc.mo") || std::system(build.c_str()) != 0)
    GTEST_SKIP() << "libc's Chinese messages or the zh_CN locale's sources are not installed";
  const auto seen = startedWith({{"LANG", "C"}, {"LOCPATH", locales.string()}});
  EXPECT_EQ(seen.at("libc LC_CTYPE"), "C");
  EXPECT_EQ(seen.at("libc LC_TIME"), "zh_CN.UTF-8");
  EXPECT_EQ(seen.at("ENOENT"), utf8ToGbk(u8"没有那个文件或目录"));
}

}  // namespace
