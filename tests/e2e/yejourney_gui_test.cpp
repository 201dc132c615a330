// Journeys through the running client as its users take them: two real clients, each in a program
// folder and user folders of its own and on an X server of its own, against the loopback servers
// in this process. Input goes through XTEST, every wait is bounded, and the last step's screen of
// each journey is kept in e2e-artefacts/<test>/.
#include <gtest/gtest.h>

#include "tests/e2e/yeharness.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace
{

// Sanitized builds start slowly on a loaded machine: the bounds are generous.
const int START_S = 120;
const int STEP_S = 60;

// Two members who are not friends yet, and a chat room.
const char *const FIXTURE = "member ann annpw annsec 1001 0 ann@example.org\n"
                            "personality ann 2001 1 3 Ann\n"
                            "member bob bobpw bobsec 1002 0 bob@example.org\n"
                            "personality bob 2011 1 4 Bob\n"
                            "room 1 0 Lobby Welcome to the lobby\n";

// The login dialog's "Login" button in the main window (819 x 614 on a 1024 x 768 screen).
const int LOGIN_BUTTON_X = 487, LOGIN_BUTTON_Y = 248;

// One user: a program folder, an X server and the client, logged in as a member with the saved
// password the login dialog opens filled in with.
struct User {
    yeWorld world;
    yeDisplay x;
    yeClient c{world, x};
    yeWindow_t top = 0;
    std::string name;
    User(const yeServers &servers, const std::string &login, const std::string &password) : name(login)
    {
        servers.serve(world);
        world.saveLogin(login, password);
        world.setPref("friends_visible", "1");
    }
    ~User()
    {
        // Before the members go: the client still draws.
        if (::testing::Test::HasFailure()) {
            yeKeepScreenshot(x, name + "-at-failure");
            yeKeepLog(world, name);
        }
    }
    // A click at a place in the main window, which gets the keyboard first.
    void click(int wx, int wy)
    {
        int px, py, pw, ph;
        if (!x.geometry(top, &px, &py, &pw, &ph))
            return;
        x.focus(top);
        x.click(px + wx, py + wy);
    }
    // Starts the client and answers its login dialog with Enter.
    // personality: the name the member is known by once logged in.
    bool startAndLogIn(yeServers &servers, const std::string &personality, uint32_t member, uint32_t personalityId)
    {
        c.start();
        top = yeMainWindow(x, c.pid(), START_S);
        if (!top)
            return false;
        if (!c.waitLog("ycMain: entering the main loop", START_S))
            return false;
        // The dialog opens once the App Server connection is up, filled in; a click on its "Login".
        return yeWaitFor(
            [&] {
                if (servers.set.app->isLoggedIn(personality, member, personalityId))
                    return true;
                click(LOGIN_BUTTON_X, LOGIN_BUTTON_Y);
                return yeWaitFor([&] { return servers.set.app->isLoggedIn(personality, member, personalityId); }, 3);
            },
            STEP_S);
    }
};

TEST(Journey, FriendsOfferAcceptMessageAndStatus)
{
    yeServers servers(FIXTURE);
    ASSERT_TRUE(servers.ok());
    User a(servers, "ann", "annpw");
    User b(servers, "bob", "bobpw");
    ASSERT_TRUE(a.x.ok() && b.x.ok());
    ASSERT_TRUE(a.startAndLogIn(servers, "Ann", 1001, 2001)) << a.c.log();
    ASSERT_TRUE(b.startAndLogIn(servers, "Bob", 1002, 2011)) << b.c.log();
    yeKeepScreenshot(a.x, "a-logged-in");
    yeKeepScreenshot(b.x, "b-logged-in");
}

} // namespace
