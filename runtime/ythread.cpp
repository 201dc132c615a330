// Thread layer. The thread and mutex tables share one lock, and a thread's slot is filled before
// the thread runs, so a thread that ends at once still finds (and frees) its own slot and two
// first users of one mutex id get the same mutex.
#include "runtime/ythread.h"

#include <mutex>

#include "platform/kernel/plclock.h"
#include "platform/kernel/plthread.h"
#include "runtime/ylog.h"

typedef struct {
    ytThreadId_t id;
    std::atomic<int32_t> signal;
    int active;
    uint32_t flags;
} ytThreadSlot_t;

typedef struct {
    ytMutexId_t id;
    ytMutex_t handle;
} ytMutexSlot_t;

typedef struct {
    ytThreadFunc_t start;
    void *arg;
} ytStart_t;

static std::recursive_mutex s_tableLock;
static ytThreadSlot_t s_threads[YT_MAX_THREADS];
static int s_threadCount;
static ytMutexSlot_t s_mutexes[YT_MAX_MUTEXES];
static int s_mutexCount;
static thread_local std::atomic<int32_t> s_straySignal{0};   // for threads without a slot
static thread_local uint32_t s_strayFlags;

// ---- system layer ----

ytThreadId_t ytSysCreateThread(ytThreadId_t id, ytThreadFunc_t start, void *arg)
{
    return plThreadStart(id, start, arg) ? id : 0;
}

void ytSysExitThread(uint32_t code)
{
    plThreadExit(code);
}

ytMutex_t ytSysCreateMutex(void)
{
    return plMutexCreate();
}

int ytSysCloseHandle(ytMutex_t h)
{
    if (!h)
        return -1;
    plMutexDestroy((plMutex_t *)h);
    return 0;
}

int ytSysLockMutex(ytMutex_t h, int32_t timeoutMs)
{
    return plMutexLock((plMutex_t *)h, timeoutMs) == 0 ? 0 : YT_TIMEOUT;
}

int ytSysReleaseMutex(ytMutex_t h)
{
    return plMutexUnlock((plMutex_t *)h);
}

ytEvent_t ytSysCreateEvent(void)
{
    return plEventCreate();
}

int ytSysWaitEvent(ytEvent_t h, int32_t timeoutMs)
{
    return plEventWait((plEvent_t *)h, timeoutMs);
}

int ytSysSetEvent(ytEvent_t h)
{
    plEventSet((plEvent_t *)h);
    return 0;
}

int ytSysResetEvent(ytEvent_t h)
{
    plEventReset((plEvent_t *)h);
    return 0;
}

void ytSysYield(void)
{
    plSleep(1);
}

void ytSysSleep(uint32_t ms)
{
    plSleep(ms);
}

// ---- thread table ----

static ytThreadSlot_t *s_FindSlot(ytThreadId_t id)
{
    for (int i = 0; i < s_threadCount; i++)
        if (s_threads[i].id == id)
            return &s_threads[i];
    return nullptr;
}

static void s_ClearSlot(ytThreadId_t id)
{
    std::lock_guard<std::recursive_mutex> g(s_tableLock);
    ytThreadSlot_t *slot = s_FindSlot(id);
    if (slot) {
        slot->id = 0;
        slot->signal = 0;
        slot->active = 0;
        slot->flags = 0;
    }
}

int ytInit(void)
{
    std::lock_guard<std::recursive_mutex> g(s_tableLock);
    for (int i = 0; i < YT_MAX_MUTEXES; i++)
        s_mutexes[i] = ytMutexSlot_t{0, nullptr};
    s_mutexCount = 0;
    for (int i = 0; i < YT_MAX_THREADS; i++) {
        s_threads[i].id = 0;
        s_threads[i].signal = 0;
        s_threads[i].active = 0;
        s_threads[i].flags = 0;
    }
    s_threads[0].id = plThreadCurrentId();
    s_threads[0].active = 1;
    s_threadCount = 1;
    return 0;
}

void ytDestroy(void)
{
    std::lock_guard<std::recursive_mutex> g(s_tableLock);
    for (int i = 0; i < YT_MAX_MUTEXES; i++) {
        if (s_mutexes[i].handle)
            ytSysCloseHandle(s_mutexes[i].handle);
        s_mutexes[i] = ytMutexSlot_t{0, nullptr};
    }
    s_mutexCount = 0;
}

static uint32_t s_ThreadMain(void *p)
{
    ytStart_t st = *(ytStart_t *)p;
    delete (ytStart_t *)p;
    uint32_t code = st.start(st.arg);
    s_ClearSlot(plThreadCurrentId());   // a thread that returns frees its slot like ytExitThread
    return code;
}

ytThreadId_t ytCreateThread(ytThreadFunc_t start, void *arg)
{
    std::lock_guard<std::recursive_mutex> g(s_tableLock);
    int slot = -1;
    for (int i = 0; i < s_threadCount; i++)
        if (s_threads[i].id == 0) {
            slot = i;
            break;
        }
    if (slot < 0) {
        if (s_threadCount >= YT_MAX_THREADS) {
            ylLogWrite(9, "ytCreateThread: Too many threads!!!");
            return 0;
        }
        slot = s_threadCount++;
    }
    ytThreadId_t id = plThreadNewId();
    s_threads[slot].id = id;
    s_threads[slot].signal = 0;
    s_threads[slot].active = 1;
    s_threads[slot].flags = 0;
    ytStart_t *st = new ytStart_t{start, arg};
    if (ytSysCreateThread(id, s_ThreadMain, st) == 0) {
        delete st;
        s_threads[slot].id = 0;
        s_threads[slot].active = 0;
        ylLogWrite(9, "ytCreateThread: Create Thread Failed!!!");
        return 0;
    }
    return id;
}

