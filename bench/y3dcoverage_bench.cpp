// Cost of the software occlusion structures on a 640 x 480 screen: writing a screen of opaque
// triangles into the coverage buffer, rejecting a hidden polygon against a covered buffer and
// against a span buffer with no gaps left, and carving a fragmented span frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/y3dcoverage.h"
#include "engine/y3dspan.h"

namespace {

const int W = 640, H = 480;

// A grid of 32 x 32 pixel cells, two triangles each, at one depth.
std::vector<Y3DTLVERTEX> s_Grid(float z)
{
    std::vector<Y3DTLVERTEX> v;
    for (int y = 0; y < H; y += 32)
        for (int x = 0; x < W; x += 32) {
            float x0 = (float)x + 0.3f, y0 = (float)y + 0.7f, x1 = x0 + 32, y1 = y0 + 32;
            const float t[6][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x1, y1}, {x0, y1}};
            for (auto &p : t)
                v.push_back(Y3DTLVERTEX{p[0], p[1], z, 1, 0, 0, 0, 0});
        }
    return v;
}

const Y3DTLVERTEX g_hidden[4] = {{100.5f, 80.5f, 0.9f, 1, 0, 0, 0, 0}, {300.5f, 90.5f, 0.9f, 1, 0, 0, 0, 0},
                                 {310.5f, 280.5f, 0.9f, 1, 0, 0, 0, 0}, {90.5f, 270.5f, 0.9f, 1, 0, 0, 0, 0}};

void BM_CoverageWriteScreen(benchmark::State &state)
{
    Y3DCOVERAGE *c = Y3D_CoverageCreate();
    auto grid = s_Grid(0.5f);
    for (auto _ : state) {
        Y3D_CoverageResize(c, W, H);
        for (size_t i = 0; i < grid.size(); i += 3)
            benchmark::DoNotOptimize(Y3D_CoverageAddPolygon(c, 3, &grid[i]));
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)W * H);
    Y3D_CoverageFree(c);
}
BENCHMARK(BM_CoverageWriteScreen);

void BM_CoverageRejectHidden(benchmark::State &state)
{
    Y3DCOVERAGE *c = Y3D_CoverageCreate();
    Y3D_CoverageResize(c, W, H);
    auto grid = s_Grid(0.5f);
    for (size_t i = 0; i < grid.size(); i += 3)
        Y3D_CoverageAddPolygon(c, 3, &grid[i]);
    for (auto _ : state)
        benchmark::DoNotOptimize(Y3D_CoverageAddPolygon(c, 4, g_hidden));
    Y3D_CoverageFree(c);
}
BENCHMARK(BM_CoverageRejectHidden);

void BM_SpanCarveScreen(benchmark::State &state)
{
    Y3DSPANBUFFER *b = Y3D_SpanBufferCreate();
    auto grid = s_Grid(0.5f);
    for (auto _ : state) {
        Y3D_SpanBufferReset(b, W, H);
        for (size_t i = 0; i < grid.size(); i += 3)
            benchmark::DoNotOptimize(Y3D_SpanBufferAddPolygon(b, 3, &grid[i]));
    }
    Y3D_SpanBufferFree(b);
}
BENCHMARK(BM_SpanCarveScreen);

void BM_SpanRejectHidden(benchmark::State &state)
{
    Y3DSPANBUFFER *b = Y3D_SpanBufferCreate();
    Y3D_SpanBufferReset(b, W, H);
    auto grid = s_Grid(0.5f);
    for (size_t i = 0; i < grid.size(); i += 3)
        Y3D_SpanBufferAddPolygon(b, 3, &grid[i]);
    for (auto _ : state)
        benchmark::DoNotOptimize(Y3D_SpanBufferAddPolygon(b, 4, g_hidden));
    Y3D_SpanBufferFree(b);
}
BENCHMARK(BM_SpanRejectHidden);

}  // namespace
