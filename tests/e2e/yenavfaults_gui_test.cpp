// Navigation faults a user met in the running client, each driven with real keys and clicks: looking
// straight up and then walking or turning must leave the client drawing and answering keys; in warp
// mode a jump from the map view must show no page viewer when no page waits, leave the keyboard with
// the 3D view and face a compass heading in [0, 360). Where the user stands and looks is read from
// the rest lines of the client's log; every wait is bounded, and each step's screen is kept in
// e2e-artefacts/<test>/.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/yejourney.h"
#include "tests/support/ytxwindow.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace
{

// The main window's client area on a 1024 x 768 screen, and the band of its 3D view that a turn
// changes.
const int W = 819, H = 614;
const yeRect VIEW_BAND = {100, 150, 600, 300};

// The bar's map button; the map view's dialog at the 3D view's top-right corner.
const int MAP_BUTTON_X = 130, MAP_BUTTON_Y = 16;
const yeRect MAP = {638, 72, 179, 199};

const char *const VIEWER_SUFFIX = "Yaro Web Viewer";

// A user of the running client, logged in to nothing, with the rest lines of their log.
struct Navigator {
    yeServers servers;
    yeUser u{servers, "walker", ""};
    std::unique_ptr<yeWindowManager> wm;   // after the user: stops before the X server
    size_t seen = 0;

    // The next rest line after the ones seen so far, once one satisfies cond.
    bool rest(yeRest *at, const std::function<bool(const yeRest &)> &cond, int seconds)
    {
        return yeWaitFor(
            [&] {
                std::vector<yeRest> all = yeRests(u.c.log());
                for (; seen < all.size(); seen++)
                    if (cond(all[seen])) {
                        *at = all[seen++];
                        return true;
                    }
                return false;
            },
            seconds);
    }
    // The next rest, then the latest once no further one comes for a moment.
    bool settled(yeRest *at, int seconds = YE_STEP_S)
    {
        if (!rest(at, [](const yeRest &) { return true; }, seconds))
            return false;
        drain(at);
        return true;
    }
    // Takes any further rests that come within a moment: the latest goes to *at.
    void drain(yeRest *at)
    {
        while (rest(at, [](const yeRest &) { return true; }, 2)) {
        }
    }
    // Starts the client (under openbox when managed) and waits until the user stands on the ground.
    bool start(bool managed)
    {
        if (!servers.ok() || !u.x.ok())
            return false;
        if (managed) {
            wm = std::make_unique<yeWindowManager>(u.x);
            if (!wm->ok())
                return false;
        }
        yeRest at;
        if (!u.start() || !rest(&at, [](const yeRest &r) { return std::fabs(r.z - r.ground) < 0.5; }, YE_START_S))
            return false;
        drain(&at);
        return true;
    }
    void shot(const std::string &name) { yeKeepScreenshot(u.x, name); }
};

bool finite(const yeRest &r)
{
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z) && std::isfinite(r.heading) &&
           std::isfinite(r.pitch);
}

// The title of a window (_NET_WM_NAME, else WM_NAME), or "".
std::string titleOf(Display *d, Window w)
{
    std::string out;
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False), netName = XInternAtom(d, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &n, &after, &data) == Success &&
        data && n) {
        out.assign((const char *)data, n);
    } else {
        char *name = nullptr;
        if (XFetchName(d, w, &name) && name) {
            out = name;
            XFree(name);
        }
    }
    if (data)
        XFree(data);
    return out;
}

// Whether a window of the process whose title ends in the viewer's caption is shown.
bool viewerShown(yeDisplay &x, pid_t pid)
{
    std::function<bool(Window)> walk = [&](Window w) {
        std::string t = titleOf(x.dpy, w);
        if (t.size() >= std::strlen(VIEWER_SUFFIX) &&
            t.compare(t.size() - std::strlen(VIEWER_SUFFIX), std::string::npos, VIEWER_SUFFIX) == 0 &&
            ytWindowPid(x.dpy, w) == pid && x.viewable(w))
            return true;
        Window root = 0, parent = 0, *kids = nullptr;
        unsigned n = 0;
        bool found = false;
        if (XQueryTree(x.dpy, w, &root, &parent, &kids, &n))
            for (unsigned i = 0; i < n && !found; i++)
                found = walk(kids[i]);
        if (kids)
            XFree(kids);
        return found;
    };
    bool shown = walk(DefaultRootWindow(x.dpy));
    XSync(x.dpy, False);
    return shown;
}

