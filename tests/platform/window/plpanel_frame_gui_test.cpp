// Panels with a window manager's frame around them: an X server of the test's own (Xvfb), bare, with
// openbox managing it as a desktop user runs the client, or with a manager that reports a window's
// frame only after the window is on the screen (the test stands in for it: it announces itself and
// sets _NET_FRAME_EXTENTS on each panel once that is mapped, as such a manager does). A panel the
// program places wholly on the screen comes to lie there with its frame too, moved no further than
// that takes; one that fits with its frame stays where it was put; one placed partly off the screen
// on purpose stays there. The test reads the panels' X windows and their frames through a
// connection of its own. A top-level window's owner reads its outer place anew when the manager
// reports the frame only after the window came to rest (as openbox may, restoring a maximised one).
//
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/plpanel.h"
#include "platform/window/plwindow.h"
#include "tests/support/ytestsupport.h"
#include "tests/support/ytxwindow.h"
#include "tests/support/ywindowpump.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// An unusual size, so that a toolkit already started on another display in this process shows.
const int SCREEN_W = 1200, SCREEN_H = 900;

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

std::ostream &operator<<(std::ostream &o, const Rect &r)
{
    return o << r.x << "," << r.y << " " << r.w << "x" << r.h;
}

// Ends a child process of this test and collects it.
void Stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status;
    for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

// A child process with its output thrown away, ended with the test.
pid_t Spawn(const std::vector<std::string> &args, const std::vector<std::string> &env)
{
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
    }
    std::vector<char *> argv, envp;
    for (const std::string &a : args)
        argv.push_back((char *)a.c_str());
    argv.push_back(nullptr);
    for (const std::string &e : env)
        envp.push_back((char *)e.c_str());
    envp.push_back(nullptr);
    execve(argv[0], argv.data(), env.empty() ? environ : envp.data());
    _exit(127);
}

// A 32-bit property of a window as longs, or nothing.
std::vector<long> LongProperty(Display *d, Window w, const char *name, Atom type)
{
    std::vector<long> out;
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 16, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data && format == 32)
        for (unsigned long i = 0; i < count; i++)
            out.push_back(((long *)data)[i]);
    if (data)
        XFree(data);
    return out;
}

enum Manager { BARE, OPENBOX, LATE_FRAME };

// The frame the stand-in manager reports (left, right, top, bottom), as openbox's is.
const long LATE_EXTENTS[4] = {1, 1, 20, 5};

// The test's X server, the manager asked for, and the window layer started on it.
struct Desk {
    pid_t server = -1, manager = -1;
    std::string name, wmHome;
    Display *dpy = nullptr;
    Window check = 0;   // the stand-in manager's check window
    std::string skip;   // why the test cannot run here

