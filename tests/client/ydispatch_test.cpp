// Dispatcher step on the window double and the manual clock: state stack, frame timing and the
// average, callbacks and quit, the order of message handling, how long a turn rests, and the idle
// reports the friends protocol sends to a friend in session. The page viewer's message filter is a
// double here.
#include <string>
#include <vector>

#include "client/shell/ycinput.h"
#include "client/shell/ycwindow.h"
#include "community/friends/yfriends.h"
#include "platform/window/plwindow.h"
#include "client/shell/ydispatch.h"
#include "runtime/ytimer.h"
#include "tests/client/yclient_support.h"
#include "tests/support/ytestsupport.h"
#include "viewer/ywbexports.h"

// ---- doubles of the services the step calls ----

static plWindow_t g_mainWindow;
static std::vector<std::string> g_events;
static unsigned g_filterTakesKey;   // key-downs of this key are consumed by the viewer library

static std::string Name(uint32_t msg, uintptr_t wParam)
{
    const char *n = msg == PL_MSG_KEYDOWN   ? "keydown"
                    : msg == PL_MSG_KEYUP   ? "keyup"
                    : msg == PL_MSG_CHAR    ? "char"
                    : msg == PL_MSG_COMMAND ? "command"
                    : msg >= PL_MSG_USER    ? "user"
                                            : "other";
    return std::string(n) + " " + std::to_string(msg == PL_MSG_COMMAND ? PL_CMD_ID(wParam) : wParam);
}

extern "C" int FilterDllMsg(plMsg_t *msg)
{
    g_events.push_back("filter " + Name(msg->message, msg->wParam));
    return msg->message == PL_MSG_KEYDOWN && msg->wParam == g_filterTakesKey;
}


namespace {

intptr_t MainProc(plWindow_t w, uint32_t msg, uintptr_t wp, intptr_t lp)
{
    if (msg != PL_MSG_CREATE)
        g_events.push_back("proc " + Name(msg, wp));
    return plDefWindowProc(w, msg, wp, lp);
}

// The main window as the step finds it through the main-window module.
plWindow_t MakeMain(void)
{
    plWindow_t w = plWindowCreate("Yaro", 100, 100, MainProc);
    ycPlatformSetMainWindow(w);
    return w;
}

std::vector<std::string> g_callbacks;
int g_quitFrom;   // callback number that asks to quit, 0 for none
int Callback(int n)
{
    g_callbacks.push_back(std::to_string(n));
    return n == g_quitFrom;
}
int Cb1(void) { return Callback(1); }
int Cb2(void) { return Callback(2); }
int Cb3(void) { return Callback(3); }

class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(plWindowInit(PL_WINDOW_DOUBLE), 1);
        ASSERT_EQ(ydDispatcherInit(), 0);
        g_quitFrom = 0;
        g_callbacks.clear();
        g_events.clear();
    }
    void TearDown() override
    {
        ydDispatcherDestroy();
        ycPlatformSetMainWindow(0);
        plWindowShutdown();
    }
    // One step, `us` microseconds (whole milliseconds) of the manual clock after the last.
    int StepAfter(int64_t us)
    {
        clock.advance((unsigned)(us / 1000));
        return ydDispatcherStep();
    }

    ManualClock clock;
};

TEST_F(DispatchTest, StateStackStartsWithAllActivitiesAndEmptiesOnDestroy)
{
    EXPECT_EQ(ydDispatcherGetState(), 15u);
    EXPECT_EQ(ydDispatcherPushState(YD_STATE_UPDATE), 0);
    EXPECT_EQ(ydDispatcherGetState(), (uint32_t)YD_STATE_UPDATE);
    EXPECT_EQ(ydDispatcherAddCallback(nullptr), 1);
    ydDispatcherDestroy();
    EXPECT_EQ(ydDispatcherGetState(), 0u);
}

TEST_F(DispatchTest, FirstStepIsDueEvenWithCapZeroAndNoneAfter)
{
    ydFrameCap = 0;
    StepAfter(0);
    EXPECT_EQ(ydFrameDue, 1);
    EXPECT_DOUBLE_EQ(ydAverageFrameTime, (double)0.05f);
    for (int64_t us : {1000, 100000, 5000000}) {
        StepAfter(us);
        EXPECT_EQ(ydFrameDue, 0) << us;
    }
}

TEST_F(DispatchTest, CapDecidesByTimeSinceTheLastDueFrame)
{
    ydFrameCap = 25;
    StepAfter(0);
    StepAfter(30000);   // 0.03 s after the first frame
    EXPECT_EQ(ydFrameDue, 0);
    StepAfter(10000);   // exactly 1/25 s: not more than 1/cap
    EXPECT_EQ(ydFrameDue, 0);
    StepAfter(10000);   // 0.05 s after it: the time kept growing while no frame was due
    EXPECT_EQ(ydFrameDue, 1);
    StepAfter(30000);
    EXPECT_EQ(ydFrameDue, 0);
    // Ring: 0.05 and four starting values of 0.05.
    EXPECT_NEAR(ydAverageFrameTime, 0.05, 1e-7);
}

