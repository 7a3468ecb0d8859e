#include <gtest/gtest.h>

#include "shell/edge_hide.h"

namespace {

constexpr int S = 1920, W = 320, H = 711;

struct EdgeCase {
  const char* name;
  int left, top, mouseX, mouseY;
  PanelPlace expected;
};

TEST(EdgeHide, OneStepOfTheRule) {
  const EdgeCase cases[] = {
      // Mouse away from the panel.
      {"touching right edge hides right", S - W, 300, 10, 10, {S - 2, 300}},
      {"past right edge hides right", S - 100, 300, 10, 10, {S - 2, 300}},
      {"at top away from sides hides up", 800, 1, 10, 900, {800, 2 - H}},
      {"at top 0 hides up", 800, 0, 10, 900, {800, 2 - H}},
      {"already hidden at top stays", 800, 2 - H, 10, 900, {800, 2 - H}},
      {"free place stays", 800, 150, 10, 10, {800, 150}},
      {"left edge hides left", 0, 300, 900, 900, {2 - W, 300}},
      {"already hidden left stays", 2 - W, 300, 900, 900, {2 - W, 300}},
      {"right and top: right wins", S - W, 0, 10, 900, {S - 2, 0}},
      // Mouse on the panel or its visible strip.
      {"strip at left brings it back", 2 - W, 300, 1, 400, {0, 300}},
      {"strip at top brings it back", 800, 2 - H, 900, 1, {800, 0}},
      {"strip at right brings it back", S - 2, 300, S - 1, 400, {S - W, 300}},
      {"inside in the open stays", 800, 150, 900, 200, {800, 150}},
      {"inside near top slot 1 goes to 0", 800, 1, 900, 200, {800, 0}},
  };
  for (const auto& c : cases) {
    EdgeHideInput in{c.left, c.top, W, H, c.mouseX, c.mouseY, S};
    EXPECT_EQ(autoHideAtEdgeStep(in), c.expected) << c.name;
  }
}

TEST(EdgeHide, RightEdgeRoundTrip) {
  EdgeHideInput in{S - W, 300, W, H, 100, 100, S};
  PanelPlace p = autoHideAtEdgeStep(in);
  ASSERT_EQ(p.left, S - 2);
  in.left = p.left;
  in.mouseX = S - 1;
  in.mouseY = 500;
  p = autoHideAtEdgeStep(in);
  EXPECT_EQ(p.left, S - W);
}

TEST(EdgeHide, HomePlaceIsFiftyFromTheRight) {
  EXPECT_EQ(mainPanelHomePlace(1920, 320), (PanelPlace{1550, 150}));
}

}  // namespace
