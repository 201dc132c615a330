// Window layer on the scripted double: toolkit events at once or queued, posting from threads,
// the quit message, translation, destruction, accelerator tables and presentation.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/placcel.h"
#include "platform/window/plresource.h"
#include "platform/window/plwindow.h"
#include "tests/support/ytestsupport.h"

namespace {

struct Seen {
    plWindow_t window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};
std::vector<Seen> g_seen;
bool g_closeDestroys = true;

intptr_t RecordProc(plWindow_t w, uint32_t msg, uintptr_t wp, intptr_t lp)
{
    g_seen.push_back({w, msg, wp, lp});
    if (msg == PL_MSG_CLOSE && !g_closeDestroys)
        return 0;
    return plDefWindowProc(w, msg, wp, lp);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(plWindowInit(PL_WINDOW_DOUBLE), 1);
        g_seen.clear();
        g_closeDestroys = true;   // a test before may have turned it off
        win = plWindowCreate("test", 64, 48, RecordProc);
        ASSERT_NE(win, 0u);
        g_seen.clear();
    }
    void TearDown() override { plWindowShutdown(); }

    std::vector<uint32_t> Messages() const
    {
        std::vector<uint32_t> m;
        for (const Seen &s : g_seen)
            m.push_back(s.message);
        return m;
    }

    plWindow_t win = 0;
};

TEST_F(WindowTest, CreateAndDestroySendTheirMessages)
{
    g_seen.clear();
    plWindow_t w = plWindowCreate("other", 10, 10, RecordProc);
    ASSERT_NE(w, 0u);
    EXPECT_NE(w, win);
    EXPECT_EQ(Messages(), std::vector<uint32_t>{PL_MSG_CREATE});
    EXPECT_EQ(plWindowDestroy(w), 1);
    EXPECT_EQ(Messages(), (std::vector<uint32_t>{PL_MSG_CREATE, PL_MSG_DESTROY}));
    EXPECT_FALSE(plWindowIsWindow(w));
    EXPECT_EQ(plWindowDestroy(w), 0);
    EXPECT_EQ(plWindowCreate("no procedure", 10, 10, nullptr), 0u);
}