TEST_F(DispatchTest, AverageFollowsTheLastFiveDueFrames)
{
    ydFrameCap = 30;
    StepAfter(0);
    for (int i = 0; i < 5; i++)
        StepAfter(40000);
    EXPECT_NEAR(ydAverageFrameTime, 0.04, 1e-7);
    StepAfter(3000000);
    EXPECT_EQ(ydFrameDue, 1);
    EXPECT_NEAR(ydAverageFrameTime, 0.632, 1e-6);
    for (int i = 0; i < 4; i++) {
        StepAfter(40000);
        EXPECT_NEAR(ydAverageFrameTime, 0.632, 1e-6) << i;
    }
    StepAfter(40000);
    EXPECT_NEAR(ydAverageFrameTime, 0.04, 1e-7);
}

TEST_F(DispatchTest, CallbacksRunNewestFirstAndANonzeroResultQuitsOnTheNextStep)
{
    ydDispatcherAddCallback(Cb1);
    ydDispatcherAddCallback(Cb2);
    ydDispatcherAddCallback(Cb3);
    ydDispatcherStep();
    EXPECT_EQ(g_callbacks, (std::vector<std::string>{"3", "2", "1"}));

    g_quitFrom = 2;
    g_callbacks.clear();
    ydDispatcherStep();
    EXPECT_EQ(g_callbacks, (std::vector<std::string>{"3", "2"}));
    EXPECT_EQ(ydDispatcherQuitting(), 0);

    g_callbacks.clear();
    EXPECT_EQ(ydDispatcherStep(), 0);
    EXPECT_EQ(ydDispatcherQuitting(), 1);
    EXPECT_TRUE(g_callbacks.empty());
}

TEST_F(DispatchTest, QuitStopsThePumpAndLeavesTheMessagesBehindIt)
{
    g_mainWindow = MakeMain();
    ydDispatcherAddCallback(Cb1);
    plWindowPost(g_mainWindow, PL_MSG_USER, 1, 0);
    plPostQuit(5);
    plWindowPost(g_mainWindow, PL_MSG_USER, 2, 0);
    EXPECT_EQ(ydDispatcherStep(), 5);
    EXPECT_EQ(ydDispatcherQuitting(), 1);
    EXPECT_EQ(g_events, (std::vector<std::string>{"filter user 1", "proc user 1"}));
    EXPECT_TRUE(g_callbacks.empty());
    EXPECT_EQ(plWindowQueueLength(), 1);
}

TEST_F(DispatchTest, MessagesGoToTheAcceleratorsThenTheViewerThenTranslateAndDispatch)
{
    ydDispatcherStep();   // no main window yet: no accelerator table either
    g_mainWindow = MakeMain();
    ydDispatcherStep();

    g_filterTakesKey = 'A';
    plWindowScriptKey(g_mainWindow, (plKey_t)'C', PL_MOD_CTRL, 1);
    plWindowScriptKey(g_mainWindow, (plKey_t)'A', 0, 1);
    plWindowScriptKey(g_mainWindow, (plKey_t)'B', 0, 1);
    g_events.clear();
    ydDispatcherStep();
    EXPECT_EQ(g_events, (std::vector<std::string>{
                            "proc command 40036",   // Ctrl+C: the table takes it, nobody else sees it
                            "filter keydown 65",    // consumed by the viewer library
                            "filter keydown 66", "proc keydown 66",
                            "filter char 98", "proc char 98",   // the translated character comes next
                        }));
}

int g_outerRest = -1, g_innerRest = -1, g_nesting;
int RecordRest(void)
{
    (g_nesting ? g_innerRest : g_outerRest) = (int)ydDispatcherRestMs();
    return 0;
}
// A long operation that turns the loop itself, as the region-map generation does.
int LongOperation(void)
{
    if (!g_nesting) {
        g_nesting = 1;
        ydDispatcherStep();
        g_nesting = 0;
    }
    return 0;
}
int DummyTimer(uint32_t, uintptr_t) { return 0; }

TEST_F(DispatchTest, RestLastsUntilTheNextFrameOrTimerAndIsShortInsideAnotherStep)
{
    ycTimerInit();
    ydFrameCap = 25;
    // The first frame: the next is due once more than 40 ms have passed, and the rest ends a
    // millisecond before, for the world's turn.
    StepAfter(0);
    EXPECT_EQ(ydDispatcherRestMs(), 39u);
    StepAfter(30000);
    EXPECT_EQ(ydDispatcherRestMs(), 9u);
    StepAfter(9000);   // the world's turn: then on to the frame
    EXPECT_EQ(ydFrameDue, 0);
    EXPECT_EQ(ydDispatcherRestMs(), 1u);
    StepAfter(2000);   // due at 41 ms
    EXPECT_EQ(ydFrameDue, 1);
    EXPECT_EQ(ydDispatcherRestMs(), 39u);
    // A timer due sooner than the frame cuts the rest short; a due one ends it.
    ASSERT_EQ(ycTimerAddOneShot(15, DummyTimer, 0), 1);
    EXPECT_EQ(ydDispatcherRestMs(), 15u);
    clock.advance(15);
    EXPECT_EQ(ydDispatcherRestMs(), 0u);
    ycTimerRemoveOneShot(DummyTimer);
    // No frame ever due: only the upper bound; inactive (2 a second): the bound too.
    ydFrameCap = 0;
    EXPECT_EQ(ydDispatcherRestMs(), 100u);
    ydFrameCap = 2;
    EXPECT_EQ(ydDispatcherRestMs(), 100u);
    // A step run by a long operation from inside a turn rests 1 ms at most.
    ydFrameCap = 25;
    ydDispatcherAddCallback(RecordRest);
    ydDispatcherAddCallback(LongOperation);
    StepAfter(100000);
    EXPECT_EQ(g_innerRest, 1);
    EXPECT_EQ(g_outerRest, 39);
    ycTimerDestroy();
}

