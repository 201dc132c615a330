// Picking and going to sites with the real page viewer library under the virtual display, against
// a loopback page server: on a small scene holding one logo in front of the camera, hovering the
// logo shows its description and address in the HUD with the hand cursor on the main window; a
// click on it shows the viewer with the logo's page; an address typed while off line is located
// through the 5000 ms time-out, travelled to, and shows its page with the target marker at the
// place its text gives.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "client/hud/ychud.h"
#include "client/view/ycmarkers.h"
#include "client/view/ycmove.h"
#include "client/web/ycgosite.h"
#include "client/hud/ycinterface.h"
#include "client/view/ycpick.h"
#include "client/shell/ycwindow.h"
#include "client/view/ycterrain.h"
#include "client/web/ycurlhist.h"
#include "client/view/ycuser.h"
#include "client/web/ycwebimports.h"
#include "client/web/ycweblib.h"
#include "client/shell/ydispatch.h"
#include "engine/y3dengine.h"
#include "gui/ycgui.h"
#include "gui/ycguiimage.h"
#include "gui/ycstatictext.h"
#include "platform/kernel/plclock.h"
#include "platform/sound/plsound.h"
#include "platform/store/plstore.h"
#include "platform/window/plwindow.h"
#include "runtime/yfmgr.h"
#include "runtime/ytimer.h"
#include "viewer/ywbexports.h"
#include "tests/client/ycbar.h"
#include "tests/client/yclient_support.h"
#include "tests/peers/yphttpserver.h"
#include "tests/support/ytxwindow.h"
#include "tests/world/ymactorfixture.h"
#include "world/ycscenemgr.h"
#include "world/ymactor.h"
#include "world/ymscene.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace {

using Clock = std::chrono::steady_clock;

// The actor tests' small models.
struct Models : ActorTest {
    using ActorTest::model;
};

// Runs the window layer's pump until the condition holds, for at most 60 s of real time.
template <class Pred> bool PumpFor(Pred pred)
{
    auto until = Clock::now() + std::chrono::milliseconds(ytBoundMs(60000));
    while (!pred()) {
        if (Clock::now() > until)
            return false;
        plMsg_t m;
        while (plPeekMessage(&m)) {
            plTranslateMessage(&m);
            plDispatchMessage(&m);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A viewable top-level window of the display with exactly that title.
bool WindowShown(const std::string &title)
{
    Display *d = ytXOpen(nullptr);
    if (!d)
        return false;
    bool found = false;
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && !found; i++) {
            char *name = nullptr;
            XWindowAttributes a;
            if (XFetchName(d, children[i], &name) && name) {
                found = title == name && XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable;
                XFree(name);
            }
        }
        if (children)
            XFree(children);
    }
    ytXClose(d);
    return found;
}

ypHttpResponse Page(const ypHttpRequest &r)
{
    const char *title = r.target == "/logo" ? "Logo Page" : r.target == "/typed" ? "Typed Page" : nullptr;
    if (!title)
        return {ypHttpReply(404, "no")};
    return {ypHttpReply(200, std::string("<html><head><title>") + title + "</title></head><body>page</body></html>",
                        "Content-Type: text/html\r\n")};
}

class PickGui : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(plWindowInit(PL_WINDOW_GTK), 1);
        plSoundSetBackend(PL_SOUND_BACKEND_RECORDER);
        plStoreSetUserDir(log.dir.file("user").c_str());
        ycTimerInit();
        yfFMInitialize();
        ydAverageFrameTime = 0.04;

        ASSERT_EQ(ygEngineInitialize(), 0);
        ycUserData.window = ycWindowPlace_t{100.0f, 100.0f, 640, 480, 0};
        ASSERT_EQ(ycPlatformSetupContext(), 0);
        ycPlatformWindowMode();
        ASSERT_TRUE(PumpFor([] { return ycPlatformIsDrawable() != 0; }));
        ASSERT_EQ(ycGUIInit(), 1);
        ycGUIResize(640, 480);
        // The HUD's panel images, and the address field the configured interface names "urltemp".
        log.dir.write("updates/hudart.bmp", BarBitmap(64, 40, 20, 28, 0x2040A0, 0xD0D0D0, 0x20A040));
        log.dir.write("hudart.lst", "hud_topleft 20 40 0 0\nhud_top 8 40 20 0\nhud_topright 20 40 28 0\n");
        ycGUIImageBuildList("hudart.bmp", "hudart.lst");
        urlField = ycStaticTextCreate(nullptr, "urltemp", "", 300, 20);
        ASSERT_EQ(ycHUDCreate(), 1);

        // The scene: one logo 300 units ahead of the camera, and the target marker.
        log.dir.write("updates/m/ad01.y3c", Models::model({}, 10));
        log.dir.write("updates/m/ad01.Y3M", "MATERIAL stone { }\n");
        log.dir.write("updates/blanktarget.y3c", Models::model({}, 2));
        log.dir.write("updates/blanktarget.Y3M", "MATERIAL stone { }\n");
        scene = ygCreateObject("scene(0)", YG_OBJ_SCENE);
        ASSERT_NE(scene, nullptr);
        ycSceneMgrAddScene(scene);
        ycSceneMgrSetCurrentScene(scene);
        logo = ygGetActor("m\\ad01.y3c");
        ASSERT_NE(logo, nullptr);
        logoUrl = server.url("/logo");
        ygSetObjectURL(logo, logoUrl.c_str());
        ygSetObjectDescription(logo, "Logo site");
        ymActorSetPos(logo, 600000, 600300, 0);
        ymSceneAddActor(scene, logo);
        // The world's square, which the target marker's fallback places keep inside.
        ymSceneSetBounds(scene, YM_WORLD_ORIGIN, YM_WORLD_ORIGIN, 0, YM_WORLD_ORIGIN + YM_WORLD_SIDE,
                         YM_WORLD_ORIGIN + YM_WORLD_SIDE, 0);
        ycTargetInitialize(scene);
        ASSERT_NE(ycTargetMarker(), nullptr);

        ycUserData.positionCamera = ygCameraCreate();
        ycUserData.viewCamera = ygCameraCreate();
        for (ygCamera *c : {ycUserData.positionCamera, ycUserData.viewCamera}) {
            ygCameraSetMode(c, 1);
            ygCameraSetViewport(c, 640, 480);
            ygCameraSetLens(c, 65, 48.75f, 1, 10000);
            ygCameraSetPosition(c, 600000, 600000, 5);
            ygCameraSetOrientation(c, 90, 0, 0);
            ygCameraUpdate(c);
        }

        // The real viewer library, bound as the program binds it.
        ycWebLibInstall();
        ASSERT_EQ(ycInitWebLib(), 0);
    }
    void TearDown() override
    {
        ycStopNavigation();
        ycDestroyWebLib();
        ycWebLibSetImports(nullptr);
        ycPickClearHover();
        ycTargetDestroy();
        ycSetPageViewMode(1);
        if (scene) {
            ycSceneMgrSetCurrentScene(nullptr);
            ycSceneMgrRemoveScene(scene);
            ygReleaseObject(scene);
        }
        ygCameraDestroy(ycUserData.positionCamera);
        ygCameraDestroy(ycUserData.viewCamera);
        ycUserData.positionCamera = ycUserData.viewCamera = nullptr;
        ycGUIDestroy();
        ygEngineShutdown();
        ycPlatformDestroy();
        ycUserData.window = ycWindowPlace_t{};
        yfFMDestroy();
        ycTimerDestroy();
        plWindowShutdown();
        plStoreSetUserDir(nullptr);
        plSoundSetBackend(PL_SOUND_BACKEND_DEVICE);
    }
    // Where the middle of the logo's face is drawn.
    void logoOnScreen(int *x, int *y)
    {
        const float p[3] = {600000.67f, 600300.67f, 3.33f};
        ASSERT_EQ(ygCameraProjectPoint(ycUserData.viewCamera, p, x, y), 0);
    }
    ManualClock clock{1000};
    ClientLog log;
    ypHttpServer server{Page, 64, 120000};
    ycGUIWidget_t *urlField = nullptr;
    ygObject_t *scene = nullptr, *logo = nullptr;
    std::string logoUrl;
};

