// Window layer on GTK under a real X server: a posted message, a key press sent through the X
// server, and the toolkit's close request all reach the window procedure through the pump.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/window/plwindow.h"
#include "tests/support/ytestsupport.h"
#include "tests/support/ytxwindow.h"
#include "tests/support/ywindowpump.h"

// After the test framework: Xlib's macros would rename words of its headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// The toolkit keeps caches for the life of the process (fonts, themes, type system); they are not
// leaks of ours.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\n"
           "leak:libfontconfig.so\nleak:libpango\nleak:libcairo.so\nleak:libX11.so\n"
           "leak:libgio-2.0.so\nleak:libharfbuzz.so\nleak:libdbus-1.so\nleak:libatk-bridge\n";
}

namespace {

struct Seen {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};
std::vector<Seen> g_seen;

intptr_t Proc(plWindow_t w, uint32_t msg, uintptr_t wp, intptr_t lp)
{
    g_seen.push_back({msg, wp, lp});
    return plDefWindowProc(w, msg, wp, lp);
}

bool Saw(uint32_t message, uintptr_t wParam)
{
    for (const Seen &s : g_seen)
        if (s.message == message && s.wParam == wParam)
            return true;
    return false;
}

TEST(WindowGui, RealWindowTakesPostedKeyAndCloseThroughThePump)
{
    if (!plWindowInit(PL_WINDOW_GTK))
        GTEST_SKIP() << "no X display";
    plWindow_t win = plWindowCreate("Yaro test", 200, 150, Proc);
    ASSERT_NE(win, 0u);
    ASSERT_TRUE(plWindowShow(win, PL_SHOW_NORMAL));
    ASSERT_TRUE(PumpUntil([] { return Saw(PL_MSG_SIZE, PL_SIZE_RESTORED); }));
    int w = 0, h = 0;
    plWindowGetClientSize(win, &w, &h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 150);

    std::thread poster([win] { plWindowPost(win, PL_MSG_USER + 5, 42, 0); });
    poster.join();
    ASSERT_TRUE(PumpUntil([] { return Saw(PL_MSG_USER + 5, 42); }));

    ASSERT_TRUE(plWindowScriptKey(win, (plKey_t)'A', PL_MOD_SHIFT, 1));
    ASSERT_TRUE(plWindowScriptKey(win, (plKey_t)'A', PL_MOD_SHIFT, 0));
    ASSERT_TRUE(PumpUntil([] { return Saw(PL_MSG_KEYUP, 'A'); }));
    std::vector<uint32_t> keys;
    for (const Seen &s : g_seen)
        if (s.message == PL_MSG_KEYDOWN || s.message == PL_MSG_CHAR || s.message == PL_MSG_KEYUP) {
            keys.push_back(s.message);
            if (s.message == PL_MSG_KEYDOWN) {
                EXPECT_EQ(s.wParam, (uintptr_t)'A');
                EXPECT_EQ(PL_KEYMODS(s.lParam), PL_MOD_SHIFT);
                EXPECT_NE(PL_KEYCODE(s.lParam), 0u);   // the X server's key code
            }
            if (s.message == PL_MSG_CHAR) {
                EXPECT_EQ(s.wParam, (uintptr_t)'A');
            }
        }
    EXPECT_EQ(keys, (std::vector<uint32_t>{PL_MSG_KEYDOWN, PL_MSG_CHAR, PL_MSG_KEYUP}));

    // A frame presented into the window is what the window paints from. The draw a present asks
    // for shows that frame without asking the procedure to paint it again; a paint the system asks
    // for (here scripted) reaches the procedure once.
    std::vector<uint32_t> frame(200 * 150, 0x00336699);
    auto pumpFor = [](int ms) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        PumpUntil([&] { return std::chrono::steady_clock::now() > until; });
    };
    // The first paint of the mapped window (the system asks for it), then a while for any other.
    ASSERT_TRUE(PumpUntil([] { return Saw(PL_MSG_PAINT, 0); }));
    pumpFor(500);
    g_seen.clear();
    auto paints = [] {
        int n = 0;
        for (const Seen &s : g_seen)
            n += s.message == PL_MSG_PAINT;
        return n;
    };
    // Five presents, each drawn: none of them comes back as a paint (a present that did would make
    // five; a stray paint or two the system asks for on a loaded machine may come meanwhile).
    for (int i = 0; i < 5; i++) {
        ASSERT_TRUE(plWindowPresent(win, frame.data(), 200, 150, 200 * 4, 0, 0));
        pumpFor(150);
    }
    EXPECT_LT(paints(), 5);
    uint32_t px = 0;
    ASSERT_TRUE(plWindowReadPixel(win, 199, 149, &px));
    EXPECT_EQ(px, 0x00336699u);
    ASSERT_TRUE(plWindowScriptPaint(win));
    ASSERT_TRUE(PumpUntil([] { return Saw(PL_MSG_PAINT, 0); }));

