/*
 * Reads this process's memory either from /proc or from the allocator; whether AddressSanitizer is
 * compiled in decides which one counts.
 */
#include "support/memory_figures.h"

#include <malloc.h>

#include <fstream>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DESKWICK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define DESKWICK_ASAN 1
#endif

#ifdef DESKWICK_ASAN
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#else
// The runtime's public interface; GCC's packages do not always ship its header.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif
#endif

long residentKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  // Reads whitespace-separated words. After any key other than VmRSS: the rest of that line, up to
  // 4096 characters, is skipped, so only keys at the start of a line are matched. Returns 0 when
  // the file ends without it.
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      return value;
    }
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

std::size_t liveHeapBytes() {
#ifdef DESKWICK_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

bool addressSanitized() {
#ifdef DESKWICK_ASAN
  return true;
#else
  return false;
#endif
}

long memoryFigureKiB() { return addressSanitized() ? static_cast<long>(liveHeapBytes() / 1024) : residentKiB(); }

const char* memoryFigureName() { return addressSanitized() ? "live heap" : "VmRSS"; }
