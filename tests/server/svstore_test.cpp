// The store on both engines: its schema and migrations, changes that are whole or not at all
// (also when the process dies between two statements), values that come back as they went in;
// and the password hashes with their back-off.
#include <gtest/gtest.h>
#include <sched.h>
#include <sodium.h>

#include <cstdlib>
#include <cstring>

#include "platform/kernel/plfile.h"
#include "platform/kernel/plpath.h"
#include "platform/kernel/plprocess.h"
#include "platform/net/plserve.h"
#include "server/store/svstore.h"
#include "server/svpass.h"
#include "server/svworld.h"
#include "tests/server/svtest.h"

namespace {

// A fresh database on the engine of the parameter: a file in a folder of its own, or a schema of
// its own in the test cluster.
struct Fresh {
    std::string dir, path;
    svtPg pg;
    // 1 ready, 0 skipped (why says so), -1 failed.
    int make(svtEngine e, std::string *why)
    {
        svtInit();
        dir = svtDataDir("store");
        if (plDirCreate(dir.c_str()) != 0) {
            *why = "cannot make " + dir;
            return -1;
        }
        if (e == SVT_PG) {
            int rc = pg.make(why);
            path = pg.location;
            return rc;
        }
        path = dir + "/yaroserver.db";
        return 1;
    }
    ~Fresh() { svtRemove(dir); }
};

#define SVT_FRESH(fresh, engine)                                                                                  \
    do {                                                                                                          \
        std::string why_;                                                                                         \
        int made_ = (fresh).make(engine, &why_);                                                                  \
        if (made_ == 0)                                                                                           \
            GTEST_SKIP() << why_;                                                                                 \
        ASSERT_EQ(made_, 1) << why_;                                                                              \
    } while (0)

struct Store : ::testing::TestWithParam<svtEngine> {
    Fresh fresh;
    std::string path;
    svStore_t *st = nullptr;
    void SetUp() override
    {
        SVT_FRESH(fresh, GetParam());
        path = fresh.path;
        std::string why;
        st = svStoreOpen(path.c_str(), &why);
        ASSERT_TRUE(st) << why;
    }
    void TearDown() override { svStoreClose(st); }
    uint32_t addMember(const char *login, const char *name, uint32_t leasing = 0)
    {
        svMember_t m;
        m.id = 0, m.login = login, m.email = std::string(login) + "@example.org", m.leasing = leasing, m.demo = 0;
        m.passHash = "h";
        svPersonality_t p;
        p.id = 0, p.profile = 1, p.avatar = 0, p.name = name;
        EXPECT_EQ(svStoreAddMember(st, &m, &p), 0);
        return p.id;
    }
    svTract_t tract(uint32_t code)
    {
        svTract_t t;
        memset(&t, 0, sizeof t);
        t.code = code, t.kind = 1, t.price = 25;
        return t;
    }
};

TEST_P(Store, OpensAtTheNewestSchemaAndRefusesANewerOne)
{
    EXPECT_EQ(svStoreSchemaVersion(st), SV_SCHEMA_VERSION);
    addMember("ann", "Ann");
    svStoreClose(st);
    std::string why;
    st = svStoreOpen(path.c_str(), &why);
    ASSERT_TRUE(st) << why;
    svMember_t m;
    EXPECT_EQ(svStoreMemberByLogin(st, "ann", &m), 1);   // a second open migrates nothing away
    ASSERT_EQ(st->db->engine->setVersion(st->db, 99), 0);
    svStoreClose(st);
    st = svStoreOpen(path.c_str(), &why);
    EXPECT_FALSE(st);
    EXPECT_NE(why.find("newer"), std::string::npos) << why;
}

// A database made by the previous program (schema 1, before the instances) gains what it lacks at
// its next open and keeps what it holds.
TEST_P(Store, AnOlderSchemaIsMigratedKeepingItsData)
{
    addMember("ann", "Ann");
    ASSERT_EQ(svDbRun(st->db, "DROP TABLE instances"), 0);
    ASSERT_EQ(svDbRun(st->db, "DROP TABLE online"), 0);
    ASSERT_EQ(svDbRun(st->db, "DROP TABLE notes"), 0);
    ASSERT_EQ(svDbRun(st->db, "DROP TABLE rooms"), 0);
    ASSERT_EQ(st->db->engine->setVersion(st->db, 1), 0);
    svStoreClose(st);
    std::string why;
    st = svStoreOpen(path.c_str(), &why);
    ASSERT_TRUE(st) << why;
    EXPECT_EQ(svStoreSchemaVersion(st), SV_SCHEMA_VERSION);
    svMember_t m;
    EXPECT_EQ(svStoreMemberByLogin(st, "ann", &m), 1);
    svInstance_t in{0, "10.0.0.1", 7000, 7002, 7001, 0, 0};
    EXPECT_EQ(svStoreRegisterInstance(st, &in, 100), 0);
    EXPECT_EQ(svStorePutOnline(st, svOnline_t{"Ann", m.id, 1, in.id, "10.0.0.9"}), 0);
}

TEST_P(Store, MembersAndNamesAreUniqueWithoutCase)
{
    uint32_t ann = addMember("ann", "Ann");
    EXPECT_GE(ann, 2001u);
    svMember_t m;
    m.id = 0, m.login = "ann", m.email = "x@example.org", m.passHash = "h", m.leasing = 0, m.demo = 0;
    svPersonality_t p;
    p.id = 0, p.profile = 1, p.avatar = 0, p.name = "Other";
    EXPECT_EQ(svStoreAddMember(st, &m, &p), -34);
    m.login = "ann2", p.name = "ANN";
    EXPECT_EQ(svStoreAddMember(st, &m, &p), -36);
    svMember_t none;
    EXPECT_EQ(svStoreMemberByLogin(st, "ann2", &none), 0);   // nothing of the refused member stays
    svPersonality_t found;
    EXPECT_EQ(svStorePersonalityByName(st, "aNN", &found), 1);
    EXPECT_EQ(found.id, ann);
}

TEST_P(Store, ALeaseFailingBetweenItsStatementsLeavesNothingHalfDone)
{
    uint32_t ann = addMember("ann", "Ann", 1);
    ASSERT_EQ(svStorePutTract(st, tract(0xc0025000u)), 0);
    st->faultHook = [](const char *step) { return strcmp(step, "unit marked") == 0 ? 1 : 0; };
    EXPECT_EQ(svStoreLease(st, 0xc0025040u, ann, "Pier"), -1);
    st->faultHook = nullptr;
    svTract_t t;
    ASSERT_EQ(svStoreTract(st, 0xc0025000u, &t), 1);
    EXPECT_EQ(t.units[1], 0u);
    svProperty_t p;
    EXPECT_EQ(svStoreProperty(st, 0xc0025040u, &p), 0);
    // Whole, it goes through once.
    EXPECT_EQ(svStoreLease(st, 0xc0025040u, ann, "Pier"), 0);
    EXPECT_EQ(svStoreLease(st, 0xc0025040u, ann, "Pier"), -2);
    ASSERT_EQ(svStoreTract(st, 0xc0025000u, &t), 1);
    EXPECT_EQ(t.units[1], 0x2000u);
}

// The child half of the crash test: runs a publish in the named database and dies between two of
// its statements.
// Disabled: it runs only as the child of the test below.
TEST(StoreCrashChild, DISABLED_Child)
{
    const char *db = getenv("SVT_CRASH_DB");
    ASSERT_TRUE(db) << "run by StoreCrash.ProcessDyingMidPublishLeavesTheStateBefore";
    svStore_t *st = svStoreOpen(db, nullptr);
    ASSERT_TRUE(st);
    st->faultHook = [](const char *step) {
        if (strcmp(step, "site file stored") == 0)
            abort();
        return 0;
    };
    svSite_t site;
    site.location = 0xc0025040u, site.member = 1001, site.x = 1, site.y = 2;
    site.urls = {"http://half.example.org/"};
    site.files = {svSiteFile_t{2, 0, "", "first"}, svSiteFile_t{2, 0, "", "second"}};
    svStorePublish(st, site, 100);
    FAIL() << "the publish went through";
}

struct StoreCrash : ::testing::TestWithParam<svtEngine> {};

TEST_P(StoreCrash, ProcessDyingMidPublishLeavesTheStateBefore)
{
    Fresh fresh;
    SVT_FRESH(fresh, GetParam());
    std::string db = fresh.path;
    svStore_t *st = svStoreOpen(db.c_str(), nullptr);
    ASSERT_TRUE(st);
    svStoreClose(st);
    std::string program = SV_UNIT_PATH;
    setenv("SVT_CRASH_DB", db.c_str(), 1);
    const char *args[] = {"--gtest_filter=StoreCrashChild.DISABLED_Child", "--gtest_also_run_disabled_tests", nullptr};
    plProcess_t p = plProcessStart(program.c_str(), args);
    unsetenv("SVT_CRASH_DB");
    ASSERT_NE(p, PL_PROCESS_NONE);
    int code = 0;
    ASSERT_EQ(plProcessWait(p, 60000, &code), 0);
    EXPECT_EQ(code, 128 + 6) << "the child did not die mid-publish";   // SIGABRT
    st = svStoreOpen(db.c_str(), nullptr);
    ASSERT_TRUE(st);
    uint32_t sites = 9;
    EXPECT_EQ(svStoreSiteCount(st, &sites), 0);
    EXPECT_EQ(sites, 0u);
    svLocation_t l;
    EXPECT_EQ(svStoreLocate(st, "half.example.org", &l), 0);
    svDbRows_t rows;
    ASSERT_EQ(svDbRun(st->db, "SELECT COUNT(*) FROM site_files", {}, &rows), 0);
    EXPECT_EQ(rows[0][0].i, 0);
    svStoreClose(st);
}

TEST_P(Store, PublishedSitesStreamByAreaAndDate)
{
    svSite_t a;
    a.location = 0xc0025040u, a.member = 1, a.x = 10, a.y = 20;
    a.urls = {"https://A.example.org/"};
    a.files = {svSiteFile_t{1, 7, "gif", "logo"}, svSiteFile_t{2, 0, "", "site"}};
    ASSERT_EQ(svStorePublish(st, a, 100), 0);
    svSite_t b = a;
    b.location = 0x40025040u, b.urls = {"http://b.example.org"}, b.files = {svSiteFile_t{2, 0, "", "other"}};
    ASSERT_EQ(svStorePublish(st, b, 200), 0);
    std::string stream;
    uint32_t date = 0;
    ASSERT_EQ(svStoreAreaStream(st, 0xc0, 0, &stream, &date), 0);
    EXPECT_EQ(stream, "logosite");
    EXPECT_EQ(date, 100u);
    ASSERT_EQ(svStoreAreaStream(st, 0xc0, 100, &stream, &date), 0);
    EXPECT_EQ(stream, "");
    // Published again, the site replaces what stood there.
    a.files = {svSiteFile_t{2, 0, "", "new"}};
    ASSERT_EQ(svStorePublish(st, a, 300), 0);
    ASSERT_EQ(svStoreAreaStream(st, 0xc0, 100, &stream, &date), 0);
    EXPECT_EQ(stream, "new");
    EXPECT_EQ(date, 300u);
    svLocation_t l;
    ASSERT_EQ(svStoreLocate(st, "a.example.org", &l), 1);   // without case, scheme or slash
    EXPECT_EQ(l.site, 0xc0025040u);
    EXPECT_EQ(svStoreLastPublish(st), 300u);
}

// What each engine keeps must come back byte for byte: text of any byte (the client's names are
// not UTF-8), blobs with zero bytes, locations above 2^31, doubles to the last bit; new rows get
// their ids (given by the store or numbered by the database), and counts and truths read as numbers.
TEST_P(Store, ValuesComeBackAsTheyWentIn)
{
    std::string name, blob;
    for (int c = 1; c < 256; c++)
        name += (char)c;
    for (int c = 0; c < 512; c++)
        blob += (char)(c * 7);
    ASSERT_EQ(svStorePutAreaName(st, "30000", name), 0);
    std::string back;
    ASSERT_EQ(svStoreAreaName(st, "30000", &back), 1);
    EXPECT_EQ(back, name);
    ASSERT_EQ(svStoreAreaKeyOf(st, name, &back), 1);
    EXPECT_EQ(back, "30000");
    ASSERT_EQ(svStorePutMenu(st, "m", blob), 0);
    ASSERT_EQ(svStoreMenu(st, "m", &back), 1);
    EXPECT_EQ(back, blob);

    svLocation_t l;
    l.url = "http://x.example.org/\xe9t\xe9", l.x = 1234.5678901234567, l.y = -0.1, l.z = 1e-300, l.site = 0xfffff040u;
    ASSERT_EQ(svStorePutLocation(st, l), 0);
    svLocation_t got;
    ASSERT_EQ(svStoreLocate(st, l.url, &got), 1);
    EXPECT_EQ(got.url, l.url);
    EXPECT_EQ(got.x, l.x);
    EXPECT_EQ(got.y, l.y);
    EXPECT_EQ(got.z, l.z);
    EXPECT_EQ(got.site, 0xfffff040u);

    uint32_t ann = addMember("ann", "Ann"), bob = addMember("bob", "Bob");
    EXPECT_EQ(ann, 2001u);
    EXPECT_EQ(bob, 2002u);
    svMember_t m;
    ASSERT_EQ(svStoreMemberByLogin(st, "bob", &m), 1);
    EXPECT_EQ(m.id, 1002u);
    EXPECT_TRUE(m.account.empty());   // a null blob
    uint32_t members = 0, demo = 9;
    ASSERT_EQ(svStoreMemberCount(st, &members, &demo), 0);
    EXPECT_EQ(members, 2u);
    EXPECT_EQ(demo, 0u);
    int accepted = -1;
    ASSERT_EQ(svStoreAddFriend(st, ann, bob, &accepted), 0);
    EXPECT_EQ(accepted, 0);
    ASSERT_EQ(svStoreAddFriend(st, bob, ann, &accepted), 0);
    EXPECT_EQ(accepted, 1);
    std::vector<std::pair<uint32_t, bool>> friends;
    ASSERT_EQ(svStoreFriends(st, ann, &friends), 0);
    ASSERT_EQ(friends.size(), 1u);
    EXPECT_EQ(friends[0], std::make_pair(bob, true));

    ASSERT_EQ(svStoreHold(st, bob, "Ann", 5, "first"), 0);
    ASSERT_EQ(svStoreHold(st, bob, "Ann", 6, "second"), 0);
    std::vector<svHeld_t> held;
    ASSERT_EQ(svStoreTakeHeld(st, bob, &held), 0);
    ASSERT_EQ(held.size(), 2u);
    EXPECT_LT(held[0].id, held[1].id);
    EXPECT_EQ(held[1].text, "second");
    EXPECT_EQ(svStoreHeldCount(st, bob), 0);
}

TEST(Passwords, HashesAreSaltedArgon2idAndCheckOnlyTheRightPassword)
{
    svtInit();
    std::string a, b;
    ASSERT_EQ(svPassHash("annpw", &a), 0);
    ASSERT_EQ(svPassHash("annpw", &b), 0);
    EXPECT_EQ(a.rfind("$argon2id$", 0), 0u) << a;
    EXPECT_NE(a, b);
    EXPECT_EQ(a.find("annpw"), std::string::npos);
    EXPECT_TRUE(svPassVerify(a, "annpw"));
    EXPECT_TRUE(svPassVerify(b, "annpw"));
    EXPECT_FALSE(svPassVerify(a, "annpW"));
    EXPECT_FALSE(svPassVerify(a, ""));
    EXPECT_FALSE(svPassVerify("", "annpw"));
    EXPECT_FALSE(svPassVerify("$argon2id$broken", "annpw"));
}

// The cost of new hashes: by default the library's interactive limits, set within the library's
// bounds (a hash then carries that cost and still checks); a cost outside them is refused and
// changes nothing. Hashes made at another cost check all the same.
TEST(Passwords, TheCostOfNewHashesIsASettingWithinTheLibrarysBounds)
{
    svtInit();
    svPassSetCheap(false);
    uint64_t ops = 0, mem = 0;
    svPassGetCost(&ops, &mem);
    EXPECT_EQ(ops, (uint64_t)crypto_pwhash_OPSLIMIT_INTERACTIVE);
    EXPECT_EQ(mem, (uint64_t)crypto_pwhash_MEMLIMIT_INTERACTIVE);
    std::string byDefault;
    ASSERT_EQ(svPassHash("annpw", &byDefault), 0);
    EXPECT_NE(byDefault.find("$m=65536,t=2,"), std::string::npos) << byDefault;

    ASSERT_EQ(svPassSetCost(3, 16u << 20), 0);
    std::string set;
    ASSERT_EQ(svPassHash("annpw", &set), 0);
    EXPECT_NE(set.find("$m=16384,t=3,"), std::string::npos) << set;
    const struct {
        uint64_t ops, mem;
    } refused[] = {{0, 16u << 20}, {3, 1024}, {(uint64_t)crypto_pwhash_OPSLIMIT_MAX + 1, 16u << 20}};
    for (auto &r : refused) {
        EXPECT_EQ(svPassSetCost(r.ops, r.mem), -1) << r.ops << " " << r.mem;
        svPassGetCost(&ops, &mem);
        EXPECT_EQ(ops, 3u);
        EXPECT_EQ(mem, 16u << 20);
    }
    EXPECT_TRUE(svPassVerify(byDefault, "annpw"));
    EXPECT_TRUE(svPassVerify(set, "annpw"));
    EXPECT_FALSE(svPassVerify(set, "bobpw"));
    svPassSetCost(crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
    svPassSetCheap(true);
}

// The hashing threads: as many as asked for, else one for each core this process may run on.
TEST(Passwords, TheHashingThreadsAreASettingOrOneACore)
{
    svtInit();
    for (int asked : {3, 0}) {
        svPassDestroy();
        svPassSetWorkers(asked);
        ASSERT_EQ(svPassInit(), 0);
        EXPECT_EQ(svPassWorkers(), asked ? asked : plServeCpuCount()) << asked;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(plServeCpuCount(), CPU_COUNT(&set));
}

TEST(Passwords, WrongOnesCloseLoginsForLongerEachTimeUpToAStop)
{
    const struct {
        uint32_t failures;
        int64_t seconds;
    } cases[] = {{0, 0}, {2, 0}, {3, 2}, {4, 4}, {5, 8}, {10, 256}, {11, 300}, {1000, 300}};
    for (auto &c : cases)
        EXPECT_EQ(svPassBlockSeconds(c.failures), c.seconds) << c.failures;
}

TEST(World, LocationIdsAndRoomKeysMatchTheClients)
{
    // The start tract of the default world, and the room of its area.
    uint32_t id = svLocationId((uint32_t)(1057792 * 0.25f), (uint32_t)(1057792 * 0.25f));
    EXPECT_EQ(id & ~0xfffu, 0xc0024000u);
    uint32_t x, y;
    svLocationXY(0xc0024000u, &x, &y);
    EXPECT_EQ(svLocationId(x, y), 0xc0024000u);
    EXPECT_EQ(svAreaRoomKey(0xc0024000u), "30000");
    std::string blob;
    ASSERT_TRUE(svWorldFindCatBlob("1\n1\n1|3221375232|Start\n1\n2|3221446912|Lakeside\n", &blob));
    ASSERT_EQ(blob.size(), 4u + 4u + 72u + 4u + 72u);
    EXPECT_STREQ(blob.c_str() + 8 + 8, "Start");
    EXPECT_FALSE(svWorldFindCatBlob("1\n3\n1|1|only one\n0\n", &blob));
}

std::string s_EngineName(const ::testing::TestParamInfo<svtEngine> &i)
{
    return svtEngineName(i.param);
}
INSTANTIATE_TEST_SUITE_P(Engines, Store, ::testing::Values(SVT_SQLITE, SVT_PG), s_EngineName);
INSTANTIATE_TEST_SUITE_P(Engines, StoreCrash, ::testing::Values(SVT_SQLITE, SVT_PG), s_EngineName);

}   // namespace
