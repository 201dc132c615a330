// Software device: a frame comes out the same pixel for pixel whatever the number of worker threads
// and whether the span loops specialised by render state (four or eight pixels at a time) or the
// general pixel path draw it.
#include <cstring>
#include <vector>

#include "platform/device/pldevice.h"
#include "platform/device/pldevice_internal.h"
#include "platform/device/pldevtrace.h"
#include "tests/platform/device/pldevrig_support.h"

namespace {

struct Rand {
    uint32_t x;
    float next()
    {
        x = x * 214013u + 2531011u;
        return (float)((x >> 16) & 0x7fff) / 32767.0f;
    }
    uint32_t byte() { return (uint32_t)(next() * 255.0f); }
};

// A state set of the table below.
struct Case {
    const char *name;
    plFormatId_t color, z;
    uint32_t zFunc;
    uint32_t filter, address;
    uint32_t texSize;         // 0: no texture
    bool second;              // second stage with its own coordinates
    bool fog, blend, alphaTest, specular;
    bool perspective;         // rhw other than 1
    // The second stage's colour and alpha ops (0: add, modulate) and whether its second colour
    // argument is the diffuse colour in place of the current one.
    uint32_t op1, alphaOp1;
    bool diffuse1;
    // Mip levels of the textures (1: none), the filter between them (0: none) and the
    // minification filter (0: the same as filter).
    uint32_t levels, mip, minFilter;
    bool fast;                // the specialised loops take every pixel
    bool blackSpecular;       // specular colours black (their alpha, the fog factor, still varies)
    bool flat;                // one diffuse and one specular colour per triangle
    // Texture coordinates scaled by this: small, a texture magnified so far that eight pixels side
    // by side often fall between the same four texels; large, coordinates past the range the
    // sampler keeps (1e9 texels), which it takes as 0.
    float uvScale = 1.0f;
    // The second stage's second colour argument is the specular colour (which the set-ups then
    // keep though the specular add is off).
    bool specularArg1 = false;
};

const uint32_t LIN = PL_TFG_LINEAR, PT = PL_TFG_POINT, WRAP = PL_TADDRESS_WRAP, CLAMP = PL_TADDRESS_CLAMP;
const Case CASES[] = {
    {"bilinear-modulate-z24", PL_FMT_X8R8G8B8, PL_FMT_Z24S8, PL_CMP_LESSEQUAL, LIN, WRAP, 64, false, false, false,
     false, false, false, 0, 0, false, 1, 0, 0, true, false, false},
    {"two-stages-fog-blend", PL_FMT_X8R8G8B8, PL_FMT_Z24S8, PL_CMP_LESSEQUAL, LIN, WRAP, 64, true, true, true, false,
     false, true, 0, 0, false, 1, 0, 0, true, false, false},
    {"point-clamp-odd-size-z16", PL_FMT_A8R8G8B8, PL_FMT_Z16, PL_CMP_LESS, PT, CLAMP, 37, false, false, false, false,
     false, true, 0, 0, false, 1, 0, 0, true, false, false},
    {"bilinear-clamp-z32-greater", PL_FMT_X8R8G8B8, PL_FMT_Z32, PL_CMP_GREATER, LIN, CLAMP, 32, true, false, true,
     false, false, true, 0, 0, false, 1, 0, 0, true, false, false},
    {"16-bit-target-alpha-test-specular", PL_FMT_R5G6B5, PL_FMT_Z16, PL_CMP_LESSEQUAL, LIN, WRAP, 16, false, true,
     false, true, true, true, 0, 0, false, 1, 0, 0, false, false, false},
    {"specular-fog-alpha-test-z24", PL_FMT_X8R8G8B8, PL_FMT_Z24S8, PL_CMP_LESSEQUAL, LIN, WRAP, 64, true, true, false,
     true, true, true, 0, 0, false, 1, 0, 0, true, false, false},
    // Texture times current colour with the alpha off, and texture times diffuse, which in the
    // second stage is not the current colour.
    {"second-stage-texture-times-current-alpha-off", PL_FMT_X8R8G8B8, PL_FMT_Z24S8, PL_CMP_LESSEQUAL, LIN, WRAP, 64,
     true, true, true, false, false, true, PL_TOP_MODULATE, PL_TOP_DISABLE, false, 1, 0, 0, true, false, false},
    {"second-stage-texture-times-diffuse", PL_FMT_X8R8G8B8, PL_FMT_Z24S8, PL_CMP_LESSEQUAL, LIN, WRAP, 64, true,
     false, false, false, false, false, PL_TOP_MODULATE, PL_TOP_DISABLE, false, 1, 0, 0, true, false, false},
    {"diffuse-only-no-depth", PL_FMT_X8R8G8B8, PL_FMT_UNKNOWN, PL_CMP_LESSEQUAL, PT, WRAP, 0, false, false, true,
     false, false, false, 0, 0, false, 1, 0, 0, true, false, false},
    // Levels picked by the footprint: the terrain's state (two stages, fog, specular, a wrapped
    // mip chain in the second stage), a clamped chain, and point sampling on one side of the
    // footprint with bilinear on the other, so that four pixels may want two filters.
    {"mip-nearest-two-stages-fog-specular", PL_FMT_X8R8G8B8, PL_FMT_Z24S8, PL_CMP_LESSEQUAL, LIN, WRAP, 128, true,
     true, false, false, true, true, PL_TOP_MODULATE, PL_TOP_DISABLE, false, 8, PL_TFP_POINT, 0, true, false, false},
    {"mip-nearest-clamp-blend", PL_FMT_X8R8G8B8, PL_FMT_Z16, PL_CMP_LESSEQUAL, LIN, CLAMP, 64, false, false, true,
     false, false, true, 0, 0, false, 7, PL_TFP_POINT, 0, true, false, false},
    {"mip-nearest-point-minification", PL_FMT_X8R8G8B8, PL_FMT_Z24S8, PL_CMP_LESSEQUAL, LIN, WRAP, 64, true, false,
     false, true, false, true, 0, 0, false, 7, PL_TFP_POINT, PT, true, false, false},
    {"footprint-filter-without-mips", PL_FMT_A8R8G8B8, PL_FMT_Z24S8, PL_CMP_LESSEQUAL, PT, WRAP, 32, false, true,
     false, false, false, true, 0, 0, false, 1, 0, LIN, true, false, false},
    // The sky's state: depth always passes on a 32-bit depth buffer, specular enabled but black.
    {"z32-always-black-specular", PL_FMT_X8R8G8B8, PL_FMT_Z32, PL_CMP_ALWAYS, LIN, WRAP, 0, false, false, false, false,
     true, true, 0, 0, false, 1, 0, 0, true, true, false},
    {"z32-less-black-specular-fog", PL_FMT_X8R8G8B8, PL_FMT_Z32, PL_CMP_LESS, LIN, WRAP, 64, false, true, false, false,
     true, true, 0, 0, false, 1, 0, 0, true, true, false},
    // One colour and one depth per triangle (the small ones; the large ones slope in depth): rows
    // filled at once where nothing is textured and the depth test always passes, with the fog
    // factor 255 on every other triangle, which leaves the colour as it is.
    {"flat-z32-always-fill", PL_FMT_X8R8G8B8, PL_FMT_Z32, PL_CMP_ALWAYS, LIN, WRAP, 0, false, false, false, false,
     true, true, 0, 0, false, 1, 0, 0, true, true, true},
    {"flat-z24-always-fog-alpha-test", PL_FMT_A8R8G8B8, PL_FMT_Z24S8, PL_CMP_ALWAYS, LIN, WRAP, 0, false, true, false,
     true, true, true, 0, 0, false, 1, 0, 0, true, false, true},
    {"flat-z16-always-blend", PL_FMT_X8R8G8B8, PL_FMT_Z16, PL_CMP_ALWAYS, LIN, WRAP, 0, false, false, true, false,
     false, true, 0, 0, false, 1, 0, 0, true, false, true},
    {"flat-no-depth-alpha-test", PL_FMT_A8R8G8B8, PL_FMT_UNKNOWN, PL_CMP_LESSEQUAL, PT, WRAP, 0, false, true, false,
     true, false, false, 0, 0, false, 1, 0, 0, true, false, true},
    // The terrain's state with the colours the world gives it: flat, black specular.
    {"flat-mip-two-stages-fog", PL_FMT_X8R8G8B8, PL_FMT_Z24S8, PL_CMP_LESSEQUAL, LIN, WRAP, 128, true, true, false,
     false, true, true, PL_TOP_MODULATE, PL_TOP_DISABLE, false, 8, PL_TFP_POINT, 0, true, true, true},
    // Nearest texels on the specialised loops: wrapped and clamped power-of-two textures, a mip
    // chain sampled by the nearest texel on both sides of the footprint.
    {"point-wrap-blend", PL_FMT_X8R8G8B8, PL_FMT_Z24S8, PL_CMP_LESSEQUAL, PT, WRAP, 64, true, false, true, false,
     false, true, 0, 0, false, 1, 0, 0, true, false, false},
    {"point-clamp-z32", PL_FMT_A8R8G8B8, PL_FMT_Z32, PL_CMP_LESS, PT, CLAMP, 32, false, true, false, true, true,
     true, 0, 0, false, 1, 0, 0, true, false, false},
    {"mip-point-both-sides", PL_FMT_X8R8G8B8, PL_FMT_Z24S8, PL_CMP_LESSEQUAL, PT, WRAP, 64, true, false, true, false,
     false, true, 0, 0, false, 7, PL_TFP_POINT, 0, true, false, false},
    // Textures magnified far past a texel a pixel: the terrain's clamped first stage under a mip
    // chain, and the Leasing Manager's translucent overlay, wrapped and blended.
    {"magnified-clamp-two-stages-fog", PL_FMT_X8R8G8B8, PL_FMT_Z24S8, PL_CMP_LESSEQUAL, LIN, CLAMP, 32, true, true,
     false, false, true, true, PL_TOP_MODULATE, PL_TOP_DISABLE, false, 6, PL_TFP_POINT, 0, true, true, true, 0.01f},
    {"magnified-wrap-blend", PL_FMT_X8R8G8B8, PL_FMT_Z24S8, PL_CMP_LESSEQUAL, LIN, WRAP, 256, false, false, true,
     false, true, true, 0, 0, false, 1, 0, 0, true, false, false, 0.004f},
    // Coordinates far out, some past the sampler's range.
    {"far-coordinates-bilinear-clamp", PL_FMT_X8R8G8B8, PL_FMT_Z24S8, PL_CMP_LESSEQUAL, LIN, CLAMP, 64, true, false,
     false, false, false, true, 0, 0, false, 1, 0, 0, true, false, false, 2.0e7f},
    {"far-coordinates-point-wrap", PL_FMT_X8R8G8B8, PL_FMT_Z24S8, PL_CMP_LESSEQUAL, PT, WRAP, 64, true, false, false,
     false, false, true, 0, 0, false, 1, 0, 0, true, false, false, 2.0e7f},
    // A stage that reads the specular colour with the specular add off, and no fog.
    {"specular-as-stage-argument", PL_FMT_X8R8G8B8, PL_FMT_Z24S8, PL_CMP_LESSEQUAL, LIN, WRAP, 64, true, false, false,
     false, false, true, 0, 0, false, 1, 0, 0, true, false, false, 1.0f, true},
};

// The depth buffer's words, row by row.
std::vector<uint32_t> depthWords(plSurface_t *z)
{
    std::vector<uint32_t> out;
    plSurfaceDesc_t d;
    if (plSurfaceLock(z, &d) != PL_OK)
        return out;
    const uint32_t bytes = d.format.bitCount / 8;
    for (uint32_t y = 0; y < d.height; y++)
        for (uint32_t x = 0; x < d.width; x++) {
            uint32_t word = 0;
            memcpy(&word, (const uint8_t *)d.pixels + (size_t)y * d.pitch + (size_t)x * bytes, bytes);
            out.push_back(word);
        }
    plSurfaceUnlock(z);
    return out;
}

// Draws a case's scene: many small triangles, a few large ones across many tiles and past the
// target's edges, in batches with a state change between them, and returns the frame. depth, where
// given, gets the depth buffer's words after the scene (none without a depth buffer); the bits of
// each word outside the depth (Z24S8's stencil) are set to a pattern after the clear, which no
// draw may change.
std::vector<uint32_t> drawCase(const Case &c, uint32_t threads, bool specialised, uint32_t lanes = 16,
                               std::vector<uint32_t> *depth = nullptr)
{
    plDeviceSetThreads(threads);
    plRasterSetSpecialised(specialised);
    plRasterSetLanes(lanes);
    plRasterPixelCountsReset();
    const uint32_t W = 300, H = 200;
    DevRig rig(W, H, c.z, c.color);
    plSurface_t *tex[2] = {};
    if (c.texSize) {
        for (int s = 0; s < (c.second ? 2 : 1); s++) {
            uint32_t n = c.texSize >> s, most = 1;
            for (uint32_t m = n; m > 1; m >>= 1)
                most++;
            tex[s] = rig.texture(n, n, std::min(c.levels, most), [s](int x, int y, int level) {
                return (uint32_t)((x * 7 + y * 131 + s + level * 977) * 2654435761u) | (s ? 0xC0000000u : 0);
            });
            EXPECT_EQ(plDeviceSetTexture(rig.dev, s, tex[s]), PL_OK);
            rig.stage(s, PL_TSS_MAGFILTER, c.filter);
            rig.stage(s, PL_TSS_MINFILTER, c.minFilter ? c.minFilter : c.filter);
            rig.stage(s, PL_TSS_MIPFILTER, c.mip ? c.mip : (uint32_t)PL_TFP_NONE);
            rig.stage(s, PL_TSS_ADDRESS, c.address);
        }
        rig.stage(0, PL_TSS_COLOROP, PL_TOP_MODULATE);
        rig.stage(0, PL_TSS_ALPHAOP, PL_TOP_MODULATE);
        rig.stage(0, PL_TSS_ALPHAARG2, PL_TA_DIFFUSE);
        rig.stage(0, PL_TSS_COLORARG2, PL_TA_DIFFUSE);
        if (c.second) {
            rig.stage(1, PL_TSS_TEXCOORDINDEX, 1);
            rig.stage(1, PL_TSS_COLOROP, c.op1 ? c.op1 : (uint32_t)PL_TOP_ADD);
            rig.stage(1, PL_TSS_COLORARG2,
                      c.specularArg1 ? PL_TA_SPECULAR : (c.diffuse1 ? PL_TA_DIFFUSE : PL_TA_CURRENT));
            rig.stage(1, PL_TSS_ALPHAOP, c.alphaOp1 ? c.alphaOp1 : (uint32_t)PL_TOP_MODULATE);
        }
    } else {
        rig.stage(0, PL_TSS_COLOROP, PL_TOP_SELECTARG1);
        rig.stage(0, PL_TSS_COLORARG1, PL_TA_DIFFUSE);
        rig.stage(0, PL_TSS_ALPHAOP, PL_TOP_SELECTARG1);
        rig.stage(0, PL_TSS_ALPHAARG1, PL_TA_DIFFUSE);
    }
    rig.state(PL_RS_ZFUNC, c.zFunc);
    rig.state(PL_RS_FOGENABLE, c.fog);
    rig.state(PL_RS_FOGCOLOR, 0x8090A0);
    rig.state(PL_RS_SPECULARENABLE, c.specular);
    rig.state(PL_RS_ALPHATESTENABLE, c.alphaTest);
    rig.state(PL_RS_ALPHAFUNC, PL_CMP_GREATER);
    rig.state(PL_RS_ALPHAREF, 0x60);
    rig.state(PL_RS_SRCBLEND, PL_BLEND_SRCALPHA);
    rig.state(PL_RS_DESTBLEND, PL_BLEND_INVSRCALPHA);
    rig.clear(0xFF203040, c.zFunc == PL_CMP_GREATER ? 0.0f : 1.0f);
    if (depth && !rig.z)
        depth = nullptr;
    if (depth) {
        plSurfaceDesc_t d;
        EXPECT_EQ(plSurfaceLock(rig.z, &d), PL_OK);
        const uint32_t bytes = d.format.bitCount / 8, keep = d.format.mask[0];
        for (uint32_t y = 0; y < d.height; y++)
            for (uint32_t x = 0; x < d.width; x++) {
                uint8_t *p = (uint8_t *)d.pixels + (size_t)y * d.pitch + (size_t)x * bytes;
                uint32_t word = 0;
                memcpy(&word, p, bytes);
                word = (word & keep) | ((x * 37u + y * 11u) << 24 & ~keep);
                memcpy(p, &word, bytes);
            }
        plSurfaceUnlock(rig.z);
    }

    Rand r{7};
    std::vector<plTLVertex2_t> v;
    for (int t = 0; t < 700; t++) {
        bool large = t % 50 == 0;
        float size = large ? 400.0f : 6.0f + 30.0f * r.next();
        float x = r.next() * W * 1.2f - W * 0.1f, y = r.next() * H * 1.2f - H * 0.1f, z = r.next();
        for (int k = 0; k < 3; k++) {
            plTLVertex2_t p = {};
            p.x = x + (k == 1 ? size : 0) + r.next() * 3.0f - (large ? 200.0f : 0);
            p.y = y + (k == 2 ? size : 0) + r.next() * 3.0f - (large ? 150.0f : 0);
            p.z = large ? 0.5f * z + 0.1f * k : z;
            p.rhw = c.perspective ? 0.2f + r.next() : 1.0f;
            p.diffuse = r.byte() << 24 | r.byte() << 16 | r.byte() << 8 | r.byte();
            p.specular = r.byte() << 24 | r.byte() << 16 | r.byte() << 8 | r.byte();
            if (c.blackSpecular)
                p.specular &= 0xFF000000u;
            if (c.flat && k > 0) {
                p.diffuse = v.back().diffuse;
                p.specular = v.back().specular;
            } else if (c.flat && t % 2 == 0) {
                p.specular |= 0xFF000000u;
            }
            p.tu = (r.next() * 3.0f - 1.0f) * c.uvScale;
            p.tv = (r.next() * 3.0f - 1.0f) * c.uvScale;
            p.tu2 = p.tu * 4.0f;
            p.tv2 = p.tv * 4.0f;
            v.push_back(p);
        }
    }
    for (size_t b = 0; b < v.size(); b += 150) {
        // The blend switches on and off between batches when the case blends.
        rig.state(PL_RS_ALPHABLENDENABLE, c.blend && (b / 150) % 2 == 0);
        EXPECT_EQ(plDeviceDrawPrimitive(rig.dev, PL_PT_TRIANGLELIST, PL_FVF_TLVERTEX2, &v[b],
                                        (uint32_t)std::min<size_t>(150, v.size() - b), 0),
                  PL_OK);
    }
    std::vector<uint32_t> frame = rig.frame();
    if (depth)
        *depth = depthWords(rig.z);
    uint64_t fast = 0, general = 0;
    plRasterPixelCounts(&fast, &general);
    EXPECT_GT(fast + general, (uint64_t)W * H);
    if (specialised && c.fast) {
        EXPECT_EQ(general, 0u) << "pixels left to the general path";
    }
    if (!specialised) {
        EXPECT_EQ(fast, 0u);
    }
    for (plSurface_t *t : tex)
        if (t)
            plSurfaceRelease(t);
    plDeviceSetThreads(1);
    plRasterSetSpecialised(true);
    plRasterSetLanes(16);
    return frame;
}

}  // namespace

