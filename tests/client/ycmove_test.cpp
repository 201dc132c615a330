// Movements over generated paths in a real world scene on level ground: the end-time search, stop, the view camera
// behind, travel pace, turns, endings and the page increment, flight phases and view changes, the
// jump, navigation requests and piloting.
#include "client/view/ycmove.h"
#include "client/web/ychome.h"
#include "client/shell/ycconfig.h"
#include "platform/store/plstore.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/hud/ycinterface.h"
#include "client/view/ycterrain.h"
#include "client/view/ycuser.h"
#include "client/web/ycweblib.h"
#include "building/build/ybmmode.h"
#include "client/shell/ydispatch.h"
#include "community/friends/yfriends.h"
#include "engine/content/ygelevation.h"
#include "platform/kernel/plpath.h"
#include "runtime/yfmgr.h"
#include "runtime/ypostoffice.h"
#include "runtime/ytimer.h"
#include "tests/client/yclient_support.h"
#include "world/ycscenemgr.h"
#include "world/ygobjdata.h"
#include "world/ymscene.h"

namespace {

constexpr float X0 = 1000000, Y0 = 1000000;

const uint8_t kNormal[6] = {10, 20, 30, 40, 50, 60};
ygObject_t *g_world;   // the real world scene, current in the scene manager
ygObject_t *g_chat;    // a chat room's scene (room 1); the scene manager releases it on the way back

// The current scene's sky (zenith and horizon colours) and setting it.
std::array<uint8_t, 6> Sky(void)
{
    std::array<uint8_t, 6> c;
    ymSceneGetSkyColors(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], g_world);
    return c;
}

void SetSky(const uint8_t c[6])
{
    ymSceneSetSkyColors(g_world, c[0], c[1], c[2], c[3], c[4], c[5]);
}
int g_returned, g_shown, g_progressAsked;
std::array<float, 3> g_descentFrom;   // where the camera stood when the scene manager's warp handed back
std::string g_fetched, g_events;

// The real surface under the current scene (ground, else what stands on it below startZ).
float Height(float x, float y, float startZ, int terrainOnly)
{
    return ymSceneGetHeight(ycSceneMgrCurrentScene(), x, y, startZ, terrainOnly);
}

// Whether the grid of the world scene covers (x, y): where the scene manager warped it.
bool GridCovers(ygObject_t *scene, float x, float y)
{
    float e[6];
    ymSceneGetGridExtent(e, scene);
    return e[0] <= x && x < e[3] && e[1] <= y && y < e[4];
}

int FetchUrl(const char *url, ...)
{
    g_fetched = url;
    return 0;
}

struct Move : ::testing::Test {
    ClientLog log;
    ManualClock clock;   // the wall clock the saved positions are stamped with
    LevelGround level{0};   // the world's ground at height 0
    bool cloudRig = false;  // the world comes from the scene manager's start with its cloud rig
    int pageViewMode = ycGetPageViewMode();

