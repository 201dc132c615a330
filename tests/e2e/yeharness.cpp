// End-to-end harness: X server, program folder, client process, XTEST input and screen reads.
#include "tests/e2e/yeharness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "community/account/ycloginstore.h"
#include "platform/keyring/plkeyring.h"
#include "platform/store/plstore.h"
#include "platform/window/plwindow.h"
#include "runtime/net/ymcipher.h"
#include "runtime/net/ymessage.h"
#include "runtime/net/ymsocket.h"
#include "runtime/ylog.h"
#include "runtime/ythread.h"
#include "tests/e2e/yexvfb.h"
#include "tests/peers/ypmsgformats.h"
#include "tests/peers/ypworld.h"
#include "tests/support/ygolden.h"
#include "tests/support/ytestsupport.h"
#include "tests/support/ytxwindow.h"

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>

extern char **environ;

namespace fs = std::filesystem;

// The client library's dispatcher, which the login store brings in as the linker resolves it (at
// -O1 it does), calls the page viewer's message filter by name; these tests run without the viewer
// library, so it passes every message on as the viewer's own does.
extern "C" int FilterDllMsg(plMsg_t *)
{
    return 0;
}

#define YE_PREFS_KEY "Software\\Yaro\\YaroSpace\\Preferences"

static std::string s_ReadFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

static std::string s_TestName(void)
{
    const ::testing::TestInfo *t = ::testing::UnitTest::GetInstance()->current_test_info();
    return t ? std::string(t->test_suite_name()) + "." + t->name() : "outside-a-test";
}

static std::chrono::steady_clock::time_point s_testBegan = std::chrono::steady_clock::now();

static bool s_Timing(void);
static void s_EndShots(bool failed);

// The processor seconds (user and system) of this process, or of the children it has waited for.
static double s_CpuSeconds(int who)
{
    struct rusage u = {};
    getrusage(who, &u);
    return (double)(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

static double s_selfCpuAtStart, s_childCpuAtStart;

// Sets the clock of YARO_E2E_TIMES as each test begins, and prints the test's wall and processor
// time as it ends: this process (the waits, screen grabs and loopback servers) and the programs it
// started and waited for (clients, X servers, the real server).
struct yeTestClock : ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override
    {
        s_testBegan = std::chrono::steady_clock::now();
        s_selfCpuAtStart = s_CpuSeconds(RUSAGE_SELF);
        s_childCpuAtStart = s_CpuSeconds(RUSAGE_CHILDREN);
    }
    void OnTestEnd(const ::testing::TestInfo &t) override
    {
        s_EndShots(t.result() && t.result()->Failed());
        if (s_Timing())
            fprintf(stderr,
                    "ye-time %s.%s: %.1f s, CPU %.1f s in the test process, %.1f s in the programs it started\n",
                    t.test_suite_name(), t.name(),
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - s_testBegan).count(),
                    s_CpuSeconds(RUSAGE_SELF) - s_selfCpuAtStart, s_CpuSeconds(RUSAGE_CHILDREN) - s_childCpuAtStart);
    }
};
[[maybe_unused]] static const bool s_clockSet = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new yeTestClock);
    return true;
}();

// Seconds since the running test began, for YARO_E2E_TIMES.
static double s_TestClock(void)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - s_testBegan).count();
}

static bool s_Timing(void)
{
    static const bool on = [] {
        const char *v = getenv("YARO_E2E_TIMES");
        return v && !strcmp(v, "1");
    }();
    return on;
}

static const char *s_Base(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void yeMark(const char *step, yeAt at)
{
    if (s_Timing())
        fprintf(stderr, "ye-time %7.2f s  %s:%u  %s\n", s_TestClock(), s_Base(at.file_name()), (unsigned)at.line(),
                step);
}

// Prints a wait that took half a second or more (YARO_E2E_TIMES=1).
static void s_Took(yeAt at, std::chrono::steady_clock::time_point from, int boundMs, bool met)
{
    if (!s_Timing())
        return;
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    if (took >= 0.5)
        fprintf(stderr, "ye-time %7.2f s  %s:%u  waited %.2f s of %.0f s%s\n", s_TestClock(), s_Base(at.file_name()),
                (unsigned)at.line(), took, boundMs / 1000.0, met ? "" : "  RAN TO ITS BOUND");
}

// The pause between two looks of a wait that began at from: 20 ms for its first two seconds, then
// 40 ms, a frame at the client's cap. Most of a test's waiting is in waits of seconds (a start, a
// flight, a page), and each look grabs the screen, walks the window tree or reads the log.
static std::chrono::milliseconds s_LookPause(std::chrono::steady_clock::time_point from)
{
    return std::chrono::milliseconds(std::chrono::steady_clock::now() - from < std::chrono::seconds(2) ? 20 : 40);
}

bool yeWaitFor(const std::function<bool()> &cond, int seconds, yeAt at)
{
    auto from = std::chrono::steady_clock::now();
    const int boundMs = ytBoundMs(seconds * 1000);
    auto until = from + std::chrono::milliseconds(boundMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until) {
            s_Took(at, from, boundMs, false);
            return false;
        }
        std::this_thread::sleep_for(s_LookPause(from));
    }
    s_Took(at, from, boundMs, true);
    return true;
}

bool yeLineMatches(const std::string &text, const std::string &key, const std::regex &re, size_t from,
                   std::string *line)
{
    for (size_t at = from < text.size() ? text.find(key, from) : std::string::npos; at != std::string::npos;) {
        size_t begin = text.rfind('\n', at);
        begin = begin == std::string::npos || begin < from ? from : begin + 1;
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end;
        if (std::regex_search(text.begin() + (std::ptrdiff_t)begin, text.begin() + (std::ptrdiff_t)end, re)) {
            if (line)
                *line = text.substr(begin, end - begin);
            return true;
        }
        at = end < text.size() ? text.find(key, end) : std::string::npos;
    }
    return false;
}

std::string yeArtefactsDir(void)
{
    std::string dir = std::string(YE_ARTEFACTS_DIR) + "/" + s_TestName();
    fs::create_directories(dir);
    return dir;
}

// The screens a test keeps, held until it ends: written into its artefacts folder when it failed,
// let go when it passed (YARO_E2E_SHOTS=1 writes each as it is taken). Compressing every step's
// screen into a PNG file was a good part of the test process's own CPU, for files only a failure
// is read by. Past YE_SHOTS_HELD_BYTES the oldest are written at once.
struct yeShot {
    std::string name;
    std::vector<uint32_t> px;
    int width, height;
};
static std::vector<yeShot> s_shots;
static size_t s_shotBytes = 0;
static const size_t YE_SHOTS_HELD_BYTES = 192u << 20;

static void s_WriteShot(const yeShot &s)
{
    goldenWritePng(yeArtefactsDir() + "/" + s.name + ".png", s.px.data(), (uint32_t)s.width, (uint32_t)s.height);
}

static bool s_ShotsAtOnce(void)
{
    static const bool on = [] {
        const char *v = getenv("YARO_E2E_SHOTS");
        return v && !strcmp(v, "1");
    }();
    return on;
}

// At a test's end: its screens written when it failed, let go either way.
static void s_EndShots(bool failed)
{
    if (failed)
        for (const yeShot &s : s_shots)
            s_WriteShot(s);
    s_shots.clear();
    s_shots.shrink_to_fit();
    s_shotBytes = 0;
}