int ytTerminateThread(ytThreadId_t id)
{
    return ytSignalThread(id, YT_SIGNAL_STOP);
}

int ytSignalThread(ytThreadId_t id, int32_t value)
{
    std::lock_guard<std::recursive_mutex> g(s_tableLock);
    if (id == 0)
        return 0;
    ytThreadSlot_t *slot = s_FindSlot(id);
    if (slot)
        slot->signal = value;
    return 0;
}

void ytExitThread(uint32_t code)
{
    s_ClearSlot(plThreadCurrentId());
    ytSysExitThread(code);
}

int ytThreadFlag(uint32_t bits, int op)
{
    std::lock_guard<std::recursive_mutex> g(s_tableLock);
    ytThreadSlot_t *slot = s_FindSlot(plThreadCurrentId());
    uint32_t *flags = slot ? &slot->flags : &s_strayFlags;
    switch (op) {
    case 0:
        *flags |= bits;
        return 1;
    case 1:
        *flags &= ~bits;
        return 1;
    case 2:
        return (*flags & bits) ? 1 : 0;
    default:
        return 0;
    }
}

std::atomic<int32_t> *ytGetThreadSignal(void)
{
    std::lock_guard<std::recursive_mutex> g(s_tableLock);
    ytThreadSlot_t *slot = s_FindSlot(plThreadCurrentId());
    return slot ? &slot->signal : &s_straySignal;
}

int ytJoinThread(ytThreadId_t id, int32_t timeoutMs)
{
    int r = plThreadJoin(id, timeoutMs, nullptr);
    return r == 0 ? 0 : (r == -22 ? YT_TIMEOUT : YT_NOHANDLE);
}

int ytThreadSlotCount(void)
{
    std::lock_guard<std::recursive_mutex> g(s_tableLock);
    return s_threadCount;
}

// ---- mutexes ----

ytMutex_t ytCreateMutex(ytMutexId_t id)
{
    if (id == 0)
        return nullptr;
    std::lock_guard<std::recursive_mutex> g(s_tableLock);
    for (int i = 0; i < YT_MAX_MUTEXES; i++)
        if (s_mutexes[i].id == id)
            return s_mutexes[i].handle;
    if (s_mutexCount >= YT_MAX_MUTEXES) {
        ylLogWrite(9, "ytCreateMutex: Too many Mutexs!!!");
        return nullptr;
    }
    int slot = -1;
    for (int i = 0; i < YT_MAX_MUTEXES; i++)
        if (s_mutexes[i].id == 0 && !s_mutexes[i].handle) {
            slot = i;
            break;
        }
    if (slot < 0) {
        ylLogWrite(9, "ytCreateMutex: Could not find empty slot!!!");
        return nullptr;
    }
    ytMutex_t h = ytSysCreateMutex();
    if (!h)
        return nullptr;
    s_mutexes[slot].id = id;
    s_mutexes[slot].handle = h;
    s_mutexCount++;
    return h;
}

int ytCloseMutex(ytMutexId_t id)
{
    std::lock_guard<std::recursive_mutex> g(s_tableLock);
    for (int i = 0; i < YT_MAX_MUTEXES; i++)
        if (s_mutexes[i].id == id && id != 0) {
            ytMutex_t h = s_mutexes[i].handle;
            s_mutexes[i] = ytMutexSlot_t{0, nullptr};
            if (s_mutexCount > 0)
                s_mutexCount--;
            return ytSysCloseHandle(h) == 0 ? 0 : -1;
        }
    return -1;
}

int ytMutexCount(void)
{
    std::lock_guard<std::recursive_mutex> g(s_tableLock);
    return s_mutexCount;
}

int ytLockMutex(ytMutex_t h, int32_t timeoutMs)
{
    if (!h)
        return YT_NOHANDLE;
    return ytSysLockMutex(h, timeoutMs);
}

int ytUnlockMutex(ytMutex_t h)
{
    if (!h)
        return YT_NOHANDLE;
    ytSysReleaseMutex(h);
    return 0;
}

// ---- events ----

ytEvent_t ytCreateEvent(void)
{
    return ytSysCreateEvent();
}

int ytCloseEvent(ytEvent_t h)
{
    if (!h)
        return -1;
    plEventDestroy((plEvent_t *)h);
    return 0;
}

int ytWaitEvent(ytEvent_t h, int32_t timeoutMs)
{
    if (!h)
        return -1;
    return ytSysWaitEvent(h, timeoutMs);
}

int ytSetEvent(ytEvent_t h)
{
    return h ? ytSysSetEvent(h) : -1;
}

int ytResetEvent(ytEvent_t h)
{
    return h ? ytSysResetEvent(h) : -1;
}

void ytYield(void)
{
    ytSysYield();
}

void ytSleep(uint32_t ms)
{
    ytSysSleep(ms);
}
