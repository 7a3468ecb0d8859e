#include "app/globals.h"

#include <atomic>

namespace {
std::atomic<int> gReleaseCount{0};
}

void initGlobals() {
  gReleaseCount = 0;
}

void releaseGlobals() {
  ++gReleaseCount;
}

int releaseGlobalsCount() { return gReleaseCount; }
