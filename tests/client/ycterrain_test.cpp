// Terrain view, view camera and mouse steering over the platform's manual clock and input devices
// and a real world scene on level ground: controller ramps and tops, clamps, auto-forward, idle
// saves and precaching, collisions with a real panel, clicks picking a real wall, the stats text,
// the third-person switches over the real interface bar and avatar, the chase camera, rover pitch,
// and the steering step's classes, speeds and arrow.
#include "client/view/ycterrain.h"
#include "tests/client/ycterrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "client/hud/ycinterface.h"
#include "client/view/ycmousenav.h"
#include "client/view/ycmove.h"
#include "client/view/ycpick.h"
#include "client/view/ycuser.h"
#include "client/web/ycprecache.h"
#include "client/web/ycwebsites.h"
#include "client/shell/ydispatch.h"
#include "gui/yccheckbox.h"
#include "gui/ycgui.h"
#include "platform/kernel/plpath.h"
#include "runtime/yfmgr.h"
#include "runtime/ypostoffice.h"
#include "runtime/ytimer.h"
#include "tests/client/ycbar.h"
#include "tests/client/yclient_support.h"
#include "world/ycscenemgr.h"
#include "world/ygobjdata.h"
#include "world/ymactor.h"
#include "world/ymactorsolid.h"
#include "world/ymscene.h"

namespace {

// The URLs the precaching thread took.
std::mutex g_lock;
std::vector<std::string> g_taken;

void Taken(const char *url, int, uint64_t)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_taken.push_back(url);
}

// How many of the log's new lines tell a click that picked something.
int Clicks(ClientLog &log)
{
    std::string lines = log.lines();
    int n = 0;
    for (size_t at = lines.find("ycTerrainClick: "); at != std::string::npos; at = lines.find("ycTerrainClick: ", at + 1))
        n++;
    return n;
}

struct Fixture : ::testing::Test {
    ClientLog log;   // the program folder the panels' and signs' models are written to
    TerrainInput in;
    TerrainScene world;

    void SetUp() override
    {
        ycTimerInit();
        yfFMInitialize();
        ydDispatcherInit();
        ydFrameDue = 1;
        ycTerrainReset();
        ycMouseNavResetDrag();
        ycMouseNavResetSteer();
        ycUserHistoryClear();
        ycUserData.positionCamera = ygCameraCreate();
        ycUserData.viewCamera = ygCameraCreate();
        ycUserData.window.width = 800;
        ycUserData.window.height = 600;
        ygCameraSetLens(ycUserData.positionCamera, 65, 48.75f, 1, 10000);
        ygCameraSetViewport(ycUserData.viewCamera, 800, 600);
        ygCameraSetLens(ycUserData.viewCamera, 65, 48.75f, 1, 10000);
        ygCameraSetPosition(ycUserData.positionCamera, 1000000, 1000000, 0);
        ygCameraSetOrientation(ycUserData.positionCamera, 0, 0, 0);
        ygCameraSetMode(ycUserData.viewCamera, YG_CAMERA_PERSPECTIVE);
        ygCameraSetPosition(ycUserData.viewCamera, 1000000, 1000000, 0);
        ygCameraSetOrientation(ycUserData.viewCamera, 0, 0, 0);
        ycTerrainSetGravity(0);
    }
    void TearDown() override
    {
        ycStopNavigation();
        ycPickClearHover();
        ycClearWebsitesInScene();
        ygCameraDestroy(ycUserData.positionCamera);
        ygCameraDestroy(ycUserData.viewCamera);
        ycUserData.positionCamera = ycUserData.viewCamera = nullptr;
        ydDispatcherDestroy();
        world.release();
        ygObjectCacheReset();
        yfFMReset();
    }
    // A wall across the view 100 units ahead of (x, y), looking along +x: any click in the view picks it.
    void Wall(float x, float y)
    {
        ASSERT_NE(ClientPanel(world.scene, "wall", {0, -2000, -2000, 0, 2000, -2000, 0, 2000, 2000, 0, -2000, 2000},
                              x + 100, y, 0),
                  nullptr);
    }
    // Runs frames of dt seconds for the given time.
    void Run(double seconds, double dt = 0.01)
    {
        for (int i = 0, n = (int)std::lround(seconds / dt); i < n; i++) {
            in.advance(dt);
            ycTerrainUpdate(dt);
        }
    }
    void Hold(uint32_t key)
    {
        in.hold(key);
        ycTerrainKeyDown(key);
    }
    static ygCamera *Pos() { return ycUserData.positionCamera; }
    static float Speed() { return ycTerrainGetControl(YC_CTL_FORWARD).speed; }
};