    void SetUp() override
    {
        ycTimerInit();
        yfFMInitialize();   // the panels' and the cloud rig's files
        g_world = ygCreateObject("scene(0)", YG_OBJ_SCENE);
        ycSceneMgrAddScene(g_world);
        ycSceneMgrSetCurrentScene(g_world);
        SetSky(kNormal);
        level.load(g_world, X0, Y0, YM_WORLD_ORIGIN);
        g_returned = g_shown = 0;
        g_progressAsked = 0;
        ycInterfaceReset();
        ybmMode.build = 0;
        g_fetched.clear();
        g_events.clear();
        ycPagePending = 0;
        ycSetPageViewMode(0);
        ycSetWarpMode(0);
        ycSetRelocateInPageView(0);
        ydAverageFrameTime = 0.04;
        // The scene manager's underwater effect looks through the user's real view camera.
        ycSceneMgrHooks_t sm = {};
        sm.positionCamera = [] { return ycUserData.positionCamera; };
        sm.viewCamera = [] { return ycUserData.viewCamera; };
        // Its cloud warp hands the flight back for the descent, as the program wires it.
        sm.descentSetup = [] {
            g_descentFrom = {Cam()->x, Cam()->y, Cam()->z};
            ycDescentSetup();
        };
        // The scene manager tells the interface when the world scene becomes the current one.
        sm.interfaceSetWorldScene = [](int world) {
            if (!world)
                return;
            g_returned++;
            g_events += ycIsNavigating() ? "world-while-moving|" : "world|";
        };
        ycSceneMgrSetHooks(&sm);
        ycSceneMgrResetUnderwater();
        // The page viewer library: the pages it is asked to fetch and to show.
        ycWebLibImports_t imp = {};
        imp.ywFetchUrl = FetchUrl;
        imp.ywShowPage = [] {
            g_shown++;
            return 0;
        };
        imp.ywGetProgress = [](void *) {
            g_progressAsked++;
            return 0;
        };
        ycWebLibSetImports(&imp);
        ycTerrainReset();
        ycUserHistoryClear();
        ycUserData.positionCamera = ygCameraCreate();
        ycUserData.viewCamera = ygCameraCreate();
        ycUserData.window.width = 800;
        ycUserData.window.height = 600;
        for (ygCamera *c : {ycUserData.viewCamera, ycUserData.positionCamera}) {
            ygCameraSetViewport(c, 800, 600);
            ygCameraSetLens(c, 65, 48.75f, 1, 10000);
        }
        ygCameraSetFogDistance(ycUserData.viewCamera, 3000, 9000);
        ygCameraSetFogColor(ycUserData.viewCamera, 102, 153, 204);
        Place(X0, Y0, 0, 0, 0);
    }
    void TearDown() override
    {
        ycStopNavigation();
        ycUserHistoryClear();
        ygCameraDestroy(ycUserData.positionCamera);
        ygCameraDestroy(ycUserData.viewCamera);
        ycUserData.positionCamera = ycUserData.viewCamera = nullptr;
        ycSceneMgrResetUnderwater();
        if (cloudRig) {
            ycSceneMgrDestroy();   // every loaded scene goes with it
            ypoDestroyPostOffice();   // its mailbox's post office, started by the start
        } else {
            ycSceneMgrSetCurrentScene(nullptr);
            if (g_chat && ycSceneMgrFindScene(YC_SCENE_CHAT + 1) == g_chat) {
                ycSceneMgrRemoveScene(g_chat);
                ygReleaseObject(g_chat);
            }
            ycSceneMgrRemoveScene(g_world);
            ygReleaseObject(g_world);
        }
        ycSceneMgrSetHooks(nullptr);
        g_world = g_chat = nullptr;
        ygObjectCacheReset();
        yfFMReset();
        ycTimerDestroy();
        ycWebLibSetImports(nullptr);
        ycInterfaceReset();
        std::free(ycNavRequest.url);
        ycNavRequest = {};
        ycPagePending = 0;
        ycSetPageViewMode(pageViewMode);
        ycSetWarpMode(0);
        ybmMode.build = 0;
    }
    // Times the real page viewer binding stepped the viewer aside since the last call (it logs each).
    int Minimized()
    {
        const std::string lines = log.lines(), call = "Called ycMinimizeDocViewer()";
        int n = 0;
        for (size_t at = lines.find(call); at != std::string::npos; at = lines.find(call, at + 1))
            n++;
        return n;
    }
    // Into chat room 1's scene, loaded anew, where the position camera stands (the scene manager
    // keeps the world camera there).
    static void EnterChat()
    {
        if (ycSceneMgrCurrentScene() == g_chat)
            return;
        g_chat = ygCreateObject("scene(65537)", YG_OBJ_SCENE);
        ycSceneMgrAddScene(g_chat);
        ygCamera *c = Cam();
        ycSceneMgrChangeScene("chat1", c->x, c->y, c->z, c->heading, c->pitch);
        ASSERT_EQ(ycSceneMgrCurrentScene(), g_chat);
    }
    // The world as the scene manager starts it, with the cloud rig its flights' warps show
    // (written to the updates folder), on the same level ground and under the same sky.
    void UseCloudRig()
    {
        if (cloudRig)
            return;
        std::string folder = plProgramDir() + "/updates";
        std::filesystem::create_directories(folder);
        ClientPanel(g_world, "rigmodel", {0, 0, 0, 2, 0, 0, 2, 0, 2, 0, 0, 2}, X0, Y0, 0);
        std::filesystem::copy_file(folder + "/m/rigmodel.y3c", folder + "/cloudrig.y3c");
        std::ofstream(folder + "/cloudrig.Y3M", std::ios::binary) << "MATERIAL stone { }\n";
        ycSceneMgrSetCurrentScene(nullptr);
        ycSceneMgrRemoveScene(g_world);
        ygReleaseObject(g_world);
        ASSERT_EQ(ycSceneMgrInit(), 0);
        cloudRig = true;
        g_world = ycSceneMgrCurrentScene();
        SetSky(kNormal);
        level.load(g_world, X0, Y0, 0);   // a world from 0: the flights near its corner stay inside
    }
    static ygCamera *Cam() { return ycUserData.positionCamera; }
    static int Nav() { return ycInterfaceNavigationEnabled(); }
    static ygCamera *View() { return ycUserData.viewCamera; }
    static void Place(float x, float y, float z, float heading, float pitch)
    {
        ygCameraSetPosition(Cam(), x, y, z);
        ygCameraSetOrientation(Cam(), heading, pitch, 0);
    }
    // Runs movement frames until none runs (or the bound); the frames run.
    static int Run(int bound = 2000)
    {
        int n = 0;
        while (ycIsNavigating() && n < bound) {
            ycContinueNavigation(0.04f);
            n++;
        }
        return n;
    }
    // Frames spent in the current flight phase.
    static int RunPhase(uint32_t phase)
    {
        int n = 0;
        while (ycMoveGetState().flightPhase == phase && n < 2000) {
            ycContinueNavigation(0.04f);
            n++;
        }
        return n;
    }
    static float Dist(float x, float y) { return std::hypot(Cam()->x - x, Cam()->y - y); }
};

// A straight path of kind 1 through (x0, 0) at time 0 and (x1, 0) at time t1.
ygPath_t *Line(float x0, float x1, float t1)
{
    ygPath_t *p = ygNewPath();
    p->kind = 1;
    for (float t : {0.0f, t1}) {
        ygPathPoint_t *pt = (ygPathPoint_t *)std::malloc(sizeof *pt);
        *pt = {t == 0 ? x0 : x1, 0, 0, t};
        p->points = listAppend(pt, p->points);
    }
    return p;
}

TEST_F(Move, EndTimeStopsCloseOrBehindElseRunsOutAtOne)
{
    ygPath_t *p = Line(0, 2000, 2.0f);   // x = 1000 t
    struct {
        float finalX, finalY, heading, want;
    } cases[] = {
        {800.2f, 0, 0, 0.8f},     // within 0.5 at the first sample
        {900, 0, 0, 0.9f},        // reached on the way
        {500, 0, 0, 0.8f},        // already behind the point at 0.8
        {1e6f, 0, 0, 1.0f},       // never reached, never passed
        {1500, 10, 0, 1.5005f},   // passes 10 units aside: behind just past abeam
    };
    for (const auto &c : cases) {
        float fp[3] = {c.finalX, c.finalY, 0};
        EXPECT_NEAR(ycMoveEndTime(p, fp, c.heading), c.want, 2e-3f) << c.finalX;
    }
    log.lines();
    float far[3] = {1e6f, 0, 0};
    ycMoveEndTime(p, far, 0);
    std::string lines = log.lines();
    size_t n = 0;
    for (size_t at = 0; (at = lines.find("RealEndTime", at)) != std::string::npos; at++)
        n++;
    EXPECT_EQ(n, 2400u);
    ygFreePath(p);
}

