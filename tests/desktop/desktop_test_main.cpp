#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <QApplication>
#include <QThread>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "desktop_display.h"
#include "gui/program_loop.h"
#include "gui/ui_thread.h"
#include "support/sandbox.h"

namespace {

DesktopDisplay gDisplay;

constexpr int kScreenWidth = 1440, kScreenHeight = 900;

// Starts a program (searched on PATH) with its standard output on `outFd`, and, when `extraFd` is
// not -1, that descriptor as its descriptor 3. Without `outFd` its output and errors go to a log in
// the sandbox: a server must not hold the test runner's output open. It ends with the test
// program, however that ends. Returns its process id, or -1.
pid_t spawn(const std::vector<std::string>& argv, int outFd = -1, int extraFd = -1) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const std::string log = sandboxHome() + "/" + argv[0] + ".log";
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(127);
  const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (extraFd != -1) dup2(extraFd, 3);
  dup2(outFd != -1 ? outFd : logFd, 1);
  dup2(logFd, 2);
  execvp(args[0], args.data());
  _exit(127);
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

bool exited(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == pid; }

// Xvfb picks a free display and writes its number to descriptor 3 once it accepts clients.
pid_t startXvfb() {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const std::string screen = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
  // -br: a black root window, so what a window leaves on the screen can be told from the background.
  const pid_t pid = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-br"}, -1, fds[1]);
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    gDisplay.problem = "Xvfb could not be started";
    return -1;
  }
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char c = 0;
  while (poll(&p, 1, 15000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) {
    if (exited(pid)) {
      gDisplay.problem = "Xvfb could not be run, or ended at once";
    } else {
      gDisplay.problem = "Xvfb did not report a display within 15 s";
      stop(pid);
    }
    return -1;
  }
  gDisplay.number = std::stoi(number);
  gDisplay.displayStarted = true;
  gDisplay.width = kScreenWidth;
  gDisplay.height = kScreenHeight;
  setenv("DISPLAY", (":" + number).c_str(), 1);
  return pid;
}

// Waits up to 15 s for a program just started to be `ready`. Empty when it is; else why not,
// `ended` or `late`, and a program that is late is ended.
std::string awaitReady(pid_t pid, const std::function<bool()>& ready, const std::string& ended, const std::string& late) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!ready()) {
    if (exited(pid)) return ended;
    if (std::chrono::steady_clock::now() > end) {
      stop(pid);
      return late;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {};
}

// openbox runs its start-up command once it manages the screen.
pid_t startOpenbox() {
  const std::string ready = sandboxHome() + "/openbox-ready";
  const pid_t pid = spawn({"openbox", "--sm-disable", "--startup", "touch " + ready});
  if (pid < 0) {
    gDisplay.problem = "openbox could not be run";
    return -1;
  }
  gDisplay.problem = awaitReady(
      pid, [&] { return std::filesystem::exists(ready); }, "openbox ended without managing the display",
      "openbox did not start on the display within 15 s");
  gDisplay.managerStarted = gDisplay.problem.empty();
  return gDisplay.managerStarted ? pid : -1;
}

// Whether a program owns the screen's notification area (the tray selection).
bool trayOwned() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  bool owned = false;
  if (!xcb_connection_has_error(c)) {
    const char name[] = "_NET_SYSTEM_TRAY_S0";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    if (atom) {
      xcb_get_selection_owner_reply_t* owner =
          xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
      owned = owner && owner->owner != XCB_NONE;
      free(owner);
      free(atom);
    }
  }
  xcb_disconnect(c);
  return owned;
}

// tint2, a panel at the bottom of the screen with a notification area, as on a seller's desktop.
pid_t startTint2() {
  const pid_t pid = spawn({"tint2"});
  if (pid < 0) {
    gDisplay.trayProblem = "tint2 could not be run";
    return -1;
  }
  gDisplay.trayProblem =
      awaitReady(pid, trayOwned, "tint2 is not installed or ended at once (scripts/install-deps installs it)",
                 "tint2 did not open its notification area within 15 s");
  gDisplay.trayStarted = gDisplay.trayProblem.empty();
  return gDisplay.trayStarted ? pid : -1;
}

}  // namespace

const DesktopDisplay& desktopDisplay() { return gDisplay; }

pid_t startProgram(const std::vector<std::string>& argv) { return spawn(argv); }

void stopProgram(pid_t pid) { stop(pid); }

pid_t startProgramWith(const std::string& program, const std::string& log,
                       const std::vector<std::pair<std::string, std::string>>& env, bool appendToLog) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | (appendToLog ? O_APPEND : O_TRUNC), 0600);
  const int in = open("/dev/null", O_RDONLY);
  dup2(in, 0);
  dup2(out, 1);
  dup2(out, 2);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  for (const auto& [name, value] : env) {
    if (value.empty())
      unsetenv(name.c_str());
    else
      setenv(name.c_str(), value.c_str(), 1);
  }
  execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

pid_t startProgramInHome(const std::string& program, const std::string& home, const std::string& log,
                         const std::vector<std::pair<std::string, std::string>>& env) {
  std::vector<std::pair<std::string, std::string>> all = {
      {"HOME", home}, {"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", ""}, {"XDG_CACHE_HOME", ""}, {"XDG_DOCUMENTS_DIR", ""}};
  all.insert(all.end(), env.begin(), env.end());
  return startProgramWith(program, log, all, false);
}

std::string runProgram(const std::vector<std::string>& argv) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = spawn(argv, fds[1]);
  close(fds[1]);
  std::string out;
  char buf[4096];
  // The program's events keep running meanwhile, as they would while a user works: its timers
  // and the window manager's answers are not held back by the measure.
  QCoreApplication* app = QCoreApplication::instance();
  const bool onAppThread = app && app->thread() == QThread::currentThread();
  pollfd p{fds[0], POLLIN, 0};
  while (pid > 0) {
    const int ready = poll(&p, 1, onAppThread ? 5 : -1);
    if (ready == 0) {
      QCoreApplication::processEvents();
      continue;
    }
    if (ready < 0 && errno == EINTR) continue;
    const ssize_t n = ready > 0 ? read(fds[0], buf, sizeof buf) : -1;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return out;
}

int main(int argc, char** argv) {
  enterTestSandbox();
  testing::InitGoogleTest(&argc, argv);
  const pid_t xvfb = startXvfb();
  const pid_t openbox = xvfb > 0 ? startOpenbox() : -1;
  // A run may ask for a desktop without a notification area, where the program's notices are toasts.
  if (qEnvironmentVariableIsSet("DESKWICK_TEST_NO_TRAY")) gDisplay.trayProblem = "this run's desktop has no tray";
  const pid_t tint2 = openbox > 0 && gDisplay.trayProblem.empty() ? startTint2() : -1;
  int rc = 0;
  {
    // Without a display the tests only report why they skip; they never touch a window then.
    qputenv("QT_QPA_PLATFORM", gDisplay.displayStarted ? "xcb" : "offscreen");
    QApplication app(argc, argv);
    gui::useChineseForQt();  // Qt's own texts as the program shows them
    gui::setUiThreadViolationHandler(
        [](const char* where) { ADD_FAILURE() << "a kit call off the GUI thread: " << where; });
    rc = RUN_ALL_TESTS();
  }
  stop(tint2);
  stop(openbox);
  stop(xvfb);
  std::error_code ec;
  std::filesystem::remove_all(sandboxHome(), ec);
  return rc;
}
