// The block pool behind list cells and table entries: items are made 4096 at a time, zeroed, and
// never given back to the system; returned items wait on a free stack and are handed out first.
// The pools are shared by every thread, so each take and return runs under the pool's own lock.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#define LIST_POOL_BLOCK 4096

template <typename T> struct listBlockPool_t {
    std::mutex lock;
    T **all = nullptr;        // every item ever made, in the order made
    T **freeStack = nullptr;  // returned items, same capacity as all
    size_t capacity = 0;      // entries of both arrays (= items made)
    size_t nextUnused = 0;    // index in all of the next never-used item
    size_t depth = 0;         // items on the free stack
    const char *blockText;    // perror texts of this pool's failures
    const char *firstText;
    const char *growText;

    listBlockPool_t(const char *block, const char *first, const char *grow)
        : blockText(block), firstText(first), growText(grow)
    {
    }

    // Both arrays and the new block are had before anything changes, so a failure leaves the
    // pool as it was.
    int grow()
    {
        size_t newCap = capacity + LIST_POOL_BLOCK;
        const char *arrayText = capacity ? growText : firstText;
        T *block = (T *)calloc(LIST_POOL_BLOCK, sizeof(T));
        if (!block) {
            perror(blockText);
            return 0;
        }
        T **newAll = (T **)realloc(all, newCap * sizeof(T *));
        if (!newAll) {
            perror(arrayText);
            free(block);
            return 0;
        }
        all = newAll;
        T **newStack = (T **)realloc(freeStack, newCap * sizeof(T *));
        if (!newStack) {
            // all keeps its larger size; capacity still says the old one, which is harmless.
            perror(arrayText);
            free(block);
            return 0;
        }
        freeStack = newStack;
        for (size_t i = 0; i < LIST_POOL_BLOCK; i++)
            all[capacity + i] = &block[i];
        capacity = newCap;
        return 1;
    }

    T *take()
    {
        std::lock_guard<std::mutex> g(lock);
        if (depth > 0)
            return freeStack[--depth];
        if (nextUnused == capacity && !grow())
            return nullptr;
        return all[nextUnused++];
    }

    void give(T *item)
    {
        if (!item)
            return;
        memset((void *)item, 0, sizeof(T));
        std::lock_guard<std::mutex> g(lock);
        freeStack[depth++] = item;
    }

    void stats(size_t *made, size_t *inUse, size_t *returned)
    {
        std::lock_guard<std::mutex> g(lock);
        if (made)
            *made = capacity;
        if (inUse)
            *inUse = nextUnused - depth;
        if (returned)
            *returned = depth;
    }
};
