#pragma once
#include <string>

namespace gui {

class Window;

// A list's one line that says why its rows did not come (the marketplace could not be reached, the
// login ended, a quick login has no web session). The line label takes the top of the list's place,
// as wide as the list and as high as the label's definition, and the list moves down under it, so
// the rows it kept stay in view; an empty text hides the line and gives the list its place back.
// Both are controls of `window` with the same parent. GUI thread.
void setListLine(Window& window, const std::string& line, const std::string& list, const std::string& text);

}  // namespace gui
