// Locked queue: a singly linked queue of heap items guarded by a numbered mutex of the thread
// layer, with plain and sorted insertion, removal from the front, search by key words or name.
#pragma once
#include <cstdint>

#include "runtime/ythread.h"

#define YQ_NAME_LEN 32
#define YQ_KEY_COUNT 8
#define YQ_LOCK_TIMEOUT_MS 500

// An item is made on the heap (new) by its producer; the queue owns it, and its data (malloc'd,
// freed with free) while it is queued. Whoever takes it out owns both afterwards.
struct YQItem {
    YQItem *next;
    int32_t priority;   // first sort key
    int32_t subKey;     // second sort key
    void *data;         // may be null
    char name[YQ_NAME_LEN];
    uint32_t key[YQ_KEY_COUNT];
};

struct YQStats {
    int32_t count;
    int32_t highWater;   // largest count ever reached; Clear keeps it
};

class YQueue {
public:
    // Mutex id 0: no lock, the queue stays on one thread.
    explicit YQueue(ytMutexId_t mutexId);
    ~YQueue();
    YQueue(const YQueue &) = delete;
    YQueue &operator=(const YQueue &) = delete;

    // Every member gives 0 or -1; an item out parameter is written only when an item is found. A member whose lock is not had within 500 ms logs
    // "Queue Mutex Timeout Id %d", leaves the queue as it was and gives -1 (an item to insert
    // then stays the caller's).
    int Append(YQItem *item);
    int InsertSorted(YQItem *item);
    int PopFront(YQItem **item);
    int RemoveByKey(uint32_t value, int keyNo, YQItem **item);
    // The number of items ahead of the removed one whose first key matched and second did not.
    int RemoveByKeys(uint32_t value1, int keyNo1, uint32_t value2, int keyNo2, YQItem **item);
    // Found items stay queued and owned by the queue.
    int FindByKey(uint32_t value, int keyNo, YQItem **item);
    int FindByKeys(uint32_t value1, int keyNo1, uint32_t value2, int keyNo2, YQItem **item);
    int FindByName(const char *name, YQItem **item);
    int Clear(void);
    int GetStats(YQStats *stats);

    int Lock(void);
    void Unlock(void);

private:
    void s_Unlink(YQItem *prev, YQItem *it);
    void s_Link(YQItem *prev, YQItem *it);
    void s_ClearLocked(void);
    int s_Seek(uint32_t value1, int keyNo1, uint32_t value2, int keyNo2, bool take, YQItem **item);

    ytMutex_t m_mutex;
    ytMutexId_t m_mutexId;
    struct {
        YQItem *first;
        YQItem *last;
        int32_t count;
        int32_t highWater;
    } m_list;
};

// A zero-filled item for the caller to fill (new); null when memory is short.
YQItem *yqNewItem(void);
// Frees an item taken out of a queue and its data.
void yqFreeItem(YQItem *item);