// The first word where two depth buffers differ, or -1.
long firstDifference(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b)
{
    if (a.size() != b.size())
        return 0;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i] != b[i])
            return (long)i;
    return -1;
}

TEST(DeviceThreads, OneAndFourThreadsAndTheGeneralPathDrawTheSamePixels)
{
    for (const Case &c : CASES) {
        SCOPED_TRACE(c.name);
        // The depth buffers too: the widest loops write the depths with the depth test.
        std::vector<uint32_t> zGeneral, zOne, zFour, zNarrow, zEight;
        std::vector<uint32_t> general = drawCase(c, 1, false, 16, &zGeneral);
        std::vector<uint32_t> one = drawCase(c, 1, true, 16, &zOne);
        std::vector<uint32_t> four = drawCase(c, 4, true, 16, &zFour);
        // The scene must draw something beyond the clear colour, and depths beside the clear's
        // (in the low 24 bits, which hold depth in every format here).
        size_t drawn = 0, deep = 0;
        for (uint32_t p : general)
            drawn += p != general[0];
        for (uint32_t z : zGeneral)
            deep += ((z ^ zGeneral[0]) & 0xFFFFFF) != 0;
        EXPECT_GT(drawn, general.size() / 4);
        if (c.z != PL_FMT_UNKNOWN)
            EXPECT_GT(deep, zGeneral.size() / 4);
        EXPECT_TRUE(framesEqual(std::string("threads-general-") + c.name, one, general, 300, 200));
        EXPECT_TRUE(framesEqual(std::string("threads-four-") + c.name, four, general, 300, 200));
        EXPECT_EQ(firstDifference(zOne, zGeneral), -1);
        EXPECT_EQ(firstDifference(zFour, zGeneral), -1);
        // Four and eight pixels at a time where the processor could take more (the frames above
        // took the widest it has).
        std::vector<uint32_t> narrow = drawCase(c, 1, true, 4, &zNarrow);
        EXPECT_TRUE(framesEqual(std::string("threads-narrow-") + c.name, narrow, general, 300, 200));
        std::vector<uint32_t> eight = drawCase(c, 1, true, 8, &zEight);
        EXPECT_TRUE(framesEqual(std::string("threads-eight-") + c.name, eight, general, 300, 200));
        EXPECT_EQ(firstDifference(zNarrow, zGeneral), -1);
        EXPECT_EQ(firstDifference(zEight, zGeneral), -1);
    }
}

