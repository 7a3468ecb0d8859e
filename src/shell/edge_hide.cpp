#include "shell/edge_hide.h"

PanelPlace autoHideAtEdgeStep(const EdgeHideInput& in) {
  const int L = in.left, T = in.top, W = in.width, H = in.height, S = in.screenWidth;
  PanelPlace out{L, T};
  const bool outside =
      in.mouseX < L || in.mouseX > L + W || in.mouseY < T || in.mouseY > T + H;
  if (outside) {
    if (L > 0 && L + W >= S) {
      out.left = S - 2;
    } else if (L > 0 && T <= 1) {
      out.top = 2 - H;
    } else if (L <= 0) {
      out.left = 2 - W;
    }
  } else {
    if (L < 1) {
      out.left = 0;
    } else if (L != S - 2) {
      if (T <= 1) out.top = 0;
    } else {
      out.left = S - W;
    }
  }
  return out;
}

PanelPlace mainPanelHomePlace(int screenWidth, int panelWidth) {
  return {screenWidth - panelWidth - 50, 150};
}
