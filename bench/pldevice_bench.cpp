// Software device fill rate: a fixed stream of textured triangles into a 1024 x 768 target, once
// with one bilinear texture and once with the terrain's two stages, vertex fog and alpha blending.
// Reports megapixels (triangle area) and triangles per second. Also the present: a changed back
// buffer blitted unscaled into a window's client area through the windowed primary (the window
// layer's double, so no X server's share), at the client's two sizes with 1 and 8 device threads.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/pldevbench.h"
#include "platform/device/pldevice.h"
#include "platform/device/pldraw.h"
#include "platform/device/plpresent.h"
#include "platform/device/plworkers.h"
#include "platform/window/plwindow.h"

namespace {

const uint32_t W = 1024, H = 768;

const uint32_t SIZES[2] = {256, 64};

struct Rig : DevBenchRig {
    Rig()
        : DevBenchRig(W, H, PL_FMT_Z16, PL_FMT_R5G6B5, SIZES, [](uint32_t x, uint32_t y, int s) {
              return (x * 7 + y * 13 + (uint32_t)s + 1) * 2654435761u >> 16;
          })
    {
        plDeviceSetRenderState(dev, PL_RS_ZFUNC, PL_CMP_ALWAYS);
    }

    void twoStagesFogBlend()
    {
        secondStageFogBlend(0xFF8090A0);
        plDeviceSetTextureStageState(dev, 0, PL_TSS_ALPHAOP, PL_TOP_SELECTARG1);
        plDeviceSetTextureStageState(dev, 0, PL_TSS_ALPHAARG1, PL_TA_DIFFUSE);
    }
};

// The same stream every run: triangles of 10 to 90 pixels a side spread over the target, with
// perspective (rhw 0.25..1), colours with alpha, fog factors and two texture coordinate sets.
struct Stream {
    std::vector<plTLVertex2_t> v;
    std::vector<uint16_t> idx;
    double area = 0;
};

Stream makeStream(uint32_t count)
{
    Stream s;
    uint32_t x = 1;
    auto rnd = [&x]() {
        x = x * 214013u + 2531011u;
        return (x >> 16) & 0x7fff;
    };
    for (uint32_t t = 0; t < count; t++) {
        float cx = (float)(rnd() % (W - 100) + 50), cy = (float)(rnd() % (H - 100) + 50);
        float r = (float)(rnd() % 40 + 5);
        plTLVertex2_t tri[3];
        for (int k = 0; k < 3; k++) {
            float a = (float)(rnd() % 6283) / 1000.0f;
            float rhw = 0.25f + (float)(rnd() % 750) / 1000.0f;
            uint32_t c = 0x80000000u | (rnd() & 0xFF) << 16 | (rnd() & 0xFF) << 8 | (rnd() & 0xFF);
            uint32_t fog = (uint32_t)(rnd() & 0xFF) << 24;
            // Texture coordinates follow the position (about a texel per pixel, as the engine's
            // textures are mostly drawn), the detail texture repeating four times as often.
            float px = cx + r * cosf(a), py = cy + r * sinf(a);
            tri[k] = {px, py, (float)(rnd() % 1000) / 1000.0f, rhw, c, fog, px / 256.0f, py / 256.0f, px / 16.0f,
                      py / 16.0f};
        }
        s.area += std::fabs((tri[1].x - tri[0].x) * (tri[2].y - tri[0].y) - (tri[2].x - tri[0].x) * (tri[1].y - tri[0].y)) / 2;
        for (int k = 0; k < 3; k++) {
            s.idx.push_back((uint16_t)(s.v.size() % 65535));
            s.v.push_back(tri[k]);
        }
    }
    return s;
}

void run(benchmark::State &state, bool heavy)
{
    Rig rig;
    if (heavy)
        rig.twoStagesFogBlend();
    // Batches of 255 vertices, as the engine sends them.
    Stream s = makeStream(85 * 40);
    plDeviceBeginScene(rig.dev);
    for (auto _ : state) {
        for (size_t b = 0; b < s.v.size(); b += 255) {
            uint32_t n = (uint32_t)std::min<size_t>(255, s.v.size() - b);
            std::vector<uint16_t> local(n);
            for (uint32_t i = 0; i < n; i++)
                local[i] = (uint16_t)i;
            plDeviceDrawIndexedPrimitive(rig.dev, PL_PT_TRIANGLELIST, PL_FVF_TLVERTEX2, &s.v[b], n, local.data(), n, 0);
        }
    }
    plDeviceEndScene(rig.dev);
    state.counters["Mpixels/s"] =
        benchmark::Counter(s.area * (double)state.iterations() / 1e6, benchmark::Counter::kIsRate);
    state.counters["triangles/s"] =
        benchmark::Counter((double)(s.v.size() / 3) * (double)state.iterations(), benchmark::Counter::kIsRate);
}

void BM_DeviceTexturedTriangles(benchmark::State &state)
{
    run(state, false);
}
void BM_DeviceTwoStagesFogBlend(benchmark::State &state)
{
    run(state, true);
}

intptr_t s_windowProc(plWindow_t w, uint32_t m, uintptr_t wp, intptr_t lp)
{
    return plDefWindowProc(w, m, wp, lp);
}

// Args: width, height, device threads.
void BM_Present(benchmark::State &state)
{
    const uint32_t w = (uint32_t)state.range(0), h = (uint32_t)state.range(1);
    plWindowInit(PL_WINDOW_DOUBLE);
    plWindow_t win = plWindowCreate("present", (int)w, (int)h, s_windowProc);
    plPresenter_t *p = plPresenterCreateForWindow(win);
    plDraw_t *draw = nullptr;
    plDrawSetProfile(nullptr);
    plDrawCreate(nullptr, &draw);
    plDrawSetCooperativeLevel(draw, nullptr, PL_COOP_NORMAL);
    plSurfaceDesc_t d = {};
    d.fields = PL_SD_CAPS;
    d.caps = PL_SCAPS_PRIMARY;
    plSurface_t *primary = nullptr, *back = nullptr;
    plDrawCreateSurface(draw, &d, &primary);
    plClipper_t *clip = nullptr;
    plDrawCreateClipper(draw, &clip);
    plClipperSetPresenter(clip, p);
    plSurfaceSetClipper(primary, clip);
    plClipperRelease(clip);
    d.fields = PL_SD_CAPS | PL_SD_WIDTH | PL_SD_HEIGHT | PL_SD_PIXELFORMAT;
    d.caps = PL_SCAPS_OFFSCREENPLAIN | PL_SCAPS_3DDEVICE;
    d.width = w;
    d.height = h;
    d.format = plPixelFormatOf(PL_FMT_X8R8G8B8);
    plDrawCreateSurface(draw, &d, &back);
    plSurfaceDesc_t ld;
    plSurfaceLock(back, &ld);
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++)
            ((uint32_t *)((uint8_t *)ld.pixels + (size_t)y * ld.pitch))[x] = (x * 7 + y * 13) * 0x010101u;
    plSurfaceUnlock(back);
    plWorkersSetThreads((uint32_t)state.range(2));
    plRect_t client = {0, 0, (int32_t)w, (int32_t)h};
    for (auto _ : state) {
        // A new frame each time, as the client's back buffer is.
        plSurfaceLock(back, &ld);
        plSurfaceUnlock(back);
        plSurfaceBlt(primary, &client, back, nullptr);
    }
    plWorkersSetThreads(1);
    state.counters["Mpixels/s"] = benchmark::Counter((double)w * h * (double)state.iterations() / 1e6,
                                                     benchmark::Counter::kIsRate);
    plSurfaceRelease(back);
    plSurfaceRelease(primary);
    plDrawRelease(draw);
    plPresenterDestroy(p);
    plWindowDestroy(win);
    plWindowShutdown();
}

}  // namespace

BENCHMARK(BM_Present)
    ->Args({1024, 768, 1})
    ->Args({1024, 768, 8})
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DeviceTexturedTriangles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeviceTwoStagesFogBlend)->Unit(benchmark::kMillisecond);