    explicit Desk(Manager kind)
    {
        int fds[2];
        if (pipe(fds) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        const std::string screen = std::to_string(SCREEN_W) + "x" + std::to_string(SCREEN_H) + "x24";
        server = Spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-noreset",
                        "-nolisten", "tcp"},
                       {});
        close(fds[1]);
        if (server < 0) {
            close(fds[0]);
            skip = "cannot start Xvfb";
            return;
        }
        // The server writes its display number once it listens.
        std::string number;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ytBoundMs(30000));
        while (std::chrono::steady_clock::now() < until) {
            struct pollfd p = {fds[0], POLLIN, 0};
            if (poll(&p, 1, 200) <= 0)
                continue;
            char c;
            if (read(fds[0], &c, 1) <= 0 || c == '\n')
                break;
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            skip = "Xvfb did not start";
            return;
        }
        name = ":" + number;
        dpy = ytXOpen(name.c_str());
        if (!dpy) {
            ADD_FAILURE() << "cannot open " << name;
            return;
        }
        if (kind == OPENBOX && !StartManager())
            return;
        if (kind == LATE_FRAME)
            StandIn();
        setenv("DISPLAY", name.c_str(), 1);
        if (!plWindowInit(PL_WINDOW_GTK)) {
            ADD_FAILURE() << "the window layer does not start on " << name;
            return;
        }
        plDisplayInfo_t info;
        if (!plDisplayGetInfo(&info) || info.width != SCREEN_W || info.height != SCREEN_H)
            skip = "the toolkit runs on another display in this process (run this test on its own)";
    }

    bool StartManager()
    {
        char tmpl[] = "/tmp/yaro-plpanel-wm-XXXXXX";
        if (!mkdtemp(tmpl)) {
            ADD_FAILURE() << "no temporary folder";
            return false;
        }
        wmHome = tmpl;
        // Its own HOME and configuration folder: the packaged defaults, never a user's settings.
        manager = Spawn({"/usr/bin/openbox", "--sm-disable"},
                        {"DISPLAY=" + name, "HOME=" + wmHome, "XDG_CONFIG_HOME=" + wmHome, "XDG_CACHE_HOME=" + wmHome,
                         "PATH=/usr/bin:/bin"});
        if (manager < 0) {
            ADD_FAILURE() << "cannot start openbox";
            return false;
        }
        // Up once the root window names the manager's check window and that window names itself.
        const Window root = DefaultRootWindow(dpy);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ytBoundMs(30000));
        while (std::chrono::steady_clock::now() < until) {
            std::vector<long> check = LongProperty(dpy, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
            if (!check.empty() && LongProperty(dpy, (Window)check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) == check)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "openbox did not start on " << name;
        return false;
    }

    // Announces a manager that reports frames (_NET_SUPPORTING_WM_CHECK, _NET_SUPPORTED) before the
    // toolkit starts; the test then reports each panel's frame itself.
    void StandIn()
    {
        const Window root = DefaultRootWindow(dpy);
        check = XCreateSimpleWindow(dpy, root, -10, -10, 1, 1, 0, 0, 0);
        for (Window w : {root, check})
            XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW, 32,
                            PropModeReplace, (unsigned char *)&check, 1);
        Atom supported[] = {XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False),
                            XInternAtom(dpy, "_NET_FRAME_EXTENTS", False)};
        XChangeProperty(dpy, root, XInternAtom(dpy, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                        (unsigned char *)supported, 2);
        XSync(dpy, False);
    }

    // As the stand-in manager: the window's frame, once it is on the screen.
    void ReportFrame(Window w)
    {
        long extents[4];
        std::copy(LATE_EXTENTS, LATE_EXTENTS + 4, extents);
        XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32, PropModeReplace,
                        (unsigned char *)extents, 4);
        XSync(dpy, False);
    }

    bool Viewable(Window w)
    {
        XWindowAttributes a;
        return XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable;
    }

    ~Desk()
    {
        plWindowShutdown();
        if (dpy)
            ytXClose(dpy);
        Stop(manager);
        Stop(server);
        if (!wmHome.empty())
            system(("rm -rf '" + wmHome + "'").c_str());
    }

    bool ok() const { return dpy && skip.empty() && !::testing::Test::HasFailure(); }

    // The panel's X window, found by its title among this process's windows.
    Window Find(const char *title) { return (Window)ytFindWindow(dpy, DefaultRootWindow(dpy), title, getpid()); }

    // The window's own rectangle on the screen, and its frame: grown by what the manager reports.
    bool Inside(Window w, Rect *r)
    {
        Window root, child;
        unsigned width, height, border, depth;
        int x, y;
        if (!XGetGeometry(dpy, w, &root, &x, &y, &width, &height, &border, &depth) ||
            !XTranslateCoordinates(dpy, w, root, 0, 0, &r->x, &r->y, &child))
            return false;
        r->w = (int)width;
        r->h = (int)height;
        return true;
    }
    bool Frame(Window w, Rect *r)
    {
        if (!Inside(w, r))
            return false;
        std::vector<long> e = LongProperty(dpy, w, "_NET_FRAME_EXTENTS", XA_CARDINAL);   // left, right, top, bottom
        if (e.size() == 4) {
            r->x -= (int)e[0];
            r->y -= (int)e[2];
            r->w += (int)(e[0] + e[1]);
            r->h += (int)(e[2] + e[3]);
        }
        return true;
    }
};

int Ignore(void *, int, int event, int, int)
{
    return event == PL_PANEL_CHAR;
}

bool OnScreen(const Rect &r)
{
    return r.x >= 0 && r.y >= 0 && r.x + r.w <= SCREEN_W && r.y + r.h <= SCREEN_H;
}

class PanelFrame : public ::testing::TestWithParam<Manager>
{
};

INSTANTIATE_TEST_SUITE_P(PanelGui, PanelFrame, ::testing::Values(BARE, OPENBOX, LATE_FRAME),
                         [](const ::testing::TestParamInfo<Manager> &p) {
                             return p.param == OPENBOX ? "UnderOpenbox" : p.param == LATE_FRAME ? "FrameReportedLate" : "Bare";
                         });