void yeKeepScreenshot(yeDisplay &display, const std::string &name)
{
    if (!display.ok())
        return;
    yeShot shot{name, display.grab(0, 0, display.width, display.height), display.width, display.height};
    if (shot.px.empty())
        return;
    if (s_ShotsAtOnce() || ::testing::Test::HasFailure()) {
        s_WriteShot(shot);
        return;
    }
    // A screen kept again under the same name replaces the one before, as its file would.
    std::erase_if(s_shots, [&](const yeShot &s) {
        if (s.name != name)
            return false;
        s_shotBytes -= s.px.size() * 4;
        return true;
    });
    s_shotBytes += shot.px.size() * 4;
    s_shots.push_back(std::move(shot));
    while (s_shotBytes > YE_SHOTS_HELD_BYTES && s_shots.size() > 1) {
        s_WriteShot(s_shots.front());
        s_shotBytes -= s_shots.front().px.size() * 4;
        s_shots.erase(s_shots.begin());
    }
}

int yeInk(const std::vector<uint32_t> &pixels)
{
    int n = 0;
    for (uint32_t p : pixels)
        n += ((p >> 16) & 0xFF) < 90 && ((p >> 8) & 0xFF) < 90 && (p & 0xFF) < 90;
    return n;
}

std::ostream &operator<<(std::ostream &o, const yeRect &r)
{
    return o << r.x << "," << r.y << " " << r.w << "x" << r.h;
}

bool yeSettle(yeDisplay &display, const yeRect &r, std::vector<std::vector<uint32_t>> *pictures, int seconds,
              yeAt at)
{
    // The last ten grabs as numbers of the distinct pictures among them: a grab is compared with
    // those few pictures only, and no picture is copied until the end (comparing and copying the
    // main window's ten grabs at every look was most of a settle's time).
    std::vector<int> recent;
    std::vector<std::pair<int, std::vector<uint32_t>>> kept;
    int next = 0;
    bool met = yeWaitFor(
        [&] {
            std::vector<uint32_t> now = display.grab(r.x, r.y, r.w, r.h);
            auto same = std::find_if(kept.begin(), kept.end(), [&](const auto &k) { return k.second == now; });
            if (same != kept.end()) {
                recent.push_back(same->first);
            } else {
                recent.push_back(next);
                kept.emplace_back(next++, std::move(now));
            }
            if (recent.size() > 10)
                recent.erase(recent.begin());
            std::erase_if(kept, [&](const auto &k) {
                return std::find(recent.begin(), recent.end(), k.first) == recent.end();
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return recent.size() == 10 && kept.size() <= 2;
        },
        seconds, at);
    // The distinct pictures in the order they first showed among the last ten.
    pictures->clear();
    for (auto i = recent.begin(); i != recent.end(); ++i)
        if (std::find(recent.begin(), i, *i) == i)
            for (const auto &k : kept)
                if (k.first == *i)
                    pictures->push_back(k.second);
    return met;
}

// The pixels of a screen rectangle with its masks painted over.
static std::vector<uint32_t> s_Masked(yeDisplay &display, const yeRect &r, const std::vector<yeRect> &masks)
{
    std::vector<uint32_t> px = display.grab(r.x, r.y, r.w, r.h);
    if (px.size() != (size_t)r.w * (size_t)r.h)
        return px;
    for (const yeRect &m : masks)
        for (int y = std::max(0, m.y); y < std::min(r.h, m.y + m.h); y++)
            for (int x = std::max(0, m.x); x < std::min(r.w, m.x + m.w); x++)
                px[(size_t)y * r.w + x] = 0xFFFF00FFu;
    return px;
}

::testing::AssertionResult yeOnScreen(yeDisplay &display, const std::string &golden, const yeRect &r,
                                      const std::vector<yeRect> &masks, int seconds)
{
    std::vector<uint32_t> now;
    const char *update = getenv("YARO_UPDATE_GOLDENS");
    if (update && !strcmp(update, "1")) {
        // Held still: at most two pictures (a caret's) over two seconds; the first of them.
        std::vector<std::vector<uint32_t>> recent, distinct;
        yeWaitFor(
            [&] {
                recent.push_back(s_Masked(display, r, masks));
                if (recent.size() > 10)
                    recent.erase(recent.begin());
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                distinct.clear();
                for (const auto &p : recent)
                    if (std::find(distinct.begin(), distinct.end(), p) == distinct.end())
                        distinct.push_back(p);
                return recent.size() == 10 && distinct.size() <= 2;
            },
            seconds);
        now = distinct.empty() ? s_Masked(display, r, masks) : distinct.front();
    } else {
        std::vector<uint32_t> want;
        uint32_t gw = 0, gh = 0;
        const bool have = goldenReadPng(std::string(YARO_GOLDEN_DIR) + "/" + golden + ".png", &want, &gw, &gh);
        yeWaitFor(
            [&] {
                now = s_Masked(display, r, masks);
                return !have || ((int)gw == r.w && (int)gh == r.h && now == want);
            },
            have ? seconds : 0);
    }
    yeKeepScreenshot(display, golden);
    return goldenMatches(golden, now, (uint32_t)r.w, (uint32_t)r.h);
}

void yeKeepLog(const yeWorld &world, const std::string &name)
{
    std::string dir = yeArtefactsDir();
    std::error_code ec;
    fs::copy_file(world.file("ylerror.log"), dir + "/" + name + "-ylerror.log", fs::copy_options::overwrite_existing,
                  ec);
    for (const auto &e : fs::directory_iterator(world.root, ec))
        if (e.path().extension() == ".err")
            fs::copy_file(e.path(), dir + "/" + name + "-" + e.path().filename().string(),
                          fs::copy_options::overwrite_existing, ec);
}

double yeFractionOf(const std::vector<uint32_t> &pixels, uint32_t rgb, int tolerance)
{
    if (pixels.empty())
        return 0;
    size_t n = 0;
    for (uint32_t p : pixels) {
        int dr = (int)((p >> 16) & 255) - (int)((rgb >> 16) & 255);
        int dg = (int)((p >> 8) & 255) - (int)((rgb >> 8) & 255);
        int db = (int)(p & 255) - (int)(rgb & 255);
        if (abs(dr) <= tolerance && abs(dg) <= tolerance && abs(db) <= tolerance)
            n++;
    }
    return (double)n / (double)pixels.size();
}

double yeChangedShare(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b)
{
    if (a.size() != b.size() || a.empty())
        return 0;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); i++)
        n += (a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF);
    return (double)n / a.size();
}

::testing::AssertionResult yeWindowOnScreen(yeDisplay &display, yeWindow_t w, const std::string &golden, int seconds)
{
    int left, top, width, height;
    if (!w || !display.geometry(w, &left, &top, &width, &height))
        return ::testing::AssertionFailure() << "no window for " << golden;
    return yeOnScreen(display, golden, yeRect{left, top, width, height}, {}, seconds);
}

// ---- program folder ----

