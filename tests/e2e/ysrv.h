// The real yaroserver for end-to-end journeys: a data folder of its own made with `init` and the
// demo members (made once a build, in e2e-cache/ of the build folder, and copied for each server), a
// world folder beside it (the generated world, its service list naming two ports
// picked free, so tests run side by side), started, stopped, killed with SIGKILL and started again
// on the same data; and a member of the running client logged in to it through the login dialog.
//
//     ysrvServer server;                      // init + demo, not running yet
//     ASSERT_TRUE(server.start());
//     ysrvUser a(server, YSRV_ANN);           // the client's world points at the server
//     ASSERT_TRUE(a.startAndLogIn());
//     server.kill9();  ASSERT_TRUE(server.start());
//     ysrvFriend b(server, YSRV_BOB);         // with the friends window, its dialogs, files
//     ASSERT_TRUE(ysrvLoggedIn(b, server));
//     ASSERT_TRUE(b.sendFile(path));          // to the first friend listed
//
// The server's output is kept in e2e-artefacts/<test>/ when the test failed.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/yeharness.h"
#include "tests/e2e/yejourney.h"

// The demo members the server seeds (`yaroserver demo`): login, password and the personality name.
struct ysrvMember {
    const char *login, *password, *personality;
};
// Ann and Bob are friends, and Bob and Cy; Ann is a leasing member.
extern const ysrvMember YSRV_ANN, YSRV_BOB, YSRV_CY;

struct ysrvServer {
    // Makes the folders with the data folder `init` and `demo` make; ok() tells whether both went
    // through.
    ysrvServer();
    // Stops the server (SIGTERM, then SIGKILL) and removes its folders.
    ~ysrvServer();
    bool ok() const { return made; }
    // Starts the server on the data folder and waits until its App Server takes connections.
    bool start(int seconds = 60);
    // Asks it to stop (SIGTERM) and waits for its end; false when it did not end or ended badly.
    bool stop(int seconds = 60);
    // SIGKILL, and waits for the end.
    void kill9();
    bool running();
    // Runs an administration command on the data folder ("status", ...): its exit status and
    // output, or -1.
    int admin(const std::vector<std::string> &args, std::string *output) const;
    // Points a client's world at this server.
    void serve(const yeWorld &world) const { world.setServers(app, updt); }
    // What the server wrote to its standard output and error, every start together.
    std::string log() const;

    std::string root, data, world;
    uint16_t app = 0, updt = 0;
    pid_t pid = -1;

private:
    bool made = false;
};

// A port nobody listens on now: the kernel's pick, let go again at once; 0 when none.
uint16_t ysrvFreePort(void);
// Starts the server program with arguments, its output appended to a file; it dies with the
// test's process. The pid, or -1.
pid_t ysrvSpawn(const std::vector<std::string> &args, const std::string &out);
// Runs the server program with arguments to its end, its output appended to a file; its exit
// status, or -1.
int ysrvRun(const std::vector<std::string> &args, const std::string &out);
// A file's bytes ("" when it cannot be read).
std::string ysrvReadFile(const std::string &path);
// Writes a file of n bytes, every byte value in an order of the seed's own, making its folder;
// the bytes written.
std::string ysrvMakeFile(const std::string &path, size_t n, unsigned seed);

// One member of the running client against the server, on an X server of its own.
struct ysrvUser {
    yeWorld world;
    yeDisplay x;
    yeClient c{world, x};
    yeWindow_t top = 0;
    ysrvMember who;
    ysrvUser(const ysrvServer &server, const ysrvMember &member) : ysrvUser(server.app, server.updt, member) {}
    // Against the App and Update Server on these ports (an instance of a shared database).
    ysrvUser(uint16_t app, uint16_t updt, const ysrvMember &member);
    // Keeps a screenshot and the client's log when the test failed.
    ~ysrvUser();
    // Starts the client, waits for the login dialog, clicks its "Login" while it shows until the
    // member is logged in: the client then enters its area's chat room by itself, which it logs.
    bool startAndLogIn();
    // The chat room the client logged it joined last ("" when none).
    std::string room() const;
    // The main window's place on the screen; false when it is gone.
    bool origin(int *sx, int *sy) { int w, h; return top && x.geometry(top, sx, sy, &w, &h); }
    // A click at a place of the main window (window-relative), the window given the keys first.
    void click(int wx, int wy);
    // Waits, while the client works at it, for the latest rest line it logged to satisfy cond; that
    // line goes to *at.
    bool restWhere(const std::function<bool(const yeRest &)> &cond, int seconds, yeRest *at = nullptr);
};