TEST(DeviceThreads, QueuedTrianglesLandBeforeLocksAndClears)
{
    plDeviceSetThreads(4);
    {
        DevRig rig(200, 130, PL_FMT_Z16);
        rig.stage(0, PL_TSS_COLOROP, PL_TOP_SELECTARG1);
        rig.stage(0, PL_TSS_COLORARG1, PL_TA_DIFFUSE);
        auto quad = [&](float x0, float y0, float x1, float y1, uint32_t c) {
            return rig.tris({tlv(x0, y0, 0.5f, c), tlv(x1, y0, 0.5f, c), tlv(x1, y1, 0.5f, c), tlv(x0, y0, 0.5f, c),
                             tlv(x1, y1, 0.5f, c), tlv(x0, y1, 0.5f, c)});
        };
        // A lock inside the scene sees what was drawn before it, on every tile.
        ASSERT_EQ(quad(0, 0, 200, 130, 0xFFFF0000u), PL_OK);
        plSurfaceDesc_t d;
        ASSERT_EQ(plSurfaceLock(rig.target, &d), PL_OK);
        for (uint32_t y : {0u, 70u, 129u})
            for (uint32_t x : {0u, 100u, 199u}) {
                uint32_t raw;
                memcpy(&raw, (uint8_t *)d.pixels + y * d.pitch + x * 4, 4);
                EXPECT_EQ(raw & 0xFFFFFFu, 0xFF0000u) << x << "," << y;
            }
        ASSERT_EQ(plSurfaceUnlock(rig.target), PL_OK);
        // A clear after queued triangles wins over them; triangles after it land on it.
        ASSERT_EQ(quad(0, 0, 200, 130, 0xFF00FF00u), PL_OK);
        rig.clear(0xFF0000FFu);
        ASSERT_EQ(quad(150, 100, 200, 130, 0xFFFFFF00u), PL_OK);
        EXPECT_EQ(rig.pixel(10, 10), 0xFF0000FFu);
        EXPECT_EQ(rig.pixel(190, 120), 0xFFFFFF00u);
    }
    plDeviceSetThreads(1);
}

