// Software device presenting into a real GTK window: a frame drawn by the device, blitted into the
// window's client area through the windowed primary surface, read back from the window.
#include <chrono>
#include <thread>

#include "platform/device/pldevice.h"
#include "platform/device/plpresent.h"
#include "platform/window/plwindow.h"
#include "tests/platform/device/pldevrig_support.h"
#include "tests/support/ytestsupport.h"

namespace {

// Follows a frame from the software device to the screen: a triangle goes into a back buffer, a
// blit through a clipped primary surface hands it to the presenter, and the window's pixels are
// compared with the buffer's. The window procedure leaves each message to the default handling.
// The pump runs the message loop between steps, giving the window time to appear and to show the
// blit before it is read.
intptr_t Proc(plWindow_t w, uint32_t m, uintptr_t wp, intptr_t lp)
{
    return plDefWindowProc(w, m, wp, lp);
}

void pump(int ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    plMsg_t msg;
    while (std::chrono::steady_clock::now() < end) {
        while (plPeekMessage(&msg))
            plDispatchMessage(&msg);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

TEST(DeviceWindowGui, FramePresentedIntoARealWindowReadsBack)
{
    if (!plWindowInit(PL_WINDOW_GTK))
        GTEST_SKIP() << "no X display";
    plWindow_t win = plWindowCreate("Yaro device test", 64, 48, Proc);
    ASSERT_NE(win, 0u);
    ASSERT_TRUE(plWindowShow(win, PL_SHOW_NORMAL));
    pump(200);
    plPresenter_t *p = plPresenterCreateForWindow(win);
    ASSERT_NE(p, nullptr);
    // With this origin the client rectangle runs from 300,200 to 364,248.
    plPresenterSetClientOrigin(p, 300, 200);
    plRect_t client;
    plPresenterGetClientRect(p, &client);
    EXPECT_EQ(client.left, 300);
    EXPECT_EQ(client.right - client.left, 64);
    EXPECT_EQ(client.bottom - client.top, 48);

    // The device draws a Gouraud triangle into a 64 x 48 back buffer.
    DevRig rig(64, 48);
    rig.stage(0, PL_TSS_COLOROP, PL_TOP_SELECTARG1);
    rig.stage(0, PL_TSS_COLORARG1, PL_TA_DIFFUSE);
    rig.clear(0xFF203040);
    ASSERT_EQ(rig.tris({tlv(4, 4, 0.5f, 0xFFFF0000), tlv(60, 8, 0.5f, 0xFF00FF00), tlv(20, 44, 0.5f, 0xFF0000FF)}), PL_OK);
    plDeviceEndScene(rig.dev);

    plSurfaceDesc_t desc = {};
    desc.fields = PL_SD_CAPS;
    desc.caps = PL_SCAPS_PRIMARY;
    plSurface_t *primary = nullptr;
    ASSERT_EQ(plDrawCreateSurface(rig.draw, &desc, &primary), PL_OK);
    plClipper_t *clip = nullptr;
    ASSERT_EQ(plDrawCreateClipper(rig.draw, &clip), PL_OK);
    plClipperSetPresenter(clip, p);
    plSurfaceSetClipper(primary, clip);
    plClipperRelease(clip);
    // The destination is in screen coordinates, offset by the origin, while the loop below reads
    // from 0,0 of the client area. Both sides are 64 x 48, so nothing is scaled and pixels can be
    // compared one to one.
    ASSERT_EQ(plSurfaceBlt(primary, &client, rig.target, nullptr), PL_OK);
    pump(100);

    int differ = 0;
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 64; x++) {
            uint32_t px = 0;
            ASSERT_TRUE(plWindowReadPixel(win, x, y, &px));
            // The mask drops the alpha byte: the clear colour 0xFF203040 compares as 0x203040.
            differ += px != (rig.pixel(x, y) & 0xFFFFFF);
        }
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(plPresenterRepaint(p), PL_OK);

    ScratchDir dir;
    ASSERT_EQ(plPresenterWritePng(p, dir.file("frame.png").c_str()), PL_OK);
    std::string png = dir.read("frame.png");
    ASSERT_GT(png.size(), 8u);
    // A PNG signature is eight bytes, the letters following a first byte of 0x89.
    EXPECT_EQ(png.substr(1, 3), "PNG");

    // The primary goes before the presenter its clipper was given, and the presenter before its
    // window.
    plSurfaceRelease(primary);
    plPresenterDestroy(p);
    plWindowDestroy(win);
    plWindowShutdown();
}
