// Software device: bilinear sampling of small textures and of the small levels at the end of a mip
// chain, wrapped and clamped, comes out of the specialised span loops (at every lane width the
// processor has) pixel for pixel as the general pixel path draws it.
#include <vector>

#include "platform/device/pldevice.h"
#include "platform/device/pldevice_internal.h"
#include "tests/platform/device/pldevrig_support.h"

namespace {

// A texture of the table below: its size, its mip levels (1: none) and how it is addressed.
struct SmallTexture {
    const char *name;
    uint32_t w, h, levels;
    uint32_t address;
};

const SmallTexture SMALL_TEXTURES[] = {
    {"1x1", 1, 1, 1, PL_TADDRESS_WRAP},
    {"2x2-wrap", 2, 2, 1, PL_TADDRESS_WRAP},
    {"4x4-clamp", 4, 4, 1, PL_TADDRESS_CLAMP},
    {"8x4-wrap", 8, 4, 1, PL_TADDRESS_WRAP},
    {"4x8-clamp", 4, 8, 1, PL_TADDRESS_CLAMP},
    {"8x8-wrap", 8, 8, 1, PL_TADDRESS_WRAP},
    {"16x4-clamp", 16, 4, 1, PL_TADDRESS_CLAMP},
    // Clamped, a height that is not a power of two: 40 texels, in three registers' worth.
    {"8x5-clamp", 8, 5, 1, PL_TADDRESS_CLAMP},
    // Larger than the levels held whole, for the boundary.
    {"16x8-wrap", 16, 8, 1, PL_TADDRESS_WRAP},
    // Chains picked by the footprint, down through 32, 8, 2 and 1 texels.
    {"chain-32x16-wrap", 32, 16, 6, PL_TADDRESS_WRAP},
    {"chain-16x16-clamp", 16, 16, 5, PL_TADDRESS_CLAMP},
};

// Triangles of every size over a 160 x 120 target, their texture coordinates spanning a fraction
// of a texel up to many times the texture (magnified and minified, across the wrap), drawn with
// the texture times the diffuse colour, bilinear on both sides of the footprint.
std::vector<uint32_t> drawSmallTexture(const SmallTexture &c, bool specialised, uint32_t lanes)
{
    plRasterSetSpecialised(specialised);
    plRasterSetLanes(lanes);
    plRasterPixelCountsReset();
    const uint32_t W = 160, H = 120;
    DevRig rig(W, H, PL_FMT_Z24S8);
    plSurface_t *tex = rig.texture(c.w, c.h, c.levels, [](int x, int y, int level) {
        return (uint32_t)((x * 37 + y * 101 + level * 577 + 1) * 2654435761u) | 0x40000000u;
    });
    EXPECT_EQ(plDeviceSetTexture(rig.dev, 0, tex), PL_OK);
    rig.stage(0, PL_TSS_MAGFILTER, PL_TFG_LINEAR);
    rig.stage(0, PL_TSS_MINFILTER, PL_TFG_LINEAR);
    rig.stage(0, PL_TSS_MIPFILTER, c.levels > 1 ? (uint32_t)PL_TFP_POINT : (uint32_t)PL_TFP_NONE);
    rig.stage(0, PL_TSS_ADDRESS, c.address);
    rig.stage(0, PL_TSS_COLOROP, PL_TOP_MODULATE);
    rig.stage(0, PL_TSS_COLORARG2, PL_TA_DIFFUSE);
    rig.stage(0, PL_TSS_ALPHAOP, PL_TOP_MODULATE);
    rig.stage(0, PL_TSS_ALPHAARG2, PL_TA_DIFFUSE);
    rig.state(PL_RS_ZFUNC, PL_CMP_LESSEQUAL);
    rig.clear(0xFF203040, 1.0f);
    uint32_t x = 12345;
    auto next = [&x]() {
        x = x * 214013u + 2531011u;
        return (float)((x >> 16) & 0x7fff) / 32767.0f;
    };
    std::vector<plTLVertex_t> v;
    for (int t = 0; t < 240; t++) {
        const float size = t % 40 == 0 ? 150.0f : 4.0f + 40.0f * next();
        const float px = next() * W - 10.0f, py = next() * H - 10.0f, z = next();
        // From a hundredth of the texture to a dozen times it over the triangle.
        const float scale = 0.01f + 12.0f * next() * next(), u0 = next() * 3.0f - 1.0f, v0 = next() * 3.0f - 1.0f;
        for (int k = 0; k < 3; k++) {
            const float fx = k == 1 ? 1.0f : 0.0f, fy = k == 2 ? 1.0f : 0.0f;
            v.push_back(tlv(px + size * fx, py + size * fy, z, 0xFF000000u | (uint32_t)(next() * 0xFFFFFF), u0 + scale * fx,
                            v0 + scale * fy, 0xFF000000u, 0.3f + next()));
        }
    }
    EXPECT_EQ(rig.tris(v), PL_OK);
    std::vector<uint32_t> frame = rig.frame();
    uint64_t fast = 0, general = 0;
    plRasterPixelCounts(&fast, &general);
    if (specialised) {
        EXPECT_EQ(general, 0u) << "pixels left to the general path";
    }
    plSurfaceRelease(tex);
    plRasterSetSpecialised(true);
    plRasterSetLanes(16);
    return frame;
}

}  // namespace

TEST(DeviceSmallTextures, SpanLoopsSampleSmallLevelsAsTheGeneralPathDoes)
{
    for (const SmallTexture &c : SMALL_TEXTURES) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> general = drawSmallTexture(c, false, 16);
        size_t drawn = 0;
        for (uint32_t p : general)
            drawn += p != general[0];
        EXPECT_GT(drawn, general.size() / 3);
        for (uint32_t lanes : {16u, 8u, 4u}) {
            const std::vector<uint32_t> fast = drawSmallTexture(c, true, lanes);
            EXPECT_TRUE(framesEqual(std::string("small-texture-") + c.name + "-" + std::to_string(lanes), fast, general,
                                    160, 120));
        }
    }
}
