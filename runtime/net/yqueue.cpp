// Locked queue. Queues built with the same mutex id share one lock; the lock is closed only when
// the last queue that uses it goes, so a surviving queue never holds a closed handle.
#include "runtime/net/yqueue.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include "runtime/ylog.h"

static std::mutex s_useLock;
static std::map<ytMutexId_t, int> s_mutexUsers;

YQItem *yqNewItem(void)
{
    YQItem *it = new (std::nothrow) YQItem;
    if (it)
        memset(it, 0, sizeof *it);
    return it;
}

void yqFreeItem(YQItem *item)
{
    if (!item)
        return;
    free(item->data);
    delete item;
}

YQueue::YQueue(ytMutexId_t mutexId) : m_mutex(nullptr), m_mutexId(0), m_list{nullptr, nullptr, 0, 0}
{
    if (mutexId == 0)
        return;
    std::lock_guard<std::mutex> g(s_useLock);
    m_mutex = ytCreateMutex(mutexId);
    if (!m_mutex)
        return;   // no mutex to be had: the queue works unlocked
    m_mutexId = mutexId;
    s_mutexUsers[mutexId]++;
}

YQueue::~YQueue()
{
    int locked = Lock();
    s_ClearLocked();   // a queue being destroyed has no other user left
    if (locked == 0)
        Unlock();
    if (m_mutexId != 0) {
        std::lock_guard<std::mutex> g(s_useLock);
        if (--s_mutexUsers[m_mutexId] <= 0) {
            s_mutexUsers.erase(m_mutexId);
            ytCloseMutex(m_mutexId);
        }
    }
}

int YQueue::Lock(void)
{
    if (!m_mutex)
        return 0;
    if (ytLockMutex(m_mutex, YQ_LOCK_TIMEOUT_MS) != 0) {
        ylLogWrite(1, "Queue Mutex Timeout Id %d", (int)m_mutexId);
        return -1;
    }
    return 0;
}

void YQueue::Unlock(void)
{
    if (m_mutex)
        ytUnlockMutex(m_mutex);
}

// Links it behind prev (at the front when prev is null).
void YQueue::s_Link(YQItem *prev, YQItem *it)
{
    it->next = prev ? prev->next : m_list.first;
    if (prev)
        prev->next = it;
    else
        m_list.first = it;
    if (!it->next)
        m_list.last = it;
    m_list.count++;
    if (m_list.count > m_list.highWater)
        m_list.highWater = m_list.count;
}

void YQueue::s_Unlink(YQItem *prev, YQItem *it)
{
    if (prev)
        prev->next = it->next;
    else
        m_list.first = it->next;
    if (m_list.last == it)
        m_list.last = prev;
    it->next = nullptr;
    m_list.count--;
}

void YQueue::s_ClearLocked(void)
{
    YQItem *it = m_list.first;
    while (it) {
        YQItem *next = it->next;
        yqFreeItem(it);
        it = next;
    }
    m_list.first = m_list.last = nullptr;
    m_list.count = 0;
}

int YQueue::Append(YQItem *item)
{
    if (!item || Lock() != 0)
        return -1;
    s_Link(m_list.last, item);
    Unlock();
    return 0;
}

int YQueue::InsertSorted(YQItem *item)
{
    if (!item || Lock() != 0)
        return -1;
    YQItem *prev = nullptr, *it = m_list.first;
    while (it && it->priority < item->priority) {
        prev = it;
        it = it->next;
    }
    while (it && it->priority == item->priority && it->subKey <= item->subKey) {
        prev = it;
        it = it->next;
    }
    s_Link(prev, item);
    Unlock();
    return 0;
}

int YQueue::PopFront(YQItem **item)
{
    if (!item || Lock() != 0)
        return -1;
    YQItem *it = m_list.first;
    if (it)
        s_Unlink(nullptr, it);
    Unlock();
    if (!it)
        return -1;
    *item = it;
    return 0;
}

// The first item whose key keyNo1 is value1 and key keyNo2 is value2 (one key asked twice for a
// search by one key), taken out of the queue when take is set. The number of items ahead of it
// whose first key matched and second did not, or -1.
int YQueue::s_Seek(uint32_t value1, int keyNo1, uint32_t value2, int keyNo2, bool take, YQItem **item)
{
    if (!item || keyNo1 < 0 || keyNo1 >= YQ_KEY_COUNT || keyNo2 < 0 || keyNo2 >= YQ_KEY_COUNT || Lock() != 0)
        return -1;
    int ahead = 0;
    YQItem *prev = nullptr, *it = m_list.first;
    while (it && !(it->key[keyNo1] == value1 && it->key[keyNo2] == value2)) {
        if (it->key[keyNo1] == value1)
            ahead++;
        prev = it;
        it = it->next;
    }
    if (it && take)
        s_Unlink(prev, it);
    Unlock();
    if (!it)
        return -1;
    *item = it;
    return ahead;
}

int YQueue::RemoveByKey(uint32_t value, int keyNo, YQItem **item)
{
    return s_Seek(value, keyNo, value, keyNo, true, item);
}

int YQueue::RemoveByKeys(uint32_t value1, int keyNo1, uint32_t value2, int keyNo2, YQItem **item)
{
    return s_Seek(value1, keyNo1, value2, keyNo2, true, item);
}

int YQueue::FindByKey(uint32_t value, int keyNo, YQItem **item)
{
    return s_Seek(value, keyNo, value, keyNo, false, item) < 0 ? -1 : 0;
}

int YQueue::FindByKeys(uint32_t value1, int keyNo1, uint32_t value2, int keyNo2, YQItem **item)
{
    return s_Seek(value1, keyNo1, value2, keyNo2, false, item) < 0 ? -1 : 0;
}

int YQueue::FindByName(const char *name, YQItem **item)
{
    if (!item || !name || Lock() != 0)
        return -1;
    YQItem *it = m_list.first;
    while (it && strncmp(it->name, name, YQ_NAME_LEN) != 0)
        it = it->next;
    Unlock();
    if (!it)
        return -1;
    *item = it;
    return 0;
}

int YQueue::Clear(void)
{
    if (Lock() != 0)
        return -1;
    s_ClearLocked();
    Unlock();
    return 0;
}

int YQueue::GetStats(YQStats *stats)
{
    if (!stats || Lock() != 0)
        return -1;
    stats->count = m_list.count;
    stats->highWater = m_list.highWater;
    Unlock();
    return 0;
}
