#pragma once

// The C heap of a process that stays up all day. Call first thing in main(), before any thread
// exists: it fixes glibc's mmap threshold (so a large block freed goes back to the system instead
// of staying resident) and bounds the number of heap arenas the short-lived workers spread over.
void configureHeapForResidentProcess();
