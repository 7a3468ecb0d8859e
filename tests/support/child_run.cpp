/*
 * Runs the current gtest test again in a fresh process of this test binary, filtered to that one
 * test, and collects its combined output and wait status. runThisTestInChild builds the
 * environment and argv before forking, sends both output streams into a pipe, and can switch the
 * child to another user. It then reads the pipe to its end before reaping the child. inTestChild
 * lets a test body tell which side it runs on, through the variable added to the child's
 * environment.
 */
#include "support/child_run.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

extern char** environ;

bool ChildRun::passed() const {
  // Needs a normal exit with code 0 and gtest's summary of one passed test; a crash or a filter
  // that matched nothing fails it.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && output.find("[  PASSED  ] 1 test") != std::string::npos;
}

bool inTestChild() { return std::getenv("DESKWICK_TEST_CHILD") != nullptr; }

ChildRun runThisTestInChild(const std::vector<std::string>& env, std::optional<uid_t> user) {
  ChildRun run;
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  // Everything the child needs is made before the fork: after it, the child only calls what is
  // safe in the copy of a process with threads.
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  environment.insert(environment.end(), env.begin(), env.end());
  environment.emplace_back("DESKWICK_TEST_CHILD=1");
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string arg0 = self, arg1 = filter;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};

  int pipeFds[2];
  // O_CLOEXEC keeps the pipe's own descriptors out of the new program; the dup2 copies on 1 and 2
  // do not inherit the flag, so only they stay open across execve.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return run;
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipeFds[1], 1);
    ::dup2(pipeFds[1], 2);
    // Supplementary groups and the group go before the user id, because after setuid drops root
    // the other two calls would be refused; 126 marks a failed switch and 127 a failed exec.
    if (user && (::setgroups(0, nullptr) != 0 || ::setgid(*user) != 0 || ::setuid(*user) != 0)) ::_exit(126);
    ::execve(self.c_str(), argv, envp.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  if (child < 0) {
    ::close(pipeFds[0]);
    return run;
  }
  char buffer[4096];
  ssize_t n;
  // Retries reads cut short by a signal and stops at end-of-file or any other error.
  while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    run.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipeFds[0]);
  // Reaps the child only after its output is drained; status stays -1 if the pipe or the fork
  // failed.
  while (::waitpid(child, &run.status, 0) < 0 && errno == EINTR) {
  }
  return run;
}

bool processEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  // The state letter follows ") " after the command name, found with rfind because the name itself
  // may contain ')'. An unreadable or short stat counts as ended, and so does state 'Z'.
  return close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z';
}
