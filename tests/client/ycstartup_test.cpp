// Start-up and shutdown order over a recording module table: a failure at each step, the shutdown
// that follows every start, the save on close, the per-frame callbacks and the entry's decisions
// (second copy, welcome page or home timer, exit codes).
#include "client/shell/ycstartup.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "client/shell/ycentry.h"
#include "client/shell/ydispatch.h"
#include "platform/kernel/plinstance.h"
#include "platform/window/plwindow.h"
#include "tests/client/yclient_support.h"

namespace {

std::vector<std::string> g_calls;
int g_failAt;        // start-up step that fails, 0 for none
int g_quitAfter;     // frame-update calls before it asks to quit
int g_welcomeShown;

// Step n records itself and fails when asked to; how it fails depends on how the step reports.
template <int N> int Step(void)
{
    g_calls.push_back("init" + std::to_string(N));
    bool fail = g_failAt == N;
    if (N == 4 || N == 13 || N == 14)   // these report success as nonzero
        return fail ? 0 : 1;
    return fail ? 1 : 0;
}
template <int N> void VoidStep(void)
{
    g_calls.push_back("init" + std::to_string(N));
}
template <int N> void Down(void)
{
    g_calls.push_back("down" + std::to_string(N));
}
template <int N> void Save(void)
{
    g_calls.push_back("save" + std::to_string(N));
}
int SaveUser(void)
{
    g_calls.push_back("save5");
    return 7;
}
template <int N> int Frame(void)
{
    static const char *names[] = {"update", "render", "comm", "keyboard", "mouse"};
    g_calls.push_back(names[N]);
    if (N == 0 && g_quitAfter > 0 && --g_quitAfter == 0)
        return 1;
    return 0;
}
int Welcome(void)
{
    g_calls.push_back("welcome");
    return g_welcomeShown;
}
void StartAtHome(void)
{
    g_calls.push_back("home");
}

ycModules_t Recording(void)
{
    ycModules_t m = {};
    m.logOpen = Step<1>; m.loadConfig = Step<2>; m.threadInit = Step<3>; m.threadFlag = Step<4>;
    m.commInit = Step<5>; m.hrTimerInit = Step<6>; m.engineInit = Step<7>; m.userInit = Step<8>;
    m.setupContext = Step<9>; m.windowMode = VoidStep<10>; m.inputCreate = Step<11>;
    m.objectCacheClear = VoidStep<12>; m.fmInit = Step<13>; m.guiInit = Step<14>;
    m.interfaceInit = Step<15>; m.webLibInit = Step<16>; m.loginMgrInit = Step<17>;
    m.terrainInit = Step<18>; m.locateInit = Step<19>; m.chatInit = Step<20>; m.friendsInit = Step<21>;
    m.leaseInit = Step<22>; m.prefsInit = Step<23>; m.areaNamesInit = Step<24>; m.eventInit = Step<25>;
    m.webLibDestroy = Down<1>; m.inputDestroy = Down<2>; m.eventDestroy = Down<3>; m.userDestroy = Down<4>;
    m.leaseShutdown = Down<5>; m.loginDestroy = Down<6>; m.terrainDestroy = Down<7>;
    m.interfaceDestroy = Down<8>; m.guiDestroy = Down<9>; m.engineCloseContext = Down<10>;
    m.engineShutdown = Down<11>; m.fontFreeAll = Down<12>; m.fmDestroy = Down<13>;
    m.versionDestroy = Down<14>; m.commDestroy = Down<15>; m.postOfficeDestroy = Down<16>;
    m.threadDestroy = Down<17>;
    m.stopFetchingUrl = Save<1>; m.stopNavigation = Save<2>; m.chatDestroy = Save<3>;
    m.friendsDestroy = Save<4>; m.saveUserData = SaveUser;
    m.frameUpdate = Frame<0>; m.frameRender = Frame<1>; m.commQueue = Frame<2>;
    m.pollKeyboard = Frame<3>; m.pollMouse = Frame<4>;
    m.welcome = Welcome; m.startAtHome = StartAtHome;
    return m;
}

std::vector<std::string> Range(const char *prefix, int first, int last)
{
    std::vector<std::string> v;
    for (int i = first; i <= last; i++)
        v.push_back(prefix + std::to_string(i));
    return v;
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The entry takes the single-instance lock: each test keeps its own, so test programs that
        // run at the same time (or a client started by another test) never hold it for this one.
        setenv("XDG_RUNTIME_DIR", log.dir.path().c_str(), 1);
        ASSERT_EQ(plWindowInit(PL_WINDOW_DOUBLE), 1);
        ycModules_t m = Recording();
        ycSetModules(&m);
        g_calls.clear();
        g_failAt = 0;
        g_quitAfter = 0;
        g_welcomeShown = 0;
    }
    void TearDown() override
    {
        ycSetModules(nullptr);
        ycEventDestroy();
        plWindowShutdown();
        unsetenv("XDG_RUNTIME_DIR");
    }
    ClientLog log;
};

