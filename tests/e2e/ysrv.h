// The real yaroserver for end-to-end journeys: a data folder of its own made with `init` and the
// demo members (made once a build, in e2e-cache/ of the build folder, and copied for each server), a
// world folder beside it (the generated world, its service list naming two ports
// picked free, so tests run side by side), started, stopped, killed with SIGKILL and started again
// on the same data; and a member of the running client logged in to it through the login dialog.
//
//     ysrvServer server;                      // init + demo, not running yet
//     ASSERT_TRUE(server.start());
//     ysrvUser a(server, "ann", "annpw");     // the client's world points at the server
//     ASSERT_TRUE(a.startAndLogIn());
//     server.kill9();  ASSERT_TRUE(server.start());
//
// The server's output is kept in e2e-artefacts/<test>/ when the test failed.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/e2e/yeharness.h"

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
};

// The server made and started: which failed, with the server's output.
::testing::AssertionResult ysrvStarted(ysrvServer &server);
// The member's X server up and the member logged in (startAndLogIn): which failed, with the
// client's log and the server's output.
::testing::AssertionResult ysrvLoggedIn(ysrvUser &user, const ysrvServer &server);
