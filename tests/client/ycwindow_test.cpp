// The main window procedure over the window double with the software device and the real
// neighbours (the user record, the input devices, the frame events, the GUI, the terrain view, the
// page view mode, the world scene, the master volume): activation and the application switch, the end of a
// press on deactivation, full screen in and out (and the way back when it cannot be had), close and
// destroy, the diagnostic accelerators, the Z-buffer choice and the placement from the user record.
#include "client/shell/ycwindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/shell/ycevent.h"
#include "client/shell/ycinput.h"
#include "client/shell/ycstartup.h"
#include "client/view/ycterrain.h"
#include "client/view/ycuser.h"
#include "client/shell/ycvolume.h"
#include "client/web/ycweblib.h"
#include "client/shell/ydispatch.h"
#include "engine/y3dengine.h"
#include "gui/ycgui.h"
#include "gui/ycguiwidget.h"
#include "platform/device/pldevtrace.h"
#include "platform/sound/plsound.h"
#include "platform/window/plwindow.h"
#include "runtime/ylist.h"
#include "tests/client/yclient_support.h"
#include "tests/client/ycevent_support.h"
#include "world/ycscenemgr.h"
#include "world/ymscene.h"

namespace {

// The program's quit and what the modules saved.
std::vector<std::string> g_calls;

void Rec(const std::string &s)
{
    g_calls.push_back(s);
}

void Pump(void)
{
    plMsg_t m;
    while (plPeekMessage(&m)) {
        if (m.message == PL_MSG_QUIT) {
            Rec("quit " + std::to_string(m.wParam));
            continue;
        }
        plDispatchMessage(&m);
    }
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_calls.clear();
        ydFrameCap = 25;
        main = ycPlatformGetMainWindow();
        ASSERT_NE(main, 0u);
        ycUserViewSetSize(640, 480);
        ycSetMasterVolume(255);   // full volume, which the mixer gives back exactly
        ASSERT_EQ(ycGetMasterVolume(), 255);
        world.log.lines();
    }
    void TearDown() override
    {
        plDevFailClear();
        ycInputDestroy();
        ycSetModules(nullptr);
        ydFrameCap = 25;
    }
    void Command(uint32_t id)
    {
        plWindowSend(main, PL_MSG_COMMAND, id | PL_CMD_ACCELERATOR, 0);
    }
    // The view camera's viewport, as "640x480".
    static std::string ViewSize(void)
    {
        return std::to_string((int)ycUserData.viewCamera->viewportWidth) + "x" +
               std::to_string((int)ycUserData.viewCamera->viewportHeight);
    }
    ManualClock clock;
    EventWorld world;   // the real GUI, engine, terrain view and user record around the window
    ClientLog &log = world.log;
    plWindow_t main = 0;
};

TEST_F(WindowTest, SwitchingAwayThrottlesAndMutesAndComingBackRestoresBoth)
{
    const int caps[] = {25, 10};   // the default, and one the console set
    for (int cap : caps) {
        SCOPED_TRACE(cap);
        ydFrameCap = cap;
        plWindowScriptActivate(main, 1);
        Pump();
        plWindowScriptActivate(main, 0);
        Pump();
        EXPECT_EQ(ydFrameCap, 2);
        EXPECT_EQ(ycGetMasterVolume(), 0);
        plWindowScriptActivate(main, 1);
        Pump();
        EXPECT_EQ(ydFrameCap, cap);
        EXPECT_EQ(ycGetMasterVolume(), 255);
    }
}

