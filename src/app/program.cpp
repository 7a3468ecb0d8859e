#include "app/program.h"

#include <chrono>

#include "app/globals.h"
#include "gui/program_loop.h"
#include "shell/shell.h"
#include "tools/tools.h"
#include "util/threads.h"

namespace {

// How long the end of the program waits for workers that are still fetching.
constexpr std::chrono::milliseconds kWorkerStopBound{3000};

// Modules that need the program-wide state before the first window, in their fixed order.
void runModuleInitialisers() {
  registerShellWindows();
  registerToolWindows();
}

}  // namespace

int runProgram() {
  gui::ProgramHooks hooks;
  hooks.startWindow = "LoginWindow";
  hooks.init = initGlobals;
  hooks.moduleInit = runModuleInitialisers;
  hooks.stopWorkers = [] {
    requestWorkersStop();
    waitForWorkers(kWorkerStopBound);
  };
  hooks.release = releaseGlobals;
  return gui::runProgramLoop(hooks);
}
