// Terrain renderer: two-triangle far tiles, crack-free shared tile edges, no work for a frustum
// above the terrain, water drawn once for either winding, the water switch and detail feedback,
// tiles kept to the camera's viewport.
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "engine/content/ygterrain.h"
#include "engine/y3ddraw.h"
#include "engine/ygmath.h"
#include "platform/kernel/plpath.h"
#include "tests/engine/y3denginefixture.h"

namespace {

class TerrainTest : public EngineTest {
protected:
    ygTractGrid_t *grid = nullptr;
    ygTract_t *tract = nullptr;
    Y3DCAMERA *cam = nullptr;
    Y3DTEXTURE *detail = nullptr, *water1 = nullptr, *water2 = nullptr;

    // Heights of tract sample (gx, gy), 0..128 across the tract; water level of tile k.
    void build(const std::function<int(int, int)> &height, const std::function<float(int)> &water, int w = 64,
               int h = 48)
    {
        open(w, h);
        detail = solidTexture(0xFFFFFFFFu, 16, 16);
        water1 = solidTexture(0xFF2040C0u, 8, 8);
        water2 = solidTexture(0xFFFFFFFFu, 8, 8);
        grid = ygTractGridCreate(detail, water1, water2, 4.0f);
        ASSERT_NE(grid, nullptr);
        tract = ygTractCreate();
        ASSERT_NE(tract, nullptr);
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
            t->waterLevel = water(k);
            tract->minHeight = std::fmin(tract->minHeight, t->minHeight);
            tract->maxHeight = std::fmax(tract->maxHeight, t->maxHeight);
        }
        ygTractGridSetTract(grid, tract, 0, 0);
        cam = Y3D_CameraCreate();
        ASSERT_NE(cam, nullptr);
        Y3D_CameraUseFloatAngles(cam, 1);
        Y3D_CameraSetProjection(cam, Y3D_PROJECTION_PERSPECTIVE);
        Y3D_CameraSetRasterSize(cam, w, h);
        Y3D_CameraSetViewport(cam, 0, 0, (float)w, (float)h);
        Y3D_CameraSetLens(cam, 900, 675, 1, 6000);
    }
    void look(float x, float y, float z, float dx, float dy, float dz)
    {
        cam->position[0] = x;
        cam->position[1] = y;
        cam->position[2] = z;
        Y3D_CameraLookAlong(cam, dx, dy, dz);
    }
    void TearDown() override
    {
        Y3D_CameraFree(cam);
        ygTractGridFree(grid);
        ygTractFree(tract);
        for (Y3DTEXTURE *t : {detail, water1, water2})
            if (t)
                Y3D_TextureFree(t);
    }
};

int flat(int, int)
{
    return 0;
}
float noWater(int)
{
    return YG_NO_WATER;
}
// Rolling hills with large errors everywhere.
int hills(int x, int y)
{
    return (int)(60 * std::sin(x * 0.37) + 50 * std::cos(y * 0.29) + 20 * std::sin((x + y) * 1.3));
}

TEST_F(TerrainTest, FlatFarTileIsTwoTrianglesAndNearGroundSplitsDeep)
{
    build(flat, noWater);
    // 1500 units south of the tract, far beyond size[0] (about 833) from every tile.
    look(1024, -1500, 300, 0, 1, -0.2f);
    ygTractGridDraw(grid, cam);
    const Y3DVERTEX2 *v = nullptr;
    const uint16_t *idx = nullptr;
    int nv = 0, ni = 0;
    ASSERT_EQ(ygTerrainTileMesh(grid, 1, &v, &nv, &idx, &ni), 1);
    EXPECT_EQ(nv, 4);
    EXPECT_EQ(ni, 6);
    EXPECT_EQ(ygTerrainPairsAllocated(), 0);
    // The corners carry eye-relative x and y and the light-map and detail coordinates.
    EXPECT_EQ(v[3].x, 1024.0f - 1024.0f);
    EXPECT_EQ(v[3].y, 512.0f + 1500.0f);
    EXPECT_EQ(v[1].tu, 63.0f / 64);
    EXPECT_EQ(v[3].tu2, 16.0f);
    EXPECT_EQ(v[0].diffuse, 0xFFFFFFFFu);

    // Standing on the ground: the triangles around the eye are split (on flat ground the error
    // test forces splits while size[d] exceeds 100 / detail factor, down to legs of 4 samples).
    look(256, 256, 2, 0, 1, -0.1f);
    ygTractGridDraw(grid, cam);
    ASSERT_EQ(ygTerrainTileMesh(grid, 0, &v, &nv, &idx, &ni), 1);
    EXPECT_GT(ygTerrainPairsAllocated(), 16);
    float shortest = 1e9f;
    for (int i = 0; i < ni; i += 3)
        shortest = std::min(shortest, std::fabs(v[idx[i]].x - v[idx[i + 1]].x) + std::fabs(v[idx[i]].y - v[idx[i + 1]].y));
    EXPECT_EQ(shortest, 4 * 16.0f * 2);   // a diagonal leg of (4, 4) samples
}

