// Thread layer: thread slots, the stop signal, flags, numbered mutexes and events.
#include <atomic>
#include <thread>
#include <vector>

#include "runtime/ylog.h"
#include "runtime/ythread.h"
#include "tests/support/ytestsupport.h"

// Runs the thread layer between ytInit and ytDestroy for every test, so mutex and slot counts can
// be checked as exact numbers. A created thread occupies a slot, polls its own signal until
// ytTerminateThread asks it to stop, and is then collected by ytJoinThread. Mutexes are found by a
// numeric id, which lets threads share one without passing the handle. Time-out tests use a manual
// clock that moves when advanced, so they can stop one millisecond short of a limit.
class ThreadTest : public ::testing::Test {
protected:
    void SetUp() override { ytInit(); }
    void TearDown() override { ytDestroy(); }
};

TEST_F(ThreadTest, SameIdFromRacingThreadsGivesOneMutex)
{
    for (uintptr_t id = 1000; id < 1020; id++) {
        // Holds all eight threads in a spin until they are released together, so that their create
        // calls overlap. Each writes its own element of got, which is read only after the joins.
        std::atomic<int> go{0};
        ytMutex_t got[8];
        std::vector<std::thread> ts;
        for (int i = 0; i < 8; i++)
            ts.emplace_back([&, i] {
                while (!go.load()) {
                }
                got[i] = ytCreateMutex(id);
            });
        go.store(1);
        for (auto &t : ts)
            t.join();
        ASSERT_NE(got[0], nullptr);
        for (int i = 1; i < 8; i++)
            EXPECT_EQ(got[i], got[0]);
    }
    EXPECT_EQ(ytMutexCount(), 20);
}

TEST_F(ThreadTest, MutexIdsAndResults)
{
    EXPECT_EQ(ytCreateMutex(0), nullptr);
    EXPECT_EQ(ytMutexCount(), 0);
    int local;
    ytMutex_t a = ytCreateMutex((uintptr_t)&local);   // an address as the id
    EXPECT_EQ(ytCreateMutex((uintptr_t)&local), a);
    EXPECT_EQ(ytMutexCount(), 1);
    EXPECT_EQ(ytLockMutex(nullptr, 5000), YT_NOHANDLE);
    EXPECT_EQ(ytUnlockMutex(nullptr), YT_NOHANDLE);
    EXPECT_EQ(ytLockMutex(a, 0), 0);
    EXPECT_EQ(ytLockMutex(a, 0), 0);   // recursive for its owner
    ytUnlockMutex(a);
    ytUnlockMutex(a);
    // Closing goes by id, not by handle. One close removes the mutex although its id was passed to
    // create twice, so the second close finds nothing.
    EXPECT_EQ(ytCloseMutex((uintptr_t)&local), 0);
    EXPECT_EQ(ytCloseMutex((uintptr_t)&local), -1);
    EXPECT_EQ(ytMutexCount(), 0);
}

TEST_F(ThreadTest, LockTimesOutOnTheManualClock)
{
    ManualClock clock;
    ytMutex_t m = ytCreateMutex(7);
    ASSERT_EQ(ytLockMutex(m, -1), 0);
    // The 1 marks a wait that has not returned yet. The lock is recursive for its owner, so only a
    // second thread can be made to wait.
    std::atomic<int> result{1};
    std::thread other([&] { result = ytLockMutex(m, 500); });
    // The waiter must be registered before the clock moves, or its 500 ms would be counted from a
    // later time and the two advances, 499 and 1, would not end them.
    ASSERT_TRUE(clock.waitForWaiters(1));
    clock.advance(499);
    // Real time, giving a wake-up that came too early the chance to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(result.load(), 1);   // still waiting
    clock.advance(1);
    other.join();
    EXPECT_EQ(result.load(), YT_TIMEOUT);
    ytUnlockMutex(m);
}

static uint32_t s_Worker(void *arg)
{
    std::atomic<int> *polls = (std::atomic<int> *)arg;
    std::atomic<int32_t> *sig = ytGetThreadSignal();
    while (*sig != YT_SIGNAL_STOP) {
        polls->fetch_add(1);
        ytYield();
    }
    // Ends the thread from here, so the function needs no return statement.
    ytExitThread(5);
}

static uint32_t s_Quick(void *) { return 0; }

