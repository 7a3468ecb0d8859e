#pragma once

// Edge auto-hide of the main panel: one step, run every 100 ms while the panel's timer runs.
// The panel docks at the left, top or right screen edge with two pixels left visible and slides
// back out when the mouse reaches that strip; placed anywhere else it stays where it is.

struct EdgeHideInput {
  int left = 0, top = 0, width = 0, height = 0;  // the panel
  int mouseX = 0, mouseY = 0;                     // the cursor, in screen coordinates
  int screenWidth = 0;
};

struct PanelPlace {
  int left = 0;
  int top = 0;
  bool operator==(const PanelPlace&) const = default;
};

// Where the panel goes after one step (only the coordinate that changes differs from the input).
PanelPlace autoHideAtEdgeStep(const EdgeHideInput& in);

// The panel's opening place: 50 pixels from the right screen edge, 150 from the top.
PanelPlace mainPanelHomePlace(int screenWidth, int panelWidth);
