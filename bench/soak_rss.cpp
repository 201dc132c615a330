// Soak run of the real client: starts the loopback servers and yaroclient on an X server of its own
// (as the end-to-end tests do), logs a member in, then for the given number of minutes goes round
// what a user does in a session: flies to the default world's sites one after the other by typing
// each site's address into the URL field (each travel ends with the site's page in the viewer),
// opens the map view and zooms in to its region and sector pictures, flies far across the world
// with a click on the world map (through the cloud warp), flies Home (set far from the plaza), starts
// the Leasing Manager (the view rises over the land) and leaves it, and opens build mode with its
// Build Manager in front of the user and leaves it. The client's resident memory (VmRSS of
// /proc/<pid>/status) is sampled every 15 seconds. Prints one line per sample and, at the end, how
// often each step went through, the resident memory after the first minute, at the end, the peak,
// and the change from the first minute in per cent.
// Usage: YARO_SOAK_MINUTES=20 soak_rss (20 minutes when unset); YARO_SOAK_SHOTS=1 keeps a screenshot
// of each step of the first round in e2e-artefacts/. In a sanitized build, run it with
// ASAN_OPTIONS=quarantine_size_mb=1 so that freed memory held back by the checker does not count.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/yejourney.h"
#include "tests/support/ytxwindow.h"
#include "tools/worldgen/ydwgen.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace
{

// Resident memory of the process in kB, 0 when it is gone.
long s_ResidentKb(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.compare(0, 6, "VmRSS:") == 0)
            return atol(line.c_str() + 6);
    return 0;
}

// The host part of a site address: what a user types into the URL field.
std::string s_Host(const std::string &url)
{
    size_t at = url.find("://");
    std::string rest = at == std::string::npos ? url : url.substr(at + 3);
    return rest.substr(0, rest.find('/'));
}

// Asks every page viewer window of the process (below w) to close; the number asked.
int s_CloseViewers(Display *d, Window w, pid_t pid)
{
    static const std::string suffix = "Yaro Web Viewer";
    int closed = 0;
    char *name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        std::string title(name);
        XFree(name);
        if (title.size() >= suffix.size() && title.compare(title.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            ytWindowPid(d, w) == pid) {
            ytCloseWindow(d, w);
            return 1;
        }
    }
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    if (XQueryTree(d, w, &root, &parent, &kids, &n)) {
        for (unsigned i = 0; i < n; i++)
            closed += s_CloseViewers(d, kids[i], pid);
        if (kids)
            XFree(kids);
    }
    return closed;
}

size_t s_Count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// Places in the main window (819 x 614 on the 1024 x 768 screen), window-relative.
const int MAP_BUTTON_X = 130, MAP_BUTTON_Y = 17, HOME_BUTTON_X = 102, HOME_BUTTON_Y = 17;
const int TOOLS_X = 283, MENU_Y = 52, LEASING_X = 351, LEASING_Y = 53, LM_X = 460, LM_Y = 56;
const int CUSTOMIZE_Y = 69, BUILD_HERE_Y = 72;
const int LEGEND_EXIT_X = 123, LEGEND_EXIT_Y = 596;
const int BM_X = 557, BM_Y = 277;   // the Build Manager's top-left: the 3D view's bottom-right corner
// The map view at the 3D view's top-right corner: its zoom buttons below the picture, two points of
// the world map far from the start.
const int ZOOM_IN_X = 783, ZOOM_OUT_X = 804, ZOOM_Y = 256;
const int MAP_FAR_X1 = 660, MAP_FAR_Y1 = 230, MAP_FAR_X2 = 700, MAP_FAR_Y2 = 120;
// The Build Manager's information dialog at the 3D view's top-left: its "Exit Build Manager".
const int INFO_EXIT_X = 187, INFO_EXIT_Y = 333;
// The OK button of the client's alert, which stands in the middle of the 3D view.
const int ALERT_OK_X = 541, ALERT_OK_Y = 251;
// Home, far from the start plaza: the Home button flies there through the cloud warp.
const double HOME_X = 1037792.0, HOME_Y = 1037792.0;

struct Soak : ::testing::Test {
};

