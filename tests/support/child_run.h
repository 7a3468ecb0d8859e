#pragma once
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// Runs the test that is running now once more, alone, in a new process of this test program: for
// what one process can't show of itself (a process killed mid-write, a user other than root).

struct ChildRun {
  int status = -1;     // as waitpid gives it
  std::string output;  // standard output and error together
  // Ended with 0 and the one test passed.
  bool passed() const;
};

// `env` ("NAME=value") is added to the child's environment, and DESKWICK_TEST_CHILD=1 with it.
// With `user`, the child runs as that user and group (the parent must be root).
ChildRun runThisTestInChild(const std::vector<std::string>& env, std::optional<uid_t> user = std::nullopt);

// True inside such a child.
bool inTestChild();

// True when the process has ended, whether or not it was reaped yet (an orphan's zombie waits for
// whoever adopts it).
bool processEnded(pid_t pid);

// The user id of "nobody", for a child that must not have root's rights.
inline constexpr uid_t kNobody = 65534;