TEST_F(ThreadTest, WorkerStopsOnSignalAndIsJoined)
{
    ManualClock clock;   // ytYield costs no time
    std::atomic<int> polls{0};
    ytThreadId_t id = ytCreateThread(s_Worker, &polls);
    ASSERT_NE(id, 0u);
    // Three polls prove that the worker is in its loop before it is told to stop.
    while (polls.load() < 3) {
    }
    EXPECT_EQ(ytTerminateThread(id), 0);
    EXPECT_EQ(ytJoinThread(id, -1), 0);
    // The first join gave up the thread, so its id no longer leads to anything.
    EXPECT_EQ(ytJoinThread(id, -1), YT_NOHANDLE);
    EXPECT_EQ(ytTerminateThread(999999), 0);   // no slot: nothing happens
}

TEST_F(ThreadTest, EndedThreadsFreeTheirSlotsForReuse)
{
    // A thread that ends at once still frees its slot: the slot is filled before it runs.
    for (int i = 0; i < 300; i++) {
        ytThreadId_t id = ytCreateThread(s_Quick, nullptr);
        ASSERT_NE(id, 0u);
        ASSERT_EQ(ytJoinThread(id, -1), 0);
    }
    // Each thread is joined before the next starts, so all 300 use the same slot beside the one
    // already taken.
    EXPECT_EQ(ytThreadSlotCount(), 2);
}

TEST_F(ThreadTest, SlotCountNeverFalls)
{
    ManualClock clock;
    std::atomic<int> polls{0};
    std::vector<ytThreadId_t> ids;
    // Starts at 1 because one slot is taken before any worker exists; the loop fills the rest.
    for (int i = 1; i < YT_MAX_THREADS; i++) {
        ytThreadId_t id = ytCreateThread(s_Worker, &polls);
        ASSERT_NE(id, 0u);
        ids.push_back(id);
    }
    EXPECT_EQ(ytThreadSlotCount(), YT_MAX_THREADS);
    EXPECT_EQ(ytCreateThread(s_Quick, nullptr), 0u);
    ytTerminateThread(ids[0]);
    ASSERT_EQ(ytJoinThread(ids[0], -1), 0);
    ids.erase(ids.begin());
    // A freed slot below the count is reused; the count stays at 128.
    ytThreadId_t again = ytCreateThread(s_Worker, &polls);
    EXPECT_NE(again, 0u);
    ids.push_back(again);
    EXPECT_EQ(ytCreateThread(s_Quick, nullptr), 0u);
    // All workers are signalled before the first join, so they wind down side by side.
    for (auto id : ids)
        ytTerminateThread(id);
    for (auto id : ids)
        EXPECT_EQ(ytJoinThread(id, -1), 0);
    EXPECT_EQ(ytThreadSlotCount(), YT_MAX_THREADS);
}

TEST_F(ThreadTest, FlagOperations)
{
    // The order of these calls matters: the same arguments 1 and 2 give 1 at first and 0 later, so
    // each result depends on state left by the calls before it.
    EXPECT_EQ(ytThreadFlag(3, 0), 1);
    EXPECT_EQ(ytThreadFlag(1, 2), 1);
    EXPECT_EQ(ytThreadFlag(1, 1), 1);
    EXPECT_EQ(ytThreadFlag(1, 2), 0);
    EXPECT_EQ(ytThreadFlag(2, 2), 1);
    EXPECT_EQ(ytThreadFlag(2, 7), 0);
}

TEST_F(ThreadTest, ManualResetEvent)
{
    ManualClock clock;
    ytEvent_t e = ytCreateEvent();
    ASSERT_NE(e, nullptr);
    // A wait of 0 only tests the event and returns at once, with -1 while it is not set.
    EXPECT_EQ(ytWaitEvent(e, 0), -1);
    std::atomic<int> r{1};
    std::thread w([&] { r = ytWaitEvent(e, 100); });
    ASSERT_TRUE(clock.waitForWaiters(1));
    clock.advance(100);
    w.join();
    EXPECT_EQ(r.load(), -1);
    EXPECT_EQ(ytSetEvent(e), 0);
    EXPECT_EQ(ytWaitEvent(e, 0), 0);
    EXPECT_EQ(ytWaitEvent(e, 0), 0);   // stays set until reset
    EXPECT_EQ(ytResetEvent(e), 0);
    EXPECT_EQ(ytWaitEvent(e, 0), -1);
    EXPECT_EQ(ytCloseEvent(e), 0);
}
