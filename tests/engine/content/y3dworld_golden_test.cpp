// Golden frame of a small world read from a world file and its light-map file: a light-mapped floor
// and back wall, a crate placed as an instance of a script object, an upright sprite cut out by the
// alpha test and a translucent pane, drawn with span occlusion. Each frame must match its PNG in
// tests/golden/ pixel for pixel; on a mismatch the frame and a difference image are written to
// golden-failures/ in the build folder.
#include <string>

#include "engine/content/y3dworlddraw.h"
#include "engine/content/y3dworldfile.h"
#include "tests/engine/y3denginefixture.h"
#include "tests/support/ygolden.h"
#include "tests/fixtures/yworldgen.h"

namespace {

class WorldGolden : public EngineTest {
protected:
    YDIR *ydir = YDIR_CreateMemory(8);
    std::vector<std::string> files;
    Y3DSTAGE *stage = nullptr, *shared = nullptr;
    Y3DWORLD *world = nullptr;
    Y3DCAMERA *cam = nullptr;

    WorldGolden() { files.reserve(8); }
    ~WorldGolden() override
    {
        if (HasFailure() && window)
            plPresenterWritePng(window, "y3dworld_golden_room.png");
        Y3D_WorldFree(world);
        Y3D_StageFree(stage);
        Y3D_StageFree(shared);
        Y3D_CameraFree(cam);
        YDIR_Close(ydir);
    }
    void add(const char *name, const std::string &bytes)
    {
        files.push_back(bytes);
        ASSERT_EQ(YDIR_AddMemoryFile(ydir, name, files.back().data(), (uint32_t)files.back().size()), 0);
    }
    Y3DTEXTURE *texture(const char *name, uint32_t w, uint32_t h, uint32_t (*texel)(uint32_t, uint32_t))
    {
        Y3DTEXTURE *t = solidTexture(0, w, h);
        void *p = nullptr;
        int pitch = 0;
        EXPECT_EQ(Y3D_TextureLockWrite(t, 0, &p, &pitch), 1);
        for (uint32_t y = 0; y < h; y++)
            for (uint32_t x = 0; x < w; x++)
                ((uint32_t *)((uint8_t *)p + y * pitch))[x] = texel(x, y);
        Y3D_TextureUnlock(t, 0);
        Y3D_StageAddTexture(stage, t, name);
        return t;
    }
    Y3DMATERIAL *material(const char *name, Y3DTEXTURE *t, float alpha = 1, int flags = 0)
    {
        Y3DMATERIAL *m = Y3D_MaterialCreate(t);
        m->alpha = alpha;
        m->flags = (uint8_t)flags;
        Y3D_StageAddMaterial(stage, m, name);
        return m;
    }
};

// A room of 200 x 200 with its back wall at x = 200 facing -x; a crate at (120, 60); a tree
// sprite at (140, 140); a blue pane at x = 60 over part of the view.
ywgWorld_t s_Room()
{
    ywgWorld_t w;
    w.materials = {"floor", "wall", "pane", "tree"};
    const float f0[3] = {0, 0, 0}, f1[3] = {200, 0, 0}, f2[3] = {200, 200, 0}, f3[3] = {0, 200, 0};
    ywgQuad(w, f0, f1, f2, f3, 0, 0);
    const float b0[3] = {200, 200, 0}, b1[3] = {200, 0, 0}, b2[3] = {200, 0, 100}, b3[3] = {200, 200, 100};
    ywgQuad(w, b0, b1, b2, b3, 1, 1);
    const float p0[3] = {60, 110, 10}, p1[3] = {60, 70, 10}, p2[3] = {60, 70, 50}, p3[3] = {60, 110, 50};
    ywgQuad(w, p0, p1, p2, p3, 2, 0);
    // Repeat the floor texture four times across the floor.
    for (int f = 0; f < 2; f++)
        for (float &uv : w.faces[f].uv)
            uv *= 4;
    ywgChainNodes(w);
    w.sprites = {{0, 140, 140, 0, 40, 60, 3}};
    w.objects = {"crate"};
    w.instances = {{120, 60, 0, 300, 0}};
    return w;
}

TEST_F(WorldGolden, LitRoomWithCrateSpriteAndPane)
{
    open(96, 72);
    Y3DPIXELFORMAT *rgb = Y3D_PixelFormatFind(Y3D_PF_RGB, 8, 8, 8, 0);
    if (!rgb)
        rgb = Y3D_PixelFormatFind(Y3D_PF_RGB, 8, 8, 8, 8);
    ASSERT_NE(rgb, nullptr);
    stage = Y3D_StageCreate(rgb, nullptr, nullptr);
    shared = Y3D_StageCreate(rgb, nullptr, nullptr);
    Y3DTEXTURE *tiles = texture("tiles", 8, 8, [](uint32_t x, uint32_t y) {
        return (x ^ y) & 4 ? 0xFFD8C8A0u : 0xFF806040u;
    });
    Y3DTEXTURE *bricks = texture("bricks", 8, 8, [](uint32_t x, uint32_t y) {
        return y % 4 == 3 || (x + (y / 4) * 4) % 8 == 0 ? 0xFFC0C0C0u : 0xFFA03020u;
    });
    Y3DTEXTURE *wood = texture("wood", 4, 4, [](uint32_t x, uint32_t) { return x & 1 ? 0xFF906020u : 0xFFB08040u; });
    Y3DTEXTURE *leaves = texture("leaves", 8, 8, [](uint32_t x, uint32_t y) {
        int dx = (int)x * 2 - 7, dy = (int)y * 2 - 5;
        return dx * dx + dy * dy <= 40 || (y >= 5 && (x == 3 || x == 4)) ? 0xFF20A030u : 0x00000000u;
    });
    material("floor", tiles);
    material("wall", bricks);
    material("pane", nullptr, 0.5f);
    material("tree", leaves, 1, Y3D_MAT_ALPHATEST);
    material("wood", wood);
    const float mn[3] = {-15, -15, 0}, mx[3] = {15, 15, 30};
    add("crate.y3o", ywgObjectBox(mn, mx, "wood"));
    Y3DOBJECT *crate = Y3D_ObjectCreate();
    crate->geometry = Y3D_ObjectGeomRead(ydir, "crate.y3o", stage);
    ASSERT_NE(crate->geometry, nullptr);
    crate->kind = 1;
    Y3D_StageAddObject(stage, crate, "crate");

    ywgWorld_t w = s_Room();
    // The pane's faces are tinted blue through their vertex colours.
    for (int f = 4; f < 6; f++)
        for (int k = 0; k < 3; k++) {
            w.faces[f].colour[3 * k] = 40;
            w.faces[f].colour[3 * k + 1] = 90;
        }
    add("room.w", ywgWorld(w));
    // Light maps: 0 warm on the floor, 1 cooler on the wall; each darker toward the top rows.
    std::string maps = ywgLightMaps({0xFFE0B0, 0xB0C0FF});
    for (int m = 0; m < 2; m++)
        for (int y = 0; y < 128; y++)
            for (int x = 0; x < 256 * 3; x++) {
                auto &b = maps[8 + (size_t)m * Y3D_LMAP_BYTES + (size_t)y * 768 + x];
                b = (char)((uint8_t)b * (128 + y) / 256);
            }
    add("room.L", maps);
    world = Y3D_WorldRead(ydir, "room.w", stage, shared);
    ASSERT_NE(world, nullptr);
    ASSERT_EQ(world->lightMaps->count, 2);
    ASSERT_EQ(world->instances->count, 1);
    ASSERT_EQ(world->sprites->count, 1);

    cam = Y3D_CameraCreate();
    Y3D_CameraUseFloatAngles(cam, 1);
    Y3D_CameraSetProjection(cam, Y3D_PROJECTION_PERSPECTIVE);
    Y3D_CameraSetRasterSize(cam, 96, 72);
    Y3D_CameraSetViewport(cam, 0, 0, 96, 72);
    Y3D_CameraSetLens(cam, 800, 600, 1, 1000);
    cam->position[0] = 10;
    cam->position[1] = 90;
    cam->position[2] = 45;
    Y3D_CameraLookAlong(cam, 1, 0, -0.3f);
    Y3D_SetClearColor(0.1f, 0.1f, 0.15f);
    Y3D_BeginFrame(1, 1);
    Y3D_WorldDraw(world, cam, 1, Y3D_WSPAN_CULL, 0);
    Y3D_EndFrame(1);

    uint32_t fw = 0, fh = 0;
    const uint32_t *f = plPresenterLastFrame(window, &fw, &fh);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fw, 96u);
    ASSERT_EQ(fh, 72u);
    auto at = [&](float x, float y, float z) {
        float q[4];
        const float wp[3] = {x, y, z};
        ygMatrixTransformPoint(cam->viewProj, wp, q);
        int sx = (int)(q[0] / q[3] * cam->halfWidth + cam->centerX);
        int sy = (int)(cam->centerY - q[1] / q[3] * cam->halfHeight);
        return f[sy * 96 + sx];
    };
    // Nothing of the clear colour is left: floor and wall fill the view.
    for (uint32_t i = 0; i < fw * fh; i++)
        ASSERT_NE(f[i] & 0xFFFFFF, 0x19191Fu) << i % 96 << "," << i / 96;
    uint32_t leaf = at(140, 140, 45), trunkGap = at(140 + 12, 140, 5), pane = at(60, 90, 30);
    uint32_t crateSide = at(105, 47, 15);   // the part not behind the pane
    EXPECT_GT(leaf >> 8 & 0xFF, leaf >> 16 & 0xFF) << std::hex << leaf;          // green leaves
    EXPECT_LT(trunkGap >> 8 & 0xFF, 0xA0u) << std::hex << trunkGap;             // cut out: wall behind
    EXPECT_GT(pane & 0xFF, pane >> 16 & 0xFF) << std::hex << pane;              // blue tint
    EXPECT_GT(crateSide >> 16 & 0xFF, crateSide & 0xFF) << std::hex << crateSide;   // wood
    EXPECT_TRUE(goldenMatches("y3dworld_room", f, fw, fh));
}

}  // namespace
