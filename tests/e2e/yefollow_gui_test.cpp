// Two friends in the running client: Ann leads and Bob follows her flight and the pages she visits
// until he stops; the friends window's Go takes a user to a friend; entering an area tells friends
// the user's own avatar number; the gesture keys play on the own avatar and reach a friend at once;
// a leasing member builds on one of her properties from the Lease menu. Two real clients, each with
// a program folder, user folders and X server of its own, against the loopback servers in this
// process. Where a user stands is read from the rest lines of the client's log; every wait is
// bounded, and each step's screen is kept in e2e-artefacts/<test>/.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "community/friends/yfriends.h"
#include "tests/e2e/yejourney.h"
#include "tests/peers/ypmsgformats.h"
#include "tests/support/ygolden.h"
#include "tests/support/ytestsupport.h"
#include "world/ymlocid.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace
{

const int STEP_S = YE_STEP_S;
// A flight climbs, waits in the clouds and descends, a step per drawn frame: slow on a loaded
// machine.
const int FLIGHT_S = 240;

// Ann's home, 20000 units from the start plaza in both directions: another sector, reached by a
// flight.
const double HOME_X = 1037792.0, HOME_Y = 1037792.0;

// The main window (819 x 614 on a 1024 x 768 screen): the bar's Home button.
const int HOME_BUTTON_X = 102, HOME_BUTTON_Y = 17;

const char *const VIEWER_TITLE = "Loopback pages -- Yaro Web Viewer";

double apart(const yeRest &r, double x, double y)
{
    return std::hypot(r.x - x, r.y - y);
}

// The status records (message 32) the App Server received with a code, oldest first.
std::vector<ypRec> statuses(ypAppServer &app, uint32_t code)
{
    std::vector<ypRec> out;
    for (const ypFrame &f : app.framesOf(32)) {
        ypRec r(32, f.record);
        if (r.ok() && r.u(3) == code)
            out.push_back(r);
    }
    return out;
}

// A member of the running client, with the rest lines of their log and their friends window.
struct Member : yeMember {
    using yeMember::yeMember;
    // The latest rest line, once one satisfies cond.
    bool restWhere(yeRest *at, const std::function<bool(const yeRest &)> &cond, int seconds)
    {
        return c.waitWhileWorking(
            [&] {
                std::vector<yeRest> all = yeRests(c.log());
                if (all.empty() || !cond(all.back()))
                    return false;
                *at = all.back();
                return true;
            },
            seconds);
    }
    // On the ground after the start's fall.
    bool landed(yeRest *at)
    {
        return restWhere(at, [](const yeRest &r) { return std::fabs(r.z - r.ground) < 0.5; }, YE_START_S);
    }
    // Ann's figure (avatar 3: a yellow shirt).
    bool figureOf(int *sx, int *sy)
    {
        return centreOf([](int r, int g, int b) { return r > 100 && r > b + 60 && g > b + 30; }, 200, sx, sy);
    }
    // Types an address into the bar's URL field and sends it; false when the field did not take it.
    bool typeUrl(const std::string &url) { return yeTypeAddress(x, top, url); }
};

// Two members logged in at the start plaza, friends, each with the other on line.
struct Friends {
    yeServers servers;
    Member a{servers, "ann", "annpw"};
    Member b{servers, "bob", "bobpw"};
    yeRest atA, atB;
    explicit Friends(const std::string &fixture) : servers(fixture) {}
    ypAppServer &app() { return *servers.set.app; }
    // Both log in and land; each lists the other on line, in session.
    bool start()
    {
        return servers.ok() && yeLogInAnnAndBob(servers, a, b, true) && a.landed(&atA) && b.landed(&atB);
    }
};

// Ann's home, far from the start.
void farHome(yeWorld &world)
{
    char home[128];
    std::snprintf(home, sizeof home, "%f %f %f %f %f %f", HOME_X, HOME_Y, 100.0, 45.0, 10.0, 0.0);
    world.setPref("HomeLoc", home);
}

// Ann offers to lead Bob from her friends window, Bob accepts; Ann flies home and Bob's client
// flies after her and stops near her; the page Ann opens is recorded in Bob's URL history and
// opens for him too; Bob stops following from the menu of Ann's avatar.
TEST(FollowFlows, AnnLeadsBobFollowsHerFlightAndHerPagesUntilHeStops)
{
    Friends f(yeAnnAndBobFriends());
    farHome(f.a.world);
    ASSERT_TRUE(f.start()) << f.a.c.log() << f.b.c.log();
    Member &a = f.a, &b = f.b;
    ypAppServer &app = f.app();

    // Lead: Bob gets the offer and accepts it; his answer makes him Ann's follower.
    ASSERT_TRUE(a.offerLeadUntilShown(b.x, b.c.pid(), STEP_S)) << a.c.log();
    yeKeepScreenshot(b.x, "b-lead-offer");
    ASSERT_TRUE(b.acceptDialog("Lead Offer"));
    ASSERT_TRUE(yeWaitFor([&] { return !statuses(app, YF_ST_FOLLOWED).empty(); }, STEP_S)) << b.c.log();
    // Bob's friends window marks Ann as the friend he follows (the pointer off the window).
    b.x.moveTo(5, b.x.height - 5);
    EXPECT_TRUE(yeWindowOnScreen(b.x, b.friends, "follow_friends_follower"));

    // Ann flies home; her flight's target reaches Bob, whose client flies there too.
    a.click(HOME_BUTTON_X, HOME_BUTTON_Y);
    ASSERT_TRUE(yeWaitFor([&] { return !app.framesOf(36).empty(); }, STEP_S)) << a.c.log();
    yeRest at;
    ASSERT_TRUE(a.restWhere(&at, [](const yeRest &r) { return apart(r, HOME_X, HOME_Y) < 100; }, FLIGHT_S))
        << a.c.log();
    yeKeepScreenshot(a.x, "a-home");
    ASSERT_TRUE(b.restWhere(&at, [](const yeRest &r) { return apart(r, HOME_X, HOME_Y) < 100; }, FLIGHT_S))
        << b.c.log();
    yeKeepScreenshot(b.x, "b-followed-home");

    // Ann opens a page: visiting it goes to Bob, whose client records it and shows it.
    std::string url = f.servers.set.page->url("/index.html");
    ASSERT_TRUE(a.typeUrl(url)) << "the URL field did not take the address";
    auto visited = [&] {
        for (const ypFrame &fr : app.framesOf(34)) {
            ypRec r(34, fr.record);
            if (r.ok() && r.u(1) == 9 && r.s(5) == url)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(yeWaitFor(visited, STEP_S)) << a.c.log();
    // Bob's viewer opens, with the page's title once it has loaded.
    yeWindow_t viewer = 0;
    ASSERT_TRUE(yeWaitFor(
        [&] {
            viewer = b.x.findWindow(VIEWER_TITLE, b.c.pid());
            if (!viewer)
                viewer = b.x.findWindow("Yaro Web Viewer", b.c.pid());
            return viewer && b.x.viewable(viewer);
        },
        STEP_S))
        << b.c.log();
    b.x.waitWindow(VIEWER_TITLE, b.c.pid(), STEP_S);
    yeKeepScreenshot(b.x, "b-sees-the-page");
    b.x.close(viewer);
    yeKeepScreenshot(a.x, "a-page");
    // The page has no place of its own in the world: Ann goes where its address leads, and Bob
    // after her, where he comes to rest behind her.
    yeRest annAt, bobAt;
    ASSERT_TRUE(a.restWhere(&annAt, [](const yeRest &r) { return apart(r, HOME_X, HOME_Y) > 1000; }, FLIGHT_S))
        << a.c.log();
    ASSERT_TRUE(b.restWhere(&bobAt, [&](const yeRest &r) { return apart(r, annAt.x, annAt.y) < 30; }, FLIGHT_S))
        << b.c.log();
    // The page shows again on arrival; Bob closes it to see Ann.
    ASSERT_TRUE(yeWaitFor(
        [&] {
            yeWindow_t v = b.x.findWindow(VIEWER_TITLE, b.c.pid());
            if (!v)
                return true;
            b.x.close(v);
            return yeWaitFor([&] { return b.x.findWindow(VIEWER_TITLE, b.c.pid()) == 0; }, 10);
        },
        STEP_S));

    // Bob stops following from the menu of Ann's avatar, opened by a right click on her head (just
    // below her name label, which shows while her figure is in sight); "Stop Following" is its
    // fifth item, in rows of 16 from where the menu opened.
    ASSERT_TRUE(yeWaitFor(
        [&] {
            int lx, ly;
            if (!b.labelOf(&lx, &ly))
                return false;
            ly += 25;   // her head, below the label
            // The menu covers most of the place right of and below the click; Ann's idling
            // figure changes only a little of it.
            std::vector<uint32_t> closed = b.x.grab(lx + 5, ly + 5, 80, 200);
            b.x.focus(b.top);
            b.x.click(lx, ly, 3, 300);
            if (!yeWaitFor([&] { return yeChangedShare(closed, b.x.grab(lx + 5, ly + 5, 80, 200)) > 0.5; }, 10)) {
                b.x.key("Escape");
                return false;
            }
            b.x.waitSteady(lx, ly, 100, 230, 10);
            yeKeepScreenshot(b.x, "b-avatar-menu");
            b.x.moveTo(lx + 30, ly + 8 + 16 * 4);
            b.x.click(lx + 30, ly + 8 + 16 * 4, 1, 300);
            return yeWaitFor([&] { return !statuses(app, YF_ST_UNFOLLOWED).empty(); }, 10);
        },
        STEP_S))
        << b.c.log();
    // Ann hears of it.
    EXPECT_NE(a.x.waitWindow("Yaro Friends", a.c.pid(), STEP_S), 0u);
    yeKeepScreenshot(a.x, "a-bob-stopped");

    // Ann's page is in the URL history Bob's client keeps when it closes.
    b.x.close(b.top);
    ASSERT_TRUE(b.c.waitExit(STEP_S));
    std::ifstream in(b.world.file("YaroUrlHist.cfg"), std::ios::binary);
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_NE(kept.str().find(url), std::string::npos);
}

// The pages of the world itself (a sign's page) reach a follower too: Ann leads Bob and types the
// library's address, which opens the page its sign opens, then follows that page's link; Bob's
// client opens each page of his own world.
TEST(FollowFlows, AFollowerSeesThePageOfTheWorldThatTheLeaderOpens)
{
    Friends f(yeAnnAndBobFriends());
    ASSERT_TRUE(f.start()) << f.a.c.log() << f.b.c.log();
    Member &a = f.a, &b = f.b;
    ASSERT_TRUE(a.offerLeadUntilShown(b.x, b.c.pid(), STEP_S)) << a.c.log();
    ASSERT_TRUE(b.acceptDialog("Lead Offer"));
    ASSERT_TRUE(yeWaitFor([&] { return !statuses(f.app(), YF_ST_FOLLOWED).empty(); }, STEP_S)) << b.c.log();

    ASSERT_TRUE(a.typeUrl("library.example.com")) << "the URL field did not take the address";
    yeWindow_t v = a.x.waitWindow("Yaro Library -- Yaro Web Viewer", a.c.pid(), STEP_S);
    ASSERT_NE(v, 0u) << a.c.log();
    ASSERT_NE(b.x.waitWindow("Yaro Library -- Yaro Web Viewer", b.c.pid(), STEP_S), 0u) << b.c.log();
    yeKeepScreenshot(b.x, "b-sees-the-library");

    // Ann follows the library page's one link, to the welcome page, which her viewer names by its
    // file on her machine: Bob's client opens the same page of his world. (A click on the page's
    // empty lower part gives it the keyboard; Tab reaches the link.)
    // Made again while the page has not gone on (keys lost before the page took the keyboard).
    ASSERT_TRUE(yeWaitFor(
        [&] {
            int vx, vy, vw, vh;
            if (!a.x.geometry(v, &vx, &vy, &vw, &vh))
                return false;
            a.x.focus(v);
            a.x.click(vx + vw / 2, vy + vh * 85 / 100);
            a.x.key("Tab");
            a.x.key("Return");
            return a.x.waitWindow("Welcome to Yaro -- Yaro Web Viewer", a.c.pid(), 5) != 0;
        },
        STEP_S))
        << a.c.log();
    EXPECT_NE(b.x.waitWindow("Welcome to Yaro -- Yaro Web Viewer", b.c.pid(), STEP_S), 0u) << b.c.log();
    yeKeepScreenshot(b.x, "b-sees-the-welcome-page");
}

// The bar's "Lease" button (window-relative: its text), greyed while the user leads or follows:
// the ink of its black text, none while greyed.
int leaseInk(Member &m)
{
    return yeInk(m.region(180, 46, 45, 12));
}

// "Log Out of Yaro" from the bar's "Login" menu (its "Login Options" submenu, fourth item), made
// again until done holds: a loaded machine can read the pointer between two moves and close a menu.
bool logOut(Member &m, const std::function<bool()> &done)
{
    const int menuX = 669, menuY = 52, optionsX = 559, optionsY = 53, itemX = 440, itemY = 56 + 3 * 16;
    for (int attempt = 0; attempt < 4; attempt++) {
        int ox, oy;
        if (!m.origin(&ox, &oy))
            return false;
        m.x.focus(m.top);
        if (attempt > 0)
            m.x.key("Escape");
        std::vector<uint32_t> closed = m.region(520, 60, 100, 30);
        m.click(menuX, menuY);
        if (!yeWaitFor([&] { return m.region(520, 60, 100, 30) != closed; }, 10))
            continue;
        closed = m.region(385, 60, 120, 70);
        m.x.moveTo(ox + optionsX - 9, oy + optionsY);
        m.x.moveTo(ox + optionsX, oy + optionsY);
        if (!yeWaitFor([&] { return m.region(385, 60, 120, 70) != closed; }, 10))
            continue;
        std::vector<uint32_t> unlit = m.x.grab(ox + itemX - 20, oy + itemY - 6, 100, 12);
        m.x.moveTo(ox + itemX + 60, oy + 56);
        m.x.moveTo(ox + itemX, oy + itemY);
        m.x.waitChange(ox + itemX - 20, oy + itemY - 6, 100, 12, unlit, 5);
        m.x.click(ox + itemX, oy + itemY, 1, 300);
        if (yeWaitFor(done, 15))
            return true;
    }
    return false;
}

// Leasing is off while a friend follows the user; the leader logging out ends the lead, and the
// bar's "Lease" button comes back for the logged-out user.
TEST(FollowFlows, LoggingOutWhileLeadingGivesLeasingBack)
{
    Friends f(yeAnnAndBobFriends());
    ASSERT_TRUE(f.start()) << f.a.c.log() << f.b.c.log();
    Member &a = f.a, &b = f.b;
    ASSERT_TRUE(yeWaitFor([&] { return leaseInk(a) > 0; }, STEP_S));
    ASSERT_TRUE(a.offerLeadUntilShown(b.x, b.c.pid(), STEP_S)) << a.c.log();
    ASSERT_TRUE(b.acceptDialog("Lead Offer"));
    ASSERT_TRUE(yeWaitFor([&] { return leaseInk(a) == 0; }, STEP_S)) << a.c.log();
    ASSERT_TRUE(logOut(a, [&] { return !f.app().isLoggedInAs("ann"); })) << a.c.log();
    EXPECT_TRUE(yeWaitFor([&] { return leaseInk(a) > 0; }, STEP_S));
    yeKeepScreenshot(a.x, "a-logged-out");
}

// Ann, a leasing member, holds two properties near the start plaza: one she may build on and one
// already published.
const double PROP_X = 1057792.0 + 700, PROP_Y = 1057792.0 + 700;
std::string leasingFixture(void)
{
    uint32_t free = ymLocationIdFromXY((uint32_t)(PROP_X / 4), (uint32_t)(PROP_Y / 4));
    uint32_t published = ymLocationIdFromXY((uint32_t)((PROP_X + 600) / 4), (uint32_t)(PROP_Y / 4));
    char props[200];
    std::snprintf(props, sizeof props, "property Ann 0x%08x 1 0 Garden\nproperty Ann 0x%08x 1 16 Kiosk\n", free,
                  published);
    return std::string("member ann annpw annsec 1001 1 ann@example.org\n"
                       "personality ann 2001 1 3 Ann\n") +
           props;
}

// Lease > "Build on My Property...": the properties the App Server lists, the published one marked;
// Build on the free one enters build mode there, with the Build Manager open.
TEST(FollowFlows, BuildOnMyPropertyListsTheLeasesAndEntersBuildModeThere)
{
    yeServers servers(leasingFixture());
    ASSERT_TRUE(servers.ok());
    ypAppServer &app = *servers.set.app;
    Member a(servers, "ann", "annpw");
    ASSERT_TRUE(a.x.ok());
    ASSERT_TRUE(a.startAndLogIn(servers, "Ann", 1001, 2001)) << a.c.log();
    yeRest at;
    ASSERT_TRUE(a.landed(&at)) << a.c.log();
    int ox, oy;
    ASSERT_TRUE(a.origin(&ox, &oy));
    // The dialog stands in the middle of the window, its Build button at its bottom-right.
    // The leased-properties dialog has no title: it stands in the small frame, with no title band.
    const int DX = 279, DY = 140, DW = 260, DH = 200, BM_BUILD_X = 517, BM_BUILD_Y = 273;
    // The Build Manager's top-left: it stands in the 3D view's bottom-right corner.
    const int BM_X = 557, BM_Y = 277;
    auto region = [&](int left, int top, int width, int height) { return a.x.grab(ox + left, oy + top, width, height); };
    // The Lease menu, then its second item; made again until the App Server is asked for the list.
    ASSERT_TRUE(yeWaitFor(
        [&] {
            a.x.key("Escape");
            std::vector<uint32_t> closed = region(243, 60, 120, 40);
            a.click(203, 52);
            if (!a.x.waitChange(ox + 243, oy + 60, 120, 40, closed, 10))
                return false;
            yeKeepScreenshot(a.x, "0-lease-menu");
            a.click(300, 53 + 16);
            return app.waitFor(126, 1, ytBoundMs(10000));
        },
        STEP_S))
        << a.c.log();
    a.x.waitSteady(ox + DX, oy + DY, DW, DH, STEP_S);
    yeKeepScreenshot(a.x, "1-properties");
    // Both are listed, the published one marked so and not to be chosen (grey): ink in both rows.
    auto inked = [&](int top) {
        size_t n = 0;
        for (uint32_t p : region(DX + 4, top, 120, 12))
            n += ((p >> 16) & 0xFF) < 180;
        return n;
    };
    EXPECT_GT(inked(185), 20u) << "no Garden";
    EXPECT_GT(inked(197), 40u) << "no Kiosk (published)";

    // Garden, then Build: build mode at the property, the Build Manager open in the view's corner.
    uint32_t X = 0, Y = 0;
    ymLocationIdToXY(ymLocationIdFromXY((uint32_t)(PROP_X / 4), (uint32_t)(PROP_Y / 4)), &X, &Y);
    const double originX = (X + 32.0) * 4, originY = (Y + 32.0) * 4;
    std::vector<uint32_t> noManager = region(BM_X, BM_Y, 260, 60);
    ASSERT_TRUE(yeWaitFor(
        [&] {
            // The row is marked once chosen; only then does Build take a click.
            std::vector<uint32_t> row = region(DX + 4, 185, 200, 12);
            a.click(DX + 30, 190);
            if (!a.x.waitChange(ox + DX + 4, oy + 185, 200, 12, row, 10))
                return false;
            a.x.waitSteady(ox + DX, oy + DY, DW, DH, 10);
            a.click(BM_BUILD_X, BM_BUILD_Y);
            return yeWaitFor([&] { return region(BM_X, BM_Y, 260, 60) != noManager; }, 10);
        },
        STEP_S))
        << a.c.log();
    ASSERT_TRUE(a.restWhere(&at, [&](const yeRest &r) { return apart(r, originX, originY) < 400; }, FLIGHT_S))
        << a.c.log();
    a.x.waitSteady(ox + BM_X, oy + BM_Y, 260, 330, STEP_S);
    yeKeepScreenshot(a.x, "2-building");
}

// The status records a member sent (code 0: position reports and area entries), oldest first.
std::vector<ypRec> positionsFrom(ypAppServer &app, const std::string &sender)
{
    std::vector<ypRec> out;
    for (const ypRec &r : statuses(app, YF_ST_POSITION))
        if (r.s(1) == sender)
            out.push_back(r);
    return out;
}

// Ann flies home, into another area: what she tells her friends on entering it carries her own
// avatar number, and Bob draws her with that figure. Bob's Go in his friends window takes him to
// her: she is far, so his client asks her where she is and flies to her answer.
TEST(FollowFlows, EnteringAnAreaTellsTheAvatarNumberAndGoTakesTheUserToTheFriend)
{
    Friends f(yeAnnAndBobFriends());
    farHome(f.a.world);
    ASSERT_TRUE(f.start()) << f.a.c.log() << f.b.c.log();
    Member &a = f.a, &b = f.b;
    ypAppServer &app = f.app();

    a.click(HOME_BUTTON_X, HOME_BUTTON_Y);
    yeRest annAt;
    ASSERT_TRUE(a.restWhere(&annAt, [](const yeRest &r) { return apart(r, HOME_X, HOME_Y) < 100; }, FLIGHT_S))
        << a.c.log();
    ASSERT_TRUE(a.c.waitLog("join common chat at 07777", STEP_S)) << a.c.log();
    // Every report of hers names avatar 3, the one from her new area among them.
    auto fromHome = [&] {
        for (const ypRec &r : positionsFrom(app, "Ann"))
            if (std::hypot(r.f(4) - HOME_X, r.f(5) - HOME_Y) < 100)
                return true;
        return false;
    };
    ASSERT_TRUE(yeWaitFor(fromHome, STEP_S));
    for (const ypRec &r : positionsFrom(app, "Ann"))
        EXPECT_EQ(r.u(9), 3u) << "at " << r.f(4) << " " << r.f(5);
    yeKeepScreenshot(a.x, "a-home");

    // Go: Bob's client asks Ann for her place and flies there.
    ASSERT_TRUE(yeWaitFor(
        [&] {
            b.pressOnFirstFriend(82);
            return statuses(app, YF_ST_GOTO_ANSWER).size() > 0;
        },
        STEP_S))
        << b.c.log();
    yeRest bobAt;
    ASSERT_TRUE(b.restWhere(&bobAt, [&](const yeRest &r) { return apart(r, annAt.x, annAt.y) < 40; }, FLIGHT_S))
        << b.c.log();
    yeKeepScreenshot(b.x, "b-went-to-ann");
    // Bob draws Ann only ever as avatar 3.
    std::string log = b.c.log();
    EXPECT_NE(log.find("ycRemoteAvatarUpdate: Ann shown as avatar3_.yai"), std::string::npos);
    EXPECT_EQ(log.find("ycRemoteAvatarUpdate: Ann shown as avatar0_.yai"), std::string::npos);
}

// The gesture keys: each plays its gesture on Ann's own avatar, whose play mode reaches Bob with
// the report it sends at once, and Bob's client plays it on her figure.
TEST(FollowFlows, GestureKeysPlayOnTheOwnAvatarAndReachAFriend)
{
    Friends f(yeAnnAndBobFriends());
    ASSERT_TRUE(f.start()) << f.a.c.log() << f.b.c.log();
    Member &a = f.a, &b = f.b;
    ypAppServer &app = f.app();
    // Bob steps back, behind where Ann's camera will be: Ann stands in front of him. Ann looks at
    // herself: the third-person view shows her own avatar.
    b.x.focus(b.top);
    b.x.keyHold("d", 3000);
    int sx, sy;
    ASSERT_TRUE(yeWaitFor(
        [&] {
            a.x.focus(a.top);
            a.x.key("a");
            return yeWaitFor([&] { return a.figureOf(&sx, &sy); }, 10);
        },
        STEP_S));
    struct Gesture {
        const char *key;
        uint32_t playMode;
        const char *name;
    };
    const Gesture gestures[] = {{"1", 12, "wave"}, {"4", 15, "bow"}, {"0", 21, "kick"}};
    for (const Gesture &g : gestures) {
        size_t before = positionsFrom(app, "Ann").size();
        a.x.focus(a.top);
        a.x.key(g.key);
        auto sent = [&] {
            std::vector<ypRec> all = positionsFrom(app, "Ann");
            for (size_t i = before; i < all.size(); i++)
                if (all[i].u(10) == g.playMode)
                    return true;
            return false;
        };
        EXPECT_TRUE(yeWaitFor(sent, STEP_S)) << g.name;
        yeKeepScreenshot(a.x, std::string("a-") + g.name);
        char line[64];
        std::snprintf(line, sizeof line, "ycRemoteAvatarUpdate: Ann plays %u", g.playMode);
        EXPECT_TRUE(b.c.waitLog(line, STEP_S)) << g.name;
        yeKeepScreenshot(b.x, std::string("b-") + g.name);
        // The gesture ends before the next: her report goes back to a mode of standing.
        auto ended = [&] {
            std::vector<ypRec> all = positionsFrom(app, "Ann");
            return !all.empty() && (all.back().u(10) < 12 || all.back().u(10) > 21);
        };
        EXPECT_TRUE(yeWaitFor(ended, STEP_S)) << g.name;
    }
}

} // namespace