TEST_F(WindowTest, ToolkitEventsReachTheProcedureAtOnceAndInputIsQueued)
{
    ASSERT_TRUE(plWindowScriptKey(win, (plKey_t)'A', 0, 1));
    ASSERT_TRUE(plWindowScriptSize(win, 320, 200));
    ASSERT_TRUE(plWindowScriptMouse(win, PL_MSG_BUTTONDOWN, PL_BUTTON_LEFT, 5, 6));
    ASSERT_TRUE(plWindowScriptMove(win, 40, 30));
    ASSERT_TRUE(plWindowScriptClose(win));
    g_closeDestroys = false;
    EXPECT_TRUE(g_seen.empty());   // nothing happens before the pump

    plMsg_t m;
    ASSERT_TRUE(plPeekMessage(&m));
    // The pump handed size, move and close to the procedure, in order, before it returned the key.
    EXPECT_EQ(Messages(), (std::vector<uint32_t>{PL_MSG_SIZE, PL_MSG_MOVE, PL_MSG_CLOSE}));
    EXPECT_EQ(PL_POINTX(g_seen[0].lParam), 320);
    EXPECT_EQ(PL_POINTY(g_seen[0].lParam), 200);
    int w, h;
    ASSERT_TRUE(plWindowGetClientSize(win, &w, &h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);

    EXPECT_EQ(m.window, win);
    EXPECT_EQ(m.message, (uint32_t)PL_MSG_KEYDOWN);
    EXPECT_EQ(m.wParam, (uintptr_t)'A');
    EXPECT_EQ(PL_KEYCHAR(m.lParam), (unsigned)'a');
    ASSERT_TRUE(plPeekMessage(&m));
    EXPECT_EQ(m.message, (uint32_t)PL_MSG_BUTTONDOWN);
    EXPECT_EQ(m.wParam, (uintptr_t)PL_BUTTON_LEFT);
    EXPECT_EQ(PL_POINTX(m.lParam), 5);
    EXPECT_EQ(PL_POINTY(m.lParam), 6);
    EXPECT_FALSE(plPeekMessage(&m));
    EXPECT_TRUE(plWindowIsWindow(win));   // the procedure kept it open
}

TEST_F(WindowTest, PostingFromThreadsKeepsEveryMessageInEachThreadsOrder)
{
    const int kThreads = 4, kEach = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([this, t] {
            for (int i = 0; i < kEach; i++)
                plWindowPost(win, PL_MSG_USER + t, (uintptr_t)i, 0);
        });
    for (auto &th : threads)
        th.join();
    std::vector<int> next(kThreads, 0);
    plMsg_t m;
    int count = 0;
    while (plPeekMessage(&m)) {
        int t = (int)m.message - PL_MSG_USER;
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(m.wParam, (uintptr_t)next[t]++);
        count++;
    }
    EXPECT_EQ(count, kThreads * kEach);
}

TEST_F(WindowTest, QuitCarriesItsCodeAndLeavesLaterMessagesQueued)
{
    plWindowPost(win, PL_MSG_USER, 1, 0);
    plPostQuit(7);
    plWindowPost(win, PL_MSG_USER, 2, 0);
    plMsg_t m;
    ASSERT_TRUE(plPeekMessage(&m));
    EXPECT_EQ(m.wParam, 1u);
    ASSERT_TRUE(plPeekMessage(&m));
    EXPECT_EQ(m.message, (uint32_t)PL_MSG_QUIT);
    EXPECT_EQ(m.window, 0u);
    EXPECT_EQ((int)m.wParam, 7);
    EXPECT_EQ(plWindowQueueLength(), 1);
    EXPECT_EQ(plDispatchMessage(&m), 0);   // a thread message has no procedure
}

TEST_F(WindowTest, TranslationMakesTheCharacterTheNextMessage)
{
    struct Case {
        plKey_t key;
        unsigned mods;
        unsigned ch;   // 0: no character message
    } cases[] = {
        {(plKey_t)'C', 0, 'c'},
        {(plKey_t)'C', PL_MOD_SHIFT, 'C'},
        {(plKey_t)'C', PL_MOD_CTRL, 3},
        {(plKey_t)'C', PL_MOD_ALT, 0},
        {(plKey_t)'1', PL_MOD_SHIFT, '!'},
        {(plKey_t)'1', PL_MOD_CTRL, 0},
        {PL_KEY_RETURN, 0, 13},
        {PL_KEY_F1, 0, 0},
        {PL_KEY_LEFT, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " mods " << c.mods);
        plWindowScriptKey(win, c.key, c.mods, 1);
        plMsg_t down;
        ASSERT_TRUE(plPeekMessage(&down));
        plWindowPost(win, PL_MSG_USER, 0, 0);   // already queued when the key is translated
        EXPECT_EQ(plTranslateMessage(&down), c.ch ? 1 : 0);
        plMsg_t m;
        ASSERT_TRUE(plPeekMessage(&m));
        if (c.ch) {
            EXPECT_EQ(m.message, (uint32_t)PL_MSG_CHAR);
            EXPECT_EQ(m.wParam, (uintptr_t)c.ch);
            EXPECT_EQ(m.window, win);
            ASSERT_TRUE(plPeekMessage(&m));
        }
        EXPECT_EQ(m.message, (uint32_t)PL_MSG_USER);
    }
    plMsg_t up = {win, PL_MSG_KEYUP, 'C', PL_KEYINFO('C', 0, 'c'), 0};
    EXPECT_EQ(plTranslateMessage(&up), 0);
}

TEST_F(WindowTest, ClosingDestroysAndDropsWhatWasQueuedForTheWindow)
{
    plWindow_t other = plWindowCreate("other", 10, 10, RecordProc);
    plWindowPost(win, PL_MSG_USER, 1, 0);
    plWindowPost(other, PL_MSG_USER, 2, 0);
    plWindowPost(win, PL_MSG_USER, 3, 0);
    g_seen.clear();
    plMsg_t stale = {win, PL_MSG_USER, 9, 0, 0};
    plWindowScriptClose(win);
    plMsg_t m;
    ASSERT_TRUE(plPeekMessage(&m));   // queued messages come first; the close waits for a pump
    plWindowDestroy(win);
    EXPECT_EQ(Messages(), std::vector<uint32_t>{PL_MSG_DESTROY});
    EXPECT_EQ(plWindowQueueLength(), 1);
    ASSERT_TRUE(plPeekMessage(&m));
    EXPECT_EQ(m.window, other);
    EXPECT_FALSE(plPeekMessage(&m));   // the scripted close for the dead window goes nowhere
    EXPECT_EQ(plDispatchMessage(&stale), 0);
    EXPECT_EQ(plWindowPost(win, PL_MSG_USER, 0, 0), 0);
    EXPECT_EQ(Messages(), std::vector<uint32_t>{PL_MSG_DESTROY});

    // The default procedure destroys on a close request.
    g_seen.clear();
    plWindowScriptClose(other);
    EXPECT_FALSE(plPeekMessage(&m));
    EXPECT_EQ(Messages(), (std::vector<uint32_t>{PL_MSG_CLOSE, PL_MSG_DESTROY}));
    EXPECT_FALSE(plWindowIsWindow(other));
}

TEST_F(WindowTest, ActivationMovesBetweenWindowsAndTheProgramActivatesOnce)
{
    plWindow_t other = plWindowCreate("other", 10, 10, RecordProc);
    g_seen.clear();
    plWindowScriptActivate(win, 1);
    plWindowScriptActivate(other, 1);
    plWindowScriptActivate(other, 0);
    plMsg_t m;
    EXPECT_FALSE(plPeekMessage(&m));
    std::vector<std::string> got;
    for (const Seen &s : g_seen)
        got.push_back(std::string(s.window == win ? "w" : "o") +
                      (s.message == PL_MSG_ACTIVATE ? "act" : "app") + std::to_string(s.wParam));
    EXPECT_EQ(got, (std::vector<std::string>{"wact1", "wapp1", "oapp1", "wact0", "oact1", "oact0",
                                             "wapp0", "oapp0"}));
}

TEST_F(WindowTest, PresentedPixelsAreClippedAndKeptAcrossResize)
{
    uint32_t px[3 * 2] = {0xff000001, 0xff000002, 0xff000003, 0xff000004, 0xff000005, 0xff000006};
    ASSERT_TRUE(plWindowPresent(win, px, 3, 2, 3 * 4, 62, 47));   // only 2 x 1 of it fits
    uint32_t v;
    ASSERT_TRUE(plWindowReadPixel(win, 62, 47, &v));
    EXPECT_EQ(v, 1u);   // alpha byte dropped
    ASSERT_TRUE(plWindowReadPixel(win, 63, 47, &v));
    EXPECT_EQ(v, 2u);
    EXPECT_FALSE(plWindowReadPixel(win, 64, 47, &v));
    EXPECT_FALSE(plWindowReadPixel(win, 0, 0, &v));   // never presented there
    EXPECT_FALSE(plWindowPresent(win, px, 3, 2, 8, 0, 0));   // pitch shorter than a row
    ASSERT_TRUE(plWindowPresent(win, px, 3, 2, 3 * 4, -1, -1));
    ASSERT_TRUE(plWindowReadPixel(win, 0, 0, &v));
    EXPECT_EQ(v, 5u);

    plWindowScriptSize(win, 100, 100);
    plMsg_t m;
    plPeekMessage(&m);
    ASSERT_TRUE(plWindowReadPixel(win, 63, 47, &v));
    EXPECT_EQ(v, 2u);
    plWindowScriptSize(win, 10, 10);
    plPeekMessage(&m);
    EXPECT_FALSE(plWindowReadPixel(win, 63, 47, &v));
    ASSERT_TRUE(plWindowReadPixel(win, 0, 0, &v));
    EXPECT_EQ(v, 5u);
}

TEST(KeyNames, NamesGiveTheirKeys)
{
    struct Case {
        const char *name;
        int key;
    } cases[] = {
        {"a", 'A'},           {"Z", 'Z'},          {"7", '7'},
        {"F7", PL_KEY_F1 + 6}, {"f24", PL_KEY_F24}, {"F25", PL_KEY_NONE},
        {"F0", PL_KEY_NONE},  {"pageup", PL_KEY_PAGEUP}, {"Pad5", PL_KEY_PAD0 + 5},
        {"Grave", PL_KEY_GRAVE}, {"`", PL_KEY_NONE}, {"", PL_KEY_NONE},
        {"Foo", PL_KEY_NONE},
    };
    for (const Case &c : cases)
        EXPECT_EQ((int)plKeyFromName(c.name), c.key) << c.name;
    EXPECT_EQ((int)plKeyFromName(nullptr), PL_KEY_NONE);
}

class AccelTest : public WindowTest {};

TEST_F(AccelTest, TheMainWindowTableTurnsChordsIntoCommands)
{
    plAccel_t *t = plAccelLoad(127);
    ASSERT_NE(t, nullptr) << plAccelLastError() << " in " << plResourceDir();
    EXPECT_EQ(plAccelCount(t), 19);
    struct Case {
        plKey_t key;
        unsigned mods;
        unsigned ch;
        unsigned command;   // 0: not an accelerator
    } cases[] = {
        {(plKey_t)'C', PL_MOD_CTRL, 'c', 40036},
        {(plKey_t)'V', PL_MOD_CTRL, 'v', 40038},
        {(plKey_t)(PL_KEY_F1 + 7), PL_MOD_CTRL, 0, 40040},
        {PL_KEY_GRAVE, PL_MOD_ALT, '`', 40046},
        {(plKey_t)'R', PL_MOD_ALT, 'r', 40059},
        {(plKey_t)'C', 0, 'c', 0},
        {(plKey_t)'C', PL_MOD_CTRL | PL_MOD_SHIFT, 'C', 0},
        {(plKey_t)'R', PL_MOD_ALT | PL_MOD_CTRL, 'r', 0},
        {(plKey_t)(PL_KEY_F1 + 7), 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " mods " << c.mods);
        g_seen.clear();
        plMsg_t m = {win, PL_MSG_KEYDOWN, (uintptr_t)c.key, PL_KEYINFO(c.key, c.mods, c.ch), 0};
        EXPECT_EQ(plTranslateAccelerator(win, t, &m), c.command ? 1 : 0);
        if (c.command) {
            ASSERT_EQ(g_seen.size(), 1u);
            EXPECT_EQ(g_seen[0].message, (uint32_t)PL_MSG_COMMAND);
            EXPECT_EQ(g_seen[0].wParam, (uintptr_t)(c.command | PL_CMD_ACCELERATOR));
        } else {
            EXPECT_TRUE(g_seen.empty());
        }
    }
    plMsg_t up = {win, PL_MSG_KEYUP, 'C', PL_KEYINFO('C', PL_MOD_CTRL, 'c'), 0};
    EXPECT_EQ(plTranslateAccelerator(win, t, &up), 0);
    plMsg_t down = {win, PL_MSG_KEYDOWN, 'C', PL_KEYINFO('C', PL_MOD_CTRL, 'c'), 0};
    EXPECT_EQ(plTranslateAccelerator(0, t, &down), 0);
    EXPECT_EQ(plTranslateAccelerator(win, nullptr, &down), 0);
    plAccelFree(t);
}

TEST_F(AccelTest, BadSourcesAreRefusedWithTheReason)
{
    ScratchDir dir;
    struct Case {
        const char *source;
        const char *error;   // part of the error text; null: loads
    } cases[] = {
        {"table 5\nCtrl+A 1\ntable 127\nAlt+'#' 2 # hash\n\nShift+Tab 65535\n", nullptr},
        {"table 127\nCtrl+Foo 1\n", ":2: unknown key \"Foo\""},
        {"table 127\nHyper+A 1\n", "unknown modifier \"Hyper\""},
        {"table 127\nCtrl+A 0\n", "bad command \"0\""},
        {"table 127\nCtrl+A 65536\n", "bad command"},
        {"table 127\nCtrl+A\n", "expected keys and a command"},
        {"table 127\nAlt+'ab' 1\n", "bad character"},
        {"table x\n", "bad table line"},
        {"table 126\nCtrl+A 1\n", "no accelerator table 127"},
        {"table 126\nCtrl+A 1\ntable 126\nCtrl+Foo 1\ntable 127\nCtrl+A 1\n", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        dir.write("acc.txt", c.source);
        plAccel_t *t = plAccelLoadFile(dir.file("acc.txt"), 127);
        if (!c.error) {
            ASSERT_NE(t, nullptr) << plAccelLastError();
            EXPECT_STREQ(plAccelLastError(), "");
        } else {
            EXPECT_EQ(t, nullptr);
            EXPECT_NE(std::string(plAccelLastError()).find(c.error), std::string::npos)
                << plAccelLastError();
        }
        plAccelFree(t);
    }
    EXPECT_EQ(plAccelLoadFile(dir.file("missing.txt"), 127), nullptr);
    EXPECT_NE(std::string(plAccelLastError()).find("cannot open"), std::string::npos);

    // The quoted '#' is a character chord, not a comment.
    dir.write("acc.txt", "table 127\nAlt+'#' 2 # hash\n");
    plAccel_t *t = plAccelLoadFile(dir.file("acc.txt"), 127);
    ASSERT_NE(t, nullptr);
    plMsg_t m = {win, PL_MSG_KEYDOWN, '3', PL_KEYINFO('3', PL_MOD_ALT | PL_MOD_SHIFT, '#'), 0};
    g_seen.clear();
    EXPECT_EQ(plTranslateAccelerator(win, t, &m), 1);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(PL_CMD_ID(g_seen[0].wParam), 2u);
    plAccelFree(t);
}

}   // namespace

namespace {

TEST_F(WindowTest, HiddenPointerKeepsTheCursorSetMeanwhile)
{
    EXPECT_EQ(plWindowCursorShown(win), 1);
    EXPECT_EQ(plWindowShowCursor(win, 0), 1);
    EXPECT_EQ(plWindowCursorShown(win), 0);
    EXPECT_EQ(plWindowSetCursor(win, PL_CURSOR_HAND), 1);
    EXPECT_EQ(plWindowCursorShown(win), 0);
    EXPECT_EQ(plWindowGetCursor(win), PL_CURSOR_HAND);
    EXPECT_EQ(plWindowShowCursor(win, 1), 1);
    EXPECT_EQ(plWindowCursorShown(win), 1);
    EXPECT_EQ(plWindowGetCursor(win), PL_CURSOR_HAND);
    EXPECT_EQ(plWindowShowCursor(win + 1000, 0), 0);
}

}   // namespace

// Milliseconds a call took on the steady clock.
template <typename F> static double s_msOf(F f)
{
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// A wait that nothing of the test's own should end. An event of the toolkit's may end it early (the
// window manager or another test's window on a shared X server): that is allowed, so the wait is
// tried again, at most five times. Its result and milliseconds at the last try.
static int s_quietWait(uint32_t timeoutMs, double *ms)
{
    int r = -1;
    for (int tries = 0; tries < 5; ++tries) {
        *ms = s_msOf([&] { r = plWindowWait(timeoutMs); });
        plMsg_t m;
        while (plPeekMessage(&m)) {
        }
        if (r == 0)
            break;
    }
    return r;
}

TEST_F(WindowTest, WaitRestsUntilItsTimeOutOrWhatComesFirst)
{
    // Nothing comes: the whole time-out, then 0 (the upper bound only guards against a hang on a
    // loaded machine).
    int r = -1;
    double ms = 0;
    r = s_quietWait(40, &ms);
    EXPECT_EQ(r, 0);
    EXPECT_GE(ms, 39.0);
    EXPECT_LT(ms, ytBoundMs(1000));

    // A message queued already, or a wake-up asked for before the wait: back at once.
    ASSERT_TRUE(plWindowPost(win, PL_MSG_USER, 1, 0));
    ms = s_msOf([&] { r = plWindowWait(5000); });
    EXPECT_EQ(r, 1);
    EXPECT_LT(ms, ytBoundMs(1000));
    plMsg_t m;
    ASSERT_TRUE(plPeekMessage(&m));
    plWindowWake();
    ms = s_msOf([&] { r = plWindowWait(5000); });
    EXPECT_EQ(r, 1);
    EXPECT_LT(ms, ytBoundMs(1000));
    r = s_quietWait(20, &ms);   // the wake-up was used up
    EXPECT_EQ(r, 0);
    EXPECT_GE(ms, 19.0);

    // From another thread while the wait is under way: a post, then a bare wake-up. A wait that
    // ended before the other thread set about it (a toolkit event came first) is taken again; the
    // wait it set about ends with 1 well before its time-out, whether the post or wake-up itself
    // ended it or came while it was ending.
    for (int post : {1, 0}) {
        std::atomic<bool> acting{false};
        std::thread other([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            acting = true;
            if (post)
                plWindowPost(win, PL_MSG_USER, 2, 0);
            else
                plWindowWake();
        });
        int waits = 0;
        do {
            ms = s_msOf([&] { r = plWindowWait(5000); });
        } while (!acting && ++waits < 20);
        other.join();
        EXPECT_EQ(r, 1) << post;
        EXPECT_LT(ms, ytBoundMs(2500)) << post;
        // The post stays queued until it is taken, among whatever the toolkit queued meanwhile.
        bool found = false;
        while (plPeekMessage(&m))
            if (m.message == PL_MSG_USER && m.wParam == 2u)
                found = true;
        EXPECT_EQ(found, post == 1) << post;
        plWindowWait(0);   // a wake-up that came just after the last wait ended is used up
    }

    // The manual clock never runs a time-out out by itself: the wait only looks.
    {
        ManualClock clock(0);
        ms = s_msOf([&] { r = plWindowWait(60000); });
        EXPECT_EQ(r, 0);
        EXPECT_LT(ms, ytBoundMs(1000));
    }
}

namespace {

// A write handed away: it takes its time, then fills the image with one colour.
struct AwayFill {
    uint32_t colour;
    int delayMs;
};

void s_awayFill(void *arg, uint32_t *rows, int width, int height)
{
    const AwayFill *a = (const AwayFill *)arg;
    std::this_thread::sleep_for(std::chrono::milliseconds(a->delayMs));
    std::fill(rows, rows + (size_t)width * height, a->colour);
}

}  // namespace

// Before its first frame a window's image is black all over, at whatever size it has by then;
// a frame counted shown without a write shows that black, and a resize keeps it where it fits.
TEST_F(WindowTest, AnImageNotYetWrittenIsBlackAtEverySize)
{
    plMsg_t m;
    uint32_t v = 1;
    for (bool shownFirst : {false, true}) {
        SCOPED_TRACE(shownFirst ? "counted shown first" : "untouched");
        plWindow_t w = plWindowCreate("fresh", 64, 48, RecordProc);
        ASSERT_NE(w, 0u);
        if (shownFirst)
            ASSERT_TRUE(plWindowImageShown(w));
        plWindowScriptSize(w, 80, 30);
        while (plPeekMessage(&m)) {
        }
        EXPECT_EQ(plWindowReadPixel(w, 63, 29, &v), shownFirst);   // shown black where it fitted
        if (shownFirst)
            EXPECT_EQ(v, 0u);
        EXPECT_FALSE(plWindowReadPixel(w, 64, 0, &v));   // the new part was never shown
        int iw = 0, ih = 0;
        const uint32_t *image = plWindowImagePixels(w, &iw, &ih);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(iw, 80);
        ASSERT_EQ(ih, 30);
        EXPECT_EQ(std::count(image, image + 80 * 30, 0xFF000000u), 80 * 30);
        uint32_t px = 0xFF00FF00u;
        ASSERT_TRUE(plWindowPresent(w, &px, 1, 1, 4, 79, 29));
        ASSERT_TRUE(plWindowReadPixel(w, 79, 29, &v));
        EXPECT_EQ(v, 0x00FF00u);
        EXPECT_EQ(plWindowReadPixel(w, 0, 0, &v), shownFirst);
        EXPECT_TRUE(plWindowDestroy(w));
    }
}

TEST_F(WindowTest, AnImageWrittenAwayIsWholeAtEveryUseAndItsEndWakesTheWait)
{
    // The main loop's rest ends when the write has run, and the frame is then there to read.
    uint64_t stamp = plWindowImageStamp(win);
    AwayFill first = {0x00ABCDEFu, 40};
    ASSERT_TRUE(plWindowImageWriteAway(win, s_awayFill, &first));
    EXPECT_GT(plWindowImageStamp(win), stamp);
    int r = -1;
    double ms = s_msOf([&] { r = plWindowWait(5000); });
    EXPECT_EQ(r, 1);
    EXPECT_LT(ms, 2500.0);
    uint32_t v = 0;
    ASSERT_TRUE(plWindowReadPixel(win, 63, 47, &v));
    EXPECT_EQ(v, 0xABCDEFu);

    // Every use of the image waits for a write under way: a read, a paint, a present, a resize.
    AwayFill second = {0x00123456u, 40};
    ASSERT_TRUE(plWindowImageWriteAway(win, s_awayFill, &second));
    ASSERT_TRUE(plWindowReadPixel(win, 0, 0, &v));
    EXPECT_EQ(v, 0x123456u);
    ASSERT_TRUE(plWindowImageWriteAway(win, s_awayFill, &first));
    uint32_t px = 0xFF000001u;
    ASSERT_TRUE(plWindowPresent(win, &px, 1, 1, 4, 0, 0));   // lands on the finished frame
    ASSERT_TRUE(plWindowReadPixel(win, 1, 0, &v));
    EXPECT_EQ(v, 0xABCDEFu);
    ASSERT_TRUE(plWindowReadPixel(win, 0, 0, &v));
    EXPECT_EQ(v, 1u);
    ASSERT_TRUE(plWindowImageWriteAway(win, s_awayFill, &second));
    plWindowScriptSize(win, 100, 100);
    plMsg_t m;
    plPeekMessage(&m);
    ASSERT_TRUE(plWindowReadPixel(win, 63, 47, &v));
    EXPECT_EQ(v, 0x123456u);

    // A window destroyed while its image is written away goes only once the write has run (the
    // sanitizer sees a write into the freed image otherwise).
    ASSERT_TRUE(plWindowImageWriteAway(win, s_awayFill, &first));
    EXPECT_TRUE(plWindowDestroy(win));
}
