// Locked queue: sorted insertion, removal and search by keys and name, statistics, shared mutex
// ids and the lock time-out.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/plclock.h"
#include "runtime/net/yqueue.h"
#include "runtime/ylog.h"
#include "runtime/ythread.h"
#include "tests/support/ytestsupport.h"

// The queues in these tests live inside the test bodies, so they are destroyed before TearDown
// calls ytDestroy.
class QueueTest : public ::testing::Test {
protected:
    void SetUp() override { ytInit(); }
    void TearDown() override
    {
        ylLogReset();
        ytDestroy();
    }
};

// Builds an item that the caller owns until a queue accepts it. Keys 2 and up are not set here, so
// tests should search only on key numbers 0 and 1.
static YQItem *s_Item(int prio, int sub, uint32_t k0 = 0, uint32_t k1 = 0, const char *name = "")
{
    YQItem *it = yqNewItem();
    it->priority = prio;
    it->subKey = sub;
    it->key[0] = k0;
    it->key[1] = k1;
    strncpy(it->name, name, YQ_NAME_LEN);
    it->data = malloc(16);   // freed by the queue (leak check under ASan)
    return it;
}

// Pops everything and gives back (priority, subKey, key0) triples in queue order.
static std::vector<std::vector<int>> s_Drain(YQueue &q)
{
    std::vector<std::vector<int>> got;
    YQItem *it;
    // Any nonzero return ends the loop, so a pop that fails on the lock looks the same as an empty
    // queue. Each popped item belongs to the caller and is freed here once its values are copied.
    while (q.PopFront(&it) == 0) {
        got.push_back({it->priority, it->subKey, (int)it->key[0]});
        yqFreeItem(it);
    }
    return got;
}

TEST_F(QueueTest, SortedInsertionByPriorityThenSubKeyBehindEquals)
{
    YQueue q(0);
    // key0 tells items apart: equal priority and sub-key keep arrival order.
    int in[][3] = {{5, 0, 1}, {1, 0, 2}, {5, 0, 3}, {3, 0, 4}, {3, 2, 5}, {3, 1, 6}, {3, 1, 7}};
    for (auto &v : in)
        ASSERT_EQ(q.InsertSorted(s_Item(v[0], v[1], v[2])), 0);
    // Sub-key decides within priority 3: items 6 and 7 arrive after item 5 but go ahead of it,
    // since 1 is below 2. Items 1 and 3 tie on (5, 0) and stay in arrival order.
    std::vector<std::vector<int>> want = {{1, 0, 2}, {3, 0, 4}, {3, 1, 6}, {3, 1, 7}, {3, 2, 5}, {5, 0, 1}, {5, 0, 3}};
    EXPECT_EQ(s_Drain(q), want);
    YQItem *it = nullptr;
    EXPECT_EQ(q.PopFront(&it), -1);
}

TEST_F(QueueTest, RemovalKeepsEndsRightAndAppendGoesLast)
{
    YQueue q(0);
    for (uint32_t k = 1; k <= 3; k++)
        q.Append(s_Item(0, 0, k));
    YQItem *it;
    ASSERT_EQ(q.RemoveByKey(3, 0, &it), 0);   // the last item: its predecessor becomes last
    yqFreeItem(it);
    // If the queue still took removed item 3 as its end, item 4 would be linked behind it and the
    // later search for key 4 would fail.
    q.Append(s_Item(0, 0, 4));
    ASSERT_EQ(q.RemoveByKey(1, 0, &it), 0);
    yqFreeItem(it);
    ASSERT_EQ(q.RemoveByKey(2, 0, &it), 0);
    yqFreeItem(it);
    ASSERT_EQ(q.RemoveByKey(4, 0, &it), 0);   // now empty: both ends null
    yqFreeItem(it);
    q.Append(s_Item(0, 0, 5));
    EXPECT_EQ(s_Drain(q), (std::vector<std::vector<int>>{{0, 0, 5}}));
    EXPECT_EQ(q.RemoveByKey(5, 0, &it), -1);
}

TEST_F(QueueTest, KeySearches)
{
    YQueue q(0);
    q.InsertSorted(s_Item(0, 1, 7, 1));
    q.InsertSorted(s_Item(0, 2, 7, 2));
    YQItem *it = nullptr;
    EXPECT_EQ(q.FindByKey(7, 8, &it), -1);   // key numbers stop at 7
    EXPECT_EQ(q.RemoveByKey(7, 8, &it), -1);
    EXPECT_EQ(q.RemoveByKeys(7, 0, 2, 8, &it), -1);
    // Arguments come in pairs of value and key number: key[0] must be 7 and key[1] must be 2. Both
    // items match the first pair, so only the second tells them apart.
    ASSERT_EQ(q.FindByKeys(7, 0, 2, 1, &it), 0);
    EXPECT_EQ(it->subKey, 2);
    ASSERT_EQ(q.FindByKey(2, 1, &it), 0);
    EXPECT_EQ(it->key[1], 2u);
    EXPECT_EQ(q.FindByKey(9, 0, &it), -1);
    // (7, 2) behind (7, 1): one item with the first key came before it.
    ASSERT_EQ(q.RemoveByKeys(7, 0, 2, 1, &it), 1);
    EXPECT_EQ(it->key[1], 2u);
    yqFreeItem(it);
    EXPECT_EQ(q.RemoveByKeys(7, 0, 2, 1, &it), -1);
    // Sub-key 0 sorts ahead of the remaining item's 1, so no item with first key 7 is passed and
    // the removal returns 0 instead of 1.
    q.InsertSorted(s_Item(0, 0, 7, 2));   // now first
    ASSERT_EQ(q.RemoveByKeys(7, 0, 2, 1, &it), 0);
    yqFreeItem(it);
    YQStats st;
    ASSERT_EQ(q.GetStats(&st), 0);
    EXPECT_EQ(st.count, 1);
}

