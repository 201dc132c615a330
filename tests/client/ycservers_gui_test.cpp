// The real program against the loopback servers: yaroclient runs as a child process in a copy of
// the default world whose service list names the servers' ports, with a home, configuration and
// runtime folder of its own (so no stored login: the guest login), XDG folders of its own to write
// in, and an empty "ylerror.log" in its state folder so that its progress can be read from the log. Closing its main window ends it; the servers then
// stop within their bound.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/hud/ycinterface.h"
#include "runtime/net/ymsocket.h"
#include "tests/peers/ypmsgformats.h"
#include "tests/peers/ypserverset.h"
#include "tests/runtime/net/ymtest_support.h"
#include "tests/support/ytestsupport.h"
#include "tests/support/ytxwindow.h"

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xatom.h>

#if defined(YC_PROGRAM_PATH) && defined(YC_WORLD_DIR)
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

#define MSG_LOGIN 80
#define SERVER_BOUND_MS 120000

std::string readFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}


class ClientWithServers : public MsgLayerTest {
protected:
    void SetUp() override
    {
        MsgLayerTest::SetUp();
        ASSERT_EQ(ypRegisterFormats(), 0);

        fs::create_directory(dir.file("servers"));
        ypServerOptions o;
        o.world = ypWorldFixturePath();
        o.folder = dir.file("servers");
        o.pages = fs::path(o.world).parent_path().string() + "/pages";
        o.boundMs = ytBoundMs(SERVER_BOUND_MS);
        std::string error;
        ASSERT_EQ(set.start(o, &error), 0) << error;

        // The program folder: the default world with the servers' ports and the log switched on.
        world = dir.file("world");
        fs::copy(YC_WORLD_DIR, world, fs::copy_options::recursive);
        std::ofstream(world + "/ServiceCash.cfg", std::ios::binary | std::ios::trunc)
            << "# name,host,port,flag\r\nAppServer,127.0.0.1," << set.app->port() << ",0\r\nUpdtServer,127.0.0.1,"
            << set.updt->port() << ",0\r\n";
        for (const char *sub : {"home", "config", "runtime", "data", "cache", "state"}) {
            fs::create_directory(dir.file(sub));
            fs::permissions(dir.file(sub), fs::perms::owner_all);
        }
        // The client writes below its XDG folders, the world folder being only read.
        fs::create_directories(dir.file("state/yaro/build"));
        std::ofstream(logFile(), std::ios::trunc);
    }

    void TearDown() override
    {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        set.stop();
        ymskDestroy();
        MsgLayerTest::TearDown();
    }

    // Forks only after the environment is built: the servers' threads run in this process.
    void startClient()
    {
        std::vector<std::string> env;
        for (char **e = environ; *e; e++) {
            std::string v = *e;
            if (v.rfind("HOME=", 0) && v.rfind("XDG_CONFIG_HOME=", 0) && v.rfind("XDG_RUNTIME_DIR=", 0) &&
                v.rfind("XDG_DATA_HOME=", 0) && v.rfind("XDG_CACHE_HOME=", 0) && v.rfind("XDG_STATE_HOME=", 0))
                env.push_back(v);
        }
        env.push_back("HOME=" + dir.file("home"));
        env.push_back("XDG_CONFIG_HOME=" + dir.file("config"));
        env.push_back("XDG_RUNTIME_DIR=" + dir.file("runtime"));
        env.push_back("XDG_DATA_HOME=" + dir.file("data"));
        env.push_back("XDG_CACHE_HOME=" + dir.file("cache"));
        env.push_back("XDG_STATE_HOME=" + dir.file("state"));
        // The sanitizers' options are the test's own: a leak in the client at its exit makes its
        // exit status LeakSanitizer's, which fails the test, and the report goes to the test's output.
        std::vector<char *> envp;
        for (std::string &v : env)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        char *argv[] = {(char *)"yaroclient", nullptr};
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A test killed by its time-out takes the client with it.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (chdir(world.c_str()) == 0)
                execve(YC_PROGRAM_PATH, argv, envp.data());
            _exit(127);
        }
    }

    std::string logFile() const { return dir.file("state/yaro/build/ylerror.log"); }
    std::string clientLog() const { return readFile(logFile()); }
    bool logged(const std::string &text) const { return clientLog().find(text) != std::string::npos; }

    ypServerSet set;
    std::string world;
    pid_t child = -1;
};

// Started against the servers, the client connects, logs in as a guest and shows "conn", and its
// version check does not take it off line; the welcome page opens over the 3D view; closed, it logs
// out and ends with 0, and the servers stop at once.
TEST_F(ClientWithServers, ConnectsLogsInAsGuestAndShowsConn)
{
    startClient();
    ASSERT_GT(child, 0);
    // Sanitized builds start slowly on a loaded machine: the bounds are generous.
    ASSERT_TRUE(set.app->waitFor(MSG_LOGIN, 1, ytBoundMs(90000))) << clientLog();
    ASSERT_TRUE(ymWaitFor([&] { return set.app->sessions() == 1; }, 30)) << clientLog();
    // One login, and a guest's: no login name.
    std::vector<ypFrame> logins = set.app->framesOf(MSG_LOGIN);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(ypRec(MSG_LOGIN, logins[0].record).s(1), "");
    EXPECT_TRUE(ymWaitFor([&] { return logged("ycInterfaceSetOnline: on line, conn shown"); }, 10)) << clientLog();
    // The version check reaches the App Server, which answers "no update" (its default): the client
    // stays on line and offers nothing.
    EXPECT_TRUE(set.app->waitFor(40, 1, ytBoundMs(30000))) << clientLog();
    EXPECT_FALSE(logged("version check failed")) << clientLog();

    Display *d = ytXOpen(nullptr);
    ASSERT_NE(d, nullptr);
    Window top = 0, viewer = 0;
    ASSERT_TRUE(ymWaitFor([&] { return (top = ytFindWindow(d, DefaultRootWindow(d), "Yaro", child)) != 0; }, 30));
    // A fresh store shows the welcome page, in a viewer placed over the 3D view below the bar.
    XWindowAttributes m = {}, v = {};
    auto placed = [&] {
        viewer = ytFindWindow(d, DefaultRootWindow(d), "Welcome to Yaro -- Yaro Web Viewer", child);
        return viewer && XGetWindowAttributes(d, top, &m) && XGetWindowAttributes(d, viewer, &v) && v.x >= m.x &&
               v.y >= m.y + YC_BAR_HEIGHT && v.x + v.width <= m.x + m.width && v.y + v.height <= m.y + m.height &&
               v.width >= m.width / 2 && v.height >= m.height / 2;
    };
    EXPECT_TRUE(ymWaitFor(placed, 30)) << "viewer " << v.width << "x" << v.height << "+" << v.x << "+" << v.y
                                          << " main " << m.width << "x" << m.height << "+" << m.x << "+" << m.y;
    ytCloseWindow(d, top);
    int status = 0;
    bool ended = ymWaitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, 60);
    ytXClose(d);
    ASSERT_TRUE(ended) << clientLog();
    child = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << clientLog();
    EXPECT_TRUE(ymWaitFor([&] { return set.app->sessions() == 0; }, 10));

    auto t0 = Clock::now();
    set.stop();
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(ytBoundMs(10000)));
}

}  // namespace
#endif
