// Journeys between two friends against the real yaroserver (started by the test on a folder of its
// own): Ann offers to lead Bob, he accepts, and when she flies home his client flies after her,
// the flight's target relayed by the server; Ann sends Bob a file from her friends window, the
// offer and answers relayed by the server and the file going straight to Bob's client at the
// address the server gave, where it arrives byte for byte. Input goes through XTEST, every wait is
// bounded, and the users' last screens are kept in e2e-artefacts/<test>/.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/yejourney.h"
#include "tests/e2e/ysrv.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace
{

namespace fs = std::filesystem;

const int STEP_S = YE_STEP_S;
// A flight climbs, waits in the clouds and descends, a step per drawn frame: slow on a loaded
// machine.
const int FLIGHT_S = 240;

// Ann's home, 20000 units from the start plaza in both directions: another sector, reached by a
// flight.
const double HOME_X = 1037792.0, HOME_Y = 1037792.0;
// The main window's bar: its Home button.
const int HOME_BUTTON_X = 102, HOME_BUTTON_Y = 17;

// A member against the server who starts at the plaza, with the rest lines of the client's log
// and the friends window.
struct Friend : ysrvUser, yeFriendsList {
    // Of the journey's members only two run: a blue row among the first three is the other one.
    Friend(const ysrvServer &server, const ysrvMember &member) : ysrvUser(server, member), yeFriendsList(x, c, 18 * 3)
    {
        world.setPref("StartHomeLocation", "FALSE");
    }
    void click(int wx, int wy)
    {
        int ox, oy;
        if (!origin(&ox, &oy))
            return;
        x.focus(top);
        x.click(ox + wx, oy + wy, 1, 300);
    }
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
    bool landed()
    {
        yeRest at;
        return restWhere(&at, [](const yeRest &r) { return std::fabs(r.z - r.ground) < 0.5; }, YE_START_S);
    }
    // Presses a button of the friends dialog titled `title` (320 wide: "Accept" or OK on the left
    // of y 90, "Decline" or Cancel on the right; a lone OK in the middle); true once it has gone.
    bool pressInDialog(const char *title, bool ok, bool alone = false)
    {
        yeWindow_t d = x.waitWindow(title, c.pid(), STEP_S);
        int dx, dy, dw, dh;
        if (!d || !x.geometry(d, &dx, &dy, &dw, &dh))
            return false;
        x.waitSteady(dx, dy, dw, dh, 10);
        yeKeepScreenshot(x, std::string(who.login) + "-" + title);
        x.focus(d);
        x.click(dx + (alone ? 160 : ok ? 110 : 210), dy + 90 + 13, 1, 300);
        return yeWaitFor([&] { return !x.findWindow(title, c.pid()); }, 20);
    }
    // Answers the desktop's file chooser titled `title`: the path goes into its location field
    // (Open: after Ctrl+L; Save As: its name field), and Enter takes it. True once it has gone.
    bool answerChooser(const char *title, const std::string &path)
    {
        yeWindow_t w = x.waitWindow(title, c.pid(), STEP_S);
        if (!w)
            return false;
        int wx, wy, ww, wh;
        // The chooser fills its folder view before it takes keys steadily.
        if (x.geometry(w, &wx, &wy, &ww, &wh))
            x.waitSteady(wx, wy, ww, wh, 20);
        return yeWaitFor(
            [&] {
                x.focus(w);
                if (std::string(title) == "Open")
                    x.chord("Control_L", "l");
                x.chord("Control_L", "a");
                x.type(path);
                x.key("Return");
                return yeWaitFor([&] { return !x.findWindow(title, c.pid()); }, 10);
            },
            STEP_S);
    }
};

// The server with Ann and Bob (friends in the demo) logged in, landed at the plaza, each listing
// the other on line.
struct TwoFriends {
    ysrvServer server;
    Friend a{server, YSRV_ANN}, b{server, YSRV_BOB};
    // Which step failed.
    ::testing::AssertionResult start()
    {
        if (::testing::AssertionResult r = ysrvStarted(server); !r)
            return r;
        for (Friend *f : {&a, &b})
            if (::testing::AssertionResult r = ysrvLoggedIn(*f, server); !r)
                return r;
        if (!a.landed() || !b.landed())
            return ::testing::AssertionFailure() << "a user did not land";
        if (!a.friendsReady(STEP_S) || !b.friendsReady(STEP_S))
            return ::testing::AssertionFailure() << "a friend not listed on line";
        return ::testing::AssertionSuccess();
    }
    std::string logs() const { return a.c.log() + b.c.log() + server.log(); }
};

double apart(const yeRest &r, double x, double y)
{
    return std::hypot(r.x - x, r.y - y);
}

// Ann leads, Bob accepts; she flies home to another sector and his client, told her flight's
// target through the server, flies after her and comes to rest near her.
TEST(ServerSocial, BobFollowsAnnsFlightWhenSheLeads)
{
    TwoFriends f;
    char home[128];
    std::snprintf(home, sizeof home, "%f %f %f %f %f %f", HOME_X, HOME_Y, 100.0, 45.0, 10.0, 0.0);
    f.a.world.setPref("HomeLoc", home);
    ASSERT_TRUE(f.start()) << f.logs();
    Friend &a = f.a, &b = f.b;

    ASSERT_TRUE(yeWaitFor(
        [&] {
            a.pressOnFirstFriend(44, true);
            return b.x.waitWindow("Lead Offer", b.c.pid(), 10) != 0;
        },
        STEP_S))
        << f.logs();
    // Bob's answer reaches Ann's client through the server: her row of Bob gains the mark of a
    // follower at its right end, and her client has a follower to tell of its flights.
    int rx, ry;
    ASSERT_TRUE(a.friendsAt(-90, 25, &rx, &ry));
    a.x.moveTo(5, a.x.height - 5);
    std::vector<uint32_t> unmarked = a.x.grab(rx, ry, 80, 18);
    ASSERT_TRUE(b.pressInDialog("Lead Offer", true)) << f.logs();
    ASSERT_TRUE(a.x.waitChange(rx, ry, 80, 18, unmarked, STEP_S)) << f.logs();
    yeKeepScreenshot(a.x, "a-led");

    a.click(HOME_BUTTON_X, HOME_BUTTON_Y);
    yeRest at;
    ASSERT_TRUE(a.restWhere(&at, [](const yeRest &r) { return apart(r, HOME_X, HOME_Y) < 100; }, FLIGHT_S))
        << a.c.log();
    yeKeepScreenshot(a.x, "a-home");
    ASSERT_TRUE(b.restWhere(&at, [](const yeRest &r) { return apart(r, HOME_X, HOME_Y) < 100; }, FLIGHT_S))
        << b.c.log() << f.server.log();
    yeKeepScreenshot(b.x, "b-followed-home");
}

std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A file of n bytes: every byte value, in an order of its own.
std::string makeFile(const std::string &path, size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string bytes(n, 0);
    for (char &ch : bytes)
        ch = (char)(rng() & 0xFF);
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return bytes;
}

// Ann sends Bob a file from her friends window: Bob is asked through the server, accepts, chooses
// where it goes, and the file arrives whole. A second offer he declines leaves nothing behind.
TEST(ServerSocial, AFileAnnSendsReachesBobByteForByteAndADeclinedOneNothing)
{
    TwoFriends f;
    ASSERT_TRUE(f.start()) << f.logs();
    Friend &a = f.a, &b = f.b;
    const std::string outbox = a.world.root + "/outbox", inbox = b.world.root + "/inbox";
    fs::create_directories(inbox);
    // Three full chunks and a short one.
    std::string sent = makeFile(outbox + "/harbour-chart.bin", 3 * 3996 + 1234, 11);
    ASSERT_TRUE(yeWaitFor(
        [&] {
            a.pressOnFirstFriend(63, true);
            return a.x.waitWindow("Open", a.c.pid(), 10) != 0;
        },
        STEP_S))
        << a.c.log();
    ASSERT_TRUE(a.answerChooser("Open", outbox + "/harbour-chart.bin")) << a.c.log();
    ASSERT_TRUE(b.pressInDialog("File Offer", true)) << f.logs();
    const std::string target = inbox + "/chart-from-ann.bin";
    ASSERT_TRUE(b.answerChooser("Save As", target)) << b.c.log();
    ASSERT_TRUE(yeWaitFor([&] { return readAll(target).size() == sent.size(); }, STEP_S)) << f.logs();
    EXPECT_TRUE(readAll(target) == sent) << "the received file differs";
    yeKeepScreenshot(b.x, "b-received");
    b.pressInDialog("Receiving File", true);
    // Ann hears that Bob took it.
    EXPECT_TRUE(a.pressInDialog("Message", true, true)) << a.c.log();

    // One file at a time with each friend: the next offer once the first send's channel is closed.
    makeFile(outbox + "/logbook.txt", 5000, 12);
    ASSERT_TRUE(a.c.waitLog("yFriendC:closing peer connection to", STEP_S)) << a.c.log();
    ASSERT_TRUE(yeWaitFor(
        [&] {
            a.pressOnFirstFriend(63, true);
            return a.x.waitWindow("Open", a.c.pid(), 10) != 0;
        },
        STEP_S))
        << a.c.log();
    ASSERT_TRUE(a.answerChooser("Open", outbox + "/logbook.txt")) << a.c.log();
    ASSERT_TRUE(b.pressInDialog("File Offer", false)) << f.logs();
    // Ann hears of the refusal; Bob's inbox holds the first file alone.
    EXPECT_TRUE(a.pressInDialog("Message", true, true)) << a.c.log();
    std::vector<std::string> held;
    for (const auto &e : fs::directory_iterator(inbox))
        held.push_back(e.path().filename().string());
    EXPECT_EQ(held, std::vector<std::string>{"chart-from-ann.bin"});
}

} // namespace
