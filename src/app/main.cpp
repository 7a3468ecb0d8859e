#include "app/program.h"
#include "gui/font_faces.h"
#include "util/heap.h"

int main() {
  configureHeapForResidentProcess();
  gui::useRegularFacesForBoldText();
  return runProgram();
}
