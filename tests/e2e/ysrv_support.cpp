// The real yaroserver for end-to-end journeys, and a member of the client logged in to it.
#include "tests/e2e/ysrv.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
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
#ifndef YE_CACHE_DIR
#define YE_CACHE_DIR "/tmp"
#endif

std::string ysrvReadFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

uint16_t ysrvFreePort(void)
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

std::string ysrvMakeFile(const std::string &path, size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string bytes(n, 0);
    for (char &ch : bytes)
        ch = (char)(rng() & 0xFF);
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return bytes;
}

static bool s_Accepts(uint16_t port)
{
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    bool ok = s >= 0 && connect(s, (sockaddr *)&a, sizeof a) == 0;
    // With nothing listening yet, a connect to a port of the kernel's ephemeral range can pick that
    // same port as its own and connect to itself: that is no server, and while it lasts it holds the
    // port the server is about to take.
    sockaddr_in self{};
    socklen_t len = sizeof self;
    if (ok && getsockname(s, (sockaddr *)&self, &len) == 0 && ntohs(self.sin_port) == port)
        ok = false;
    if (s >= 0)
        close(s);
    return ok;
}

pid_t ysrvSpawn(const std::vector<std::string> &args, const std::string &out)
{
    std::vector<char *> argv = {(char *)YE_SERVER_PATH};
    for (const std::string &a : args)
        argv.push_back((char *)a.c_str());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // A test killed by its time-out takes its servers with it.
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

int ysrvRun(const std::vector<std::string> &args, const std::string &out)
{
    pid_t p = ysrvSpawn(args, out);
    int status = 0;
    if (p < 0 || waitpid(p, &status, 0) != p)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the server program's command on a data and a world folder, its output to out; the exit
// status, or -1.
static int s_Admin(const std::string &data, const std::string &world, const std::vector<std::string> &args,
                   const std::string &out)
{
    std::error_code ec;
    fs::remove(out, ec);
    std::vector<std::string> all = args;
    for (const char *a : {"--data", data.c_str(), "--world", world.c_str()})
        all.push_back(a);
    return ysrvRun(all, out);
}

// The generated world as the server reads it, in a folder of its own with its own service list.
static void s_LinkWorld(const std::string &world, uint16_t app, uint16_t updt)
{
    std::error_code ec;
    fs::create_directories(world, ec);
    for (const auto &e : fs::directory_iterator(YE_WORLD_DIR, ec))
        if (e.path().filename() != "ServiceCash.cfg")
            fs::create_symlink(e.path(), fs::path(world) / e.path().filename(), ec);
    std::ofstream(world + "/ServiceCash.cfg", std::ios::binary | std::ios::trunc)
        << "# name,host,port,flag\r\nAppServer,127.0.0.1," << app << ",0\r\nUpdtServer,127.0.0.1," << updt
        << ",0\r\n";
}

// What the made data folder was made from: the server program and the generated world (names,
// sizes and times), so that a rebuilt server or a regenerated world makes it again.
static std::string s_TemplateKey(void)
{
    std::ostringstream key;
    struct stat st;
    if (stat(YE_SERVER_PATH, &st) == 0)
        key << "server " << st.st_size << " " << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec << "\n";
    std::error_code ec;
    std::vector<std::string> lines;
    for (const auto &e : fs::recursive_directory_iterator(YE_WORLD_DIR, ec))
        if (stat(e.path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
            lines.push_back(e.path().string() + " " + std::to_string(st.st_size) + " " +
                            std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec));
    std::sort(lines.begin(), lines.end());
    for (const std::string &l : lines)
        key << l << "\n";
    return key.str();
}

// Copies the data folder `init` and `demo` make to data, making it first when this build has none
// yet (once a run instead of once a test: both take seconds of a sanitized server). Tests side by
// side take turns on a lock file. What the two commands printed goes to log. False with the reason
// when it could not be made.
static bool s_DemoData(const std::string &data, std::string *log)
{
    const std::string cache = std::string(YE_CACHE_DIR) + "/yaroserver-demo";
    std::error_code ec;
    fs::create_directories(YE_CACHE_DIR, ec);
    int lock = open((std::string(YE_CACHE_DIR) + "/yaroserver-demo.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0) {
        *log = "no lock file in " YE_CACHE_DIR;
        return false;
    }
    if (!yeWaitFor([&] { return flock(lock, LOCK_EX | LOCK_NB) == 0; }, 300)) {
        close(lock);
        *log = "the made data folder stayed locked";
        return false;
    }
    const std::string key = s_TemplateKey();
    bool ok = ysrvReadFile(cache + "/key") == key && fs::exists(cache + "/data/yaroserver.db", ec);
    if (!ok) {
        fs::remove_all(cache, ec);
        fs::create_directories(cache, ec);
        // Ports nothing listens on: the commands read only the world's sites and tracts.
        s_LinkWorld(cache + "/world", 1, 1);
        int rc = s_Admin(cache + "/data", cache + "/world", {"init"}, cache + "/init.out");
        if (rc == 0)
            rc = s_Admin(cache + "/data", cache + "/world", {"demo"}, cache + "/demo.out");
        ok = rc == 0;
        if (ok)
            std::ofstream(cache + "/key", std::ios::binary | std::ios::trunc) << key;
    }
    *log = "---- init\n" + ysrvReadFile(cache + "/init.out") + "---- demo\n" + ysrvReadFile(cache + "/demo.out");
    if (ok) {
        fs::copy(cache + "/data", data, fs::copy_options::recursive, ec);
        // The folder holds password hashes: its owner's alone, as `init` leaves it.
        fs::permissions(data, fs::perms::owner_all, ec);
        ok = !ec;
        if (ec)
            *log += "copying the data folder: " + ec.message() + "\n";
    }
    flock(lock, LOCK_UN);
    close(lock);
    return ok;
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
    app = ysrvFreePort();
    updt = ysrvFreePort();
    while (updt == app)
        updt = ysrvFreePort();
    s_LinkWorld(world, app, updt);
    std::string out;
    bool copied = s_DemoData(data, &out);
    std::ofstream(root + "/server.out", std::ios::app) << out;
    EXPECT_TRUE(copied) << "yaroserver init and demo:\n" << out;
    yeMark("yaroserver data folder copied");
    made = copied && app && updt;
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
    int rc = s_Admin(data, world, args, out);
    if (output)
        *output = ysrvReadFile(out);
    std::ofstream(root + "/server.out", std::ios::app) << "---- " << args[0] << "\n" << ysrvReadFile(out);
    return rc;
}

bool ysrvServer::start(int seconds)
{
    if (!made || pid > 0)
        return false;
    std::ofstream(root + "/server.out", std::ios::app) << "---- start\n";
    // The chat server on a port the kernel picks (the App Server names it to clients), so that
    // servers of tests side by side do not meet.
    // A probe that connected to itself on the server's port while the server bound it makes the
    // server give up ("cannot listen"): such a start is made again, a few times at most.
    // A port can also be taken by another test's server between ysrvFreePort and the bind: this
    // server then gives up while the probe reaches the other one, whose members are logged in
    // already. So the server is up only once its own output says it serves on its App Server port
    // (printed and flushed after the bind).
    std::string serving = "App Server     127.0.0.1:" + std::to_string(app) + "\n";
    auto serves = [&](size_t from) {
        std::string out = ysrvReadFile(root + "/server.out");
        return out.size() > from && out.find(serving, from) != std::string::npos &&
               out.find("Ctrl+C stops it.", from) != std::string::npos;
    };
    bool up = false;
    for (int attempt = 0; attempt < 3 && !up; attempt++) {
        size_t from = ysrvReadFile(root + "/server.out").size();
        pid = ysrvSpawn({"--bind", "127.0.0.1", "--data", data, "--world", world, "--chat-port", "0"},
                        root + "/server.out");
        if (pid < 0)
            return false;
        auto ready = [&] { return running() && serves(from) && s_Accepts(app); };
        up = yeWaitFor([&] { return !running() || ready(); }, seconds) && ready();
        if (!up && running())
            break;   // running but not accepting within the bound: no second server beside it
    }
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
    return ysrvReadFile(root + "/server.out");
}

// ---- a member of the client ----

ysrvUser::ysrvUser(uint16_t app, uint16_t updt, const ysrvMember &member) : who(member)
{
    world.setServers(app, updt);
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

void ysrvUser::click(int wx, int wy)
{
    int ox, oy;
    if (!origin(&ox, &oy))
        return;
    x.focus(top);
    x.click(ox + wx, oy + wy, 1, 300);
}

bool ysrvUser::restWhere(const std::function<bool(const yeRest &)> &cond, int seconds, yeRest *at)
{
    return c.waitWhileWorking(
        [&] {
            std::vector<yeRest> all = yeRests(c.log());
            if (all.empty() || !cond(all.back()))
                return false;
            if (at)
                *at = all.back();
            return true;
        },
        seconds);
}

// ---- a member with the friends window ----

ysrvFriend::ysrvFriend(uint16_t app, uint16_t updt, const ysrvMember &member)
    : ysrvUser(app, updt, member), yeFriendsList(x, c, 18 * 3)
{
    world.setPref("StartHomeLocation", "FALSE");
}

bool ysrvFriend::pressInDialog(const char *title, bool ok, bool alone)
{
    yeWindow_t d = x.waitWindow(title, c.pid(), YE_STEP_S);
    int dx, dy, dw, dh;
    if (!d || !x.geometry(d, &dx, &dy, &dw, &dh))
        return false;
    x.waitSteady(dx, dy, dw, dh, 10);
    yeKeepScreenshot(x, std::string(who.login) + "-" + title);
    x.focus(d);
    x.click(dx + (alone ? 160 : ok ? 110 : 210), dy + 90 + 13, 1, 300);
    return yeWaitFor([&] { return !x.findWindow(title, c.pid()); }, 20);
}

bool ysrvFriend::answerChooser(const char *title, const std::string &path)
{
    return yeAnswerChooser(x, c, title, path, YE_STEP_S);
}

bool ysrvFriend::sendFile(const std::string &path)
{
    // Pressed again only while no chooser is there: one that maps slowly covers the friends
    // window, and a second press would land in it.
    bool asked = yeWaitFor(
        [&] {
            if (!x.findWindow("Open", c.pid()))
                pressOnFirstFriend(63, true);
            return x.waitWindow("Open", c.pid(), 10) != 0;
        },
        YE_STEP_S);
    return asked && answerChooser("Open", path);
}

::testing::AssertionResult ysrvFriend::lead(ysrvFriend &follower)
{
    if (!yeWaitFor(
            [&] {
                pressOnFirstFriend(44, true);
                return follower.x.waitWindow("Lead Offer", follower.c.pid(), 10) != 0;
            },
            YE_STEP_S))
        return ::testing::AssertionFailure() << follower.who.login << " was not offered the lead";
    // The follower's answer comes back: the row gains the mark of a follower at its right end.
    int rx, ry;
    if (!friendsAt(-90, 25, &rx, &ry))
        return ::testing::AssertionFailure() << "no friends window for " << who.login;
    x.moveTo(5, x.height - 5);
    std::vector<uint32_t> unmarked = x.grab(rx, ry, 80, 18);
    if (!follower.pressInDialog("Lead Offer", true))
        return ::testing::AssertionFailure() << follower.who.login << " did not accept";
    if (!x.waitChange(rx, ry, 80, 18, unmarked, YE_STEP_S))
        return ::testing::AssertionFailure() << who.login << "'s row of " << follower.who.login << " has no mark";
    return ::testing::AssertionSuccess();
}

void ysrvFriend::homeFarAway()
{
    char home[128];
    std::snprintf(home, sizeof home, "%f %f %f %f %f %f", 1037792.0, 1037792.0, 100.0, 45.0, 10.0, 0.0);
    world.setPref("HomeLoc", home);
}

bool ysrvFriend::nearFarHome(const yeRest &r)
{
    return std::hypot(r.x - 1037792.0, r.y - 1037792.0) < 100;
}

// ---- the chat window ----

size_t ysrvInked(const std::vector<uint32_t> &pixels)
{
    const uint32_t background = 0xE2E3E3;
    return (size_t)std::count_if(pixels.begin(), pixels.end(), [&](uint32_t p) {
        auto off = [&](int shift) {
            return std::abs((int)((p >> shift) & 0xFF) - (int)((background >> shift) & 0xFF));
        };
        return off(16) > 40 || off(8) > 40 || off(0) > 40;
    });
}

bool ysrvChatWindow::shown()
{
    w = u.x.findWindow("Chat", u.c.pid());
    return w && u.x.viewable(w);
}

bool ysrvChatWindow::rowShown(int row)
{
    return ysrvInked(rowPixels(row)) > 20;
}

std::vector<uint32_t> ysrvChatWindow::rowPixels(int row)
{
    int x, y, width, height;
    if (!shown() || !u.x.geometry(w, &x, &y, &width, &height))
        return {};
    return u.x.grab(x + width - 122 + 20, y + 22 + row * 18 + 1, 80, 16);
}

std::vector<uint32_t> ysrvChatWindow::output()
{
    int x, y, width, height;
    if (!shown() || !u.x.geometry(w, &x, &y, &width, &height))
        return {};
    return u.x.grab(x + 4, y + 24, width - 125 - 20, height - 49 - 4);
}

bool ysrvChatWindow::say(const std::string &line)
{
    // Enter goes only once the input line shows what was typed: on a loaded machine the click can
    // land while the window still takes its place, and the keys then go elsewhere. The line is
    // clicked again and typed over what it holds.
    const int TEXT_INK = 30;   // more dark pixels than the caret's
    for (int attempt = 0; attempt < 3; attempt++) {
        int x, y, width, height;
        if (!shown() || !u.x.geometry(w, &x, &y, &width, &height))
            return false;
        const yeRect field{x + 2, y + height - 25, width - 125, 22};
        auto ink = [&] { return yeInk(u.x.grab(field.x, field.y, field.w, field.h)); };
        u.x.focus(w);
        u.x.click(field.x + 38, field.y + 11, 1, 300);
        u.x.chord("Control_L", "a");
        u.x.key("BackSpace");
        bool cleared = yeWaitFor([&] { return ink() < TEXT_INK; }, 5);
        u.x.type(line);
        if (cleared && yeWaitFor([&] { return ink() >= TEXT_INK; }, 10)) {
            u.x.key("Return");
            return true;
        }
    }
    return false;
}

::testing::AssertionResult ysrvStarted(ysrvServer &server)
{
    if (!server.ok())
        return ::testing::AssertionFailure() << "the server's folders were not made\n" << server.log();
    if (!server.start())
        return ::testing::AssertionFailure() << "the server did not start\n" << server.log();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ysrvLoggedIn(ysrvUser &user)
{
    if (!user.x.ok())
        return ::testing::AssertionFailure() << "no X server for " << user.who.login;
    if (!user.startAndLogIn())
        return ::testing::AssertionFailure() << user.who.login << " was not logged in\n" << user.c.log();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ysrvLoggedIn(ysrvUser &user, const ysrvServer &server)
{
    ::testing::AssertionResult r = ysrvLoggedIn(user);
    if (!r)
        r << server.log();
    return r;
}

::testing::AssertionResult ysrvFriendsLoggedIn(ysrvFriend &a, ysrvFriend &b)
{
    for (ysrvFriend *f : {&a, &b})
        if (::testing::AssertionResult r = ysrvLoggedIn(*f); !r)
            return r;
    for (ysrvFriend *f : {&a, &b})
        if (!f->friendsReady(YE_STEP_S))
            return ::testing::AssertionFailure() << f->who.login << "'s friends window lists no friend on line\n"
                                                 << f->c.log();
    return ::testing::AssertionSuccess();
}
