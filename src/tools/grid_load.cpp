#include "tools/grid_load.h"

#include <string>

#include "gui/kit.h"
#include "util/threads.h"

void startGridLoad(gui::Window& w, const char* grid, const char* busy,
                   std::function<void(gui::WindowHandle window, int generation)> work) {
  gui::Grid& g = w.grid(grid);
  const int generation = g.beginLoad();
  g.clearRows();
  w.picture(busy).setVisible(true);
  startThread([h = w.handle(), generation, work = std::move(work)] { work(h, generation); });
}

void showIfCurrentLoad(gui::WindowHandle h, const char* grid, int generation, std::function<void(gui::Window&)> show) {
  postToUi([h, grid = std::string(grid), generation, show = std::move(show)] {
    gui::Window* w = gui::findWindow(h);
    if (w && w->grid(grid).isCurrentLoad(generation)) show(*w);
  });
}
