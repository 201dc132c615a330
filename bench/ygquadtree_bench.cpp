// Placed-object quadtree with 10,000 objects: building the tree, one frame of culling and drawing
// through the software device without and with the coverage buffer (a viewer at eye height over
// a field of boxes, where near boxes hide much of what lies behind), and a pick through the
// middle pixel. The counters give the objects drawn per frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/content/ygquadtree.h"
#include "engine/y3dcontext.h"
#include "engine/y3ddevice.h"
#include "engine/y3dframe.h"
#include "engine/y3dmeshbuild.h"
#include "platform/device/pldraw.h"
#include "platform/device/plpresent.h"

namespace {

const int W = 320, H = 240;
const int SIDE = 100;            // 100 x 100 objects
const float SPACING = 40.0f;     // over a 4096 square

int g_drawn = 0;
void s_Count(ygPlacedObject_t *, int, void *)
{
    g_drawn++;
}

struct Scene {
    plPresenter_t *window = nullptr;
    Y3DMATERIAL *material = nullptr;
    Y3DMESH *boxes[4] = {};
    ygQuadTree_t *tree = nullptr;
    Y3DCAMERA *cam = nullptr;

    Scene()
    {
        plDrawSetProfile(nullptr);
        Y3D_Init(0);
        window = plPresenterCreateHeadless(0, 0, W, H);
        Y3D_CreateContext(window, 0, W, H, 32, 0, 0, 0);
        ygSineTableInit();
        material = Y3D_MaterialCreate(nullptr);
        for (int i = 0; i < 4; i++)
            boxes[i] = Y3D_MeshBuildBox(nullptr, material, 8.0f + 4.0f * (float)i, 8, 6.0f + 10.0f * (float)i);
        cam = Y3D_CameraCreate();
        Y3D_CameraUseFloatAngles(cam, 1);
        Y3D_CameraSetProjection(cam, Y3D_PROJECTION_PERSPECTIVE);
        Y3D_CameraSetRasterSize(cam, W, H);
        Y3D_CameraSetViewport(cam, 0, 0, (float)W, (float)H);
        Y3D_CameraSetLens(cam, 900, 675, 1, 2000);
        cam->position[0] = -50;
        cam->position[1] = 2048;
        cam->position[2] = 10;
        Y3D_CameraLookAlong(cam, 1, 0.3f, 0);
    }
    void build()
    {
        tree = ygQuadTreeCreate(0, 0, 4096);
        for (int y = 0; y < SIDE; y++)
            for (int x = 0; x < SIDE; x++) {
                ygPlacedObject_t *o = ygPlacedObjectCreate(YG_PLACED_MESH);
                // Near and far levels so that the choice by distance is part of the cost.
                ygPlacedObjectAddLevel(o, boxes[(x + y) & 3], 0, 800);
                ygPlacedObjectAddLevel(o, boxes[0], 800, 100000);
                ygPlacedObjectSetPosition(o, 20.0f + SPACING * (float)x, 20.0f + SPACING * (float)y, 0);
                ygPlacedObjectSetAngles(o, 0, 0, (float)((x * 37 + y * 11) % 3600));
                o->flags = YG_PLACED_SOLID;
                o->drawCallback = s_Count;
                ygQuadTreeInsert(tree, o);
            }
    }
    ~Scene()
    {
        ygQuadTreeFree(tree);
        for (auto *b : boxes)
            Y3D_MeshFree(b);
        Y3D_MaterialFree(material);
        Y3D_CameraFree(cam);
        ygSineTableRelease();
        Y3D_Close();
        plPresenterDestroy(window);
    }
};

void BM_QuadTreeBuild10k(benchmark::State &state)
{
    Scene s;
    for (auto _ : state) {
        s.build();
        state.PauseTiming();
        ygQuadTreeFree(s.tree);
        s.tree = nullptr;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * SIDE * SIDE);
}
BENCHMARK(BM_QuadTreeBuild10k)->Unit(benchmark::kMillisecond);

void s_DrawFrames(benchmark::State &state, int coverage)
{
    Scene s;
    s.build();
    int drawn = 0;
    for (auto _ : state) {
        g_drawn = 0;
        Y3D_BeginFrame(1, 1);
        ygQuadTreeDraw(s.tree, s.cam, coverage);
        Y3D_EndFrame(0);
        drawn = g_drawn;
    }
    state.counters["objects_drawn"] = drawn;
    state.SetItemsProcessed(state.iterations() * SIDE * SIDE);
}

void BM_QuadTreeDraw10k(benchmark::State &state)
{
    s_DrawFrames(state, 0);
}
BENCHMARK(BM_QuadTreeDraw10k)->Unit(benchmark::kMillisecond);

void BM_QuadTreeDraw10kCoverage(benchmark::State &state)
{
    s_DrawFrames(state, 1);
}
BENCHMARK(BM_QuadTreeDraw10kCoverage)->Unit(benchmark::kMillisecond);

void BM_QuadTreePick10k(benchmark::State &state)
{
    Scene s;
    s.build();
    int hits = 0;
    for (auto _ : state) {
        float x, y, z, d;
        hits += ygQuadTreePick(s.tree, s.cam, W / 2, H / 2, nullptr, &x, &y, &z, &d);
    }
    state.counters["hit"] = hits > 0;
}
BENCHMARK(BM_QuadTreePick10k)->Unit(benchmark::kMicrosecond);

}  // namespace
