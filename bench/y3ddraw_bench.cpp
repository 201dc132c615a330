// Engine draw path: small screen-space polygons through the batch (copy, fan indices, fog and
// tint on the batch copy, flush at 256 vertices) into the software device, and the batch alone
// with the device's rasterizer kept out of the figure (zero-area polygons).
#include <benchmark/benchmark.h>

#include "engine/y3dbatch.h"
#include "engine/y3dcontext.h"
#include "engine/y3ddevice.h"
#include "engine/y3ddraw.h"
#include "engine/y3dframe.h"
#include "engine/y3dstate.h"
#include "platform/device/pldraw.h"
#include "platform/device/plpresent.h"

namespace {

struct Engine {
    plPresenter_t *window = nullptr;
    Engine()
    {
        plDrawSetProfile(nullptr);
        Y3D_Init(0);
        window = plPresenterCreateHeadless(0, 0, 320, 240);
        Y3D_CreateContext(window, 0, 320, 240, 32, 0, 0, 0);
    }
    ~Engine()
    {
        Y3D_Close();
        plPresenterDestroy(window);
    }
};

void fillQuad(Y3DTLVERTEX *v, float x, float y, float size)
{
    const float xy[4][2] = {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
    for (int i = 0; i < 4; i++)
        v[i] = Y3DTLVERTEX{xy[i][0], xy[i][1], 0.5f, 1.0f, 0xFFC08040u, 0xFF000000u, 0, 0};
}

void BM_DrawPolygonBatchOnly(benchmark::State &state)
{
    Engine e;
    Y3D_SetColorTint(0.9f, 0.8f, 0.7f);
    Y3D_SetFog(0, 0, 1, 10, 100, 1, 1000);
    Y3DTLVERTEX v[4];
    fillQuad(v, 10, 10, 0);   // no area: measures the engine's side, not the rasterizer
    Y3D_BeginFrame(0, 0);
    for (auto _ : state)
        Y3D_DrawPolygon(nullptr, v, 4);
    Y3D_EndFrame(0);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawPolygonBatchOnly);

void BM_DrawPolygon8x8(benchmark::State &state)
{
    Engine e;
    Y3DTLVERTEX v[4];
    Y3D_BeginFrame(1, 1);
    int i = 0;
    for (auto _ : state) {
        fillQuad(v, (float)(i % 38) * 8, (float)((i / 38) % 28) * 8, 8);
        Y3D_DrawPolygon(nullptr, v, 4);
        i++;
    }
    Y3D_EndFrame(0);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawPolygon8x8);

void BM_CachedStateUnchanged(benchmark::State &state)
{
    Engine e;
    for (auto _ : state) {
        Y3D_SetBlendOpaque();
        Y3D_SetZWrite(1);
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_CachedStateUnchanged);

}  // namespace