TEST_F(PickGui, HoverClickAndATypedAddressReachTheirPages)
{
    int x = 0, y = 0;
    logoOnScreen(&x, &y);
    plWindow_t main = ycPlatformGetMainWindow();

    // Hovering the logo: its description and address in the HUD, the hand cursor.
    ycTerrainMouseMove(x, y);
    EXPECT_EQ(ycPickHovered(), logo);
    EXPECT_STREQ(ycWidgetGetText(urlField), logoUrl.c_str());
    EXPECT_STREQ(ycWidgetGetText(ycHUDSecond()), "Logo site");
    EXPECT_EQ(plWindowGetCursor(main), PL_CURSOR_HAND);
    ycTerrainMouseMove(5, 5);   // the sky
    EXPECT_EQ(ycPickHovered(), nullptr);
    EXPECT_EQ(plWindowGetCursor(main), PL_CURSOR_ARROW);

    // A click on the logo: the page is fetched and, the site being near, shown at once.
    ycTerrainMouseDown(1, x, y);
    ycTerrainMouseUp(1, x, y);
    ASSERT_NE(ycUrlHistoryCurrent(), nullptr);
    EXPECT_STREQ(ycUrlHistoryCurrent()->url, logoUrl.c_str());
    EXPECT_TRUE(PumpFor([] { return WindowShown("Logo Page -- Yaro Web Viewer"); }));

    // Typed while off line: no answer comes, so after 5000 ms the place the text gives is taken.
    ycCloseDocViewer();
    ycSetPageViewMode(0);
    const std::string typed = server.url("/typed");
    float fx = 0, fy = 0;
    ycTargetSetFallback(typed.c_str(), &fx, &fy);
    ygCameraSetPosition(ycUserData.positionCamera, fx - 400, fy, 5);
    ycGoSiteTypedUrl(typed.c_str(), nullptr);
    clock.advance(4999);
    ycTimerRunCallbacks();
    EXPECT_EQ(ycNavRequest.mode, 0);
    clock.advance(1);
    ycTimerRunCallbacks();
    ASSERT_EQ(ycNavRequest.mode, 1);
    EXPECT_EQ(ycNavRequest.fallback, 1);
    ycProcessNavRequest();
    ASSERT_TRUE(ycIsNavigating());
    for (int i = 0; i < 2000 && ycIsNavigating(); i++)
        ycContinueNavigation(0.04f);
    EXPECT_FALSE(ycIsNavigating());
    float mx = 0, my = 0, mz = 0;
    ymActorGetPos(&mx, &my, &mz, ycTargetMarker());
    EXPECT_EQ(mx, fx);
    EXPECT_EQ(my, fy);
    EXPECT_TRUE(PumpFor([] { return WindowShown("Typed Page -- Yaro Web Viewer"); }));
}

}   // namespace