TEST_F(WindowTest, ClickActivationIsNoPressAndDeactivationEndsPresses)
{
    ASSERT_EQ(ycInputCreateFor(main, 0), 0);
    plWindowShow(main, PL_SHOW_NORMAL);
    ycEventInit();
    world.reset();
    // The activating click is no press of the view.
    plWindowScriptActivate(main, 2);
    Pump();
    EXPECT_TRUE(world.take().empty());
    EXPECT_EQ(ycMainActive, 1);
    EXPECT_EQ(ycLeftHeld, 1);

    // A pop-up menu waits for a press anywhere to close.
    ycGUIWidget_t *popup = ycGUIWidgetCreate(ycGUIGetLayerRoot(GUI_LAYER_MENUS), "popup", EVENT_PROBE_KIND, nullptr,
                                             [](ycGUIWidget_t *, uint32_t, void *) -> uint32_t { return 0; });
    ycGUIWidgetShow(popup, 1);
    ASSERT_TRUE(ycGUIWidgetIsShown(popup));
    uint32_t shown = ycPlatformPresentCount();
    plWindowScriptActivate(main, 0);
    Pump();
    // The view never saw the left press, so only the right button reaches it: a press and a
    // release, which close the pop-up, and no click of the view. The view is drawn once more
    // before the program counts as inactive.
    EXPECT_FALSE(ycGUIWidgetIsShown(popup));
    EXPECT_EQ(world.take(), (std::vector<std::string>{"G render"}));
    EXPECT_EQ(ycMainActive, 0);
    EXPECT_EQ(ycLeftHeld, 0);
    EXPECT_EQ(ycPlatformPresentCount(), shown + 1);
    EXPECT_EQ(ycGetMasterVolume(), 0);

    // A left press the view saw begin gets its release (outside the view: no click), not a
    // second press; the keys held are forgotten.
    plWindowScriptActivate(main, 1);
    Pump();
    plWindowScriptKey(main, PL_KEY_SHIFT, 0, 1);
    Pump();
    ycInputPollKeyboard();
    EXPECT_TRUE(ycInputKeyDown(42));
    ycEventMouseDown(1, 30, 40);   // as the mouse poll reports a press
    ycLeftHeld = 1;
    world.take();
    plWindowScriptActivate(main, 0);
    Pump();
    EXPECT_EQ(world.take(), (std::vector<std::string>{"G render"}));
    EXPECT_FALSE(world.viewHoldsAPress(clock));
    EXPECT_FALSE(ycInputKeyDown(42));
    // Without the deactivation the press would still be held.
    ycEventMouseDown(1, 30, 40);
    EXPECT_TRUE(world.viewHoldsAPress(clock));
    ycGUIWidgetDestroy(popup);
}

TEST_F(WindowTest, FullScreenInAndOutAndItsMovesAndSizesAreIgnored)
{
    ycEventInit();
    ASSERT_EQ(ycPlatformFullScreen(), 0);
    plWindow_t full = ycPlatformGetFullScreenWindow();
    ASSERT_NE(full, 0u);
    EXPECT_TRUE(ycUserData.window.flags & YC_WINDOW_FULLSCREEN);
    EXPECT_EQ(ViewSize(), "1024x768");
    EXPECT_TRUE(ycPlatformGetContext()->flags & YG_ENGINE_FULLSCREEN);
    EXPECT_EQ(ycUpdateTick + ycRenderTick, 2);
    // The input devices are the full-screen window's: its pointer is read.
    plWindowScriptActivate(full, 1);
    plWindowScriptMouse(full, PL_MSG_MOUSEMOVE, 0, 700, 500);
    Pump();
    ycMouseState_t mouse;
    ASSERT_EQ(ycInputGetMouseState(&mouse), 0);
    EXPECT_EQ(mouse.x, 700);
    EXPECT_EQ(ycPlatformFullScreen(), 0);   // already full screen: nothing
    EXPECT_EQ(ycPlatformGetFullScreenWindow(), full);

    // Neither the full-screen window's moves and sizes nor the hidden main window's reach the
    // stored place.
    ycUserData.window = ycWindowPlace_t{10, 20, 300, 200, YC_WINDOW_FULLSCREEN};
    plWindowSend(full, PL_MSG_MOVE, 0, PL_MAKEPOINT(5, 5));
    plWindowSend(full, PL_MSG_SIZE, 0, PL_MAKEPOINT(1024, 768));
    plWindowSend(main, PL_MSG_SIZE, 0, PL_MAKEPOINT(300, 300));
    EXPECT_EQ(ycUserData.window.x, 10);
    EXPECT_EQ(ycUserData.window.y, 20);
    EXPECT_EQ(ycUserData.window.width, 300);
    EXPECT_EQ(ycUserData.window.height, 200);

    // Closing the full-screen window leaves full screen, then closes the main window.
    ycModules_t m = {};
    m.saveUserData = [] {
        Rec(std::string("save user data, full screen ") +
            ((ycUserData.window.flags & YC_WINDOW_FULLSCREEN) ? "on" : "off"));
        return 0;
    };
    ycSetModules(&m);
    plWindowSend(full, PL_MSG_CLOSE, 0, 0);
    EXPECT_EQ(ycPlatformGetFullScreenWindow(), 0u);
    EXPECT_FALSE(plWindowIsWindow(full));
    EXPECT_FALSE(ycPlatformGetContext()->flags & YG_ENGINE_FULLSCREEN);
    EXPECT_FALSE(ycUserData.window.flags & YC_WINDOW_FULLSCREEN);
    EXPECT_EQ(ViewSize(), "640x480");
    EXPECT_NE(ygEngine.context, nullptr);
    Pump();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"save user data, full screen off", "quit 0"}));
    EXPECT_FALSE(plWindowIsWindow(main));
}

