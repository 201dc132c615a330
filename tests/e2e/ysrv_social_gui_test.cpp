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

// A member against the server who starts at the plaza, with the friends window.
struct Friend : ysrvFriend {
    using ysrvFriend::ysrvFriend;
    bool landed()
    {
        return restWhere([](const yeRest &r) { return std::fabs(r.z - r.ground) < 0.5; }, YE_START_S);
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
        if (::testing::AssertionResult r = ysrvFriendsLoggedIn(a, b); !r)
            return r;
        if (!a.landed() || !b.landed())
            return ::testing::AssertionFailure() << "a user did not land";
        return ::testing::AssertionSuccess();
    }
    std::string logs() const { return a.c.log() + b.c.log() + server.log(); }
};

// Ann leads, Bob accepts; she flies home to another sector and his client, told her flight's
// target through the server, flies after her and comes to rest near her.
TEST(ServerSocial, BobFollowsAnnsFlightWhenSheLeads)
{
    TwoFriends f;
    f.a.homeFarAway();
    ASSERT_TRUE(f.start()) << f.logs();
    Friend &a = f.a, &b = f.b;

    // Bob's answer reaches Ann's client through the server: her row of Bob gains the mark of a
    // follower, and her client has a follower to tell of its flights.
    ASSERT_TRUE(a.lead(b)) << f.logs();
    yeKeepScreenshot(a.x, "a-led");

    a.flyHome();
    ASSERT_TRUE(a.restWhere(Friend::nearFarHome, YSRV_FLIGHT_S)) << a.c.log();
    yeKeepScreenshot(a.x, "a-home");
    ASSERT_TRUE(b.restWhere(Friend::nearFarHome, YSRV_FLIGHT_S))
        << b.c.log() << f.server.log();
    yeKeepScreenshot(b.x, "b-followed-home");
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
    std::string sent = ysrvMakeFile(outbox + "/harbour-chart.bin", 3 * 3996 + 1234, 11);
    ASSERT_TRUE(a.sendFile(outbox + "/harbour-chart.bin")) << a.c.log();
    ASSERT_TRUE(b.pressInDialog("File Offer", true)) << f.logs();
    const std::string target = inbox + "/chart-from-ann.bin";
    ASSERT_TRUE(b.answerChooser("Save As", target)) << b.c.log();
    ASSERT_TRUE(yeWaitFor([&] { return ysrvReadFile(target).size() == sent.size(); }, STEP_S)) << f.logs();
    EXPECT_TRUE(ysrvReadFile(target) == sent) << "the received file differs";
    yeKeepScreenshot(b.x, "b-received");
    b.pressInDialog("Receiving File", true);
    // Ann hears that Bob took it.
    EXPECT_TRUE(a.pressInDialog("Message", true, true)) << a.c.log();

    // One file at a time with each friend: the next offer once the first send's channel is closed.
    ysrvMakeFile(outbox + "/logbook.txt", 5000, 12);
    ASSERT_TRUE(a.c.waitLog("yFriendC:closing peer connection to", STEP_S)) << a.c.log();
    ASSERT_TRUE(a.sendFile(outbox + "/logbook.txt")) << a.c.log();
    ASSERT_TRUE(b.pressInDialog("File Offer", false)) << f.logs();
    // Ann hears of the refusal; Bob's inbox holds the first file alone.
    EXPECT_TRUE(a.pressInDialog("Message", true, true)) << a.c.log();
    std::vector<std::string> held;
    for (const auto &e : fs::directory_iterator(inbox))
        held.push_back(e.path().filename().string());
    EXPECT_EQ(held, std::vector<std::string>{"chart-from-ann.bin"});
}

} // namespace
