/*
 * Places a status line over the top of a list. Both controls are sized from their defined
 * rectangles, not their current ones, so repeated calls never shrink the list further.
 */
#include "gui/list_line.h"

#include "gui/window.h"

namespace gui {

namespace {

// Gives an empty rectangle when no defined control has the name.
QRect definedRect(const Window& w, const std::string& name) {
  for (const ControlDef& c : w.definition().controls)
    if (c.name == name) return c.rect;
  return {};
}

}  // namespace

void setListLine(Window& w, const std::string& line, const std::string& list, const std::string& text) {
  Label& label = w.label(line);
  Control& rows = w.control(list);
  const QRect place = definedRect(w, list);
  if (text.empty()) {
    label.setVisible(false);
    rows.setRect(place.x(), place.y(), place.width(), place.height());
    return;
  }
  const int height = definedRect(w, line).height();
  label.setText(text);
  label.setRect(place.x(), place.y(), place.width(), height);
  label.setVisible(true);
  rows.setRect(place.x(), place.y() + height, place.width(), place.height() - height);
}

}  // namespace gui
