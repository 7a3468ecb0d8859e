#pragma once
#include <functional>
#include <string_view>

#include "gui/window.h"
#include "marketplace/read_status.h"

// The line a tool window shows over its list when a read did not come (the marketplace could not
// be reached, the login ended), in the label of this name; hidden again by the next good read.
inline constexpr const char* kListLine = "标签_提示行";
void showListStatus(gui::Window& w, const char* list, ReadStatus status, std::string_view subject = {});

// Loads that replace a list window's grid. Each load takes a new generation of the grid, and the
// busy picture shows while `work(window, generation)` runs on a worker; the rows shown stay until
// its answer is there.
void startGridLoad(gui::Window& w, const char* grid, const char* busy,
                   std::function<void(gui::WindowHandle window, int generation)> work);

// From a worker: the end of a load, shown on the GUI thread while window `h` is open and
// `generation` is still the current load of its grid (otherwise dropped). The busy picture goes;
// for ok the line goes and `show` puts the answer in, otherwise the line says why and the rows and
// figures shown before stay.
void finishGridLoad(gui::WindowHandle h, const char* grid, const char* busy, int generation, ReadStatus status,
                    std::function<void(gui::Window&)> show);
