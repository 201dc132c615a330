// Terrain queries: heights and water at tile edges and outside the grid, ray crossings from a
// segment and a camera pixel, and the map image.
#include <vector>

#include "engine/content/ygterrainquery.h"
#include "tests/engine/y3denginefixture.h"

namespace {

class QueryTest : public EngineTest {
protected:
    ygTractGrid_t *grid = nullptr;
    ygTract_t *a = nullptr;

    // One tract in slot (0, 0) of a grid with spacing 16; h(x, y) = x within tile 0 (a ramp along
    // +x), 100 in tile 1, 0 elsewhere.
    void SetUp() override
    {
        open();
        grid = ygTractGridCreate(nullptr, nullptr, nullptr, 4.0f);
        a = ygTractCreate();
        ASSERT_NE(a, nullptr);
        for (int y = 0; y < 33; y++)
            for (int x = 0; x < 33; x++) {
                a->tiles[0].samples[y * 33 + x].height = (int16_t)x;
                a->tiles[1].samples[y * 33 + x].height = 100;
            }
        a->tiles[1].waterLevel = 120.0f;
        a->minHeight = 0;
        a->maxHeight = 100;
        ygTractGridSetTract(grid, a, 0, 0);
    }
    void TearDown() override
    {
        ygTractGridFree(grid);
        ygTractFree(a);
    }
};

TEST_F(QueryTest, HeightsAndWaterAtEdgesAndOutside)
{
    const struct {
        float x, y, height;
    } cases[] = {
        {0, 0, 0},
        {24, 40, 1.5f},        // bilinear along the ramp
        {511.9f, 10, 31.99375f},
        {512, 10, 100},        // the tile's far edge belongs to the next tile
        {-8, 10, -0.5f},       // half a sample outside: extrapolated from the first cell
        {16384, 10, 0},        // the grid's far corner lies outside
        {3000, 10, 0},         // empty slot
    };
    for (const auto &c : cases)
        EXPECT_NEAR(ygTractGridGetHeight(grid, c.x, c.y), c.height, 1e-3) << c.x << "," << c.y;
    EXPECT_EQ(ygTractGridGetWaterLevel(grid, 512, 0), 120.0f);
    EXPECT_EQ(ygTractGridGetWaterLevel(grid, 511, 0), YG_NO_WATER);
    EXPECT_EQ(ygTractGridGetWaterLevel(grid, 3000, 0), YG_NO_WATER);
    EXPECT_EQ(ygTractGridGetHeight(nullptr, 1, 1), 0.0f);
}

TEST_F(QueryTest, SegmentCrossingsFindTheFirstGroundPoint)
{
    float x = -1, y = -1, z = -1, d = -1;
    ASSERT_EQ(ygTractGridIntersectSegment(grid, 700, 50, 300, 700, 50, 0, &x, &y, &z, &d), 1);
    EXPECT_NEAR(z, 100.0f, 1e-3);
    EXPECT_NEAR(d, 200.0f, 0.5f);
    EXPECT_NEAR(x, 700.0f, 1e-3);
    // A slanted segment down onto the ramp: the hit lies on the ground.
    ASSERT_EQ(ygTractGridIntersectSegment(grid, 100, 100, 60, 300, 100, 0, &x, &y, &z, &d), 1);
    EXPECT_NEAR(z, ygTractGridGetHeight(grid, x, y), 1e-3);
    EXPECT_NEAR(z, 60.0f - (x - 100.0f) * 0.3f, 0.05f);

    // Upward, or wholly outside the grid: no hit and the outputs stay.
    x = y = z = d = -7;
    EXPECT_EQ(ygTractGridIntersectSegment(grid, 700, 50, 300, 700, 50, 900, &x, &y, &z, &d), 0);
    EXPECT_EQ(ygTractGridIntersectSegment(grid, -5000, 50, 300, -4000, 50, 0, &x, &y, &z, &d), 0);
    EXPECT_EQ(ygTractGridIntersectSegment(grid, 700, 50, 300, 700, 50, 300, &x, &y, &z, &d), 0);
    EXPECT_EQ(x, -7.0f);
    EXPECT_EQ(d, -7.0f);
}

TEST_F(QueryTest, PickThroughTheCameraFarPlane)
{
    Y3DCAMERA *cam = Y3D_CameraCreate();
    ASSERT_NE(cam, nullptr);
    cam->rasterWidth = 101;
    cam->rasterHeight = 101;
    cam->farDist = 1000;
    const float pos[3] = {700, 300, 400};
    // A far plane 1000 below the camera, 200 on a side: the centre pixel looks straight down.
    const float corners[4][3] = {{600, 400, -600}, {800, 400, -600}, {800, 200, -600}, {600, 200, -600}};
    for (int k = 0; k < 3; k++)
        cam->position[k] = pos[k];
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 3; k++)
            cam->worldCorners[4 + i][k] = corners[i][k];
    float x = 0, y = 0, z = 0, d = 0;
    ASSERT_EQ(ygTractGridPick(grid, cam, 50, 50, &x, &y, &z, &d), 1);
    EXPECT_NEAR(x, 700.0f, 1e-2);
    EXPECT_NEAR(y, 300.0f, 1e-2);
    EXPECT_NEAR(z, 100.0f, 1e-3);
    EXPECT_NEAR(d, 300.0f, 0.5f);
    // Pixel (0, 0) is the top-left corner direction.
    ASSERT_EQ(ygTractGridPick(grid, cam, 0, 0, &x, &y, &z, &d), 1);
    EXPECT_LT(x, 700.0f);
    EXPECT_GT(y, 300.0f);