TEST_F(Move, TravelPaceFromTheFrameInterval)
{
    struct {
        float distance;
        double interval;
        float increment;
        int frames;
    } cases[] = {
        {1000, 0.04, 0.04f / 2.7962f, 70},
        {100, 0.04, 0.025f, 40},
        {1000, 0.0, 0.003f, 334},
    };
    for (const auto &c : cases) {
        Place(X0, Y0, 0, 0, 0);
        ydAverageFrameTime = c.interval;
        float target[3] = {X0 + c.distance, Y0, 0};
        ASSERT_EQ(ygTravelSetup(Cam(), target, nullptr, 0.01f, 0), 1);
        ycMoveState_t s = ycMoveGetState();
        EXPECT_NEAR(s.increment / s.realEnd, c.increment, 1e-4f) << c.distance;
        EXPECT_EQ(Nav(), 0);
        int frames = Run();
        EXPECT_NEAR(frames, c.frames, 3) << c.distance;
        EXPECT_EQ(Nav(), 1);
        EXPECT_NEAR(Dist(target[0], target[1]), 0.01f, 0.05f);
    }
}

TEST_F(Move, TravelTurnFractionsAndEndings)
{
    // Start facing 90 on a way heading 0, ending on 350: a 90-degree start turn capped at half the
    // travel, a 10-degree final turn starting at 1 - 10/30 x i x 20.
    float from[3] = {X0, Y0, 0}, to[3] = {X0 + 1000, Y0, 0};
    ASSERT_EQ(ygTravelBetween(from, 90, 0, to, 350, 0), 1);
    EXPECT_EQ(Nav(), 1) << "a travel between two places leaves the controls enabled";
    ycMoveState_t s = ycMoveGetState();
    EXPECT_FLOAT_EQ(s.startTurn, 90);
    EXPECT_FLOAT_EQ(s.finalTurn, 10);
    EXPECT_FLOAT_EQ(s.startTurnEnd, 0.5f);
    EXPECT_NEAR(s.finalTurnStart, 1 - 10.0f / 30 * s.increment * 20, 1e-6f);
    if (std::fabs(s.realEnd - 1) < 0.01f) {
        EXPECT_NEAR(s.finalTurnStart, 0.905f, 0.003f);
    }
    for (int n = 0; ycIsNavigating() && n < 2000; n++) {
        ycContinueNavigation(0.04f);
        ASSERT_EQ(Nav(), 1);
    }
    EXPECT_NEAR(Cam()->heading, 350, 1e-3f);

    // Stand-off 0 with heading 270: arrives from the +y side running toward -y.
    Place(X0, Y0, 0, 0, 0);
    float target[3] = {X0 + 2000, Y0, 0};
    ASSERT_EQ(ygTravelSetup(Cam(), target, nullptr, 0, 270), 1);
    float lastY = 0, lastX = 0;
    while (ycIsNavigating()) {
        lastX = Cam()->x;
        lastY = Cam()->y;
        ycContinueNavigation(0.04f);
    }
    EXPECT_GT(lastY, Y0);
    EXPECT_NEAR(lastX, X0 + 2000, 50);
    EXPECT_NEAR(Dist(target[0], target[1]), 0, 0.01f);
    EXPECT_FLOAT_EQ(Cam()->heading, 270);

    // Stand-off 0.01: stops that short, facing the way, at pitch 10.
    Place(1024, 1024, 0, 45, -20);
    float north[3] = {1024, 1024 + 500, 0};
    ASSERT_EQ(ygTravelSetup(Cam(), north, nullptr, 0.01f, 0), 1);
    Run();
    EXPECT_NEAR(Dist(north[0], north[1]), 0.01f, 1e-3f);
    EXPECT_NEAR(Cam()->heading, 90, 1e-3f);
    EXPECT_NEAR(Cam()->pitch, 10, 1e-3f);
}

TEST_F(Move, TravelRidesOnAnActorsTopAndGlidesDown)
{
    // A flat roof 34 up: the path runs about 33 high there, within the camera's height + 3.
    const float boxTop = 34, boxX0 = X0 + 420, boxX1 = X0 + 560;
    ASSERT_NE(ClientPanel(g_world, "roof", {0, -50, 0, 140, -50, 0, 140, 50, 0, 0, 50, 0}, boxX0, Y0, boxTop),
              nullptr);
    float target[3] = {X0 + 1000, Y0, 0};
    ASSERT_EQ(ygTravelSetup(Cam(), target, nullptr, 0.01f, 0), 1);
    int onTop = 0;
    float worst = 0;
    while (ycIsNavigating()) {
        ycContinueNavigation(0.04f);
        if (Cam()->x > boxX0 && Cam()->x < boxX1) {
            EXPECT_GE(Cam()->z, boxTop - 1e-3f);
            onTop += std::fabs(Cam()->z - boxTop) < 1e-3f;
        }
        float g = Height(Cam()->x, Cam()->y, Cam()->z + 3, 0);
        if (Cam()->z - g < 84)
            worst = std::fmax(worst, (Cam()->z - g) - Dist(target[0], target[1]));
    }
    EXPECT_GT(onTop, 0);
    EXPECT_LE(worst, 0.02f) << "near the ground the camera glides in no steeper than 45 degrees";
}