TEST(DeviceThreads, ClearsFillTheirRectanglesWhateverTheThreadCount)
{
    // Rectangles that overlap, reach past the target, are empty, and a depth-only clear; 300 rows
    // so that the fills span several bands of rows.
    const uint32_t W = 160, H = 300;
    const plRect_t rects[] = {{10, 5, 150, 290}, {100, 200, 400, 500}, {-20, -20, 30, 40}, {50, 50, 50, 90},
                              {120, 60, 20, 80}};
    for (uint32_t threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        plDeviceSetThreads(threads);
        DevRig rig(W, H, PL_FMT_Z24S8);
        rig.clear(0xFF000000u, 1.0f);
        ASSERT_EQ(plDeviceClear(rig.dev, 5, rects, PL_CLEAR_TARGET | PL_CLEAR_ZBUFFER, 0xFF336699u, 0.25f, 7), PL_OK);
        const plRect_t depthOnly = {0, 250, 160, 300};
        ASSERT_EQ(plDeviceClear(rig.dev, 1, &depthOnly, PL_CLEAR_ZBUFFER, 0xFFFFFFFFu, 0.5f, 9), PL_OK);
        auto inside = [&](uint32_t x, uint32_t y) {
            for (const plRect_t &r : rects)
                if ((int32_t)x >= r.left && (int32_t)x < r.right && (int32_t)y >= r.top && (int32_t)y < r.bottom)
                    return true;
            return false;
        };
        plSurfaceDesc_t d;
        ASSERT_EQ(plSurfaceLock(rig.z, &d), PL_OK);
        size_t wrong = 0;
        for (uint32_t y = 0; y < H; y++)
            for (uint32_t x = 0; x < W; x++) {
                uint32_t colour = inside(x, y) ? 0xFF336699u : 0xFF000000u;
                uint32_t depth = y >= 250 ? 9u << 24 | plRasterDepthQuantize(rig.z, 0.5f)
                                          : (inside(x, y) ? 7u << 24 | plRasterDepthQuantize(rig.z, 0.25f)
                                                          : plRasterDepthQuantize(rig.z, 1.0f));
                uint32_t raw;
                memcpy(&raw, (const uint8_t *)d.pixels + (size_t)y * d.pitch + x * 4, 4);
                wrong += rig.pixel(x, y) != colour || raw != depth;
            }
        ASSERT_EQ(plSurfaceUnlock(rig.z), PL_OK);
        EXPECT_EQ(wrong, 0u);
    }
    plDeviceSetThreads(1);
}