    // From below the ground the march stops at its first step, right next to the camera.
    cam->position[2] = 50;
    ASSERT_EQ(ygTractGridPick(grid, cam, 50, 50, &x, &y, &z, &d), 1);
    EXPECT_LE(d, 2000.0f / 600.0f + 50.0f + 1.0f);
    // Looking up into the sky.
    cam->position[2] = 400;
    for (int i = 0; i < 4; i++)
        cam->worldCorners[4 + i][2] = 1400;
    EXPECT_EQ(ygTractGridPick(grid, cam, 50, 50, &x, &y, &z, &d), 0);
    EXPECT_EQ(ygTractGridPick(grid, nullptr, 50, 50, &x, &y, &z, &d), 0);
    Y3D_CameraFree(cam);
}

TEST_F(QueryTest, MapImageHoldsTheLightMapsInPlace)
{
    void *p;
    int pitch;
    ASSERT_EQ(Y3D_TextureLockWrite(a->tiles[5].lightMap, 0, &p, &pitch), 1);
    ((uint16_t *)((uint8_t *)p + 3 * pitch))[2] = 0xFFFF;
    ((uint16_t *)((uint8_t *)p + 3 * pitch))[4] = 0x8421;
    Y3D_TextureUnlock(a->tiles[5].lightMap, 0);
    std::vector<uint8_t> image(1024 * 1024 * 3, 0xAB);
    ASSERT_EQ(ygTractGridGetMapImage(grid, image.data()), 1);
    const bool is565 = a->tiles[5].lightMap->pixelFormat.channels.c[1].bits == 6;
    const uint8_t *px = &image[((32 + 3) * 1024 + 32 + 2) * 3];   // tile (1, 1), texel (2, 3)
    EXPECT_EQ(px[0], 0xF8);
    EXPECT_EQ(px[1], is565 ? 0xFC : 0xF8);
    EXPECT_EQ(px[2], 0xF8);
    const uint8_t *q = &image[((32 + 3) * 1024 + 32 + 4) * 3];
    if (is565) {
        EXPECT_EQ(q[0], 0x80);
        EXPECT_EQ(q[1], 0x84);
    } else {
        EXPECT_EQ(q[0], 0x08);
        EXPECT_EQ(q[1], 0x08);
    }
    EXPECT_EQ(q[2], 0x08);
    EXPECT_EQ(image[((32 + 3) * 1024 + 32 + 5) * 3], 0);      // untouched texel of a loaded tile
    EXPECT_EQ(image[(200 * 1024 + 200) * 3], 0xAB);           // empty slot left as it was
    EXPECT_EQ(ygTractGridGetMapImage(nullptr, image.data()), 0);
}

}  // namespace
