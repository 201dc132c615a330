// Home location and home page over the real movements and scene manager, with a recording page
// viewer binding: travel or flight by the distance (a flight seen in the leader position a following
// friend gets), the page on arrival and not after a stop, the start-at-home timer on the manual
// clock for each connection state, and storing the Home page's settings.
#include "client/web/ychome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/shell/ycconfig.h"
#include "client/view/ycmove.h"
#include "client/web/ycurlhist.h"
#include "client/view/ycuser.h"
#include "community/friends/yfriends.h"
#include "platform/kernel/plclock.h"
#include "platform/store/plstore.h"
#include "runtime/net/ycomm.h"
#include "runtime/yfmgr.h"
#include "runtime/ytimer.h"
#include "tests/client/yclient_support.h"
#include "tests/client/ycsites.h"
#include "world/ycscenemgr.h"
#include "world/ygpathgen.h"
#include "world/ymscene.h"

namespace {

class HomeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plStoreSetUserDir(log.dir.file("user").c_str());
        yfFMInitialize();   // the terrain's files
        SitesInstallBinding();
        ycUrlHistoryDestroy();
        position = ygCameraCreate();
        ygCameraSetPosition(position, 1057792.0f, 1057792.0f, 0);
        ycUserData.positionCamera = position;
        world = ygCreateObject("scene(0)", YG_OBJ_SCENE);
        ycSceneMgrAddScene(world);
        ycSceneMgrSetCurrentScene(world);
        ycSceneMgrHooks_t sm = {};
        sm.positionCamera = [] { return ycUserData.positionCamera; };
        ycSceneMgrSetHooks(&sm);
        ycHomeClearPending();
    }
    void TearDown() override
    {
        ycStopNavigation();
        ycSceneMgrSetHooks(nullptr);
        ycSceneMgrSetCurrentScene(nullptr);
        for (int id : {YC_SCENE_WORLD, YC_SCENE_EMPTY})
            if (ygObject_t *scene = ycSceneMgrFindScene(id)) {
                ycSceneMgrRemoveScene(scene);
                ygReleaseObject(scene);
            }
        ycUserData.positionCamera = nullptr;
        ygCameraDestroy(position);
        ycUrlHistoryDestroy();
        SitesRemoveBinding();
        yfFMReset();
        plStoreSetUserDir(nullptr);
        ycCommSetConnState(YC_CONN_DOWN);
        ycCommState.loginState = 0;
    }
    // What happened since the last call: the page shown without relocation ("norelocate|fetch
    // <url>|show|"), the scene changed back to the world ("world|"), a movement under way
    // ("travel|" or "flight|").
    std::string Calls()
    {
        std::string s;
        if (ycSceneMgrCurrentScene() == world && left) {
            s += "world|";
            left = false;
        }
        if (ycUrlHistoryNoRelocate())
            s += "norelocate|";
        ycUrlHistoryDestroy();   // clears the flag again
        for (const std::string &c : SitesTake())
            s += c + "|";
        if (ycIsFlying())
            s += "flight|";
        else if (ycIsNavigating())
            s += "travel|";
        return s;
    }
    // Movement frames until the movement has ended, as the terrain view runs them.
    static void arrive()
    {
        for (int n = 0; ycIsNavigating() && n < 5000; n++)
            ycContinueNavigation(0.04f);
        ASSERT_FALSE(ycIsNavigating());
    }
    // Into the empty scene: the scene manager keeps the world camera as the position camera is.
    void leaveWorld()
    {
        ycSceneMgrChangeScene("empty", 0, 0, 0, 0, 0);
        ASSERT_NE(ycSceneMgrCurrentScene(), world);
        left = true;
    }
    ClientLog log;
    ygCamera *position = nullptr;
    ygObject_t *world = nullptr;
    bool left = false;
    LevelGround level;
};

const char *kPage = "fetch http://home.example.test/|show|";

TEST_F(HomeTest, NearbyHomeTravelsAndShowsThePageOnArrival)
{
    ASSERT_EQ(ycPrefsSetValue("HomePage", "http://home.example.test/"), 0);
    const float ground = level.load(world, 1057792.0f, 1057792.0f, YM_WORLD_ORIGIN);
    position->x += 1000.0f;
    ycGoHome();
    EXPECT_EQ(Calls(), "travel|");
    // The default home is placed on the ground there.
    ycMoveState_t m = ycMoveGetState();
    EXPECT_FLOAT_EQ(m.finalPoint[0], 1057792.0f);
    EXPECT_FLOAT_EQ(m.finalPoint[1], 1057792.0f);
    EXPECT_FLOAT_EQ(m.finalPoint[2], ground);
    EXPECT_NE(ground, 100.0f);   // not the stored height of the default home
    EXPECT_FLOAT_EQ(m.startPitch - m.pitchSpan, 10.0f);
    EXPECT_TRUE(ycHomePending());
    arrive();
    ycHomeArrived();   // the terrain view reports the arrival
    EXPECT_EQ(Calls(), std::string("norelocate|") + kPage);
    ycHomeArrived();
    EXPECT_EQ(Calls(), "");

    // A travel that cannot start (its path cannot be made) shows the page at once.
    ygPathFailAlloc = 1;
    ycGoHome();
    ygPathFailAlloc = 0;
    EXPECT_EQ(Calls(), std::string("norelocate|") + kPage);
    EXPECT_FALSE(ycHomePending());
}

