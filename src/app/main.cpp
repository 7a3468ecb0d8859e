/*
 * Sets the display locale, heap behaviour and bold-face handling, then hands control to
 * runProgram.
 */
#include "app/program.h"
#include "gui/font_faces.h"
#include "util/display_locale.h"
#include "util/heap.h"

int main() {
  useChineseDisplayLocale();
  configureHeapForResidentProcess();
  gui::useRegularFacesForBoldText();
  return runProgram();
}
