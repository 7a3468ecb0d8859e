#include "app/globals.h"

int main() {
  initGlobals();
  releaseGlobals();
  return 0;
}
