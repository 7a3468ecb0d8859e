#pragma once

namespace gui {
// Registers the program's compiled-in resources (windows, pictures, sounds); they live in a
// static library, so nothing else would pull them in. Cheap after the first call.
void ensureResources();
}  // namespace gui
