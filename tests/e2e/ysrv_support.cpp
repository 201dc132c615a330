// The real yaroserver for end-to-end journeys, and a member of the client logged in to it.
#include "tests/e2e/ysrv.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/e2e/yejourney.h"

namespace fs = std::filesystem;

const ysrvMember YSRV_ANN = {"ann", "annpw", "Ann"};
const ysrvMember YSRV_BOB = {"bob", "bobpw", "Bob"};
const ysrvMember YSRV_CY = {"cy", "cypw", "Cy"};

#ifndef YE_SERVER_PATH
#define YE_SERVER_PATH ""
#endif

static std::string s_Read(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A port nobody listens on now: the kernel's pick, let go again at once.
static uint16_t s_FreePort(void)
{
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    uint16_t port = 0;
    if (s >= 0 && bind(s, (sockaddr *)&a, sizeof a) == 0 && getsockname(s, (sockaddr *)&a, &len) == 0)
        port = ntohs(a.sin_port);
    if (s >= 0)
        close(s);
    return port;
}

static bool s_Accepts(uint16_t port)
{
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    bool ok = s >= 0 && connect(s, (sockaddr *)&a, sizeof a) == 0;
    if (s >= 0)
        close(s);
    return ok;
}

// Starts the server program with arguments, its output appended to a file; the pid, or -1.
static pid_t s_Spawn(const std::vector<std::string> &args, const std::string &out)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back((char *)a.c_str());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // A test killed by its time-out takes its server with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        int null = open("/dev/null", O_RDONLY);
        if (fd >= 0)
            dup2(fd, 1), dup2(fd, 2);
        if (null >= 0)
            dup2(null, 0);
        execv(YE_SERVER_PATH, argv.data());
        _exit(127);
    }
    return pid;
}

ysrvServer::ysrvServer()
{
    if (!*YE_SERVER_PATH) {
        ADD_FAILURE() << "this build has no yaroserver";
        return;
    }
    char name[] = "/tmp/ysrv-XXXXXX";
    if (!mkdtemp(name)) {
        ADD_FAILURE() << "no folder for the server";
        return;
    }
    root = name;
    data = root + "/data";
    world = root + "/world";
    // The generated world as the server reads it, but for a service list of its own.
    std::error_code ec;
    fs::create_directories(world, ec);
    for (const auto &e : fs::directory_iterator(YE_WORLD_DIR, ec))
        if (e.path().filename() != "ServiceCash.cfg")
            fs::create_symlink(e.path(), fs::path(world) / e.path().filename(), ec);
    app = s_FreePort();
    updt = s_FreePort();
    while (updt == app)
        updt = s_FreePort();
    std::ofstream(world + "/ServiceCash.cfg", std::ios::binary)
        << "# name,host,port,flag\r\nAppServer,127.0.0.1," << app << ",0\r\nUpdtServer,127.0.0.1," << updt
        << ",0\r\n";
    std::string out;
    int rc = admin({"init"}, &out);
    EXPECT_EQ(rc, 0) << "yaroserver init:\n" << out;
    if (rc != 0)
        return;
    yeMark("yaroserver init done");
    rc = admin({"demo"}, &out);
    EXPECT_EQ(rc, 0) << "yaroserver demo:\n" << out;
    yeMark("yaroserver demo done");
    made = rc == 0 && app && updt;
}

ysrvServer::~ysrvServer()
{
    if (pid > 0 && !stop(30))
        kill9();
    if (root.empty())
        return;
    std::error_code ec;
    if (::testing::Test::HasFailure())
        fs::copy_file(root + "/server.out", yeArtefactsDir() + "/yaroserver.out", fs::copy_options::overwrite_existing,
                      ec);
    fs::remove_all(root, ec);
}

