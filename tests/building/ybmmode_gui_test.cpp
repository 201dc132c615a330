// Build mode in a started GUI with the Build Manager window: where the site stands (leased
// property, spot ahead, "nopub"), the approach by distance (the real movements), the terrain wait
// and its give-up, the quiet client and its restoring, the overlay mark.
#include <cmath>
#include <cstring>

#include "building/build/ybmfiles.h"
#include "building/build/ybmmenu.h"
#include "building/build/ybmmode.h"
#include "building/build/ybmwindow.h"
#include "building/leasing/ylmgr_internal.h"
#include "building/leasing/ylwtract.h"
#include "client/view/ycmove.h"
#include "client/view/ycterrain.h"
#include "community/chat/ycchatwin.h"
#include "community/friends/yfrview.h"
#include "engine/content/ygelevation.h"
#include "gui/ycgui.h"
#include "gui/ycstatictext.h"
#include "platform/window/plwindow.h"
#include "tests/building/ybmsite_support.h"
#include "tests/building/ylwtest_support.h"
#include "world/ymlocid.h"

namespace
{

class ModeTest : public SiteTest
{
protected:
    std::vector<int16_t> savedField;

    const bool toolkit;

    explicit ModeTest(bool withToolkit = false)
        : savedField(ygTerrain_Elevation, ygTerrain_Elevation + YG_FIELD_SIZE * YG_FIELD_SIZE), toolkit(withToolkit)
    {
        ymSceneSetTerrain(scene, ygCreateObject("flat", YG_OBJ_TERRAIN), YM_WORLD_ORIGIN, YM_WORLD_ORIGIN);
        ground(40);
        // The friends window is a panel of the toolkit (the window layer's double has none): with
        // it the main window, its owner, is a GTK window on the test's display.
        if (toolkit) {
            EXPECT_EQ(plWindowInit(PL_WINDOW_GTK), 1) << "the toolkit did not start; the line that says why is above";
        }
        ylwTestInstall(scene, position, view);
        EXPECT_EQ(ycGUIInit(), 1);
        ycGUIResize(640, 480);
        ybmWindowInstall();
        ycFriendsWindowCreate(ycPlatformGetMainWindow());
        ycTerrainAllowPerspective(1);
        ycTerrainSetPerspective(0);
        ybmMode = ybmMode_t();
    }
    ~ModeTest() override
    {
        ycConstructGUIExit();
        ycStopNavigation();
        ylmW.running = 0;
        ycFriendsWindowDestroy();
        if (ycChatWindowVisible())
            ycChatToggleWindow();
        ybmModeDestroy();
        ybmWindowDestroy();
        ybmMenuDestroy();
        ycGUIDestroy();
        ylwTestRemove();
        if (toolkit)
            plWindowShutdown();
        memcpy(ygTerrain_Elevation, savedField.data(), savedField.size() * 2);
    }
    // Flat ground of the given elevation everywhere (0: the terrain is not there yet).
    void ground(int16_t e)
    {
        std::fill(ygTerrain_Elevation, ygTerrain_Elevation + YG_FIELD_SIZE * YG_FIELD_SIZE, e);
        ymSceneWarp(scene, 600000, 600000);
    }
    float height(float x, float y) { return ymSceneGetHeight(scene, x, y, 1e38f, 1); }
    static bool shown(const char *name)
    {
        ycGUIWidget_t *w = ycGUIWidgetFind(name, nullptr);
        return w && ycGUIWidgetIsShown(w);
    }
    static bool windowOpen() { return shown("ybm_win"); }
    static std::string message()
    {
        ycGUIWidget_t *t = ycGUIWidgetFind("ybm_message_text", nullptr);
        return t && shown("ybm_message") ? ycTextBlockGetText(ycStaticTextGetBlock(t)) : "";
    }
    static bool controlsTakeInput() { return ycGUIGetLayer(GUI_LAYER_CONTROLS)->input != 0; }
    static bool viewClicksRouted() { return ycGUIGetUnderlay() && ycGUIGetUnderlay()->listener == s_ViewClickCB; }
    // A non-persistent object of a tract: the scene manager's reload drops it.
    ygObject_t *tractObject() { return addSolid(600300, 600300); }
    // A property code whose unit corner is at (x, y) world units.
    static uint32_t codeAt(float x, float y) { return ymLocationIdFromXY((uint32_t)(x / 4), (uint32_t)(y / 4)); }
};

TEST_F(ModeTest, ALeasedPropertyIsReachedByFlightTravelOrAJump)
{
    ASSERT_GT(fabsf(height(600000, 600000)), 0.0001f);
    uint32_t code = codeAt(600000, 600000);
    uint32_t X, Y;
    ymLocationIdToXY(code, &X, &Y);
    const float ox = (X + 32) * 4.0f, oy = (Y + 32) * 4.0f;
    // Far: a flight; near: a travel that stops 180.992 short. While the Leasing Manager runs no
    // travel may start: facing away the user is turned towards the site between the two poses,
    // facing it the camera jumps.
    const struct {
        float distance, heading;
        int barred;
        bool flight, moving;
    } cases[] = {{15000, 270, 0, true, true}, {5000, 270, 0, false, true}, {5000, 270, 1, false, true},
                 {5000, 0, 1, false, false}};
    for (const auto &k : cases) {
        SCOPED_TRACE(std::to_string(k.distance) + " " + std::to_string(k.heading) + " " + std::to_string(k.barred));
        ybmMode = ybmMode_t();
        ygCameraSetPosition(position, ox - k.distance, oy, 50);
        ygCameraSetOrientation(position, k.heading, 0, 0);
        ylmW.running = k.barred;
        ASSERT_EQ(ybmBuildManagerInit(1, "Main Street", code, 9000), 0);
        ylmW.running = 0;
        EXPECT_EQ(ycIsFlying() != 0, k.flight);
        EXPECT_EQ(ycIsNavigating() != 0, k.moving);
        ycMoveState_t m = ycMoveGetState();
        if (k.flight) {
            EXPECT_NEAR(m.targetHeading, 0.0f, 0.01f);   // towards the origin
        } else if (k.moving) {
            EXPECT_NEAR(m.finalPoint[0], ox - 180.992f, 0.01f);
            EXPECT_NEAR(m.finalPoint[1], oy, 0.01f);
        }
        EXPECT_EQ(ybmState.allowance, 9000);
        EXPECT_EQ(ybmState.siteCode, code);
        EXPECT_EQ(ybmMode.leased, 1u);
        EXPECT_TRUE(windowOpen());
        if (!k.moving) {
            // The camera stands 180.992 away, facing the site.
            EXPECT_NEAR(hypotf(position->x - ox, position->y - oy), 180.992f, 0.01f);
            EXPECT_NEAR(position->heading, 0.0f, 0.01f);
            EXPECT_NEAR(position->pitch, 10.0f, 0.01f);
            EXPECT_NEAR(position->z, height(position->x, position->y), 0.01f);
        }
        ycConstructGUIExit();
        ycStopNavigation();
    }
    // The box of a property: extent x 64 around the origin, extent x 128 high from the ground.
    EXPECT_NEAR(ybmState.boxMin[0], ox - 64, 1e-2f);
    EXPECT_NEAR(ybmState.boxMax[2] - ybmState.boxMin[2], 128.0f, 1e-3f);
}

TEST_F(ModeTest, NopubBuildsAheadWithoutTheCodeAndExtentTwoMarksTwoByTwoUnits)
{
    uint32_t code = codeAt(600000, 600000);
    ygCameraSetPosition(position, 600000, 600000, 50);
    ygCameraSetOrientation(position, 0, 0, 0);   // facing +x
    ASSERT_EQ(ybmBuildManagerInit(2, "nopub", code, 8000), 0);
    EXPECT_EQ(ybmState.siteCode, 0u);
    EXPECT_EQ(ybmMode.leased, 0u);
    EXPECT_STREQ(ybmMode.siteNumber, "000-0000-0000");
    // 512 units ahead, lowered to an even unit: the centre of a 2 x 2 block.
    float px = 600000 + 512;
    uint32_t X, Y;
    ymLocationIdToXY(ymLocationIdFromXY((uint32_t)(px / 4), 150000), &X, &Y);
    X -= (X / 64) % 2 * 64;
    Y -= (Y / 64) % 2 * 64;
    EXPECT_FLOAT_EQ(ybmState.origin[0], X * 4.0f + 256);
    EXPECT_FLOAT_EQ(ybmState.origin[1], Y * 4.0f + 256);
    // The Leasing Manager's selection mark: 2 x 2 units from 32 quarter units before the centre, in
    // purple.
    EXPECT_EQ(ylmW.markedSize, 2);
    EXPECT_EQ(ylmW.markedUnit, ymLocationIdFromXY(X, Y));
    const ylwTint_t *t = ylwTintAt(0, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->rgb[0] << 16 | t->rgb[1] << 8 | t->rgb[2], 128 << 16 | 255);
    int tints = 0;
    ylwTintAt(0, &tints);
    EXPECT_EQ(tints, 4);
    EXPECT_FLOAT_EQ(ybmState.boxMax[2] - ybmState.boxMin[2], 256.0f);
    // A second start while the window is open does not open it again (its site name stays).
    ycConstructGUIStart(1, "x", 0);
    EXPECT_STREQ(ybmMode.windowSiteName, "nopub");
    // Without a position camera the spot ahead cannot be found.
    ycConstructGUIExit();
    ycUserData.positionCamera = nullptr;
    EXPECT_EQ(ybmBuildManagerInit(1, nullptr, 0, 8000), 1);
    ycUserData.positionCamera = position;
}

// A property whose unit lies off the scene's land (west of it, or beyond its far corner) is
// refused at once: no flight or travel towards the edge, no terrain wait, no window.
TEST_F(ModeTest, APropertyOffTheLandIsRefusedWithoutAnApproach)
{
    ygCameraSetPosition(position, 600000, 600000, 50);
    for (uint32_t code : {0x20010080u, codeAt(256, 600000), codeAt(600000, 1572864 + 4096)}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(ybmBuildManagerInit(1, "Shed", code, 8000), 1);
        EXPECT_EQ(message(), "Sorry, the location named\nShed\ncould not be reached.");
        EXPECT_EQ(ycIsNavigating(), 0);
        EXPECT_FLOAT_EQ(position->x, 600000);
        EXPECT_EQ(ybmMode.waiting, 0u);
        EXPECT_EQ(ycConstructGUIIsActive(), 0);
        ybmMenuDestroy();
        ycGUIWidgetDestroy(ycGUIWidgetFind("ybm_message", nullptr));
    }
    // Its last unit inside the land is reached as any other.
    EXPECT_EQ(ybmBuildManagerInit(1, "Edge", codeAt(1572864 - 256, 600000), 8000), 0);
    EXPECT_EQ(ycIsFlying(), 1);
}

TEST_F(ModeTest, TheWindowWaitsForTheTerrainAndGivesUpWhenTheFlightEndsFirst)
{
    ground(0);
    ygCameraSetPosition(position, 600000, 600000, 50);
    ASSERT_EQ(ybmBuildManagerInit(1, nullptr, 0, 8000), 0);
    EXPECT_EQ(ybmMode.waiting, 1u);
    EXPECT_FALSE(windowOpen());
    ASSERT_EQ(ycIsNavigating(), 1);
    ybmTerrainWaitTick();
    EXPECT_EQ(ybmMode.waiting, 1u);
    ground(40);
    ybmTerrainWaitTick();
    EXPECT_EQ(ybmMode.waiting, 0u);
    EXPECT_TRUE(windowOpen());
    EXPECT_EQ(ycConstructGUIIsActive(), 1);
    EXPECT_NEAR(ybmState.origin[2], height(ybmState.origin[0], ybmState.origin[1]), 1e-3f);
    ycLeaveBuildMode();
    ycStopNavigation();

    // The movement ends while the ground is still not there: build mode ends without a window.
    ground(0);
    ASSERT_EQ(ybmBuildManagerInit(1, nullptr, 0, 8000), 0);
    tractObject();
    const int before = listLength(s->actors);
    ycStopNavigation();
    ybmTerrainWaitTick();
    EXPECT_EQ(ybmMode.waiting, 0u);
    EXPECT_FALSE(windowOpen());
    EXPECT_LT(listLength(s->actors), before) << "the scene was not reloaded";
    EXPECT_EQ(message(), "Sorry, this location could not be reached.") << "the user was not told";
    EXPECT_EQ(ycConstructGUIIsActive(), 0);
}

class ModeToolkitTest : public ModeTest
{
protected:
    ModeToolkitTest() : ModeTest(true) {}
};

TEST_F(ModeToolkitTest, LeavingRestoresTheWindowsAndTheThirdPersonViewAsTheyWere)
{
    yfrShowWindow(1);
    ycTerrainSetPerspective(1);
    ASSERT_EQ(yfrWindowVisible(), 1);
    ASSERT_EQ(ycChatWindowVisible(), 0);
    ygCameraSetPosition(position, 600000, 600000, 50);
    ASSERT_EQ(ybmBuildManagerInit(1, nullptr, 0, 8000), 0);
    // Quiet: no control layer input, the friends and chat windows hidden, no third-person view,
    // the 3D view's clicks for the window, the window open.
    EXPECT_FALSE(controlsTakeInput());
    EXPECT_EQ(yfrWindowVisible(), 0);
    EXPECT_EQ(ycChatWindowVisible(), 0);
    EXPECT_EQ(ycTerrainPerspectiveAllowed(), 0);
    EXPECT_TRUE(viewClicksRouted());
    EXPECT_TRUE(windowOpen());
    std::string bd = object("bdsign.Y3C");
    ASSERT_EQ(ybmAddObject(bd.c_str()), 0);
    ycTerrainSetPerspective(0);
    ycLeaveBuildMode();
    EXPECT_FALSE(windowOpen());
    EXPECT_TRUE(controlsTakeInput());
    EXPECT_FALSE(viewClicksRouted());
    EXPECT_EQ(yfrWindowVisible(), 1);
    EXPECT_EQ(ycChatWindowVisible(), 0);
    EXPECT_EQ(ycTerrainPerspectiveAllowed(), 1);
    EXPECT_EQ(ycTerrainGetPerspective(), 1);
    EXPECT_EQ(ybmUsedCount(), 0);
    EXPECT_EQ(listLength(s->actors), 0);
    // Closing again does nothing.
    yfrShowWindow(0);
    ycConstructGUIExit();
    EXPECT_EQ(yfrWindowVisible(), 0);
}

TEST_F(ModeTest, ASavedLocationIsEditedWhereItWasSaved)
{
    ygCameraSetPosition(position, 600000, 600000, 50);
    ASSERT_EQ(ybmBuildManagerInit(1, nullptr, 0, 8000), 0);
    std::string bd = object("bdsign.Y3C");
    ASSERT_EQ(ybmAddObject(bd.c_str()), 0);
    float origin[3] = {ybmState.origin[0], ybmState.origin[1], ybmState.origin[2]};
    ASSERT_EQ(ybmSaveLocation("home"), 0);
    ycLeaveBuildMode();
    ycStopNavigation();
    ygCameraSetPosition(position, 620000, 600000, 50);
    ASSERT_EQ(ybmBuildManagerInit(1, "home", 0, 8000), 0);
    EXPECT_FLOAT_EQ(ybmState.origin[0], origin[0]);
    EXPECT_FLOAT_EQ(ybmState.origin[1], origin[1]);
    EXPECT_EQ(ycIsFlying(), 1);
    EXPECT_STREQ(ybmState.locationName, "home");
    EXPECT_EQ(ybmUsedCount(), 1);
    EXPECT_EQ(ybmMode.leased, 0u);
    ycLeaveBuildMode();
    EXPECT_EQ(ybmBuildManagerInit(1, "gone", 0, 8000), 1);
    EXPECT_EQ(ycConstructGUIIsActive(), 0);
}

TEST_F(ModeTest, WithoutTheBuildManagerWindowBuildModeIsNotEntered)
{
    ybmWindowDestroy();
    ygCameraSetPosition(position, 600000, 600000, 50);
    EXPECT_EQ(ybmBuildManagerInit(1, nullptr, 0, 8000), 1);
    EXPECT_EQ(ycIsNavigating(), 0);   // the user was not moved
    EXPECT_FLOAT_EQ(position->x, 600000);
    EXPECT_EQ(ycConstructGUIIsActive(), 0);
    EXPECT_TRUE(logHas("ybmBuildManagerInit: no Build Manager window"));
}

} // namespace
