// The main window procedure over the window double with the software device: activation and the
// application switch, the end of a press on deactivation, full screen in and out (and the way
// back when it cannot be had), close and destroy, the diagnostic accelerators, the Z-buffer
// choice and the placement from the user record.
#include "client/ycplatform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/ycstartup.h"
#include "client/ydispatch.h"
#include "engine/y3dengine.h"
#include "platform/device/pldevtrace.h"
#include "platform/sound/plsound.h"
#include "platform/window/plwindow.h"
#include "runtime/ylist.h"
#include "tests/client/yclient_support.h"

namespace {

std::vector<std::string> g_calls;
int g_volume;
int g_scene[6];
ycWindowPlace_t g_place;
int g_havePlace;

void Rec(const std::string &s)
{
    g_calls.push_back(s);
}

ycWindowHooks_t Recording(void)
{
    ycWindowHooks_t h = {};
    h.userGetWindow = [](ycWindowPlace_t *p) {
        *p = g_place;
        return g_havePlace;
    };
    h.userSetFullScreen = [](int on) { Rec("user full " + std::to_string(on)); };
    h.viewSetSize = [](int w, int hh) { Rec("view " + std::to_string(w) + "x" + std::to_string(hh)); };
    h.inputCreate = [](plWindow_t w, int exclusive) {
        Rec(std::string("input create ") + (w == ycPlatformGetMainWindow() ? "main " : "full ") +
            std::to_string(exclusive));
        return 0;
    };
    h.inputDestroy = [] { Rec("input destroy"); };
    h.inputAcquire = [](int on) { Rec("acquire " + std::to_string(on)); };
    h.inputClearKeys = [] { Rec("clear keys"); };
    h.inputMouseButton = [](int right, int down, int x, int y) {
        Rec(std::string(right ? "R " : "L ") + (down ? "down " : "up ") + std::to_string(x) + " " + std::to_string(y));
    };
    h.inputKeyToScan = [](plKey_t key, unsigned) { return key == PL_KEY_F1 ? -1 : (int)key + 1000; };
    h.getMasterVolume = [] { return g_volume; };
    h.setMasterVolume = [](int v) {
        g_volume = v;
        Rec("volume " + std::to_string(v));
    };
    h.windowMoved = [](int x, int y) { Rec("moved " + std::to_string(x) + "," + std::to_string(y)); };
    h.windowSized = [](int w, int hh, int f) {
        Rec("sized " + std::to_string(w) + "x" + std::to_string(hh) + " " + std::to_string(f));
    };
    h.repaint = [] { Rec("repaint"); };
    h.keyPress = [](uint32_t scan) { Rec("key " + std::to_string(scan)); };
    h.terrainShowConsole = [] { Rec("console"); };
    h.terrainToggleWalk = [] { Rec("walk"); };
    h.terrainCycleStats = [] { Rec("stats"); };
    h.terrainToggleCollisions = [] { Rec("collisions"); };
    h.terrainToggleLabels = [] { Rec("labels"); };
    h.terrainToggleStatsMark = [] { Rec("mark"); };
    h.togglePageViewMode = [] { Rec("page view"); };
    h.terrainToggleRover = [] { Rec("rover"); };
    h.sceneGetSwitch = [](int which) { return g_scene[which]; };
    h.sceneSetSwitch = [](int which, int on) {
        g_scene[which] = on;
        Rec("scene " + std::to_string(which) + " " + std::to_string(on));
    };
    return h;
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
        ASSERT_EQ(plWindowInit(PL_WINDOW_DOUBLE), 1);
        plSoundSetBackend(PL_SOUND_BACKEND_RECORDER);
        ASSERT_EQ(ygEngineInitialize(), 0);
        ycWindowHooks_t h = Recording();
        ycSetWindowHooks(&h);
        g_calls.clear();
        g_volume = 80;
        g_havePlace = 0;
        for (int &s : g_scene)
            s = 0;
        ydFrameCap = 25;
        ASSERT_EQ(ycPlatformSetupContext(), 0);
        main = ycPlatformGetMainWindow();
        ASSERT_NE(main, 0u);
        log.lines();
    }
    void TearDown() override
    {
        plDevFailClear();
        ygEngineShutdown();
        ycPlatformDestroy();
        ycSetWindowHooks(nullptr);
        ycSetModules(nullptr);
        ycEventDestroy();
        plWindowShutdown();
        plSoundSetBackend(PL_SOUND_BACKEND_DEVICE);
        ydFrameCap = 25;
    }
    void Command(uint32_t id)
    {
        plWindowSend(main, PL_MSG_COMMAND, id | PL_CMD_ACCELERATOR, 0);
    }
    ClientLog log;
    plWindow_t main = 0;
};