// Where drawn triangles of two tiles meet on their shared edge, their edges match exactly: no
// vertex of one side lies inside an edge of the other (no T-junction, no crack).
TEST_F(TerrainTest, NeighbouringTilesShareEdgeVertices)
{
    build(hills, noWater);
    look(512, -300, 500, 0.05f, 1, -0.6f);
    ygTractGridDraw(grid, cam);
    ASSERT_GT(ygTerrainPairsAllocated(), 50);
    struct Seg {
        float lo, hi, zlo, zhi;
    };
    auto edge = [&](int cell, bool alongX, float at) {
        const Y3DVERTEX2 *v = nullptr;
        const uint16_t *idx = nullptr;
        int nv = 0, ni = 0;
        std::vector<Seg> out;
        EXPECT_EQ(ygTerrainTileMesh(grid, cell, &v, &nv, &idx, &ni), 1);
        for (int i = 0; i < ni; i += 3)
            for (int k = 0; k < 3; k++) {
                const Y3DVERTEX2 &p = v[idx[i + k]], &q = v[idx[i + (k + 1) % 3]];
                if ((alongX ? p.x : p.y) != at || (alongX ? q.x : q.y) != at)
                    continue;
                float a = alongX ? p.y : p.x, b = alongX ? q.y : q.x;
                out.push_back(a < b ? Seg{a, b, p.z, q.z} : Seg{b, a, q.z, p.z});
            }
        return out;
    };
    const float ex = cam->position[0], ey = cam->position[1];
    // Vertical edge x = 512 between cells 0 and 1, and 32 and 33; horizontal y = 512 between 0 and 32.
    const struct {
        int a, b;
        bool alongX;
        float at;
    } edges[] = {{0, 1, true, 512 - ex}, {32, 33, true, 512 - ex}, {0, 32, false, 512 - ey}, {1, 33, false, 512 - ey}};
    int shared = 0;
    float shortest = 1e9f;
    for (const auto &e : edges) {
        auto a = edge(e.a, e.alongX, e.at), b = edge(e.b, e.alongX, e.at);
        for (const Seg &s : a) {
            shortest = std::min(shortest, s.hi - s.lo);
            for (const Seg &t : b) {
                if (std::min(s.hi, t.hi) <= std::max(s.lo, t.lo))
                    continue;   // no overlap
                shared++;
                EXPECT_EQ(s.lo, t.lo) << e.a << "/" << e.b;
                EXPECT_EQ(s.hi, t.hi) << e.a << "/" << e.b;
                EXPECT_EQ(s.zlo, t.zlo) << e.a << "/" << e.b;
                EXPECT_EQ(s.zhi, t.zhi) << e.a << "/" << e.b;
            }
        }
    }
    EXPECT_GT(shared, 8);
    EXPECT_LT(shortest, 8 * 16.0f);   // the edges were refined, not just their end points
}

TEST_F(TerrainTest, FrustumAboveTheTerrainAllocatesNothing)
{
    build(hills, noWater);
    const Y3DPOOL before = *ygTerrain_NodePool;
    look(1024, 1024, 9000, 0.3f, 0.2f, 1);
    plDevRecordStart();
    Y3D_BeginFrame(1, 1);
    ygTractGridDraw(grid, cam);
    Y3D_EndFrame(0);
    auto calls = plDevRecordTake();
    EXPECT_EQ(count(calls, "DrawIndexedPrimitive"), 0);
    EXPECT_EQ(Y3D_FrameStats.objectDraws, 1u);
    EXPECT_EQ(Y3D_FrameStats.objectsPassed, 0u);
    EXPECT_EQ(ygTerrain_NodePool->blockCount, before.blockCount);
    EXPECT_EQ(ygTerrain_NodePool->elemsLeft, before.elemsLeft);
    EXPECT_EQ(ygTerrain_NodePool->nextFree, before.nextFree);
    // Null arguments do nothing at all.
    ygTractGridDraw(nullptr, cam);
    ygTractGridDraw(grid, nullptr);
    EXPECT_EQ(Y3D_FrameStats.objectDraws, 1u);
}

