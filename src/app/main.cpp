#include "app/program.h"
#include "util/heap.h"

int main() {
  configureHeapForResidentProcess();
  return runProgram();
}