// Each panel is placed (left, top, width, height; negative left and top count from the screen's
// right and bottom edges) and then shown; or shown first (elsewhere) and placed at once, before a
// window manager has framed it; or placed once it is on the screen with its frame.
enum Order { PLACE_THEN_SHOW, SHOW_THEN_PLACE, PLACE_WHEN_FRAMED };

struct Case {
    const char *title;
    int left, top, width, height;
    Order order;
    enum { KEPT_ON_SCREEN, LEFT_WHERE_PUT } expect;
};

const Case CASES[] = {
    // The chat window's default place: 250 high, its bottom on the screen's bottom edge.
    {"Bottom", 100, -250, 375, 250, PLACE_THEN_SHOW, Case::KEPT_ON_SCREEN},
    // The friends window's: its right side on the screen's right edge.
    {"Right", -200, 100, 200, 400, PLACE_THEN_SHOW, Case::KEPT_ON_SCREEN},
    {"Corner", -300, -200, 300, 200, PLACE_THEN_SHOW, Case::KEPT_ON_SCREEN},
    {"BottomAsShown", 300, -150, 300, 150, SHOW_THEN_PLACE, Case::KEPT_ON_SCREEN},
    {"RightAsShown", -200, 300, 200, 300, SHOW_THEN_PLACE, Case::KEPT_ON_SCREEN},
    {"BottomWhenFramed", 300, -150, 300, 150, PLACE_WHEN_FRAMED, Case::KEPT_ON_SCREEN},
    // Fits with any frame: stays.
    {"Inside", 200, 150, 300, 200, PLACE_THEN_SHOW, Case::KEPT_ON_SCREEN},
    {"InsideAsShown", 250, 200, 300, 200, SHOW_THEN_PLACE, Case::KEPT_ON_SCREEN},
    // Partly off the screen on purpose (a stored place, a window kept out of the way): stays.
    {"PartlyOff", -100, -50, 300, 200, PLACE_THEN_SHOW, Case::LEFT_WHERE_PUT},
};

