// What the journey tests share: a user of the running client (program folder, X server of its own,
// client process) logged in as a member through the login dialog, and the bounds of their waits.
//
//     yeServers servers(fixture);
//     yeUser a(servers, "ann", "annpw");
//     ASSERT_TRUE(a.startAndLogIn(servers, "Ann", 1001, 2001));
//     a.click(wx, wy);                     // window-relative, the main window gets the keyboard
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/yeharness.h"

// Sanitized builds start slowly on a loaded machine: the bounds are generous.
const int YE_START_S = 120;
const int YE_STEP_S = 60;

// Two members who are not friends yet, Ann (avatar 3) and Bob, and a chat room "Lobby".
extern const char *const YE_ANN_AND_BOB;
// Ann and Bob as above, friends from the start.
std::string yeAnnAndBobFriends(void);

// The login dialog's "Login" button in the main window (819 x 614 on a 1024 x 768 screen).
const int YE_LOGIN_BUTTON_X = 488, YE_LOGIN_BUTTON_Y = 287;

// Waits for the login dialog, which opens filled in once the App Server connection is up, then
// clicks its "Login" at (buttonX, buttonY) in the main window, while the dialog shows, until the
// App Server holds the login. personality: the name the member is known by once logged in.
bool yeLogInFromDialog(yeServers &servers, yeClient &client, yeDisplay &display, yeWindow_t top, int buttonX,
                       int buttonY, const std::string &personality, uint32_t member, uint32_t personalityId);

struct yeUser {
    yeWorld world;
    yeDisplay x;
    yeClient c{world, x};
    yeWindow_t top = 0;
    std::string name;
    // Points the world at the servers; with a password, stores the member's saved login so that the
    // login dialog opens filled in.
    yeUser(const yeServers &servers, const std::string &login, const std::string &password);
    // Keeps a screenshot and the client's log when the test failed.
    ~yeUser();
    // A click at a place in the main window, which gets the keyboard first.
    void click(int wx, int wy, int button = 1);
    // The main window's place on the screen; false when it is gone.
    bool origin(int *sx, int *sy);
    // Pixels of a window-relative region of the main window (none when it is gone).
    std::vector<uint32_t> region(int left, int top, int width, int height);
    // Waits until a window-relative region differs from what it showed before act.
    bool changes(int left, int top, int width, int height, const std::function<void()> &act, int seconds);
    // Does act (a click, a key) until a window-relative region differs from what it showed before
    // act was first done. An input not taken (on a loaded machine, a click landing before the
    // window's layout settled) is made again, and none follows once the region changed, so a toggle
    // taken late is not undone by the retry after it.
    bool untilChanged(const std::function<void()> &act, const yeRect &region, int seconds);
    // untilChanged with a click at a place of the main window.
    bool clickUntilChanged(int wx, int wy, const yeRect &region, int seconds);
    // The console, over the main window's top-left: Ctrl+F7 (diagnostics on), then Alt+` until it
    // shows; false when it never did. Keys typed next go to its command line.
    bool openConsole(int seconds);
    // Starts the client and waits for its main window and main loop.
    bool start();
    // start(), then clicks the login dialog's "Login", while the dialog shows, until the App Server
    // holds the login. personality: the name the member is known by once logged in.
    bool startAndLogIn(yeServers &servers, const std::string &personality, uint32_t member, uint32_t personalityId);
};

// The friends window of a running client, for the journeys between friends: the list starts 25
// pixels down, in rows of 18, a friend on line with a session listed in blue, RGB(0, 0, 200), one
// off line in grey; the picture buttons stand on the bottom row, 20 pixels from the bottom (their
// x: 44 lead, 63 send file, 82 go, 101 add a friend). A journey's struct holds one beside its user:
//
//     struct Member : yeUser, yeFriendsList {
//         Member(...) : yeUser(...), yeFriendsList(x, c) {}
//     };
//     ASSERT_TRUE(m.friendsReady(YE_STEP_S));   // shown, a friend on line
//     m.pressOnFirstFriend(44);
struct yeFriendsList {
    // listed: how many pixels of the list, from its top, friendOnLine looks at (16: the first row).
    yeFriendsList(yeDisplay &display, const yeClient &client, int listed = 16)
        : m_x(display), m_c(client), m_listed(listed)
    {
    }
    yeWindow_t friends = 0;   // the window, once found
    // A place of the window on the screen: dx, dy from its left and top, or from its right and
    // bottom where negative; false when it is gone.
    bool friendsAt(int dx, int dy, int *sx, int *sy);
    // Whether a friend is listed in blue in the rows looked at.
    bool friendOnLine();
    // Waits for the window, shown, with a friend listed on line.
    bool friendsReady(int seconds);
    // Selects the first friend and presses the picture button at buttonX; clearFirst: a click below
    // the entries first clears a selection (a click on a selected entry toggles it).
    void pressOnFirstFriend(int buttonX, bool clearFirst = false);
    // Presses the picture button at buttonX.
    void pressFriendsButton(int buttonX);
    // Offers to lead the first friend (the lead button, pressed again while no offer shows) until the
    // friend's client, on its own display, shows the "Lead Offer" dialog; false when none came.
    bool offerLeadUntilShown(yeDisplay &friendDisplay, pid_t friendPid, int seconds);

private:
    yeDisplay &m_x;
    const yeClient &m_c;
    int m_listed;
};

