// Page precaching: a ring of 256 owned URL texts under a thread-layer mutex, a manual-reset
// wake-up event, and one thread that takes URLs and fetches them through platform/http.
#include "client/web/ycprecache.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/http/plhttp.h"
#include "platform/http/plurl.h"
#include "runtime/ylog.h"
#include "runtime/ythread.h"

// Fetches pages ahead of use and drops their bodies. ycPrecacheUrl filters a URL and queues a
// copy; s_PrecachingThread takes copies one by one, fetches each while the network flag is on and
// reports to the observer. ycInitWebCache must run first, since requests made before it are
// ignored. ycDestroyWebCache stops and joins the thread before it frees what the two sides share.
typedef struct {
    char *ring[YC_PRECACHE_SLOTS];
    // May rest at YC_PRECACHE_SLOTS after a write to the last slot; the next request wraps it to
    // 0.
    int writeIndex;
    int readIndex;
    int count;
    ytMutex_t lock;
    ytEvent_t wake;
    int ready;
} ycPrecacheQueue_t;

static ycPrecacheQueue_t s_q;
static char s_lockId;                       // its address names the queue's mutex
static int s_precaching = 1;                // main thread only
static std::atomic<int> s_network{1};       // the thread turns it off
static std::atomic<int> s_stop{0};
static ytThreadId_t s_thread;
// The fetch under way, guarded so that a stop never cancels a handle the thread is freeing.
static std::mutex s_runningLock;
static plHttp_t *s_running = nullptr;
static std::atomic<ycPrecacheObserver_t> s_observer{nullptr};
// 15 s to connect, 60 s in all, 5 redirects and 8 << 20 = 8388608 bytes.
static ycPrecacheLimits_t s_limits = {15000, 60000, 5, 8u << 20};

static ytMutexId_t s_LockId(void)
{
    return (ytMutexId_t)&s_lockId;
}

static int s_InitPrecachingQueue(void)
{
    s_q.lock = ytCreateMutex(s_LockId());
    if (!s_q.lock) {
        ylLogWrite(YL_ERROR, "s_InitPrecachingQueue: ?cannot create queue lock...");
        return 0;
    }
    s_q.wake = ytCreateEvent();
    if (!s_q.wake) {
        ylLogWrite(YL_ERROR, "s_InitPrecachingQueue: ?cannot create queue flag...");
        ytCloseMutex(s_LockId());
        s_q.lock = nullptr;
        return 0;
    }
    for (int i = 0; i < YC_PRECACHE_SLOTS; i++)
        s_q.ring[i] = nullptr;
    s_q.writeIndex = s_q.readIndex = s_q.count = 0;
    ytResetEvent(s_q.wake);
    s_q.ready = 1;
    return 1;
}

static void s_QueuePrecacheRequest(const char *url)
{
    char *copy = strdup(url);
    if (!copy)
        return;
    ytLockMutex(s_q.lock, -1);
    int slot = s_q.writeIndex >= YC_PRECACHE_SLOTS ? 0 : s_q.writeIndex;
    s_q.writeIndex = slot + 1;
    // A full ring overwrites instead of refusing. After 256 requests with none taken, the 257th
    // wraps to slot 0, frees the text there, and count goes to 257 and back to 256.
    free(s_q.ring[slot]);
    s_q.ring[slot] = copy;
    // Only the step from empty to one entry needs the signal: the event stays set until the thread
    // finds or leaves the ring empty.
    if (++s_q.count == 1)
        ytSetEvent(s_q.wake);
    if (s_q.count > YC_PRECACHE_SLOTS)
        s_q.count = YC_PRECACHE_SLOTS;
    ytUnlockMutex(s_q.lock);
}