// Checks the trees of the tract's 16 tiles: every pair a split took hangs in a tree exactly once,
// and the leaves form one conforming mesh (each link of a leaf goes to a leaf that links back, so
// no diamond is split on one side only). Counts the pairs found.
static void s_CheckTrees(ygTractGrid_t *grid, int *pairs, std::string *fault)
{
    std::set<const ygTriNode_t *> seen, leaves;
    std::vector<const ygTriNode_t *> todo;
    for (int row = 0; row < 4; row++)
        for (int col = 0; col < 4; col++) {
            todo.push_back(&grid->cells[row * 32 + col].rootA);
            todo.push_back(&grid->cells[row * 32 + col].rootB);
        }
    while (!todo.empty()) {
        const ygTriNode_t *t = todo.back();
        todo.pop_back();
        if (!t->child0) {
            leaves.insert(t);
            continue;
        }
        if (t->child1 != t->child0 + 1 || !seen.insert(t->child0).second) {
            *fault = "a pair in two places";
            return;
        }
        ++*pairs;
        todo.push_back(t->child0);
        todo.push_back(t->child1);
    }
    for (const ygTriNode_t *t : leaves)
        for (const ygTriNode_t *n : {t->edge0, t->edge1, t->base}) {
            if (!n)
                continue;
            if (!leaves.count(n)) {
                *fault = "a leaf linked to a split triangle";
                return;
            }
            if (n->edge0 != t && n->edge1 != t && n->base != t) {
                *fault = "a link one way only";
                return;
            }
        }
}

TEST_F(TerrainTest, SplitsTakeAllTheyNeedOrNothingWhenThePoolRunsDry)
{
    build(hills, noWater);
    look(256, 256, 30, 0.2f, 1, -0.3f);
    ygTractGridDraw(grid, cam);   // the first frame pins the detail factor
    ygTractGridDraw(grid, cam);
    int full = ygTerrainPairsAllocated();
    ASSERT_GT(full, 200);
    // The same frame from pools of one block, which run dry after every possible count of pairs
    // along the way (so the last pair goes to a split whose neighbour finds none).
    Y3DPOOL *own = ygTerrain_NodePool;
    for (int pairs = 1; pairs <= 120; pairs++) {
        Y3DPOOL *dry = Y3D_PoolCreate(2 * pairs, sizeof(ygTriNode_t));
        ASSERT_NE(dry, nullptr);
        dry->blockLimit = 1;
        ygTerrain_NodePool = dry;
        ygTractGridDraw(grid, cam);
        int found = 0;
        std::string fault;
        s_CheckTrees(grid, &found, &fault);
        ygTerrain_NodePool = own;
        Y3D_PoolDestroy(dry);
        ASSERT_EQ(fault, "") << pairs << " pairs";
        ASSERT_EQ(found, ygTerrainPairsAllocated()) << pairs << " pairs";
        ASSERT_LE(found, pairs);
    }
    // With room again the frame is whole.
    ygTractGridDraw(grid, cam);
    EXPECT_EQ(ygTerrainPairsAllocated(), full);
}

// Tile 0 lies at -100 under water level 0; every other tile is a plateau at 200.
int basin(int x, int y)
{
    return x <= 32 && y <= 32 ? -100 : 200;
}
float basinWater(int k)
{
    return k == 0 ? 0.0f : -5000.0f;
}

TEST_F(TerrainTest, WaterIsDrawnOnceForEitherWinding)
{
    build(basin, basinWater);
    const struct {
        const char *name;
        float pos[3], dir[3];
    } views[] = {
        {"above", {256, -300, 300}, {0, 1, -0.6f}},
        {"below", {256, 40, -50}, {0, 1, 0.4f}},
    };
    for (const auto &view : views) {
        look(view.pos[0], view.pos[1], view.pos[2], view.dir[0], view.dir[1], view.dir[2]);
        uint32_t submitted[2];
        for (int on = 0; on < 2; on++) {
            ygTerrainSetWaterVisible(on);
            Y3D_BeginFrame(1, 1);
            ygTractGridDraw(grid, cam);
            submitted[on] = Y3D_FrameStats.trisSubmitted;
            if (on) {
                // Both halves of the square face the viewer in exactly one of their windings.
                EXPECT_EQ(Y3D_FrameStats.polysAccepted, 2u) << view.name;
                EXPECT_EQ(Y3D_FrameStats.polysEmitted, 2u) << view.name;
            } else {
                EXPECT_EQ(Y3D_FrameStats.polysAccepted, 0u) << view.name;
            }
            Y3D_EndFrame(0);
        }
        // Only tile 0 has water: four triangles (both windings of both halves) are submitted.
        EXPECT_EQ(submitted[1] - submitted[0], 4u) << view.name;
    }
    ygTerrainSetWaterVisible(1);
}

// In a process of its own: the factor is pinned for the rest of the process, so an earlier test's
// draw would have pinned it already.
TEST_F(TerrainTest, DetailFactorIsPinnedAfterAFrameFarFromTheTarget)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            build(flat, noWater);
            float before = ygTerrainGetDetailFactor();
            look(1024, -1500, 300, 0, 1, -0.2f);
            ygTractGridDraw(grid, cam);
            fprintf(stderr, "before %.2f after %.2f few %d\n", before, ygTerrainGetDetailFactor(),
                    ygTerrainPairsDrawn() < 3800);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "before 0.65 after 0.70 few 1\n");
}

