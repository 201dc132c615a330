// Journeys across two yaroserver instances over one PostgreSQL database (a throw-away cluster the
// test starts): Ann's client names one instance in its service list, Bob's the other. Through the
// clients' own windows each sees the other on line, a friend message crosses, both land in one
// chat room (on whichever instance hosts it) and talk there, a lead offer and a file cross, and
// Bob's client follows Ann's flight; a site Ann leases, builds and publishes on her instance
// reaches Bob's running client through his and shows in his view. Input goes through XTEST, every
// wait is bounded; screens, client logs and the instances' output are kept in
// e2e-artefacts/<test>/ when a test failed.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/yejourney.h"
#include "tests/e2e/ysrv_build.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>

#ifndef YE_SERVER_PATH
#define YE_SERVER_PATH ""
#endif

namespace
{

namespace fs = std::filesystem;

const int STEP_S = YE_STEP_S;
// The main window's 3D view.
const int VIEW_X = 3, VIEW_Y = 72, VIEW_W = 813, VIEW_H = 470;

// The test's scratch folder with its PostgreSQL cluster (scripts/pgcluster.sh on a state file
// there), the database made with `init` (the generated world) and `demo`.
struct Database {
    std::string root, state, url, skipped, out;
    bool ok = false;
    Database()
    {
        char name[] = "/tmp/ysrvi-XXXXXX";
        if (!mkdtemp(name)) {
            ADD_FAILURE() << "no scratch folder";
            return;
        }
        root = name;
        state = root + "/pgcluster.state";
        out = root + "/admin.out";
        if (!*YE_SERVER_PATH) {
            ADD_FAILURE() << "this build has no yaroserver";
            return;
        }
        std::string cmd = script() + " start '" + state + "' >'" + root + "/pgcluster.out' 2>&1";
        int rc = std::system(cmd.c_str());
        std::string st = ysrvReadFile(state);
        std::istringstream lines(st);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("skip=", 0) == 0)
                skipped = line.substr(5);
            else if (line.rfind("url=", 0) == 0)
                // A connection's start may take the default five seconds on a loaded machine (an
                // administration command right after the world's load met it on two busy cores); no
                // step here is about an unreachable database.
                url = line.substr(4) + "&connect_timeout=30";
        }
        if (!skipped.empty())
            return;
        if (rc != 0 || url.empty()) {
            ADD_FAILURE() << "the PostgreSQL cluster did not start\n" << ysrvReadFile(root + "/pgcluster.out");
            return;
        }
        ok = admin({"init", "--world", YE_WORLD_DIR}) && admin({"demo"});
    }
    ~Database()
    {
        if (root.empty())
            return;
        std::string cmd = script() + " stop '" + state + "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0)
            fprintf(stderr, "pgcluster stop failed for %s\n", state.c_str());
        std::error_code ec;
        if (::testing::Test::HasFailure())
            fs::copy_file(out, yeArtefactsDir() + "/yaroserver-admin.out", fs::copy_options::overwrite_existing, ec);
        fs::remove_all(root, ec);
    }
    // Quoted for the shell: the source folder may hold spaces.
    static std::string script() { return "'" + std::string(YE_CONTENT_DIR) + "/../scripts/pgcluster.sh'"; }
    // An administration command against the database, on a data folder of its own.
    bool admin(std::vector<std::string> args)
    {
        std::vector<std::string> all = args;
        for (const std::string &a : {std::string("--data"), root + "/admin", std::string("--db"), url})
            all.push_back(a);
        std::ofstream(out, std::ios::app) << "---- " << args[0] << "\n";
        bool done = ysrvRun(all, out) == 0;
        EXPECT_TRUE(done) << "yaroserver " << args[0] << ":\n" << ysrvReadFile(out);
        return done;
    }
};

