#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <iostream>
#include <string>
#include <vector>

#include "gui/kit.h"
#include "kit_helpers.h"
#include "support/memory_figures.h"

using namespace gui;

namespace {

class WindowMemoryTest : public KitTest {
 protected:
  // Opens every window of the program once, lets it draw, and closes it again.
  void openAndCloseEach(const std::vector<std::string>& ids) {
    for (const std::string& id : ids) {
      LoadOptions options;
      options.runClassSetup = false;
      options.visible = true;
      Window* w = Window::load(id, options);
      ASSERT_NE(w, nullptr) << id;
      QApplication::processEvents();
      w->widget()->grab();
      w->destroy();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
};

// A seller opens and closes the tool windows all day long. Qt's style draws the controls from a
// picture cache keyed by the palette they are drawn with, and the kit colours windows and controls
// through their palettes: an opening may leave nothing there that the next opening does not use.
TEST_F(WindowMemoryTest, OpeningAWindowAgainLeavesNothingBehind) {
  const std::vector<std::string> ids = windowDefinitionIds();
  ASSERT_FALSE(ids.empty());
  // Fonts, pictures and the style's pictures of every kind of window fill on the first rounds.
  for (int i = 0; i < 3; ++i) openAndCloseEach(ids);
  constexpr int kRounds = 10;
  const long before = static_cast<long>(liveHeapBytes());
  for (int i = 0; i < kRounds; ++i) openAndCloseEach(ids);
  const long grown = static_cast<long>(liveHeapBytes()) - before;
  const long openings = kRounds * static_cast<long>(ids.size());
  std::cout << "the heap grew by " << grown << " bytes over " << openings << " openings" << std::endl;
  // Pictures and keys kept for each opening come to kilobytes per opening.
  EXPECT_LT(grown, 256 * 1024) << "the heap grew by " << grown << " bytes over " << openings << " openings ("
                               << grown / openings << " per opening)";
}

}  // namespace
