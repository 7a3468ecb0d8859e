/*
 * Checks, for every window definition the program has, that no child of a captioned MinutesboxEx
 * box starts higher than one line of the application font.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>

#include "gui/window_definition.h"
#include "util/encoding.h"

using namespace gui;

namespace {

// A group box draws its caption across its top edge; a control placed there hides it.
TEST(WindowLayoutTest, CaptionedGroupBoxesKeepTheirCaptionClear) {
  const std::vector<std::string> ids = windowDefinitionIds();
  ASSERT_FALSE(ids.empty());
  // One line of the default font is the room the caption takes. A child's top is compared as it
  // is, so it counts from the box's own top edge.
  const int captionHeight = QFontMetrics(QApplication::font()).height();
  for (const std::string& id : ids) {
    const std::optional<WindowDef> def = loadWindowDefinition(id);
    ASSERT_TRUE(def.has_value()) << id;
    for (const ControlDef& box : def->controls) {
      // Boxes of other kinds, and captionless ones, have nothing at their top to hide.
      if (box.kind != "MinutesboxEx" || box.caption.isEmpty()) continue;
      for (const ControlDef& c : def->controls) {
        // Children are matched by parent name only, so a control nested under a child is not
        // checked.
        if (c.parent != box.name) continue;
        EXPECT_GE(c.rect.top(), captionHeight)
            << id << ": " << gbkToUtf8(c.name) << " covers the caption of " << gbkToUtf8(box.name);
      }
    }
  }
}

}  // namespace