// One yaroserver instance on the database: App and Update Server ports picked here (the client's
// service list names them), the chat server's port read from what it prints once it serves.
struct Instance {
    std::string name, dir;
    uint16_t app = ysrvFreePort(), updt = ysrvFreePort(), chat = 0;
    pid_t pid = -1;
    explicit Instance(const std::string &label) : name(label) {}
    ~Instance()
    {
        stop();
        std::error_code ec;
        if (!dir.empty() && ::testing::Test::HasFailure())
            fs::copy_file(dir + "/serve.out", yeArtefactsDir() + "/yaroserver-" + name + ".out",
                          fs::copy_options::overwrite_existing, ec);
    }
    ::testing::AssertionResult start(const Database &db)
    {
        dir = db.root + "/" + name;
        fs::create_directories(dir);
        while (updt == app)
            updt = ysrvFreePort();
        pid = ysrvSpawn({"--data", dir, "--db", db.url, "--bind", "127.0.0.1", "--app-port",
                     std::to_string(app), "--updt-port", std::to_string(updt), "--chat-port", "0"},
                    dir + "/serve.out");
        if (pid < 0)
            return ::testing::AssertionFailure() << "no process for " << name;
        bool up = yeWaitFor(
            [&] {
                int status;
                if (waitpid(pid, &status, WNOHANG) == pid) {
                    pid = -1;
                    return true;
                }
                std::istringstream lines(log());
                for (std::string line; std::getline(lines, line);)
                    if (line.rfind("chat server ", 0) == 0)
                        chat = (uint16_t)atoi(line.c_str() + line.rfind(':') + 1);
                // The App Server prints its address once it takes connections.
                return chat != 0 && log().find("App Server ") != std::string::npos;
            },
            STEP_S);
        if (!up || pid < 0)
            return ::testing::AssertionFailure() << "instance " << name << " did not start\n" << log();
        return ::testing::AssertionSuccess();
    }
    void stop()
    {
        if (pid <= 0)
            return;
        ::kill(pid, SIGTERM);
        int status;
        if (!yeWaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 30)) {
            ::kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        pid = -1;
    }
    std::string log() const { return ysrvReadFile(dir + "/serve.out"); }
};

// A member's running client against one instance, with its friends window and its chat window.
struct Member : ysrvFriend {
    ysrvChatWindow chat{*this};
    Member(const Instance &at, const ysrvMember &member) : ysrvFriend(at.app, at.updt, member) {}
    // The last value logged after key, up to the end.
    std::string lastAfter(const std::string &key, const std::string &end) const
    {
        std::string log = c.log();
        size_t at = log.rfind(key);
        if (at == std::string::npos)
            return "";
        size_t from = at + key.size(), to = log.find(end, from);
        return to == std::string::npos ? "" : log.substr(from, to - from);
    }
    // The chat server port the client connected to last.
    int chatPort() const { return atoi(lastAfter("ychOpenChat: connecting to the chat server 127.0.0.1 port ", "\n").c_str()); }
};

// The database, two instances on it, Ann's client on the first and Bob's on the second, both
// logged in and each listing the other on line. Declared so that the clients end first, then the
// instances, then the cluster.
struct TwoInstances : ::testing::Test {
    std::unique_ptr<Database> db;
    std::unique_ptr<Instance> one, two;
    std::unique_ptr<Member> a, b;
    // Both chat windows off the main window, where the Build Manager stands.
    bool chatsInTheCorner = false;
    void SetUp() override
    {
        db = std::make_unique<Database>();
        if (!db->skipped.empty()) {
            printf("skipped: %s\n", db->skipped.c_str());
            GTEST_SKIP() << db->skipped;
        }
        ASSERT_TRUE(db->ok);
        one = std::make_unique<Instance>("one");
        two = std::make_unique<Instance>("two");
        ASSERT_TRUE(one->start(*db));
        ASSERT_TRUE(two->start(*db));
        a = std::make_unique<Member>(*one, YSRV_ANN);
        a->homeFarAway();
        b = std::make_unique<Member>(*two, YSRV_BOB);
        if (chatsInTheCorner) {
            ysrvChatInTheCorner(*a);
            ysrvChatInTheCorner(*b);
        }
        // Presence across instances: each friends window lists the other on line.
        ASSERT_TRUE(ysrvFriendsLoggedIn(*a, *b)) << logs();
        // Each logged in at the instance its service list names.
        EXPECT_NE(one->log().find("logged in as Ann"), std::string::npos) << logs();
        EXPECT_NE(two->log().find("logged in as Bob"), std::string::npos) << logs();
    }
    void TearDown() override
    {
        a.reset();
        b.reset();
        two.reset();
        one.reset();
        db.reset();
    }
    std::string logs() const
    {
        std::string all;
        for (const Member *m : {a.get(), b.get()})
            if (m)
                all += "---- client " + std::string(m->who.login) + "\n" + m->c.log();
        for (const Instance *i : {one.get(), two.get()})
            if (i)
                all += "---- instance " + i->name + "\n" + i->log();
        return all;
    }
};

void answerPrompt(yeDisplay &x, yeWindow_t prompt, const std::string &text)
{
    x.focus(prompt);
    x.type(text);
    x.key("Tab");
    x.key("Return");
}