TEST_F(Move, PageIncrementFollowsTheLoadAndStaysAfterThePageShows)
{
    // The page viewer binding's pace (0.025: the library reports no progress, but is asked).
    ycPagePending = 1;
    float target[3] = {X0 + 1000, Y0, 0};
    ASSERT_EQ(ygTravelSetup(Cam(), target, nullptr, 0.01f, 0), 1);
    ycMoveState_t s = ycMoveGetState();
    EXPECT_NEAR(s.increment, s.realEnd * 0.025f, 1e-6f);
    EXPECT_EQ(g_progressAsked, 1);
    for (int frame = 2; frame <= 3; frame++) {
        float before = g_TravelTime;
        ycContinueNavigation(0.04f);
        EXPECT_NEAR(g_TravelTime - before, 0.025f, 1e-6f) << "taken anew each frame, not times R";
        EXPECT_EQ(g_progressAsked, frame);
    }
    ycPagePending = 0;   // the page was shown by someone else
    float before = g_TravelTime;
    ycContinueNavigation(0.04f);
    EXPECT_NEAR(g_TravelTime - before, 0.025f, 1e-6f);
    EXPECT_EQ(g_progressAsked, 3) << "the viewer is no longer asked once its page shows";
}

TEST_F(Move, SecondBackPressStopsTheTravelAndStartsTheNext)
{
    float from[3] = {X0, Y0, 0}, a[3] = {X0 + 1000, Y0, 0}, b[3] = {X0, Y0 + 1000, 0};
    ycInterfaceEnableNavigation(0);
    ASSERT_EQ(ygTravelBetween(from, 0, 0, a, 0, 0), 1);
    EXPECT_EQ(Nav(), 0) << "with nothing running there was no stop to enable the controls";
    for (int i = 0; i < 10; i++)
        ycContinueNavigation(0.04f);
    float here[3] = {Cam()->x, Cam()->y, Cam()->z};
    ASSERT_EQ(ygTravelBetween(here, Cam()->heading, 0, b, 90, 0), 1);
    EXPECT_EQ(g_TravelTime, 0);
    EXPECT_EQ(Nav(), 1) << "the stop of the first travel enabled the controls";
    for (int n = 0; ycIsNavigating() && n < 2000; n++) {
        ycContinueNavigation(0.04f);
        ASSERT_EQ(Nav(), 1) << "a travel between two places leaves them enabled";
    }
    EXPECT_NEAR(Dist(b[0], b[1]), 0.01f, 0.05f);
    // Too short a way: no path.
    EXPECT_EQ(ygTravelBetween(b, 0, 0, b, 0, 0), 0);
    EXPECT_NE(log.lines().find("ygTravelBetween: ?failed to generate travel path..."), std::string::npos);
}

TEST_F(Move, SecondBackDuringABackTravelKeepsTheHistoryWhole)
{
    // A, B and C 1000 units apart; the user stands at C, the newest.
    for (float dx : {0.0f, 1000.0f, 2000.0f}) {
        Place(X0 + dx, Y0, 0, 0, 10);
        ASSERT_EQ(ycUserSavePosition(&ycUserData, 1000), 0);
    }
    ASSERT_EQ(ycUserHistoryCount(), 3);
    ycUserGoBack(&ycUserData);
    for (int i = 0; i < 10; i++)
        ycContinueNavigation(0.04f);
    ASSERT_TRUE(ycIsNavigating());
    ASSERT_GT(Dist(X0 + 2000, Y0), 1.0f) << "half-way to B";
    ycUserGoBack(&ycUserData);   // on toward A
    EXPECT_EQ(ycUserHistoryCount(), 3);
    EXPECT_EQ(ycUserHistoryCursor(), 2);
    Run();
    EXPECT_NEAR(Dist(X0, Y0), 0.01f, 0.05f);
    EXPECT_FALSE(ycUserHistoryMoving());
    ASSERT_EQ(ycUserHistoryCount(), 3);
    EXPECT_EQ(ycUserHistoryAt(0)->x, X0 + 2000);
    EXPECT_EQ(ycUserHistoryAt(1)->x, X0 + 1000);
    EXPECT_EQ(ycUserHistoryAt(2)->x, X0);
    EXPECT_EQ(ycUserHistoryCursor(), 2);
    // Forward is still there.
    ycUserGoForward(&ycUserData);
    EXPECT_EQ(ycUserHistoryCursor(), 1);
    EXPECT_TRUE(ycIsNavigating());
}

TEST_F(Move, StopWithoutAFlightLeavesTheViewAlone)
{
    ycInterfaceEnableNavigation(0);
    ycStopNavigation();
    EXPECT_EQ(Nav(), 1) << "stop with nothing running re-enables the controls";
    float target[3] = {X0 + 1000, Y0, 0};
    ASSERT_EQ(ygTravelSetup(Cam(), target, nullptr, 0.01f, 0), 1);
    for (int i = 0; i < 5; i++)
        ycContinueNavigation(0.04f);
    float x = Cam()->x, y = Cam()->y;
    ycStopNavigation();
    EXPECT_FALSE(ycIsNavigating());
    EXPECT_EQ(Nav(), 1);
    EXPECT_EQ(Cam()->x, x);
    EXPECT_EQ(Cam()->y, y);
    EXPECT_EQ(View()->farDist, 10000);
    EXPECT_EQ(View()->fogStart, 3000);
    EXPECT_EQ(std::memcmp(Sky().data(), kNormal, 6), 0);
}