// The main loop as the program turns it: a step, the timers, then the rest the step asks for, on
// the manual clock (at least a millisecond: time moves on while the loop turns). The callbacks are
// the program's frame pair: the render, which draws only a due frame, then the world update.
int64_t g_loopMs, g_updatedMs;
std::vector<int64_t> g_frameMs, g_frameLagMs, g_timerMs;
int WorldUpdate(void)
{
    g_updatedMs = g_loopMs;
    return 0;
}
int FrameRender(void)
{
    if (ydFrameDue) {
        g_frameMs.push_back(g_loopMs);
        g_frameLagMs.push_back(g_loopMs - g_updatedMs);
    }
    return 0;
}
int LoopTimer(uint32_t, uintptr_t)
{
    g_timerMs.push_back(g_loopMs);
    return 0;
}

TEST_F(DispatchTest, EachFrameDrawsTheWorldAsUpdatedAMillisecondBeforeAndTimersFireWhenDue)
{
    ycTimerInit();
    ydDispatcherAddCallback(WorldUpdate);
    ydDispatcherAddCallback(FrameRender);
    g_loopMs = g_updatedMs = 0;
    int steps = 0;
    // Caps of no whole period in ms: a rest of whole ms on the manual clock then never lands on
    // the very instant the frame falls due, which is not yet past it.
    for (int cap : {30, 24}) {
        SCOPED_TRACE(cap);
        ydFrameCap = cap;
        g_frameMs.clear();
        g_frameLagMs.clear();
        g_timerMs.clear();
        const int64_t start = g_loopMs;
        ASSERT_EQ(ycTimerAddPeriodic(70, LoopTimer, 0), 1);
        steps = 0;
        while (g_loopMs - start < 1000) {
            ydDispatcherStep();
            ycTimerRunCallbacks();
            steps++;
            uint32_t rest = ydDispatcherRestMs();
            clock.advance(rest ? rest : 1);
            g_loopMs += rest ? rest : 1;
        }
        ycTimerRemovePeriodic(LoopTimer);
        // A frame every 1/cap (whole ms just past it), each with the world as updated 1 ms before.
        const int64_t period = 1000 / cap + 1;
        ASSERT_GE(g_frameMs.size(), 1000u / period);
        for (size_t i = 1; i < g_frameMs.size(); i++) {
            EXPECT_EQ(g_frameMs[i] - g_frameMs[i - 1], period) << i;
            EXPECT_EQ(g_frameLagMs[i], 1) << i;
        }
        // The timer on time, every 70 ms; one extra turn a frame, besides the timer's own.
        ASSERT_EQ(g_timerMs.size(), 14u);
        for (size_t i = 0; i < g_timerMs.size(); i++)
            EXPECT_EQ(g_timerMs[i], start + 70 * (int64_t)(i + 1)) << i;
        EXPECT_LE(steps, (int)(2 * g_frameMs.size() + g_timerMs.size()) + 2);
    }
    ycTimerDestroy();
}

// The friends protocol as the connection manager leaves it, Bob in session.
class DispatchIdleTest : public DispatchTest {
protected:
    ClientLog log;
    ClientFriends friends{YF_ONLINE | YF_SESSION};
};

TEST_F(DispatchIdleTest, IdleUserIsReportedAwayOnceAndActiveOnTheNextMessage)
{
    const std::vector<uint32_t> idle = {YF_ST_IDLE}, back = {YF_ST_ACTIVE};
    plWindow_t w = plWindowCreate("Yaro", 100, 100, MainProc);
    ydDispatcherStep();
    clock.advance(600 * 1000);
    ydDispatcherStep();
    EXPECT_TRUE(friends.statusCodes().empty());   // exactly 600 s is not idle yet
    clock.advance(1000);
    ydDispatcherStep();
    ydDispatcherStep();
    EXPECT_EQ(friends.statusCodes(), idle);   // once
    clock.advance(5000 * 1000);
    ydDispatcherStep();
    EXPECT_TRUE(friends.statusCodes().empty());
    plWindowPost(w, PL_MSG_USER, 0, 0);
    ydDispatcherStep();
    EXPECT_EQ(friends.statusCodes(), back);
    ydDispatcherStep();
    EXPECT_TRUE(friends.statusCodes().empty());
}

}   // namespace