TEST_F(HomeTest, DistantHomeFliesAndAStopShowsNoPage)
{
    ASSERT_EQ(ycPrefsSetValue("HomePage", "http://home.example.test/"), 0);
    ASSERT_EQ(ycPrefsSetValue("HomeLoc", "1077792 1057792 300 90 5 0"), 0);
    ClientFriends friends(YF_ONLINE | YF_SESSION | YF_FOLLOWS_USER);   // Bob hears of flights
    leaveWorld();
    ycGoHome();
    EXPECT_EQ(Calls(), "world|flight|");
    // Only the default home is put on the ground.
    EXPECT_EQ(friends.leaderPositions(), (std::vector<std::vector<float>>{{1077792, 1057792, 300, 0, 90, 5}}));
    ycStopNavigation();
    ycHomeClearPending();
    ycHomeArrived();
    EXPECT_EQ(Calls(), "");

    ycGoHome();
    Calls();
    arrive();
    ycHomeArrived();
    EXPECT_EQ(Calls(), std::string("norelocate|") + kPage);

    // Just inside the travel limit travels.
    ygCameraSetPosition(position, 1077792.0f - 11575.0f, 1057792.0f, 0);
    leaveWorld();
    ycGoHome();
    EXPECT_EQ(Calls(), "world|travel|");
}

TEST_F(HomeTest, NoHomePageShowsNothing)
{
    EXPECT_EQ(ycShowHomePage(), 1);
    ASSERT_EQ(ycPrefsSetValue("HomePage", ""), 0);
    EXPECT_EQ(ycShowHomePage(), 1);
    EXPECT_EQ(Calls(), "");
}

TEST_F(HomeTest, StartAtHomeWaitsForTheConnectionOrTheLogin)
{
    ASSERT_EQ(ycPrefsSetValue("HomePage", "http://home.example.test/"), 0);
    plClockSetManual(1, 5000);
    ycTimerInit();
    auto run = [](uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 250) {
            plClockAdvance(250);
            ycTimerRunCallbacks();
        }
    };
    const struct {
        const char *what, *pref;
        int conn;
        uint32_t quietMs, shownByMs;   // nothing shown during quietMs, shown by shownByMs more
    } cases[] = {
        {"off line", "TRUE", YC_CONN_OFFLINE, 0, 1000},
        {"off line, any case", "true", YC_CONN_OFFLINE, 0, 1000},
        {"down", "TRUE", YC_CONN_DOWN, 15000, 2000},
        {"up, login", "TRUE", YC_CONN_UP, 30000, 1000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Calls();
        ycCommState.loginState = 0;
        ycCommSetConnState(c.conn);
        ASSERT_EQ(ycPrefsSetValue("StartHomeLocation", c.pref), 0);
        ycStartAtHome();
        run(c.quietMs);
        EXPECT_EQ(Calls(), "");
        if (c.conn == YC_CONN_UP)
            ycCommState.loginState = 2;
        run(c.shownByMs);
        EXPECT_EQ(Calls(), std::string("norelocate|") + kPage);
        run(5000);   // the timer is gone
        EXPECT_EQ(Calls(), "");
    }
    for (const char *pref : {"FALSE", "yes"}) {
        ycCommSetConnState(YC_CONN_OFFLINE);
        ASSERT_EQ(ycPrefsSetValue("StartHomeLocation", pref), 0);
        ycStartAtHome();
        run(3000);
        EXPECT_EQ(Calls(), "") << pref;
    }
    ycTimerDestroy();
    plClockSetManual(0, 0);
}

TEST_F(HomeTest, SavingTheHomePage)
{
    char buf[256];
    ASSERT_EQ(ycPrefsSetValue("HomeLoc", "1 2 3 4 5 6"), 0);
    ycHomeSaveSettings(0, YC_HOME_KEEP, "www.example.test/home");
    EXPECT_STREQ(ycPrefsGetValue("HomeLoc", buf, sizeof buf), "1 2 3 4 5 6");
    EXPECT_STREQ(ycPrefsGetValue("StartHomeLocation", buf, sizeof buf), "FALSE");
    EXPECT_STREQ(ycPrefsGetValue("HomePage", buf, sizeof buf), "http://www.example.test/home");

    position->x = 10, position->y = 20, position->z = 30;
    position->heading = 45, position->pitch = -5, position->roll = 1;
    ycHomeSaveSettings(1, YC_HOME_SET_CURRENT, "");
    EXPECT_STREQ(ycPrefsGetValue("HomeLoc", buf, sizeof buf),
                 "10.000000 20.000000 30.000000 45.000000 -5.000000 1.000000");
    EXPECT_STREQ(ycPrefsGetValue("HomePage", buf, sizeof buf), "");
    EXPECT_STREQ(ycPrefsGetValue("StartHomeLocation", buf, sizeof buf), "TRUE");

    // In another scene: the world camera the scene manager kept as the user left the world.
    position->x = 7, position->y = 0, position->z = 0;
    position->heading = 0, position->pitch = 0, position->roll = 0;
    leaveWorld();
    position->x = 99;
    ycHomeSaveSettings(1, YC_HOME_SET_CURRENT, "https://x.test/");
    EXPECT_STREQ(ycPrefsGetValue("HomeLoc", buf, sizeof buf),
                 "7.000000 0.000000 0.000000 0.000000 0.000000 0.000000");
    EXPECT_STREQ(ycPrefsGetValue("HomePage", buf, sizeof buf), "https://x.test");   // as a typed address

    ycHomeSaveSettings(1, YC_HOME_USE_DEFAULT, "");
    EXPECT_STREQ(ycPrefsGetValue("HomeLoc", buf, sizeof buf),
                 "1057792.000000 1057792.000000 100.000000 0.000000 10.000000 0.000000");
}

} // namespace
