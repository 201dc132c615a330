// Post office: delivery between threads through the real dispatch thread, broadcast, messages
// nobody can take, ring growth, lock time-outs, one creation for racing callers, shutdown, and a
// dispatch thread that sleeps until a post wakes it and then wakes the main loop.
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include "platform/kernel/plclock.h"
#include "platform/window/plwindow.h"
#include "runtime/ylog.h"
#include "runtime/ypostoffice.h"
#include "runtime/ythread.h"
#include "tests/runtime/yloggedtest.h"
#include "tests/support/ytestsupport.h"

class PostOfficeTest : public LoggedTest {
protected:
    void TearDown() override
    {
        ypoDestroyPostOffice();
        LoggedTest::TearDown();
    }

    // Waits (real time, bounded) until the dispatch thread has emptied the central queue.
    static bool waitDelivered(ypoPostOffice_t *po)
    {
        ytMutex_t m = ytCreateMutex(YT_POST_OFFICE_QUEUE_MUTEX);
        for (int i = 0; i < 5000; i++) {
            ytLockMutex(m, -1);
            bool empty = po->queue->readIndex == -1;
            ytUnlockMutex(m);
            if (empty)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    static ypoMessage_t message(int32_t to, int n)
    {
        ypoMessage_t m;
        memset(m.text, 'x', sizeof(m.text));
        ypoInitMessage(&m);
        m.address = to;
        m.param1 = n;
        snprintf(m.text, sizeof(m.text), "message %d", n);
        return m;
    }

    std::string log() const { return dir.read("ylerror.log"); }
};

TEST_F(PostOfficeTest, MessageTravelsBetweenThreadsUnchangedAndInOrder)
{
    static_assert(sizeof(ypoMessage_t) == 272);
    ypoPostOffice_t *po = ypoGetPostOffice();
    ASSERT_NE(po, nullptr);
    ypoMailBox_t *scene = ypoCreateMailbox(po, "scenemgr");
    ASSERT_NE(scene, nullptr);

    std::thread sender([po] {
        int32_t to = ypoGetMailboxAddress(po, "SceneMgr");   // case does not count
        for (int i = 0; i < 100; i++) {
            ypoMessage_t m = message(to, i);
            m.replyAddress = 77;
            m.param2 = -i;
            m.text[YPO_TEXT_SIZE - 1] = 'z';   // the whole text travels, terminator or not
            EXPECT_EQ(ypoPostMessage(po, &m), 0);
        }
    });
    std::vector<ypoMessage_t> got;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got.size() < 100 && std::chrono::steady_clock::now() < deadline) {
        ypoMessage_t m;
        int r = ypoGetNextMessage(scene, &m);
        if (r == 0)
            got.push_back(m);
        else
            ASSERT_EQ(r, 2);
    }
    sender.join();
    ASSERT_EQ(got.size(), 100u);
    for (int i = 0; i < 100; i++) {
        EXPECT_EQ(got[i].address, scene->address);
        EXPECT_EQ(got[i].replyAddress, 77);
        EXPECT_EQ(got[i].param1, i);
        EXPECT_EQ(got[i].param2, -i);
        EXPECT_EQ(std::string(got[i].text), "message " + std::to_string(i));
        EXPECT_EQ(got[i].text[YPO_TEXT_SIZE - 1], 'z');
    }
    ypoMessage_t m;
    EXPECT_EQ(ypoGetNextMessage(scene, &m), 2);
}

// The post office is used at once after it is made, before its thread may have run: a post made
// then is delivered, and one destroyed then still stops and joins its thread.
TEST_F(PostOfficeTest, UsedOrDestroyedAtOnceAfterItIsMade)
{
    for (int round = 0; round < 20; round++) {
        ypoPostOffice_t *po = ypoGetPostOffice();
        ASSERT_NE(po, nullptr);
        ytThreadId_t id = po->dispatchThread;
        if (round % 2) {
            ypoMailBox_t *box = ypoCreateMailbox(po, "box");
            ypoMessage_t m = message(box->address, round);
            ASSERT_EQ(ypoPostMessage(po, &m), 0);
            ASSERT_TRUE(waitDelivered(po)) << "round " << round;
            ypoMessage_t got;
            ASSERT_EQ(ypoGetNextMessage(box, &got), 0) << "round " << round;
            EXPECT_EQ(got.param1, round);
        }
        ypoDestroyPostOffice();
        EXPECT_EQ(ytJoinThread(id, 0), YT_NOHANDLE) << "round " << round;   // joined
    }
}

// A process that ends while the post office's thread sleeps waiting for a post still ends (its
// exit once hung in the destructor of the condition the thread waits on).
TEST_F(PostOfficeTest, AProcessEndingWithThePostOfficeUpEnds)
{
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ypoPostOffice_t *po = ypoGetPostOffice();
        ytSleep(50);   // the thread is asleep by now
        exit(po ? 0 : 3);
    }
    int status = -1;
    pid_t done = 0;
    for (int i = 0; i < 1000 && done == 0; i++) {
        done = waitpid(child, &status, WNOHANG);
        if (done == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    EXPECT_EQ(done, child) << "the process did not end within 10 s";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(PostOfficeTest, AddressesAndNames)
{
    ypoPostOffice_t *po = ypoGetPostOffice();
    ypoMailBox_t *a = ypoCreateMailbox(po, "first");
    ypoMailBox_t *b = ypoCreateMailbox(po, "second");
    // Addresses count up for the whole process, over post offices made again too (the first
    // mailbox of a process is 1).
    EXPECT_GE(a->address, 1);
    EXPECT_EQ(b->address, a->address + 1);
    EXPECT_EQ(ypoDestroyMailbox(po, b), 0);
    ypoMailBox_t *c = ypoCreateMailbox(po, "second");
    EXPECT_EQ(c->address, a->address + 2);   // a destroyed mailbox's address is not given out again
    ypoMailBox_t *c2 = ypoCreateMailbox(po, "SECOND");
    EXPECT_EQ(ypoGetMailboxAddress(po, "second"), c2->address);   // the newer of two equal names
    EXPECT_EQ(ypoGetMailboxAddress(po, "nobody"), -1);

    // Names are kept to 32 characters and compared over 32.
    const char *longName = "an_actor_name_that_runs_past_32_characters";
    ypoMailBox_t *l = ypoCreateMailbox(po, longName);
    EXPECT_EQ(memcmp(l->name, longName, 32), 0);
    EXPECT_EQ(ypoGetMailboxAddress(po, longName), l->address);
    EXPECT_EQ(ypoGetMailboxAddress(po, "an_actor_name_that_runs_past_32_"), l->address);
    EXPECT_EQ(ypoGetMailboxAddress(po, "an_actor_name"), -1);

    EXPECT_EQ(ypoGetMailboxAddress(po, ""), -1);
    EXPECT_EQ(ypoGetMailboxAddress(nullptr, "first"), -1);
    std::string s = log();
    EXPECT_NE(s.find("ERROR: s_GetMailBoxByName -- Invalid Name\n"), std::string::npos) << s;
    EXPECT_NE(s.find("ERROR: s_GetMailBoxByName -- pPostOffice is NULL\n"), std::string::npos) << s;
}

TEST_F(PostOfficeTest, BroadcastGivesEveryMailboxOneCopy)
{
    ypoPostOffice_t *po = ypoGetPostOffice();
    ypoMessage_t m = message(YPO_BROADCAST, 5);
    ASSERT_EQ(ypoPostMessage(po, &m), 0);   // no mailboxes yet: dropped
    ASSERT_TRUE(waitDelivered(po));
    EXPECT_NE(log().find("WARNING: s_DeliverMessages -- No mailbox for address 2147483647, message dropped.\n"),
              std::string::npos);

    ypoMailBox_t *box[3] = {ypoCreateMailbox(po, "a"), ypoCreateMailbox(po, "b"), ypoCreateMailbox(po, "c")};
    m = message(YPO_BROADCAST, 6);
    ASSERT_EQ(ypoPostMessage(po, &m), 0);
    ASSERT_TRUE(waitDelivered(po));
    for (ypoMailBox_t *b : box) {
        ypoMessage_t got;
        ASSERT_EQ(ypoGetNextMessage(b, &got), 0) << b->name;
        EXPECT_EQ(got.param1, 6);
        EXPECT_STREQ(got.text, "message 6");
        EXPECT_EQ(ypoGetNextMessage(b, &got), 2);
    }
}

TEST_F(PostOfficeTest, MessageForAnUnknownMailboxIsDroppedAndDoesNotBlockOthers)
{
    ypoPostOffice_t *po = ypoGetPostOffice();
    ypoMailBox_t *box = ypoCreateMailbox(po, "known");
    ypoMessage_t lost = message(999, 1), kept = message(box->address, 2);
    ASSERT_EQ(ypoPostMessage(po, &lost), 0);
    ASSERT_EQ(ypoPostMessage(po, &kept), 0);
    ASSERT_TRUE(waitDelivered(po));
    ypoMessage_t got;
    ASSERT_EQ(ypoGetNextMessage(box, &got), 0);
    EXPECT_EQ(got.param1, 2);
    EXPECT_EQ(ypoGetNextMessage(box, &got), 2);
    EXPECT_NE(log().find("WARNING: s_DeliverMessages -- No mailbox for address 999, message dropped.\n"),
              std::string::npos);
}

TEST_F(PostOfficeTest, UnreadMailboxGrowsTo256ThenRefuses)
{
    ypoPostOffice_t *po = ypoGetPostOffice();
    ypoMailBox_t *box = ypoCreateMailbox(po, "slow");
    ytMutex_t boxes = ytCreateMutex(YT_POST_OFFICE_MAILBOX_MUTEX);
    int posted = 0;
    auto post = [&](int n) {
        for (int i = 0; i < n; i++) {
            ypoMessage_t m = message(box->address, posted++);
            ASSERT_EQ(ypoPostMessage(po, &m), 0);
        }
        ASSERT_TRUE(waitDelivered(po));
    };
    post(64);
    ytLockMutex(boxes, -1);
    EXPECT_EQ(box->queue->capacity, 64);
    EXPECT_EQ(box->queue->writeIndex, -1);   // full
    ytUnlockMutex(boxes);
    post(1);
    ytLockMutex(boxes, -1);
    EXPECT_EQ(box->queue->capacity, 128);
    ytUnlockMutex(boxes);
    post(191);   // 256 held
    EXPECT_EQ(log().find("Destination queue is FULL"), std::string::npos);
    post(3);     // refused, and the central queue still empties
    ytLockMutex(boxes, -1);
    EXPECT_EQ(box->queue->capacity, 256);
    ytUnlockMutex(boxes);
    std::string s = log();
    size_t full = 0;
    const std::string fullLine = " - ERROR: ypoEnQueueFromQueue -- Destination queue is FULL.\n";
    for (size_t at = s.find(fullLine); at != std::string::npos; at = s.find(fullLine, at + 1))
        full++;
    EXPECT_EQ(full, 3u);

    for (int i = 0; i < 256; i++) {
        ypoMessage_t got;
        ASSERT_EQ(ypoGetNextMessage(box, &got), 0);
        ASSERT_EQ(got.param1, i);   // posting order kept across both growths
    }
    ypoMessage_t got;
    EXPECT_EQ(ypoGetNextMessage(box, &got), 2);
}

TEST_F(PostOfficeTest, WrappedFullRingGrowsOldestFirst)
{
    ypoPostOffice_t *po = ypoGetPostOffice();
    ypoMailBox_t *box = ypoCreateMailbox(po, "ring");   // nothing is posted: the dispatcher leaves it alone
    ypoQueue_t *q = box->queue;
    ypoMessage_t m;
    EXPECT_EQ(ypoDeQueue(q, &m), 2);
    int next = 0, expect = 0;
    for (int i = 0; i < 64; i++) {
        m = message(0, next++);
        ASSERT_EQ(ypoEnQueue(q, &m), 0);
    }
    for (int i = 0; i < 10; i++) {
        ASSERT_EQ(ypoDeQueue(q, &m), 0);
        EXPECT_EQ(m.param1, expect++);
    }
    for (int i = 0; i < 10; i++) {
        m = message(0, next++);
        ASSERT_EQ(ypoEnQueue(q, &m), 0);
    }
    EXPECT_EQ(q->readIndex, 10);   // wrapped and full
    EXPECT_EQ(q->writeIndex, -1);
    m = message(0, next++);
    ASSERT_EQ(ypoEnQueue(q, &m), 0);
    EXPECT_EQ(q->capacity, 128);
    EXPECT_EQ(q->readIndex, 0);
    EXPECT_EQ(q->writeIndex, 65);
    while (ypoDeQueue(q, &m) == 0)
        EXPECT_EQ(m.param1, expect++);
    EXPECT_EQ(expect, next);
    EXPECT_EQ(q->readIndex, -1);
}

TEST_F(PostOfficeTest, InvalidArgumentsAreLoggedAndRefused)
{
    ypoPostOffice_t *po = ypoGetPostOffice();
    ypoMessage_t m = message(1, 0);
    EXPECT_EQ(ypoPostMessage(nullptr, &m), 1);
    EXPECT_EQ(ypoGetNextMessage(nullptr, &m), 1);
    EXPECT_EQ(ypoInitMessage(nullptr), 1);
    EXPECT_EQ(ypoCreateMailbox(po, nullptr), nullptr);
    ypoMailBox_t *box = ypoCreateMailbox(po, "gone");
    EXPECT_EQ(ypoDestroyMailbox(po, box), 0);
    EXPECT_EQ(ypoDestroyMailbox(po, box), 1);   // already destroyed: its memory is not read
    EXPECT_EQ(ypoDestroyMailbox(po, nullptr), 1);
    std::string s = log();
    for (const char *line : {
             "ERROR: ypoPostMessage -- Invalid argument: pPostOffice(0x00000000), pMessage(0x",
             "ERROR: ypoGetNextMessage -- Invalid argument: pMailbox(0x00000000), pMessage(0x",
             "ERROR: s_CreateMailbox -- Could not create ypoMaiBox_t.\n",
             "ERROR: ypoCreateMailbox -- Could not create ypoMailBox_t.\n",
             "ERROR: ypoDestroyMailbox -- Invalid mailbox (0x",
             "ERROR: ypoDestroyMailbox -- Invalid argument: pPostOffice(0x",
         })
        EXPECT_NE(s.find(line), std::string::npos) << line << "\n" << s;
}

TEST_F(PostOfficeTest, PostingGivesUpAfter3000msOnTheQueueLock)
{
    ManualClock clock;
    ypoPostOffice_t *po = ypoGetPostOffice();
    ytMutex_t queueLock = ytCreateMutex(YT_POST_OFFICE_QUEUE_MUTEX);
    ASSERT_EQ(ytLockMutex(queueLock, -1), 0);
    std::atomic<int> result{-5};
    std::thread sender([&] {
        ypoMessage_t m = message(1, 0);
        result = ypoPostMessage(po, &m);
    });
    ASSERT_TRUE(clock.waitForWaiters(1));
    clock.advance(2999);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(result.load(), -5);
    // The dispatch thread, with nothing posted, sleeps without looking at the lock.
    EXPECT_EQ(plClockWaiters(), 1);
    clock.advance(1);
    sender.join();
    EXPECT_EQ(result.load(), 1);
    ytUnlockMutex(queueLock);
    EXPECT_EQ(log().find("ypoPostMessage"), std::string::npos);   // the time-out itself is not logged
}

TEST_F(PostOfficeTest, DeliveryBlockedOnTheMailboxLockIsLoggedAndTriedAgain)
{
    ManualClock clock;
    ypoPostOffice_t *po = ypoGetPostOffice();
    ypoMailBox_t *box = ypoCreateMailbox(po, "box");
    ytMutex_t boxLock = ytCreateMutex(YT_POST_OFFICE_MAILBOX_MUTEX);
    ASSERT_EQ(ytLockMutex(boxLock, -1), 0);
    ypoMessage_t m = message(box->address, 7);
    ASSERT_EQ(ypoPostMessage(po, &m), 0);   // wakes the dispatch thread, which waits for the boxes
    ASSERT_TRUE(clock.waitForWaiters(1));
    clock.advance(3000);
    for (int i = 0; i < 5000 && log().find("s_DeliverMessages FAILED") == std::string::npos; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_NE(log().find("ERROR:  s_DoThreadWork -- s_DeliverMessages FAILED\n"), std::string::npos) << log();
    // It tries again by itself, without another post: once the lock is free the message arrives.
    ASSERT_TRUE(clock.waitForWaiters(1));
    ytUnlockMutex(boxLock);
    ASSERT_TRUE(waitDelivered(po));
    ypoMessage_t got;
    ASSERT_EQ(ypoGetNextMessage(box, &got), 0);
    EXPECT_EQ(got.param1, 7);
}

// Voluntary context switches of the whole process so far (every thread's sleeps and waits).
static long s_Switches(void)
{
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_nvcsw;
}

TEST_F(PostOfficeTest, IdleDispatchThreadSleepsAndAPostWakesItAndTheMainLoop)
{
    ypoPostOffice_t *po = ypoGetPostOffice();
    ypoMailBox_t *box = ypoCreateMailbox(po, "box");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));   // the thread is up and resting
    // Nothing posted for 300 ms: a thread that looked every millisecond would switch ~300 times.
    long before = s_Switches();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LT(s_Switches() - before, 30);

    // A message posted from another thread reaches the mailbox, and the resting main loop
    // (plWindowWait) is woken for it long before its time-out.
    plWindowWait(0);   // no wake-up left over from the set-up
    std::thread sender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ypoMessage_t m = message(box->address, 3);
        EXPECT_EQ(ypoPostMessage(po, &m), 0);
    });
    auto t0 = std::chrono::steady_clock::now();
    int woke = plWindowWait(20000);
    auto waited = std::chrono::steady_clock::now() - t0;
    sender.join();
    EXPECT_EQ(woke, 1);
    EXPECT_LT(waited, std::chrono::milliseconds(ytBoundMs(5000)));
    ypoMessage_t got;
    ASSERT_EQ(ypoGetNextMessage(box, &got), 0);   // delivered before the wake-up
    EXPECT_EQ(got.param1, 3);
}

TEST_F(PostOfficeTest, RacingFirstCallersGetOnePostOfficeAndDestroyJoinsItsThread)
{
    std::atomic<int> go{0};
    ypoPostOffice_t *got[8];
    std::vector<std::thread> ts;
    for (int i = 0; i < 8; i++)
        ts.emplace_back([&, i] {
            while (!go.load()) {
            }
            got[i] = ypoGetPostOffice();
        });
    go = 1;
    for (auto &t : ts)
        t.join();
    ASSERT_NE(got[0], nullptr);
    for (ypoPostOffice_t *p : got)
        EXPECT_EQ(p, got[0]);
    EXPECT_EQ(ytThreadSlotCount(), 2);   // the main thread and one dispatch thread
    ytThreadId_t id = got[0]->dispatchThread;
    ypoCreateMailbox(got[0], "left over");   // freed with the post office

    ypoDestroyPostOffice();
    EXPECT_EQ(ytJoinThread(id, 0), YT_NOHANDLE);   // already joined
    EXPECT_EQ(ytMutexCount(), 1);                  // only the log's mutex is left
    ypoPostOffice_t *again = ypoGetPostOffice();   // a new one after shutdown
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->dispatchThread, id);
}
