// Pools of equal-sized elements carved from large blocks, for records made and dropped every frame.
// Elements go back one by one to a free list, or all at once by a reset that keeps the blocks.
#pragma once
#include <cstddef>

typedef struct Y3DPOOLBLOCK_s {
    void *memory;
    struct Y3DPOOLBLOCK_s *next;
} Y3DPOOLBLOCK;

typedef struct {
    int blockCount;        // blocks allocated so far
    int blockLimit;        // most blocks the pool may hold, 0 for no limit (set by tests to make it run dry)
    size_t elemSize;       // bytes, at least one pointer
    int elemsPerBlock;
    size_t blockSize;      // elemsPerBlock * elemSize
    int elemsLeft;         // in the current block
    Y3DPOOLBLOCK *firstBlock;
    Y3DPOOLBLOCK *curBlock;
    char *nextFree;        // next element of the current block not yet handed out
    void *freeList;        // returned elements, each holding the next one in its first word
} Y3DPOOL;

// Null when no memory can be had, or for an element smaller than a pointer or no elements per block.
Y3DPOOL *Y3D_PoolCreate(int elemsPerBlock, size_t elemSize);
void Y3D_PoolDestroy(Y3DPOOL *pool);
// Everything free again; the blocks stay for the next filling.
void Y3D_PoolReset(Y3DPOOL *pool);
// One element (not zeroed), from the free list first; null when a needed block cannot be had.
void *Y3D_PoolAlloc(Y3DPOOL *pool);
// n contiguous elements of one block (never from the free list); null for n outside
// 1 .. elemsPerBlock or when a needed block cannot be had.
void *Y3D_PoolAllocN(Y3DPOOL *pool, int n);
void Y3D_PoolFree(Y3DPOOL *pool, void *element);