TEST_P(PanelFrame, APanelPlacedOnTheScreenLiesThereWithItsFrame)
{
    const Manager kind = GetParam();
    Desk desk(kind);
    if (!desk.skip.empty())
        GTEST_SKIP() << desk.skip;
    ASSERT_TRUE(desk.ok());
    for (const Case &c : CASES) {
        SCOPED_TRACE(c.title);
        if (c.expect == Case::LEFT_WHERE_PUT && kind == OPENBOX)
            continue;   // the manager may pull it in as it takes the window on
        const int left = c.left < 0 ? SCREEN_W + c.left : c.left, top = c.top < 0 ? SCREEN_H + c.top : c.top;
        plPanel_t panel = plPanelCreate(c.title, c.width, c.height, 0, Ignore, nullptr);
        ASSERT_NE(panel, 0u);
        if (c.order != PLACE_THEN_SHOW) {
            plPanelPlace(panel, 50, 50, 50 + c.width, 50 + c.height);
            plPanelShow(panel, 1);
        }
        Window w = 0;
        Rect inside, frame;
        // The stand-in manager reports the frame of a window on the screen.
        auto reportFrame = [&] {
            ASSERT_TRUE(PumpUntil([&] { return (w = desk.Find(c.title)) && desk.Viewable(w); }));
            desk.ReportFrame(w);
        };
        if (c.order == PLACE_WHEN_FRAMED) {
            // On the screen, framed, before it is placed again.
            if (kind == LATE_FRAME)
                reportFrame();
            ASSERT_TRUE(PumpUntil([&] {
                return (w = desk.Find(c.title)) && desk.Inside(w, &inside) && inside.w == c.width &&
                       (kind == BARE || !LongProperty(desk.dpy, w, "_NET_FRAME_EXTENTS", XA_CARDINAL).empty());
            }));
        }
        plPanelPlace(panel, left, top, left + c.width, top + c.height);
        if (c.order == PLACE_THEN_SHOW)
            plPanelShow(panel, 1);
        if (kind == LATE_FRAME && c.order != PLACE_WHEN_FRAMED)
            reportFrame();
        ASSERT_TRUE(PumpUntil([&] { return (w = desk.Find(c.title)) != 0; }));
        std::vector<long> extents = {0, 0, 0, 0};   // left, right, top, bottom
        if (kind == LATE_FRAME)
            extents.assign(LATE_EXTENTS, LATE_EXTENTS + 4);
        if (kind == OPENBOX) {
            ASSERT_TRUE(PumpUntil([&] {
                return (extents = LongProperty(desk.dpy, w, "_NET_FRAME_EXTENTS", XA_CARDINAL)).size() == 4 &&
                       extents[2] > 0;
            }));
        }
        const int fw = c.width + (int)(extents[0] + extents[1]), fh = c.height + (int)(extents[2] + extents[3]);

        if (kind == LATE_FRAME) {
            // Placing sets the window itself where no manager takes the request: it comes to rest
            // on the screen with its frame, where it was put when that frame fits there, and
            // otherwise moved by no more than the frame adds.
            const bool fits = left - extents[0] >= 0 && top - extents[2] >= 0 &&
                              left + c.width + extents[1] <= SCREEN_W && top + c.height + extents[3] <= SCREEN_H;
            const bool rest = PumpUntil([&] {
                if (!desk.Frame(w, &frame) || !desk.Inside(w, &inside))
                    return false;
                if (c.expect == Case::LEFT_WHERE_PUT || fits)
                    return inside.x == left && inside.y == top;
                return OnScreen(frame) && std::abs(inside.x - left) <= fw - c.width &&
                       std::abs(inside.y - top) <= fh - c.height;
            });
            EXPECT_TRUE(rest) << "inside " << inside << ", frame " << frame;
        } else {
            // The frame's corner where it was put (placing takes that corner), or moved onto the
            // screen as near to it as the frame fits.
            Rect want = {left, top, fw, fh};
            if (c.expect == Case::KEPT_ON_SCREEN) {
                want.x = std::min(std::max(left, 0), SCREEN_W - fw);
                want.y = std::min(std::max(top, 0), SCREEN_H - fh);
            }
            const bool there = PumpUntil([&] {
                return desk.Frame(w, &frame) && frame.x == want.x && frame.y == want.y && frame.w == want.w &&
                       frame.h == want.h;
            });
            EXPECT_TRUE(there) << "frame " << frame << ", wanted " << want;
        }
        // The panel's own rectangle keeps its inside's size.
        int l, t, r, b;
        ASSERT_EQ(plPanelGetRect(panel, &l, &t, &r, &b), 1);
        EXPECT_EQ(r - l, c.width);
        EXPECT_EQ(b - t, c.height);
        plPanelDestroy(panel);
        PumpPending();
    }
}

// The outer corner the window's procedure read when it last heard PL_MSG_MOVE, as the client reads
// the place it stores.
int s_outerX = -1, s_outerY = -1;

intptr_t OuterProc(plWindow_t window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == PL_MSG_MOVE)
        plWindowGetOuterOrigin(window, &s_outerX, &s_outerY);
    return plDefWindowProc(window, message, wParam, lParam);
}

TEST(WindowFrame, TheOuterPlaceFollowsAFrameReportedAfterTheWindowCameToRest)
{
    Desk desk(LATE_FRAME);
    if (!desk.skip.empty())
        GTEST_SKIP() << desk.skip;
    ASSERT_TRUE(desk.ok());
    const char *title = "Outer place";
    plWindow_t win = plWindowCreate(title, 320, 240, OuterProc);
    ASSERT_NE(win, 0u);
    ASSERT_EQ(plWindowPlace(win, 200, 150, 320, 240), 1);
    ASSERT_EQ(plWindowShow(win, PL_SHOW_NORMAL), 1);
    Window w = 0;
    Rect inside;
    // Unframed yet: the outer corner is the window's own.
    ASSERT_TRUE(PumpUntil([&] {
        return (w = desk.Find(title)) && desk.Viewable(w) && desk.Inside(w, &inside) && inside.x == 200 &&
               inside.y == 150 && s_outerX == 200 && s_outerY == 150;
    })) << "inside " << inside << ", outer " << s_outerX << "," << s_outerY;
    // The frame comes without a move: the window stays, its outer corner is the frame's.
    desk.ReportFrame(w);
    const int wantX = 200 - (int)LATE_EXTENTS[0], wantY = 150 - (int)LATE_EXTENTS[2];
    EXPECT_TRUE(PumpUntil([&] { return s_outerX == wantX && s_outerY == wantY; }))
        << "outer " << s_outerX << "," << s_outerY << ", wanted " << wantX << "," << wantY;
    plWindowDestroy(win);
    PumpPending();
}

}   // namespace
