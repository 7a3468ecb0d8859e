/*
 * Splits a list load between threads. startGridLoad takes a new grid generation and shows the busy
 * picture, then runs the work on a worker. The work ends by calling finishGridLoad, which posts
 * the result to the GUI thread and applies it only while that generation is current.
 */
#include "tools/grid_load.h"

#include <string>

#include "gui/kit.h"
#include "gui/list_line.h"
#include "util/threads.h"

void showListStatus(gui::Window& w, const char* list, ReadStatus status, std::string_view subject) {
  gui::setListLine(w, kListLine, list, readStatusText(status, subject));
}

void startGridLoad(gui::Window& w, const char* grid, const char* busy,
                   std::function<void(gui::WindowHandle window, int generation)> work) {
  const int generation = w.grid(grid).beginLoad();
  w.picture(busy).setVisible(true);
  startThread([h = w.handle(), generation, work = std::move(work)] { work(h, generation); });
}

void finishGridLoad(gui::WindowHandle h, const char* grid, const char* busy, int generation, ReadStatus status,
                    std::function<void(gui::Window&)> show) {
  postToUi([h, grid = std::string(grid), busy = std::string(busy), generation, status, show = std::move(show)] {
    gui::Window* w = gui::findWindow(h);
    // A load started later holds a newer generation, so this answer is dropped and the busy
    // picture stays for the newer load.
    if (!w || !w->grid(grid).isCurrentLoad(generation)) return;
    w->picture(busy).setVisible(false);
    showListStatus(*w, grid.c_str(), status);
    if (status == ReadStatus::ok) show(*w);
  });
}