namespace {

// Enough triangles that the queue's set-up runs in several jobs, each listing its triangles in
// lists of its own, translucent, so that any change of their order shows; drawn twice, the
// second scene keeping the tiles of the first. drainEvery > 0 drains the queue (a lock of the
// target) after every so many vertices, so that each drain sets up and lists few triangles;
// queues drains it once after each so many triangles in turn (multiples of 300).
struct ManyFrame {
    std::vector<uint32_t> first, second;
    uint64_t kept;
};

ManyFrame s_manyTriangles(uint32_t threads, bool specialised, size_t drainEvery = 0, int triangles = 5000,
                          const std::vector<size_t> &queues = {})
{
    const uint32_t W = 640, H = 400;
    plDeviceSetThreads(threads);
    plRasterSetSpecialised(specialised);
    ManyFrame out;
    {
        DevRig rig(W, H, PL_FMT_Z24S8);
        EXPECT_EQ(plDeviceEndScene(rig.dev), PL_OK);
        rig.stage(0, PL_TSS_COLOROP, PL_TOP_SELECTARG1);
        rig.stage(0, PL_TSS_COLORARG1, PL_TA_DIFFUSE);
        rig.stage(0, PL_TSS_ALPHAOP, PL_TOP_SELECTARG1);
        rig.stage(0, PL_TSS_ALPHAARG1, PL_TA_DIFFUSE);
        rig.state(PL_RS_ZFUNC, PL_CMP_LESSEQUAL);
        rig.state(PL_RS_ALPHABLENDENABLE, 1);
        rig.state(PL_RS_SRCBLEND, PL_BLEND_SRCALPHA);
        rig.state(PL_RS_DESTBLEND, PL_BLEND_INVSRCALPHA);
        Rand r{11};
        std::vector<plTLVertex_t> v;
        for (int t = 0; t < triangles; t++) {
            const bool large = t % 500 == 0;
            const float size = large ? 500.0f : 3.0f + 25.0f * r.next();
            const float x = r.next() * W * 1.1f - W * 0.05f - (large ? 250.0f : 0), y = r.next() * H * 1.1f - H * 0.05f;
            const uint32_t c = (0x40u + r.byte() * 3 / 4) << 24 | r.byte() << 16 | r.byte() << 8 | r.byte();
            const float z = r.next();
            v.push_back(tlv(x, y, z, c));
            v.push_back(tlv(x + size, y + r.next() * 4.0f, z, c));
            v.push_back(tlv(x + r.next() * 4.0f, y + size, large ? 0.2f : z, c ^ 0x00FFFFFFu));
        }
        uint64_t drawn0, kept0, drawn1, kept1;
        plRasterTileCounts(&drawn0, &kept0);
        for (int scene = 0; scene < 2; scene++) {
            EXPECT_EQ(plDeviceBeginScene(rig.dev), PL_OK);
            rig.clear(0xFF203040u, 1.0f);
            const size_t batch = drainEvery ? drainEvery : 900;
            size_t queued = 0, queue = 0;
            for (size_t b = 0; b < v.size(); b += batch) {
                EXPECT_EQ(rig.tris(std::vector<plTLVertex_t>(v.begin() + b, v.begin() + std::min(b + batch, v.size()))),
                          PL_OK);
                plSurfaceDesc_t d;
                queued += batch / 3;
                const bool queueEnds = queue < queues.size() && queued == queues[queue];
                if (queueEnds) {
                    queued = 0;
                    queue++;
                }
                if (drainEvery || queueEnds) {
                    EXPECT_EQ(plSurfaceLock(rig.target, &d), PL_OK);
                    EXPECT_EQ(plSurfaceUnlock(rig.target), PL_OK);
                }
            }
            EXPECT_EQ(plDeviceEndScene(rig.dev), PL_OK);
            (scene ? out.second : out.first) = rig.frame();
        }
        plRasterTileCounts(&drawn1, &kept1);
        out.kept = kept1 - kept0;
        EXPECT_EQ(plDeviceBeginScene(rig.dev), PL_OK);
    }
    plDeviceSetThreads(1);
    plRasterSetSpecialised(true);
    return out;
}

}  // namespace