    ASSERT_TRUE(plWindowScriptClose(win));
    ASSERT_TRUE(PumpUntil([win] { return !plWindowIsWindow(win); }));
    EXPECT_TRUE(Saw(PL_MSG_CLOSE, 0));
    EXPECT_EQ(g_seen.back().message, (uint32_t)PL_MSG_DESTROY);
    plWindowShutdown();
}

// The main loop's rest on the toolkit: it sleeps in the toolkit's poll, and a message posted from
// another thread, a wake-up or a key from the X server ends it long before its time-out.
TEST(WindowGui, WaitSleepsInTheToolkitUntilSomethingComes)
{
    if (!plWindowInit(PL_WINDOW_GTK))
        GTEST_SKIP() << "no X display";
    g_seen.clear();
    plWindow_t win = plWindowCreate("Yaro wait test", 120, 90, Proc);
    ASSERT_NE(win, 0u);
    ASSERT_TRUE(plWindowShow(win, PL_SHOW_NORMAL));
    ASSERT_TRUE(plWindowWaitShown(win, ytBoundMs(5000)));
    PumpUntil([] { return Saw(PL_MSG_PAINT, 0); });
    PumpPending();
    auto msOf = [](auto f) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    };

    // Nothing comes: the toolkit may have a source of its own due meanwhile, so the rests until the
    // time-out are summed; the process sleeps through them rather than spinning.
    std::clock_t cpu0 = std::clock();
    double rested = 0;
    while (rested < 300)
        rested += msOf([] { plWindowWait(50); });
    double cpuMs = 1000.0 * (double)(std::clock() - cpu0) / CLOCKS_PER_SEC;
    EXPECT_LT(cpuMs, rested / 4) << "the wait spun";

    struct Case {
        const char *what;
        int how;   // 0: post from a thread, 1: wake from a thread, 2: a key through the X server
    } cases[] = {{"post", 0}, {"wake", 1}, {"key", 2}};
    for (const Case &c : cases) {
        PumpPending();
        std::thread other([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            if (c.how == 0)
                plWindowPost(win, PL_MSG_USER + 7, 1, 0);
            else if (c.how == 1)
                plWindowWake();
        });
        if (c.how == 2) {
            ASSERT_TRUE(plWindowScriptKey(win, (plKey_t)'B', 0, 1));
        }
        double ms = 0;
        int r = 0;
        // A toolkit source of its own may end a rest early: rest again until it was ours.
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ytBoundMs(4000));
        bool came = false;
        while (!came && std::chrono::steady_clock::now() < until) {
            ms += msOf([&] { r = plWindowWait(10000); });
            came = c.how == 1 ? r == 1 : plWindowQueueLength() > 0;
        }
        other.join();
        EXPECT_TRUE(came) << c.what;
        EXPECT_LT(ms, ytBoundMs(4000)) << c.what;
    }
    PumpUntil([] { return Saw(PL_MSG_USER + 7, 1) && Saw(PL_MSG_KEYDOWN, 'B'); });
    EXPECT_TRUE(Saw(PL_MSG_USER + 7, 1));
    EXPECT_TRUE(Saw(PL_MSG_KEYDOWN, 'B'));
    plWindowScriptKey(win, (plKey_t)'B', 0, 0);
    PumpPending();
    plWindowDestroy(win);
    plWindowShutdown();
}

