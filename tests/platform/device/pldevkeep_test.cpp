// Tiles that keep the last scene's pixels: a run of scenes drawn with keeping on gives, frame for
// frame, the pixels of the same run drawn whole, whatever changes between the scenes (a moving
// quad, a rewritten texture, writes into the target or its depth buffer, a scene without a clear),
// and repeated work is in fact kept.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/device/pldevtrace.h"
#include "tests/platform/device/pldevrig_support.h"

namespace {

const uint32_t W = 300, H = 200;   // 5 x 4 tiles, the last row and column partly outside

struct Scene {
    int quadX = 20;           // the translucent quad's left edge
    bool clear = true;
    bool nearQuad = false;    // an opaque quad nearer than the background in the bottom right tile
    // Before the background, a "sky" drawn with depth always passing and written, no blending,
    // to this right edge (0: none): it sets colour and depth whatever the pixels held.
    float skyRight = 0;
};

// Between two scenes: something done to the rig (a texture or pixel write), or nothing.
typedef std::function<void(DevRig &, plSurface_t *tex)> Between;

void s_write32(plSurface_t *s, uint32_t x, uint32_t y, uint32_t v)
{
    plSurfaceDesc_t d;
    ASSERT_EQ(plSurfaceLock(s, &d), PL_OK);
    memcpy((uint8_t *)d.pixels + (size_t)y * d.pitch + x * 4, &v, 4);
    ASSERT_EQ(plSurfaceUnlock(s), PL_OK);
}

void s_write16(plSurface_t *s, uint32_t x, uint32_t y, uint16_t v)
{
    plSurfaceDesc_t d;
    ASSERT_EQ(plSurfaceLock(s, &d), PL_OK);
    memcpy((uint8_t *)d.pixels + (size_t)y * d.pitch + x * 2, &v, 2);
    ASSERT_EQ(plSurfaceUnlock(s), PL_OK);
}

void s_draw(DevRig &r, plSurface_t *tex, const Scene &s)
{
    ASSERT_EQ(plDeviceBeginScene(r.dev), PL_OK);
    if (s.clear)
        r.clear(0xFF102030u, 1.0f);
    r.state(PL_RS_ZENABLE, 1);
    r.state(PL_RS_ZWRITEENABLE, 1);
    r.state(PL_RS_ALPHABLENDENABLE, 0);
    r.state(PL_RS_SRCBLEND, PL_BLEND_SRCALPHA);   // every scene starts in the same states
    r.state(PL_RS_DESTBLEND, PL_BLEND_INVSRCALPHA);
    r.stage(0, PL_TSS_COLOROP, PL_TOP_SELECTARG1);
    r.stage(0, PL_TSS_COLORARG1, PL_TA_DIFFUSE);
    if (s.skyRight > 0) {
        r.state(PL_RS_ZFUNC, PL_CMP_ALWAYS);
        ASSERT_EQ(r.tris({tlv(0, 0, 0.99f, 0xFF3060A0u), tlv(s.skyRight, 0, 0.99f, 0xFF3060A0u),
                          tlv(s.skyRight, H, 0.99f, 0xFFA0C0E0u), tlv(0, H, 0.99f, 0xFFA0C0E0u)},
                         {0, 1, 2, 0, 2, 3}),
                  PL_OK);
    }
    r.state(PL_RS_ZFUNC, PL_CMP_LESSEQUAL);
    r.stage(0, PL_TSS_COLOROP, PL_TOP_MODULATE);
    r.stage(0, PL_TSS_COLORARG1, PL_TA_TEXTURE);
    r.stage(0, PL_TSS_COLORARG2, PL_TA_DIFFUSE);
    r.stage(0, PL_TSS_MAGFILTER, PL_TFG_LINEAR);
    r.stage(0, PL_TSS_MINFILTER, PL_TFG_LINEAR);
    ASSERT_EQ(plDeviceSetTexture(r.dev, 0, tex), PL_OK);
    // The background: a textured, shaded quad over the whole target.
    ASSERT_EQ(r.tris({tlv(0, 0, 0.8f, 0xFFFFFFFFu, 0, 0), tlv(W, 0, 0.8f, 0xFF80FF80u, 4, 0),
                      tlv(W, H, 0.8f, 0xFFFF8080u, 4, 3), tlv(0, H, 0.8f, 0xFF8080FFu, 0, 3)},
                     {0, 1, 2, 0, 2, 3}),
              PL_OK);
    ASSERT_EQ(plDeviceSetTexture(r.dev, 0, nullptr), PL_OK);
    r.stage(0, PL_TSS_COLOROP, PL_TOP_SELECTARG1);
    r.stage(0, PL_TSS_COLORARG1, PL_TA_DIFFUSE);
    if (s.nearQuad) {
        ASSERT_EQ(r.tris({tlv(260, 170, 0.3f, 0xFF00FF00u), tlv(299, 170, 0.3f, 0xFF00FF00u),
                          tlv(299, 199, 0.3f, 0xFF00FF00u)}),
                  PL_OK);
    }
    // The moving part: a translucent quad, in front.
    r.state(PL_RS_ALPHABLENDENABLE, 1);
    float x0 = (float)s.quadX, x1 = x0 + 50.5f;
    ASSERT_EQ(r.tris({tlv(x0, 30.25f, 0.5f, 0x80FF2000u), tlv(x1, 30.25f, 0.5f, 0x80FF2000u),
                      tlv(x1, 90, 0.5f, 0x8000FFFFu), tlv(x0, 90, 0.5f, 0x8000FFFFu)},
                     {0, 1, 2, 0, 2, 3}),
              PL_OK);
    ASSERT_EQ(plDeviceEndScene(r.dev), PL_OK);
}

struct Scenes {
    std::vector<std::vector<uint32_t>> frames;
    uint64_t kept = 0;
};

// Draws the scenes on a fresh rig, steps[i] before scene i, and gives each scene's frame.
Scenes s_run(bool keep, const std::vector<Scene> &scenes, const std::vector<Between> &steps)
{
    plRasterSetKeep(keep);
    Scenes out;
    DevRig rig(W, H, PL_FMT_Z16);
    EXPECT_EQ(plDeviceEndScene(rig.dev), PL_OK);
    plSurface_t *tex = rig.texture(16, 16, 1, [](int x, int y, int) {
        return 0xFF000000u | (uint32_t)(x * 16) << 16 | (uint32_t)(y * 16) << 8 | (uint32_t)((x ^ y) * 16);
    });
    uint64_t drawn0, kept0, drawn1, kept1;
    plRasterTileCounts(&drawn0, &kept0);
    for (size_t i = 0; i < scenes.size(); i++) {
        if (i < steps.size() && steps[i])
            steps[i](rig, tex);
        s_draw(rig, tex, scenes[i]);
        out.frames.push_back(rig.frame());
    }
    plRasterTileCounts(&drawn1, &kept1);
    out.kept = kept1 - kept0;
    plSurfaceRelease(tex);
    plRasterSetKeep(true);
    return out;
}

void s_expectSame(const char *name, const Scenes &kept, const Scenes &whole)
{
    ASSERT_EQ(kept.frames.size(), whole.frames.size());
    for (size_t i = 0; i < kept.frames.size(); i++)
        EXPECT_TRUE(framesEqual(std::string("keep-") + name + "-" + std::to_string(i), kept.frames[i],
                                whole.frames[i], W, H))
            << "scene " << i;
}

} // namespace