TEST_F(WindowTest, FullScreenThatCannotBeHadFallsBackToTheWindow)
{
    plDevFailCall("SetDisplayMode", PL_ERR_GENERIC, -1);
    EXPECT_EQ(ycPlatformFullScreen(), 1);
    EXPECT_EQ(ycPlatformGetFullScreenWindow(), 0u);
    EXPECT_NE(ygEngine.context, nullptr);
    EXPECT_FALSE(ycPlatformGetContext()->flags & YG_ENGINE_FULLSCREEN);
    EXPECT_FALSE(ycUserData.window.flags & YC_WINDOW_FULLSCREEN);
    EXPECT_EQ(ViewSize(), "640x480");
    EXPECT_EQ(ycUpdateTick + ycRenderTick, 2);
    EXPECT_NE(log.lines().find("ycPlatformFullScreen: ?unable to go full screen, staying windowed..."),
              std::string::npos);
    // The input devices are the main window's again.
    plWindowScriptActivate(main, 1);
    plWindowScriptMouse(main, PL_MSG_MOUSEMOVE, 0, 300, 200);
    Pump();
    ycMouseState_t mouse;
    ASSERT_EQ(ycInputGetMouseState(&mouse), 0);
    EXPECT_EQ(mouse.x, 300);
    EXPECT_TRUE(plWindowIsWindow(main));   // the program goes on
    EXPECT_EQ(ycPlatformWindowed(), 0);    // windowed already: nothing
}

TEST_F(WindowTest, DestroyingTheMainWindowQuitsWithZero)
{
    // The GUI's focused widget takes every key it is handed.
    ycGUISetFocus(world.probe, GUI_FOCUS_KEY);
    world.takesKey = 30;
    plWindowSend(main, PL_MSG_KEYDOWN, (uintptr_t)'A', 0);
    plWindowSend(main, PL_MSG_KEYDOWN, (uintptr_t)PL_KEY_F1, 0);   // no key press at all
    EXPECT_EQ(world.take(), (std::vector<std::string>{"G key 30"}));
    EXPECT_TRUE(g_calls.empty());
    plWindowDestroy(main);
    Pump();
    EXPECT_EQ(g_calls.back(), "quit 0");
}