// Frame n of the in-place test: every pixel differs from its neighbours and from frame n - 1's.
uint32_t InPlacePixel(int n, int x, int y)
{
    return (uint32_t)((x * 3 + n * 17) & 0xFF) << 16 | (uint32_t)((y * 5 + n * 29) & 0xFF) << 8 |
           (uint32_t)((x + y + n * 41) & 0xFF);
}

// Which frame the X server shows in the window: n when every pixel is frame n's, -1 for pixels of
// no single frame (a torn frame), -2 when the window cannot be read.
int ShownFrame(Display *d, unsigned long xw, int w, int h, int first, int last)
{
    XImage *img = XGetImage(d, xw, 0, 0, w, h, AllPlanes, ZPixmap);
    if (!img)
        return -2;
    int found = -1;
    for (int n = first; n <= last && found < 0; n++) {
        bool all = true;
        for (int y = 0; y < h && all; y++)
            for (int x = 0; x < w && all; x++)
                all = (XGetPixel(img, x, y) & 0xFFFFFF) == InPlacePixel(n, x, y);
        if (all)
            found = n;
    }
    XDestroyImage(img);
    return found;
}

// A window of the layer, shown, and the same window as the X server knows it (found by its title
// among this process's windows), for tests that look at what reaches the screen.
struct ShownWindow {
    plWindow_t win = 0;
    Display *d = nullptr;
    unsigned long xw = 0;
};

void OpenShown(const char *title, int w, int h, ShownWindow *s)
{
    g_seen.clear();
    s->win = plWindowCreate(title, w, h, Proc);
    ASSERT_NE(s->win, 0u);
    ASSERT_TRUE(plWindowShow(s->win, PL_SHOW_NORMAL));
    ASSERT_TRUE(plWindowWaitShown(s->win, ytBoundMs(5000)));
    s->d = ytXOpen(nullptr);
    ASSERT_NE(s->d, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return (s->xw = ytFindWindow(s->d, DefaultRootWindow(s->d), title, getpid())); }));
}

