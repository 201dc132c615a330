// Presents that copy only what was written since the last one, and large ones written into a
// window by the window layer's writer thread: after every present the frame equals what a whole
// copy of the back buffer through the ramp would have made of it, whatever was written between the
// frames, into a headless presenter and into a window (the double), at one and four device threads.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/device/pldevice.h"
#include "platform/device/plpresent.h"
#include "platform/window/plwindow.h"
#include "tests/platform/device/pldevrig_support.h"

namespace {

const uint32_t PW = 320, PH = 240;   // 5 x 4 tiles; a whole frame is large enough to be handed away

intptr_t PresentProc(plWindow_t w, uint32_t m, uintptr_t wp, intptr_t lp)
{
    return plDefWindowProc(w, m, wp, lp);
}

// A back buffer presented through a windowed primary into a headless presenter or a window, and
// beside it the frame a whole copy of every present would have made (the model).
struct PresentRig {
    DevRig rig{PW, PH, PL_FMT_Z16};
    plSurface_t *primary = nullptr;
    plPresenter_t *p = nullptr;
    plWindow_t win = 0;
    int fw = 0, fh = 0;
    std::vector<uint32_t> model;
    bool gammaOn = false;
    plGammaRamp_t gamma{};

    explicit PresentRig(bool window)
    {
        fw = PW + 16;
        fh = PH + 8;
        if (window) {
            EXPECT_TRUE(plWindowInit(PL_WINDOW_DOUBLE));
            win = plWindowCreate("present", fw, fh, PresentProc);
            p = plPresenterCreateForWindow(win);
        } else {
            p = plPresenterCreateHeadless(0, 0, (uint32_t)fw, (uint32_t)fh);
        }
        EXPECT_EQ(plDeviceEndScene(rig.dev), PL_OK);
        model.assign((size_t)fw * fh, 0xFF000000u);
        plSurfaceDesc_t desc = {};
        desc.fields = PL_SD_CAPS;
        desc.caps = PL_SCAPS_PRIMARY;
        EXPECT_EQ(plDrawCreateSurface(rig.draw, &desc, &primary), PL_OK);
        plClipper_t *clip = nullptr;
        EXPECT_EQ(plDrawCreateClipper(rig.draw, &clip), PL_OK);
        plClipperSetPresenter(clip, p);
        plSurfaceSetClipper(primary, clip);
        plClipperRelease(clip);
    }

    ~PresentRig()
    {
        plSurfaceRelease(primary);
        plPresenterDestroy(p);
        if (win) {
            plWindowDestroy(win);
            plWindowShutdown();
        }
    }

    void setGamma(double exponent)
    {
        for (int i = 0; i < 256; i++) {
            double v = std::pow(i / 255.0, exponent) * 65535.0 + 0.5;
            gamma.red[i] = gamma.green[i] = (uint16_t)std::min(v, 65535.0);
            gamma.blue[i] = (uint16_t)(65535 - i * 257);
        }
        gammaOn = true;
        ASSERT_EQ(plSurfaceSetGammaRamp(primary, &gamma), PL_OK);
    }

    // Presents the source rectangle of the back buffer at (x, y) of the frame, and the model copies
    // it whole, clipped to the frame.
    void present(const plRect_t &src, int x, int y)
    {
        plRect_t dst = {x, y, x + src.right - src.left, y + src.bottom - src.top};
        ASSERT_EQ(plSurfaceBlt(primary, &dst, rig.target, &src), PL_OK);
        std::vector<uint32_t> back = rig.frame();
        for (int32_t sy = src.top; sy < src.bottom; sy++)
            for (int32_t sx = src.left; sx < src.right; sx++) {
                int fx = x + sx - src.left, fy = y + sy - src.top;
                if (fx < 0 || fy < 0 || fx >= fw || fy >= fh)
                    continue;
                uint32_t c = back[(size_t)sy * PW + sx];
                if (gammaOn)
                    c = 0xFF000000u | (uint32_t)(gamma.red[(c >> 16) & 0xFF] >> 8) << 16 |
                        (uint32_t)(gamma.green[(c >> 8) & 0xFF] >> 8) << 8 | (gamma.blue[c & 0xFF] >> 8);
                model[(size_t)fy * fw + fx] = c | 0xFF000000u;
            }
    }