TEST(DeviceKeep, RepeatedScenesKeepTilesAndGiveTheWholeDrawsPixels)
{
    // The quad stands, moves one tile on, stands again: only the tiles it leaves and enters draw.
    std::vector<Scene> scenes(6);
    scenes[2].quadX = scenes[3].quadX = scenes[4].quadX = scenes[5].quadX = 90;
    for (uint32_t threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        plDeviceSetThreads(threads);
        Scenes kept = s_run(true, scenes, {}), whole = s_run(false, scenes, {});
        s_expectSame("moving", kept, whole);
        // 20 tiles a scene: scene 0 draws all, 1 keeps all, 2 draws the 6 tiles of the old and
        // the new place (3 columns of 2 rows) and keeps 14, 3 to 5 keep all.
        EXPECT_EQ(kept.kept, 20u + 14u + 3 * 20u);
        EXPECT_EQ(whole.kept, 0u);
    }
    plDeviceSetThreads(1);
}

TEST(DeviceKeep, WritesBetweenScenesAreNeverHiddenByKeptTiles)
{
    const std::vector<Scene> same(4);
    // Scene 3 draws without a clear a quad at depth 0.3 in the bottom right tile: it tests the
    // depth that tile holds from scene 2.
    std::vector<Scene> near(4);
    near[3].nearQuad = true;
    near[3].clear = false;
    struct Case {
        const char *name;
        std::vector<Scene> scenes;
        std::vector<Between> steps;
    } cases[] = {
        {"texture-rewritten", same,
         {nullptr, nullptr, [](DevRig &, plSurface_t *tex) { s_write32(tex, 3, 3, 0xFFFFFFFFu); }}},
        {"target-written", same,
         {nullptr, nullptr, [](DevRig &r, plSurface_t *) { s_write32(r.target, 10, 10, 0xFFFF00FFu); }}},
        {"target-blitted", same,
         {nullptr, nullptr,
          [](DevRig &r, plSurface_t *tex) {
              plRect_t dst = {200, 150, 216, 166};
              ASSERT_EQ(plSurfaceBlt(r.target, &dst, tex, nullptr), PL_OK);
          }}},
        // A scene of its own that writes outside the queue: a point, and a clear of part of the target.
        {"point-drawn", same,
         {nullptr, nullptr,
          [](DevRig &r, plSurface_t *) {
              ASSERT_EQ(plDeviceBeginScene(r.dev), PL_OK);
              plTLVertex_t p = tlv(10, 10, 0.1f, 0xFFFFFF00u);
              ASSERT_EQ(plDeviceDrawPrimitive(r.dev, PL_PT_POINTLIST, PL_FVF_TLVERTEX, &p, 1, 0), PL_OK);
              ASSERT_EQ(plDeviceEndScene(r.dev), PL_OK);
          }}},
        {"part-cleared", same,
         {nullptr, nullptr,
          [](DevRig &r, plSurface_t *) {
              ASSERT_EQ(plDeviceBeginScene(r.dev), PL_OK);
              const plRect_t part = {100, 100, 140, 120};
              ASSERT_EQ(plDeviceClear(r.dev, 1, &part, PL_CLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), PL_OK);
              ASSERT_EQ(plDeviceEndScene(r.dev), PL_OK);
          }}},
        // Depth near the viewer in the bottom right tile before scene 2.
        {"depth-written", near,
         {nullptr, nullptr, [](DevRig &r, plSurface_t *) { s_write16(r.z, 290, 190, 0x0100); }}},
        // Without a clear every pixel depends on the scene before: nothing may be kept.
        {"no-clear", {Scene{20, false}, Scene{20, false}, Scene{20, false}, Scene{60, false}}, {}},
        // A sky over the left part only: the tiles right of it read the depth the scene before left.
        {"half-sky",
         {Scene{20, false, false, 130}, Scene{20, false, false, 130}, Scene{20, false, false, 130},
          Scene{60, false, true, 130}},
         {nullptr, nullptr, [](DevRig &r, plSurface_t *) { s_write16(r.z, 290, 190, 0x0100); }}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scenes kept = s_run(true, c.scenes, c.steps), whole = s_run(false, c.scenes, c.steps);
        s_expectSame(c.name, kept, whole);
        if (std::string(c.name) == "no-clear")
            EXPECT_EQ(kept.kept, 0u);
        else
            EXPECT_GT(kept.kept, 0u);   // the scenes around the write still keep tiles
    }
}

TEST(DeviceKeep, ASkyOverEveryPixelStandsForTheClear)
{
    // No clear: the sky sets every pixel's colour and depth first, so the tiles follow from the
    // scene alone and repeat as with a clear.
    std::vector<Scene> scenes(5, Scene{20, false, false, (float)W});
    scenes[3].quadX = scenes[4].quadX = 90;
    Scenes kept = s_run(true, scenes, {}), whole = s_run(false, scenes, {});
    s_expectSame("sky", kept, whole);
    // Scenes 0 and 1 draw all (the sky of scene 0 was drawn under the rig's filter states, which
    // the draw's digest holds), 2 keeps all 20, 3 keeps 14, 4 all 20.
    EXPECT_EQ(kept.kept, 20u + 14u + 20u);
}