yeWorld::yeWorld(bool welcomeShown)
{
    char tmpl[] = "/tmp/yaro-e2e-XXXXXX";
    const char *made = mkdtemp(tmpl);
    if (!made) {
        ADD_FAILURE() << "no temporary folder";
        return;
    }
    root = made;
    folder = root + "/world";
    home = root + "/home";
    config = root + "/config";
    runtime = root + "/runtime";
    data = root + "/xdg-data/yaro/build";
    cache = root + "/xdg-cache/yaro/build";
    state = root + "/xdg-state/yaro/build";
    settings = config + "/yaro/build/settings";
    std::error_code ec;
    fs::copy(YE_WORLD_DIR, folder, fs::copy_options::recursive, ec);
    EXPECT_FALSE(ec) << "copying the default world: " << ec.message();
    for (const std::string &d : {home, config, runtime, state}) {
        fs::create_directories(d);
        fs::permissions(d, fs::perms::owner_all, ec);
    }
    // The log switched on: readiness is read from it.
    std::ofstream(userFile("ylerror.log"), std::ios::trunc);
    // A service list naming a port nothing listens on, so that servers another test or a user runs
    // on the default ports are never reached.
    setServers(1, 1);
    if (welcomeShown) {
        plStoreSetUserDir((config + "/yaro").c_str());
        EXPECT_EQ(plStoreSet(PL_STORE_USER, YE_PREFS_KEY, "WelcomePage", "True"), 0);
        plStoreSetUserDir(nullptr);
    }
    yeMark("program folder made");
}

yeWorld::~yeWorld()
{
    if (root.empty())
        return;
    if (::testing::Test::HasFailure())
        yeKeepLog(*this, "client");
    std::error_code ec;
    fs::remove_all(root, ec);
}

std::string yeWorld::userFile(const std::string &name) const
{
    auto lower = [](std::string t) {
        for (char &c : t)
            c = (char)tolower((unsigned char)c);
        return t;
    };
    size_t slash = name.find('/');
    std::string first = lower(name.substr(0, slash));
    auto endsWith = [&](const char *tail) {
        size_t n = strlen(tail);
        return first.size() > n && first.compare(first.size() - n, n, tail) == 0;
    };
    if (first == "blobs")
        return cache + "/" + name;
    if (first == "settings")
        return settings + name.substr(slash == std::string::npos ? name.size() : slash);
    if (slash == std::string::npos &&
        (first == "yarotstamps" || endsWith(".log") || endsWith(".txt") || endsWith(".dbg")))
        return state + "/" + name;
    return data + "/" + name;
}

std::string yeWorld::file(const std::string &name) const
{
    std::string user = userFile(name);
    std::error_code ec;
    return fs::exists(user, ec) ? user : folder + "/" + name;
}

std::string yeWorld::pref(const std::string &name) const
{
    char buf[512];
    plStoreSetUserDir((config + "/yaro").c_str());
    int n = plStoreGet(PL_STORE_USER, YE_PREFS_KEY, name.c_str(), buf, sizeof buf);
    plStoreSetUserDir(nullptr);
    return n < 0 ? "<none>" : std::string(buf);
}

void yeWorld::setServers(uint16_t app, uint16_t update) const
{
    std::ofstream(file("ServiceCash.cfg"), std::ios::binary | std::ios::trunc)
        << "# name,host,port,flag\r\nAppServer,127.0.0.1," << app << ",0\r\nUpdtServer,127.0.0.1," << update
        << ",0\r\n";
}

void yeWorld::setPref(const std::string &name, const std::string &value) const
{
    plStoreSetUserDir((config + "/yaro").c_str());
    EXPECT_EQ(plStoreSet(PL_STORE_USER, YE_PREFS_KEY, name.c_str(), value.c_str()), 0) << name;
    plStoreSetUserDir(nullptr);
}

void yeWorld::saveLogin(const std::string &name, const std::string &password) const
{
    plStoreSetUserDir((config + "/yaro").c_str());
    // The client finds no session bus, so no keyring: the password is enciphered with this user's key.
    plKeyringSetEnabled(0);
    EXPECT_EQ(ycLoginStoreInit(), 0);
    ycLoginStoreNew(name.c_str(), password.c_str(), 0);
    int slot = ycLoginFindSlot(name.c_str());
    EXPECT_GT(slot, 0) << name;
    ycLoginSetLastSlot(slot);
    ycLoginWriteProfile(slot, 0);
    plKeyringSetEnabled(1);
    plStoreSetUserDir(nullptr);
}

// ---- servers ----

yeServers::yeServers(const std::string &fixtureText)
{
    char tmpl[] = "/tmp/yaro-e2e-servers-XXXXXX";
    const char *made = mkdtemp(tmpl);
    if (!made) {
        ADD_FAILURE() << "no temporary folder";
        return;
    }
    folder = made;
    ypServerOptions o;
    o.world = ypWorldFixturePath();
    o.pages = fs::path(o.world).parent_path().string() + "/pages";
    if (!fixtureText.empty()) {
        o.world = folder + "/world.txt";
        std::ofstream(o.world, std::ios::binary | std::ios::trunc) << fixtureText;
    }
    o.folder = folder + "/state";
    fs::create_directory(o.folder);
    // Longer than any journey: they stop by themselves should a test be killed.
    o.boundMs = ytBoundMs(15 * 60 * 1000);
    ytInit();
    ylLogOpen(3, (folder + "/servers.log").c_str());
    uint8_t block[YM_KEYBLOCK_LEN];
    ymCipherGetKeyBlock(YM_KEYBLOCK_A, block);
    if (ymCipherSetKey(YM_CIPHER_3DES, block, YM_KEYBLOCK_LEN) != 0 || ymInit(60, 199) != YM_OK) {
        ADD_FAILURE() << "the message layer did not start";
        return;
    }
    EXPECT_EQ(ypRegisterFormats(), 0);
    std::string error;
    started = set.start(o, &error) == 0;
    EXPECT_TRUE(started) << error;
    yeMark("loopback servers started");
}

yeServers::~yeServers()
{
    set.stop();
    if (!folder.empty()) {
        ymskDestroy();
        ymDestroy();
        ylLogReset();
        ytDestroy();
        std::error_code ec;
        if (::testing::Test::HasFailure())
            fs::copy_file(folder + "/servers.log", yeArtefactsDir() + "/servers.log",
                          fs::copy_options::overwrite_existing, ec);
        fs::remove_all(folder, ec);
    }
}

void yeServers::serve(const yeWorld &world) const
{
    if (started)
        world.setServers(set.app->port(), set.updt->port());
}

// ---- X server ----

yeDisplay::yeDisplay(int w, int h) : width(w), height(h)
{
    // Servers started side by side can pick the same free display: the one that loses the race
    // for its lock file ends at once, and is started again.
    std::string number;
    for (int attempt = 0; attempt < 5 && number.empty(); attempt++) {
        if (server > 0) {
            ::kill(server, SIGKILL);
            int status;
            waitpid(server, &status, 0);
            server = -1;
        }
        number = yeStartXvfb(w, h, ytBoundMs(30000), &server);
    }
    if (number.empty()) {
        ADD_FAILURE() << "Xvfb did not start";
        return;
    }
    name = ":" + number;
    for (int i = 0; i < ytBoundS(100) && !dpy; i++) {
        // The client's windows come and go while they are read: errors about them are ignored.
        dpy = ytXOpen(name.c_str());
        if (!dpy)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!dpy) {
        ADD_FAILURE() << "cannot open " << name;
        return;
    }
    int ev, err, major, minor;
    EXPECT_TRUE(XTestQueryExtension(dpy, &ev, &err, &major, &minor)) << "no XTEST on " << name;
    yeMark("X server up");
}