// A member of the running client who starts at the start plaza (not at home), with the friends
// window, as the journeys between two members have each of them.
struct yeMember : yeUser, yeFriendsList {
    yeMember(const yeServers &servers, const std::string &login, const std::string &password);
    // Presses the left ("Accept", "OK") button of a friends dialog titled caption; true once it has
    // gone.
    bool acceptDialog(const std::string &caption);
    // The middle of the pixels of the 3D view that match, when at least `least` do. The sky near
    // the horizon can hold a few pixels of the very same colour far from a label or figure: the
    // middle is taken of the matches near their median, so strays elsewhere do not pull it off.
    bool centreOf(const std::function<bool(int r, int g, int b)> &match, long least, int *sx, int *sy);
    // A friend's name label (light blue, 200 200 255): it shows only while the friend's avatar is in
    // sight.
    bool labelOf(int *sx, int *sy);
};

// Ann's client (member 1001, personality 2001 in the fixtures) and Bob's (1002, 2011), each on its
// X server, started and logged in, in that order; with friends, each friends window then lists the
// other on line. Which step did not come, with the client's log, on failure.
::testing::AssertionResult yeLogInAnnAndBob(yeServers &servers, yeMember &ann, yeMember &bob, bool friends);

// Where a user came to rest, as the terrain view logs it each time the position camera stops
// ("ycTerrainUpdate: at rest x .. y .. z .. heading .. pitch .. ground ..").
struct yeRest {
    double x = 0, y = 0, z = 0, heading = 0, pitch = 0, ground = 0;
};
// The rest lines of a client's log, oldest first.
std::vector<yeRest> yeRests(const std::string &log);

// Whether the user's chat window is shown.
bool yeChatShown(yeUser &u);
// Types a line into the chat window's input line (25 pixels above its bottom) and sends it once the
// line shows it; false when the window is not shown or the line never took the keys.
bool yeSayInChat(yeUser &u, const std::string &line);
// Once logged in, the client enters its area's chat room by itself and shows the chat window; the
// user then leaves the room with "/part" (the window stays) until the chat server holds the
// personality in no room. Which step did not come within the bound, with the client's log, on
// failure.
::testing::AssertionResult yeLeaveAreaRoom(yeUser &u, ypChatServer &chat, const std::string &personality);

// The user's 3D view turns under a held turn key while cond still holds (looked at after the turn
// was seen): the main thread reads the keyboard and draws on. view: a window-relative band of the
// 3D view that the turn changes.
bool yeViewTurnsWhile(yeUser &u, const yeRect &view, const std::function<bool()> &cond);

// One user's client against the loopback servers with their own seed, on a bare X server or under
// a window manager (managed), for the walkthrough steps that run both ways. The client is closed,
// and must end, when it still runs at the end.
struct yeWalk {
    yeServers servers;
    std::unique_ptr<yeUser> u;
    std::unique_ptr<yeWindowManager> wm;   // declared after the user: stops before the X server
    bool managed;
    int ox = 0, oy = 0;   // the main window's place on the screen

    explicit yeWalk(bool managed) : managed(managed) {}
    ~yeWalk();
    // Starts the client for ann (a leasing member of the seed) and logs her in; then the start
    // tract's sites are in the scene and the pointer is off the window. The chat window, which
    // shows on entering the area's room, stands in a corner off the 3D view's middle, the menus and
    // the wizard's pages. prepare, when given, readies the user's folders before the start.
    void start(const std::function<void(yeUser &)> &prepare = nullptr);
    void shot(const std::string &name) { yeKeepScreenshot(u->x, name); }
};
// The name of a walkthrough case: "Bare", or "UnderOpenbox" under a window manager.
std::string yeWalkCaseName(const ::testing::TestParamInfo<bool> &managed);
