// Golden frames of the terrain: a 2 x 2 block of tiles at 160 x 120 with per-tile light-map colours,
// a water basin and distance fog, and a whole grid of flat ground under a fog window that ends
// inside it. Each frame must match its PNG in tests/golden/ pixel for pixel;
// on a mismatch the frame and a difference image are written to golden-failures/ in the build
// folder.
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/content/ygterrain.h"
#include "engine/y3ddraw.h"
#include "tests/engine/y3denginefixture.h"
#include "tests/support/ygolden.h"

namespace {

class TerrainGolden : public EngineTest {
protected:
    ygTractGrid_t *grid = nullptr;
    ygTract_t *tract = nullptr;
    Y3DCAMERA *cam = nullptr;
    Y3DTEXTURE *detail = nullptr, *water1 = nullptr, *water2 = nullptr;

    void TearDown() override
    {
        if (HasFailure() && window)
            plPresenterWritePng(window, "ygterrain_golden_2x2.png");
        Y3D_CameraFree(cam);
        ygTractGridFree(grid);
        ygTractFree(tract);
        for (Y3DTEXTURE *t : {detail, water1, water2})
            if (t)
                Y3D_TextureFree(t);
    }
    // Fills a 16-bit light map with one colour given as 5-bit channels.
    static void paint(Y3DTEXTURE *t, int r, int g, int b)
    {
        void *p = nullptr;
        int pitch = 0;
        ASSERT_EQ(Y3D_TextureLockWrite(t, 0, &p, &pitch), 1);
        bool is565 = t->pixelFormat.channels.c[1].bits == 6;
        uint16_t texel = is565 ? (uint16_t)(r << 11 | (g << 1) << 5 | b) : (uint16_t)(r << 10 | g << 5 | b);
        for (uint32_t y = 0; y < t->height; y++)
            for (uint32_t x = 0; x < t->width; x++)
                ((uint16_t *)((uint8_t *)p + (size_t)y * pitch))[x] = texel;
        Y3D_TextureUnlock(t, 0);
    }
};

// A bowl in tile 0 (under water level 0), a ridge rising toward the far tiles.
int height(int x, int y)
{
    double dx = x - 16, dy = y - 16;
    double r = std::sqrt(dx * dx + dy * dy);
    double bowl = r < 14 ? -140 + 10 * r : 0;
    return (int)(bowl + 3 * y + 25 * std::sin(x * 0.2));
}

TEST_F(TerrainGolden, TwoByTwoTilesWithFogAndWater)
{
    open(160, 120);
    detail = solidTexture(0xFFFFFFFFu, 16, 16);
    water1 = solidTexture(0xFF2050D0u, 8, 8);
    water2 = solidTexture(0xFFFFFFFFu, 8, 8);
    grid = ygTractGridCreate(detail, water1, water2, 4.0f);
    ASSERT_NE(grid, nullptr);
    tract = ygTractCreate();
    ASSERT_NE(tract, nullptr);
    const int colours[4][3] = {{28, 20, 6}, {6, 26, 8}, {24, 24, 24}, {20, 10, 26}};
    tract->minHeight = 1e9f;
    tract->maxHeight = -1e9f;
    for (int k = 0; k < 16; k++) {
        ygTile_t *t = &tract->tiles[k];
        t->minHeight = 1e9f;
        t->maxHeight = -1e9f;
        for (int y = 0; y < 33; y++)
            for (int x = 0; x < 33; x++) {
                int v = height((k % 4) * 32 + x, (k / 4) * 32 + y);
                t->samples[y * 33 + x].height = (int16_t)v;
                t->minHeight = std::fmin(t->minHeight, (float)v);
                t->maxHeight = std::fmax(t->maxHeight, (float)v);
            }
        ygTileComputeErrors(t);
        t->waterLevel = k == 0 ? 0.0f : YG_NO_WATER;
        const int *c = colours[(k / 4 % 2) * 2 + k % 2];
        paint(t->lightMap, c[0], c[1], c[2]);
        tract->minHeight = std::fmin(tract->minHeight, t->minHeight);
        tract->maxHeight = std::fmax(tract->maxHeight, t->maxHeight);
    }
    ygTractGridSetTract(grid, tract, 0, 0);
    cam = Y3D_CameraCreate();
    ASSERT_NE(cam, nullptr);
    Y3D_CameraUseFloatAngles(cam, 1);
    Y3D_CameraSetProjection(cam, Y3D_PROJECTION_PERSPECTIVE);
    Y3D_CameraSetRasterSize(cam, 160, 120);
    Y3D_CameraSetViewport(cam, 0, 0, 160, 120);
    Y3D_CameraSetLens(cam, 900, 675, 1, 3000);
    // From the south-west corner of tile 0, looking across the 2 x 2 block.
    cam->position[0] = -150;
    cam->position[1] = -150;
    cam->position[2] = 260;
    Y3D_CameraLookAlong(cam, 1, 1, -0.45f);

    Y3D_SetClearColor(0.5f, 0.6f, 0.8f);
    Y3D_BeginFrame(1, 1);
    ASSERT_EQ(Y3D_SetFog(0.5f, 0.6f, 0.8f, 600, 1500, 1, 3000), 1);
    ygTerrainSetWaterVisible(1);
    ygTractGridDraw(grid, cam);
    EXPECT_EQ(Y3D_FrameStats.polysAccepted, 2u);   // both halves of the water square
    Y3D_EndFrame(1);

    uint32_t w = 0, h = 0;
    const uint32_t *f = plPresenterLastFrame(window, &w, &h);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(w, 160u);
    ASSERT_EQ(h, 120u);
    EXPECT_TRUE(goldenMatches("ygterrain_2x2", f, w, h));
}

// The whole 8 x 8 grid flat at height 0, seen from 150 units up under fog from 300 to 4000 units:
// the ground near the viewer keeps its colour and fades into the fog colour toward the far edge.
TEST_F(TerrainGolden, FlatGridUnderFogFrom300To4000)
{
    open(160, 120);
    detail = solidTexture(0xFFFFFFFFu, 16, 16);
    grid = ygTractGridCreate(detail, nullptr, nullptr, 4.0f);
    ASSERT_NE(grid, nullptr);
    std::vector<ygTract_t *> tracts;
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++) {
            ygTract_t *t = ygTractCreate();
            ASSERT_NE(t, nullptr);
            tracts.push_back(t);
            t->minHeight = t->maxHeight = 0;
            for (ygTile_t &tile : t->tiles) {
                for (ygSample_t &s : tile.samples)
                    s.height = 0;
                tile.minHeight = tile.maxHeight = 0;
                ygTileComputeErrors(&tile);
                tile.waterLevel = YG_NO_WATER;
                paint(tile.lightMap, 6, 22, 6);
            }
            ygTractGridSetTract(grid, t, c, r);
        }
    cam = Y3D_CameraCreate();
    ASSERT_NE(cam, nullptr);
    Y3D_CameraUseFloatAngles(cam, 1);
    Y3D_CameraSetProjection(cam, Y3D_PROJECTION_PERSPECTIVE);
    Y3D_CameraSetRasterSize(cam, 160, 120);
    Y3D_CameraSetViewport(cam, 0, 0, 160, 120);
    Y3D_CameraSetLens(cam, 900, 675, 3, 12000);
    // Near the south edge of the 4096-unit grid, looking north across it and down.
    cam->position[0] = 2048;
    cam->position[1] = 100;
    cam->position[2] = 150;
    Y3D_CameraLookAlong(cam, 0, 1, -0.2f);