TEST_F(Soak, FlightsBetweenSites)
{
    const char *arg = getenv("YARO_SOAK_MINUTES");
    double minutes = arg ? atof(arg) : 20.0;
    const bool shots = getenv("YARO_SOAK_SHOTS") != nullptr;
    const char *pace = getenv("YARO_SOAK_PACE");
    const int paceS = pace ? atoi(pace) : 45;

    std::ifstream f(std::string(YE_CONTENT_DIR) + "/sites.csv", std::ios::binary);
    std::string csv((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<ydwSite_t> sites;
    std::string why;
    ASSERT_TRUE(ydwParseSites(csv, &sites, &why)) << why;
    ASSERT_FALSE(sites.empty());

    yeServers servers;
    ASSERT_TRUE(servers.ok());
    yeUser u(servers, "ann", "annpw");
    ASSERT_TRUE(u.x.ok());
    // The friends window hidden and the chat window in the screen's bottom-right corner, off the
    // main window; home far away.
    u.world.setPref("friends_visible", "0");
    u.world.setPref("chat_top", "700");
    u.world.setPref("chat_left", "990");
    u.world.setPref("chat_right", "1390");
    u.world.setPref("chat_bottom", "950");
    u.world.setPref("StartHomeLocation", "FALSE");
    char home[128];
    snprintf(home, sizeof home, "%f %f %f %f %f %f", HOME_X, HOME_Y, 100.0, 45.0, 10.0, 0.0);
    u.world.setPref("HomeLoc", home);
    ASSERT_TRUE(u.startAndLogIn(servers, "Ann", 1001, 2001)) << u.c.log();
    u.x.moveTo(0, 0);

    using clock = std::chrono::steady_clock;
    auto start = clock::now();
    auto seconds = [&] { return std::chrono::duration<double>(clock::now() - start).count(); };
    long firstMinute = 0, firstRound = 0, peak = 0, last = 0;
    double nextSample = 0.0;
    size_t flights = 0, arrived = 0, rounds = 0;
    size_t pageViews = 0, unreachable = 0, maps = 0, mapFlights = 0, homes = 0, leases = 0, builds = 0;
    auto sample = [&] {
        while (seconds() >= nextSample) {
            last = s_ResidentKb(u.c.pid());
            if (last > peak)
                peak = last;
            if (!firstMinute && nextSample >= 60.0)
                firstMinute = last;
            printf("soak %6.0f s  rss %7.1f MB  rounds %zu  flights %zu (arrived %zu)  map %zu (flights %zu)  home "
                   "%zu  leasing %zu  build %zu  pages %zu\n",
                   nextSample, last / 1024.0, rounds, flights, arrived, maps, mapFlights, homes, leases, builds, pageViews);
            fflush(stdout);
            nextSample += 15.0;
        }
    };
    // Waits (sampling meanwhile) until cond holds or the bound passes.
    auto waitFor = [&](const std::function<bool()> &cond, int bound) {
        return yeWaitFor(
            [&] {
                sample();
                return cond();
            },
            bound);
    };
    auto pause = [&](int ms) {
        auto until = clock::now() + std::chrono::milliseconds(ms);
        while (clock::now() < until) {
            sample();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    };
    auto shot = [&](const std::string &name) {
        if (shots && rounds == 0)
            yeKeepScreenshot(u.x, name);
    };
    int ox = 0, oy = 0;
    auto region = [&](int left, int top, int width, int height) {
        return u.x.grab(ox + left, oy + top, width, height);
    };
    // True once a window-relative region differs from what it showed before `act`.
    auto changes = [&](int left, int top, int width, int height, const std::function<void()> &act, int bound) {
        std::vector<uint32_t> before = region(left, top, width, height);
        act();
        return waitFor([&] { return region(left, top, width, height) != before; }, bound);
    };
    auto travelsEnded = [&] {
        std::string log = u.c.log();
        return s_Count(log, "s_Travel QUIT!") + s_Count(log, "s_Fly QUIT!");
    };
    // Waits for the travel under way to end (or the pace to pass); true when it ended.
    auto travelEnds = [&](size_t ends) { return waitFor([&] { return travelsEnded() > ends; }, paceS); };

    while (seconds() < minutes * 60.0 && u.c.running()) {
        ASSERT_TRUE(u.origin(&ox, &oy));
        // 1. Two site addresses typed into the URL field: each is located, travelled to and its page
        // opened. Typing starts once the field shows the caret.
        for (int k = 0; k < 2; k++) {
            const ydwSite_t &site = sites[flights % sites.size()];
            size_t ends = travelsEnded();
            // The caret at the end of the field's text (right of it), and the address before it rubbed
            // out.
            changes(287, 8, 400, 16, [&] { u.click(600, 16); }, 5);
            pause(1500);
            for (int n = 0; n < 64; n++)
                u.x.key("BackSpace");
            const size_t failed = s_Count(u.c.log(), "Called ycFetchFailed callback.");
            u.x.type(s_Host(site.url));
            u.x.key("Return");
            flights++;
            arrived += travelEnds(ends);
            // Off line a site's own address cannot be had: the viewer shows the page engine's error
            // and the client its modal alert in the 3D view, below the viewer. The user closes the
            // viewer and presses the alert's OK before the bar takes the next address.
            if (waitFor([&] { return s_Count(u.c.log(), "Called ycFetchFailed callback.") > failed; }, 10)) {
                unreachable++;
                pageViews += s_CloseViewers(u.x.dpy, DefaultRootWindow(u.x.dpy), u.c.pid());
                XSync(u.x.dpy, False);
                pause(1500);
                u.click(ALERT_OK_X, ALERT_OK_Y);
            }
            shot("site" + std::to_string(k));
            pause(3000);
        }
        // The viewer stands over the 3D view: closed before the clicks in it.
        pageViews += s_CloseViewers(u.x.dpy, DefaultRootWindow(u.x.dpy), u.c.pid());
        XSync(u.x.dpy, False);
        pause(1500);
        // 2. The map view from the bar: zoomed in to the region and the sector around the user,
        // back out to the world, and a click far across it flies there.
        u.x.key("Escape");
        if (changes(410, 72, 390, 300, [&] { u.click(MAP_BUTTON_X, MAP_BUTTON_Y); }, 10)) {
            maps++;
            pause(1500);
            shot("map1");
            // The zoom buttons below the picture's bottom-right corner: zoom in left of zoom out.
            for (int level = 0; level < 2; level++) {
                u.click(ZOOM_IN_X, ZOOM_Y);
                pause(2500);
                shot("map" + std::to_string(level + 2));
            }
            u.click(ZOOM_OUT_X, ZOOM_Y);
            pause(1000);
            u.click(ZOOM_OUT_X, ZOOM_Y);
            pause(1000);
            size_t ends = travelsEnded();
            // A point of the world map away from the start: alternately towards two corners.
            u.click(rounds % 2 ? MAP_FAR_X1 : MAP_FAR_X2, rounds % 2 ? MAP_FAR_Y1 : MAP_FAR_Y2);
            if (waitFor([&] { return travelsEnded() > ends; }, paceS * 2))
                mapFlights++;
            shot("map-flight");
            u.click(MAP_BUTTON_X, MAP_BUTTON_Y);   // closes it
            pause(1500);
        }
        // 3. Home, far from the plaza: a flight through the cloud warp.
        {
            size_t ends = travelsEnded();
            u.click(HOME_BUTTON_X, HOME_BUTTON_Y);
            if (waitFor([&] { return travelsEnded() > ends; }, paceS * 2))
                homes++;
            shot("home");
            pause(2000);
        }
        // 4. Tools, Leasing, "Leasing Manager...": the view rises over the land; then "Exit Leasing
        // Manager" under its legend. A menu can close between two pointer moves on a loaded machine.
        {
            size_t lifts = s_Count(u.c.log(), "s_Travel: ");
            bool started = false;
            for (int attempt = 0; attempt < 3 && !started; attempt++) {
                u.x.key("Escape");
                u.click(TOOLS_X, MENU_Y);
                pause(800);
                u.click(LEASING_X, LEASING_Y);
                pause(800);
                u.click(LM_X, LM_Y);
                started = waitFor([&] { return s_Count(u.c.log(), "s_Travel: ") > lifts; }, 15);
            }
            if (started) {
                size_t ends = travelsEnded();
                waitFor([&] { return travelsEnded() > ends; }, paceS);
                pause(3000);
                shot("leasing");
                ends = travelsEnded();
                for (int attempt = 0; attempt < 3; attempt++) {
                    u.click(LEGEND_EXIT_X, LEGEND_EXIT_Y);
                    if (waitFor([&] { return travelsEnded() > ends; }, 20))
                        break;
                }
                leases++;
                pause(2000);
            }
        }
        // 5. Tools, Customize, "Build Here": build mode in front of the user with the Build Manager;
        // then its information dialog's "Exit Build Manager".
        {
            bool opened = false;
            for (int attempt = 0; attempt < 3 && !opened; attempt++) {
                u.x.key("Escape");
                opened = changes(
                    BM_X, BM_Y, 260, 60,
                    [&] {
                        u.click(TOOLS_X, MENU_Y);
                        pause(800);
                        u.click(LEASING_X, CUSTOMIZE_Y);
                        pause(800);
                        u.click(LM_X, BUILD_HERE_Y);
                    },
                    15);
            }
            if (opened) {
                pause(4000);
                shot("build");
                bool left = false;
                for (int attempt = 0; attempt < 3 && !left; attempt++)
                    left = changes(BM_X, BM_Y, 260, 60, [&] { u.click(INFO_EXIT_X, INFO_EXIT_Y); }, 15);
                builds += left;
                shot("build-left");
                pause(2000);
            }
        }
        rounds++;
        if (rounds == 1)
            firstRound = s_ResidentKb(u.c.pid());
    }
    ASSERT_TRUE(u.c.running()) << "the client ended during the soak";
    sample();
    printf("soak: %.1f min, %zu rounds: %zu site flights (%zu arrived), map %zu (flights from it %zu), home %zu, "
           "Leasing Manager %zu, build mode %zu, page viewers closed %zu, pages that could not be had %zu; rss after 1 min "
           "%.1f MB, at the end %.1f MB, peak %.1f MB",
           seconds() / 60.0, rounds, flights, arrived, maps, mapFlights, homes, leases, builds, pageViews, unreachable,
           firstMinute / 1024.0,
           last / 1024.0, peak / 1024.0);
    if (firstMinute)
        printf(", change %+.1f %%", 100.0 * (double)(last - firstMinute) / (double)firstMinute);
    // Every step has run once by the end of the first round: the level the rest should keep.
    if (firstRound)
        printf("; after the first round (%.1f MB) %+.1f %%", firstRound / 1024.0,
               100.0 * (double)(last - firstRound) / (double)firstRound);
    printf("\n");
}

}   // namespace