// Ann, on the first instance, writes to Bob, on the second: his client shows her message. Both
// land in their area's room on the one instance that hosts it, each lists the other there, and a
// line Bob types reaches Ann's window.
TEST_F(TwoInstances, PresenceAMessageAndChatInOneRoomCrossInstances)
{
    Member &ma = *a, &mb = *b;
    ASSERT_NE(one->chat, two->chat);

    ma.pressOnFirstFriend(6, true);
    yeWindow_t compose = ma.x.waitWindow("Message to Bob", ma.c.pid(), STEP_S);
    ASSERT_NE(compose, 0u) << ma.c.log();
    answerPrompt(ma.x, compose, "Meet me at the harbour");
    yeWindow_t got = mb.x.waitWindow("Message from Ann", mb.c.pid(), STEP_S);
    ASSERT_NE(got, 0u) << logs();
    yeKeepScreenshot(mb.x, "b-message");
    mb.x.close(got);

    // One room, on the host message 12 named to both: one of them crossed to the other instance.
    EXPECT_FALSE(ma.room().empty());
    EXPECT_EQ(ma.room(), mb.room());
    EXPECT_EQ(ma.chatPort(), mb.chatPort()) << logs();
    EXPECT_TRUE(ma.chatPort() == one->chat || ma.chatPort() == two->chat) << ma.chatPort();
    ASSERT_TRUE(yeWaitFor([&] { return ma.chat.rowShown(0) && ma.chat.rowShown(1); }, STEP_S)) << "Ann's list lacks Bob";
    ASSERT_TRUE(yeWaitFor([&] { return mb.chat.rowShown(0) && mb.chat.rowShown(1); }, STEP_S)) << "Bob's list lacks Ann";
    const std::vector<uint32_t> before = ma.chat.output();
    ASSERT_FALSE(before.empty());
    size_t inkBefore = ysrvInked(before);
    ASSERT_TRUE(mb.chat.say("Hello from Bob"));
    EXPECT_TRUE(yeWaitFor([&] { return ysrvInked(ma.chat.output()) > inkBefore + 100; }, STEP_S))
        << "Bob's line did not reach Ann\n" << logs();
    yeKeepScreenshot(ma.x, "a-last-step");
    yeKeepScreenshot(mb.x, "b-last-step");
}

// Ann offers to lead Bob, who accepts: his answer crosses back, her row of him gains the
// follower's mark and a notice tells her. She sends him a file: offer and answer cross the
// instances, the file goes straight to his client and arrives byte for byte. Then she flies home
// and his client follows her there.
TEST_F(TwoInstances, ALeadOfferAFileAndAFlightCrossInstances)
{
    Member &ma = *a, &mb = *b;
    ASSERT_TRUE(ma.lead(mb)) << logs();
    yeKeepScreenshot(ma.x, "a-led");
    // And her client tells her so ("You are now Leading Bob."): one notice, dismissed before the
    // file's.
    ASSERT_TRUE(ma.pressInDialog("Message", true, true)) << logs();

    const std::string outbox = ma.world.root + "/outbox", inbox = mb.world.root + "/inbox";
    fs::create_directories(inbox);
    // Three full chunks and a short one.
    std::string sent = ysrvMakeFile(outbox + "/harbour-chart.bin", 3 * 3996 + 1234, 11);
    ASSERT_TRUE(ma.sendFile(outbox + "/harbour-chart.bin")) << ma.c.log();
    ASSERT_TRUE(mb.pressInDialog("File Offer", true)) << logs();
    const std::string target = inbox + "/chart-from-ann.bin";
    ASSERT_TRUE(mb.answerChooser("Save As", target)) << mb.c.log();
    ASSERT_TRUE(yeWaitFor([&] { return ysrvReadFile(target).size() == sent.size(); }, STEP_S)) << logs();
    EXPECT_TRUE(ysrvReadFile(target) == sent) << "the received file differs";
    yeKeepScreenshot(mb.x, "b-received");
    mb.pressInDialog("Receiving File", true);
    // Ann hears, through both instances, that Bob took it.
    EXPECT_TRUE(ma.pressInDialog("Message", true, true)) << logs();

    // She flies home to another sector; Bob's client, told her flight's target across the
    // instances, flies after her and comes to rest near her.
    ma.flyHome();
    ASSERT_TRUE(ma.restWhere(Member::nearFarHome, YSRV_FLIGHT_S)) << ma.c.log();
    yeKeepScreenshot(ma.x, "a-home");
    ASSERT_TRUE(mb.restWhere(Member::nearFarHome, YSRV_FLIGHT_S)) << logs();
    yeKeepScreenshot(mb.x, "b-followed-home");
}

