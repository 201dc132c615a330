// Notifications between instances, through the database alone: a body too large for one travels
// as a stored row taken once by the instance it is for; what does not read whole is dropped; a
// relay finds its member's instance and goes there in one statement; a group in another schema of
// the database is not heard; on its own database nothing goes anywhere.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/kernel/plclock.h"
#include "platform/kernel/plfile.h"
#include "server/store/svstore.h"
#include "server/svbus.h"
#include "server/svinstance.h"
#include "server/svrec.h"
#include "tests/server/svtest.h"

namespace {

struct Bus : ::testing::Test {
    svtPg pg;
    svStore_t *here = nullptr, *there = nullptr;   // two connections, as two instances have
    void SetUp() override
    {
        svtInit();
        ASSERT_EQ(svFormatsInit(), 0);
        std::string why;
        int made = pg.make(&why);
        if (made == 0)
            GTEST_SKIP() << why;
        ASSERT_EQ(made, 1) << why;
        here = svStoreOpen(pg.location.c_str(), &why);
        there = svStoreOpen(pg.location.c_str(), &why);
        ASSERT_TRUE(here && there) << why;
        ASSERT_EQ(svInstanceStart(here, "127.0.0.1", 7100, 7102, 7101, plClockWallSeconds(), &why), 0) << why;
        ASSERT_EQ(svBusStart(here), 0);
    }
    void TearDown() override
    {
        svBusStop();
        if (here)
            svInstanceStop(here);
        svStoreClose(here);
        svStoreClose(there);
    }
    // The data set's name its channels start with.
    std::string channel()
    {
        std::string name;
        EXPECT_EQ(svStoreGetMeta(there, "bus", &name), 1);
        return name;
    }
    // Takes what arrived until `n` were received in all, within 5 s.
    uint64_t receive(uint64_t n)
    {
        svBusStats_t s{};
        for (int i = 0; i < 500; i++) {
            svBusTick(here);
            svBusGetStats(&s);
            if (s.received >= n)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return s.received;
    }
};

TEST_F(Bus, ALargeBodyTravelsAsARowTakenOnceAndWhatDoesNotReadIsDropped)
{
    // A publishing packet's record is larger than a notification carries in hex.
    ASSERT_GT(svFormatSize(134) * 2, 8000u);
    svRec big(134);
    big.set(3, 0xc0025000u);
    ASSERT_EQ(svBusSend(there, svInstanceSelf.id, SV_BUS_RELAY, 134, 0, "Bob", "Ann", big.data()), 0);
    svBusStats_t s;
    svBusGetStats(&s);
    EXPECT_EQ(s.stored, 1u);
    EXPECT_EQ(receive(1), 1u);
    svDbRows_t rows;
    ASSERT_EQ(svDbRun(here->db, "SELECT COUNT(*) FROM notes", {}, &rows), 0);
    EXPECT_EQ(rows[0][0].i, 0);   // taken
    // Not for another instance's stored rows, nor a record of the wrong size, nor text that is
    // not a notification of ours.
    uint32_t id = 0;
    ASSERT_EQ(svStorePutNote(there, svInstanceSelf.id + 1, "R\t1\t33\t0\tBob\tAnn\t00", &id), 0);
    for (std::string bad : {"B\t" + std::to_string(id), std::string("R\t1\t33\t0\tBob\tAnn\t00"), std::string("hello"),
                            std::string("R\t1\t33\t0\tBob\tAnn\tzz")})
        ASSERT_EQ(svDbNotify(there->db, (channel() + "_i" + std::to_string(svInstanceSelf.id)).c_str(), bad), 0);
    // And one good one after them, which arrives alone.
    ASSERT_EQ(svBusSend(there, 0, SV_BUS_PUBLISHED, 0, 0, "", "", nullptr), 0);
    EXPECT_EQ(receive(2), 2u);
    svBusTick(here);
    svBusGetStats(&s);
    EXPECT_EQ(s.received, 2u);
}

// The relays of a turn go in one statement, each to the instance its member is logged in at when
// that is another live one, in their order and each one (two alike included); for a member here,
// at a silent instance or nowhere, nothing is sent and the caller's `absent` runs.
TEST_F(Bus, RelaysGoTogetherWhereTheirMembersAreLoggedInAtAnotherLiveInstance)
{
    int64_t now = plClockWallSeconds();
    svInstance_t live{0, "127.0.0.1", 7200, 7202, 7201, now, now}, silent{0, "127.0.0.1", 7300, 7302, 7301, now, now};
    ASSERT_EQ(svStoreRegisterInstance(there, &live, now), 0);
    ASSERT_EQ(svStoreRegisterInstance(there, &silent, now - 2 * SV_INSTANCE_EXPIRY), 0);
    ASSERT_EQ(svDbListen(there->db, (channel() + "_i" + std::to_string(live.id)).c_str()), 0);
    ASSERT_EQ(svStorePutOnline(there, svOnline_t{"Bob", 2, 20, live.id, "127.0.0.1"}), 0);
    ASSERT_EQ(svStorePutOnline(there, svOnline_t{"O'Brien \"x\"", 5, 50, live.id, "127.0.0.1"}), 0);
    ASSERT_EQ(svStorePutOnline(there, svOnline_t{"Cy", 3, 30, silent.id, "127.0.0.1"}), 0);
    ASSERT_EQ(svStorePutOnline(there, svOnline_t{"Dee", 4, 40, svInstanceSelf.id, "127.0.0.1"}), 0);
    svRec line(29);
    line.sets(0, "Ann");
    svRec big(134);
    struct {
        const char *to;
        const svRec *rec;
        bool sent;
    } cases[] = {{"bob", &line, true},  {"Cy", &line, false},  {"bob", &line, true},           {"Dee", &line, false},
                 {"Nobody", &line, false}, {"Bob", &big, true}, {"o'brien \"x\"", &line, true}};
    std::vector<std::string> absent, notSent;
    for (const auto &c : cases)
        if (!c.sent)
            notSent.push_back(c.to);
    for (const auto &c : cases)
        svBusRelay(here, c.to, c.rec == &big ? 134 : 29, 0, "Ann", c.rec->data(), [&absent, c] { absent.push_back(c.to); });
    // The large one went at once, as a row kept for Bob's instance; the others wait for the flush.
    EXPECT_TRUE(absent.empty());
    svBusFlush();
    EXPECT_EQ(absent, notSent);
    std::vector<svDbNote_t> notes, taken;
    for (int i = 0; i < 500 && notes.size() < 4; i++) {
        svDbTake(there->db, &taken);   // each take starts its list afresh
        notes.insert(notes.end(), taken.begin(), taken.end());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[0].payload.rfind("B\t", 0), 0u) << notes[0].payload;
    std::string self = std::to_string(svInstanceSelf.id) + ":";
    for (size_t k = 1; k < 4; k++)
        EXPECT_EQ(notes[k].payload.rfind("R\t" + self, 0), 0u) << notes[k].payload;
    EXPECT_NE(notes[1].payload.find("\t29\t0\tbob\tAnn\t"), std::string::npos) << notes[1].payload;
    EXPECT_NE(notes[2].payload.find("\t29\t0\tbob\tAnn\t"), std::string::npos) << notes[2].payload;
    EXPECT_NE(notes[3].payload.find("\to'brien \"x\"\tAnn\t"), std::string::npos) << notes[3].payload;
    svDbRows_t rows;
    ASSERT_EQ(svDbRun(there->db, "SELECT instance FROM notes", {}, &rows), 0);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].i, (int64_t)live.id);
    svBusStats_t s;
    svBusGetStats(&s);
    EXPECT_EQ(s.sent, 4u);
}