    Y3D_SetClearColor(0.5f, 0.6f, 0.8f);
    Y3D_BeginFrame(1, 1);
    ASSERT_EQ(Y3D_SetFog(0.8f, 0.6f, 0.8f, 300, 4000, 3, 12000), 1);
    ygTractGridDraw(grid, cam);
    Y3D_EndFrame(1);

    uint32_t w = 0, h = 0;
    const uint32_t *f = plPresenterLastFrame(window, &w, &h);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(w, 160u);
    // The bottom row lies about 500 units ahead: mostly ground. The last ground row under the sky
    // lies nearly 4000 units ahead: mostly fog.
    auto red = [&](int y) { return (int)(f[y * w + 80] >> 16 & 0xFF); };
    auto green = [&](int y) { return (int)(f[y * w + 80] >> 8 & 0xFF); };
    EXPECT_GT(green(h - 1), 150);
    EXPECT_LT(red(h - 1), 110);
    int top = 0;
    while (top < (int)h && (f[top * w + 80] & 0xFFFFFF) == 0x7F99CCu)
        top++;
    ASSERT_LT(top, (int)h - 10);
    EXPECT_GT(red(top), 170);
    EXPECT_TRUE(goldenMatches("ygterrain_flat_fog_300_4000", f, w, h));
    ygTractGridFree(grid);
    grid = nullptr;
    for (ygTract_t *t : tracts)
        ygTractFree(t);
}

}   // namespace