TEST_F(WindowTest, SwitchingAwayThrottlesAndMutesAndComingBackRestoresBoth)
{
    const int caps[] = {25, 10};   // the default, and one the console set
    for (int cap : caps) {
        SCOPED_TRACE(cap);
        ydFrameCap = cap;
        g_calls.clear();
        plWindowScriptActivate(main, 1);
        Pump();
        plWindowScriptActivate(main, 0);
        Pump();
        EXPECT_EQ(ydFrameCap, 2);
        EXPECT_EQ(g_volume, 0);
        plWindowScriptActivate(main, 1);
        Pump();
        EXPECT_EQ(ydFrameCap, cap);
        EXPECT_EQ(g_volume, 80);
    }
}

TEST_F(WindowTest, ClickActivationIsNoPressAndDeactivationEndsPresses)
{
    plWindowScriptActivate(main, 2);
    Pump();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"acquire 1"}));
    EXPECT_EQ(ycMainActive, 1);
    EXPECT_EQ(ycLeftHeld, 1);

    g_calls.clear();
    plWindowScriptActivate(main, 0);
    Pump();
    // The held left button gets its release; the right one a press and release, which closes
    // pop-ups waiting for one. Then the view is redrawn before the program counts as inactive.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"acquire 0", "clear keys", "L up -1 -1", "R down -1 -1",
                                                 "R up -1 -1", "repaint", "volume 0"}));
    EXPECT_EQ(ycMainActive, 0);
    EXPECT_EQ(ycLeftHeld, 0);
}

TEST_F(WindowTest, FullScreenInAndOutAndItsMovesAndSizesAreIgnored)
{
    ycEventInit();
    ASSERT_EQ(ycPlatformFullScreen(), 0);
    plWindow_t full = ycPlatformGetFullScreenWindow();
    ASSERT_NE(full, 0u);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"input destroy", "input create full 1", "user full 1", "view 1024x768"}));
    EXPECT_TRUE(ycPlatformGetContext()->flags & YG_ENGINE_FULLSCREEN);
    EXPECT_EQ(ycUpdateTick + ycRenderTick, 2);
    EXPECT_EQ(ycPlatformFullScreen(), 0);   // already full screen: nothing

    g_calls.clear();
    plWindowSend(full, PL_MSG_MOVE, 0, PL_MAKEPOINT(5, 5));
    plWindowSend(full, PL_MSG_SIZE, 0, PL_MAKEPOINT(1024, 768));
    plWindowSend(main, PL_MSG_SIZE, 0, PL_MAKEPOINT(300, 300));
    EXPECT_TRUE(g_calls.empty());

    // Closing the full-screen window leaves full screen, then closes the main window.
    ycModules_t m = {};
    m.saveUserData = [] {
        Rec("save user data");
        return 0;
    };
    ycSetModules(&m);
    plWindowSend(full, PL_MSG_CLOSE, 0, 0);
    EXPECT_EQ(ycPlatformGetFullScreenWindow(), 0u);
    EXPECT_FALSE(plWindowIsWindow(full));
    EXPECT_FALSE(ycPlatformGetContext()->flags & YG_ENGINE_FULLSCREEN);
    EXPECT_NE(ygEngine.context, nullptr);
    Pump();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"input destroy", "input create main 0", "user full 0", "view 640x480",
                                                 "save user data", "quit 0"}));
    EXPECT_FALSE(plWindowIsWindow(main));
}

