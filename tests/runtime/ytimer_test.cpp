// Timer callbacks on the manual clock: refusals, catching up, one-shots, removal during a run,
// re-registration from inside a callback, the clock wrapping and the rest until the next timer;
// and on the real clock, timers firing on time in a loop that rests in the window layer's wait.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/window/plwindow.h"
#include "runtime/ylog.h"
#include "runtime/ythread.h"
#include "runtime/ytimer.h"
#include "tests/support/ytestsupport.h"

namespace {

struct Call {
    std::string who;
    uint32_t now;
    uintptr_t arg;
};
std::vector<Call> g_calls;

int A(uint32_t now, uintptr_t arg)
{
    g_calls.push_back({"A", now, arg});
    return 0;
}
int B(uint32_t now, uintptr_t arg)
{
    g_calls.push_back({"B", now, arg});
    return 0;
}
int C(uint32_t now, uintptr_t arg)
{
    g_calls.push_back({"C", now, arg});
    return 1;   // results are ignored
}

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_calls.clear();
        ycTimerInit();
    }
    void TearDown() override { ycTimerDestroy(); }

    // Runs once and gives who was called, in order.
    std::string Run()
    {
        g_calls.clear();
        ycTimerRunCallbacks();
        std::string s;
        for (const Call &c : g_calls)
            s += c.who;
        return s;
    }

    ManualClock clock{1000};
};

TEST_F(TimerTest, RefusalsAreLoggedAndRegisterNothing)
{
    ScratchDir dir;
    dir.write("ylerror.log", "");
    ytInit();
    ASSERT_EQ(ylLogOpen(4, "ylerror.log"), 0);
    EXPECT_EQ(ycTimerAddPeriodic(0, A, 1), 0);
    EXPECT_EQ(ycTimerAddOneShot(0, A, 1), 0);
    EXPECT_EQ(ycTimerAddOneShot(10, nullptr, 1), 0);
    std::string log = dir.read("ylerror.log");
    EXPECT_NE(log.find(" - ERROR: s_RegisterCallback -- Illegal interval value (0).\n"), std::string::npos);
    EXPECT_NE(log.find(" - ERROR: s_RegisterCallback -- pTarget is NULL\n"), std::string::npos);
    clock.advance(100000);
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(ycTimerRemovePeriodic(A), 0);
    EXPECT_EQ(ycTimerRemoveOneShot(A), 0);
    EXPECT_EQ(ycTimerRemoveOneShot(nullptr), 0);
    ylLogReset();
    ytDestroy();
}

TEST_F(TimerTest, ALatePeriodicCatchesUpOneIntervalPerRun)
{
    ASSERT_EQ(ycTimerGetTime(), 0u);
    ASSERT_EQ(ycTimerAddPeriodic(1000, A, 77), 1);
    clock.advance(5500);
    // Due at 1000, 2000, 3000, 4000 and 5000: one call in each of five runs, never two in one.
    for (int run = 0; run < 5; run++) {
        EXPECT_EQ(Run(), "A") << "run " << run;
        EXPECT_EQ(g_calls[0].now, 5500u);
        EXPECT_EQ(g_calls[0].arg, 77u);
    }
    EXPECT_EQ(Run(), "");
    clock.advance(499);
    EXPECT_EQ(Run(), "");
    clock.advance(1);
    EXPECT_EQ(Run(), "A");
    EXPECT_EQ(Run(), "");
}

TEST_F(TimerTest, OneShotFiresOnceWhenItsTimeComes)
{
    ASSERT_EQ(ycTimerAddOneShot(500, B, 5), 1);
    clock.advance(499);
    EXPECT_EQ(Run(), "");
    clock.advance(1);
    EXPECT_EQ(Run(), "B");
    EXPECT_EQ(g_calls[0].now, 500u);
    clock.advance(10000);
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(ycTimerRemoveOneShot(B), 0);   // gone after the run in which it fired
}

TEST_F(TimerTest, OneShotsRunBeforePeriodicsNewestFirst)
{
    ycTimerAddPeriodic(10, A, 0);
    ycTimerAddPeriodic(10, C, 0);
    ycTimerAddOneShot(10, B, 1);
    ycTimerAddOneShot(10, B, 2);
    clock.advance(10);
    EXPECT_EQ(Run(), "BBCA");
    EXPECT_EQ(g_calls[0].arg, 2u);
    EXPECT_EQ(g_calls[1].arg, 1u);
}

