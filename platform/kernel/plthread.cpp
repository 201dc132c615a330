// Threads, mutexes and events over pthreads and the C++ condition variables.
#include "platform/kernel/plthread.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "platform/kernel/plclock.h"
#include "platform/kernel/plclock_internal.h"

// Timed waits for threads, mutexes and events all go through s_WaitFor, which chooses between real
// and manual time. A thread's record enters s_threads before the thread is created, is marked done
// by the trampoline, and is removed and freed by plThreadJoin, so a thread nobody joins keeps its
// record. s_threadLock guards the table and the done and code fields. Ids come from one counter
// and also name mutex owners, with 0 standing for none.
static std::atomic<plThreadId_t> s_nextId{1};
static thread_local plThreadId_t s_myId = 0;

// Waits on cv (holding lk) until pred() or the time-out. Under the manual clock the time-out is
// measured on manual time, and the wait wakes every real millisecond to look at it.
template <class Lock, class Pred>
static bool s_WaitFor(std::condition_variable_any &cv, Lock &lk, int32_t timeoutMs, Pred pred)
{
    if (pred())
        return true;
    if (timeoutMs == 0)
        return false;
    if (timeoutMs < 0) {
        cv.wait(lk, pred);
        return true;
    }
    if (!plClockIsManual())
        return cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), pred);
    uint64_t deadline = plClockManualMs() + (uint64_t)timeoutMs;
    plClockWaiterEnter();
    bool ok = false;
    for (;;) {
        // The condition is tested before the deadline, so one that comes true just as time runs
        // out still counts. With manual time at 1000 and a time-out of 50, the wait fails once the
        // clock reads 1050, or as soon as manual mode is switched off.
        if (pred()) {
            ok = true;
            break;
        }
        if (!plClockIsManual() || plClockManualMs() >= deadline)
            break;
        cv.wait_for(lk, std::chrono::milliseconds(1));
    }
    plClockWaiterLeave();
    return ok;
}

// ---- threads ----

struct plThreadRec_t {
    pthread_t handle;
    plThreadFunc_t fn;
    void *arg;
    plThreadId_t id;
    bool done = false;
    uint32_t code = 0;
};

static std::mutex s_threadLock;
static std::condition_variable_any s_threadDone;
static std::map<plThreadId_t, plThreadRec_t *> s_threads;

plThreadId_t plThreadNewId(void)
{
    return s_nextId.fetch_add(1);
}

plThreadId_t plThreadCurrentId(void)
{
    if (s_myId == 0)
        s_myId = plThreadNewId();
    return s_myId;
}

static void s_MarkDone(plThreadId_t id, uint32_t code)
{
    // All joiners share one condition variable, whatever id they wait for, so every one is woken
    // to check its own record.
    std::lock_guard<std::mutex> g(s_threadLock);
    auto it = s_threads.find(id);
    if (it != s_threads.end()) {
        it->second->done = true;
        it->second->code = code;
    }
    s_threadDone.notify_all();
}

// Thrown by plThreadExit and caught in s_Trampoline. A catch-all in thread code that does not
// rethrow would swallow the exit.
struct s_ExitCode {
    uint32_t code;
};

static void *s_Trampoline(void *p)
{
    plThreadRec_t *rec = (plThreadRec_t *)p;
    // Set before fn runs, so that plThreadCurrentId gives the id the starter already holds instead
    // of drawing a new one.
    s_myId = rec->id;
    uint32_t code = 0;
    try {
        code = rec->fn(rec->arg);
    } catch (const s_ExitCode &e) {
        code = e.code;
    }
    s_MarkDone(rec->id, code);
    return nullptr;
}

int plThreadStart(plThreadId_t id, plThreadFunc_t fn, void *arg)
{
    plThreadRec_t *rec = new plThreadRec_t;
    rec->fn = fn;
    rec->arg = arg;
    rec->id = id;
    {
        std::lock_guard<std::mutex> g(s_threadLock);
        // Entered before pthread_create, because a short thread may reach s_MarkDone before that
        // call returns.
        s_threads[id] = rec;
    }
    if (pthread_create(&rec->handle, nullptr, s_Trampoline, rec) != 0) {
        std::lock_guard<std::mutex> g(s_threadLock);
        s_threads.erase(id);
        delete rec;
        return 0;
    }
    return 1;
}

