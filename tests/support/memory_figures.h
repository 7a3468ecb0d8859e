#pragma once
#include <cstddef>

// Memory figures of this process for the memory tests and the soak program.

// Resident memory (VmRSS) in KiB; 0 when it cannot be read.
long residentKiB();

// Bytes in live heap allocations: the allocator's own count under AddressSanitizer, else glibc's
// (mallinfo2: bytes in use in the arenas plus mmapped blocks).
std::size_t liveHeapBytes();

// True in a build with AddressSanitizer.
bool addressSanitized();

// The figure a growth bound is checked against, in KiB. In the plain build it is VmRSS, what the
// seller's system sees. AddressSanitizer keeps freed memory in quarantine and its shadow memory
// grows with every new address the heap touches, so there resident memory climbs even without a
// leak: the sanitized build reads the live heap instead.
long memoryFigureKiB();
// "VmRSS" or "live heap", for what the figure printed means.
const char* memoryFigureName();
