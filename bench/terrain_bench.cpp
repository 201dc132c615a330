// Terrain renderer: one frame of an 8 x 8 grid of hilly tracts at 1024 x 768 through the software
// device (tree rebuild, culling, refinement, tile meshes, water, rasterizing), and the refinement
// alone with the device's rasterizer kept out of the figure (a 1 x 1 viewport).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/content/ygterrain.h"
#include "engine/y3dcontext.h"
#include "engine/y3ddevice.h"
#include "engine/y3ddraw.h"
#include "engine/y3dframe.h"
#include "engine/y3dtexture.h"
#include "platform/device/pldraw.h"
#include "platform/device/plpresent.h"

namespace {

// Owns everything a run needs, built in dependency order: engine, window, context, detail texture,
// grid, tracts, camera. The tracts vector keeps its own pointers because the destructor frees each
// tract separately from the grid.
struct Scene {
    plPresenter_t *window = nullptr;
    ygTractGrid_t *grid = nullptr;
    std::vector<ygTract_t *> tracts;
    Y3DCAMERA *cam = nullptr;
    Y3DTEXTURE *detail = nullptr;

    explicit Scene(int w, int h)
    {
        plDrawSetProfile(nullptr);
        Y3D_Init(0);
        window = plPresenterCreateHeadless(0, 0, 1024, 768);
        Y3D_CreateContext(window, 0, 1024, 768, 32, 0, 0, 0);
        Y3DPIXELFORMAT *pf = Y3D_PixelFormatFind(Y3D_PF_RGB, 8, 8, 8, 8);
        detail = Y3D_TextureCreate(pf, 0);
        Y3D_TextureSetSize(detail, 16, 16, 0);
        grid = ygTractGridCreate(detail, detail, detail, 4.0f);
        for (int r = 0; r < 8; r++)
            for (int c = 0; c < 8; c++) {
                ygTract_t *t = ygTractCreate();
                // The bounds start inverted, so the first height folded in by fmin and fmax
                // replaces both. The tile bounds below work the same way.
                t->minHeight = 1e9f;
                t->maxHeight = -1e9f;
                for (int k = 0; k < 16; k++) {
                    ygTile_t *tile = &t->tiles[k];
                    tile->minHeight = 1e9f;
                    tile->maxHeight = -1e9f;
                    for (int y = 0; y < 33; y++)
                        for (int x = 0; x < 33; x++) {
                            // Tiles are 33 samples wide but step by 32, so neighbours repeat their
                            // shared edge. In tract c = 1, tile k = 5 at x = 32 gives gx = 128 +
                            // 32 + 32 = 192, the same as k = 6 at x = 0, and the heights meet
                            // without a gap.
                            int gx = c * 128 + (k % 4) * 32 + x, gy = r * 128 + (k / 4) * 32 + y;
                            // The two waves add up to at most 340 in magnitude, well inside
                            // int16_t.
                            int v = (int)(300 * std::sin(gx * 0.021) * std::cos(gy * 0.017) + 40 * std::sin(gx * 0.3 + gy * 0.2));
                            tile->samples[y * 33 + x].height = (int16_t)v;
                            tile->minHeight = std::fmin(tile->minHeight, (float)v);
                            tile->maxHeight = std::fmax(tile->maxHeight, (float)v);
                        }
                    // Runs after the sample loops, once all 33 x 33 heights of the tile are filled
                    // in.
                    ygTileComputeErrors(tile);
                    // Heights run between about -340 and 340, so a level of -100 leaves the deeper
                    // valleys below it.
                    tile->waterLevel = -100.0f;
                    t->minHeight = std::fmin(t->minHeight, tile->minHeight);
                    t->maxHeight = std::fmax(t->maxHeight, tile->maxHeight);
                }
                ygTractGridSetTract(grid, t, c, r);
                tracts.push_back(t);
            }
        cam = Y3D_CameraCreate();
        Y3D_CameraUseFloatAngles(cam, 1);
        Y3D_CameraSetProjection(cam, Y3D_PROJECTION_PERSPECTIVE);
        Y3D_CameraSetRasterSize(cam, w, h);
        Y3D_CameraSetViewport(cam, 0, 0, (float)w, (float)h);
        Y3D_CameraSetLens(cam, 900, 675, 1, 12000);
        // In the middle of the grid (8 x 2048 units wide), looking across it.
        cam->position[0] = 8192;
        cam->position[1] = 6000;
        cam->position[2] = 600;
        Y3D_CameraLookAlong(cam, 0.3f, 1, -0.25f);
        Y3D_SetFog(0.5f, 0.6f, 0.8f, 4000, 12000, 1, 12000);
    }
    ~Scene()
    {
        // The grid goes before the tracts it refers to, the texture after the grid that was given
        // it, and the window last, since the context was created on it.
        Y3D_CameraFree(cam);
        ygTractGridFree(grid);
        for (ygTract_t *t : tracts)
            ygTractFree(t);
        Y3D_TextureFree(detail);
        Y3D_Close();
        plPresenterDestroy(window);
    }
};

// The scene is built before the timed loop, so terrain generation stays out of the figure. The
// counters are read once after the loop, while the scene still exists.
void run(benchmark::State &state, int w, int h)
{
    Scene s(w, h);
    for (auto _ : state) {
        Y3D_BeginFrame(1, 1);
        Y3D_SetFog(0.5f, 0.6f, 0.8f, 4000, 12000, 1, 12000);
        ygTractGridDraw(s.grid, s.cam);
        Y3D_EndFrame(0);
    }
    state.counters["pairs"] = ygTerrainPairsDrawn();
    state.counters["allocated"] = ygTerrainPairsAllocated();
}

void BM_TerrainFrame1024x768(benchmark::State &state)
{
    run(state, 1024, 768);
}
BENCHMARK(BM_TerrainFrame1024x768)->Unit(benchmark::kMillisecond);

void BM_TerrainRefineOnly(benchmark::State &state)
{
    // Only the camera's raster size and viewport shrink; the context stays at 1024 x 768 and the
    // lens is the same.
    run(state, 1, 1);
}
BENCHMARK(BM_TerrainRefineOnly)->Unit(benchmark::kMillisecond);

}   // namespace
