// What only the shared engine has to get right: locations never shown with their password, a
// connection lost and made again without a transaction running half on each, several instances
// opening and changing one database at once, a database out of reach failing at once, and
// notifications between instances.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "platform/kernel/plfile.h"
#include "runtime/ylog.h"
#include "server/store/svstore.h"
#include "tests/server/svtest.h"

namespace {

#define SVT_PG_OR_SKIP(pg)                                                                                       \
    do {                                                                                                         \
        std::string why_;                                                                                        \
        int made_ = (pg).make(&why_);                                                                            \
        if (made_ == 0)                                                                                          \
            GTEST_SKIP() << why_;                                                                                \
        ASSERT_EQ(made_, 1) << why_;                                                                             \
    } while (0)

TEST(DbLocations, APasswordNeverLeavesARedactedLocation)
{
    const struct {
        const char *where, *shown;
    } cases[] = {
        {"/var/lib/yaroserver/yaroserver.db", "/var/lib/yaroserver/yaroserver.db"},
        {"postgresql://yaro@db.lan/yaro", "postgresql://yaro@db.lan/yaro"},
        {"postgresql://yaro:s3cret@db.lan:5432/yaro", "postgresql://yaro:***@db.lan:5432/yaro"},
        {"postgres://yaro:s3cret@db.lan/yaro?sslmode=require", "postgres://yaro:***@db.lan/yaro?sslmode=require"},
        {"postgresql:///yaro?host=/run/pg&password=s3cret&port=5433",
         "postgresql:///yaro?host=/run/pg&password=***&port=5433"},
        {"postgresql://db.lan/yaro?password=s3cret", "postgresql://db.lan/yaro?password=***"},
        // An @ past the host is no user's.
        {"postgresql://db.lan/yaro?application_name=a:b@c", "postgresql://db.lan/yaro?application_name=a:b@c"},
    };
    for (auto &c : cases)
        EXPECT_EQ(svDbRedact(c.where), c.shown) << c.where;
    EXPECT_TRUE(svDbIsShared("postgresql://x/y"));
    EXPECT_TRUE(svDbIsShared("postgres://x/y"));
    EXPECT_FALSE(svDbIsShared("postgresql.db"));
}

// A database that does not answer: the open fails at once, and what it says keeps the password.
TEST(DbLocations, ADatabaseOutOfReachFailsAtOnceWithoutItsPassword)
{
    svtInit();
    auto from = std::chrono::steady_clock::now();
    std::string why;
    svStore_t *st = svStoreOpen("postgresql://yaro:s3cret@127.0.0.1:1/yaro", &why);
    EXPECT_FALSE(st);
    EXPECT_LT(std::chrono::steady_clock::now() - from, std::chrono::seconds(3));
    EXPECT_NE(why.find("cannot connect to postgresql://yaro:***@127.0.0.1:1/yaro"), std::string::npos) << why;
    EXPECT_EQ(why.find("s3cret"), std::string::npos) << why;
}

std::string s_Read(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

size_t s_Count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// The server's connection cut (the database restarted, a network fault): the call that meets the
// loss fails, logged once and without the password; the next one connects again and works. A
// transaction cut in its middle leaves nothing, and what follows it does not run on the new
// connection on its own.
TEST(PgEngine, ALostConnectionFailsTheCallThatMeetsItAndTheNextConnectsAgain)
{
    svtInit();
    svtPg pg;
    SVT_PG_OR_SKIP(pg);
    std::string log = svtDataDir("pglog") + ".log";
    std::ofstream(log).put('\n');   // the log writes only to a file that is there
    ASSERT_EQ(ylLogOpen(3, log.c_str()), 0);
    std::string why;
    svStore_t *st = svStoreOpen(pg.tcp.c_str(), &why);
    ASSERT_TRUE(st) << svDbRedact(why);
    ASSERT_EQ(svStorePutMeta(st, "k", "before"), 0);

    ASSERT_GE(pg.cut(), 1);
    std::string v;
    EXPECT_EQ(svStoreGetMeta(st, "k", &v), -1);
    EXPECT_EQ(svStoreGetMeta(st, "k", &v), 1);   // connected again, the statement prepared again
    EXPECT_EQ(v, "before");

    ASSERT_EQ(svDbBegin(st->db), 0);
    EXPECT_EQ(svDbRun(st->db, "UPDATE meta SET value = ?1 WHERE key = ?2", {svDbText("first"), svDbText("k")}), 0);
    ASSERT_GE(pg.cut(), 1);
    EXPECT_EQ(svDbRun(st->db, "UPDATE meta SET value = ?1 WHERE key = ?2", {svDbText("second"), svDbText("k")}), -1);
    EXPECT_EQ(svDbRun(st->db, "INSERT INTO meta (key, value) VALUES (?1, ?2)", {svDbText("k2"), svDbText("x")}), -1);
    EXPECT_EQ(svDbEnd(st->db, true), -1);
    EXPECT_EQ(svStoreGetMeta(st, "k", &v), 1);
    EXPECT_EQ(v, "before");
    EXPECT_EQ(svStoreGetMeta(st, "k2", &v), 0);
    EXPECT_EQ(svStorePutMeta(st, "k", "after"), 0);
    svStoreClose(st);
    ylLogReset();

    std::string text = s_Read(log);
    std::filesystem::remove(log);
    EXPECT_EQ(s_Count(text, "was lost"), 2u) << text;   // once for each cut, not for each call
    EXPECT_EQ(s_Count(text, "connected to"), 2u) << text;
    std::string pw = svtPg::state("tcp");
    pw = pw.substr(pw.find("://yaro:") + 8);
    pw = pw.substr(0, pw.find('@'));
    ASSERT_FALSE(pw.empty());
    EXPECT_EQ(text.find(pw), std::string::npos) << "the password is in the log";
}

// Instances started together over a new database: one migrates it, the others find it done.
TEST(PgEngine, InstancesOpeningANewDatabaseTogetherMigrateItOnce)
{
    svtInit();
    svtPg pg;
    SVT_PG_OR_SKIP(pg);
    std::vector<std::thread> opens;
    std::vector<int> versions(4, -2);
    std::vector<std::string> whys(4);
    for (size_t k = 0; k < versions.size(); k++)
        opens.emplace_back([&, k] {
            svStore_t *st = svStoreOpen(pg.location.c_str(), &whys[k]);
            versions[k] = st ? svStoreSchemaVersion(st) : -1;
            svStoreClose(st);
        });
    for (auto &t : opens)
        t.join();
    for (size_t k = 0; k < versions.size(); k++)
        EXPECT_EQ(versions[k], SV_SCHEMA_VERSION) << whys[k];
}

// Changes that read and then write (the next number of a counter, the next member id) made by
// two instances at once stay whole: no number given twice, no member lost.
TEST(PgEngine, TwoInstancesChangingAtOnceNeverGiveANumberTwice)
{
    svtInit();
    svtPg pg;
    SVT_PG_OR_SKIP(pg);
    svStore_t *a = svStoreOpen(pg.location.c_str(), nullptr), *b = svStoreOpen(pg.location.c_str(), nullptr);
    ASSERT_TRUE(a && b);
    const int n = 60;
    std::vector<uint32_t> got[2];
    std::vector<uint32_t> ids[2];
    auto work = [&](svStore_t *st, int k) {
        for (int i = 0; i < n; i++) {
            uint32_t v = 0;
            if (svStoreNextBlob(st, &v) == 0)
                got[k].push_back(v);
            if (i % 4 == 0) {
                svMember_t m;
                m.id = 0, m.login = "m" + std::to_string(k) + "_" + std::to_string(i), m.email = "e", m.passHash = "h";
                m.leasing = 0, m.demo = 0;
                svPersonality_t p;
                p.id = 0, p.profile = 1, p.avatar = 0, p.name = m.login;
                if (svStoreAddMember(st, &m, &p) == 0)
                    ids[k].push_back(m.id);
            }
        }
    };
    std::thread ta(work, a, 0), tb(work, b, 1);
    ta.join();
    tb.join();
    std::set<uint32_t> blobs(got[0].begin(), got[0].end()), members(ids[0].begin(), ids[0].end());
    blobs.insert(got[1].begin(), got[1].end());
    members.insert(ids[1].begin(), ids[1].end());
    EXPECT_EQ(got[0].size() + got[1].size(), 2u * n);
    EXPECT_EQ(blobs.size(), 2u * n);
    EXPECT_EQ(*blobs.begin(), 1u);
    EXPECT_EQ(*blobs.rbegin(), 2u * n);
    EXPECT_EQ(ids[0].size() + ids[1].size(), 2u * (n / 4));
    EXPECT_EQ(members.size(), 2u * (n / 4));
    svStoreClose(a);
    svStoreClose(b);
}

// The notifications that arrive on db within ms, until `want` of them are there.
std::vector<svDbNote_t> s_Wait(svDb_t *db, size_t want, int ms, int *gaps)
{
    std::vector<svDbNote_t> all, some;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (all.size() < want && std::chrono::steady_clock::now() < until) {
        if (svDbTake(db, &some) == -2)
            ++*gaps;
        all.insert(all.end(), some.begin(), some.end());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (svDbTake(db, &some) == -2)   // and nothing more than that
        ++*gaps;
    all.insert(all.end(), some.begin(), some.end());
    return all;
}

// One instance tells another: in order, a transaction's notification at its commit and never
// after a rollback, listening kept over a lost connection (with the gap reported), channel names
// that are not the program's own refused. The embedded engine has no one to tell.
TEST(PgEngine, NotificationsReachTheOtherInstanceAsCommitted)
{
    svtInit();
    svtPg pg;
    SVT_PG_OR_SKIP(pg);
    svStore_t *a = svStoreOpen(pg.location.c_str(), nullptr), *b = svStoreOpen(pg.location.c_str(), nullptr);
    ASSERT_TRUE(a && b);
    // Channels are the database's, shared by the tests running beside this one: a name of its own.
    std::string ch = "relay_" + std::to_string(getpid());
    ASSERT_EQ(svDbListen(b->db, ch.c_str()), 0);
    EXPECT_GE(svDbSocket(b->db), 0);
    std::string latin = "caf\xe9 \x01\xff";
    ASSERT_EQ(svDbNotify(a->db, ch.c_str(), "one"), 0);
    ASSERT_EQ(svDbBegin(a->db), 0);
    ASSERT_EQ(svDbNotify(a->db, ch.c_str(), "rolled back"), 0);
    ASSERT_EQ(svDbEnd(a->db, false), -1);
    ASSERT_EQ(svDbBegin(a->db), 0);
    ASSERT_EQ(svDbNotify(a->db, ch.c_str(), latin), 0);
    ASSERT_EQ(svDbEnd(a->db, true), 0);
    int gaps = 0;
    std::vector<svDbNote_t> got = s_Wait(b->db, 2, 5000, &gaps);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].channel, ch);
    EXPECT_EQ(got[0].payload, "one");
    EXPECT_FALSE(got[0].self);
    EXPECT_EQ(got[1].payload, latin);
    EXPECT_EQ(gaps, 0);

    // b's connection cut: the take that meets it fails, the next connects again, says there was a
    // gap, and b hears again without listening anew.
    ASSERT_GE(pg.cut(), 2);
    std::vector<svDbNote_t> none;
    int rc = 0;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         rc == 0 && std::chrono::steady_clock::now() < until;) {
        rc = svDbTake(b->db, &none);   // nothing, until the end of the connection comes in
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(svDbTake(b->db, &none), -2);
    EXPECT_EQ(svDbNotify(a->db, ch.c_str(), "lost"), -1);   // a's cut as well: this one meets it
    ASSERT_EQ(svDbNotify(a->db, ch.c_str(), "after"), 0);
    got = s_Wait(b->db, 1, 5000, &gaps);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].payload, "after");

    const char *refused[] = {"", "Relay", "relay; DROP TABLE members", "r\"x", "relay-1",
                             "a234567890123456789012345678901234567890123456789012345678901234"};
    for (const char *c : refused) {
        EXPECT_EQ(svDbListen(b->db, c), -1) << c;
        EXPECT_EQ(svDbNotify(a->db, c, "x"), -1) << c;
    }
    EXPECT_EQ(svDbNotify(a->db, ch.c_str(), std::string(8000, 'x')), -1);
    EXPECT_EQ(svDbNotify(a->db, ch.c_str(), std::string("a\0b", 3)), -1);
    svStoreClose(a);
    svStoreClose(b);

    std::string dir = svtDataDir("solo");
    ASSERT_EQ(plDirCreate(dir.c_str()), 0);
    svStore_t *solo = svStoreOpen((dir + "/yaroserver.db").c_str(), nullptr);
    ASSERT_TRUE(solo);
    EXPECT_EQ(svDbListen(solo->db, "relay"), 0);
    EXPECT_EQ(svDbNotify(solo->db, "relay", "x"), 0);
    EXPECT_EQ(svDbTake(solo->db, &none), 0);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(svDbSocket(solo->db), -1);
    svStoreClose(solo);
    svtRemove(dir);
}

}   // namespace