// The two instances with both chat windows out of the Build Manager's way.
struct TwoInstancesBuilding : TwoInstances {
    TwoInstancesBuilding() { chatsInTheCorner = true; }
};

// Pixels of the dark blue of the sign's logo (about RGB(11, 26, 61)), which neither sky, grass,
// ground nor the friends window has.
size_t logoBlue(const std::vector<uint32_t> &pixels)
{
    return (size_t)std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) {
        int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        return r < 40 && g < 55 && b > 35 && b < 120 && b > r + 25 && b > g + 10;
    });
}

// The sites the client last counted in its scene, or -1.
int sitesInScene(const Member &m)
{
    std::string n = m.lastAfter("ycUpdateWebsitesInScene: ", " web sites in the scene");
    return n.empty() ? -1 : atoi(n.c_str());
}

// Ann, on the first instance, leases a unit of the start tract, builds a sign there and publishes
// it; Bob's running client, whose Update Server is the second instance, is told through the
// database, walks its update again, gets the site file and has one site more in his scene, which
// his view shows.
TEST_F(TwoInstancesBuilding, ASitePublishedOnOneInstanceReachesTheOtherInstancesUser)
{
    Member &ma = *a, &mb = *b;
    ysrvPages pages;

    ysrvBuilder ann(ma);
    ASSERT_TRUE(ann.lease("annsec")) << logs();
    ASSERT_TRUE(yeWaitFor([&] { return ann.leasedBlue(); }, STEP_S)) << logs();
    ASSERT_TRUE(ann.buildSign(pages.http.url("/index.html"))) << logs();

    // Bob starts again where Ann stands at her property, looking where she looks: his view then
    // holds the spot her sign will stand on, still.
    std::vector<yeRest> annAt = yeRests(ma.c.log());
    ASSERT_FALSE(annAt.empty());
    const yeRest at = annAt.back();
    mb.x.close(mb.top);
    ASSERT_TRUE(mb.c.waitExit(60));
    char home[128];
    std::snprintf(home, sizeof home, "%f %f %f %f %f %f", at.x, at.y, at.z + 6, at.heading, at.pitch, 0.0);
    mb.world.setPref("HomeLoc", home);
    mb.world.setPref("StartHomeLocation", "TRUE");
    mb.world.setPref("HomePage", "");
    std::ofstream(mb.world.file("ylerror.log"), std::ios::trunc);
    ASSERT_TRUE(ysrvLoggedIn(mb)) << logs();
    ASSERT_TRUE(mb.c.waitSites(STEP_S)) << mb.c.log();
    const int sitesBefore = sitesInScene(mb);
    int bx, by;
    ASSERT_TRUE(mb.origin(&bx, &by));
    const yeRect view{bx + VIEW_X, by + VIEW_Y, VIEW_W, VIEW_H};
    ASSERT_TRUE(mb.x.waitSteady(view.x, view.y, view.w, view.h, STEP_S, 3000)) << "Bob's view did not settle";
    ASSERT_LT(logoBlue(mb.x.grab(view.x, view.y, view.w, view.h)), 100) << "Bob's view shows a sign already";
    yeKeepScreenshot(mb.x, "b-before-the-publish");

    ASSERT_TRUE(ann.publish()) << logs();
    ASSERT_TRUE(yeWaitFor([&] { return ann.published(); }, 90)) << logs();
    yeKeepScreenshot(ma.x, "a-published");

    // The second instance heard of it through the database and closed Bob's held update
    // connection; his client walked again and got the site.
    EXPECT_NE(one->log().find("App Server: site "), std::string::npos) << one->log();
    EXPECT_TRUE(yeWaitFor([&] { return two->log().find("a site was published: the client walks again") != std::string::npos; },
                          STEP_S))
        << two->log();
    ASSERT_TRUE(yeWaitFor([&] { return !ysrvKeptSite(mb).empty(); }, 90)) << "Bob did not get the site\n" << logs();
    ASSERT_TRUE(mb.c.waitWhileWorking([&] { return sitesInScene(mb) == sitesBefore + 1; }, STEP_S))
        << "the site is not in Bob's scene\n" << mb.c.log();
    // And his view shows it: the logo's dark blue stands where there was none.
    EXPECT_TRUE(yeWaitFor([&] { return logoBlue(mb.x.grab(view.x, view.y, view.w, view.h)) > 1000; }, STEP_S))
        << "Bob's view shows no sign";
    yeKeepScreenshot(mb.x, "b-site-arrived");
}

} // namespace
