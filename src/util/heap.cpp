#include "util/heap.h"

#include <malloc.h>

void configureHeapForResidentProcess() {
  // glibc raises its mmap threshold to the size of each large block freed, so after the first
  // decoded picture or day-file read such buffers come from the heap and stay resident. A fixed
  // threshold (the default value) keeps handing them back to the system.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  // Every poll, opening and search runs on a new worker, and each could get an arena of its own
  // (up to eight per core), each keeping its free memory. The workers mostly wait for the network:
  // two arenas serve them.
  mallopt(M_ARENA_MAX, 2);
}
