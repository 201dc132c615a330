// Two instances over one PostgreSQL database: this process serves one, a yaroserver child the
// other. A room has one host that both name and that moves when it stops; members logged in at
// different instances reach each other (presence, friend messages, file offers, leader commands,
// chat in a room hosted by either and listed by both, a lease's note, a published site's update); an instance killed
// costs its members a new login at the other and nothing stored, while one whose loop is busy
// past the expiry stays registered, and one expired while alive registers again with its members
// and rooms; the database restarted under both, they go on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "platform/kernel/plclock.h"
#include "runtime/ybyteorder.h"
#include "server/svinstance.h"
#include "server/svnet.h"
#include "server/svpass.h"
#include "server/svserver.h"
#include "tests/server/svtest.h"

namespace {

#define S_ONLINE 0x80000000u
#define S_TRACT 0xc0025000u
#define S_UNIT (S_TRACT | (12u << 6))

using Clock = std::chrono::steady_clock;

// A yaroserver process on the shared database, its ports read from what it prints once it serves.
struct Child {
    pid_t pid = -1;
    uint16_t app = 0, chat = 0, updt = 0;
    std::string dir;

    int start(const std::string &db, const std::string &dataDir)
    {
        dir = dataDir;
        app = chat = updt = 0;
        std::filesystem::create_directories(dir);
        std::string out = dir + "/serve.out";
        std::filesystem::remove(out);   // a run before this one's lines must not be read as this one's
        const char *argv[] = {"yaroserver", "--db", db.c_str(), "--data", dir.c_str(), "--bind", "127.0.0.1",
                              "--app-port", "0", "--chat-port", "0", "--updt-port", "0", nullptr};
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
            }
            execv(SV_SERVER_PATH, (char *const *)argv);
            _exit(127);
        }
        if (pid < 0)
            return -1;
        for (auto until = Clock::now() + std::chrono::seconds(30); Clock::now() < until;) {
            std::ifstream f(out);
            std::string line;
            while (std::getline(f, line)) {
                size_t colon = line.rfind(':');
                uint16_t port = colon == std::string::npos ? 0 : (uint16_t)atoi(line.c_str() + colon + 1);
                if (line.rfind("App Server ", 0) == 0)
                    app = port;
                else if (line.rfind("Update Server ", 0) == 0)
                    updt = port;
                else if (line.rfind("chat server ", 0) == 0)
                    chat = port;
            }
            if (app && chat && updt)
                return 0;
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }
    // What it printed and logged, for a failure's message.
    std::string log() const
    {
        std::ifstream f(dir + "/serve.out");
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    void end(int sig)
    {
        if (pid <= 0)
            return;
        ::kill(pid, sig);
        int status;
        for (auto until = Clock::now() + std::chrono::seconds(10);
             waitpid(pid, &status, WNOHANG) == 0 && Clock::now() < until;)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        pid = -1;
    }
    ~Child() { end(SIGKILL); }
};

uint16_t s_PortOf(const std::string &address)
{
    return (uint16_t)atoi(address.c_str() + address.rfind(':') + 1);
}

// The chat server an App Server names for a room.
std::string s_Host(svtClient &c, const std::string &room)
{
    svRec where(12);
    if (c.send(11, svRec(11).sets(0, room)) != 0 || !c.expect(12, &where))
        return "";
    return where.s(2);
}

svRec s_Message(const std::string &to, uint32_t kind, const std::string &text)
{
    svRec r(33);
    r.set(0, kind).sets(1, "Mallory").sets(2, to).set(6, 1234).sets(7, text);
    return r;
}

svRec s_Join(const std::string &room, const std::string &user, uint32_t member, uint32_t personality)
{
    svRec j(13);
    j.sets(0, room).sets(1, user).set(2, 255).set(5, member).set(6, personality);
    return j;
}

std::vector<uint8_t> s_Record(uint16_t type, const std::string &name, const std::string &data)
{
    std::vector<uint8_t> b(2);
    ybPutU16(b.data(), type);
    b.push_back((uint8_t)(name.size() + 1));
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(0);
    ybAppendU32(b, (uint32_t)data.size());
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// A running client's site update: at the end of its walk, waiting for the next publish.
void s_WaitForSites(svtClient &updt, uint16_t port)
{
    ASSERT_EQ(updt.open(port), 0);
    ASSERT_EQ(updt.send(149, svRec(149).set(2, 1)), 0);
    ASSERT_TRUE(updt.gets(153, 5000));
    ASSERT_EQ(updt.send(156, svRec(156)), 0);
    EXPECT_FALSE(updt.lost(200));
}

const std::vector<uint8_t> s_site = s_Record(10, "000000001.yai", "dock actor");

// Ann (logged in) leases the unit and publishes a site of one file there.
void s_LeaseAndPublish(svtClient &ann)
{
    svRec lease(113), result(114);
    lease.set(3, S_UNIT).set(4, 1).set(5, 128).sets(6, "Dock").set(12, 3);
    ASSERT_EQ(ann.send(113, lease), 0);
    ASSERT_TRUE(ann.expect(114, &result));
    ASSERT_EQ(result.i(5), 0);
    svRec packet(134), answer(135);
    packet.set(0, 7).set(3, S_UNIT).set(4, 0).set(9, (uint32_t)s_site.size()).set(10, 1).set(11, 1)
        .setr(12, s_site.data(), s_site.size());
    ASSERT_EQ(ann.send(134, packet), 0);
    ASSERT_TRUE(ann.expect(135, &answer));
    ASSERT_EQ(answer.u(2), 1u);
    svRec update(136), done(137);
    update.set(0, 8).set(3, S_UNIT).setf(4, 1058300.f).setf(5, 1057800.f);
    ASSERT_EQ(ann.send(136, update), 0);
    ASSERT_TRUE(ann.expect(137, &done));
    ASSERT_EQ(done.u(2), 1u);
}

// A new walk at that Update Server takes the published site's file.
void s_WalkTakesTheSite(uint16_t port)
{
    svtClient again;
    ASSERT_EQ(again.open(port), 0);
    ASSERT_EQ(again.send(149, svRec(149).set(0, S_TRACT & 0xff000000u).set(1, 1).set(2, 4)), 0);
    svRec files(150);
    ASSERT_TRUE(again.expect(150, &files));
    EXPECT_EQ(files.r(3), s_site);
}

// Logins until one is let in (a member of a killed instance counts as logged in there until its
// silence expires it), within the bound: the last answer.
int s_LoginWithin(svtClient &c, uint16_t port, const char *who, const char *pw, int seconds)
{
    int rc = -1;
    for (auto until = Clock::now() + std::chrono::seconds(seconds); Clock::now() < until;) {
        if (c.open(port) != 0)
            return -30;
        rc = c.login(who, pw);
        if (rc == 0)
            return 0;
        EXPECT_TRUE(rc == -83 || rc == -84) << rc;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return rc;
}

struct TwoInstances : ::testing::Test {
    svtPg pg;
    svtServer a;   // in this process
    Child b;
    std::string dirA, dirB;
    void SetUp() override
    {
        svtInit();
        std::string why;
        int made = pg.make(&why);
        if (made == 0)
            GTEST_SKIP() << why;
        ASSERT_EQ(made, 1) << why;
        dirA = svtDataDir("instA");
        dirB = svtDataDir("instB");
        ASSERT_EQ(a.start(dirA, pg.location), 0);
        ASSERT_EQ(b.start(pg.location, dirB), 0) << b.log();
    }
    void TearDown() override
    {
        if (HasFailure() && b.pid > 0)
            fprintf(stderr, "--- the other instance ---\n%s\n", b.log().c_str());
        b.end(SIGTERM);
        a.stop();
        svtRemove(dirA);
        svtRemove(dirB);
    }
    // Ann logged in at this process's instance, Bob at the other.
    void logInAnnAtAAndBobAtB(svtClient &ann, svtClient &bob)
    {
        ASSERT_EQ(ann.open(a.app), 0);
        ASSERT_EQ(bob.open(b.app), 0);
        ASSERT_EQ(ann.login("ann", "annpw"), 0);
        ASSERT_EQ(bob.login("bob", "bobpw"), 0);
    }
    std::string chatA() const { return "127.0.0.1:" + std::to_string(a.chat); }
    std::string chatB() const { return "127.0.0.1:" + std::to_string(b.chat); }
};

std::vector<std::string> s_Rooms(void)
{
    std::vector<std::string> rooms;
    for (int i = 0; i < 16; i++)
        rooms.push_back("room " + std::to_string(i));
    return rooms;
}

TEST_F(TwoInstances, EachRoomHasOneHostBothNameAndItMovesWhenItsInstanceStops)
{
    svtClient onA, onB;
    ASSERT_EQ(onA.open(a.app), 0);
    ASSERT_EQ(onB.open(b.app), 0);
    // Both name the same host for every room (once each has heard of the other), and the rooms
    // are spread over both.
    std::set<std::string> hosts;
    bool agree = false;
    for (auto until = Clock::now() + std::chrono::seconds(10); !agree && Clock::now() < until;) {
        agree = true;
        hosts.clear();
        for (const std::string &room : s_Rooms()) {
            std::string x = s_Host(onA, room), y = s_Host(onB, room);
            agree = agree && x == y;
            hosts.insert(x);
        }
    }
    EXPECT_TRUE(agree);
    EXPECT_EQ(hosts, (std::set<std::string>{chatA(), chatB()}));
    // The same room by another spelling has the same host.
    EXPECT_EQ(s_Host(onA, "ROOM 3"), s_Host(onB, "room 3"));

    // B stops: every room is A's at once (not at the next beat).
    b.end(SIGTERM);
    bool moved = false;
    for (auto until = Clock::now() + std::chrono::seconds(3); !moved && Clock::now() < until;) {
        moved = true;
        for (const std::string &room : s_Rooms())
            moved = moved && s_Host(onA, room) == chatA();
    }
    EXPECT_TRUE(moved);
}

TEST_F(TwoInstances, MembersAtDifferentInstancesReachEachOther)
{
    svtClient ann, bob;
    ASSERT_NO_FATAL_FAILURE(logInAnnAtAAndBobAtB(ann, bob));

    // Presence: Ann hears Bob arrive; Bob's list shows Ann on line.
    svRec hello(30);
    ASSERT_TRUE(ann.expect(30, &hello));
    EXPECT_EQ(hello.s(1), "Bob");
    EXPECT_EQ(hello.s(2), "127.0.0.1");
    ASSERT_EQ(bob.send(16, svRec(16).set(0, 1002).set(1, 2011).sets(2, "Bob")), 0);
    bool annOnline = false;
    svRec entry(28);
    while (bob.expect(28, &entry, 1000))
        if (entry.s(2) == "Ann")
            annOnline = (entry.u(0) & S_ONLINE) != 0 && entry.s(3) == "127.0.0.1";
    EXPECT_TRUE(annOnline);
    // Both are already logged in: a second login at the other instance is refused.
    svtClient twice;
    ASSERT_EQ(twice.open(a.app), 0);
    EXPECT_EQ(twice.login("bob", "bobpw"), -83);

    // A friend message, a file offer (kind 5) and a leader command, each under the sender's own name.
    const struct {
        int msgId;
        svRec rec;
        int senderField;
    } relays[] = {
        {33, s_Message("Bob", 0, "hello Bob"), 1},
        {33, s_Message("Bob", 5, "pier.gif"), 1},
        {34, svRec(34).sets(0, "Mallory").set(1, 3).sets(7, "Bob"), 0},
    };
    for (const auto &r : relays) {
        ASSERT_EQ(ann.send(r.msgId, r.rec), 0);
        svRec got(r.msgId);
        ASSERT_TRUE(bob.expect(r.msgId, &got)) << r.msgId;
        EXPECT_EQ(got.s(r.senderField), "Ann") << r.msgId;
    }
    // And back.
    ASSERT_EQ(bob.send(33, s_Message("Ann", 0, "hello Ann")), 0);
    svRec back(33);
    ASSERT_TRUE(ann.expect(33, &back));
    EXPECT_EQ(back.s(1), "Bob");
    EXPECT_EQ(back.s(7), "hello Ann");

    // Chat: both go to the room's host, whichever instance that is, and hear each other.
    for (const char *room : {"room 1", "room 2", "room 3", "room 4"}) {
        std::string host = s_Host(ann, room);
        ASSERT_EQ(host, s_Host(bob, room));
        svtClient annChat, bobChat;
        ASSERT_EQ(annChat.open(s_PortOf(host)), 0);
        ASSERT_EQ(bobChat.open(s_PortOf(host)), 0);
        svRec joined(23);
        ASSERT_EQ(annChat.send(13, s_Join(room, "Ann", 1001, 2001)), 0);
        ASSERT_TRUE(annChat.expect(23, &joined));
        EXPECT_EQ(joined.u(0), 0u) << room;
        ASSERT_EQ(bobChat.send(13, s_Join(room, "Bob", 1001, 2001)), 0);   // not his ids
        ASSERT_TRUE(bobChat.expect(23, &joined));
        EXPECT_EQ(joined.u(0), 6u) << room;
        ASSERT_EQ(bobChat.send(13, s_Join(room, "Bob", 1002, 2011)), 0);
        ASSERT_TRUE(bobChat.expect(23, &joined));
        EXPECT_EQ(joined.u(0), 0u) << room;
        ASSERT_EQ(bobChat.send(27, svRec(27).sets(1, "").sets(2, std::string("hi in ") + room)), 0);
        svRec heard(27);
        ASSERT_TRUE(annChat.expect(27, &heard)) << room;
        EXPECT_EQ(heard.s(1), "Bob");
        EXPECT_EQ(heard.s(2), std::string("hi in ") + room);
        // Either instance's room list shows the room once, with its two members and its host.
        for (svtClient *app : {&ann, &bob}) {
            ASSERT_EQ(app->send(10, svRec(10)), 0);
            int seen = 0;
            svRec row(22);
            while (app->expect(22, &row, 500))
                if (row.s(5) == room) {
                    seen++;
                    EXPECT_EQ(row.u(2), 2u) << room;
                    EXPECT_EQ(row.s(8), host) << room;
                }
            EXPECT_EQ(seen, 1) << room;
        }
    }

    // Bob's running site update (at B) waits at the end of its walk; Ann leases and publishes at A.
    svtClient updt;
    ASSERT_NO_FATAL_FAILURE(s_WaitForSites(updt, b.updt));
    ASSERT_NO_FATAL_FAILURE(s_LeaseAndPublish(ann));
    svRec note(119);
    ASSERT_TRUE(bob.expect(119, &note));   // the lease's note reaches every member
    EXPECT_EQ(note.u(1), S_UNIT);
    EXPECT_TRUE(updt.lost(5000));   // sent away to walk again
    ASSERT_NO_FATAL_FAILURE(s_WalkTakesTheSite(b.updt));

    // Bob leaves: Ann hears it, and a message for him now waits for his next login, wherever.
    ASSERT_EQ(bob.send(78, svRec(78)), 0);
    ASSERT_TRUE(bob.gets(77, 5000));
    svRec bye(31);
    ASSERT_TRUE(ann.expect(31, &bye));
    EXPECT_EQ(bye.s(1), "Bob");
    ASSERT_EQ(ann.send(33, s_Message("Bob", 0, "while you were out")), 0);
    ASSERT_EQ(ann.send(72, svRec(72)), 0);   // answered in order: the message is stored
    ASSERT_TRUE(ann.gets(71, 5000));
    svtClient bobAtA;
    ASSERT_EQ(bobAtA.open(a.app), 0);
    ASSERT_EQ(bobAtA.login("bob", "bobpw"), 0);
    svRec held(29);
    ASSERT_TRUE(bobAtA.expect(29, &held));
    EXPECT_EQ(held.s(0), "Ann");
    EXPECT_EQ(held.s(2), "while you were out");
}

TEST_F(TwoInstances, AKilledInstancesMembersLogInAtTheOtherAndLoseNothing)
{
    svtClient ann, bob;
    ASSERT_NO_FATAL_FAILURE(logInAnnAtAAndBobAtB(ann, bob));
    ASSERT_TRUE(ann.gets(30, 5000));
    // Bob leaves Cy (off line) a message through B, stored there.
    ASSERT_EQ(bob.send(33, s_Message("Cy", 0, "from Bob")), 0);
    ASSERT_EQ(bob.send(72, svRec(72)), 0);
    ASSERT_TRUE(bob.gets(71, 5000));

    b.end(SIGKILL);
    EXPECT_TRUE(bob.lost(5000));
    // Bob's client connects again at A: let in once B's silence has expired it.
    svtClient bobAgain;
    ASSERT_EQ(s_LoginWithin(bobAgain, a.app, "bob", "bobpw", 30), 0);
    svRec hello(30);
    ASSERT_TRUE(ann.expect(30, &hello));
    EXPECT_EQ(hello.s(1), "Bob");
    // Every room is A's now.
    for (const std::string &room : s_Rooms())
        EXPECT_EQ(s_Host(ann, room), chatA()) << room;
    // What B stored is there.
    svtClient cy;
    ASSERT_EQ(cy.open(a.app), 0);
    ASSERT_EQ(cy.login("cy", "cypw"), 0);
    svRec held(29);
    ASSERT_TRUE(cy.expect(29, &held));
    EXPECT_EQ(held.s(0), "Bob");
    EXPECT_EQ(held.s(2), "from Bob");
    // B started again takes its place and its members reach A's again.
    ASSERT_EQ(b.start(pg.location, dirB), 0) << b.log();
    svtClient cyAtB;
    cy.close();
    ASSERT_EQ(s_LoginWithin(cyAtB, b.app, "cy", "cypw", 10), 0);
    ASSERT_EQ(cyAtB.send(33, s_Message("Bob", 2, "")), 0);
    svRec got(33);
    ASSERT_TRUE(bobAgain.expect(33, &got));
    EXPECT_EQ(got.s(1), "Cy");
}

// A loop held busy for longer than the expiry (a rush of logins does that): the instance is alive,
// so the other goes on naming it for its rooms and counting its members on line, and it keeps its
// row rather than registering again.
TEST_F(TwoInstances, AnInstanceWhoseLoopIsBusyPastTheExpiryStaysRegistered)
{
    svtClient ann, bob;
    ASSERT_NO_FATAL_FAILURE(logInAnnAtAAndBobAtB(ann, bob));
    ASSERT_TRUE(ann.gets(30, 5000));
    std::vector<std::string> roomsOfA;
    for (const std::string &room : s_Rooms())
        if (s_Host(bob, room) == chatA())
            roomsOfA.push_back(room);
    ASSERT_FALSE(roomsOfA.empty());
    uint32_t id = svInstanceSelf.id;

    std::atomic<bool> busy{false};
    auto release = Clock::now() + std::chrono::seconds(SV_INSTANCE_EXPIRY + 9);
    svNetPost([&] {
        busy = true;
        std::this_thread::sleep_until(release);
    });
    for (auto until = Clock::now() + std::chrono::seconds(5); !busy && Clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(busy);
    // Well past the expiry as a beat of A's loop would have been: B still counts A as alive.
    std::this_thread::sleep_until(release - std::chrono::seconds(2));
    for (const std::string &room : roomsOfA)
        EXPECT_EQ(s_Host(bob, room), chatA()) << room;
    // Ann is still on line at A: Bob's message is relayed to her, not held for later.
    ASSERT_EQ(bob.send(33, s_Message("Ann", 0, "while busy")), 0);
    svRec got(33);
    ASSERT_TRUE(ann.expect(33, &got, 15000));
    EXPECT_EQ(got.s(7), "while busy");
    EXPECT_EQ(svInstanceSelf.id, id);
    // Once free, A's next turns neither register again nor lose the rooms.
    ASSERT_EQ(ann.send(33, s_Message("Bob", 0, "back")), 0);
    ASSERT_TRUE(bob.expect(33, &got));
    EXPECT_EQ(got.s(7), "back");
    EXPECT_EQ(svInstanceSelf.id, id);
    for (const std::string &room : roomsOfA)
        EXPECT_EQ(s_Host(bob, room), chatA()) << room;
}

// A expired by the other while it lives (its whole process starved, or out of reach of the database,
// past the expiry: here its row is aged and expired while its loop is held busy, so that a message
// sent meanwhile finds its member off line): it registers again under a new id and puts back what
// it holds, so that B sees its member on line and in its room again and relays reach her, and the
// message held for her meanwhile is handed to her at once rather than at her next login.
TEST_F(TwoInstances, AnInstanceExpiredWhileAliveRegistersAgainWithItsMembersAndRooms)
{
    svtClient ann, bob, annChat;
    ASSERT_NO_FATAL_FAILURE(logInAnnAtAAndBobAtB(ann, bob));
    ASSERT_TRUE(ann.gets(30, 5000));
    std::string roomOfA;
    for (const std::string &room : s_Rooms())
        if (roomOfA.empty() && s_Host(bob, room) == chatA())
            roomOfA = room;
    ASSERT_FALSE(roomOfA.empty());
    svRec joined(23);
    ASSERT_EQ(annChat.open(a.chat), 0);
    ASSERT_EQ(annChat.send(13, s_Join(roomOfA, "Ann", 1001, 2001)), 0);
    ASSERT_TRUE(annChat.expect(23, &joined));
    ASSERT_EQ(joined.u(0), 0u);

    std::string why;
    svStore_t *st = svStoreOpen(pg.location.c_str(), &why);
    ASSERT_TRUE(st) << why;
    struct Closer {
        svStore_t *st;
        ~Closer() { svStoreClose(st); }
    } closer{st};
    auto idOfA = [&]() -> uint32_t {
        std::vector<svInstance_t> live;
        svStoreLiveInstances(st, plClockWallSeconds(), SV_INSTANCE_EXPIRY, &live);
        for (const svInstance_t &in : live)
            if (in.appPort == a.app)
                return in.id;
        return 0;
    };
    uint32_t was = idOfA();
    ASSERT_NE(was, 0u);

    std::atomic<bool> busy{false}, release{false};
    svNetPost([&] {
        busy = true;
        for (auto until = Clock::now() + std::chrono::seconds(30); !release && Clock::now() < until;)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    for (auto until = Clock::now() + std::chrono::seconds(5); !busy && Clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(busy);
    // A's beat thread beats on: its row is aged and expired between two beats.
    bool expired = false;
    for (auto until = Clock::now() + std::chrono::seconds(10); !expired && Clock::now() < until;) {
        int64_t now = plClockWallSeconds();
        svStoreHeartbeat(st, was, now - 100);
        expired = svStoreExpireInstances(st, now, SV_INSTANCE_EXPIRY) == 1 && idOfA() == 0;
    }
    ASSERT_TRUE(expired);
    svOnline_t o;
    ASSERT_EQ(svStoreOnline(st, "Ann", plClockWallSeconds(), SV_INSTANCE_EXPIRY, &o), 0);
    // Ann looks off line meanwhile: Bob's message waits for her.
    ASSERT_EQ(bob.send(33, s_Message("Ann", 0, "while you were gone")), 0);
    ASSERT_EQ(bob.send(72, svRec(72)), 0);   // answered in order: the message is stored
    ASSERT_TRUE(bob.gets(71, 5000));
    svPersonality_t annP;
    ASSERT_EQ(svStorePersonalityByName(st, "Ann", &annP), 1);
    ASSERT_EQ(svStoreHeldCount(st, annP.id), 1);
    // And B takes A's rooms once it has read the instances again (at its next beat).
    bool moved = false;
    for (auto until = Clock::now() + std::chrono::seconds(SV_INSTANCE_BEAT + 5); !moved && Clock::now() < until;)
        moved = s_Host(bob, roomOfA) == chatB();
    ASSERT_TRUE(moved);
    release = true;

    // Registered again (the beat thread sees its row gone at its next beat, the loop registers at
    // its own): Ann is on line at A's new row.
    uint32_t id = 0;
    bool back = false;
    for (auto until = Clock::now() + std::chrono::seconds(20); !back && Clock::now() < until;) {
        id = idOfA();
        back = id && svStoreOnline(st, "Ann", plClockWallSeconds(), SV_INSTANCE_EXPIRY, &o) == 1 && o.instance == id;
        if (!back)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(back);
    EXPECT_NE(id, was);
    // B names A for its rooms again at once, not at B's next beat.
    bool named = false;
    for (auto until = Clock::now() + std::chrono::seconds(2); !named && Clock::now() < until;)
        named = s_Host(bob, roomOfA) == chatA();
    EXPECT_TRUE(named);
    svRec held(29);
    ASSERT_TRUE(ann.expect(29, &held));
    EXPECT_EQ(held.s(0), "Bob");
    EXPECT_EQ(held.s(2), "while you were gone");
    EXPECT_EQ(svStoreHeldCount(st, annP.id), 0);
    // B's view: Ann on line in Bob's list, a relay reaches her, her room is listed with its host.
    ASSERT_EQ(bob.send(16, svRec(16).set(0, 1002).set(1, 2011).sets(2, "Bob")), 0);
    bool annOnline = false;
    svRec entry(28);
    while (bob.expect(28, &entry, 1000))
        if (entry.s(2) == "Ann")
            annOnline = (entry.u(0) & S_ONLINE) != 0;
    EXPECT_TRUE(annOnline);
    ASSERT_EQ(bob.send(33, s_Message("Ann", 0, "welcome back")), 0);
    svRec got(33);
    ASSERT_TRUE(ann.expect(33, &got));
    EXPECT_EQ(got.s(1), "Bob");
    EXPECT_EQ(got.s(7), "welcome back");
    ASSERT_EQ(bob.send(10, svRec(10)), 0);
    int seen = 0;
    svRec row(22);
    while (bob.expect(22, &row, 500))
        if (row.s(5) == roomOfA) {
            seen++;
            EXPECT_EQ(row.u(2), 1u);
            EXPECT_EQ(row.s(8), chatA());
        }
    EXPECT_EQ(seen, 1);
}

// A's connections to the database lost while its loop is busy (so that it cannot connect again
// yet) and a site published at B meanwhile: the notification went nowhere, yet once A is back its
// waiting site updates walk again and take the site.
TEST_F(TwoInstances, ASitePublishedWhileAnInstanceWasAwayReachesItsUsersOnceItIsBack)
{
    // B's connections under a name of their own, so that cutting A's spares them.
    b.end(SIGTERM);
    ASSERT_EQ(b.start(pg.location + "b", dirB), 0) << b.log();
    svtClient ann, updt;
    ASSERT_EQ(ann.open(b.app), 0);
    ASSERT_EQ(ann.login("ann", "annpw"), 0);
    ASSERT_NO_FATAL_FAILURE(s_WaitForSites(updt, a.updt));

    std::atomic<bool> busy{false}, release{false};
    svNetPost([&] {
        busy = true;
        for (auto until = Clock::now() + std::chrono::seconds(20); !release && Clock::now() < until;)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    for (auto until = Clock::now() + std::chrono::seconds(5); !busy && Clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(busy);
    ASSERT_GT(pg.cut(), 0);
    ASSERT_NO_FATAL_FAILURE(s_LeaseAndPublish(ann));
    EXPECT_FALSE(updt.lost(300));
    release = true;
    EXPECT_TRUE(updt.lost(5000));
    ASSERT_NO_FATAL_FAILURE(s_WalkTakesTheSite(a.updt));
}

// An instance stopped with many members logged in, in its rooms and friends of a member at the
// other: it stops at once, the friend hears each leave, the rooms move, the members may log in at
// the other straight away, and what was held stays held.
TEST_F(TwoInstances, AnInstanceStoppedWithManyMembersLeavesAtOnceAndLosesNothing)
{
    const int count = 25;   // two channels each, within the test clients' 60
    auto nameOf = [](int i) { return "M" + std::to_string(i); };
    {
        std::string why;
        svStore_t *st = svStoreOpen(pg.location.c_str(), &why);
        ASSERT_TRUE(st) << why;
        svPersonality_t ann;
        ASSERT_EQ(svStorePersonalityByName(st, "Ann", &ann), 1);
        for (int i = 0; i < count; i++) {
            svMember_t m{};
            svPersonality_t p{};
            m.login = "m" + std::to_string(i), m.email = m.login + "@localhost";
            p.profile = 1, p.avatar = 1, p.name = nameOf(i);
            ASSERT_EQ(svPassHash("mpw", &m.passHash), 0);
            ASSERT_EQ(svPassHash("msec", &m.secHash), 0);
            ASSERT_EQ(svStoreAddMember(st, &m, &p), 0) << i;
            ASSERT_EQ(svStoreAddFriend(st, ann.id, p.id, nullptr), 0);
            ASSERT_EQ(svStoreAddFriend(st, p.id, ann.id, nullptr), 0);
        }
        svStoreClose(st);
    }
    svtClient ann;
    ASSERT_EQ(ann.open(a.app), 0);
    ASSERT_EQ(ann.login("ann", "annpw"), 0);
    std::vector<std::string> roomsOfB;
    for (const std::string &room : s_Rooms())
        if (s_Host(ann, room) == chatB() && roomsOfB.size() < 3)
            roomsOfB.push_back(room);
    ASSERT_FALSE(roomsOfB.empty());

    std::vector<svtClient> app(count), chat(count);
    for (int i = 0; i < count; i++) {
        svRec answer(79);
        ASSERT_EQ(app[i].open(b.app), 0);
        ASSERT_EQ(app[i].login("m" + std::to_string(i), "mpw", &answer), 0) << i;
        ASSERT_EQ(chat[i].open(b.chat), 0) << i;
        svRec joined(23);
        const std::string &room = roomsOfB[(size_t)i % roomsOfB.size()];
        ASSERT_EQ(chat[i].send(13, s_Join(room, nameOf(i), answer.u(0), answer.u(8))), 0);
        ASSERT_TRUE(chat[i].expect(23, &joined)) << i;
        ASSERT_EQ(joined.u(0), 0u) << i;
    }
    // Each arrival reached Ann; one of them leaves Cy (off line) a message, stored.
    std::set<std::string> arrived;
    svRec hello(30);
    while ((int)arrived.size() < count && ann.expect(30, &hello, 5000))
        arrived.insert(hello.s(1));
    ASSERT_EQ((int)arrived.size(), count);
    ASSERT_EQ(app[0].send(33, s_Message("Cy", 0, "before the stop")), 0);
    ASSERT_EQ(app[0].send(72, svRec(72)), 0);
    ASSERT_TRUE(app[0].gets(71, 5000));

    auto from = Clock::now();
    b.end(SIGTERM);
    auto took = Clock::now() - from;
    EXPECT_NE(b.log().find("\nstopped\n"), std::string::npos) << b.log();   // by itself, not killed
    EXPECT_LT(took, std::chrono::seconds(5));
    std::set<std::string> left;
    svRec bye(31);
    while ((int)left.size() < count && ann.expect(31, &bye, 5000))
        EXPECT_TRUE(left.insert(bye.s(1)).second) << bye.s(1);
    EXPECT_EQ(left, arrived);
    for (const std::string &room : roomsOfB)
        EXPECT_EQ(s_Host(ann, room), chatA()) << room;
    // Off line everywhere at once: let in at A at the first try, and a message to one of them is held.
    ASSERT_EQ(ann.send(33, s_Message(nameOf(1), 0, "after the stop")), 0);
    svtClient m0, m1, cy;
    ASSERT_EQ(m0.open(a.app), 0);
    EXPECT_EQ(m0.login("m0", "mpw"), 0);
    ASSERT_EQ(m1.open(a.app), 0);
    ASSERT_EQ(m1.login("m1", "mpw"), 0);
    svRec held(29);
    ASSERT_TRUE(m1.expect(29, &held));
    EXPECT_EQ(held.s(2), "after the stop");
    ASSERT_EQ(cy.open(a.app), 0);
    ASSERT_EQ(cy.login("cy", "cypw"), 0);
    ASSERT_TRUE(cy.expect(29, &held));
    EXPECT_EQ(held.s(2), "before the stop");
}

// ---- the database restarted under both ----

TEST(SharedDatabaseOfTwo, InstancesGoOnAfterTheDatabaseRestarts)
{
    svtInit();
    std::string dirA = svtDataDir("restartA"), dirB = svtDataDir("restartB"), url, why;
    svtOwnCluster cluster;
    int made = cluster.start(dirA + ".state", &url, &why);
    if (made == 0)
        GTEST_SKIP() << why;
    ASSERT_EQ(made, 1) << why;
    svtServer a;
    Child b;
    ASSERT_EQ(a.start(dirA, url), 0);
    ASSERT_EQ(b.start(url, dirB), 0) << b.log();
    uint32_t idA = svInstanceSelf.id;

    ASSERT_EQ(cluster.run("halt"), 0);
    auto halted = Clock::now();
    {
        svtClient bob;
        ASSERT_EQ(bob.open(b.app), 0);
        auto from = Clock::now();
        EXPECT_EQ(bob.login("bob", "bobpw"), -84);   // at once, not a hang
        EXPECT_LT(Clock::now() - from, std::chrono::seconds(3));
    }
    // Away for longer than the expiry: every beat is late, and the first instance back must not
    // take the other for dead.
    std::this_thread::sleep_until(halted + std::chrono::seconds(SV_INSTANCE_EXPIRY + 3));
    ASSERT_EQ(cluster.run("resume"), 0);
    // Both beat again soon after: live to each other, members on line at either count.
    {
        svStore_t *st = svStoreOpen(url.c_str(), &why);
        ASSERT_TRUE(st) << why;
        std::vector<svInstance_t> live;
        for (auto until = Clock::now() + std::chrono::seconds(5); Clock::now() < until;) {
            if (svStoreLiveInstances(st, plClockWallSeconds(), SV_INSTANCE_EXPIRY, &live) == 0 && live.size() == 2)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        svStoreClose(st);
        ASSERT_EQ(live.size(), 2u);
    }

    svtClient ann, bob;
    ASSERT_EQ(s_LoginWithin(ann, a.app, "ann", "annpw", 15), 0);
    ASSERT_EQ(s_LoginWithin(bob, b.app, "bob", "bobpw", 15), 0) << b.log();
    // Listening again on the new connections: Bob's arrival and a message cross.
    ASSERT_TRUE(ann.gets(30, 5000));
    ASSERT_EQ(ann.send(33, s_Message("Bob", 0, "still here")), 0);
    svRec got(33);
    ASSERT_TRUE(bob.expect(33, &got)) << b.log();
    EXPECT_EQ(got.s(7), "still here");
    // A whole expiry after both are back, neither was expired by the other.
    std::this_thread::sleep_for(std::chrono::seconds(SV_INSTANCE_EXPIRY + SV_INSTANCE_BEAT));
    EXPECT_EQ(svInstanceSelf.id, idA);
    EXPECT_EQ(b.log().find("registering again"), std::string::npos) << b.log();
    ASSERT_EQ(bob.send(33, s_Message("Ann", 0, "and still")), 0);
    ASSERT_TRUE(ann.expect(33, &got)) << b.log();
    EXPECT_EQ(got.s(7), "and still");
    ann.close();
    bob.close();
    b.end(SIGTERM);
    a.stop();
    svtRemove(dirA);
    svtRemove(dirB);
}

}   // namespace