TEST_F(Move, StoppingAFlightPutsTheViewBackAndStepsOffTheAnchor)
{
    // Ascent: fog, sky and far back, pitch 10, and the camera pushed to 405 units from the anchor.
    float ax, ay;
    ycGetCellAnchor(X0, Y0, &ax, &ay);
    Place(ax + 100, ay, 0, 0, 0);
    float target[3] = {ax + 50000, ay, 0};
    ycFlightSetup(Cam(), target, 0, 0, -180);
    ASSERT_EQ(ycMoveGetState().flightPhase, 1u);
    EXPECT_EQ(Nav(), 0);
    EXPECT_EQ(Minimized(), 1);
    for (int i = 0; i < 70; i++)
        ycContinueNavigation(0.04f);
    EXPECT_NE(std::memcmp(Sky().data(), kNormal, 6), 0);
    EXPECT_LT(View()->farDist, 10000);
    float x = Cam()->x, y = Cam()->y, z = Cam()->z;
    float d = std::hypot(x - ax, y - ay);
    ycStopNavigation();
    EXPECT_EQ(ycMoveGetState().flightPhase, 0u);
    EXPECT_EQ(std::memcmp(Sky().data(), kNormal, 6), 0);
    EXPECT_EQ(View()->farDist, 10000);
    EXPECT_EQ(View()->fogStart, 3000);
    EXPECT_EQ(View()->fogEnd, 9000);
    EXPECT_NEAR(View()->fogBlue, 204 / 255.0f, 1e-3f);
    EXPECT_FLOAT_EQ(Cam()->pitch, 10);
    if (d < 400) {
        EXPECT_NEAR(Dist(ax, ay), 405, 0.05f);
        EXPECT_FLOAT_EQ(Cam()->z, z);
    }

    // Stopped right away, 100 units from the anchor: 305 further away.
    Place(ax + 100, ay, 0, 0, 0);
    ycFlightSetup(Cam(), target, 0, 0, -180);
    ycStopNavigation();
    EXPECT_NEAR(Cam()->x, ax + 405, 0.05f);
    EXPECT_FLOAT_EQ(Cam()->y, ay);
}

TEST_F(Move, StopDuringHoldingEndsTheWarpWithTheFlightsSky)
{
    UseCloudRig();
    float target[3] = {X0 + 50000, Y0, 0};
    ycFlightSetup(Cam(), target, 0, 0, -180);
    RunPhase(1);
    ASSERT_EQ(ycMoveGetState().flightPhase, 2u);
    EXPECT_EQ(ycSceneMgrGetCloudWarpState(), 1);
    for (int i = 0; i < 5; i++)   // the scene manager's warp whitens the sky
        ycSceneMgrUpdate(0.04f);
    ASSERT_NE(std::memcmp(Sky().data(), kNormal, 6), 0);
    ycContinueNavigation(0.04f);
    EXPECT_NE(log.lines().find("ycContinueFlying: HOLDING PATTERN PHASE"), std::string::npos);
    ycStopNavigation();
    EXPECT_EQ(ycSceneMgrGetCloudWarpState(), 0);
    EXPECT_EQ(std::memcmp(Sky().data(), kNormal, 6), 0) << "the flight's saved sky, not the warp's white";
}

TEST_F(Move, UnderwaterSavesAndRestoresTheNormalSky)
{
    // The effect is on and the view under water: the scene shows the underwater sky, the normal
    // one is kept aside.
    ycSceneMgrSetUnderwaterEffect(1);
    ycSceneMgrEnterUnderwater();
    ASSERT_EQ(ycSceneMgrUnderwaterApplied(), 1);
    ASSERT_NE(std::memcmp(Sky().data(), kNormal, 6), 0);
    float target[3] = {X0 + 50000, Y0, 0};
    ycFlightSetup(Cam(), target, 0, 0, -180);
    EXPECT_EQ(ycSceneMgrGetUnderwaterEffect(), 1) << "the set-up reads the normal sky with the effect off, then puts it back";
    for (int i = 0; i < 40; i++)
        ycContinueNavigation(0.04f);
    ycStopNavigation();
    EXPECT_EQ(ycSceneMgrGetUnderwaterEffect(), 1) << "the stop turns it back on";
    EXPECT_EQ(ycSceneMgrUnderwaterApplied(), 0) << "the view is above any water now";
    EXPECT_EQ(std::memcmp(Sky().data(), kNormal, 6), 0) << "the normal sky came back, not the underwater one";
}