// The accelerators over the real terrain view, its console and statistics panel on the real GUI
// and the world scene the scene manager makes.
TEST_F(WindowTest, DiagnosticAcceleratorsWorkOnlyBetweenCtrlF7AndCtrlF8)
{
    ygObject_t *scene = ycSceneMgrCurrentScene();
    ASSERT_NE(scene, nullptr);
    ymSceneSetTerrain(scene, ygCreateObject("flat", YG_OBJ_TERRAIN), YM_WORLD_ORIGIN, YM_WORLD_ORIGIN);
    ymSceneSetTerrainVisible(scene, 1);
    ycGUIWidget_t *stats = ycGUIWidgetFind("stats", nullptr);
    ASSERT_NE(stats, nullptr);

    ymSceneSetWireframe(scene, 0);
    Command(40048);
    EXPECT_EQ(ymSceneGetWireframe(scene), 0);
    Command(40039);
    Command(40048);
    EXPECT_EQ(ymSceneGetWireframe(scene), 1);
    Command(40048);
    EXPECT_EQ(ymSceneGetWireframe(scene), 0);
    Command(40040);
    Command(40048);
    EXPECT_EQ(ymSceneGetWireframe(scene), 0);

    // Each accelerator flips its own switch and no other (the scene's terrain has no detail
    // texture, so its detail stays off).
    typedef int (*Get)(void);
    const Get switches[] = {
        ycTerrainConsoleIsShown,
        ycTerrainGetWalk,
        [] { return ycGUIWidgetFind("stats", nullptr)->visible ? 1 : 0; },
        [] { return ymSceneGetTerrainDetail(ycSceneMgrCurrentScene()); },
        [] { return ymSceneGetSkyVisible(ycSceneMgrCurrentScene()); },
        [] { return ymSceneGetCloudsVisible(ycSceneMgrCurrentScene()); },
        ycTerrainGetCollisions,
        [] { return ymSceneGetFogEnabled(ycSceneMgrCurrentScene()); },
        [] { return ymSceneGetTerrainVisible(ycSceneMgrCurrentScene()); },
        ycTerrainGetLabels,
        ycTerrainGetStatsMark,
        ycGetPageViewMode,
        ycTerrainGetRoverMode,
    };
    const int n = (int)(sizeof switches / sizeof switches[0]);
    auto state = [&] {
        std::string s;
        for (Get get : switches)
            s += (char)('0' + get());
        return s;
    };
    const struct {
        uint32_t id;
        int flips;   // index in switches, -1 none
    } cases[] = {
        {40046, 0}, {40047, 1}, {40049, 2}, {40050, -1}, {40051, 4}, {40052, 5},  {40053, 6},  {40054, 7},
        {40055, 8}, {40056, 9}, {40057, 10}, {40058, 11}, {40059, 12}, {40041, -1}, {40045, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        Command(40040);
        std::string before = state();
        Command(c.id);
        EXPECT_EQ(state(), before);
        Command(40039);
        Command(c.id);
        std::string want = before;
        if (c.flips >= 0 && c.flips < n)
            want[c.flips] = want[c.flips] == '0' ? '1' : '0';
        EXPECT_EQ(state(), want);
        // Once more: back as it was (the statistics cycle through three steps, two of them shown).
        Command(c.id);
        if (c.id != 40049) {
            EXPECT_EQ(state(), before);
        }
    }
    // Without a current scene the scene's switches do nothing.
    ycSceneMgrSetCurrentScene(nullptr);
    Command(40048);
    ycSceneMgrSetCurrentScene(scene);
    EXPECT_EQ(ymSceneGetWireframe(scene), 0);
    ycSetPageViewMode(1);
}

TEST_F(WindowTest, ZBufferDepthIsTheDeepestTheDisplayAllows)
{
    const struct {
        int bpp;
        std::vector<int> depths;   // what the device has
        int chosen;                // 0: none
    } cases[] = {
        {32, {16, 24, 32}, 32}, {32, {16, 24}, 24}, {24, {32, 16, 24}, 24},
        {16, {32, 24, 16}, 16}, {8, {16, 8}, 8},    {16, {32, 24}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bpp * 100 + c.chosen);
        std::vector<ygZBufferMode> modes;
        for (int d : c.depths)
            modes.push_back({d, d == 24 ? 8 : 0});
        ygDeviceInfo dev = {};
        for (ygZBufferMode &m : modes)
            dev.zModes = listAppend(&m, dev.zModes);
        ygVideoMode display = {1024, 768, c.bpp};
        ygZBufferMode *z = ycGetDefaultZBufferMode(&dev, &display);
        std::string lines = log.lines();
        if (c.chosen) {
            ASSERT_NE(z, nullptr);
            EXPECT_EQ(z->depth, c.chosen);
            EXPECT_NE(lines.find("ycGetDefaultZBufferMode: " + std::to_string(c.chosen) + " bits"), std::string::npos);
        } else {
            EXPECT_EQ(z, nullptr);
            EXPECT_NE(lines.find("ycGetDefaultZBufferMode: ?no Z-buffer found..."), std::string::npos);
        }
        listFree(dev.zModes, nullptr);
    }
}

TEST_F(WindowTest, WindowModeFollowsTheUserRecord)
{
    ycEventInit();
    const struct {
        ycWindowPlace_t place;
        int x, y, width, height, state;
    } cases[] = {
        {{50.7f, 60.2f, 300, 200, 0}, 50, 60, 300, 200, PL_SIZE_RESTORED},
        {{10.0f, 20.0f, 100, 50, 0}, 10, 20, 240, 180, PL_SIZE_RESTORED},   // never below the minimum
        {{10.0f, 20.0f, 300, 200, YC_WINDOW_MAXIMIZED}, -1, -1, 1024, 740, PL_SIZE_MAXIMIZED},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        ycUserData.window = c.place;
        ycPlatformWindowMode();
        int w = 0, h = 0, x = 0, y = 0;
        plWindowGetClientSize(main, &w, &h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        // The window's own moves and sizes are stored back in the record.
        EXPECT_EQ(ycUserData.window.width, c.width);
        EXPECT_EQ(ycUserData.window.height, c.height);
        EXPECT_EQ((ycUserData.window.flags & YC_WINDOW_MAXIMIZED) != 0, c.state == PL_SIZE_MAXIMIZED);
        if (c.x >= 0) {
            plWindowGetClientOrigin(main, &x, &y);
            EXPECT_EQ(x, c.x);
            EXPECT_EQ(y, c.y);
            EXPECT_EQ(ycUserData.window.x, c.x);
            EXPECT_EQ(ycUserData.window.y, c.y);
        }
        EXPECT_TRUE(ycPlatformIsDrawable());
        plWindowShow(main, PL_SHOW_NORMAL);
    }
    // Full screen when the record says so.
    ycUserData.window.flags = YC_WINDOW_FULLSCREEN;
    ycPlatformWindowMode();
    EXPECT_NE(ycPlatformGetFullScreenWindow(), 0u);
    EXPECT_EQ(ycPlatformWindowed(), 0);
}

}  // namespace