// Channels belong to the database, not to a schema: a group in another schema of the same
// database, with an instance of the same number, is not heard.
TEST_F(Bus, AGroupInAnotherSchemaIsNotHeard)
{
    svtPg other;
    std::string why, name;
    ASSERT_EQ(other.make(&why), 1) << why;
    svStore_t *elsewhere = svStoreOpen(other.location.c_str(), &why);
    ASSERT_TRUE(elsewhere) << why;
    ASSERT_EQ(svStoreMetaOnce(elsewhere, "bus", "yaro_other", &name), 0);
    EXPECT_EQ(name, "yaro_other");
    EXPECT_NE(channel(), name);
    std::string payload = "P\t1\t0\t0\t\t\t";   // a site published
    ASSERT_EQ(svDbNotify(elsewhere->db, (name + "_i" + std::to_string(svInstanceSelf.id)).c_str(), payload), 0);
    ASSERT_EQ(svDbNotify(elsewhere->db, (name + "_all").c_str(), payload), 0);
    // The same text on this group's channel is heard: the one above was well formed.
    ASSERT_EQ(svDbNotify(there->db, (channel() + "_i" + std::to_string(svInstanceSelf.id)).c_str(), payload), 0);
    EXPECT_EQ(receive(1), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    svBusTick(here);
    svBusStats_t s;
    svBusGetStats(&s);
    EXPECT_EQ(s.received, 1u);
    svStoreClose(elsewhere);
}

TEST(BusAlone, OnItsOwnDatabaseNothingIsSent)
{
    svtInit();
    std::string dir = svtDataDir("busalone"), why;
    ASSERT_EQ(plDirCreate(dir.c_str()), 0);
    svStore_t *st = svStoreOpen((dir + "/yaroserver.db").c_str(), &why);
    ASSERT_TRUE(st) << why;
    EXPECT_EQ(svBusStart(st), -1);   // not registered as an instance
    EXPECT_EQ(svBusSend(st, 0, SV_BUS_PUBLISHED, 0, 0, "", "", nullptr), -1);
    svBusTick(st);
    svStoreClose(st);
    svtRemove(dir);
}

}   // namespace
