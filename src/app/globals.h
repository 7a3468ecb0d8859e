#pragma once

// The program-wide state. Each global is declared by the module that owns it; these two create
// it all in a fixed order at start and release it once at exit (after the workers have stopped).
void initGlobals();
void releaseGlobals();

// How many times releaseGlobals has run in this process (it must run exactly once).
int releaseGlobalsCount();
