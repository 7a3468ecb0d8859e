#pragma once
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

// The desktop tests' X display: an Xvfb server with the openbox window manager and, where tint2
// is installed, its panel with a notification area on it, started by the test program's main
// before the application object exists, so the windows are real X windows that a real window
// manager places.
struct DesktopDisplay {
  bool displayStarted = false;   // the X server answers
  bool managerStarted = false;   // openbox runs on it
  std::string problem;           // why not, when either is false
  bool trayStarted = false;      // tint2's notification area runs on it
  std::string trayProblem;       // why not
  int number = -1;               // the display number
  int width = 0, height = 0;     // the screen
};

const DesktopDisplay& desktopDisplay();

// Runs a program to its end (searched on PATH, DISPLAY as set); its standard output, empty when it
// could not run or failed.
std::string runProgram(const std::vector<std::string>& argv);

// Starts a program (searched on PATH, DISPLAY as set) that keeps running beside the test; it ends
// with the test program at the latest. Its process id, or -1.
pid_t startProgram(const std::vector<std::string>& argv);

// Ends a program started by startProgram and waits for it.
void stopProgram(pid_t pid);

// Starts a program as a seller starts it on this display, with a home folder of its own (its
// settings there), nothing on its input, its output in `log` and the environment changed as `env`
// says too. Its process id, or -1.
pid_t startProgramInHome(const std::string& program, const std::string& home, const std::string& log,
                         const std::vector<std::pair<std::string, std::string>>& env = {});

// Starts a program on this display with nothing on its input, its output added to `log` and the
// environment changed as `env` says (an empty value unsets the variable). Its process id, or -1.
pid_t startProgramWith(const std::string& program, const std::string& log,
                       const std::vector<std::pair<std::string, std::string>>& env, bool appendToLog = true);