int ysrvServer::admin(const std::vector<std::string> &args, std::string *output) const
{
    std::string out = root + "/admin.out";
    std::error_code ec;
    fs::remove(out, ec);
    std::vector<std::string> all = {YE_SERVER_PATH};
    all.insert(all.end(), args.begin(), args.end());
    for (const char *a : {"--data", data.c_str(), "--world", world.c_str()})
        all.push_back(a);
    pid_t p = s_Spawn(all, out);
    int status = 0;
    if (p < 0 || waitpid(p, &status, 0) != p)
        return -1;
    if (output)
        *output = s_Read(out);
    std::ofstream(root + "/server.out", std::ios::app) << "---- " << args[0] << "\n" << s_Read(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ysrvServer::start(int seconds)
{
    if (!made || pid > 0)
        return false;
    std::ofstream(root + "/server.out", std::ios::app) << "---- start\n";
    // The chat server on a port the kernel picks (the App Server names it to clients), so that
    // servers of tests side by side do not meet.
    pid = s_Spawn({YE_SERVER_PATH, "--bind", "127.0.0.1", "--data", data, "--world", world, "--chat-port", "0"},
                  root + "/server.out");
    if (pid < 0)
        return false;
    bool up = yeWaitFor([&] { return running() && s_Accepts(app); }, seconds) && running();
    yeMark("yaroserver started");
    return up;
}

bool ysrvServer::running()
{
    if (pid <= 0)
        return false;
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return false;
    }
    return true;
}

bool ysrvServer::stop(int seconds)
{
    if (pid <= 0)
        return false;
    ::kill(pid, SIGTERM);
    int status = 0;
    pid_t ended = -1;
    bool gone = yeWaitFor([&] { return (ended = waitpid(pid, &status, WNOHANG)) == pid; }, seconds);
    if (!gone)
        return false;
    pid = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void ysrvServer::kill9()
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGKILL);
    int status;
    waitpid(pid, &status, 0);
    pid = -1;
}

std::string ysrvServer::log() const
{
    return s_Read(root + "/server.out");
}

// ---- a member of the client ----

ysrvUser::ysrvUser(const ysrvServer &server, const ysrvMember &member) : who(member)
{
    server.serve(world);
    world.saveLogin(member.login, member.password);
    world.setPref("friends_visible", "1");
    // The chat window on the screen, below the friends window.
    world.setPref("chat_top", "400");
    world.setPref("chat_left", "600");
    world.setPref("chat_right", "1000");
    world.setPref("chat_bottom", "700");
}

ysrvUser::~ysrvUser()
{
    if (::testing::Test::HasFailure()) {
        yeKeepScreenshot(x, std::string(who.login) + "-at-failure");
        yeKeepLog(world, who.login);
    }
}

std::string ysrvUser::room() const
{
    static const std::string key = " chatroom ";
    std::string log = c.log();
    size_t at = log.rfind(key);
    if (at == std::string::npos)
        return "";
    size_t from = at + key.size(), to = log.find(" number ", from);
    return to == std::string::npos ? "" : log.substr(from, to - from);
}

bool ysrvUser::startAndLogIn()
{
    top = yeStartMain(c, x, YE_START_S);
    // Not before the dialog shows: the click would open the sign behind it.
    if (!top || !c.waitLog("ycLoginDialogShow: shown", YE_START_S))
        return false;
    int px, py, pw, ph;
    auto dialogShown = [&] {
        return x.geometry(top, &px, &py, &pw, &ph) &&
               yeFractionOf(x.grab(px + YE_LOGIN_BUTTON_X - 60, py + YE_LOGIN_BUTTON_Y - 12, 120, 24), 0xD4D0C8, 6) >
                   0.3;
    };
    auto loggedIn = [&] { return !room().empty(); };
    return yeWaitFor(
        [&] {
            if (loggedIn())
                return true;
            if (!dialogShown())
                return false;
            x.focus(top);
            // Held over a few frames: a loaded machine draws slowly.
            x.click(px + YE_LOGIN_BUTTON_X, py + YE_LOGIN_BUTTON_Y, 1, 300);
            return yeWaitFor(loggedIn, 20);
        },
        YE_START_S);
}

::testing::AssertionResult ysrvStarted(ysrvServer &server)
{
    if (!server.ok())
        return ::testing::AssertionFailure() << "the server's folders were not made\n" << server.log();
    if (!server.start())
        return ::testing::AssertionFailure() << "the server did not start\n" << server.log();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ysrvLoggedIn(ysrvUser &user, const ysrvServer &server)
{
    if (!user.x.ok())
        return ::testing::AssertionFailure() << "no X server for " << user.who.login;
    if (!user.startAndLogIn())
        return ::testing::AssertionFailure() << user.who.login << " was not logged in\n"
                                             << user.c.log() << server.log();
    return ::testing::AssertionSuccess();
}
