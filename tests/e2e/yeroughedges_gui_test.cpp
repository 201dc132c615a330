// Rough edges of the running client against the loopback servers, as a user meets them: a typed
// address of a site whose sign stands at the start plaza opens the page the sign opens; a page that
// cannot be had shows one error, in the viewer in front, and the bar takes the next address at once;
// Ctrl+A in the URL field selects its text and leaves the 3D view alone; the first viewer is mapped
// where it belongs, never first at the screen's corner. Places in the main window (819 x 614 on the
// 1024 x 768 screen) are window-relative. Each test runs on a bare X server and under openbox.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/yejourney.h"
#include "tests/peers/ypappserver.h"
#include "tests/peers/ypworld.h"
#include "tests/support/ytxwindow.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace
{

const int STEP_S = YE_STEP_S;

// The boards of the start plaza (content/sites.csv) and where a user typing an address that the
// App Server knows but no page server answers is sent: open ground behind the start.
const double LIBRARY_X = 1057900, LIBRARY_Y = 1058020;
const double SHOP_X = 1058000, SHOP_Y = 1057900;
const char *const NOWHERE = "nosuch.example.net";

size_t countOf(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// The App Server's locate requests (169) whose record names the text.
size_t locatesOf(ypAppServer &app, const std::string &text)
{
    size_t n = 0;
    for (const ypFrame &f : app.framesOf(169)) {
        std::string record(f.record.begin(), f.record.end());
        n += record.find(text) != std::string::npos;
    }
    return n;
}

// The loopback servers' own seed with one more located address, whose page cannot load.
std::string seedWithNowhere()
{
    std::ifstream in(ypWorldFixturePath(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf() << "\nlocation 1057600 1057700 0 http://" << NOWHERE << "/\n";
    return s.str();
}

// Whether a window of the process whose title is, or ends in, the viewer's caption is shown.
bool viewerShown(yeDisplay &x, pid_t pid, Window w = 0)
{
    const std::string caption = "Yaro Web Viewer";
    if (!w)
        w = DefaultRootWindow(x.dpy);
    char *name = nullptr;
    if (XFetchName(x.dpy, w, &name) && name) {
        std::string title = name;
        XFree(name);
        if (title.size() >= caption.size() && title.compare(title.size() - caption.size(), caption.size(), caption) == 0 &&
            ytWindowPid(x.dpy, w) == pid && x.viewable(w))
            return true;
    }
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    bool found = false;
    if (XQueryTree(x.dpy, w, &root, &parent, &kids, &n)) {
        for (unsigned i = 0; i < n && !found; i++)
            found = viewerShown(x, pid, kids[i]);
        if (kids)
            XFree(kids);
    }
    return found;
}

// Pixels of the GUI's dialog title blue: an alert in the 3D view.
long alertBlue(const std::vector<uint32_t> &px)
{
    long n = 0;
    for (uint32_t p : px) {
        int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        n += std::abs(r - 0x24) <= 8 && std::abs(g - 0x50) <= 8 && std::abs(b - 0xA0) <= 8;
    }
    return n;
}

// Ann, logged in at the start plaza, on a bare X server or under openbox, against servers seeded
// as given.
struct Rough {
    yeServers servers;
    std::unique_ptr<yeUser> u;
    std::unique_ptr<yeWindowManager> wm;   // declared after the user: stops before the X server
    bool managed;
    int ox = 0, oy = 0;

    Rough(bool managed, const std::string &seed = "") : servers(seed), managed(managed) {}
    ~Rough()
    {
        if (u && u->top && u->c.running()) {
            u->x.close(u->top);
            EXPECT_TRUE(u->c.waitExit(60));
        }
    }
    // Logs Ann in; before, when given, watch starts watching the fresh X server.
    void start(const std::function<void()> &watch = nullptr)
    {
        ASSERT_TRUE(servers.ok());
        u = std::make_unique<yeUser>(servers, "ann", "annpw");
        ASSERT_TRUE(u->x.ok());
        if (watch)
            watch();
        if (managed) {
            wm = std::make_unique<yeWindowManager>(u->x);
            ASSERT_TRUE(wm->ok());
        }
        // The chat window, which shows on entering the area's room, off the 3D view's middle.
        u->world.setPref("chat_top", managed ? "0" : "700");
        u->world.setPref("chat_left", managed ? "824" : "990");
        u->world.setPref("chat_right", managed ? "1024" : "1390");
        u->world.setPref("chat_bottom", managed ? "200" : "950");
        ASSERT_TRUE(u->startAndLogIn(servers, "Ann", 1001, 2001)) << u->c.log();
        ASSERT_TRUE(u->origin(&ox, &oy));
        ASSERT_TRUE(u->c.waitSites(STEP_S)) << u->c.log();
        u->x.moveTo(0, 0);
    }
    void shot(const std::string &name) { yeKeepScreenshot(u->x, name); }
    // The URL field, right of the buttons on the bar's first row, with the keyboard, emptied.
    void focusField()
    {
        // A viewer that just came forward may take the keyboard a moment after the click: the
        // click is made again until the main window has it.
        for (int attempt = 0; attempt < 3; attempt++)
            if (yeFocusUrlField(u->x, u->top) && yeWaitFor([&] { return mainHasKeyboard(); }, 2))
                break;
    }
    // Whether the X input focus is the main window or inside it.
    bool mainHasKeyboard()
    {
        Window f = 0;
        int revert = 0;
        XGetInputFocus(u->x.dpy, &f, &revert);
        for (int depth = 0; f && f != PointerRoot && depth < 16; depth++) {
            if (f == u->top)
                return true;
            Window root = 0, parent = 0, *kids = nullptr;
            unsigned n = 0;
            if (!XQueryTree(u->x.dpy, f, &root, &parent, &kids, &n))
                return false;
            if (kids)
                XFree(kids);
            if (parent == root)
                return false;
            f = parent;
        }
        return false;
    }
    void typeAddress(const std::string &address)
    {
        focusField();
        u->x.type(address);
        u->x.key("Return");
    }
    // Types the address until the client logs `sign` for it: on a loaded machine (two frames a
    // second) keys typed right after the click can miss the field, and the client then goes to a
    // garbled address. A modal alert holding the bar keeps every try from getting through.
    bool typeAddressUntil(const std::string &address, const std::string &sign)
    {
        for (int attempt = 0; attempt < 3; attempt++) {
            size_t from = u->c.log().size();
            typeAddress(address);
            if (yeWaitFor([&] { return u->c.log().find(sign, from) != std::string::npos; }, 20))
                return true;
        }
        return false;
    }
    // The viewer showing the page of that title, once mapped; 0 when none came.
    yeWindow_t viewer(const std::string &title, int seconds)
    {
        yeWindow_t v = 0;
        yeWaitFor([&] { return (v = u->x.findWindow(title + " -- Yaro Web Viewer", u->c.pid())) != 0 && u->x.viewable(v); },
                  seconds);
        return v && u->x.viewable(v) ? v : 0;
    }
    // Where the travel that ended after log offset `from` stopped; false when none has ended yet.
    bool travelEnd(size_t from, double *x, double *y)
    {
        std::string log = u->c.log();
        size_t at = log.size() > from ? log.find("s_Travel QUIT!", from) : std::string::npos;
        size_t p1 = at == std::string::npos ? at : log.find("p1=", at);
        return p1 != std::string::npos && sscanf(log.c_str() + p1, "p1=%lf, %lf", x, y) == 2;
    }
    std::string since(size_t from)
    {
        std::string log = u->c.log();
        return log.size() > from ? log.substr(from, 6000) : std::string();
    }
    // The travel that ends after log offset `from` stops in front of the board at (bx, by), as a
    // click on the board does, and the viewer shows the board's page, titled `title`.
    yeWindow_t arrivesAt(size_t from, double bx, double by, const std::string &title, const std::string &marker)
    {
        // The travel that starts as the sign's page is fetched (one still going when the address
        // was typed ends before that).
        size_t located = std::string::npos;
        EXPECT_TRUE(yeWaitFor([&] { return (located = u->c.log().find(marker, from)) != std::string::npos; }, STEP_S))
            << since(from);
        double x = 0, y = 0;
        EXPECT_TRUE(located != std::string::npos && u->c.waitWhileWorking([&] { return travelEnd(located, &x, &y); }, STEP_S))
            << since(from);
        double away = std::hypot(x - bx, y - by);
        EXPECT_GE(away, 78.0) << since(from);
        EXPECT_LE(away, 200.0) << since(from);
        yeWindow_t v = viewer(title, STEP_S);
        EXPECT_NE(v, 0u) << since(from);
        return v;
    }
    std::vector<uint32_t> middle() { return u->region(819 / 4, 614 / 5, 819 / 2, 614 * 3 / 5); }
};

// Where the top-level windows of an X server were mapped: a connection of its own that hears every
// creation, move, reparenting and mapping among the root's children, and keeps each one's place
// at its first mapping. drain() reads what came so far.
struct MapWatch {
    struct Geo {
        int x = 0, y = 0, w = 0, h = 0;
    };
    Display *d = nullptr;
    std::map<Window, Geo> now, firstMap;

    void open(const std::string &display)
    {
        d = XOpenDisplay(display.c_str());
        ASSERT_NE(d, nullptr);
        XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
        XSync(d, False);
    }
    ~MapWatch()
    {
        if (d)
            XCloseDisplay(d);
    }
    void drain()
    {
        while (d && XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            switch (e.type) {
            case CreateNotify:
                now[e.xcreatewindow.window] = {e.xcreatewindow.x, e.xcreatewindow.y, e.xcreatewindow.width,
                                               e.xcreatewindow.height};
                break;
            case ConfigureNotify:
                now[e.xconfigure.window] = {e.xconfigure.x, e.xconfigure.y, e.xconfigure.width, e.xconfigure.height};
                break;
            case ReparentNotify:
                if (e.xreparent.parent == DefaultRootWindow(d))
                    now[e.xreparent.window] = {e.xreparent.x, e.xreparent.y, now[e.xreparent.window].w,
                                               now[e.xreparent.window].h};
                break;
            case MapNotify:
                if (e.xmap.event == DefaultRootWindow(d) && !firstMap.count(e.xmap.window))
                    firstMap[e.xmap.window] = now[e.xmap.window];
                break;
            }
        }
    }
    // The root's child that holds w (w itself, or the frame a window manager put it in).
    Window topOf(Window w)
    {
        Window root = 0, parent = 0, *kids = nullptr;
        unsigned n = 0;
        while (w && XQueryTree(d, w, &root, &parent, &kids, &n)) {
            if (kids)
                XFree(kids);
            kids = nullptr;
            if (parent == root)
                return w;
            w = parent;
        }
        return 0;
    }
};

class RoughEdges : public ::testing::TestWithParam<bool>
{
};

INSTANTIATE_TEST_SUITE_P(Walkthrough, RoughEdges, ::testing::Values(false, true), yeWalkCaseName);

// library.example.com typed into the bar goes to the library's board and opens the page its click
// opens, not the example domain, which cannot load (the App Server says where). An address whose
// page cannot be had shows its failure in the viewer brought to the front, with no alert waiting
// in the 3D view, and the bar takes the next address straight away.
TEST_P(RoughEdges, TypedAddressesOpenTheSignsPageAndAFailureShowsOnce)
{
    Rough w(GetParam(), seedWithNowhere());
    ASSERT_NO_FATAL_FAILURE(w.start());
    ypAppServer &app = *w.servers.set.app;
    size_t from = w.u->c.log().size();
    ASSERT_TRUE(w.typeAddressUntil("library.example.com", "Called ycFetchUrl(file:pages/library.html")) << w.since(from);
    w.shot("1-typed-library");
    yeWindow_t library = w.arrivesAt(from, LIBRARY_X, LIBRARY_Y, "Yaro Library", "Called ycFetchUrl(file:pages/library.html");
    ASSERT_NE(library, 0u);
    w.shot("2-library-page");
    // The App Server placed the user; the page is the sign's, never the example domain's.
    EXPECT_GE(locatesOf(app, "library.example.com"), 1u);
    EXPECT_EQ(countOf(w.since(from), "Called ycFetchUrl(http://library.example.com"), 0u);
    EXPECT_EQ(countOf(w.since(from), "Called ycFetchFailed callback."), 0u);

    // An address the App Server places on open ground nearby, whose page cannot load.
    size_t failed = w.u->c.log().size();
    ASSERT_TRUE(w.typeAddressUntil(NOWHERE, std::string("Called ycFetchUrl(http://") + NOWHERE)) << w.since(failed);
    ASSERT_TRUE(yeWaitFor([&] { return w.u->c.logged("ycFetchFailed: the viewer shows the failure"); }, STEP_S))
        << w.since(failed);
    EXPECT_GE(locatesOf(app, NOWHERE), 1u);
    // A viewer is in front with the failure; nothing else says it.
    EXPECT_TRUE(yeWaitFor([&] { return viewerShown(w.u->x, w.u->c.pid()); }, STEP_S));
    w.u->x.waitSteady(w.ox, w.oy + 80, 819, 534, 20);
    w.shot("3-failed-page");
    EXPECT_EQ(countOf(w.since(failed), "ycDialogAlert"), 0u);

    // At once the next address: the shop's board and its page.
    size_t next = w.u->c.log().size();
    ASSERT_TRUE(w.typeAddressUntil("shop.example.net", "Called ycFetchUrl(file:pages/shop.html"))
        << "the bar did not take the next address\n" << w.since(next);
    yeWindow_t shop = w.arrivesAt(next, SHOP_X, SHOP_Y, "Yaro Shop", "Called ycFetchUrl(file:pages/shop.html");
    ASSERT_NE(shop, 0u) << "the bar did not take the next address";
    w.shot("4-shop-page");
    EXPECT_EQ(countOf(w.since(next), "Called ycFetchUrl(http://shop.example.net"), 0u);
    // Closed, the viewer uncovers the 3D view: no alert waited there.
    w.u->x.close(shop);
    ASSERT_TRUE(yeWaitFor([&] { return !w.u->x.viewable(shop); }, STEP_S));
    ASSERT_TRUE(w.u->x.waitSteady(w.ox, w.oy + 80, 819, 534, 30));
    w.shot("5-view-uncovered");
    EXPECT_LT(alertBlue(w.middle()), 200) << "an alert waited behind the viewer";
}

// Ctrl+A in the URL field selects the text typed there, so the address typed next replaces it; the
// 3D view, where A switches the third-person view, never hears the chord.
TEST_P(RoughEdges, CtrlAInTheAddressFieldSelectsItsText)
{
    Rough w(GetParam());
    ASSERT_NO_FATAL_FAILURE(w.start());
    ypAppServer &app = *w.servers.set.app;
    size_t from = w.u->c.log().size();
    // On a loaded machine keys typed right after the click can miss the field: the whole try is
    // made again while the client went to neither address.
    bool located = false;
    for (int attempt = 0; attempt < 3 && !located; attempt++) {
        size_t tried = w.u->c.log().size();
        w.focusField();
        w.u->x.type("nothing.example");
        w.u->x.chord("Control_L", "a");
        w.shot("1-selected");
        w.u->x.type("library.example.com");
        w.u->x.key("Return");
        located = yeWaitFor([&] { return w.u->c.log().find("Called ycFetchUrl(file:pages/library.html", tried) != std::string::npos; },
                            20);
        // The first text left in the field and sent on with the second: Ctrl+A selected nothing.
        ASSERT_EQ(locatesOf(app, "nothing"), 0u) << w.since(tried);
    }
    ASSERT_TRUE(located) << w.since(from);
    yeWindow_t library = w.arrivesAt(from, LIBRARY_X, LIBRARY_Y, "Yaro Library", "Called ycFetchUrl(file:pages/library.html");
    ASSERT_NE(library, 0u);
    w.shot("2-library");
    // The view stayed first-person: at its rest the eye is at the user's place.
    const std::string REST = "ycTerrainUpdate: at rest ";
    std::string log = w.u->c.log();
    size_t at = log.rfind(REST);
    ASSERT_NE(at, std::string::npos);
    double x, y, z, heading, pitch, ground, fov, ex, ey, ez;
    ASSERT_EQ(sscanf(log.c_str() + at + REST.size(),
                     "x %lf y %lf z %lf heading %lf pitch %lf ground %lf fov %lf eye %lf %lf %lf", &x, &y, &z,
                     &heading, &pitch, &ground, &fov, &ex, &ey, &ez),
              10)
        << log.substr(at, 300);
    EXPECT_LT(std::hypot(ex - x, ey - y), 0.01) << "the third-person view was switched on";
}

// The first viewer of the run, the welcome page a first start shows, is mapped where it then
// stands, over the 3D view: it never shows first at the screen's top-left corner (or wherever a
// window manager would put a new window) and moves over the view after.
TEST_P(RoughEdges, TheFirstViewerIsMappedWhereItStands)
{
    yeServers servers;
    ASSERT_TRUE(servers.ok());
    yeUser u(servers, "ann", "annpw");
    ASSERT_TRUE(u.x.ok());
    MapWatch watch;
    ASSERT_NO_FATAL_FAILURE(watch.open(u.x.name));
    std::unique_ptr<yeWindowManager> wm;
    if (GetParam()) {
        wm = std::make_unique<yeWindowManager>(u.x);
        ASSERT_TRUE(wm->ok());
    }
    u.world.setPref("WelcomePage", "");   // a first start: the welcome page shows
    ASSERT_TRUE(u.start()) << u.c.log();
    yeWindow_t v = 0;
    ASSERT_TRUE(yeWaitFor(
        [&] {
            watch.drain();
            return (v = u.x.findWindow("Welcome to Yaro -- Yaro Web Viewer", u.c.pid())) != 0 && u.x.viewable(v);
        },
        STEP_S))
        << u.c.log();
    int ox = 0, oy = 0;
    ASSERT_TRUE(u.origin(&ox, &oy));
    ASSERT_TRUE(u.x.waitSteady(ox, oy, 819, 614, 20));
    watch.drain();
    Window top = watch.topOf(v);
    ASSERT_NE(top, 0u);
    ASSERT_EQ(watch.firstMap.count(top), 1u) << "the viewer's mapping was not seen";
    MapWatch::Geo first = watch.firstMap[top];
    XWindowAttributes a = {};
    ASSERT_TRUE(XGetWindowAttributes(watch.d, top, &a));
    yeKeepScreenshot(u.x, "welcome-placed");
    // Where it stands: over the 3D view, below the bar, inside the main window.
    EXPECT_GE(a.x, ox);
    EXPECT_GE(a.y, oy + 40);
    // Mapped there: not first elsewhere.
    EXPECT_NEAR(first.x, a.x, 2) << "first mapped at " << first.x << ", " << first.y;
    EXPECT_NEAR(first.y, a.y, 2) << "first mapped at " << first.x << ", " << first.y;
    u.x.close(u.top);
    EXPECT_TRUE(u.c.waitExit(60));
}

// A click on the ground nearer than a travel goes (84 units) steps the user there, turned towards
// the spot, as a click on farther ground travels there; before, nothing at all happened.
TEST_P(RoughEdges, AClickOnNearGroundStepsThere)
{
    Rough w(GetParam());
    ASSERT_NO_FATAL_FAILURE(w.start());
    const int W = 819, H = 614;
    ASSERT_TRUE(w.u->x.waitSteady(w.ox, w.oy + 80, W, H - 80, 20));
    ASSERT_FALSE(yeRests(w.u->c.log()).empty()) << w.u->c.log();
    yeRest before = yeRests(w.u->c.log()).back();
    w.shot("1-start");
    // The view's lower rows show the plaza's ground a few tens of units ahead, nearer than the
    // welcome sign 80 units ahead.
    int wy = H - 60;
    double hx = 0, hy = 0, hz = 0;
    bool near = false;
    for (int attempt = 0; attempt < 6 && !near; attempt++) {
        wy = std::max(H / 2, std::min(H - 10, wy));
        size_t from = w.u->c.log().size();
        // Pressed and released quickly, or it steers.
        w.u->x.focus(w.u->top);
        w.u->x.click(w.ox + W / 2, w.oy + wy, 1, 60);
        std::string line;
        yeWaitFor([&] {
            std::string l = w.u->c.log();
            size_t at = l.find("ycTerrainClick: ", from);
            if (at == std::string::npos)
                return false;
            line = l.substr(at, l.find('\n', at) - at);
            return true;
        },
                  10);
        if (sscanf(line.c_str(), "ycTerrainClick: %*d, %*d: ground at %lf %lf %lf", &hx, &hy, &hz) == 3) {
            double d = std::hypot(hx - before.x, hy - before.y);
            near = d > 5 && d < 80;
            if (!near)
                wy += d >= 80 ? 30 : -30;
        } else {
            wy += 20;   // nothing, or something other than the ground: nearer
        }
    }
    ASSERT_TRUE(near) << w.u->c.log();
    yeRest at;
    ASSERT_TRUE(yeWaitFor(
        [&] {
            std::vector<yeRest> r = yeRests(w.u->c.log());
            if (r.empty())
                return false;
            at = r.back();
            return std::hypot(at.x - hx, at.y - hy) < 2.0;
        },
        STEP_S))
        << "no step to " << hx << ", " << hy << "\n" << w.u->c.log();
    EXPECT_LT(std::fabs(at.z - at.ground), 0.5) << "on the ground";
    w.shot("2-stepped");
}

} // namespace
