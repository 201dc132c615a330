// Freed heap handed back to the system: a heap that held 64 MB of small blocks, freed behind a
// block still in use (so the heap's top cannot simply shrink), gives most of it back to the
// resident memory only once plMemoryRelease is called.
#include "platform/kernel/plmemory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const size_t BLOCK = 4000, BLOCKS = 16384;   // 64 MB of blocks below the size mapped on its own
const uint64_t MB = 1024 * 1024;

TEST(Memory, FreedHeapGoesBackOnRelease)
{
    if (!plMemoryCanRelease())
        GTEST_SKIP() << "this build's allocator keeps freed pages until it chooses to give them back";
    plMemoryRelease();
    uint64_t base = plMemoryResident(), usedBase = 0;
    ASSERT_GT(base, 0u);
    plMemoryHeap(&usedBase, nullptr);
    std::vector<char *> blocks(BLOCKS);
    for (char *&b : blocks) {
        b = (char *)malloc(BLOCK);
        ASSERT_NE(b, nullptr);
        memset(b, 0x5a, BLOCK);   // resident
    }
    char *fence = (char *)malloc(BLOCK);
    ASSERT_NE(fence, nullptr);
    memset(fence, 1, BLOCK);
    uint64_t full = plMemoryResident(), usedFull = 0;
    plMemoryHeap(&usedFull, nullptr);
    EXPECT_GE(full, base + 48 * MB);
    EXPECT_GE(usedFull, usedBase + 60 * MB);

    for (char *b : blocks)
        free(b);
    uint64_t usedFreed = 0;
    plMemoryHeap(&usedFreed, nullptr);
    EXPECT_LE(usedFreed + 60 * MB, usedFull);
    EXPECT_GE(plMemoryResident(), base + 48 * MB);   // no longer in use, yet still resident

    plMemoryRelease();
    uint64_t released = plMemoryResident();
    EXPECT_LE(released + 32 * MB, full) << "resident " << full / MB << " MB before the release, " << released / MB
                                        << " MB after";
    EXPECT_EQ(fence[BLOCK - 1], 1);   // the block in use kept its contents
    free(fence);
}

}   // namespace