TEST_F(Move, FlightPhasesFramesAndEndings)
{
    struct {
        float standOff, heading, pitch;
        int rig;
        float endPitch, endHeading;
    } cases[] = {
        {0, 90, 30, 0, 30, 90},    // without a cloud rig the flight comes down by itself
        {0, 90, -180, 1, 10, 90},  // the scene manager's world with its rig from here on
        {7, 0, -180, 1, 10, -1},   // facing the target: the way's heading
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.standOff + c.rig * 100);
        if (c.rig)
            UseCloudRig();
        Place(1024, 1024, 0, 0, 0);
        float target[3] = {1024 + 40000, 1024 + 30000, 0};
        EXPECT_EQ(ycFlightSetup(Cam(), target, c.standOff, c.heading, c.pitch), 0);
        ycMoveState_t s = ycMoveGetState();
        EXPECT_NEAR(s.realEnd, 1.0f, 0.02f);
        EXPECT_NE(log.lines().find("s_SetRealOnePointZeroPointOnPath CLOSE ENOUGH"), std::string::npos);
        int ascent = RunPhase(1);
        EXPECT_NEAR(ascent, 79, 1);
        if (c.rig) {
            EXPECT_EQ(ycMoveGetState().flightPhase, 2u);
            ycContinueNavigation(0.04f);
            EXPECT_EQ(ycMoveGetState().flightPhase, 2u) << "holds while the warp runs";
            // The scene manager's warp runs its frames, moves the world and the camera over the
            // target at the height reached and hands the flight back for the descent.
            const float reached = Cam()->z;
            for (int n = 0; n < 500; n++) {
                ycSceneMgrUpdate(0.04f);
                if (ycMoveGetState().flightPhase != 2)
                    break;
                ycContinueNavigation(0.04f);
            }
            EXPECT_EQ(ycSceneMgrGetCloudWarpState(), 0);
            EXPECT_TRUE(GridCovers(g_world, target[0], target[1]));
            EXPECT_FLOAT_EQ(g_descentFrom[0], target[0]);
            EXPECT_FLOAT_EQ(g_descentFrom[1], target[1]);
            EXPECT_FLOAT_EQ(g_descentFrom[2], reached);
        } else {
            RunPhase(2);
        }
        ASSERT_EQ(ycMoveGetState().flightPhase, 3u);
        EXPECT_NEAR(ycMoveGetState().increment, 0.009f, 2e-4f);
        int descent = 0;
        float steepest = -1e9f;
        while (ycMoveGetState().flightPhase == 3 && descent < 1000) {
            ycContinueNavigation(0.04f);
            descent++;
            ycMoveState_t m = ycMoveGetState();
            float d = std::hypot(Cam()->x - m.finalPoint[0], Cam()->y - m.finalPoint[1]);
            steepest = std::fmax(steepest, Cam()->z - d);
        }
        EXPECT_NEAR(descent, 112, 2);
        EXPECT_LE(steepest, 0.01f) << "never higher above the surface than the way still to go";
        EXPECT_FALSE(ycIsNavigating());
        EXPECT_EQ(Nav(), 1);
        EXPECT_NEAR(Cam()->pitch, c.endPitch, 1e-3f);
        float toTarget = std::hypot(Cam()->x - target[0], Cam()->y - target[1]);
        EXPECT_NEAR(toTarget, c.standOff, 0.05f);
        if (c.endHeading >= 0) {
            EXPECT_NEAR(Cam()->heading, c.endHeading, 1e-3f);
        } else {
            float facing = std::atan2(target[1] - Cam()->y, target[0] - Cam()->x) * 180 / 3.14159265f;
            EXPECT_NEAR(std::fmod(Cam()->heading - facing + 720, 360), 0, 0.05f);
            EXPECT_EQ(ycMoveGetState().finalTurn, 0);
        }
        EXPECT_EQ(std::memcmp(Sky().data(), kNormal, 6), 0);
        EXPECT_EQ(View()->farDist, 10000);
    }
}

TEST_F(Move, WarpModeJumpsShortOfTheTarget)
{
    ycSetWarpMode(1);
    Place(X0, Y0, 0, 0, 0);
    float target[3] = {X0 + 50000, Y0, 0};
    ycFlightSetup(Cam(), target, 100, 0, -180);
    EXPECT_FALSE(ycIsNavigating());
    EXPECT_TRUE(GridCovers(g_world, target[0], target[1])) << "the scene manager warped the world there";
    EXPECT_NEAR(Cam()->x, target[0] - 100, 0.05f);
    EXPECT_NEAR(Cam()->y, Y0, 0.05f);
    EXPECT_NEAR(Cam()->heading, 0, 1e-3f);
    EXPECT_NEAR(Cam()->pitch, 10, 1e-3f);
    EXPECT_EQ(Nav(), 1) << "a jump never takes the controls away";
    // No page waits: no viewer comes up to take the keyboard from the view.
    EXPECT_EQ(g_shown, 0);
    // One that waits is shown on landing.
    ycPagePending = 1;
    ycFlightSetup(Cam(), target, 100, 0, -180);
    EXPECT_EQ(g_shown, 1);
}

// A jump faces the target from wherever it lands, and the heading stays a compass angle in
// [0, 360): coming from the north (the map view's stand-off of 0.01) it faces south, 270, and an
// arrival heading asked below 0 or from 360 up is brought round too.
TEST_F(Move, WarpModeJumpKeepsTheHeadingInZeroTo360)
{
    ycSetWarpMode(1);
    struct Case {
        float fromDy, standOff, heading, want;
    } cases[] = {
        {50000, 0.01f, 0, 270},   // from the north: atan2 gives -90
        {-50000, 0.01f, 0, 90},
        {0, 0, -124.2f, 235.8f},
        {0, 0, 360, 0},
        {0, 0, 725, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.want);
        Place(X0 + 50000, Y0 + c.fromDy, 0, 0, 0);
        float target[3] = {X0 + 50000, Y0, 0};
        ycFlightSetup(Cam(), target, c.standOff, c.heading, -180);
        EXPECT_FALSE(ycIsNavigating());
        EXPECT_GE(Cam()->heading, 0.0f);
        EXPECT_LT(Cam()->heading, 360.0f);
        EXPECT_NEAR(Cam()->heading, c.want, 0.05f);
    }
}

// Going home through the real travel, flight and jump: the home page shows on arrival and not
// after a stop; the warp-mode jump has arrived when the set-up returns, so the page shows at once.
static std::string g_pages;   // fetched by the page viewer

static int FetchPage(const char *url, ...)
{
    g_pages += std::string(url) + "|";
    return 0;
}

