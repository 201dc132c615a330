// Home location and home page with recording movement and page services: travel or flight by the
// distance, the page on arrival and not after a stop, the start-at-home timer on the manual clock
// for each connection state, and storing the Home page's settings.
#include "client/ychome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/ycconfig.h"
#include "platform/kernel/plclock.h"
#include "platform/store/plstore.h"
#include "runtime/net/ycomm.h"
#include "runtime/ytimer.h"
#include "tests/client/yclient_support.h"

namespace {

struct Record {
    std::vector<std::string> calls;
    float to[3] = {}, toHeading = 0, toPitch = 0;
    int travelResult = 0;
    int worldShown = 1;
    ygCamera position = {}, world = {};
} R;

const ycHomeHooks_t kHooks = {
    [] { return R.worldShown; },
    [] { R.calls.push_back("world"); },
    [] { return &R.position; },
    [] { return &R.world; },
    [](float, float) { return 42.5f; },
    [](const float *, float, float, const float *to, float heading, float pitch) {
        R.calls.push_back("travel");
        for (int i = 0; i < 3; i++)
            R.to[i] = to[i];
        R.toHeading = heading;
        R.toPitch = pitch;
        return R.travelResult;
    },
    [](const ygCamera *, const ygCamera *to) {
        R.calls.push_back("flight");
        R.to[0] = to->x, R.to[1] = to->y, R.to[2] = to->z;
        return 0;
    },
    [] { R.calls.push_back("norelocate"); },
    [](const char *url) {
        R.calls.push_back(std::string("fetch ") + url);
        return 0;
    },
    [] {
        R.calls.push_back("viewer");
        return 0;
    },
    nullptr,   // the typed-address normalisation itself
    [] { return 1; },   // every movement set up runs until the terrain view reports its arrival
};

class HomeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plStoreSetUserDir(log.dir.file("user").c_str());
        R = Record();
        R.position.x = R.position.y = 1057792.0f;
        ycHomeSetHooks(&kHooks);
        ycHomeClearPending();
    }
    void TearDown() override
    {
        ycHomeSetHooks(nullptr);
        plStoreSetUserDir(nullptr);
        ycCommSetConnState(YC_CONN_DOWN);
        ycCommState.loginState = 0;
    }
    std::string Calls()
    {
        std::string s;
        for (const auto &c : R.calls)
            s += c + "|";
        R.calls.clear();
        return s;
    }
    ClientLog log;
};

const char *kPage = "fetch http://home.example.test/|viewer|";

TEST_F(HomeTest, NearbyHomeTravelsAndShowsThePageOnArrival)
{
    ASSERT_EQ(ycPrefsSetValue("HomePage", "http://home.example.test/"), 0);
    R.position.x += 1000.0f;
    ycGoHome();
    EXPECT_EQ(Calls(), "travel|");
    // The default home is placed on the ground there.
    EXPECT_FLOAT_EQ(R.to[0], 1057792.0f);
    EXPECT_FLOAT_EQ(R.to[1], 1057792.0f);
    EXPECT_FLOAT_EQ(R.to[2], 42.5f);
    EXPECT_FLOAT_EQ(R.toPitch, 10.0f);
    EXPECT_TRUE(ycHomePending());
    ycHomeArrived();
    EXPECT_EQ(Calls(), std::string("norelocate|") + kPage);
    ycHomeArrived();
    EXPECT_EQ(Calls(), "");

    // A travel that cannot start shows the page at once.
    R.travelResult = -1;
    ycGoHome();
    EXPECT_EQ(Calls(), std::string("travel|norelocate|") + kPage);
    EXPECT_FALSE(ycHomePending());
}

TEST_F(HomeTest, DistantHomeFliesAndAStopShowsNoPage)
{
    ASSERT_EQ(ycPrefsSetValue("HomePage", "http://home.example.test/"), 0);
    ASSERT_EQ(ycPrefsSetValue("HomeLoc", "1077792 1057792 300 90 5 0"), 0);
    R.worldShown = 0;
    ycGoHome();
    EXPECT_EQ(Calls(), "world|flight|");
    EXPECT_FLOAT_EQ(R.to[2], 300.0f);   // only the default home is put on the ground
    ycHomeClearPending();
    ycHomeArrived();
    EXPECT_EQ(Calls(), "");

    ycGoHome();
    Calls();
    ycHomeArrived();
    EXPECT_EQ(Calls(), std::string("norelocate|") + kPage);

    // Just inside the travel limit travels.
    R.position.x = 1077792.0f - 11575.0f;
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
        R.calls.clear();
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

    R.position = {};
    R.position.x = 10, R.position.y = 20, R.position.z = 30;
    R.position.heading = 45, R.position.pitch = -5, R.position.roll = 1;
    ycHomeSaveSettings(1, YC_HOME_SET_CURRENT, "");
    EXPECT_STREQ(ycPrefsGetValue("HomeLoc", buf, sizeof buf),
                 "10.000000 20.000000 30.000000 45.000000 -5.000000 1.000000");
    EXPECT_STREQ(ycPrefsGetValue("HomePage", buf, sizeof buf), "");
    EXPECT_STREQ(ycPrefsGetValue("StartHomeLocation", buf, sizeof buf), "TRUE");

    R.worldShown = 0;   // in another scene: the world camera the scene manager keeps
    R.world.x = 7;
    ycHomeSaveSettings(1, YC_HOME_SET_CURRENT, "https://x.test/");
    EXPECT_STREQ(ycPrefsGetValue("HomeLoc", buf, sizeof buf),
                 "7.000000 0.000000 0.000000 0.000000 0.000000 0.000000");
    EXPECT_STREQ(ycPrefsGetValue("HomePage", buf, sizeof buf), "https://x.test");   // as a typed address

    ycHomeSaveSettings(1, YC_HOME_USE_DEFAULT, "");
    EXPECT_STREQ(ycPrefsGetValue("HomeLoc", buf, sizeof buf),
                 "1057792.000000 1057792.000000 100.000000 0.000000 10.000000 0.000000");
}

} // namespace