// Screen grabs through shared memory (the X server writes the pixels straight into this process's
// segment): read through the socket, the grabs of the main window that the settle waits make at
// every look were most of a screen-reading test's CPU (the reply copied three times and its
// memory mapped afresh). A display without the extension, or a segment that cannot be made, grabs
// as before.
struct yeShm {
    Display *dpy = nullptr;
    XShmSegmentInfo info = {};
    bool attached = false;
};
static std::vector<yeShm> s_shms;

// The display's segment, the screen's size, attached on first use; null when there is none.
static yeShm *s_ShmOf(yeDisplay &d)
{
    for (yeShm &m : s_shms)
        if (m.dpy == d.dpy)
            return m.attached ? &m : nullptr;
    s_shms.push_back(yeShm{d.dpy, {}, false});
    yeShm &m = s_shms.back();
    if (!XShmQueryExtension(d.dpy))
        return nullptr;
    m.info.shmid = shmget(IPC_PRIVATE, (size_t)d.width * (size_t)d.height * 4, IPC_CREAT | 0600);
    if (m.info.shmid < 0)
        return nullptr;
    m.info.shmaddr = (char *)shmat(m.info.shmid, nullptr, 0);
    m.info.readOnly = False;
    if (m.info.shmaddr == (char *)-1 || !XShmAttach(d.dpy, &m.info)) {
        if (m.info.shmaddr != (char *)-1)
            shmdt(m.info.shmaddr);
        shmctl(m.info.shmid, IPC_RMID, nullptr);
        return nullptr;
    }
    XSync(d.dpy, False);
    // Removed once both ends let go of it, also when the test is killed.
    shmctl(m.info.shmid, IPC_RMID, nullptr);
    m.attached = true;
    return &m;
}

static void s_ShmRelease(Display *dpy)
{
    for (auto m = s_shms.begin(); m != s_shms.end(); ++m)
        if (m->dpy == dpy) {
            if (m->attached) {
                XShmDetach(dpy, &m->info);
                XSync(dpy, False);
                shmdt(m->info.shmaddr);
            }
            s_shms.erase(m);
            return;
        }
}

// A screen rectangle read into the display's segment; null when that cannot be done. Given back
// with s_ShmImageDone.
static XImage *s_ShmImage(yeDisplay &d, int x, int y, int w, int h)
{
    yeShm *m = s_ShmOf(d);
    if (!m)
        return nullptr;
    int screen = DefaultScreen(d.dpy);
    XImage *img = XShmCreateImage(d.dpy, DefaultVisual(d.dpy, screen), (unsigned)DefaultDepth(d.dpy, screen), ZPixmap,
                                m->info.shmaddr, &m->info, (unsigned)w, (unsigned)h);
    if (!img)
        return nullptr;
    if ((size_t)img->bytes_per_line * (size_t)h > (size_t)d.width * (size_t)d.height * 4 ||
        !XShmGetImage(d.dpy, DefaultRootWindow(d.dpy), img, x, y, AllPlanes)) {
        img->data = nullptr;
        XDestroyImage(img);
        return nullptr;
    }
    return img;
}

static void s_ShmImageDone(XImage *img)
{
    img->data = nullptr;   // the segment's, not the image's
    XDestroyImage(img);
}

yeDisplay::~yeDisplay()
{
    if (dpy && ::testing::Test::HasFailure())
        yeKeepScreenshot(*this, "screen-at-end");
    if (dpy)
        s_ShmRelease(dpy);
    if (dpy)
        ytXClose(dpy);
    if (server > 0) {
        ::kill(server, SIGTERM);
        int status;
        for (int i = 0; i < 100 && waitpid(server, &status, WNOHANG) == 0; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::kill(server, SIGKILL);
        waitpid(server, &status, 0);
    }
}

yeWindow_t yeDisplay::findWindow(const std::string &title, pid_t pid)
{
    if (!dpy)
        return 0;
    Window w = ytFindWindow(dpy, DefaultRootWindow(dpy), title, pid);
    XSync(dpy, False);
    return w;
}

yeWindow_t yeDisplay::waitWindow(const std::string &title, pid_t pid, int seconds, yeAt at)
{
    yeWindow_t w = 0;
    yeWaitFor([&] { return (w = findWindow(title, pid)) != 0 && viewable(w); }, seconds, at);
    return w;
}

int yeDisplay::countWindows(const std::string &title, pid_t pid)
{
    if (!dpy)
        return 0;
    Window root = DefaultRootWindow(dpy), parent = 0, *kids = nullptr;
    unsigned n = 0;
    int count = 0;
    if (XQueryTree(dpy, root, &root, &parent, &kids, &n))
        for (unsigned i = 0; i < n; i++) {
            Window w = ytFindWindow(dpy, kids[i], title, pid);
            count += w && viewable(w);
        }
    if (kids)
        XFree(kids);
    XSync(dpy, False);
    return count;
}

bool yeDisplay::viewable(yeWindow_t w)
{
    XWindowAttributes a = {};
    bool ok = XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable;
    XSync(dpy, False);
    return ok;
}

bool yeDisplay::geometry(yeWindow_t w, int *x, int *y, int *wd, int *ht)
{
    XWindowAttributes a = {};
    Window child;
    bool ok = XGetWindowAttributes(dpy, w, &a) &&
              XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, x, y, &child);
    XSync(dpy, False);
    if (ok) {
        *wd = a.width;
        *ht = a.height;
    }
    return ok;
}

// One row of a grab given its alpha: the server's pixels (shared memory the sanitizer does not
// track) into a buffer sized for them. Left out of the sanitizer's checks, which per pixel made
// grabbing the main window at every look of a settle wait most of a screen-reading test's CPU.
__attribute__((no_sanitize("address"))) static void s_RowWithAlpha(uint32_t *out, const uint32_t *row, int w)
{
    for (int i = 0; i < w; i++)
        out[i] = row[i] | 0xFF000000u;
}

