// The main loop on a real window and the real clock, turned as the program entry turns it (a
// dispatcher step, then the due timers): timers fire when they are due although the loop rests
// between turns, frames come at the cap, and a message posted from another thread, to the window
// or through the post office, ends the rest at once.
#include "client/shell/ydispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "client/shell/ycwindow.h"
#include "platform/window/plwindow.h"
#include "runtime/ypostoffice.h"
#include "runtime/ytimer.h"
#include "tests/client/yclient_support.h"
#include "tests/support/ytestsupport.h"
#include "tests/support/ywindowpump.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Fired {
    uint32_t due;
    uint32_t at;
};
std::vector<Fired> g_fired;
uint32_t g_periodicDue;
uint32_t g_chainDue;
int g_frames;
int g_posted;   // messages of the other thread seen by the window procedure
Clock::time_point g_seenAt;

int OneShot(uint32_t now, uintptr_t due)
{
    g_fired.push_back({(uint32_t)due, now});
    return 0;
}

int Periodic(uint32_t now, uintptr_t interval)
{
    g_periodicDue += (uint32_t)interval;
    g_fired.push_back({g_periodicDue, now});
    return 0;
}

// A chain of one-shots, each registering the next, as the world's content loads run.
int Chain(uint32_t now, uintptr_t left)
{
    g_fired.push_back({g_chainDue, now});
    if (left > 1) {
        g_chainDue = now + 170;
        ycTimerAddOneShot(170, Chain, left - 1);
    }
    return 0;
}

int CountFrames(void)
{
    g_frames += ydFrameDue;
    return 0;
}

intptr_t Proc(plWindow_t w, uint32_t msg, uintptr_t wp, intptr_t lp)
{
    if (msg == PL_MSG_USER + 3) {
        g_posted++;
        g_seenAt = Clock::now();
    }
    return plDefWindowProc(w, msg, wp, lp);
}

class DispatchGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(plWindowInit(PL_WINDOW_GTK), 1);
        ycTimerInit();
        ASSERT_EQ(ydDispatcherInit(), 0);
        main = plWindowCreate("Yaro loop", 160, 120, Proc);
        ASSERT_NE(main, 0u);
        ycPlatformSetMainWindow(main);
        plWindowShow(main, PL_SHOW_NORMAL);
        ASSERT_TRUE(plWindowWaitShown(main, ytBoundMs(5000)));
        PumpPending();
        g_fired.clear();
        g_frames = 0;
        g_posted = 0;
        savedCap = ydFrameCap;
    }
    void TearDown() override
    {
        ydFrameCap = savedCap;
        ydDispatcherDestroy();
        ycTimerDestroy();
        ypoDestroyPostOffice();
        ycPlatformSetMainWindow(0);
        plWindowDestroy(main);
        plWindowShutdown();
    }
    // Turns the loop as the program entry does, for ms of the real clock; the number of turns.
    static int Run(int ms)
    {
        int turns = 0;
        auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < until) {
            ydDispatcherStep();
            ycTimerRunCallbacks();
            turns++;
        }
        return turns;
    }
    plWindow_t main = 0;
    int savedCap = 25;
    ClientLog log;
};

TEST_F(DispatchGuiTest, TimersFireWhenDueAndFramesComeAtTheCapWhileTheLoopRests)
{
    ydFrameCap = 25;
    ASSERT_EQ(ydDispatcherAddCallback(CountFrames), 0);
    uint32_t t0 = ycTimerGetTime();
    ASSERT_EQ(ycTimerAddOneShot(130, OneShot, t0 + 130), 1);
    ASSERT_EQ(ycTimerAddOneShot(777, OneShot, t0 + 777), 1);
    g_periodicDue = t0;
    ASSERT_EQ(ycTimerAddPeriodic(250, Periodic, 250), 1);
    g_chainDue = t0 + 170;
    ASSERT_EQ(ycTimerAddOneShot(170, Chain, 5), 1);

    int turns = Run(1100);
    ycTimerRemovePeriodic(Periodic);

    // 2 one-shots, 4 periodic runs (250 .. 1000), the chain's 5 links (170 .. 850).
    ASSERT_EQ(g_fired.size(), 11u);
    std::vector<int32_t> late;
    for (const Fired &f : g_fired) {
        late.push_back((int32_t)(f.at - f.due));
        EXPECT_GE(late.back(), 0) << "fired early: due " << f.due - t0;
        EXPECT_LE(late.back(), ytBoundMs(100)) << "fired later than the longest rest: due " << f.due - t0;
    }
    // A loop that woke for the frames only would fire the timers up to a frame late, half a frame
    // (20 ms) at the middle; waking for them, most fire within a few ms. The middle one is the
    // measure, not the latest: a busy machine may keep the loop from a core once.
    std::sort(late.begin(), late.end());
    EXPECT_LE(late[late.size() / 2], ytBoundMs(10)) << "the middle timer fired late";
    // A frame each 1/25 s, never sooner; the loop rested between them instead of turning each
    // millisecond (about 1,100 turns).
    EXPECT_LE(g_frames, 1100 / 40 + 1);
    EXPECT_GE(g_frames, 1100 / 40 / 2);
    EXPECT_LT(turns, 200);
}

TEST_F(DispatchGuiTest, AMessageFromAnotherThreadEndsTheRestAtOnce)
{
    // No frame and no timer due: each turn would rest its longest, 100 ms.
    ydFrameCap = 0;
    Run(50);
    ypoPostOffice_t *po = ypoGetPostOffice();
    ASSERT_NE(po, nullptr);
    ypoMailBox_t *box = ypoCreateMailbox(po, "loop");
    ASSERT_NE(box, nullptr);

    // Each way is tried twice and its quicker wake-up counts: a missed wake-up is late both times,
    // while a busy machine may keep the woken thread from a core once.
    double bestMs[2] = {1e9, 1e9};
    for (int viaPostOffice : {0, 1, 0, 1}) {
        Run(30);   // resting now
        std::atomic<int> sent{0};
        Clock::time_point sentAt;
        std::thread other([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            sentAt = Clock::now();
            if (viaPostOffice) {
                ypoMessage_t m;
                ypoInitMessage(&m);
                m.address = box->address;
                ypoPostMessage(po, &m);
            } else {
                plWindowPost(main, PL_MSG_USER + 3, 0, 0);
            }
            sent = 1;
        });
        int before = g_posted;
        ypoMessage_t got;
        bool taken = false;
        Clock::time_point takenAt;
        auto until = Clock::now() + std::chrono::milliseconds(ytBoundMs(3000));
        while (!taken && Clock::now() < until) {
            ydDispatcherStep();
            // The mailbox's owner takes its mail in the turn after the wake-up.
            if (viaPostOffice ? ypoGetNextMessage(box, &got) == 0 : g_posted > before) {
                taken = true;
                takenAt = viaPostOffice ? Clock::now() : g_seenAt;
            }
        }
        other.join();
        ASSERT_TRUE(taken) << viaPostOffice;
        // Well within the 100 ms rest that a missed wake-up would take.
        double latencyMs = std::chrono::duration<double, std::milli>(takenAt - sentAt).count();
        bestMs[viaPostOffice] = std::min(bestMs[viaPostOffice], latencyMs);
    }
    EXPECT_LT(bestMs[0], ytBoundMs(40)) << "window message";
    EXPECT_LT(bestMs[1], ytBoundMs(40)) << "post office";
}

}   // namespace