void plThreadExit(uint32_t code)
{
    // Unwinds to the trampoline so destructors run and the thread is marked done.
    // A thread not started here (the main thread) has no trampoline to catch it.
    bool mine;
    {
        std::lock_guard<std::mutex> g(s_threadLock);
        mine = s_myId != 0 && s_threads.count(s_myId) != 0;
    }
    if (mine)
        throw s_ExitCode{code};
    pthread_exit(nullptr);
}

int plThreadJoin(plThreadId_t id, int32_t timeoutMs, uint32_t *code)
{
    plThreadRec_t *rec;
    {
        std::unique_lock<std::mutex> lk(s_threadLock);
        auto it = s_threads.find(id);
        if (it == s_threads.end() || id == s_myId)
            return -2;
        rec = it->second;
        if (!s_WaitFor(s_threadDone, lk, timeoutMs, [&] { return rec->done; }))
            return -22;
        if (s_threads.count(id) == 0 || s_threads[id] != rec)
            return -2;   // joined meanwhile by another thread
        s_threads.erase(id);
    }
    // done is set shortly before the thread really ends, so this waits out the remainder, without
    // the table lock. The trampoline does not touch rec after s_MarkDone, and the erase above
    // leaves this caller as the one to free it.
    pthread_join(rec->handle, nullptr);
    if (code)
        *code = rec->code;
    delete rec;
    return 0;
}

int plThreadIsRunning(plThreadId_t id)
{
    std::lock_guard<std::mutex> g(s_threadLock);
    auto it = s_threads.find(id);
    return it != s_threads.end() && !it->second->done;
}

// ---- mutexes ----

struct plMutex_s {
    std::mutex m;
    std::condition_variable_any cv;
    plThreadId_t owner = 0;
    int count = 0;
};

plMutex_t *plMutexCreate(void)
{
    return new plMutex_s;
}

void plMutexDestroy(plMutex_t *m)
{
    delete m;
}

int plMutexLock(plMutex_t *m, int32_t timeoutMs)
{
    plThreadId_t me = plThreadCurrentId();
    std::unique_lock<std::mutex> lk(m->m);
    // A relock by the owner passes at once and raises count: after three locks, the third unlock
    // frees the mutex.
    if (!s_WaitFor(m->cv, lk, timeoutMs, [&] { return m->count == 0 || m->owner == me; }))
        return -22;
    m->owner = me;
    m->count++;
    return 0;
}

int plMutexUnlock(plMutex_t *m)
{
    plThreadId_t me = plThreadCurrentId();
    std::lock_guard<std::mutex> g(m->m);
    if (m->count == 0 || m->owner != me)
        return -1;
    if (--m->count == 0) {
        m->owner = 0;
        // One waiter is enough, as only one can take the mutex.
        m->cv.notify_one();
    }
    return 0;
}

// ---- events ----

struct plEvent_s {
    std::mutex m;
    std::condition_variable_any cv;
    bool set = false;
};

plEvent_t *plEventCreate(void)
{
    return new plEvent_s;
}

void plEventDestroy(plEvent_t *e)
{
    delete e;
}

int plEventWait(plEvent_t *e, int32_t timeoutMs)
{
    std::unique_lock<std::mutex> lk(e->m);
    // The wait leaves set as it is, so later waits pass too until plEventReset.
    return s_WaitFor(e->cv, lk, timeoutMs, [&] { return e->set; }) ? 0 : -1;
}

void plEventSet(plEvent_t *e)
{
    std::lock_guard<std::mutex> g(e->m);
    e->set = true;
    e->cv.notify_all();
}

void plEventReset(plEvent_t *e)
{
    // A waiter woken by plEventSet tests set again under the lock, so a reset that gets in first
    // sends it back to waiting.
    std::lock_guard<std::mutex> g(e->m);
    e->set = false;
}
