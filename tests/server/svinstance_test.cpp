// Instances over one database: registered, beating, expired when silent, taken over when started
// again at the same place; and rooms spread over the live ones so that a death or an arrival
// moves only the rooms it must.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/kernel/plfile.h"
#include "server/store/svstore.h"
#include "server/svinstance.h"
#include "tests/server/svtest.h"

namespace {

struct Instances : ::testing::TestWithParam<svtEngine> {
    std::string dir;
    svtPg pg;
    svStore_t *st = nullptr;
    void SetUp() override
    {
        svtInit();
        dir = svtDataDir("inst");
        ASSERT_EQ(plDirCreate(dir.c_str()), 0);
        std::string where = dir + "/yaroserver.db", why;
        if (GetParam() == SVT_PG) {
            int made = pg.make(&why);
            if (made == 0)
                GTEST_SKIP() << why;
            ASSERT_EQ(made, 1) << why;
            where = pg.location;
        }
        st = svStoreOpen(where.c_str(), &why);
        ASSERT_TRUE(st) << why;
    }
    void TearDown() override
    {
        svInstanceStop(st);
        svStoreClose(st);
        svtRemove(dir);
    }
    svInstance_t add(const char *address, uint16_t app, int64_t now)
    {
        svInstance_t in{0, address, app, (uint16_t)(app + 2), (uint16_t)(app + 1), 0, 0};
        EXPECT_EQ(svStoreRegisterInstance(st, &in, now), 0);
        return in;
    }
    std::vector<std::string> live(int64_t now)
    {
        std::vector<svInstance_t> all;
        EXPECT_EQ(svStoreLiveInstances(st, now, SV_INSTANCE_EXPIRY, &all), 0);
        std::vector<std::string> names;
        for (auto &in : all)
            names.push_back(in.address + ":" + std::to_string(in.appPort));
        return names;
    }
};

TEST_P(Instances, RegisterBeatExpireAndTakeOverOnARestart)
{
    svInstance_t a = add("10.0.0.1", 7000, 100), b = add("10.0.0.2", 7000, 100);
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(live(110), (std::vector<std::string>{"10.0.0.1:7000", "10.0.0.2:7000"}));
    ASSERT_EQ(svStoreHeartbeat(st, a.id, 112), 0);
    // At 120 b has been silent for 20 s: no longer live, and expired.
    EXPECT_EQ(live(120), (std::vector<std::string>{"10.0.0.1:7000"}));
    EXPECT_EQ(svStoreExpireInstances(st, 120, SV_INSTANCE_EXPIRY), 1);
    EXPECT_EQ(svStoreExpireInstances(st, 120, SV_INSTANCE_EXPIRY), 0);
    EXPECT_EQ(svStoreHeartbeat(st, b.id, 121), -2);   // its row is gone: it must register again
    // a started again at the same place takes its row over, with new ports.
    svInstance_t again{0, "10.0.0.1", 7000, 9002, 9001, 0, 0};
    ASSERT_EQ(svStoreRegisterInstance(st, &again, 130), 0);
    EXPECT_EQ(again.id, a.id);
    std::vector<svInstance_t> all;
    ASSERT_EQ(svStoreLiveInstances(st, 130, SV_INSTANCE_EXPIRY, &all), 0);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].chatPort, 9002);
    EXPECT_EQ(all[0].started, 130);
    ASSERT_EQ(svStoreUnregisterInstance(st, a.id), 0);
    EXPECT_TRUE(live(130).empty());
}