// The next URL (owned by the caller), or null when the thread is told to stop.
static char *s_GetPrecacheRequest(void)
{
    for (;;) {
        ytWaitEvent(s_q.wake, -1);
        if (s_stop.load())
            return nullptr;
        ytLockMutex(s_q.lock, -1);
        if (s_q.count < 1) {
            // Emptied between the wake-up and the lock.
            ytResetEvent(s_q.wake);
            ytUnlockMutex(s_q.lock);
            continue;
        }
        int slot = s_q.readIndex;
        s_q.readIndex = (s_q.readIndex + 1) % YC_PRECACHE_SLOTS;
        s_q.count--;
        char *url = s_q.ring[slot];
        s_q.ring[slot] = nullptr;
        if (s_q.count < 1) {
            s_q.writeIndex = s_q.readIndex = s_q.count = 0;
            // Reset under the lock, so a request queued right after this sets the event again and
            // its wake-up is not lost.
            ytResetEvent(s_q.wake);
        }
        ytUnlockMutex(s_q.lock);
        if (url)
            return url;
        // A slot emptied by an earlier take and counted again after a clear: nothing to fetch.
    }
}

static void s_ProcessPrecacheRequest(const char *url)
{
    uint64_t bytes = 0;
    // Stays 1, with 0 bytes, when the network is off and no fetch is tried; the observer is still
    // called.
    int result = 1;
    if (s_network.load() && url && *url) {
        plHttp_t *h = plHttpCreate();
        if (!h) {
            ylLogWrite(YL_ERROR, "s_ProcessPrecacheRequest: ?cannot connect to network: error = 0x%x...", 0u);
            s_network.store(0);
            result = PL_HTTP_FAILED;
        } else {
            {
                std::lock_guard<std::mutex> g(s_runningLock);
                s_running = h;
                // ycDestroyWebCache sets s_stop before it takes this lock. Either it finds the
                // handle in s_running and cancels it, or it came first and the stop is seen here.
                if (s_stop.load())
                    plHttpCancel(h);
            }
            plHttpRequest_t req = {};
            req.url = url;
            req.userAgent = YC_PRECACHE_USER_AGENT;
            req.connectTimeoutMs = s_limits.connectTimeoutMs;
            req.totalTimeoutMs = s_limits.totalTimeoutMs;
            req.maxRedirects = s_limits.maxRedirects;
            req.maxBytes = s_limits.maxBytes;
            req.sink = nullptr;   // counted and dropped as it arrives
            plHttpReply_t reply = {};
            plHttpResult_t r = plHttpPerform(h, &req, &reply);
            {
                std::lock_guard<std::mutex> g(s_runningLock);
                s_running = nullptr;
            }
            plHttpDestroy(h);
            bytes = reply.bytes;
            result = r;
            if (r == PL_HTTP_NOT_RESOLVED || r == PL_HTTP_BAD_URL || r == PL_HTTP_CONNECT_FAILED ||
                r == PL_HTTP_TLS_REFUSED)
                ylLogWrite(YL_ERROR, "s_ProcessPrecacheRequest: ?cannot open \"%s\": error = 0x%x... (%s)", url,
                           (unsigned)-r, plHttpResultText(r));
            else if (r != PL_HTTP_OK && r != PL_HTTP_CANCELLED)
                ylLogWrite(YL_ERROR, "s_ProcessPrecacheRequest: ?error reading \"%s\": error = 0x%x... (%s)", url,
                           (unsigned)-r, plHttpResultText(r));
            // One unresolved name turns fetching off for the URLs after it too; they are still
            // taken from the queue, until ycPrecacheSetNetwork turns it on again.
            if (r == PL_HTTP_NOT_RESOLVED)
                s_network.store(0);
        }
    }
    // Loaded once, so the test and the call use the same pointer even if the observer is changed
    // meanwhile. It runs on the precaching thread, and url is freed after it returns.
    ycPrecacheObserver_t o = s_observer.load();
    if (o)
        o(url, result, bytes);
}

static uint32_t s_PrecachingThread(void *)
{
    while (char *url = s_GetPrecacheRequest()) {
        s_ProcessPrecacheRequest(url);
        free(url);
        // Taking the last URL resets the wake event, perhaps just after ycDestroyWebCache set it.
        // Without this test the thread could then wait for a signal that does not come.
        if (s_stop.load())
            break;
    }
    return 0;
}