TEST_F(QueueTest, NameSearchComparesThirtyTwoCharacters)
{
    YQueue q(0);
    std::string name(32, 'n');   // fills the field with no NUL
    q.Append(s_Item(0, 0, 1, 0, name.c_str()));
    q.Append(s_Item(0, 0, 2, 0, "AppServer"));
    YQItem *it;
    // The search text has 36 characters, but the first 32 equal the stored name, so the rest must
    // not matter.
    ASSERT_EQ(q.FindByName((name + "tail").c_str(), &it), 0);
    EXPECT_EQ(it->key[0], 1u);
    ASSERT_EQ(q.FindByName("AppServer", &it), 0);
    EXPECT_EQ(it->key[0], 2u);
    // A shorter name must not match as a prefix.
    EXPECT_EQ(q.FindByName("AppServe", &it), -1);
    EXPECT_EQ(q.FindByName(nullptr, &it), -1);
}

TEST_F(QueueTest, ClearKeepsHighWaterMark)
{
    YQueue q(0);
    for (int i = 0; i < 4; i++)
        q.Append(s_Item(0, 0));
    YQItem *it;
    q.PopFront(&it);
    yqFreeItem(it);
    q.Append(s_Item(0, 0));
    ASSERT_EQ(q.Clear(), 0);
    YQStats st;
    q.GetStats(&st);
    EXPECT_EQ(st.count, 0);
    // The count goes 4, 3, 4, 0. Clear resets the count but not the peak.
    EXPECT_EQ(st.highWater, 4);
    EXPECT_EQ(q.PopFront(&it), -1);
}

TEST_F(QueueTest, LockTimeoutLogsAndLeavesQueueUntouched)
{
    ScratchDir dir;
    dir.write("ylerror.log", "");
    ASSERT_EQ(ylLogOpen(9, "ylerror.log"), 0);
    ManualClock clock;
    YQueue q(4242);
    // Must come before the holder thread takes the lock, or this append would itself wait on it.
    q.Append(s_Item(2, 0, 1));
    ytMutex_t m = ytCreateMutex(4242);   // the queue's own lock, held by another thread
    std::atomic<int> held{0}, release{0};
    std::thread holder([&] {
        ytLockMutex(m, -1);
        held = 1;
        while (!release.load())
            std::this_thread::yield();
        ytUnlockMutex(m);
    });
    while (!held.load())
        std::this_thread::yield();

    YQItem *extra = s_Item(1, 0, 2);
    // 7 is neither success (0) nor failure (-1), so it marks a call that has not returned yet.
    // popRc is atomic because the main thread polls it while the user thread runs.
    std::atomic<int> popRc{7}, insRc{7};
    YQItem *popped = nullptr;
    std::thread user([&] {
        popRc = q.PopFront(&popped);
        insRc = q.InsertSorted(extra);
    });
    ASSERT_TRUE(clock.waitForWaiters(1));
    clock.advance(500);
    // Waiting for the pop's result ensures that the next waiter seen is the insertion, not the
    // timed-out pop still being counted.
    while (popRc.load() == 7)
        std::this_thread::yield();
    ASSERT_TRUE(clock.waitForWaiters(1));
    clock.advance(500);
    user.join();
    EXPECT_EQ(popRc.load(), -1);
    EXPECT_EQ(insRc.load(), -1);
    EXPECT_EQ(popped, nullptr);
    // The lock is let go only after both calls have failed. The checks below lock the same mutex,
    // so the holder must be finished first.
    release = 1;
    holder.join();

    YQStats st;
    ASSERT_EQ(q.GetStats(&st), 0);
    EXPECT_EQ(st.count, 1);
    EXPECT_EQ(st.highWater, 1);
    EXPECT_EQ(s_Drain(q), (std::vector<std::vector<int>>{{2, 0, 1}}));
    yqFreeItem(extra);   // refused, so still the caller's
    EXPECT_NE(dir.read("ylerror.log").find("Queue Mutex Timeout Id 4242"), std::string::npos);
}

TEST_F(QueueTest, QueuesSharingAMutexIdKeepItUntilTheLastGoes)
{
    // Counts are compared with this baseline, so mutexes that already exist do not affect the
    // result.
    int before = ytMutexCount();
    // Allocated on the heap so that the test chooses when it goes: after b, which shares its id.
    YQueue *a = new YQueue(100);
    {
        YQueue b(100);
        EXPECT_EQ(ytMutexCount(), before + 1);
    }
    EXPECT_EQ(ytMutexCount(), before + 1);   // a still uses it
    EXPECT_EQ(a->Append(s_Item(0, 0)), 0);
    YQStats st;
    ASSERT_EQ(a->GetStats(&st), 0);
    EXPECT_EQ(st.count, 1);
    delete a;   // frees its item and closes the mutex
    EXPECT_EQ(ytMutexCount(), before);
}