// A viewer window of the process by its title, once shown.
yeWindow_t waitViewer(yeDisplay &x, pid_t pid, const std::string &title, int seconds)
{
    yeWindow_t v = 0;
    yeWaitFor([&] { return (v = x.findWindow(title, pid)) != 0 && x.viewable(v); }, seconds);
    return v;
}

// Minimises a viewer with the first of the three buttons at the right end of the title bar it
// draws itself (minimise, maximise, close); it stays the current viewer.
bool minimiseViewer(yeDisplay &x, yeWindowManager *wm, yeWindow_t v)
{
    return yeWaitFor(
        [&] {
            if (!x.viewable(v))
                return true;
            int fx, fy, fw, fh;
            if (!(wm ? wm->frame(v, &fx, &fy, &fw, &fh) : x.geometry(v, &fx, &fy, &fw, &fh)))
                return true;
            x.click(fx + fw - 108, fy + 26, 1, 300);
            return yeWaitFor([&] { return !x.viewable(v); }, 10);
        },
        YE_STEP_S);
}

} // namespace

// Home held until the view looks straight up, then Up and Left briefly: the rover's tilt stays
// within straight up and down, the user comes to rest somewhere, and the client draws on and
// answers the keys (it used to spin for good in the collision move).
TEST(NavFaults, LookingStraightUpThenWalkingKeepsTheClientAnswering)
{
    Navigator n;
    ASSERT_TRUE(n.start(false)) << n.u.c.log();
    yeUser &u = n.u;
    n.shot("0-start");
    yeRest at;
    bool up = false;
    for (int attempt = 0; attempt < 4 && !up; attempt++) {
        u.x.focus(u.top);
        u.x.keyHold("Home", 4000);
        up = n.rest(&at, [](const yeRest &r) { return r.pitch > 89.99; }, YE_STEP_S);
    }
    ASSERT_TRUE(up) << "the view never looked straight up\n" << u.c.log();
    n.drain(&at);
    n.shot("1-straight-up");

    for (const char *key : {"Up", "Left"}) {
        SCOPED_TRACE(key);
        u.x.focus(u.top);
        u.x.keyHold(key, 300);
        ASSERT_TRUE(n.settled(&at)) << "no rest after " << key << ": the client stopped\n" << u.c.log();
        EXPECT_TRUE(finite(at)) << at.x << " " << at.y << " " << at.z << " " << at.heading << " " << at.pitch;
        EXPECT_GE(at.pitch, -90.0);
        EXPECT_LE(at.pitch, 90.0);
        EXPECT_LT(std::fabs(at.z - at.ground), 1.0) << "on the ground";
        n.shot(std::string("2-after-") + key);
    }
    // Still drawing and answering: a held turn key turns the view on the screen and in the log.
    yeRest before = at;
    EXPECT_TRUE(yeViewTurnsWhile(u, VIEW_BAND, [] { return true; })) << u.c.log();
    ASSERT_TRUE(n.settled(&at)) << u.c.log();
    EXPECT_GT(std::fabs(std::remainder(at.heading - before.heading, 360.0)), 1.0);
    n.shot("3-turned");
    EXPECT_FALSE(u.c.logged("ymSceneCollideMove: refused")) << "no move of no length reached the scene";
}