TEST_F(StartupTest, AFailureAtEachStepLogsItsLineAndLeavesTheLaterStepsUndone)
{
    const struct {
        int step;
        int result;
        const char *line;   // "" when nothing is logged
    } cases[] = {
        {1, 0, ""},
        {2, 0, ""},
        {3, 1, "ycInitialize: ytInit FAILED"},
        {4, 1, "ycInitialize: ytThreadFlag failed."},
        {5, 1, "ycInitialize: comm init failed"},
        {6, 1, "ycInitialize: HRTimer init failed"},
        {7, 1, "ycInitialize: engine init failed"},
        {8, 1, "ycInitialize: user init failed"},
        {9, 1, "ycInitialize: context init failed"},
        {11, 1, "ycInitialize: input init failed"},
        {13, 1, "ycInitialize: file manager init failed"},
        {14, 1, "ycInitialize: GUI init failed"},
        {15, 1, "ycInitialize: interface init failed"},
        {16, 1, "ycInitialize: web access init failed"},
        {17, 1, "ycInitialize: login manager init failed"},
        {18, 1, "ycInitialize: terrain init failed"},
        {19, 1, "ycInitialize: Locate init failed"},
        {20, 1, "ycInitialize: chat init failed"},
        {21, 1, "ycInitialize: friends init failed"},
        {22, 1, "ycLeaseInit: event init failed"},
        {23, 1, "ycPrefsInit: event init failed"},
        {24, 0, "ycInitialize: ?failed to initialize area names..."},
        {25, 1, "ycInitialize: event init failed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.step);
        g_calls.clear();
        g_failAt = c.step;
        EXPECT_EQ(ycInitialize(), c.result);
        // A failing step ends the start-up there; the steps that only log go on to the end.
        EXPECT_EQ(g_calls, Range("init", 1, c.result ? c.step : 25));
        EXPECT_EQ(log.lines(), *c.line ? std::string(c.line) + "|" : std::string());

        g_calls.clear();
        ycShutdown();
        EXPECT_EQ(g_calls, Range("down", 1, 17));
    }
}

TEST_F(StartupTest, EmptyTableStartsAndStopsAndTheTicksFollowTheEventSteps)
{
    ycSetModules(nullptr);
    EXPECT_EQ(ycInitialize(), 0);
    ycShutdown();
    EXPECT_EQ(ycSaveOnClose(), 0);
    EXPECT_EQ(ycUpdateTick + ycRenderTick, 0);
    EXPECT_EQ(ycEventInit(), 0);
    EXPECT_EQ(ycUpdateTick + ycRenderTick, 2);
    ycEventDestroy();
    EXPECT_EQ(ycUpdateTick + ycRenderTick, 0);
}

TEST_F(StartupTest, SaveOnCloseRunsInOrderAndGivesTheUserDataResult)
{
    EXPECT_EQ(ycSaveOnClose(), 7);
    EXPECT_EQ(g_calls, Range("save", 1, 5));
}

TEST_F(StartupTest, FrameCallbacksRunMouseFirstAndANonzeroResultQuits)
{
    ASSERT_EQ(ydDispatcherInit(), 0);
    ASSERT_EQ(ycRegisterFrameCallbacks(), 0);
    g_quitAfter = 1;
    ydDispatcherStep();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"mouse", "keyboard", "comm", "render", "update"}));
    EXPECT_EQ(ydDispatcherStep(), 0);
    EXPECT_EQ(ydDispatcherQuitting(), 1);
    ydDispatcherDestroy();
}

// The entry as a whole: after the welcome decision the loop runs until the frame update asks to
// quit; the last turn's code is the exit code.
TEST_F(StartupTest, EntryShowsTheWelcomePageOrStartsTheHomeTimer)
{
    for (int shown : {1, 0}) {
        SCOPED_TRACE(shown);
        g_calls.clear();
        g_welcomeShown = shown;
        g_quitAfter = 2;
        EXPECT_EQ(ycMain(), 0);
        std::vector<std::string> want = Range("init", 1, 25);
        want.push_back("welcome");
        if (!shown)
            want.push_back("home");
        for (int turn = 0; turn < 2; turn++)
            for (const char *cb : {"mouse", "keyboard", "comm", "render", "update"})
                want.push_back(cb);
        for (const std::string &d : Range("down", 1, 17))
            want.push_back(d);
        EXPECT_EQ(g_calls, want);
    }
}

