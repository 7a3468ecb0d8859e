#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "support/memory_figures.h"
#include "util/heap.h"

namespace {

// Decoded pictures and file reads are large blocks that come and go all day: each must be mapped
// on its own and go back to the system when freed, even after a larger one was freed before it.
TEST(HeapTest, LargeBlocksStayMappedAfterLargerOnesWereFreed) {
  if (addressSanitized()) GTEST_SKIP() << "AddressSanitizer brings its own allocator";
  configureHeapForResidentProcess();
  for (const size_t size : {1024u * 1024u, 512u * 1024u, 256u * 1024u}) {
    const size_t mappedBefore = mallinfo2().hblks;
    void* block = std::malloc(size);
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, size);
    EXPECT_EQ(mallinfo2().hblks, mappedBefore + 1) << "a block of " << size << " bytes came from the heap";
    std::free(block);
  }
}

}  // namespace