TEST_F(WindowTest, FullScreenThatCannotBeHadFallsBackToTheWindow)
{
    plDevFailCall("SetDisplayMode", PL_ERR_GENERIC, -1);
    EXPECT_EQ(ycPlatformFullScreen(), 1);
    EXPECT_EQ(ycPlatformGetFullScreenWindow(), 0u);
    EXPECT_NE(ygEngine.context, nullptr);
    EXPECT_FALSE(ycPlatformGetContext()->flags & YG_ENGINE_FULLSCREEN);
    EXPECT_EQ(ycUpdateTick + ycRenderTick, 2);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"input destroy", "input create full 1", "input destroy",
                                                 "input create main 0", "view 640x480"}));
    EXPECT_NE(log.lines().find("ycPlatformFullScreen: ?unable to go full screen, staying windowed..."),
              std::string::npos);
    Pump();
    EXPECT_TRUE(plWindowIsWindow(main));   // the program goes on
    EXPECT_EQ(ycPlatformWindowed(), 0);    // windowed already: nothing
}

TEST_F(WindowTest, DestroyingTheMainWindowQuitsWithZero)
{
    plWindowSend(main, PL_MSG_KEYDOWN, (uintptr_t)'A', 0);
    plWindowSend(main, PL_MSG_KEYDOWN, (uintptr_t)PL_KEY_F1, 0);   // no key press at all
    EXPECT_EQ(g_calls, (std::vector<std::string>{"key 1065"}));
    plWindowDestroy(main);
    Pump();
    EXPECT_EQ(g_calls.back(), "quit 0");
}

TEST_F(WindowTest, DiagnosticAcceleratorsWorkOnlyBetweenCtrlF7AndCtrlF8)
{
    Command(40048);
    EXPECT_EQ(g_scene[YC_SCENE_WIREFRAME], 0);
    Command(40039);
    Command(40048);
    EXPECT_EQ(g_scene[YC_SCENE_WIREFRAME], 1);
    Command(40048);
    EXPECT_EQ(g_scene[YC_SCENE_WIREFRAME], 0);
    Command(40040);
    Command(40048);
    EXPECT_EQ(g_scene[YC_SCENE_WIREFRAME], 0);

    const struct {
        uint32_t id;
        const char *call;
    } cases[] = {
        {40046, "console"},   {40047, "walk"},      {40049, "stats"},     {40050, "scene 1 1"},
        {40051, "scene 2 1"}, {40052, "scene 3 1"}, {40053, "collisions"}, {40054, "scene 4 1"},
        {40055, "scene 5 1"}, {40056, "labels"},    {40057, "mark"},      {40058, "page view"},
        {40059, "rover"},     {40041, nullptr},     {40045, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        Command(40040);
        g_calls.clear();
        Command(c.id);
        EXPECT_TRUE(g_calls.empty());
        Command(40039);
        Command(c.id);
        EXPECT_EQ(g_calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    }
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
        g_place = c.place;
        g_havePlace = 1;
        g_calls.clear();
        ycPlatformWindowMode();
        int w = 0, h = 0, x = 0, y = 0;
        plWindowGetClientSize(main, &w, &h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        if (c.x >= 0) {
            plWindowGetClientOrigin(main, &x, &y);
            EXPECT_EQ(x, c.x);
            EXPECT_EQ(y, c.y);
            EXPECT_EQ(g_calls.back(), "moved " + std::to_string(c.x) + "," + std::to_string(c.y));
        }
        EXPECT_TRUE(ycPlatformIsDrawable());
        plWindowShow(main, PL_SHOW_NORMAL);
    }
    // Full screen when the record says so.
    g_place.flags = YC_WINDOW_FULLSCREEN;
    ycPlatformWindowMode();
    EXPECT_NE(ycPlatformGetFullScreenWindow(), 0u);
    EXPECT_EQ(ycPlatformWindowed(), 0);
}

}  // namespace