TEST_F(Fixture, ForwardRampsToItsTopAndDecays)
{
    Hold(18);
    Run(0.01);
    EXPECT_NEAR(Speed(), 2.0, 0.05);
    Run(2.14);
    EXPECT_LT(Speed(), 149.0);
    Run(0.03);
    EXPECT_NEAR(Speed(), 149.05, 0.01);
    Run(0.82);
    EXPECT_NEAR(Speed(), 149.05, 0.01);
    ycTerrainSetRoverMode(0);   // level view: (r6, r7) has length 1
    ygCameraSetOrientation(Pos(), 0, 0, 0);
    ygCameraSetPosition(Pos(), 20000, 20000, 0);   // where floats resolve a hundredth
    Run(0.01);
    EXPECT_NEAR(Pos()->x - 20000, 1.4905, 0.002);   // k = 1, heading 0 walks along +x
    in.releaseKeys();
    Run(0.70);
    EXPECT_GT(Speed(), 0);
    Run(0.03);
    EXPECT_EQ(Speed(), 0);

    Hold(18);
    in.hold(42);   // Shift: the slow top
    Run(3);
    EXPECT_NEAR(Speed(), 9.94, 0.01);
}

// Near x = 2^20 a float keeps steps of 1/8 unit; passes of a millisecond walk 0.002 units each at
// the base speed. What a pass cannot place is carried, so the walk covers its distance all the same;
// a move by anyone else drops the carry.
TEST_F(Fixture, ASlowWalkFarOutCoversItsDistanceInShortPasses)
{
    ycTerrainSetRoverMode(0);
    ygCameraSetPosition(Pos(), 1048576, 1048576, 0);
    Hold(18);
    in.hold(42);   // Shift: at most 9.94 units a second
    Run(1.0, 0.001);
    float walked = Pos()->x - 1048576;
    EXPECT_NEAR(walked, 5.95f, 0.2f);   // from 2 up to the slow top at 0.8 s, then 0.2 s at 9.94
    EXPECT_NEAR(Pos()->y, 1048576, 0.01);
    in.releaseKeys();
    Run(1.0, 0.001);
    EXPECT_EQ(Speed(), 0);
    ygCameraSetPosition(Pos(), 1048576, 1048576, 0);
    Run(0.1, 0.001);
    EXPECT_EQ(Pos()->x, 1048576.0f);
}

TEST_F(Fixture, BothKeysDecayAsIfNoneHeld)
{
    Hold(18);
    Run(1);
    float level = ycTerrainGetControl(YC_CTL_FORWARD).level;
    Hold(32);
    Run(0.1);
    EXPECT_NEAR(ycTerrainGetControl(YC_CTL_FORWARD).level, level - 0.6, 1e-3);
}

TEST_F(Fixture, PitchHeadingAndZoomStayInTheirRanges)
{
    Hold(199);
    Run(5);
    EXPECT_EQ(Pos()->pitch, 90.0f);
    in.releaseKeys();
    Hold(207);
    Run(8);
    EXPECT_EQ(Pos()->pitch, -90.0f);
    in.releaseKeys();
    Hold(31);   // turn left for long: the heading wraps
    for (int i = 0; i < 600; i++) {
        Run(0.01);
        ASSERT_GE(Pos()->heading, 0.0f);
        ASSERT_LT(Pos()->heading, 360.0f);
    }
    in.releaseKeys();
    Hold(210);
    Run(3);
    EXPECT_EQ(ycTerrainZoom(), 10.0f);
    in.releaseKeys();
    Hold(211);
    Run(3);
    EXPECT_EQ(ycTerrainZoom(), 65.0f);
    in.releaseKeys();
    Hold(210);
    Run(0.5);
    EXPECT_LT(ycTerrainZoom(), 65.0f);
    ycTerrainResize(1000, 500);
    EXPECT_EQ(ycTerrainZoom(), 65.0f);
    EXPECT_FLOAT_EQ(ycUserData.viewCamera->fovV, 32.5f);
}

TEST_F(Fixture, GraveWalksOnUntilEscape)
{
    EXPECT_EQ(ycTerrainKeyDown(41), 1);
    Run(1);
    EXPECT_TRUE(ycTerrainAutoForward());
    EXPECT_GT(Speed(), 2);
    EXPECT_EQ(ycTerrainKeyDown(1), 1);
    EXPECT_FALSE(ycTerrainAutoForward());
    EXPECT_EQ(ycTerrainGetControl(YC_CTL_FORWARD).level, 0);
    Run(0.1);
    EXPECT_EQ(Speed(), 0);
    EXPECT_EQ(ycTerrainKeyDown(99), 0);
}