// A frame written away on the window layer's writer, slowly: half of it, a pause, the rest.
void s_WriteAwaySlowly(void *arg, uint32_t *rows, int w, int h)
{
    int n = *(const int *)arg;
    for (int y = 0; y < h; y++) {
        if (y == h / 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        for (int x = 0; x < w; x++)
            rows[(size_t)y * w + x] = InPlacePixel(n, x, y);
    }
}

// Frames written in place into a real window's image reach the X server whole and in order: each
// look at the screen while frames follow one another finds the frame last shown or the one before
// it, pixel for pixel, never a mix of two or an older one; also after the window was resized.
// Every other frame is written off the main thread while the toolkit runs.
TEST(WindowGui, FramesWrittenInPlaceReachTheScreenWholeAndInOrder)
{
    if (!plWindowInit(PL_WINDOW_GTK))
        GTEST_SKIP() << "no X display";
    ShownWindow s;
    ASSERT_NO_FATAL_FAILURE(OpenShown("Yaro in place", 160, 120, &s));
    plWindow_t win = s.win;
    Display *d = s.d;
    const unsigned long xw = s.xw;

    int awayFrame = 0;
    auto show = [&](int n) {
        if (n % 2 == 0) {
            plWindowImageSettle(win);   // the last job is done with its argument
            awayFrame = n;
            ASSERT_TRUE(plWindowImageWriteAway(win, s_WriteAwaySlowly, &awayFrame));
            return;
        }
        int w = 0, h = 0;
        uint32_t *rows = plWindowImageRows(win, &w, &h);
        ASSERT_NE(rows, nullptr);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                rows[(size_t)y * w + x] = InPlacePixel(n, x, y);
        ASSERT_TRUE(plWindowImageShown(win));
    };
    auto run = [&](int first, int last, int w, int h) {
        for (int n = first; n <= last; n++) {
            show(n);
            int seen = -3;
            // Looks while the toolkit draws: frame n - 1 until frame n is there (before the
            // first frame of a run, whatever the window showed).
            bool reached = PumpUntil([&] {
                seen = ShownFrame(d, xw, w, h, std::max(first, n - 1), n);
                return seen == n || (n > first && seen != n - 1);
            });
            ASSERT_TRUE(reached) << "frame " << n << " never shown";
            ASSERT_EQ(seen, n) << "frame " << n << ": the window showed a torn or older frame";
        }
    };
    run(1, 12, 160, 120);

    ASSERT_TRUE(plWindowScriptSize(win, 200, 90));
    ASSERT_TRUE(PumpUntil([&] {
        int w = 0, h = 0;
        plWindowGetClientSize(win, &w, &h);
        return w == 200 && h == 90;
    }));
    run(20, 26, 200, 90);
    uint32_t px = 0;
    ASSERT_TRUE(plWindowReadPixel(win, 199, 89, &px));
    EXPECT_EQ(px, InPlacePixel(26, 199, 89));

    ytXClose(d);
    plWindowDestroy(win);
    plWindowShutdown();
}

// A window shown before anything was written into it stands black on the screen, as its image is;
// the first frame written then replaces the black whole.
TEST(WindowGui, AWindowShownBeforeItsFirstFrameIsBlack)
{
    if (!plWindowInit(PL_WINDOW_GTK))
        GTEST_SKIP() << "no X display";
    ShownWindow s;
    ASSERT_NO_FATAL_FAILURE(OpenShown("Yaro blank", 120, 80, &s));
    plWindow_t win = s.win;
    Display *d = s.d;
    const unsigned long xw = s.xw;
    XImage *img = XGetImage(d, xw, 0, 0, 120, 80, AllPlanes, ZPixmap);
    ASSERT_NE(img, nullptr);
    int lit = 0;
    for (int y = 0; y < 80; y++)
        for (int x = 0; x < 120; x++)
            lit += (XGetPixel(img, x, y) & 0xFFFFFF) != 0;
    XDestroyImage(img);
    EXPECT_EQ(lit, 0);

    int w = 0, h = 0;
    uint32_t *rows = plWindowImageRows(win, &w, &h);
    ASSERT_NE(rows, nullptr);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            rows[(size_t)y * w + x] = InPlacePixel(3, x, y);
    ASSERT_TRUE(plWindowImageShown(win));
    ASSERT_TRUE(PumpUntil([&] { return ShownFrame(d, xw, 120, 80, 3, 3) == 3; }));

    ytXClose(d);
    plWindowDestroy(win);
    plWindowShutdown();
}

// The first frame a shown window gets is the one on the screen and in its image, pixel for pixel:
// a part presented shows where it was put and black around it, and nothing else counts as
// painted; also when the window was resized before that first frame.
TEST(WindowGui, TheFirstFramePresentedIsTheOneShown)
{
    if (!plWindowInit(PL_WINDOW_GTK))
        GTEST_SKIP() << "no X display";
    struct Case {
        bool resizedFirst;
        int w, h;
    } cases[] = {{false, 120, 80}, {true, 150, 70}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.resizedFirst ? "resized before its first frame" : "as made");
        ShownWindow s;
        ASSERT_NO_FATAL_FAILURE(OpenShown(c.resizedFirst ? "Yaro first resized" : "Yaro first", 120, 80, &s));
        if (c.resizedFirst) {
            ASSERT_TRUE(plWindowScriptSize(s.win, c.w, c.h));
            ASSERT_TRUE(PumpUntil([&] {
                int w = 0, h = 0;
                plWindowGetClientSize(s.win, &w, &h);
                return w == c.w && h == c.h;
            }));
        }
        // Frame 5's pixels in a 40 x 30 part at (30, 20), sticking out of no edge.
        const int px = 30, py = 20, pw = 40, ph = 30;
        std::vector<uint32_t> part((size_t)pw * ph);
        for (int y = 0; y < ph; y++)
            for (int x = 0; x < pw; x++)
                part[(size_t)y * pw + x] = InPlacePixel(5, px + x, py + y);
        ASSERT_TRUE(plWindowPresent(s.win, part.data(), pw, ph, pw * 4, px, py));
        auto expected = [&](int x, int y) {
            bool in = x >= px && x < px + pw && y >= py && y < py + ph;
            return in ? InPlacePixel(5, x, y) : 0u;
        };
        auto screenIsFrame = [&] {
            XImage *img = XGetImage(s.d, s.xw, 0, 0, c.w, c.h, AllPlanes, ZPixmap);
            if (!img)
                return false;
            bool all = true;
            for (int y = 0; y < c.h && all; y++)
                for (int x = 0; x < c.w && all; x++)
                    all = (XGetPixel(img, x, y) & 0xFFFFFF) == expected(x, y);
            XDestroyImage(img);
            return all;
        };
        EXPECT_TRUE(PumpUntil(screenIsFrame));

        int w = 0, h = 0;
        const uint32_t *image = plWindowImagePixels(s.win, &w, &h);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(w, c.w);
        ASSERT_EQ(h, c.h);
        int wrong = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                wrong += image[(size_t)y * w + x] != (expected(x, y) | 0xFF000000u);
        EXPECT_EQ(wrong, 0);
        uint32_t pixel = 0;
        EXPECT_FALSE(plWindowReadPixel(s.win, px - 1, py, &pixel));
        EXPECT_FALSE(plWindowReadPixel(s.win, c.w - 1, c.h - 1, &pixel));
        ASSERT_TRUE(plWindowReadPixel(s.win, px + pw - 1, py + ph - 1, &pixel));
        EXPECT_EQ(pixel, InPlacePixel(5, px + pw - 1, py + ph - 1));

        ytXClose(s.d);
        plWindowDestroy(s.win);
    }
    plWindowShutdown();
}

