#pragma once

// Attaches the handlers of the shell's windows (login, quick login, main panel) to their window
// ids and gives every window the program's icon; called once by the program's module set-up,
// before the login window is loaded.
void registerShellWindows();