// A flight climbs, waits in the clouds and descends, a step per drawn frame: slow on a loaded
// machine.
const int YSRV_FLIGHT_S = 240;

// A member who starts at the plaza (not at home), with the friends window: of a journey's members
// only two run, so a blue row among the first three is the other one. Its dialogs and the
// desktop's file chooser are answered here.
struct ysrvFriend : ysrvUser, yeFriendsList {
    ysrvFriend(uint16_t app, uint16_t updt, const ysrvMember &member);
    ysrvFriend(const ysrvServer &server, const ysrvMember &member) : ysrvFriend(server.app, server.updt, member) {}
    // Presses a button of the friends dialog titled `title` (320 wide: "Accept" or OK on the left
    // of y 90, "Decline" or Cancel on the right; a lone OK in the middle); true once it has gone.
    bool pressInDialog(const char *title, bool ok, bool alone = false);
    // Answers the desktop's file chooser titled `title` (yeAnswerChooser). True once it has gone
    // while the client runs.
    bool answerChooser(const char *title, const std::string &path);
    // Offers the file at path to the first friend listed: the friends window's file button until
    // the Open chooser shows, then the path there. True once the chooser has taken it.
    bool sendFile(const std::string &path);
    // Offers to lead the first friend listed until `follower`'s client shows the offer, which
    // follower accepts; true once this member's row of it has gained the follower's mark.
    ::testing::AssertionResult lead(ysrvFriend &follower);
    // Home 20000 units from the start plaza in both directions, another sector, reached by a
    // flight (before the start); the main window's Home button flies there.
    void homeFarAway();
    void flyHome() { click(102, 17); }
    static bool nearFarHome(const yeRest &r);
};

// Pixels off the chat window's background (RGB(226, 227, 227), under the output pane and the
// member list): its text.
size_t ysrvInked(const std::vector<uint32_t> &pixels);

// A member's chat window as the client lays it out: the output pane at (2, 22), the input line 25
// pixels above the bottom, the member list 122 pixels from the right edge in rows of 18.
struct ysrvChatWindow {
    ysrvUser &u;
    yeWindow_t w = 0;
    explicit ysrvChatWindow(ysrvUser &user) : u(user) {}
    // Found and shown.
    bool shown();
    // A row of the member list holds a name.
    bool rowShown(int row);
    // The pixels of a row's name (80 x 16); none while the window is not shown.
    std::vector<uint32_t> rowPixels(int row);
    // The output pane's pixels; none while the window is not shown.
    std::vector<uint32_t> output();
    // Types a line into the input line and sends it once the line shows it; false when it never did.
    bool say(const std::string &line);
};

// The server made and started: which failed, with the server's output.
::testing::AssertionResult ysrvStarted(ysrvServer &server);
// The member's X server up and the member logged in (startAndLogIn): which failed, with the
// client's log (and the server's output).
::testing::AssertionResult ysrvLoggedIn(ysrvUser &user);
::testing::AssertionResult ysrvLoggedIn(ysrvUser &user, const ysrvServer &server);
// Two members who are friends (Ann and Bob in the demo) logged in, in that order, each friends
// window then listing the other on line: which step did not come, with the client's log.
::testing::AssertionResult ysrvFriendsLoggedIn(ysrvFriend &a, ysrvFriend &b);