    std::vector<uint32_t> shown()
    {
        uint32_t w = 0, h = 0;
        const uint32_t *f = plPresenterLastFrame(p, &w, &h);
        EXPECT_TRUE(f != nullptr && w == (uint32_t)fw && h == (uint32_t)fh);
        if (!f || w != (uint32_t)fw || h != (uint32_t)fh)
            return {};
        std::vector<uint32_t> out(f, f + (size_t)w * h);
        for (uint32_t &c : out)
            c |= 0xFF000000u;
        return out;
    }
};

// One frame: a cleared, shaded background and an opaque quad at quadX (which changes two columns
// of tiles when it moves).
void s_presentScene(DevRig &r, int quadX)
{
    ASSERT_EQ(plDeviceBeginScene(r.dev), PL_OK);
    r.clear(0xFF102030u, 1.0f);
    r.state(PL_RS_ZENABLE, 1);
    r.state(PL_RS_ZWRITEENABLE, 1);
    r.stage(0, PL_TSS_COLOROP, PL_TOP_SELECTARG1);
    r.stage(0, PL_TSS_COLORARG1, PL_TA_DIFFUSE);
    ASSERT_EQ(r.tris({tlv(0, 0, 0.8f, 0xFFFFFFFFu), tlv(PW, 0, 0.8f, 0xFF80FF80u), tlv(PW, PH, 0.8f, 0xFFFF8080u),
                      tlv(0, PH, 0.8f, 0xFF8080FFu)},
                     {0, 1, 2, 0, 2, 3}),
              PL_OK);
    float x0 = (float)quadX, x1 = x0 + 40.5f;
    ASSERT_EQ(r.tris({tlv(x0, 70.25f, 0.5f, 0xFFFF2000u), tlv(x1, 70.25f, 0.5f, 0xFFFF2000u),
                      tlv(x1, 120, 0.5f, 0xFF00FFFFu), tlv(x0, 120, 0.5f, 0xFF00FFFFu)},
                     {0, 1, 2, 0, 2, 3}),
              PL_OK);
    ASSERT_EQ(plDeviceEndScene(r.dev), PL_OK);
}

void s_presentLock32(plSurface_t *s, uint32_t x, uint32_t y, uint32_t v)
{
    plSurfaceDesc_t d;
    ASSERT_EQ(plSurfaceLock(s, &d), PL_OK);
    memcpy((uint8_t *)d.pixels + (size_t)y * d.pitch + x * 4, &v, 4);
    ASSERT_EQ(plSurfaceUnlock(s), PL_OK);
}

}  // namespace