// A camera whose viewport is part of the back buffer sees the tiles inside that rectangle only,
// mapped as the camera maps every other point: the tract's far edge lies on the row the camera
// projects it to.
TEST_F(TerrainTest, TilesKeepToTheCamerasViewport)
{
    build(flat, noWater, 64, 48);
    const uint32_t clear = 0xFF0000FFu;   // the light maps are black
    const struct {
        float x, y, w, h;
    } viewports[] = {{16, 12, 32, 24}, {0, 0, 40, 30}, {10.5f, 6.25f, 40, 30}};
    for (const auto &vp : viewports) {
        SCOPED_TRACE(::testing::Message() << vp.x << "," << vp.y << " " << vp.w << "x" << vp.h);
        Y3D_CameraSetRasterSize(cam, (int)vp.w, (int)vp.h);
        Y3D_CameraSetViewport(cam, vp.x, vp.y, vp.w, vp.h);
        look(1024, 1024, 200, 0, 1, -0.25f);
        Y3D_SetClearColor(0, 0, 1);
        Y3D_BeginFrame(1, 1);
        ygTractGridDraw(grid, cam);
        Y3D_EndFrame(1);
        uint32_t w = 0, h = 0;
        const uint32_t *f = plPresenterLastFrame(window, &w, &h);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(w, 64u);
        // Pixels whose centres lie outside the rectangle keep the clear colour (a centre on its
        // edge may go either way); the bottom row inside it shows ground.
        int outside = 0;
        for (uint32_t y = 0; y < h; y++)
            for (uint32_t x = 0; x < w; x++) {
                float cx = (float)x + 0.5f, cy = (float)y + 0.5f;
                bool out = cx < vp.x || cx > vp.x + vp.w || cy < vp.y || cy > vp.y + vp.h;
                outside += out && f[y * w + x] != clear;
            }
        EXPECT_EQ(outside, 0);
        const int column = (int)(vp.x + vp.w / 2), bottom = (int)(vp.y + vp.h - 1);
        EXPECT_NE(f[bottom * w + column], clear);
        // The far edge of the tract, 1024 units ahead and 200 below the eye.
        const float edge[3] = {1024, 2048, 0};
        float c[4];
        ygMatrixTransformPoint(cam->viewProj, edge, c);
        const float row = cam->centerY - cam->halfHeight * c[1] / c[3];
        ASSERT_GT(row, vp.y + 2);
        ASSERT_LT(row, vp.y + vp.h - 2);
        EXPECT_NE(f[(int)(row + 1) * w + column], clear) << "edge at " << row;
        EXPECT_EQ(f[(int)(row - 1) * w + column], clear) << "edge at " << row;
    }
}

// Face and vertex counts of the export at both ends of the error range, and the raw texture.
TEST_F(TerrainTest, ExportWritesFacesAndTheRawTexture)
{
    build(hills, noWater);
    plSetProgramDir(dir.path());
    auto counts = [&](const std::string &name, int &v, int &f) {
        std::ifstream in(name);
        std::string line;
        v = f = 0;
        while (std::getline(in, line)) {
            v += line.rfind("v ", 0) == 0;
            f += line.rfind("f ", 0) == 0;
        }
    };
    const std::string name = dir.path() + "/mesh.obj";
    int v = 0, f = 0;
    // 16 tiles: two root pairs each plus every split pair down to depth 10.
    EXPECT_EQ(ygTractGridWriteObj(grid, name.c_str(), 0), 32 + 16 * 2046);
    counts(name, v, f);
    EXPECT_EQ(f, 16 * 2048);
    EXPECT_EQ(v, 16 * (6 + 2 * 1023));
    EXPECT_EQ(ygTractGridWriteObj(grid, name.c_str(), 70000), 32);
    counts(name, v, f);
    EXPECT_EQ(f, 32);
    EXPECT_EQ(v, 96);
    std::ifstream first(name);
    std::string line;
    std::getline(first, line);
    EXPECT_EQ(line, "v 0.000000 512.000000 " + std::to_string(hills(0, 32)) + ".000000");   // root A apex of tile 0

    std::ifstream raw(dir.path() + "/texture.raw", std::ios::binary | std::ios::ate);
    EXPECT_EQ((long)raw.tellg(), 1024L * 1024 * 3);
    EXPECT_EQ(ygTractGridWriteObj(grid, (dir.path() + "/no/such/folder/mesh.obj").c_str(), 0), 0);
    EXPECT_EQ(ygTractGridWriteObj(nullptr, name.c_str(), 0), 0);
}

}   // namespace