TEST(DeviceThreads, ManyTrianglesSetUpOnTheWorkersDrawAsOneThreadDoes)
{
    // The reference: the general path, the queue drained every 90 triangles.
    const ManyFrame drained = s_manyTriangles(1, false, 270);
    const ManyFrame general = s_manyTriangles(1, false);
    const ManyFrame one = s_manyTriangles(1, true);
    const ManyFrame four = s_manyTriangles(4, true);
    for (const ManyFrame *f : {&general, &one, &four}) {
        EXPECT_TRUE(framesEqual("many", f->first, drained.first, 640, 400));
        // The repeated scene keeps every one of its 10 x 7 tiles, with the first scene's pixels.
        EXPECT_EQ(f->kept, 70u);
        EXPECT_TRUE(framesEqual("many-kept", f->second, drained.first, 640, 400));
    }
}

TEST(DeviceThreads, ShortAndShorterQueuesAfterALongOneDrawAsOneThreadDoes)
{
    // A long queue (ten jobs of set-ups on the workers), a short one set up by the draining
    // thread, a long one of nine jobs (the tenth job's lists of the first must not come back),
    // then the rest: 10,000 translucent triangles in all.
    const std::vector<size_t> queues = {4800, 300, 4500};
    const ManyFrame general = s_manyTriangles(1, false, 0, 10000, queues);
    const ManyFrame one = s_manyTriangles(1, true, 0, 10000, queues);
    for (uint32_t threads : {4u, 8u}) {
        SCOPED_TRACE(threads);
        const ManyFrame many = s_manyTriangles(threads, true, 0, 10000, queues);
        EXPECT_TRUE(framesEqual("queues", many.first, one.first, 640, 400));
        EXPECT_TRUE(framesEqual("queues-again", many.second, one.first, 640, 400));
    }
    EXPECT_TRUE(framesEqual("queues-general", general.first, one.first, 640, 400));
}