// This process's own registration: beats only once a beat is due, expires the silent, and
// registers again when another instance expired it.
TEST_P(Instances, TheProcessBeatsExpiresOthersAndComesBackWhenExpired)
{
    ASSERT_EQ(svInstanceStart(st, "10.0.0.9", 7000, 7002, 7001, 1000, nullptr), 0);
    add("10.0.0.2", 7000, 1000);
    svInstanceTick(st, 1000 + SV_INSTANCE_BEAT - 1);   // no beat due
    EXPECT_EQ(svInstanceSelf.heartbeat, 1000);
    EXPECT_EQ(svInstanceLive().size(), 1u);   // as read at the start: the other joined after
    svInstanceTick(st, 1010);
    ASSERT_EQ(svInstanceLive().size(), 2u);
    // Rooms (named without case) go to the chat server of the instance the hash gives.
    int toOther = 0;
    for (int r = 0; r < 40; r++) {
        std::string room = "Room " + std::to_string(r);
        const svInstance_t *host = svInstanceForRoom(svInstanceLive(), svStoreKey(room));
        ASSERT_TRUE(host);
        EXPECT_EQ(svInstanceChatAddress(room, "local:1", 1010), host->address + ":" + std::to_string(host->chatPort));
        EXPECT_EQ(svInstanceChatAddress("ROOM " + std::to_string(r), "local:1", 1010), svInstanceChatAddress(room, "x", 1010));
        toOther += host->address == "10.0.0.2";
    }
    EXPECT_TRUE(toOther > 5 && toOther < 35) << toOther;
    svInstanceTick(st, 1020);
    EXPECT_EQ(svInstanceSelf.heartbeat, 1020);
    EXPECT_EQ(live(1020), (std::vector<std::string>{"10.0.0.9:7000"}));
    ASSERT_EQ(svInstanceLive().size(), 1u);   // the other expired: every room is this one's
    EXPECT_EQ(svInstanceChatAddress("Room 1", "local:1", 1020), "10.0.0.9:7002");
    // Silent too long, expired by another instance: the next beat puts it back.
    ASSERT_EQ(svStoreExpireInstances(st, 1100, SV_INSTANCE_EXPIRY), 1);
    EXPECT_TRUE(live(1100).empty());
    svInstanceTick(st, 1100);
    EXPECT_EQ(live(1100), (std::vector<std::string>{"10.0.0.9:7000"}));
    svInstanceStop(st);
    EXPECT_TRUE(live(1100).empty());
    EXPECT_EQ(svInstanceChatAddress("Room 1", "local:1", 1100), "local:1");   // not registered: this process
}

INSTANTIATE_TEST_SUITE_P(Engines, Instances, ::testing::Values(SVT_SQLITE, SVT_PG),
                         [](const ::testing::TestParamInfo<svtEngine> &i) {
                             return std::string(svtEngineName(i.param));
                         });

std::map<std::string, std::string> s_Spread(const std::vector<svInstance_t> &live, int rooms)
{
    std::map<std::string, std::string> out;
    for (int r = 0; r < rooms; r++) {
        std::string key = std::to_string(30000 + r);
        const svInstance_t *host = svInstanceForRoom(live, key);
        out[key] = host ? host->address : "";
    }
    return out;
}

TEST(RoomHash, RoomsSpreadEvenlyAndMoveOnlyWhenTheirInstanceGoesOrANewOneComes)
{
    std::vector<svInstance_t> three = {svInstance_t{7, "10.0.0.1", 7000, 7002, 7001, 0, 0},
                                       svInstance_t{8, "10.0.0.2", 7000, 7002, 7001, 0, 0},
                                       svInstance_t{9, "10.0.0.3", 7000, 7002, 7001, 0, 0}};
    const int rooms = 3000;
    auto before = s_Spread(three, rooms);
    std::map<std::string, int> share;
    for (auto &kv : before)
        share[kv.second]++;
    ASSERT_EQ(share.size(), 3u);
    for (auto &kv : share)
        EXPECT_TRUE(kv.second > rooms / 4 && kv.second < rooms * 5 / 12) << kv.first << " " << kv.second;

    // The same answer whatever the order of the list or the rows' ids (a restart).
    std::vector<svInstance_t> shuffled = {three[2], three[0], three[1]};
    shuffled[0].id = 42;
    EXPECT_EQ(s_Spread(shuffled, rooms), before);

    // 10.0.0.2 dies: only its rooms move, and to both others.
    std::vector<svInstance_t> two = {three[0], three[2]};
    auto after = s_Spread(two, rooms);
    std::map<std::string, int> movedTo;
    for (auto &kv : before) {
        if (kv.second != "10.0.0.2")
            EXPECT_EQ(after[kv.first], kv.second) << kv.first;
        else
            movedTo[after[kv.first]]++;
    }
    EXPECT_EQ(movedTo.size(), 2u);

    // A fourth comes: the rooms that move all go to it.
    std::vector<svInstance_t> four = three;
    four.push_back(svInstance_t{10, "10.0.0.4", 7000, 7002, 7001, 0, 0});
    auto grown = s_Spread(four, rooms);
    int moved = 0;
    for (auto &kv : before)
        if (grown[kv.first] != kv.second) {
            EXPECT_EQ(grown[kv.first], "10.0.0.4") << kv.first;
            moved++;
        }
    EXPECT_TRUE(moved > rooms / 6 && moved < rooms / 3) << moved;

    EXPECT_EQ(svInstanceForRoom({}, "30000"), nullptr);
}

}   // namespace