TEST_F(StartupTest, FailedStartSkipsTheLoopShutsDownAndEndsWithOne)
{
    g_failAt = 16;
    EXPECT_EQ(ycMain(), YC_EXIT_START_FAILED);
    std::vector<std::string> want = Range("init", 1, 16);
    for (const std::string &d : Range("down", 1, 17))
        want.push_back(d);
    EXPECT_EQ(g_calls, want);
}

// The user hears what failed and, where a file of the program folder is to blame, which one and
// whether it is missing or damaged; the entry puts it in an error box before it ends.
TEST_F(StartupTest, AFailedStartTellsWhatFailedAndWhere)
{
    const std::string index = log.dir.file("Packages/yfPackFileIndex.dat");
    const struct {
        int step;
        bool indexThere;
        std::string text;
    } cases[] = {
        {13, false,
         "Yaro could not start: the file manager could not read the world's pack index.\n\nFile: " + index +
             "\n\nThe file is missing. Installing Yaro again puts it back."},
        {13, true,
         "Yaro could not start: the file manager could not read the world's pack index.\n\nFile: " + index +
             "\n\nThe file is damaged. Installing Yaro again puts it back."},
        {16, true, "Yaro could not start: the page viewer library could not be loaded."},
        {9, true, "Yaro could not start: the main window and its drawing context could not be made."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.step);
        if (c.indexThere)
            log.dir.write("Packages/yfPackFileIndex.dat", "YPAK_IN");
        g_failAt = c.step;
        const int boxes = plWindowDoubleMessageBoxes();
        EXPECT_EQ(ycMain(), YC_EXIT_START_FAILED);
        EXPECT_EQ(std::string(ycStartFailure()), c.text);
        ASSERT_EQ(plWindowDoubleMessageBoxes(), boxes + 1);
        const char *text, *caption;
        unsigned flags;
        plWindowDoubleLastMessageBox(&text, &caption, &flags);
        EXPECT_EQ(std::string(text), c.text);
        EXPECT_STREQ(caption, "Startup error...");
        EXPECT_EQ(flags, PL_MB_OK | PL_MB_ICONERROR);
    }
    // A start that goes through leaves nothing to tell.
    g_failAt = 0;
    g_quitAfter = 1;
    EXPECT_EQ(ycMain(), 0);
    EXPECT_STREQ(ycStartFailure(), "");
}

TEST_F(StartupTest, SecondCopyShowsTheBoxAndEndsWithZeroTouchingNothing)
{
    setenv("XDG_RUNTIME_DIR", log.dir.path().c_str(), 1);
    // The first copy: a child process that takes the lock and holds it until told to go.
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        char c = plInstanceLock(YC_INSTANCE_LOCK) == 1 ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1)
            _exit(3);
        if (read(go[0], &c, 1) != 1)
            _exit(3);
        // Still the holder: a new attempt from this process keeps its lock.
        _exit(plInstanceLock(YC_INSTANCE_LOCK) == 1 ? 0 : 2);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');

    EXPECT_EQ(ycMain(), 0);
    EXPECT_TRUE(g_calls.empty());
    ASSERT_EQ(plWindowDoubleMessageBoxes(), 1);
    const char *text, *caption;
    unsigned flags;
    plWindowDoubleLastMessageBox(&text, &caption, &flags);
    EXPECT_STREQ(text, "Another copy of Yaro is already running...");
    EXPECT_STREQ(caption, "Startup error...");
    EXPECT_EQ(flags, PL_MB_OK);

    ASSERT_EQ(write(go[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {ready[0], ready[1], go[0], go[1]})
        close(fd);

    // With the first copy gone the lock is free again.
    EXPECT_EQ(plInstanceLock(YC_INSTANCE_LOCK), 1);
    plInstanceUnlock();
    unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace

#include "runtime/net/yvcheck.h"
#include "runtime/ypostoffice.h"

namespace {

// The shutdown with a real thread owner: the post office's dispatch thread is stopped and joined
// in its place (a later post office is a new one with a thread of its own), and the version
// check's shutdown accepts a check that never started.
TEST_F(StartupTest, ShutdownTakesDownThePostOfficeWithItsThread)
{
    ycModules_t m = {};
    m.versionDestroy = yvDestroy;
    m.postOfficeDestroy = ypoDestroyPostOffice;
    ycSetModules(&m);
    ASSERT_EQ(ycInitialize(), 0);
    ypoPostOffice_t *po = ypoGetPostOffice();
    ASSERT_NE(po, nullptr);
    ytThreadId_t first = po->dispatchThread;
    ASSERT_NE(first, 0u);
    ycShutdown();
    po = ypoGetPostOffice();
    ASSERT_NE(po, nullptr);
    EXPECT_NE(po->dispatchThread, first);
    ycShutdown();
}

}  // namespace
