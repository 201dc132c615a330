// Cost of clipping one polygon through the shared workspace: a triangle across one frustum
// plane, a textured and lit triangle across a corner of the volume, and a user-plane cut.
#include <benchmark/benchmark.h>

#include "engine/y3dclip.h"
#include "engine/y3dclipplane.h"

namespace {

float g_pos[3][4] = {{0, 0, 0, 1}, {2, 0, 0, 1}, {0, 0.5f, 0, 1}};
float g_corner[3][4] = {{0, 0, 0, 1}, {2, 0, 1.5f, 1}, {0.3f, 2.5f, 0, 1}};
float g_tex[3][2] = {{0, 0}, {1, 0}, {0, 1}};
float g_tex2[3][2] = {{0, 0}, {1, 1}, {1, 0}};
float g_col[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

void s_Load(float (*pos)[4])
{
    Y3D_ClipWorkReset();
    Y3DCLIPWORK &w = Y3D_ClipWork;
    for (int i = 0; i < 3; i++) {
        w.pos.a[i] = pos[i];
        w.tex.a[i] = g_tex[i];
        w.tex2.a[i] = g_tex2[i];
        w.diffuse.a[i] = g_col[i];
        w.specular.a[i] = g_col[2 - i];
    }
}

void BM_ClipPolygonOnePlane(benchmark::State &state)
{
    for (auto _ : state) {
        s_Load(g_pos);
        benchmark::DoNotOptimize(Y3D_ClipPolygon(3));
    }
}
BENCHMARK(BM_ClipPolygonOnePlane);

void BM_ClipPolygonModelCorner(benchmark::State &state)
{
    for (auto _ : state) {
        s_Load(g_corner);
        benchmark::DoNotOptimize(Y3D_ClipPolygonModel(3));
    }
}
BENCHMARK(BM_ClipPolygonModelCorner);

void BM_ClipUserPlane(benchmark::State &state)
{
    const float plane[4] = {1, 0, 0, -0.5f};
    Y3D_ClipSetUserPlane(0, plane);
    for (auto _ : state) {
        s_Load(g_pos);
        benchmark::DoNotOptimize(Y3D_ClipUserPlane(0, 3));
    }
}
BENCHMARK(BM_ClipUserPlane);

}  // namespace