TEST_F(Fixture, StandingStillSavesAndPrecachesEveryFiveSeconds)
{
    // A site ahead, off the path: the nearby sites are precached (taken, never fetched).
    ycPrecacheSetNetwork(0);
    ycPrecacheSetObserver(Taken);
    ASSERT_EQ(ycInitWebCache(), 1);
    g_taken.clear();
    ClientSign(world.scene, "http://ahead.test/", nullptr, 1001500, 1000300, 0);
    ycUpdateWebsitesInScene();
    ycTerrainKeyDown(41);   // walk straight ahead
    Run(5.5, 0.1);
    EXPECT_EQ(ycUserHistoryCount(), 1);
    for (int i = 0; i < ytBoundMs(5000) && ycPrecacheCount() + (int)g_taken.size() < 1; i += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (int i = 0; i < ytBoundMs(5000) && ycPrecacheCount() > 0; i += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    {
        std::lock_guard<std::mutex> g(g_lock);
        EXPECT_EQ(g_taken, std::vector<std::string>{"http://ahead.test/"});
    }
    ycDestroyWebCache();
    ycPrecacheSetObserver(nullptr);
    ycPrecacheSetNetwork(1);
    Run(5.0, 0.1);
    EXPECT_EQ(ycUserHistoryCount(), 2);
    // A turn restarts the count.
    Hold(31);
    Run(3.0, 0.1);
    in.releaseKeys();
    Run(3.0, 0.1);   // turning decays: the count starts once it has stopped
    EXPECT_EQ(ycUserHistoryCount(), 2);
    // Standing where the last save was saves nothing.
    ycTerrainKeyDown(1);
    Run(7, 0.1);
    int saved = ycUserHistoryCount();
    Run(12, 0.1);
    EXPECT_EQ(ycUserHistoryCount(), saved);
}

TEST_F(Fixture, SinkingIntoAnObstacleLeavesTheViewpoint)
{
    ygCameraSetPosition(Pos(), 20000, 20000, 50);
    ycTerrainSetGravity(1);
    // A floor through the user's middle: every step down hits it.
    ygObject_t *floor = ClientPanel(world.scene, "floor", {-50, -50, 0, 50, -50, 0, 50, 50, 0, -50, 50, 0}, 20000,
                                    20000, 50);
    ASSERT_NE(floor, nullptr);
    Run(1);
    EXPECT_FLOAT_EQ(Pos()->z, 50);
    EXPECT_FLOAT_EQ(Pos()->x, 20000);
    ymSceneRemoveActor(world.scene, floor);   // without the obstacle it falls to the ground
    Run(3);
    EXPECT_FLOAT_EQ(Pos()->z, 0);
}

TEST_F(Fixture, PressOutsideStartsNoSteeringAndShortPressClicks)
{
    Wall(1000000, 1000000);
    in.pointer(800, 300);
    ycTerrainMouseDown(2, -1, -1);
    Run(1);
    EXPECT_EQ(Pos()->heading, 0);
    log.lines();
    ycTerrainMouseUp(2, 10, 10);
    EXPECT_EQ(Clicks(log), 0);
    ycTerrainMouseDown(1, 10, 10);
    Run(0.2);
    ycTerrainMouseUp(1, 10, 10);
    EXPECT_EQ(Clicks(log), 1);
    ycStopNavigation();   // the click set off toward the wall
    ycTerrainMouseDown(2, 800, 300);
    Run(1.5);
    EXPECT_GT(Pos()->heading, 200);   // turned right
    ycTerrainMouseUp(2, 800, 300);
    EXPECT_EQ(Clicks(log), 0);
}

// The devices are read once a frame: a press and its release are read a frame apart, however
// briefly the button was held. Their own times decide, when the window layer gave them.
TEST_F(Fixture, AClickIsTheUsersHoldNotTheFramesBetweenReadingPressAndRelease)
{
    Wall(1000000, 1000000);
    in.pointer(800, 300);
    struct {
        uint32_t pressed, released;   // the events' times (ms)
        double frame;                 // seconds between reading the press and the release
        int clicks;
    } cases[] = {
        {1000, 1300, 0.9, 1},   // a 0.3 s click across a slow frame
        {1000, 1000, 0.9, 1},   // pressed and let go within the same millisecond
        {0, 0, 0.9, 0},         // times unknown: as read, a 0.9 s hold
        {1000, 1700, 0.1, 0},   // held 0.7 s though read quickly
    };
    for (const auto &c : cases) {
        log.lines();
        in.button(1, 1, c.pressed);
        ycTerrainMouseDown(1, 10, 10);
        in.advance(c.frame);
        in.button(1, 0, c.released);
        ycTerrainMouseUp(1, 10, 10);
        EXPECT_EQ(Clicks(log), c.clicks) << c.pressed << " " << c.released << " " << c.frame;
    }
}

TEST_F(Fixture, StatsTextFormat)
{
    ygCameraSetPosition(Pos(), 1048576 + 16.5f, 1048576 + 8.25f, 3);
    Run(0.01);
    EXPECT_STREQ(ycTerrainStatsText(), "");
    ycTerrainCycleStats();
    ycTerrainSetStatsMark(1);
    Run(0.01);
    std::string s = ycTerrainStatsText();
    EXPECT_EQ(s.substr(0, s.find("FPS")),
              "x =       1048592.50w\ny =       1048584.25w\nz =       3.00000w\nprst =    3000000\n"
              "heading = 0.000000\npitch =   0.000000\nroll =    0.000000\n");
    EXPECT_NE(s.find("3-D MPH   0.00  A\ntris rendered = "), std::string::npos);
    ycTerrainCycleStats();
    Run(0.01);
    EXPECT_EQ(std::string(ycTerrainStatsText()).substr(0, 22), "x =       262148.12m\ny");
}

// The third-person switches over the real interface bar's check box and the scene manager's own
// avatar (a panel figure written as the world's avatar file).
class ThirdPerson : public BarTest {
protected:
    void SetUp() override
    {
        BarTest::SetUp();
        ASSERT_EQ(startBar(), 0);
        ycTerrainReset();
        ygObject_t *scene = ygCreateObject("scene(0)", YG_OBJ_SCENE);
        ygObject_t *figure = ClientPanel(scene, "figure", {0, 0, 0, 2, 0, 0, 2, 0, 6, 0, 0, 6}, 0, 0, 0);
        ASSERT_NE(figure, nullptr);
        std::string bytes;
        ASSERT_EQ(ymActorWriteBytes(&bytes, figure), 1);
        std::ofstream(plProgramDir() + "/updates/avatar1_.yai", std::ios::binary) << bytes;
        ygReleaseObject(scene);
        ycSceneMgrLoadAvatar(1, nullptr);
        ASSERT_NE(ycSceneMgrGetAvatar(), nullptr);
    }
    void TearDown() override
    {
        ycTerrainReset();
        ycSceneMgrDestroy();
        ypoDestroyPostOffice();
        ycInterfaceReset();
        ycUserData = {};
        BarTest::TearDown();
    }
    static uint32_t Box() { return ycCheckboxGetState(ycGUIWidgetFind("perspective", nullptr)); }
    static int BoxEnabled() { return ycGUIWidgetGetEnabled(ycGUIWidgetFind("perspective", nullptr)); }
    static int AvatarShown() { return ymActorSolidGetVisible(ycSceneMgrGetAvatar()); }
};

TEST_F(ThirdPerson, Switches)
{
    EXPECT_FALSE(AvatarShown());   // loaded in the first-person view: hidden
    ycTerrainAllowPerspective(0);
    EXPECT_FALSE(BoxEnabled());
    ycTerrainSetPerspective(1);
    EXPECT_FALSE(ycTerrainGetPerspective());
    EXPECT_EQ(Box(), 0u);
    EXPECT_FALSE(AvatarShown());
    ycTerrainAllowPerspective(1);
    EXPECT_TRUE(BoxEnabled());
    EXPECT_EQ(ycTerrainKeyDown(30), 1);
    EXPECT_TRUE(ycTerrainGetPerspective());
    EXPECT_TRUE(AvatarShown());
    EXPECT_EQ(Box(), 1u);
    ycTerrainAllowPerspective(0);
    EXPECT_FALSE(ycTerrainGetPerspective());
    EXPECT_FALSE(AvatarShown());
    EXPECT_EQ(Box(), 0u);
    EXPECT_FALSE(BoxEnabled());
}

TEST_F(Fixture, ChaseCameraKeepsItsDistanceAndHeight)
{
    ygCameraSetPosition(Pos(), 150000, 150000, 0);
    ycUserData.viewCamera->x = 150000;
    ycUserData.viewCamera->y = 150000;
    ycTerrainSetPerspective(1);
    ycTerrainKeyDown(41);
    for (int i = 0; i < 400; i++) {
        Run(0.02);
        const ygCamera *v = ycUserData.viewCamera;
        float n = std::hypot(v->x - Pos()->x, v->y - Pos()->y);
        ASSERT_GE(n, 5 - 1e-2);
        ASSERT_LE(n, 15 + 1e-2);
        ASSERT_GE(v->z, 4 - 1e-4);
    }
    // Frame times above 0.05 s count as 0.05 s.
    ycTerrainKeyDown(1);
    ygCamera *v = ycUserData.viewCamera;
    ygCameraSetPosition(v, Pos()->x - 10, Pos()->y + 3, 40);
    ygCameraSetOrientation(v, 90, 0, 0);
    ycTerrainUpdateViewCamera(0.05f);
    float h1 = v->heading, p1 = v->pitch;
    ygCameraSetPosition(v, Pos()->x - 10, Pos()->y + 3, 40);
    ygCameraSetOrientation(v, 90, 0, 0);
    ycTerrainUpdateViewCamera(0.5f);
    EXPECT_EQ(v->heading, h1);
    EXPECT_EQ(v->pitch, p1);
    EXPECT_NE(h1, 90.0f);
}

TEST_F(Fixture, RoverPitch)
{
    ygCameraSetOrientation(Pos(), 0, 12, 0);
    ycTerrainRoverPitch();
    EXPECT_NEAR(Pos()->pitch, 11.999, 1e-4);   // flat: relaxes toward 10
    ygCameraSetOrientation(Pos(), 0, 12, 0);
    ygCameraSetPosition(Pos(), 1000000, 1000000, 21.5f);
    ycTerrainRoverPitch();
    EXPECT_EQ(Pos()->pitch, 12.0f);
}

// Looking straight up (or down) both rover samples lie under the user and the slope reads +-90: the
// correction overshoots, and without a bound the pitch grew past any number within a few frames.
// Walking and turning from there keep the pitch within [-90, 90] and the user somewhere.
TEST_F(Fixture, RoverPitchFromStraightUpOrDownStaysBounded)
{
    for (float start : {90.0f, -90.0f}) {
        SCOPED_TRACE(start);
        ygCameraSetOrientation(Pos(), 0, start, 0);
        for (int i = 0; i < 50; i++) {
            ycTerrainRoverPitch();
            ASSERT_GE(Pos()->pitch, -90.0f) << i;
            ASSERT_LE(Pos()->pitch, 90.0f) << i;
        }
    }
    // The same through the update: Home held up to 90 degrees, then the forward and turn keys.
    ygCameraSetPosition(Pos(), 1000000, 1000000, 0);
    ygCameraSetOrientation(Pos(), 0, 10, 0);
    Hold(199);
    Run(3);
    in.releaseKeys();
    Run(1);
    ASSERT_EQ(Pos()->pitch, 90.0f);
    for (uint32_t key : {200u, 203u}) {
        Hold(key);
        for (int i = 0; i < 100; i++) {
            Run(0.01);
            ASSERT_TRUE(std::isfinite(Pos()->x) && std::isfinite(Pos()->y) && std::isfinite(Pos()->z)) << key;
            ASSERT_GE(Pos()->pitch, -90.0f) << key << " " << i;
            ASSERT_LE(Pos()->pitch, 90.0f) << key << " " << i;
        }
        in.releaseKeys();
        Run(1);
    }
}

TEST(MouseNav, Classes)
{
    struct Case {
        float nx, ny;
        int cls;
    } cases[] = {
        {0.05f, -0.09f, YC_NAV_NONE}, {0, -1, YC_NAV_UP},          {0, 1, YC_NAV_DOWN},
        {-1, 0, YC_NAV_LEFT},         {1, 0, YC_NAV_RIGHT},         {-0.5f, -0.5f, YC_NAV_UPLEFT},
        {0.5f, -0.5f, YC_NAV_UPRIGHT}, {-0.5f, 0.5f, YC_NAV_DOWNLEFT}, {0.5f, 0.5f, YC_NAV_DOWNRIGHT},
        {0.2f, -0.1f, YC_NAV_UPRIGHT}, {0.21f, -0.1f, YC_NAV_RIGHT}, {0, 0.1f, YC_NAV_DOWN},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ycMouseNavClass(c.nx, c.ny), c.cls) << c.nx << ", " << c.ny;
}

TEST(MouseNav, ArrowVertices)
{
    struct Case {
        int cls;
        float tipX, tipY;
    } cases[] = {{YC_NAV_UP, 100, 52},   {YC_NAV_DOWN, 100, 148}, {YC_NAV_LEFT, 52, 100},
                 {YC_NAV_RIGHT, 148, 100}, {YC_NAV_UPLEFT, 66.06f, 66.06f}, {YC_NAV_DOWNRIGHT, 133.94f, 133.94f}};
    Y3DTLVERTEX v[3];
    EXPECT_EQ(ycMouseNavArrow(YC_NAV_NONE, 100, 100, 255, 96, 192, v), 0);
    for (const Case &c : cases) {
        ASSERT_EQ(ycMouseNavArrow(c.cls, 100, 100, 255, 96, 192, v), 1);
        EXPECT_NEAR(v[2].x, c.tipX, 0.01) << c.cls;
        EXPECT_NEAR(v[2].y, c.tipY, 0.01) << c.cls;
    }
    EXPECT_EQ(v[0].diffuse, 0x80ff60c0u);
    EXPECT_EQ(v[2].diffuse, 0x80552040u);
    EXPECT_EQ(v[1].rhw, 1.0f);
}

TEST_F(Fixture, SteeringSpeedsAndPlayModes)
{
    struct Case {
        int px, py;
        int drag;
        float dHeading, dForward;
        int mode;
    } cases[] = {
        {400, 300, 0, 0, 0, YM_PLAY_IDLE},        // dead zone
        {800, 300, 0, -100, 0, YM_PLAY_TURN},     // right edge on the centre line: 100 deg/s right
        {400, 0, 1, 0, 320, YM_PLAY_RUN},         // top edge drags forward at 320
        {400, 211, 1, 0, 320 * 0.29666667f * 0.29666667f, YM_PLAY_WALK},   // |ny| just under 0.3
        {400, 600, 1, 0, -320, YM_PLAY_BACKWARDS},
    };
    for (const Case &c : cases) {
        ycMouseNavResetDrag();
        ycMouseNavResetSteer();
        ygCameraSetPosition(Pos(), 1000, 1000, 0);
        ygCameraSetOrientation(Pos(), 180, 0, 0);
        in.pointer(c.px, c.py);
        float x = 1000, y = 1000;
        int mode;
        if (c.drag) {
            ycMouseNavDrag(&x, &y);
            in.advance(0.1);
            mode = ycMouseNavDrag(&x, &y);
        } else {
            ycMouseNavSteer();
            in.advance(0.1);
            mode = ycMouseNavSteer();
        }
        EXPECT_EQ(mode, c.mode) << c.px << "," << c.py;
        float dh = Pos()->heading - 180;
        EXPECT_NEAR(dh, c.dHeading * 0.1f, 1e-3) << c.px << "," << c.py;
        EXPECT_NEAR(1000 - x, c.dForward * 0.1f, 1e-2) << c.px << "," << c.py;   // heading 180: -x
        EXPECT_EQ(ycMouseNavLastClass() == YC_NAV_NONE, c.px == 400 && c.py == 300);
    }
}

TEST_F(Fixture, SteeringOutsideUsesLastPointerAndPitchStopsAt90)
{
    in.pointer(400, 0);   // top: pitch up at 100 deg/s
    ycMouseNavSteer();
    for (int i = 0; i < 30; i++) {
        in.advance(0.1);
        ycMouseNavSteer();
        ASSERT_LE(Pos()->pitch, 90.0f);
        in.pointer(-1, -1);   // outside the window: the last inside position keeps steering
    }
    EXPECT_EQ(Pos()->pitch, 90.0f);
}

}  // namespace

namespace {

TEST_F(Fixture, WorldClampKeepsAMarginAndNeedsAScene)
{
    struct Case {
        float x, y, wantX, wantY;
    } cases[] = {
        {1000000, 1000000, 1000000, 1000000},
        {5, 1999999, 16384, 2000000 - 16384},
        {1999999, -40, 2000000 - 16384, 16384},
    };
    for (const Case &c : cases) {
        float x = c.x, y = c.y;
        ycTerrainClampToWorld(&x, &y);
        EXPECT_EQ(x, c.wantX);
        EXPECT_EQ(y, c.wantY);
    }
    // No scene: the position is left where it is, not thrown into a corner.
    ycSceneMgrSetCurrentScene(nullptr);
    float x = 5, y = 1999999;
    ycTerrainClampToWorld(&x, &y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 1999999);
}

}  // namespace