TEST_F(TimerTest, RemovalTakesTheNewestRegistrationOfTheFunction)
{
    ycTimerAddPeriodic(100, A, 1);
    ycTimerAddPeriodic(100, A, 2);
    EXPECT_EQ(ycTimerRemovePeriodic(A), 1);
    clock.advance(100);
    EXPECT_EQ(Run(), "A");
    EXPECT_EQ(g_calls[0].arg, 1u);
    EXPECT_EQ(ycTimerRemoveOneShot(A), 0);   // the other list
}

int g_removeInRun;
int SelfRemover(uint32_t now, uintptr_t arg)
{
    g_calls.push_back({"S", now, arg});
    g_removeInRun += ycTimerRemovePeriodic(SelfRemover);
    g_removeInRun += ycTimerRemovePeriodic(B);   // still ahead in this run's walk
    return 0;
}

TEST_F(TimerTest, TimersRemovedDuringARunAreNotCalledAgain)
{
    ycTimerAddPeriodic(100, A, 0);
    ycTimerAddPeriodic(100, B, 0);
    ycTimerAddPeriodic(100, SelfRemover, 0);
    clock.advance(100);
    EXPECT_EQ(Run(), "SA");
    EXPECT_EQ(g_removeInRun, 2);
    clock.advance(100);
    EXPECT_EQ(Run(), "A");
    EXPECT_EQ(ycTimerRemovePeriodic(B), 0);
    EXPECT_EQ(ycTimerRemovePeriodic(SelfRemover), 0);
}

int Rearm(uint32_t now, uintptr_t arg)
{
    g_calls.push_back({"R", now, arg});
    ycTimerAddOneShot(1, Rearm, arg + 1);
    return 0;
}

TEST_F(TimerTest, AOneShotThatRegistersItselfRunsOncePerRun)
{
    ycTimerAddOneShot(1, Rearm, 0);
    clock.advance(50);
    EXPECT_EQ(Run(), "R");
    clock.advance(50);
    EXPECT_EQ(Run(), "R");
    EXPECT_EQ(g_calls[0].arg, 1u);   // the new registration, not the fired one
    EXPECT_EQ(ycTimerRemoveOneShot(Rearm), 1);
    EXPECT_EQ(ycTimerRemoveOneShot(Rearm), 0);
}

TEST_F(TimerTest, DueTimesStayRightWhenTheClockWraps)
{
    clock.advance(0xffffffffu - 2999u);   // 3000 ms before the module clock wraps
    ASSERT_EQ(ycTimerGetTime(), 0xffffffffu - 2999u);
    ycTimerAddOneShot(5000, B, 0);    // due at 2000 after the wrap
    ycTimerAddPeriodic(1000, A, 0);   // due 2000 ms before the wrap
    EXPECT_EQ(Run(), "");
    clock.advance(1000);
    EXPECT_EQ(Run(), "A");
    EXPECT_EQ(Run(), "");
    clock.advance(3999);
    EXPECT_EQ(ycTimerGetTime(), 1999u);
    // Due 1000 ms before the wrap, at the wrap and 1000 after it: caught up run by run, the one-shot
    // still waiting.
    EXPECT_EQ(Run(), "A");
    EXPECT_EQ(Run(), "A");
    EXPECT_EQ(Run(), "A");
    EXPECT_EQ(Run(), "");
    clock.advance(1);
    EXPECT_EQ(Run(), "BA");
    EXPECT_EQ(g_calls[0].now, 2000u);
}

