// Element pools. The free-list link is copied in and out with memcpy: an element size need not be
// a multiple of the pointer alignment.
#include "runtime/y3dpool.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Hands out elements by advancing nextFree through a chain of blocks, and reuses returned ones,
// last returned first, through a list threaded through their own first bytes. Y3D_PoolAlloc tries
// that list before carving, while Y3D_PoolAllocN only carves, since listed elements need not be
// adjacent. After a reset, s_NextBlock walks the kept chain again before making new blocks.
// Nothing here locks.
static Y3DPOOLBLOCK *s_NewBlock(size_t blockSize)
{
    Y3DPOOLBLOCK *b = (Y3DPOOLBLOCK *)calloc(1, sizeof(Y3DPOOLBLOCK));
    if (!b)
        return nullptr;
    b->memory = malloc(blockSize);
    if (!b->memory) {
        free(b);
        return nullptr;
    }
    return b;
}

Y3DPOOL *Y3D_PoolCreate(int elemsPerBlock, size_t elemSize)
{
    // The division keeps elemSize * elemsPerBlock from overflowing.
    if (elemsPerBlock <= 0 || elemSize < sizeof(void *) || elemSize > SIZE_MAX / (size_t)elemsPerBlock)
        return nullptr;
    Y3DPOOL *pool = (Y3DPOOL *)calloc(1, sizeof(Y3DPOOL));
    if (!pool)
        return nullptr;
    pool->elemSize = elemSize;
    pool->elemsPerBlock = elemsPerBlock;
    pool->blockSize = elemSize * (size_t)elemsPerBlock;
    pool->firstBlock = s_NewBlock(pool->blockSize);
    if (!pool->firstBlock) {
        free(pool);
        return nullptr;
    }
    pool->blockCount = 1;
    Y3D_PoolReset(pool);
    return pool;
}

void Y3D_PoolDestroy(Y3DPOOL *pool)
{
    if (!pool)
        return;
    for (Y3DPOOLBLOCK *b = pool->firstBlock; b;) {
        Y3DPOOLBLOCK *next = b->next;
        free(b->memory);
        free(b);
        b = next;
    }
    free(pool);
}

// Invalidates every element handed out so far; none of them may be returned with Y3D_PoolFree
// afterwards.
void Y3D_PoolReset(Y3DPOOL *pool)
{
    if (!pool)
        return;
    pool->curBlock = pool->firstBlock;
    pool->elemsLeft = pool->elemsPerBlock;
    pool->nextFree = (char *)pool->firstBlock->memory;
    pool->freeList = nullptr;
}

// The block after the current one: left from before a reset, or newly made. 0 leaves the pool as it was.
static int s_NextBlock(Y3DPOOL *pool)
{
    Y3DPOOLBLOCK *b = pool->curBlock->next;
    if (!b) {
        if (pool->blockLimit > 0 && pool->blockCount >= pool->blockLimit)
            return 0;
        b = s_NewBlock(pool->blockSize);
        if (!b)
            return 0;
        pool->curBlock->next = b;
        pool->blockCount++;
    }
    pool->curBlock = b;
    pool->elemsLeft = pool->elemsPerBlock;
    pool->nextFree = (char *)b->memory;
    return 1;
}

static void *s_Carve(Y3DPOOL *pool, int n)
{
    // A run must fit in one block, so with 3 elements left a request for 4 moves on and those 3
    // stay unused until a reset.
    if (pool->elemsLeft < n && !s_NextBlock(pool))
        return nullptr;
    void *e = pool->nextFree;
    pool->nextFree += pool->elemSize * (size_t)n;
    pool->elemsLeft -= n;
    return e;
}

void *Y3D_PoolAlloc(Y3DPOOL *pool)
{
    if (!pool)
        return nullptr;
    if (pool->freeList) {
        void *e = pool->freeList;
        memcpy(&pool->freeList, e, sizeof(void *));
        return e;
    }
    return s_Carve(pool, 1);
}

void *Y3D_PoolAllocN(Y3DPOOL *pool, int n)
{
    if (!pool || n <= 0 || n > pool->elemsPerBlock)
        return nullptr;
    return s_Carve(pool, n);
}

void Y3D_PoolFree(Y3DPOOL *pool, void *element)
{
    if (!pool || !element)
        return;
    // Overwrites the element's first bytes with the link, so it must come from this pool and be
    // returned only once.
    memcpy(element, &pool->freeList, sizeof(void *));
    pool->freeList = element;
}