TEST_F(Move, GoingHomeShowsThePageOnArrivalOnly)
{
    plStoreSetUserDir(log.dir.file("user").c_str());
    std::string &pages = g_pages;
    pages.clear();
    ygCamera *kept = ycUserData.positionCamera;
    ycUserData.positionCamera = Cam();
    ycWebLibImports_t imp = {};
    imp.ywFetchUrl = FetchPage;
    ycWebLibSetImports(&imp);
    ASSERT_EQ(ycPrefsSetValue("HomePage", "http://home.example.test/"), 0);
    ASSERT_EQ(ycPrefsSetValue("HomeLoc", "1001000 1000000 0 90 10 0"), 0);

    ycGoHome();
    EXPECT_TRUE(ycIsNavigating());
    EXPECT_TRUE(ycHomePending());
    ycStopNavigation();
    EXPECT_FALSE(ycHomePending());
    ycHomeArrived();
    EXPECT_EQ(pages, "");

    ycGoHome();
    ASSERT_TRUE(ycIsNavigating());
    Run();
    EXPECT_FALSE(ycIsNavigating());
    EXPECT_LT(Dist(X0 + 1000, Y0), 1.0f);
    EXPECT_EQ(pages, "");   // the terrain view reports the arrival
    ycHomeArrived();
    EXPECT_EQ(pages, "http://home.example.test/|");

    // Far away in warp mode: the jump lands at home and the page shows without a later movement.
    pages.clear();
    ycSetWarpMode(1);
    ASSERT_EQ(ycPrefsSetValue("HomeLoc", "1050000 1000000 0 90 10 0"), 0);
    ycGoHome();
    EXPECT_FALSE(ycIsNavigating());
    EXPECT_FALSE(ycHomePending());
    EXPECT_TRUE(GridCovers(g_world, 1050000.0f, Y0));
    EXPECT_LT(Dist(1050000.0f, Y0), 1.0f);
    EXPECT_EQ(pages, "http://home.example.test/|");

    // Without warp mode the same home is a flight; the page waits for its end.
    pages.clear();
    Place(X0, Y0, 0, 0, 0);
    ycSetWarpMode(0);
    ycGoHome();
    EXPECT_TRUE(ycIsFlying());
    EXPECT_EQ(pages, "");
    ycWebLibSetImports(nullptr);
    ycUserData.positionCamera = kept;
    ycHomeClearPending();
    plStoreSetUserDir(nullptr);
}

TEST_F(Move, BarredMovesDoNothingAfterTheStop)
{
    ClientFriends friends(YF_ONLINE | YF_SESSION | YF_FOLLOWS_USER);   // Bob hears of flights
    float far[3] = {X0 + 50000, Y0, 0};
    ycFlightSetup(Cam(), far, 0, 0, -180);
    ASSERT_TRUE(ycIsFlying());
    std::vector<std::vector<float>> sent = friends.leaderPositions();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], X0 + 50000);
    EXPECT_EQ(sent[0][1], Y0);
    ycStopNavigation();

    float target[3] = {X0 + 1000, Y0, 0};
    ASSERT_EQ(ygTravelSetup(Cam(), target, nullptr, 0.01f, 0), 1);
    ybmMode.build = 1;   // build mode bars moves as the Leasing Manager does
    EXPECT_EQ(ygTravelSetup(Cam(), target, nullptr, 0.01f, 0), 0);
    EXPECT_FALSE(ycIsNavigating());
    ycFlightSetup(Cam(), far, 0, 0, -180);
    EXPECT_FALSE(ycIsFlying());
    EXPECT_TRUE(friends.leaderPositions().empty()) << "a barred flight is no leader's flight";
}

TEST_F(Move, ViewCameraBehindStaysAboveARisingSlope)
{
    ycTerrainSetPerspective(1);
    // A ramp rising toward -x from the user's feet: 30 units behind (heading 0) its top stands
    // 2.1 up, the view camera 4 above that rather than above the user.
    ygObject_t *ramp = ClientPanel(g_world, "ramp", {0, -10, 0, -40, -10, 2.8f, -40, 10, 2.8f, 0, 10, 0}, X0, Y0, 0);
    ASSERT_NE(ramp, nullptr);
    const float behind = Height(X0 - 30, Y0, 3, 0);
    ASSERT_NEAR(behind, 2.1f, 1e-3f);
    Place(X0, Y0, 0, 0, 0);
    ycPlaceViewCameraBehind();
    EXPECT_NEAR(View()->x, X0 - 30, 1e-2f);
    EXPECT_NEAR(View()->z, behind + 4, 1e-3f);
    ymSceneRemoveActor(g_world, ramp);
    Place(X0, Y0, 12, 0, 0);
    ycPlaceViewCameraBehind();
    EXPECT_NEAR(View()->z, 16, 1e-3f);
    EXPECT_FLOAT_EQ(View()->pitch, 0);
    ycTerrainSetPerspective(0);
}

struct NavCase {
    int mode;
    const char *url;
    float dx;
    bool flies, travels, site, fetched;
    int minimized;
    bool shown = false;   // the viewer shows its page now
};