// A window that another one covers keeps its frame with the X server: a look at it finds its own
// frame, not the covering window's pixels (on a shared display, another program's window may stand
// over it at any time, and nothing may depend on a redraw after it moves away).
TEST(WindowGui, ACoveredWindowStillShowsItsOwnFrame)
{
    if (!plWindowInit(PL_WINDOW_GTK))
        GTEST_SKIP() << "no X display";
    Display *d = ytXOpen(nullptr);
    ASSERT_NE(d, nullptr);
    plWindow_t under = plWindowCreate("Yaro under", 160, 120, Proc);
    plWindow_t over = plWindowCreate("Yaro over", 160, 120, Proc);
    ASSERT_NE(under, 0u);
    ASSERT_NE(over, 0u);
    unsigned long xUnder = 0, xOver = 0;
    auto frame = [](plWindow_t win, int n) {
        int w = 0, h = 0;
        uint32_t *rows = plWindowImageRows(win, &w, &h);
        if (!rows)
            return false;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                rows[(size_t)y * w + x] = InPlacePixel(n, x, y);
        return plWindowImageShown(win) != 0;
    };
    ASSERT_TRUE(plWindowPlace(under, 30, 40, 160, 120));
    ASSERT_TRUE(plWindowShow(under, PL_SHOW_NORMAL));
    ASSERT_TRUE(plWindowWaitShown(under, ytBoundMs(5000)));
    ASSERT_TRUE(PumpUntil([&] { return (xUnder = ytFindWindow(d, DefaultRootWindow(d), "Yaro under", getpid())); }));
    ASSERT_TRUE(frame(under, 3));
    ASSERT_TRUE(PumpUntil([&] { return ShownFrame(d, xUnder, 160, 120, 3, 3) == 3; }));

    ASSERT_TRUE(plWindowPlace(over, 30, 40, 160, 120));
    ASSERT_TRUE(plWindowShow(over, PL_SHOW_NORMAL));
    ASSERT_TRUE(plWindowWaitShown(over, ytBoundMs(5000)));
    ASSERT_TRUE(PumpUntil([&] { return (xOver = ytFindWindow(d, DefaultRootWindow(d), "Yaro over", getpid())); }));
    ASSERT_TRUE(frame(over, 9));
    ASSERT_TRUE(PumpUntil([&] { return ShownFrame(d, xOver, 160, 120, 9, 9) == 9; }));
    // The covering window stands where the covered one does, above it (other programs' windows on a
    // shared display may stand above both).
    int ux = 0, uy = 0, ox = 0, oy = 0;
    ASSERT_TRUE(plWindowGetClientOrigin(under, &ux, &uy));
    ASSERT_TRUE(plWindowGetClientOrigin(over, &ox, &oy));
    EXPECT_EQ(ox, ux);
    EXPECT_EQ(oy, uy);
    auto topOf = [&](Window w) {   // the root's child that holds w (a window manager's frame)
        for (;;) {
            Window root = 0, parent = 0, *kids = nullptr;
            unsigned int n = 0;
            if (!XQueryTree(d, w, &root, &parent, &kids, &n))
                return w;
            if (kids)
                XFree(kids);
            if (!parent || parent == root)
                return w;
            w = parent;
        }
    };
    const Window topUnder = topOf(xUnder), topOver = topOf(xOver);
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned int count = 0;
    ASSERT_TRUE(XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &count));
    int atUnder = -1, atOver = -1;   // bottom to top
    for (unsigned int i = 0; i < count; i++) {
        atUnder = kids[i] == topUnder ? (int)i : atUnder;
        atOver = kids[i] == topOver ? (int)i : atOver;
    }
    if (kids)
        XFree(kids);
    ASSERT_GE(atUnder, 0);
    EXPECT_GT(atOver, atUnder);

    EXPECT_EQ(ShownFrame(d, xUnder, 160, 120, 3, 3), 3) << "the covered window read back as another's pixels";

    ytXClose(d);
    plWindowDestroy(over);
    plWindowDestroy(under);
    plWindowShutdown();
}

// When the toolkit finds no display the start says why on the error output (the toolkit itself says
// nothing). In a process of its own each: the toolkit starts once a process.
TEST(WindowGui, AToolkitThatCannotStartSaysWhy)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A display number no server here listens on.
    std::string none;
    for (int n = 4000; n < 4100 && none.empty(); n++)
        if (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) != 0)
            none = ":" + std::to_string(n);
    ASSERT_FALSE(none.empty());
    const struct {
        const char *display;   // null: unset
        const char *said;
    } cases[] = {
        {nullptr, "plWindowGtkStart: the toolkit cannot start: DISPLAY is not set\n"},
        {"no display", "plWindowGtkStart: the toolkit cannot start: display \"no display\": not a display name\n"},
        {none.c_str(), "plWindowGtkStart: the toolkit cannot start: display \".*\": cannot connect \\(.+\\)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.display ? c.display : "unset");
        EXPECT_EXIT(
            {
                if (c.display)
                    setenv("DISPLAY", c.display, 1);
                else
                    unsetenv("DISPLAY");
                _exit(plWindowInit(PL_WINDOW_GTK) ? 1 : 0);
            },
            ::testing::ExitedWithCode(0), c.said);
    }
}

}   // namespace
