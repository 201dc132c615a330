// The main window and the splash on GTK under a real X server: the main window placed from the
// user record at its stored corner and size and never below 240 x 180, the display's figures, and
// the splash centred at its picture's size and gone once closed.
#include <gtest/gtest.h>

#include <cstdlib>

#include "client/shell/ycentry.h"
#include "client/hud/ycinterface.h"
#include "client/shell/ycwindow.h"
#include "client/shell/ycsplash.h"
#include "client/shell/ycstartup.h"
#include "client/view/ycuser.h"
#include "engine/y3dcontext.h"
#include "engine/y3dengine.h"
#include "engine/y3dframe.h"
#include "platform/sound/plsound.h"
#include "platform/window/plwindow.h"
#include "tests/client/yclient_support.h"
#include "tests/support/ywindowpump.h"

// The toolkit keeps caches for the life of the process; they are not leaks of ours.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\n"
           "leak:libfontconfig.so\nleak:libpango\nleak:libcairo.so\nleak:libX11.so\n"
           "leak:libgio-2.0.so\nleak:libharfbuzz.so\nleak:libdbus-1.so\nleak:libatk-bridge\n";
}

#include "client/shell/ycinput.h"
#include "platform/kernel/plclock.h"
#include "viewer/ywbexports.h"

namespace {

class WindowGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(plWindowInit(PL_WINDOW_GTK), 1);
        plSoundSetBackend(PL_SOUND_BACKEND_RECORDER);
    }
    void TearDown() override
    {
        ycSplashClose();
        ygEngineShutdown();
        ycPlatformDestroy();
        ycUserData.window = ycWindowPlace_t{};
        ycEventDestroy();
        plWindowShutdown();
        plSoundSetBackend(PL_SOUND_BACKEND_DEVICE);
    }
    ClientLog log;
};

TEST_F(WindowGuiTest, MainWindowTakesItsStoredPlaceAndSizeAndNeverLess)
{
    plDisplayInfo_t d;
    ASSERT_EQ(plDisplayGetInfo(&d), 1);
    EXPECT_EQ(d.width, 1280);
    EXPECT_EQ(d.height, 1024);
    EXPECT_EQ(d.bpp, 32);

    ASSERT_EQ(ygEngineInitialize(), 0);
    ASSERT_EQ(ycPlatformSetupContext(), 0);
    plWindow_t main = ycPlatformGetMainWindow();
    EXPECT_EQ(ycPlatformGetContext()->width, 1280);
    EXPECT_EQ(ycPlatformIsDrawable(), 0);   // created hidden

    const struct {
        ycWindowPlace_t place;
        int width, height;
    } cases[] = {
        {{100.9f, 120.2f, 400, 300, 0}, 400, 300},
        {{30.0f, 40.0f, 100, 50, 0}, 240, 180},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.place.width);
        ycUserData.window = c.place;
        ycPlatformWindowMode();
        int w = 0, hh = 0, x = -1, y = -1;
        EXPECT_TRUE(PumpUntil([&] {
            plWindowGetClientSize(main, &w, &hh);
            plWindowGetOuterOrigin(main, &x, &y);
            return w == c.width && hh == c.height && x == (int)c.place.x && y == (int)c.place.y;
        })) << w << "x" << hh << " at " << x << "," << y;
        EXPECT_TRUE(PumpUntil([] { return ycPlatformIsDrawable() != 0; }));
        // No window manager, so no frame: the client area starts at the outer corner.
        float ox = 0, oy = 0;
        EXPECT_TRUE(PumpUntil([&] { return ycPlatformGetClientOrigin(&ox, &oy) == 0 && (int)ox == x && (int)oy == y; }))
            << ox << "," << oy;
    }
}

// The main window is made at the user record's size, so the context's surfaces are made once at
// it: showing the window at that size makes none again; a new size does.
TEST_F(WindowGuiTest, TheContextIsMadeAtTheStoredSizeAndNotMadeAgainWhenShown)
{
    ASSERT_EQ(ygEngineInitialize(), 0);
    ycUserData.window = ycWindowPlace_t{50.0f, 60.0f, 700, 520, 0};
    ASSERT_EQ(ycPlatformSetupContext(), 0);
    EXPECT_EQ(Y3D_Context.width, 700);
    EXPECT_EQ(Y3D_Context.height, 520);
    const uint64_t stamp = Y3D_ContentStamp.load();
    ycPlatformWindowMode();
    plWindow_t main = ycPlatformGetMainWindow();
    int w = 0, h = 0;
    EXPECT_TRUE(PumpUntil([&] {
        plWindowGetClientSize(main, &w, &h);
        return w == 700 && h == 520 && ycPlatformIsDrawable() != 0;
    })) << w << "x" << h;
    std::string lines = log.lines();
    EXPECT_NE(lines.find("ycEventWindowSized: 700 x 520|"), std::string::npos) << lines;
    EXPECT_EQ(Y3D_ContentStamp.load(), stamp);   // no surfaces made again
    EXPECT_EQ(Y3D_Context.width, 700);

    ASSERT_EQ(ycPlatformRestoreWindow(50, 60, 640, 400), 0);
    EXPECT_TRUE(PumpUntil([] { return Y3D_Context.width == 640 && Y3D_Context.height == 400; }))
        << Y3D_Context.width << "x" << Y3D_Context.height;
    EXPECT_NE(Y3D_ContentStamp.load(), stamp);

    // A maximised or full-screen record does not size the window it is made with.
    ycPlatformDestroy();
    ygEngineShutdown();
    ASSERT_EQ(ygEngineInitialize(), 0);
    ycUserData.window = ycWindowPlace_t{50.0f, 60.0f, 700, 520, YC_WINDOW_MAXIMIZED};
    ASSERT_EQ(ycPlatformSetupContext(), 0);
    EXPECT_EQ(Y3D_Context.width, 640);
    EXPECT_EQ(Y3D_Context.height, 480);
}