int ycInitWebCache(void)
{
    if (s_q.ready)
        return 1;
    // Left at 1 by an earlier ycDestroyWebCache; the new thread would end at once if it were not
    // cleared.
    s_stop.store(0);
    if (!s_InitPrecachingQueue()) {
        ylLogWrite(YL_ERROR, "ycInitWebCache: ?failed to initialize precaching queue...");
        return 0;
    }
    s_thread = ytCreateThread(s_PrecachingThread, nullptr);
    if (!s_thread) {
        ylLogWrite(YL_ERROR, "ycInitWebCache: ?failed to initialize precaching queue...");
        // The queue is ready but s_thread is 0, so this skips the join and only releases the ring,
        // event and mutex.
        ycDestroyWebCache();
        return 0;
    }
    return 1;
}

void ycDestroyWebCache(void)
{
    if (!s_q.ready)
        return;
    s_stop.store(1);
    if (s_thread) {
        ytSignalThread(s_thread, YT_SIGNAL_STOP);
        ytSetEvent(s_q.wake);
        {
            std::lock_guard<std::mutex> g(s_runningLock);
            if (s_running)
                plHttpCancel(s_running);
        }
        // The thread uses the ring, event and mutex without testing ready, so it must have ended
        // before they go.
        ytJoinThread(s_thread, -1);
        s_thread = 0;
    }
    s_q.ready = 0;
    for (int i = 0; i < YC_PRECACHE_SLOTS; i++) {
        free(s_q.ring[i]);
        s_q.ring[i] = nullptr;
    }
    s_q.writeIndex = s_q.readIndex = s_q.count = 0;
    ytCloseEvent(s_q.wake);
    s_q.wake = nullptr;
    ytCloseMutex(s_LockId());
    s_q.lock = nullptr;
}

void ycPrecacheUrl(const char *url)
{
    if (!s_precaching || !s_q.ready || !url || !*url)
        return;
    // A match anywhere in the text counts, so page.aspx is refused through ".asp".
    if (strchr(url, '?') || strstr(url, ".cgi") || strstr(url, ".CGI") || strstr(url, ".asp") ||
        strstr(url, ".ASP"))
        return;
    // Only web pages are fetched: the world's own file: pages are on this machine already.
    if (!plUrlIsWeb(url))
        return;
    s_QueuePrecacheRequest(url);
}

int ycPrecacheSite(const char *url)
{
    ycPrecacheUrl(url);
    return 0;
}

int ycPrecacheClear(void)
{
    if (!s_q.ready)
        return 0;
    ytLockMutex(s_q.lock, -1);
    // The texts stay in their slots until a later request replaces them or ycDestroyWebCache frees
    // them. A fetch under way goes on.
    s_q.writeIndex = s_q.readIndex = s_q.count = 0;
    ytResetEvent(s_q.wake);
    ytUnlockMutex(s_q.lock);
    return 0;
}

void ycSetPrecaching(int on)
{
    // Turning this off refuses new requests; URLs already queued are still fetched.
    s_precaching = on;
}

int ycGetPrecaching(void)
{
    return s_precaching;
}

void ycPrecacheSetLimits(const ycPrecacheLimits_t *limits)
{
    s_limits = limits ? *limits : ycPrecacheLimits_t{15000, 60000, 5, 8u << 20};
}

void ycPrecacheSetObserver(ycPrecacheObserver_t observer)
{
    s_observer.store(observer);
}

int ycPrecacheNetworkOn(void)
{
    return s_network.load();
}

void ycPrecacheSetNetwork(int on)
{
    s_network.store(on ? 1 : 0);
}

int ycPrecacheCount(void)
{
    if (!s_q.ready)
        return 0;
    ytLockMutex(s_q.lock, -1);
    // The URL being fetched is not included, as it left the count when it was taken.
    int n = s_q.count;
    ytUnlockMutex(s_q.lock);
    return n;
}