// A grab into px, whose memory is used again: the waits that grab the main window at every look
// allocated (and the sanitizer mapped afresh) two megabytes a look.
static void s_GrabInto(yeDisplay &d, int x, int y, int w, int h, std::vector<uint32_t> &px)
{
    // Only what lies on the screen: the server refuses a rectangle that reaches past it.
    if (x < 0)
        w += x, x = 0;
    if (y < 0)
        h += y, y = 0;
    w = std::min(w, d.width - x);
    h = std::min(h, d.height - y);
    if (!d.dpy || w <= 0 || h <= 0) {
        px.clear();
        return;
    }
    XImage *img = s_ShmImage(d, x, y, w, h);
    const bool shared = img != nullptr;
    if (!img)
        img = XGetImage(d.dpy, DefaultRootWindow(d.dpy), x, y, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
    XSync(d.dpy, False);
    if (!img) {
        px.clear();
        return;
    }
    // Every pixel is written below: a buffer of the same size is not filled first.
    px.resize((size_t)w * (size_t)h);
    // The screens these tests start (24 bits deep, 32 bits a pixel, red in the high byte, in this
    // machine's byte order) are copied and given their alpha in one pass over each row: a pixel at
    // a time through XGetPixel made a grab of the main window a good part of every settle wait, and
    // the sanitizer's own copy of each row (its memmove) was over half of a screen-reading test's
    // own CPU.
    const uint32_t one = 1;
    const int hostOrder = *(const unsigned char *)&one ? LSBFirst : MSBFirst;
    if (img->bits_per_pixel == 32 && img->byte_order == hostOrder && img->red_mask == 0xFF0000 &&
        img->green_mask == 0xFF00 && img->blue_mask == 0xFF) {
        for (int j = 0; j < h; j++)
            s_RowWithAlpha(px.data() + (size_t)j * (size_t)w,
                           (const uint32_t *)(img->data + (size_t)j * (size_t)img->bytes_per_line), w);
    } else {
        for (int j = 0; j < h; j++)
            for (int i = 0; i < w; i++)
                px[(size_t)j * (size_t)w + (size_t)i] = 0xFF000000u | ((uint32_t)XGetPixel(img, i, j) & 0xFFFFFFu);
    }
    if (shared)
        s_ShmImageDone(img);
    else
        XDestroyImage(img);
}

std::vector<uint32_t> yeDisplay::grab(int x, int y, int w, int h)
{
    std::vector<uint32_t> px;
    s_GrabInto(*this, x, y, w, h, px);
    return px;
}

bool yeDisplay::waitSteady(int x, int y, int w, int h, int seconds, int stillMs, yeAt at)
{
    std::vector<uint32_t> last = grab(x, y, w, h), now;
    auto since = std::chrono::steady_clock::now();
    return yeWaitFor(
        [&] {
            s_GrabInto(*this, x, y, w, h, now);
            if (now != last) {
                last.swap(now);
                since = std::chrono::steady_clock::now();
                return false;
            }
            return std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(ytBoundMs(stillMs));
        },
        seconds, at);
}

bool yeDisplay::waitSteadyOrBlinking(int x, int y, int w, int h, int seconds, int stillMs, yeAt at)
{
    // The pictures it showed, oldest first, a run of the same one counted once: the last four.
    std::vector<std::vector<uint32_t>> runs{grab(x, y, w, h)};
    std::vector<uint32_t> now;
    auto since = std::chrono::steady_clock::now();
    return yeWaitFor(
        [&] {
            s_GrabInto(*this, x, y, w, h, now);
            if (now != runs.back()) {
                if (runs.size() == 4)
                    runs.erase(runs.begin());
                runs.push_back(now);
                since = std::chrono::steady_clock::now();
                return runs.size() == 4 && runs[0] == runs[2] && runs[1] == runs[3];
            }
            return std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(ytBoundMs(stillMs));
        },
        seconds, at);
}

bool yeDisplay::waitChange(int x, int y, int w, int h, const std::vector<uint32_t> &before, int seconds, yeAt at)
{
    std::vector<uint32_t> now;
    return yeWaitFor(
        [&] {
            s_GrabInto(*this, x, y, w, h, now);
            return now != before;
        },
        seconds, at);
}

void yeDisplay::sync()
{
    if (dpy)
        XSync(dpy, False);
}

void yeDisplay::moveTo(int x, int y)
{
    XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
    sync();
}

void yeDisplay::click(int x, int y, int button, int holdMs)
{
    moveTo(x, y);
    // Apart, so that a client reading its input once a frame sees the press and the release.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    XTestFakeButtonEvent(dpy, (unsigned)button, True, CurrentTime);
    sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
    XTestFakeButtonEvent(dpy, (unsigned)button, False, CurrentTime);
    sync();
}

void yeDisplay::doubleClick(int x, int y)
{
    moveTo(x, y);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    // Within the toolkits' double-click time.
    for (int i = 0; i < 2; i++) {
        XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
        sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
        sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
}

// Press, holdMs, release, holdMs; with 0 the events only go to the server's queue, for the
// caller to flush once after a whole text.
static void s_Tap(Display *d, KeyCode code, bool shift, int holdMs = 40)
{
    KeyCode shiftCode = XKeysymToKeycode(d, XStringToKeysym("Shift_L"));
    if (shift)
        XTestFakeKeyEvent(d, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    if (holdMs > 0) {
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
    }
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    if (shift)
        XTestFakeKeyEvent(d, shiftCode, False, CurrentTime);
    if (holdMs > 0) {
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
    }
}

// The key that types sym on the main block of the keyboard, and whether Shift is needed: the lowest
// key code that gives sym plain or shifted. (The server's own look-up takes any key that gives sym
// plain first: "(" from the number pad's parenthesis key, "<" from the key beside the left Shift,
// which a US keyboard has not.)
static KeyCode s_KeyFor(Display *d, KeySym sym, bool *shift)
{
    int low = 0, high = 0;
    XDisplayKeycodes(d, &low, &high);
    for (int code = low; code <= high; code++)
        for (int level = 0; level < 2; level++)
            if (XkbKeycodeToKeysym(d, (KeyCode)code, 0, level) == sym) {
                *shift = level == 1;
                return (KeyCode)code;
            }
    return 0;
}

void yeDisplay::type(const std::string &text, int delayMs)
{
    for (char c : text) {
        // Printable ASCII keysyms are the characters' own codes.
        bool shift = false;
        KeyCode code = s_KeyFor(dpy, (KeySym)(unsigned char)c, &shift);
        if (!code) {
            ADD_FAILURE() << "no key for '" << c << "'";
            continue;
        }
        s_Tap(dpy, code, shift, delayMs);
    }
    XSync(dpy, False);
}

void yeDisplay::key(const char *keysymName)
{
    KeyCode code = XKeysymToKeycode(dpy, XStringToKeysym(keysymName));
    if (!code) {
        ADD_FAILURE() << "no key " << keysymName;
        return;
    }
    s_Tap(dpy, code, false);
}

void yeDisplay::keyPress(const char *keysymName, bool down)
{
    KeyCode code = XKeysymToKeycode(dpy, XStringToKeysym(keysymName));
    if (!code) {
        ADD_FAILURE() << "no key " << keysymName;
        return;
    }
    XTestFakeKeyEvent(dpy, code, down ? True : False, CurrentTime);
    XSync(dpy, False);
}

void yeDisplay::keyHold(const char *keysymName, int holdMs)
{
    KeyCode code = XKeysymToKeycode(dpy, XStringToKeysym(keysymName));
    if (!code) {
        ADD_FAILURE() << "no key " << keysymName;
        return;
    }
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XSync(dpy, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    XSync(dpy, False);
}

void yeDisplay::chord(const char *modifierName, const char *keysymName)
{
    KeyCode mod = XKeysymToKeycode(dpy, XStringToKeysym(modifierName));
    KeyCode code = XKeysymToKeycode(dpy, XStringToKeysym(keysymName));
    if (!mod || !code) {
        ADD_FAILURE() << "no key " << modifierName << " or " << keysymName;
        return;
    }
    XTestFakeKeyEvent(dpy, mod, True, CurrentTime);
    XSync(dpy, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    s_Tap(dpy, code, false);
    XTestFakeKeyEvent(dpy, mod, False, CurrentTime);
    XSync(dpy, False);
}

void yeDisplay::focus(yeWindow_t w)
{
    XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
    XSync(dpy, False);
}

std::string yeDisplay::selection(int seconds, const char *name)
{
    if (!dpy)
        return "";
    if (!selectionWindow)
        selectionWindow = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    Window w = (Window)selectionWindow;
    Atom prop = XInternAtom(dpy, "YE_SELECTION", False);
    XEvent e;
    // An answer that came after an earlier request's wait is not this request's.
    while (XCheckTypedWindowEvent(dpy, w, SelectionNotify, &e)) {
    }
    XDeleteProperty(dpy, w, prop);
    XConvertSelection(dpy, XInternAtom(dpy, name, False), XInternAtom(dpy, "UTF8_STRING", False), prop, w, CurrentTime);
    XFlush(dpy);
    // The owner answers from its own event loop, which a loaded machine runs late.
    bool answered = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ytBoundMs(seconds * 1000));
    while (!(answered = XCheckTypedWindowEvent(dpy, w, SelectionNotify, &e)) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!answered || e.xselection.property == 0)
        return "";
    std::string text;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(dpy, w, prop, 0, 16384, True, AnyPropertyType, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 8)
        text.assign((const char *)data, count);
    if (data)
        XFree(data);
    return text;
}

bool yeSplashSize(int *width, int *height)
{
    // The BMP header: width at 18, height at 22 (negative for a top-down picture), little-endian.
    std::string bmp = s_ReadFile(std::string(YE_WORLD_DIR) + "/Startup.bmp");
    if (bmp.size() < 26)
        return false;
    const unsigned char *b = (const unsigned char *)bmp.data();
    *width = (int)(b[18] | b[19] << 8 | b[20] << 16 | (uint32_t)b[21] << 24);
    int32_t h = (int32_t)(b[22] | b[23] << 8 | b[24] << 16 | (uint32_t)b[25] << 24);
    *height = h < 0 ? -h : h;
    return true;
}

yeWindow_t yeMainWindow(yeDisplay &x, pid_t pid, int seconds, yeAt at)
{
    int sw = -1, sh = -1;
    yeSplashSize(&sw, &sh);
    yeWindow_t found = 0;
    yeWaitFor(
        [&] {
            yeWindow_t w = x.findWindow("Yaro", pid);
            int px, py, pw, ph;
            if (w && x.viewable(w) && x.geometry(w, &px, &py, &pw, &ph) && !(pw == sw && ph == sh))
                found = w;
            return found != 0;
        },
        seconds, at);
    return found;
}

yeWindow_t yeStartMain(yeClient &client, yeDisplay &x, int seconds, yeAt at)
{
    client.start();
    yeMark("client started", at);
    yeWindow_t top = yeMainWindow(x, client.pid(), seconds, at);
    return top && client.waitLog("ycMain: entering the main loop", seconds, at) ? top : 0;
}

::testing::AssertionResult yeStartWithSites(yeClient &client, yeDisplay &x, int seconds, yeWindow_t *top, yeRect *r)
{
    *top = yeStartMain(client, x, seconds);
    if (!*top)
        return ::testing::AssertionFailure() << "no main window or main loop\n" << client.log();
    if (!yeWaitFor([&] { return x.geometry(*top, &r->x, &r->y, &r->w, &r->h) && r->w == x.width * 8 / 10; },
                   seconds))
        return ::testing::AssertionFailure() << "the main window is " << *r << ", not four fifths of the screen wide";
    if (!client.waitSites(seconds))
        return ::testing::AssertionFailure() << "no sites in the scene\n" << client.log();
    return ::testing::AssertionSuccess();
}

// ---- the URL field ----

// More dark pixels than the caret's (a line of 12), fewer than any address a test types.
static const int URL_TEXT_INK = 30;

// Where the URL field's text and caret stand on the screen: inside the field's frame, from its left edge
// (the bar's buttons before it keep their width) to short of its drop button (as far from the
// window's right edge whatever its width). False when the window is gone.
static bool s_UrlText(yeDisplay &x, yeWindow_t top, yeRect *r)
{
    int wx, wy, ww, wh;
    if (!x.geometry(top, &wx, &wy, &ww, &wh))
        return false;
    *r = {wx + 210, wy + 10, ww - 390, 13};
    return true;
}

static std::vector<uint32_t> s_Grab(yeDisplay &x, const yeRect &r)
{
    return x.grab(r.x, r.y, r.w, r.h);
}

// An empty field's text area with its caret: some ink, less than any text's.
static bool s_CaretOnly(const std::vector<uint32_t> &pixels)
{
    const int ink = yeInk(pixels);
    return ink > 0 && ink < URL_TEXT_INK;
}

bool yeFocusUrlField(yeDisplay &x, yeWindow_t top, yeAt at)
{
    for (int attempt = 0; attempt < 4; attempt++) {
        yeRect t;
        int wx, wy, ww, wh;
        if (!s_UrlText(x, top, &t) || !x.geometry(top, &wx, &wy, &ww, &wh))
            return false;
        const std::vector<uint32_t> before = s_Grab(x, t);
        x.focus(top);
        x.click(wx + ww * 55 / 100, wy + 16, 1, 300);
        // A click in the field shows its caret at once, and the caret blinks while the field has the
        // keyboard; an address shown over the field while it had none goes.
        if (!yeWaitFor([&] { return s_Grab(x, t) != before; }, 10, at)) {
            fprintf(stderr, "yeFocusUrlField: the URL field did not take the click; clicking again\n");
            continue;
        }
        // Emptied from the caret both ways with plain keys.
        auto empty = [&] { return yeInk(s_Grab(x, t)) < URL_TEXT_INK; };
        for (int round = 0; round < 16 && !empty(); round++)
            for (const char *k : {"BackSpace", "Delete"})
                for (int i = 0; i < 8; i++)
                    x.key(k);
        if (!yeWaitFor(empty, 10, at)) {
            fprintf(stderr, "yeFocusUrlField: the URL field kept its text; clicking again\n");
            continue;
        }
        // The change seen may not be the click's: the heads-up display's address, shown over the
        // field while the pointer was on a sign, goes when the client reads the pointer's move, and
        // a busy client reads the click's press only with its next frame, after the keys that came
        // before it. Keys go only once the empty field shows its caret, which it draws only while
        // it has the keyboard.
        if (yeWaitFor([&] { return s_CaretOnly(s_Grab(x, t)); }, 10, at))
            return true;
        fprintf(stderr, "yeFocusUrlField: the URL field shows no caret; clicking again\n");
    }
    return false;
}

bool yeTypeAddress(yeDisplay &x, yeWindow_t top, const std::string &text, yeAt at)
{
    for (int attempt = 0; attempt < 3; attempt++) {
        if (!yeFocusUrlField(x, top, at))
            return false;
        x.type(text);
        // Return only once the field shows the address: it would send what the field holds.
        yeRect t;
        if (s_UrlText(x, top, &t) && yeWaitFor([&] { return yeInk(s_Grab(x, t)) >= URL_TEXT_INK; }, 10, at)) {
            x.key("Return");
            return true;
        }
        fprintf(stderr, "yeTypeAddress: the URL field did not show \"%s\"; typing it again\n", text.c_str());
    }
    return false;
}

bool yeAcceptFriendsDialog(yeDisplay &x, yeClient &c, const std::string &caption, int seconds, yeAt at)
{
    yeWindow_t d = x.waitWindow(caption, c.pid(), seconds, at);
    int dx, dy, dw, dh;
    if (!d || !x.geometry(d, &dx, &dy, &dw, &dh))
        return false;
    x.focus(d);
    x.click(dx + dw / 2 - 50, dy + 90 + 12, 1, 300);
    return yeWaitFor([&] { return x.findWindow(caption, c.pid()) == 0; }, seconds, at);
}

bool yeAnswerChooser(yeDisplay &x, yeClient &c, const char *title, const std::string &path, int seconds, yeAt at)
{
    yeWindow_t w = x.waitWindow(title, c.pid(), seconds, at);
    if (!w)
        return false;
    int wx, wy, ww, wh;
    // The chooser fills its folder view before it takes keys steadily.
    if (x.geometry(w, &wx, &wy, &ww, &wh))
        x.waitSteady(wx, wy, ww, wh, 20, 1000, at);
    const bool open = !strcmp(title, "Open");
    auto gone = [&] { return !x.findWindow(title, c.pid()); };
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ytBoundMs(seconds * 1000));
    while (c.running() && std::chrono::steady_clock::now() < until) {
        x.focus(w);
        if (open)
            x.chord("Control_L", "l");
        // The field's text replaced by the path, then all of it selected: the toolkit takes the keys
        // in order, so the selection it gives after the last Ctrl+A is the whole field.
        x.chord("Control_L", "a");
        x.type(path);
        x.chord("Control_L", "a");
        if (!yeWaitFor([&] { return !c.running() || x.selection(2) == path; }, 10, at) || !c.running()) {
            fprintf(stderr, "yeAnswerChooser: the \"%s\" chooser's field did not hold %s; typing it again\n", title,
                    path.c_str());
            continue;
        }
        x.key("Return");
        if (yeWaitFor([&] { return gone() || !c.running(); }, 10, at))
            break;
        fprintf(stderr, "yeAnswerChooser: the \"%s\" chooser stayed after Return; answering again\n", title);
    }
    // A chooser gone with its client was answered by nobody.
    if (!c.running()) {
        fprintf(stderr, "yeAnswerChooser: the client ended while its \"%s\" chooser was up\n", title);
        return false;
    }
    return gone();
}

void yeDisplay::close(yeWindow_t w)
{
    ytCloseWindow(dpy, w);
}

// ---- window manager ----

// A 32-bit property of the window as longs, or nothing.
static std::vector<long> s_LongProperty(Display *d, Window w, const char *name, Atom type)
{
    std::vector<long> out;
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    // The display's trap (ytXOpen) passes over a window that went away meanwhile.
    int rc = XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 16, False, type, &actual, &format, &count,
                                &after, &data);
    XSync(d, False);
    if (rc == Success && data && format == 32)
        for (unsigned long i = 0; i < count; i++)
            out.push_back(((long *)data)[i]);
    if (data)
        XFree(data);
    return out;
}

yeWindowManager::yeWindowManager(yeDisplay &x) : display(x)
{
    if (!x.ok())
        return;
    char tmpl[] = "/tmp/yaro-e2e-wm-XXXXXX";
    const char *made = mkdtemp(tmpl);
    if (!made) {
        ADD_FAILURE() << "no temporary folder";
        return;
    }
    folder = made;
    // Its own HOME and configuration folder: the packaged defaults, never a user's settings.
    std::vector<std::string> env = {"DISPLAY=" + x.name, "HOME=" + folder, "XDG_CONFIG_HOME=" + folder,
                                    "XDG_CACHE_HOME=" + folder, "PATH=/usr/bin:/bin"};
    std::vector<char *> envp;
    for (std::string &v : env)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    char *argv[] = {(char *)"openbox", (char *)"--sm-disable", nullptr};
    pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execve("/usr/bin/openbox", argv, envp.data());
        _exit(127);
    }
    if (pid < 0) {
        ADD_FAILURE() << "fork";
        return;
    }
    // Up once the root window names the manager's check window and that window names itself.
    Window root = DefaultRootWindow(x.dpy);
    running = yeWaitFor(
        [&] {
            std::vector<long> check = s_LongProperty(x.dpy, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
            return !check.empty() &&
                   s_LongProperty(x.dpy, (Window)check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) == check;
        },
        30);
    EXPECT_TRUE(running) << "openbox did not start on " << x.name;
}

yeWindowManager::~yeWindowManager()
{
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        int status;
        for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    std::error_code ec;
    if (!folder.empty())
        fs::remove_all(folder, ec);
}

bool yeWindowManager::frame(yeWindow_t w, int *x, int *y, int *width, int *height)
{
    if (!display.geometry(w, x, y, width, height))
        return false;
    // left, right, top, bottom
    std::vector<long> e = s_LongProperty(display.dpy, w, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    if (e.size() == 4) {
        *x -= (int)e[0];
        *y -= (int)e[2];
        *width += (int)(e[0] + e[1]);
        *height += (int)(e[2] + e[3]);
    }
    return true;
}

// ---- client ----

yeClient::~yeClient()
{
    kill();
}

void yeClient::start()
{
    m_status = -1;
    // The client opens its log anew: the next look reads it whole.
    m_log.clear();
    m_logPath.clear();
    // The environment is built before the fork: only async-signal-safe calls after it.
    std::vector<std::string> env;
    for (char **e = environ; *e; e++) {
        std::string v = *e;
        // The desktop folders are the client's own, under its home (two clients of a test must not
        // share the page engine's).
        if (v.rfind("HOME=", 0) && v.rfind("XDG_CONFIG_HOME=", 0) && v.rfind("XDG_RUNTIME_DIR=", 0) &&
            v.rfind("XDG_CACHE_HOME=", 0) && v.rfind("XDG_DATA_HOME=", 0) && v.rfind("XDG_STATE_HOME=", 0) &&
            v.rfind("DISPLAY=", 0) && v.rfind("WAYLAND_DISPLAY=", 0) &&
            v.rfind("DBUS_SESSION_BUS_ADDRESS=", 0))
            env.push_back(v);
    }
    // No session bus: the client never reaches the desktop keyring of whoever runs the tests (nor
    // starts a bus of its own), and saved passwords take the enciphered path.
    env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + m_world.runtime + "/no-bus");
    env.push_back("HOME=" + m_world.home);
    env.push_back("XDG_CONFIG_HOME=" + m_world.config);
    env.push_back("XDG_RUNTIME_DIR=" + m_world.runtime);
    // What the client writes stays in the test's folder: the program folder is only read.
    env.push_back("XDG_DATA_HOME=" + m_world.root + "/xdg-data");
    env.push_back("XDG_CACHE_HOME=" + m_world.root + "/xdg-cache");
    env.push_back("XDG_STATE_HOME=" + m_world.root + "/xdg-state");
    env.push_back("DISPLAY=" + m_display.name);
    // The sanitizers' options are the test's own: a sanitized client checks for leaks at its exit
    // (LSAN_OPTIONS names the suppressions of the libraries' caches) and waitExit reads its report.
    // The client does not symbolize its stacks itself: the suppressions name libraries, which match
    // without it, and naming the frames of the libraries' cached blocks took 10-15 s of every exit
    // (the symbolizer reading the client's debug information); waitExit symbolizes a report.
    bool lsanSet = false;
    for (std::string &v : env)
        if (v.rfind("LSAN_OPTIONS=", 0) == 0) {
            v += v.size() > strlen("LSAN_OPTIONS=") ? ":symbolize=0" : "symbolize=0";
            lsanSet = true;
        }
    if (!lsanSet)
        env.push_back("LSAN_OPTIONS=symbolize=0");
    std::vector<char *> envp;
    for (std::string &v : env)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string err = m_err = m_world.root + "/client-" + std::to_string(++m_serial) + ".err";
    std::string folder = m_world.folder;
    // YARO_E2E_CLIENT runs another build of the client (one beside this tree's, so that it finds the
    // same libraries): tests/support/yecpu-pairs.sh sets it to measure two clients side by side.
    const char *other = getenv("YARO_E2E_CLIENT");
    std::string program = other && *other ? other : YE_PROGRAM_PATH;
    char *argv[] = {(char *)"yaroclient", nullptr};
    m_pid = fork();
    if (m_pid == 0) {
        // A test killed by its time-out takes its client with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        if (chdir(folder.c_str()) == 0)
            execve(program.c_str(), argv, envp.data());
        _exit(127);
    }
    ASSERT_GT(m_pid, 0);
}

// How many bytes of the cached log are read back at its start and before its end to tell that the
// file still holds them: the client opens its log anew at each start and tests empty it before a
// restart, either of which can grow past the cached length between two looks.
static const size_t LOG_CHECK_BYTES = 256;

static bool s_SameBytes(int fd, const std::string &cached, size_t from, size_t n)
{
    char buf[LOG_CHECK_BYTES];
    return pread(fd, buf, n, (off_t)from) == (ssize_t)n && memcmp(buf, cached.data() + from, n) == 0;
}

const std::string &yeClient::logText() const
{
    std::string path = m_world.file("ylerror.log");
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        m_log.clear();
        m_logPath.clear();
        return m_log;
    }
    struct stat st = {};
    fstat(fd, &st);
    const size_t have = m_log.size(), check = std::min(have, LOG_CHECK_BYTES);
    bool whole = path != m_logPath || (uint64_t)st.st_ino != m_logInode || (size_t)st.st_size < have ||
                 !s_SameBytes(fd, m_log, 0, check) || !s_SameBytes(fd, m_log, have - check, check);
    if (whole) {
        m_log.clear();
        m_logPath = path;
        m_logInode = (uint64_t)st.st_ino;
        m_logReads++;
    }
    char buf[65536];
    for (ssize_t n; (n = pread(fd, buf, sizeof buf, (off_t)m_log.size())) > 0;)
        m_log.append(buf, (size_t)n);
    close(fd);
    return m_log;
}

bool yeClient::waitLog(const std::string &text, int seconds, yeAt at)
{
    // Only what came since the last look is searched (and the text's length before it, for a line
    // cut by the look), unless the log was read again whole.
    size_t from = 0;
    unsigned reads = m_logReads;
    return yeWaitFor(
        [&] {
            const std::string &t = logText();
            if (reads != m_logReads)
                from = 0, reads = m_logReads;
            if (t.find(text, from) != std::string::npos)
                return true;
            from = t.size() >= text.size() ? t.size() - text.size() + 1 : 0;
            return false;
        },
        seconds, at);
}

bool yeClient::waitSites(int seconds, yeAt at)
{
    static const std::string key = "ycUpdateWebsitesInScene: ";
    size_t from = 0;
    unsigned reads = m_logReads;
    return yeWaitFor(
        [&] {
            const std::string &t = logText();
            if (reads != m_logReads)
                from = 0, reads = m_logReads;
            for (size_t at = t.find(key, from); at != std::string::npos; at = t.find(key, at + 1))
                if (atoi(t.c_str() + at + key.size()) > 0)
                    return true;
            // A count cut by the look is read again next time.
            from = t.size() > key.size() + 32 ? t.size() - key.size() - 32 : 0;
            return false;
        },
        seconds, at);
}

// Whether log text added since the last look shows the client at work: anything but the lines a
// resting client writes on its own (the ten-second report of no frames drawn, and the time lines
// that head each entry).
static bool s_WorkLogged(const std::string &added)
{
    size_t at = 0;
    while (at < added.size()) {
        size_t end = added.find('\n', at);
        if (end == std::string::npos)
            end = added.size();
        const std::string line = added.substr(at, end - at);
        at = end + 1;
        if (line.empty() || line[0] == '(' || line.find("ycEventFrameRender: 0 frames drawn,") != std::string::npos)
            continue;
        return true;
    }
    return false;
}

bool yeClient::waitWhileWorking(const std::function<bool()> &cond, int idleSeconds, yeAt at)
{
    std::error_code ec;
    uintmax_t size = fs::file_size(m_world.file("ylerror.log"), ec);
    auto grew = std::chrono::steady_clock::now();
    auto idle = std::chrono::milliseconds(ytBoundMs(idleSeconds * 1000));
    const auto from = grew;
    while (!cond()) {
        uintmax_t now = fs::file_size(m_world.file("ylerror.log"), ec);
        if (!ec && now != size) {
            // The log grew: the client works unless all it wrote is what it writes at rest.
            std::string added;
            if (std::ifstream f{m_world.file("ylerror.log"), std::ios::binary}) {
                f.seekg((std::streamoff)std::min(size, now));
                added.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
            }
            if (now < size || s_WorkLogged(added))
                grew = std::chrono::steady_clock::now();
            size = now;
        }
        if (std::chrono::steady_clock::now() - grew > idle || !running()) {
            bool met = cond();
            s_Took(at, from, (int)idle.count(), met);
            return met;
        }
        std::this_thread::sleep_for(s_LookPause(from));
    }
    s_Took(at, from, (int)idle.count(), true);
    return true;
}

// A sanitizer's report with its frames ("(module+0xoffset)") named by asan_symbolize; the report as
// it stands when that cannot be run.
static std::string s_Symbolized(const std::string &report)
{
    char tmpl[] = "/tmp/yaro-e2e-report-XXXXXX";
    int in = mkstemp(tmpl);
    if (in < 0)
        return report;
    const std::string from = tmpl, to = from + ".sym";
    if (write(in, report.data(), report.size()) != (ssize_t)report.size()) {
        close(in);
        unlink(from.c_str());
        return report;
    }
    lseek(in, 0, SEEK_SET);
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_t p = out < 0 ? -1 : fork();
    if (p == 0) {
        dup2(in, 0);
        dup2(out, 1);
        execlp("asan_symbolize", "asan_symbolize", (char *)nullptr);
        _exit(127);
    }
    int st = 0;
    bool ok = p > 0 && waitpid(p, &st, 0) == p && WIFEXITED(st) && WEXITSTATUS(st) == 0;
    close(in);
    if (out >= 0)
        close(out);
    std::string named = ok ? s_ReadFile(to) : "";
    unlink(from.c_str());
    unlink(to.c_str());
    return named.empty() ? report : named;
}

void yeClient::ended(int status)
{
    m_pid = -1;
    m_status = status;
    // A leak or a memory error in the client fails the test that ran it.
    std::string err = s_ReadFile(m_err);
    size_t at = err.find("ERROR: LeakSanitizer");
    if (at == std::string::npos)
        at = err.find("ERROR: AddressSanitizer");
    if (at != std::string::npos)
        ADD_FAILURE() << "the client's sanitizer report (" << m_err << "):\n" << s_Symbolized(err.substr(at, 16384));
}

bool yeClient::waitExit(int seconds, int *status)
{
    int st = 0;
    if (m_pid > 0) {
        if (!yeWaitFor([&] { return waitpid(m_pid, &st, WNOHANG) == m_pid; }, seconds))
            return false;
        ended(st);
    }
    if (status && m_status >= 0)
        *status = m_status;
    return true;
}

bool yeClient::running()
{
    int st = 0;
    if (m_pid > 0 && waitpid(m_pid, &st, WNOHANG) == m_pid)
        ended(st);
    return m_pid > 0;
}

void yeClient::kill()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
}