TEST_F(Move, NavigationRequestModes)
{
    const NavCase cases[] = {
        {3, nullptr, 11575.2958984375f, false, true, false, false, 0},
        {3, nullptr, 11576.0f, true, false, false, false, 1},   // a flight steps aside from the viewer
        {1, nullptr, 1000, false, false, false, false, 0},
        {2, nullptr, 1000, false, false, false, false, 0},
        {4, nullptr, 1000, false, false, false, false, 0},
        {2, "http://a.example/", 1000, false, false, false, true, 0, true},
        // Going to a site travels there; its page is fetched (mode 4 has it pending already) and
        // shows on arrival: at once when the site is next to the user.
        {1, "http://a.example/", 1000, false, true, true, true, 0},
        {4, "http://a.example/", 1000, false, true, true, false, 1},
        {4, "http://a.example/", 50, false, false, true, false, 0, true},
    };
    for (const auto &c : cases) {
        ycStopNavigation();
        Place(1024, 1024, 0, 0, 0);
        EnterChat();
        g_returned = 0;
        log.lines();
        g_fetched.clear();
        ycPagePending = 0;
        ycNavRequest = {};
        ycNavRequest.mode = c.mode;
        ycNavRequest.url = c.url ? strdup(c.url) : nullptr;
        ycNavRequest.x = 1024 + c.dx;
        ycNavRequest.y = 1024;
        ycNavRequest.standOff = 0;
        ycNavRequest.heading = 0;
        ASSERT_TRUE(ycNavPending());
        ycProcessNavRequest();
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.dx));
        EXPECT_FALSE(ycNavPending());
        EXPECT_EQ(ycNavRequest.url, nullptr);
        EXPECT_EQ(ycNavRequest.heading, -1);
        EXPECT_EQ(ycIsFlying(), c.flies);
        EXPECT_EQ(ycIsNavigating() && !ycIsFlying(), c.travels);
        EXPECT_EQ(!g_fetched.empty(), c.fetched);
        EXPECT_EQ(g_shown > 0, c.shown);
        g_shown = 0;
        EXPECT_EQ(Minimized(), c.minimized);
        const bool back = !(c.mode == 2 || (c.mode != 3 && !c.url));
        EXPECT_EQ(g_returned, back ? 1 : 0);
        EXPECT_EQ(ycSceneMgrCurrentScene(), back ? g_world : g_chat);
        if (c.mode == 4 && c.url) {
            EXPECT_EQ(ycPagePending, c.shown ? 0 : 1);
        }
        if (c.site) {
            // Going to the site travels there (no site object: to the ground at the target); next to
            // it the user stays where they are.
            EXPECT_FLOAT_EQ(c.travels ? ycMoveGetState().finalPoint[0] : Cam()->x, c.travels ? 1024 + c.dx : 1024);
        }
    }
    // The way back to the world comes before the move starts.
    ycStopNavigation();
    Place(1024, 1024, 0, 0, 0);
    EnterChat();
    g_events.clear();
    ycNavRequest = {};
    ycNavRequest.mode = 3;
    ycNavRequest.x = X0 + 500;
    ycNavRequest.y = Y0;
    ycProcessNavRequest();
    EXPECT_EQ(g_events, "world|");
    EXPECT_TRUE(ycIsNavigating());
}

TEST_F(Move, PilotingSteps)
{
    auto pilot = [](double tx, double ty, float heading, float pitch, float cruise) {
        ycPilot_t *p = new ycPilot_t{};
        p->targetX = tx;
        p->targetY = ty;
        p->finalHeading = heading;
        p->finalPitch = pitch;
        p->cruiseHeight = cruise;
        ycSetPilot(p);
    };
    // 17 units away: lands on the target in one frame; the final turn of 3 degrees takes one
    // 1-degree frame, then the heading is set exactly and piloting ends.
    Place(X0, Y0, 5, 0, 0);
    pilot(X0 + 17, Y0, 3, 0, 100);
    ASSERT_TRUE(ycIsPiloting());
    ycContinueNavigation(0.04f);
    EXPECT_FLOAT_EQ(Cam()->x, X0 + 17);
    EXPECT_FLOAT_EQ(Cam()->z, 0);
    ycContinueNavigation(0.04f);
    EXPECT_NEAR(Cam()->heading, 1, 1e-4f);
    ycContinueNavigation(0.04f);
    EXPECT_NEAR(Cam()->heading, 3, 1e-4f);
    EXPECT_FALSE(ycIsNavigating());
    EXPECT_EQ(Nav(), 1);

    // Far off and 20 above the ground with a cruise height of 100: the pitch climbs a degree a
    // frame until within 2 of 10, stepping 17.8816 units.
    Place(X0, Y0, 20, 0, 0);
    pilot(X0 + 100000, Y0, 0, 0, 100);
    for (int i = 1; i <= 12; i++) {
        float x = Cam()->x;
        ycContinueNavigation(0.04f);
        EXPECT_FLOAT_EQ(Cam()->pitch, (float)std::min(i, 8)) << i;
        EXPECT_NEAR(std::hypot(Cam()->x - x, 0.0f), 17.8816f * std::cos(Cam()->pitch * 3.14159265f / 180), 0.05f);
    }
    ycStopNavigation();

    // A wall 500 ahead, 40 wide across the way: the probes 10 and 20 pixels to either side still
    // hit it (about 16 units off at that distance), the one 30 to the left (about 24) is free and
    // the step swerves by 6 degrees.
    ygObject_t *wall = ClientPanel(g_world, "wall", {0, -20, -200, 0, 20, -200, 0, 20, 200, 0, -20, 200}, X0 + 500, Y0, 200);
    ASSERT_NE(wall, nullptr);
    Place(X0, Y0, 200, 0, 0);
    pilot(X0 + 100000, Y0, 0, 0, 100);
    ycContinueNavigation(0.04f);
    EXPECT_NEAR(Cam()->heading, 6, 1e-3f);
    ycStopNavigation();
    ymSceneRemoveActor(g_world, wall);

    // A heading difference of -270 (the same direction as +90) is turned the long way.
    Place(X0, Y0, 200, 350, 0);
    pilot(X0 + 100000 * std::cos(80 * 3.14159265 / 180), Y0 + 100000 * std::sin(80 * 3.14159265 / 180), 0, 0, 100);
    ycContinueNavigation(0.04f);
    EXPECT_NEAR(Cam()->heading, 348, 1e-3f);
}

}   // namespace
