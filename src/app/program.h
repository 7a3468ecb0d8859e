#pragma once

// The process's entry routine: brings up the GUI run time, creates the program-wide state, runs
// the module initialisers, loads LoginWindow and runs the message loop until the program ends.
// At the end the workers are asked to stop and waited for (bounded), the remaining windows are
// destroyed and releaseGlobals runs once, on the GUI thread. Returns the exit code: 0, or 1 when
// the start window cannot be loaded.
int runProgram();
