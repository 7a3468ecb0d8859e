#pragma once
#include <functional>
#include <string>

// The run time's start and end: the message loop of the program, and the end command that any
// thread may give.
namespace gui {

struct ProgramHooks {
  std::string startWindow;              // window id loaded first (not modal)
  std::function<void()> init;           // the program-wide state
  std::function<void()> moduleInit;     // module initialisers, after init
  std::function<void()> stopWorkers;    // ask workers to stop and wait for them, with a bound
  std::function<void()> release;        // runs once, on the GUI thread, after the loop
};

// Creates the application object when there is none, runs the hooks and the message loop until
// the program ends (end command, or the last window destroyed), then destroys the remaining
// windows, ends the sound still playing, stops the workers and releases. Returns the exit code of
// the end command (0 when the last window went), 1 when the start window could not be loaded.
int runProgramLoop(const ProgramHooks& hooks);

// Qt's own texts (standard buttons, the file dialog, the edit boxes' menu) in Chinese, from the
// translations the system's Qt ships, and the Chinese locale for Qt's widgets (the calendar's
// month and day names), whatever the system's locale. Call once the application object exists;
// runProgramLoop does.
void useChineseForQt();

// Bounds what Qt keeps for drawing across windows: its style draws controls from a picture cache
// that keeps the pictures of every size, state and set of colours drawn until its limit (10 MB by
// default) is reached. Call once the application object exists.
void limitDrawingCaches();

// The end command, from any thread: it returns at once, and once the running handler has returned
// the GUI thread ends the loop. Handlers that wait in a modal window, a message box or a menu get
// their wait ended and return first; then every window is destroyed. The first end command's code
// counts.
void endProgram(int exitCode = 0);

// True between the end command and the return of runProgramLoop.
bool programEnding();

}  // namespace gui