TEST_F(WindowGuiTest, ViewRectangleOnTheScreenStartsAtTheClientOrigin)
{
    ASSERT_EQ(ygEngineInitialize(), 0);
    ycUserData.window = ycWindowPlace_t{210.0f, 130.0f, 640, 480, 0};
    ASSERT_EQ(ycPlatformSetupContext(), 0);
    ycPlatformWindowMode();
    float ox = 0, oy = 0;
    EXPECT_TRUE(PumpUntil([&] { return ycPlatformGetClientOrigin(&ox, &oy) == 0 && (int)ox == 210 && (int)oy == 130; }));
    int x = -1, y = -1;
    ASSERT_EQ(ycInterfaceGetViewRectScreen(&x, &y, nullptr, nullptr), 0);
    EXPECT_EQ(x, 213);
    EXPECT_EQ(y, 202);
}

TEST_F(WindowGuiTest, SplashIsCentredAndGoneWhenClosed)
{
    log.dir.write(YC_SPLASH_FILE, ClientBitmap(300, 260, 0x336699));
    ycSplashShow(0);
    plWindow_t w = ycSplashWindow();
    ASSERT_NE(w, 0u);
    int x = -1, y = -1;
    EXPECT_TRUE(PumpUntil([&] {
        plWindowGetClientOrigin(w, &x, &y);
        return x == (1280 - 300) / 2 && y == (1024 - 260) / 2;
    })) << x << "," << y;
    EXPECT_TRUE(PumpUntil([&] { return plWindowIsDrawable(w) != 0; }));
    uint32_t p = 0;
    ASSERT_TRUE(plWindowReadPixel(w, 5, 5, &p));
    EXPECT_EQ(p, 0x336699u);
    ycSplashClose();
    EXPECT_FALSE(plWindowIsWindow(w));
    EXPECT_EQ(ycSplashWindow(), 0u);
}

// The program's life on the real toolkit: splash, main window, a few frames, then the user's close
// request through the toolkit, which saves, destroys the window and ends the loop with 0.
int g_frames;
int g_splashSeen;
int g_saved;

TEST_F(WindowGuiTest, ProgramStartsRunsFramesAndEndsWhenTheMainWindowIsClosed)
{
    log.dir.write(YC_SPLASH_FILE, ClientBitmap(300, 260, 0x336699));
    setenv("XDG_RUNTIME_DIR", log.dir.path().c_str(), 1);
    g_frames = g_splashSeen = g_saved = 0;
    ycModules_t m = {};
    m.engineInit = [] {
        g_splashSeen = ycSplashWindow() != 0;   // shown before the modules start
        return ygEngineInitialize();
    };
    m.setupContext = ycPlatformSetupContext;
    m.windowMode = ycPlatformWindowMode;
    m.eventInit = ycEventInit;
    m.eventDestroy = ycEventDestroy;
    m.engineCloseContext = ygEngineCloseContext;
    m.engineShutdown = ygEngineShutdown;
    m.saveUserData = [] {
        g_saved++;
        return 0;
    };
    m.frameUpdate = [] {
        // Gone once the start is over; the user closes the window after a few frames.
        EXPECT_EQ(ycSplashWindow(), 0u);
        if (++g_frames == 5)
            plWindowScriptClose(ycPlatformGetMainWindow());
        return g_frames > 2000 ? 1 : 0;   // a bound, should the close never come
    };
    ycSetModules(&m);
    EXPECT_EQ(ycMain(), 0);
    EXPECT_EQ(g_splashSeen, 1);
    EXPECT_GE(g_frames, 5);
    EXPECT_LT(g_frames, 2000);
    EXPECT_EQ(g_saved, 1);
    EXPECT_FALSE(plWindowIsWindow(ycPlatformGetMainWindow()));
    ycSetModules(nullptr);
    unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