TEST_F(TimerTest, UntilDueIsTheRestBeforeTheNextLiveTimer)
{
    EXPECT_EQ(ycTimerUntilDue(50), 50u);   // nothing registered: the limit
    ycTimerAddPeriodic(30, A, 0);
    ycTimerAddOneShot(70, B, 0);
    struct Step {
        uint32_t advance, limit, want;
    } steps[] = {
        {0, 50, 30},  {0, 10, 10},   // the limit when it is sooner
        {29, 50, 1},  {1, 50, 0},    // due now
    };
    for (const Step &st : steps) {
        clock.advance(st.advance);
        EXPECT_EQ(ycTimerUntilDue(st.limit), st.want) << ycTimerGetTime();
    }
    EXPECT_EQ(Run(), "A");
    EXPECT_EQ(ycTimerUntilDue(50), 30u);   // the next interval
    clock.advance(25);
    EXPECT_EQ(ycTimerUntilDue(50), 5u);
    clock.advance(15);                     // 70: the one-shot, and the periodic 10 ms late
    EXPECT_EQ(ycTimerUntilDue(50), 0u);
    EXPECT_EQ(Run(), "BA");
    EXPECT_EQ(ycTimerUntilDue(50), 20u);   // the fired one-shot no longer counts
    ycTimerAddOneShot(3, C, 0);
    EXPECT_EQ(ycTimerUntilDue(50), 3u);
    ycTimerRemoveOneShot(C);
    ycTimerRemovePeriodic(A);
    EXPECT_EQ(ycTimerUntilDue(50), 50u);
}

}   // namespace

// The main loop's shape on the real clock: run what is due, then rest in the window layer's wait
// until the next timer. Every timer fires at its time: never before it, and each rest that a due
// time falls in was asked to end by then. The loop turns about once per firing instead of polling
// every millisecond.
TEST(TimerWait, TimersFireOnTimeWhenTheLoopRestsUntilTheNextOne)
{
    ASSERT_TRUE(plWindowInit(PL_WINDOW_DOUBLE));
    ycTimerInit();
    g_calls.clear();
    const uint32_t t0 = ycTimerGetTime();
    // Each timer's first due time lies between its interval after the clock read before its
    // registration and after it.
    std::map<std::string, std::pair<uint32_t, uint32_t>> registered;
    for (auto [who, interval] : std::vector<std::pair<std::string, uint32_t>>{{"A", 25}, {"B", 70}, {"C", 110}}) {
        uint32_t before = ycTimerGetTime();
        ASSERT_EQ(who == "C" ? ycTimerAddOneShot(interval, C, 0) : ycTimerAddPeriodic(interval, who == "A" ? A : B, 0), 1);
        registered[who] = {before, ycTimerGetTime()};
    }
    struct Rest {
        uint32_t from, asked;
    };
    std::vector<Rest> rests;
    while (ycTimerGetTime() - t0 < 400) {
        ycTimerRunCallbacks();
        uint32_t from = ycTimerGetTime();
        uint32_t asked = ycTimerUntilDue(50);
        rests.push_back({from, asked});
        plWindowWait(asked);
    }
    ycTimerDestroy();
    plWindowShutdown();

    std::map<std::string, std::pair<uint32_t, int>> seen = {{"A", {25, 0}}, {"B", {70, 0}}, {"C", {110, 0}}};
    for (const Call &c : g_calls) {
        auto &[interval, n] = seen[c.who];
        n++;
        const uint32_t earliest = registered[c.who].first + interval * (uint32_t)n;
        const uint32_t due = registered[c.who].second + interval * (uint32_t)n;
        ASSERT_GE(c.now, earliest) << c.who << " firing " << n << " came early";
        // The last rest begun before the due time was asked to end by it (a millisecond may pass
        // between reading the clock and asking). How late the wake-up came is up to the machine.
        const Rest *before = nullptr;
        for (const Rest &r : rests)
            if (r.from < earliest)
                before = &r;
        if (before) {
            EXPECT_LE(before->from + before->asked, due + 1) << c.who << " firing " << n << " overslept";
        }
        EXPECT_LE(c.now - earliest, (uint32_t)ytBoundMs(2000)) << c.who << " firing " << n;
    }
    // 16, 5 and 1 due in 400 ms; a machine busy with other work may take the process off its core
    // for a while, and a late periodic catches up one interval per run.
    EXPECT_GE(seen["A"].second, 3);
    EXPECT_GE(seen["B"].second, 1);
    EXPECT_EQ(seen["C"].second, 1);
    // One turn per firing or two (some fall together) and a rest of at most 50 ms: a polling loop
    // would turn hundreds of times.
    EXPECT_LE(rests.size(), 60u);
    EXPECT_GE(rests.size(), 8u);
}
