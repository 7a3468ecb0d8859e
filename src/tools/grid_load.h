#pragma once
#include <functional>

#include "gui/window.h"

// Loads that replace a list window's grid. Each load takes a new generation of the grid: the grid
// empties and the busy picture shows while `work(window, generation)` runs on a worker, and what the
// worker hands back is shown only while the window is open and no newer load of that grid started.
void startGridLoad(gui::Window& w, const char* grid, const char* busy,
                   std::function<void(gui::WindowHandle window, int generation)> work);

// From a worker: runs `show` on the GUI thread when window `h` is still open and `generation` is
// still the current load of its grid; otherwise drops it.
void showIfCurrentLoad(gui::WindowHandle h, const char* grid, int generation, std::function<void(gui::Window&)> show);
