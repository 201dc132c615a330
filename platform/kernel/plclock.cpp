// Clocks of the platform layer over clock_gettime, with the manual clock for tests.
#include "platform/kernel/plclock.h"

#include <atomic>
#include <cstring>
#include <ctime>
#include <sched.h>
#include <time.h>

#include "platform/kernel/plclock_internal.h"

// Gives tick, high-resolution and wall time from the system clocks, or from one manual counter
// while that is switched on. The manual readings all derive from s_manualMs, so one plClockAdvance
// moves them together, while plSleep leaves the counter alone.
static std::atomic<int> s_manual{0};
static std::atomic<uint64_t> s_manualMs{0};   // manual time in ms since it was switched on
static std::atomic<uint32_t> s_manualTickBase{0};
static std::atomic<int64_t> s_manualWallBase{0};
static std::atomic<int> s_waiters{0};

static uint64_t s_MonotonicNs(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

uint32_t plClockTickMs(void)
{
    if (s_manual.load())
        return s_manualTickBase.load() + (uint32_t)s_manualMs.load();
    // Cut to 32 bits, the tick wraps after about 49.7 days, so intervals need unsigned
    // subtraction.
    return (uint32_t)(s_MonotonicNs() / 1000000ull);
}

uint64_t plClockHRCount(void)
{
    if (s_manual.load())
        return s_manualMs.load() * 1000000ull;
    return s_MonotonicNs();
}

double plClockHRPeriod(void)
{
    return 1e-9;
}

int64_t plClockWallSeconds(void)
{
    if (s_manual.load())
        return s_manualWallBase.load() + (int64_t)(s_manualMs.load() / 1000ull);
    return (int64_t)time(nullptr);
}

int plClockTimeText(int64_t wallSeconds, char out[32])
{
    out[0] = 0;
    time_t t = (time_t)wallSeconds;
    struct tm tmv;
    if (!localtime_r(&t, &tmv))
        return 0;
    char buf[64];
    // The length is checked before the copy, so on failure out stays the empty string set above.
    if (!asctime_r(&tmv, buf) || strlen(buf) >= 32)
        return 0;
    strcpy(out, buf);
    return 1;
}

void plSleep(uint32_t ms)
{
    if (s_manual.load()) {
        sched_yield();
        return;
    }
    struct timespec ts;
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = (long)(ms % 1000) * 1000000L;
    // A signal ends nanosleep early and leaves the remaining time in ts, so the loop sleeps just
    // the rest.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

void plClockSetManual(int on, uint32_t startTickMs)
{
    // The counter and bases are stored before the flag, so a thread that sees manual mode switched
    // on does not read old ones.
    if (on) {
        s_manualMs.store(0);
        s_manualTickBase.store(startTickMs);
        s_manualWallBase.store((int64_t)time(nullptr));
    }
    s_manual.store(on ? 1 : 0);
}

int plClockIsManual(void)
{
    return s_manual.load();
}

void plClockAdvance(uint32_t ms)
{
    s_manualMs.fetch_add(ms);
}

int plClockWaiters(void)
{
    return s_waiters.load();
}

void plClockWaiterEnter(void)
{
    s_waiters.fetch_add(1);
}

void plClockWaiterLeave(void)
{
    s_waiters.fetch_sub(1);
}

uint64_t plClockManualMs(void)
{
    return s_manualMs.load();
}
