// Element pools: block growth, free-list reuse, runs of contiguous elements and reset.
#include <cstring>

#include "runtime/y3dpool.h"
#include "tests/support/ytestsupport.h"

typedef struct {
    void *link;
    int payload[3];
} elem_t;

TEST(ElementPoolTest, FifthAllocOpensSecondBlockAndFreedElementComesBack)
{
    Y3DPOOL *p = Y3D_PoolCreate(4, sizeof(elem_t));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->blockCount, 1);
    EXPECT_EQ(p->elemsLeft, 4);
    EXPECT_EQ(p->blockSize, 4 * sizeof(elem_t));
    elem_t *e[5];
    for (int i = 0; i < 4; i++) {
        e[i] = (elem_t *)Y3D_PoolAlloc(p);
        ASSERT_NE(e[i], nullptr);
        memset(e[i], 0xab, sizeof(elem_t));   // the whole element is the caller's
        if (i) {
            EXPECT_EQ((char *)e[i], (char *)e[i - 1] + sizeof(elem_t));
        }
    }
    EXPECT_EQ(p->blockCount, 1);
    e[4] = (elem_t *)Y3D_PoolAlloc(p);
    EXPECT_EQ(p->blockCount, 2);
    EXPECT_EQ(p->elemsLeft, 3);

    Y3D_PoolFree(p, e[1]);
    Y3D_PoolFree(p, e[3]);
    EXPECT_EQ(Y3D_PoolAlloc(p), e[3]);   // last returned, first handed out
    EXPECT_EQ(Y3D_PoolAlloc(p), e[1]);
    EXPECT_EQ(p->elemsLeft, 3);          // the free list cost the block nothing
    Y3D_PoolDestroy(p);
}

TEST(ElementPoolTest, AllocNSkipsTheRestOfABlockAndResetReusesBlocks)
{
    Y3DPOOL *p = Y3D_PoolCreate(4, sizeof(elem_t));
    char *first = (char *)Y3D_PoolAlloc(p);
    Y3D_PoolAlloc(p);
    Y3D_PoolFree(p, Y3D_PoolAlloc(p));   // on the free list; AllocN must not take it
    // One element left in block 1: a run of 3 goes to a new block and the one left is skipped.
    char *run = (char *)Y3D_PoolAllocN(p, 3);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(p->blockCount, 2);
    EXPECT_EQ(p->elemsLeft, 1);
    EXPECT_EQ(run, (char *)p->curBlock->memory);
    EXPECT_EQ(Y3D_PoolAllocN(p, 5), nullptr);   // more than a block holds
    EXPECT_EQ(Y3D_PoolAllocN(p, 0), nullptr);
    Y3D_PoolAllocN(p, 4);   // a third block
    EXPECT_EQ(p->blockCount, 3);

    Y3D_PoolReset(p);
    EXPECT_EQ(p->freeList, nullptr);
    EXPECT_EQ((char *)Y3D_PoolAlloc(p), first);   // the first block again
    for (int i = 0; i < 3; i++)
        Y3D_PoolAlloc(p);
    char *second = (char *)Y3D_PoolAlloc(p);      // into the kept second block
    EXPECT_EQ(second, (char *)p->firstBlock->next->memory);
    for (int i = 0; i < 8; i++)
        Y3D_PoolAlloc(p);
    EXPECT_EQ(p->blockCount, 4);   // only past the three kept blocks is a new one made
    Y3D_PoolDestroy(p);
}

TEST(ElementPoolTest, RefusesElementsSmallerThanALink)
{
    EXPECT_EQ(Y3D_PoolCreate(16, sizeof(void *) - 1), nullptr);
    EXPECT_EQ(Y3D_PoolCreate(0, sizeof(elem_t)), nullptr);
    // An odd size: links are stored unaligned without harm.
    Y3DPOOL *p = Y3D_PoolCreate(8, sizeof(void *) + 3);
    void *a = Y3D_PoolAlloc(p);
    void *b = Y3D_PoolAlloc(p);
    Y3D_PoolFree(p, a);
    Y3D_PoolFree(p, b);
    EXPECT_EQ(Y3D_PoolAlloc(p), b);
    EXPECT_EQ(Y3D_PoolAlloc(p), a);
    Y3D_PoolDestroy(p);
    EXPECT_EQ(Y3D_PoolAlloc(nullptr), nullptr);
}
