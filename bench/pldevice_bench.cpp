// Software device fill rate: a fixed stream of textured triangles into a 1024 x 768 target, once
// with one bilinear texture and once with the terrain's two stages, vertex fog and alpha blending.
// Reports megapixels (triangle area) and triangles per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/device/pldevice.h"
#include "platform/device/pldraw.h"

namespace {

const uint32_t W = 1024, H = 768;

struct Rig {
    plDraw_t *draw = nullptr;
    plD3D_t *d3d = nullptr;
    plSurface_t *target = nullptr, *z = nullptr, *tex0 = nullptr, *tex1 = nullptr;
    plDevice_t *dev = nullptr;

    plSurface_t *texture(uint32_t size, uint32_t seed)
    {
        plSurfaceDesc_t d = {};
        d.fields = PL_SD_CAPS | PL_SD_WIDTH | PL_SD_HEIGHT | PL_SD_PIXELFORMAT;
        d.caps = PL_SCAPS_TEXTURE | PL_SCAPS_SYSTEMMEMORY;
        d.width = d.height = size;
        d.format = plPixelFormatOf(PL_FMT_R5G6B5);
        plSurface_t *t = nullptr;
        plDrawCreateSurface(draw, &d, &t);
        plSurfaceDesc_t ld;
        plSurfaceLock(t, &ld);
        for (uint32_t y = 0; y < size; y++)
            for (uint32_t x = 0; x < size; x++)
                ((uint16_t *)((uint8_t *)ld.pixels + y * ld.pitch))[x] = (uint16_t)((x * 7 + y * 13 + seed) * 2654435761u >> 16);
        plSurfaceUnlock(t);
        return t;
    }

    Rig()
    {
        plDrawCreate(nullptr, &draw);
        plDrawSetCooperativeLevel(draw, nullptr, PL_COOP_NORMAL);
        plSurfaceDesc_t d = {};
        d.fields = PL_SD_CAPS | PL_SD_WIDTH | PL_SD_HEIGHT | PL_SD_PIXELFORMAT;
        d.caps = PL_SCAPS_OFFSCREENPLAIN | PL_SCAPS_3DDEVICE;
        d.width = W;
        d.height = H;
        d.format = plPixelFormatOf(PL_FMT_X8R8G8B8);
        plDrawCreateSurface(draw, &d, &target);
        d.caps = PL_SCAPS_ZBUFFER | PL_SCAPS_SYSTEMMEMORY;
        d.format = plPixelFormatOf(PL_FMT_Z16);
        plDrawCreateSurface(draw, &d, &z);
        plSurfaceAddAttached(target, z);
        plDrawGetDirect3D(draw, &d3d);
        plD3DCreateDevice(d3d, &PL_GUID_HARDWARE_DEVICE, target, &dev);
        tex0 = texture(256, 1);
        tex1 = texture(64, 2);
        plDeviceSetRenderState(dev, PL_RS_CULLMODE, PL_CULL_NONE);
        plDeviceSetRenderState(dev, PL_RS_ZFUNC, PL_CMP_ALWAYS);
        plDeviceSetTexture(dev, 0, tex0);
        for (uint32_t s = 0; s < 2; s++) {
            plDeviceSetTextureStageState(dev, s, PL_TSS_MAGFILTER, PL_TFG_LINEAR);
            plDeviceSetTextureStageState(dev, s, PL_TSS_MINFILTER, PL_TFN_LINEAR);
        }
        plDeviceSetTextureStageState(dev, 0, PL_TSS_COLOROP, PL_TOP_MODULATE);
        plDeviceSetTextureStageState(dev, 0, PL_TSS_COLORARG1, PL_TA_TEXTURE);
        plDeviceSetTextureStageState(dev, 0, PL_TSS_COLORARG2, PL_TA_DIFFUSE);
    }

    void twoStagesFogBlend()
    {
        plDeviceSetTexture(dev, 1, tex1);
        plDeviceSetTextureStageState(dev, 1, PL_TSS_TEXCOORDINDEX, 1);
        plDeviceSetTextureStageState(dev, 1, PL_TSS_COLOROP, PL_TOP_MODULATE);
        plDeviceSetTextureStageState(dev, 1, PL_TSS_COLORARG1, PL_TA_TEXTURE);
        plDeviceSetTextureStageState(dev, 1, PL_TSS_COLORARG2, PL_TA_CURRENT);
        plDeviceSetTextureStageState(dev, 0, PL_TSS_ALPHAOP, PL_TOP_SELECTARG1);
        plDeviceSetTextureStageState(dev, 0, PL_TSS_ALPHAARG1, PL_TA_DIFFUSE);
        plDeviceSetRenderState(dev, PL_RS_FOGENABLE, 1);
        plDeviceSetRenderState(dev, PL_RS_FOGCOLOR, 0xFF8090A0);
        plDeviceSetRenderState(dev, PL_RS_ALPHABLENDENABLE, 1);
        plDeviceSetRenderState(dev, PL_RS_SRCBLEND, PL_BLEND_SRCALPHA);
        plDeviceSetRenderState(dev, PL_RS_DESTBLEND, PL_BLEND_INVSRCALPHA);
    }

    ~Rig()
    {
        plDeviceRelease(dev);
        plD3DRelease(d3d);
        plSurfaceRelease(tex0);
        plSurfaceRelease(tex1);
        plSurfaceRelease(z);
        plSurfaceRelease(target);
        plDrawRelease(draw);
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

}  // namespace

BENCHMARK(BM_DeviceTexturedTriangles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeviceTwoStagesFogBlend)->Unit(benchmark::kMillisecond);