// Warp mode ("Fly to web sites and distant locations" unchecked), under a window manager, after the
// welcome page of a first start was minimised: a click on the map south of the user jumps there. No
// page waits, so the viewer stays down and the keyboard stays with the 3D view: Up walks without
// a click on it. The user faces the target (south, 270 degrees) as a compass angle in [0, 360).
TEST(NavFaults, WarpModeMapJumpShowsNoViewerAndUpWalksAtOnce)
{
    Navigator n;
    n.u.world.setPref("FlyingMode", "FALSE");
    n.u.world.setPref("friends_visible", "0");   // the friends window would cover the map
    n.u.world.setPref("WelcomePage", "");          // a first start: the welcome page shows
    ASSERT_TRUE(n.start(true)) << n.u.c.log();
    yeUser &u = n.u;
    // The welcome page, read and minimised: the viewer is there but nothing waits in it.
    yeWindow_t welcome = waitViewer(u.x, u.c.pid(), "Welcome to Yaro -- Yaro Web Viewer", YE_STEP_S);
    ASSERT_NE(welcome, 0u) << u.c.log();
    n.shot("0-welcome");
    ASSERT_TRUE(minimiseViewer(u.x, n.wm.get(), welcome));
    ASSERT_FALSE(viewerShown(u.x, u.c.pid()));
    yeRest start;
    {
        std::vector<yeRest> all = yeRests(u.c.log());
        ASSERT_FALSE(all.empty());
        start = all.back();
    }
    n.shot("0-welcome-down");
    ASSERT_TRUE(u.clickUntilChanged(MAP_BUTTON_X, MAP_BUTTON_Y, MAP, YE_STEP_S)) << "no map view";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    n.shot("1-map");
    // The whole world's map: the user's spot lies at the picture's pixel of their x, y; a click well
    // below it is far to the south (a pixel covers several thousand units), beyond a travel's reach.
    const int side = (int)(std::min(1024 - 5, 768 - 75) * 0.25);
    const int pictureX = MAP.x + (MAP.w - side) / 2, pictureY = MAP.y + 3;
    const int spotX = (int)(side * (start.x - 524288.0) / 1048576.0);
    const int spotY = side - (int)((start.y - 524288.0) * side / 1048576.0);
    yeRest at;
    bool jumped = false;
    for (int attempt = 0; attempt < 3 && !jumped; attempt++) {
        u.click(pictureX + spotX, pictureY + spotY + 12);
        jumped = n.rest(&at, [&](const yeRest &r) { return start.y - r.y > 11575.0; }, YE_STEP_S);
    }
    ASSERT_TRUE(jumped) << "no jump to the south\n" << u.c.log();
    n.drain(&at);
    n.shot("2-jumped");
    EXPECT_GE(at.heading, 0.0) << "facing the target as a compass angle";
    EXPECT_LT(at.heading, 360.0);
    EXPECT_NEAR(at.heading, 270.0, 10.0) << "facing south";
    // No page waited: no viewer comes up, now or a moment later.
    EXPECT_FALSE(yeWaitFor([&] { return viewerShown(u.x, u.c.pid()); }, 3)) << "a viewer with no page showed";

    // Up, with no click on the view first: the user walks ahead.
    yeRest jumpedTo = at;
    u.x.keyHold("Up", 1000);
    bool walked = n.rest(&at, [&](const yeRest &r) { return std::hypot(r.x - jumpedTo.x, r.y - jumpedTo.y) > 2.0; },
                         YE_STEP_S);
    n.shot("3-after-up");
    ASSERT_TRUE(walked) << "Up did not walk after the jump\n" << u.c.log();
    n.drain(&at);
    double h = jumpedTo.heading * M_PI / 180.0;
    EXPECT_GT((at.x - jumpedTo.x) * std::cos(h) + (at.y - jumpedTo.y) * std::sin(h), 2.0) << "walked ahead";
    EXPECT_GE(at.heading, 0.0);
    EXPECT_LT(at.heading, 360.0);
}

// The console open (Ctrl+F7, Alt+`): it stands in the 3D view, so the bar's second row stays free.
// A click on the middle of the Find button opens the find menu beside it; the console used to lie
// over that row and took the click.
TEST(NavFaults, TheOpenConsoleLeavesTheBarsButtonsFree)
{
    Navigator n;
    ASSERT_TRUE(n.start(false)) << n.u.c.log();
    yeUser &u = n.u;
    ASSERT_TRUE(u.openConsole(YE_STEP_S)) << "the console did not open\n" << u.c.log();
    n.shot("0-console");
    // The Find button spans x 6 to about 80 at y 42 to 60; its menu opens at its right edge,
    // downwards from its top.
    EXPECT_TRUE(u.clickUntilChanged(60, 51, {90, 50, 40, 30}, YE_STEP_S)) << "the Find button took no click";
    n.shot("1-find-menu");
}