TEST(DevicePresent, EveryFrameEqualsAWholeCopyWhateverWasWrittenBetween)
{
    typedef std::function<void(PresentRig &)> Step;
    const std::vector<int> still = {20, 20, 20, 20}, moving = {20, 20, 90, 90, 150};
    struct Case {
        const char *name;
        std::vector<int> quads;   // the quad's place, frame by frame
        Step before;              // after frame 2 is drawn, before it is presented
        bool windowOnly;
        plRect_t src;             // what each frame presents, and where
        int x, y;
    } cases[] = {
        {"moving", moving, nullptr, false, {0, 0, PW, PH}, 0, 0},
        {"still", still, nullptr, false, {0, 0, PW, PH}, 0, 0},
        // Part of the back buffer at another place: the changed tiles move with it.
        {"offset", moving, nullptr, false, {40, 30, PW, PH}, 7, 5},
        {"target-locked", still, [](PresentRig &r) { s_presentLock32(r.rig.target, 300, 10, 0xFFFF00FFu); }, false,
         {0, 0, PW, PH}, 0, 0},
        {"target-blitted", still,
         [](PresentRig &r) {
             plSurface_t *tex = r.rig.texture(16, 16, 1, [](int x, int y, int) { return 0xFF000000u | (uint32_t)(x * y); });
             plRect_t dst = {290, 200, 306, 216};
             ASSERT_EQ(plSurfaceBlt(r.rig.target, &dst, tex, nullptr), PL_OK);
             plSurfaceRelease(tex);
         },
         false, {0, 0, PW, PH}, 0, 0},
        {"point-drawn", still,
         [](PresentRig &r) {
             ASSERT_EQ(plDeviceBeginScene(r.rig.dev), PL_OK);
             plTLVertex_t pt = tlv(300, 220, 0.1f, 0xFFFFFF00u);
             ASSERT_EQ(plDeviceDrawPrimitive(r.rig.dev, PL_PT_POINTLIST, PL_FVF_TLVERTEX, &pt, 1, 0), PL_OK);
             ASSERT_EQ(plDeviceEndScene(r.rig.dev), PL_OK);
         },
         false, {0, 0, PW, PH}, 0, 0},
        {"part-cleared", still,
         [](PresentRig &r) {
             ASSERT_EQ(plDeviceBeginScene(r.rig.dev), PL_OK);
             const plRect_t part = {250, 180, 300, 230};
             ASSERT_EQ(plDeviceClear(r.rig.dev, 1, &part, PL_CLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), PL_OK);
             ASSERT_EQ(plDeviceEndScene(r.rig.dev), PL_OK);
         },
         false, {0, 0, PW, PH}, 0, 0},
        {"gamma-changed", still, [](PresentRig &r) { r.setGamma(0.5); }, false, {0, 0, PW, PH}, 0, 0},
        // Another present at another place in between: the next one comes back to the old place.
        {"presented-elsewhere", still, [](PresentRig &r) { r.present({0, 0, 64, 64}, 200, 100); }, false,
         {0, 0, PW, PH}, 0, 0},
        // Someone else writes the window's image.
        {"image-written", still,
         [](PresentRig &r) {
             std::vector<uint32_t> block(64 * 64, 0x00FFFFFFu);
             ASSERT_TRUE(plWindowPresent(r.win, block.data(), 64, 64, 64 * 4, 250, 170));
             for (int y = 170; y < 234; y++)
                 for (int x = 250; x < 314; x++)
                     r.model[(size_t)y * r.fw + x] = 0xFFFFFFFFu;
         },
         true, {0, 0, PW, PH}, 0, 0},
    };
    for (uint32_t threads : {1u, 4u})
        for (bool window : {false, true})
            for (const Case &c : cases) {
                if (c.windowOnly && !window)
                    continue;
                SCOPED_TRACE(std::string(c.name) + (window ? " window " : " headless ") + std::to_string(threads));
                plDeviceSetThreads(threads);
                PresentRig r(window);
                for (size_t i = 0; i < c.quads.size(); i++) {
                    s_presentScene(r.rig, c.quads[i]);
                    // The frame before is looked at only now, after this one was drawn into the
                    // back buffer it was presented from.
                    if (i > 0)
                        ASSERT_TRUE(framesEqual(std::string("present-") + c.name + "-" + std::to_string(i - 1),
                                                r.shown(), r.model, r.fw, r.fh));
                    if (i == 2 && c.before)
                        c.before(r);
                    r.present(c.src, c.x, c.y);
                }
                ASSERT_TRUE(framesEqual(std::string("present-") + c.name + "-last", r.shown(), r.model, r.fw, r.fh));
            }
    plDeviceSetThreads(1);
}

TEST(DevicePresent, AFrameAsShownBeforeCopiesOnlyItsChangedTiles)
{
    // A mark put into the headless frame behind the presenter's back stays where the next frame
    // left the tiles alone, and is gone where a tile changed.
    PresentRig r(false);
    s_presentScene(r.rig, 20);
    r.present({0, 0, PW, PH}, 0, 0);
    uint32_t w = 0, h = 0;
    uint32_t *frame = const_cast<uint32_t *>(plPresenterLastFrame(r.p, &w, &h));
    ASSERT_NE(frame, nullptr);
    const uint32_t mark = 0xFF123456u;
    frame[10 * w + 300] = mark;   // tile (4, 0): the quad never reaches it
    frame[100 * w + 30] = mark;   // tile (0, 1): the quad leaves it
    s_presentScene(r.rig, 150);
    r.present({0, 0, PW, PH}, 0, 0);
    frame = const_cast<uint32_t *>(plPresenterLastFrame(r.p, &w, &h));
    EXPECT_EQ(frame[10 * w + 300], mark);
    EXPECT_EQ(frame[100 * w + 30] | 0xFF000000u, r.model[100 * r.fw + 30]);
    EXPECT_EQ(plPresenterFrameCount(r.p), 2u);
}
