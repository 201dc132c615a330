// Software device pixel pipeline: blend presets, alpha test, fog, specular, texture stages and
// filtering, addressing, culling, lines and points, untransformed vertices with near-plane
// clipping, vertex buffers, the gamma ramp. Expected frames are worked out here.
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/device/pldevice.h"
#include "platform/device/plpresent.h"
#include "tests/platform/device/pldevrig_support.h"

namespace {

// Draws small shapes through the software device into tiny targets and compares single pixels,
// whole frames or depths with results computed independently of the renderer. A test usually
// builds its own DevRig, sets stage and render states, draws, then reads back. States persist on a
// rig between draws, so within a test the order of state changes, clears and draws decides what a
// later check sees. The shared helpers build screen-space quads, select plain diffuse output and
// repeat the pipeline's 8-bit rounding for the expected frames. The last test uses no device and
// follows pixels from a back buffer through a blit to a presenter.
const uint32_t BLACK = 0xFF000000u;

// The corners run top left, top right, bottom right, bottom left, at a constant depth of 0.5. The
// default specular has alpha FF, which the fog tests show to be the factor for no fog, and black
// colour, so it adds nothing when specular is enabled.
std::vector<plTLVertex_t> quadTL(float x0, float y0, float x1, float y1, uint32_t diffuse, uint32_t specular = 0xFF000000u,
                                 float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1)
{
    return {tlv(x0, y0, 0.5f, diffuse, u0, v0, specular), tlv(x1, y0, 0.5f, diffuse, u1, v0, specular),
            tlv(x1, y1, 0.5f, diffuse, u1, v1, specular), tlv(x0, y1, 0.5f, diffuse, u0, v1, specular)};
}
// Splits a four-corner quad along the diagonal from corner 0 to corner 2. Both triangles wind the
// same way, so a cull mode would treat the two halves alike.
const std::vector<uint16_t> QUAD = {0, 1, 2, 0, 2, 3};

// Takes both colour and alpha of stage 0 straight from the vertex. Alpha has to be selected as
// well because the blend and alpha tests depend on the exact vertex alpha reaching the later
// steps.
void diffuseOnly(DevRig &rig)
{
    rig.stage(0, PL_TSS_COLOROP, PL_TOP_SELECTARG1);
    rig.stage(0, PL_TSS_COLORARG1, PL_TA_DIFFUSE);
    rig.stage(0, PL_TSS_ALPHAOP, PL_TOP_SELECTARG1);
    rig.stage(0, PL_TSS_ALPHAARG1, PL_TA_DIFFUSE);
}

// Multiplies two values in 0..255 as fractions of 255 and rounds to nearest; the 127 is half the
// divisor. For example 128 * 192 = 24576, plus 127 is 24703, and dividing by 255 gives 96.
int mod255(int a, int b)
{
    return (a * b + 127) / 255;
}

// Works on the four bytes separately, alpha included. A product of two bytes never exceeds 255
// after the division, so no channel spills into its neighbour when the results are combined.
uint32_t modulate(uint32_t x, uint32_t y)
{
    uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8)
        out |= (uint32_t)mod255((x >> sh) & 0xFF, (y >> sh) & 0xFF) << sh;
    return out;
}

}  // namespace

TEST(DevicePipeline, BlendPresets)
{
    // Destination 40 80 C0 under a source FF 40 20 with alpha 0x80; results worked out by hand.
    struct Preset {
        // The "alpha" row shows the arithmetic: red is 255 * 128/255 + 64 * 127/255 = 160 (A0),
        // green is 32 + 64 = 96 (60), blue is 16 + 96 = 112 (70). In "add", red FF + 40 clamps to
        // FF. "both-src-alpha" expects the same result although its destination factor is ZERO, so
        // the source setting must override it. The expected top byte is FF throughout, even though
        // the source alpha is 80.
        const char *name;
        uint32_t enable, src, dst, expected;
    } presets[] = {
        {"opaque", 0, PL_BLEND_ONE, PL_BLEND_ZERO, 0xFFFF4020},
        {"replace", 1, PL_BLEND_ONE, PL_BLEND_ZERO, 0xFFFF4020},
        {"add", 1, PL_BLEND_ONE, PL_BLEND_ONE, 0xFFFFC0E0},
        {"alpha", 1, PL_BLEND_SRCALPHA, PL_BLEND_INVSRCALPHA, 0xFFA06070},
        {"multiply", 1, PL_BLEND_ZERO, PL_BLEND_SRCCOLOR, 0xFF402018},
        {"alpha-add", 1, PL_BLEND_SRCALPHA, PL_BLEND_ONE, 0xFFC0A0D0},
        {"both-src-alpha", 1, PL_BLEND_BOTHSRCALPHA, PL_BLEND_ZERO, 0xFFA06070},
    };
    for (const Preset &p : presets) {
        // A new rig for each preset keeps blend states and pixels of the previous one out of the
        // result.
        DevRig rig(16, 16);
        diffuseOnly(rig);
        rig.clear(0xFF4080C0);
        rig.state(PL_RS_ALPHABLENDENABLE, p.enable);
        rig.state(PL_RS_SRCBLEND, p.src);
        rig.state(PL_RS_DESTBLEND, p.dst);
        ASSERT_EQ(rig.tris(quadTL(4, 4, 12, 12, 0x80FF4020), QUAD), PL_OK);
        // Pixels outside the square must keep the clear colour. The square covers 4 to 11 in both
        // directions: the left and top edges are included, the right and bottom edges at 12 are
        // not.
        std::vector<uint32_t> expected(256, 0xFF4080C0);
        for (int y = 4; y < 12; y++)
            for (int x = 4; x < 12; x++)
                expected[y * 16 + x] = p.expected;
        EXPECT_TRUE(framesEqual(std::string("blend-") + p.name, rig.frame(), expected, 16, 16));
    }
}

TEST(DevicePipeline, AlphaTestComparesWithTheLowByteOfTheReference)
{
    DevRig rig(8, 8);
    diffuseOnly(rig);
    rig.state(PL_RS_ALPHATESTENABLE, 1);
    // The high byte is there to be ignored. Against the whole value 0x8080 an alpha of 0x81 would
    // fail, while against the low byte 0x80 it passes GREATER; an alpha of exactly 0x80 fails
    // because the comparison is strict.
    rig.state(PL_RS_ALPHAREF, 0x8080);
    rig.state(PL_RS_ALPHAFUNC, PL_CMP_GREATER);
    ASSERT_EQ(rig.tris(quadTL(0, 0, 4, 8, 0x81FF0000), QUAD), PL_OK);
    ASSERT_EQ(rig.tris(quadTL(4, 0, 8, 8, 0x80FF0000), QUAD), PL_OK);
    // The surviving pixel is written at full strength: blending is not enabled here, so alpha 0x81
    // only decides whether the pixel is kept.
    EXPECT_EQ(rig.pixel(1, 1), 0xFFFF0000u);
    EXPECT_EQ(rig.pixel(6, 1), BLACK);
    // Alpha test off (or ALWAYS) draws both.
    rig.state(PL_RS_ALPHAFUNC, PL_CMP_ALWAYS);
    ASSERT_EQ(rig.tris(quadTL(4, 0, 8, 8, 0x80FF0000), QUAD), PL_OK);
    EXPECT_EQ(rig.pixel(6, 1), 0xFFFF0000u);
}

TEST(DevicePipeline, SpecularAddsAndVertexFogMixesTowardsTheFogColour)
{
    DevRig rig(12, 4);
    rig.stage(0, PL_TSS_COLOROP, PL_TOP_MODULATE);   // no texture: white times diffuse
    rig.state(PL_RS_SPECULARENABLE, 1);
    // By channel, 40 + 30 = 70, 20 + F0 = 110 which is limited to FF, and 10 + 10 = 20.
    ASSERT_EQ(rig.tris(quadTL(0, 0, 4, 4, 0xFF402010, 0xFF30F010), QUAD), PL_OK);
    EXPECT_EQ(rig.pixel(1, 1), 0xFF70FF20u);   // green clamps
    rig.state(PL_RS_SPECULARENABLE, 0);

    // The fog factor travels in the alpha byte of the vertex specular colour. Specular was
    // switched off just before, so only fog can change the diffuse red from here on.
    rig.state(PL_RS_FOGENABLE, 1);
    rig.state(PL_RS_FOGCOLOR, 0xFF00FF00);
    // Factor 0: all fog; 255: no fog; 128: half way.
    ASSERT_EQ(rig.tris(quadTL(0, 0, 4, 4, 0xFFFF0000, 0x00000000), QUAD), PL_OK);
    ASSERT_EQ(rig.tris(quadTL(4, 0, 8, 4, 0xFFFF0000, 0xFF000000), QUAD), PL_OK);
    ASSERT_EQ(rig.tris(quadTL(8, 0, 12, 4, 0xFFFF0000, 0x80000000), QUAD), PL_OK);
    EXPECT_EQ(rig.pixel(1, 1), 0xFF00FF00u);
    EXPECT_EQ(rig.pixel(5, 1), 0xFFFF0000u);
    // Red keeps 255 * 128/255 = 128 (80) and green receives the rest, 255 * 127/255 = 127 (7F).
    EXPECT_EQ(rig.pixel(9, 1), 0xFF807F00u);

    // The same factor rule for untransformed vertices (identity transforms: clip space).
    rig.clear(BLACK);
    // With identity transforms the corners at -1 and 1 span the whole 12 x 4 target. The clear
    // before it matters, since the pixel checked below was left red by the no-fog quad.
    plVertex_t v[4] = {{-1, 1, 0.5f, 0xFFFF0000, 0x00000000, 0, 0},
                       {1, 1, 0.5f, 0xFFFF0000, 0x00000000, 0, 0},
                       {1, -1, 0.5f, 0xFFFF0000, 0x00000000, 0, 0},
                       {-1, -1, 0.5f, 0xFFFF0000, 0x00000000, 0, 0}};
    ASSERT_EQ(plDeviceDrawIndexedPrimitive(rig.dev, PL_PT_TRIANGLELIST, PL_FVF_VERTEX, v, 4, QUAD.data(), 6, 0), PL_OK);
    EXPECT_EQ(rig.pixel(6, 2), 0xFF00FF00u);
}

TEST(DevicePipeline, LightMapTimesDetailInTwoStages)
{
    DevRig rig(16, 16);
    const uint32_t light[4] = {0xFF808080, 0xFFFFFFFF, 0xFF404040, 0xFFFF0000};
    // The light map is stored in 16 bits, so its greys lose low bits on the way in. The expected
    // frame sends the same colours through that format before multiplying.
    plSurface_t *lm = rig.texture(2, 2, 1, [&](int x, int y, int) { return light[y * 2 + x]; }, PL_FMT_R5G6B5);
    plSurface_t *detail =
        rig.texture(4, 4, 1, [](int x, int y, int) { return ((x + y) & 1) ? 0xFF808080u : 0xFFFFFFFFu; });
    plDeviceSetTexture(rig.dev, 0, lm);
    plDeviceSetTexture(rig.dev, 1, detail);
    // As the terrain sets it: stage 0 light map times diffuse on the first coordinates, stage 1
    // detail times that on the second.
    rig.stage(0, PL_TSS_TEXCOORDINDEX, 0);
    rig.stage(0, PL_TSS_COLORARG1, PL_TA_TEXTURE);
    rig.stage(0, PL_TSS_COLORARG2, PL_TA_DIFFUSE);
    rig.stage(0, PL_TSS_COLOROP, PL_TOP_MODULATE);
    rig.stage(1, PL_TSS_TEXCOORDINDEX, 1);
    rig.stage(1, PL_TSS_COLORARG1, PL_TA_TEXTURE);
    rig.stage(1, PL_TSS_COLORARG2, PL_TA_CURRENT);
    rig.stage(1, PL_TSS_COLOROP, PL_TOP_MODULATE);
    const uint32_t diffuse = 0xFFFFC080;
    // The first coordinate pair runs 0..1 and stretches 2 light texels over 16 pixels, 8 pixels
    // each. The second runs 0..2 and repeats the 4-texel detail twice, 2 pixels per texel. Were a
    // stage to read the wrong pair, the cell sizes would not match.
    plTLVertex2_t v[4] = {{0, 0, 0.5f, 1, diffuse, 0xFF000000, 0, 0, 0, 0},
                          {16, 0, 0.5f, 1, diffuse, 0xFF000000, 1, 0, 2, 0},
                          {16, 16, 0.5f, 1, diffuse, 0xFF000000, 1, 1, 2, 2},
                          {0, 16, 0.5f, 1, diffuse, 0xFF000000, 0, 1, 0, 2}};
    ASSERT_EQ(plDeviceDrawIndexedPrimitive(rig.dev, PL_PT_TRIANGLELIST, PL_FVF_TLVERTEX2, v, 4, QUAD.data(), 6, 0), PL_OK);
    std::vector<uint32_t> expected(256);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            uint32_t l = plPixelUnpackArgb(&(const plPixelFormat_t &)plPixelFormatOf(PL_FMT_R5G6B5),
                                           plPixelPackArgb(&(const plPixelFormat_t &)plPixelFormatOf(PL_FMT_R5G6B5),
                                                           light[(y / 8) * 2 + x / 8]));
            uint32_t d = (((x / 2) + (y / 2)) & 1) ? 0xFF808080u : 0xFFFFFFFFu;
            // The products are taken in stage order with rounding after each one. For white light
            // and grey detail, FFC080 stays FFC080 after the first product and becomes 806040
            // after the second. The alpha is forced to FF, so only colour is under test.
            expected[y * 16 + x] = 0xFF000000u | modulate(modulate(l, diffuse), d);
        }
    EXPECT_TRUE(framesEqual("lightmap-detail", rig.frame(), expected, 16, 16));
    // The textures are taken off both stages before the test gives up its references, so the
    // device does not have them set when they are released.
    plDeviceSetTexture(rig.dev, 0, nullptr);
    plDeviceSetTexture(rig.dev, 1, nullptr);
    plSurfaceRelease(lm);
    plSurfaceRelease(detail);
}

TEST(DevicePipeline, PointAndBilinearFilteringWithWrapAndClamp)
{
    DevRig rig(16, 16);
    // Black and white 2 x 2 checker.
    plSurface_t *t = rig.texture(2, 2, 1, [](int x, int y, int) { return ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF000000u; });
    plDeviceSetTexture(rig.dev, 0, t);
    rig.stage(0, PL_TSS_COLOROP, PL_TOP_SELECTARG1);
    rig.stage(0, PL_TSS_COLORARG1, PL_TA_TEXTURE);
    auto checker = [](int cell, int x, int y) { return (((x / cell) + (y / cell)) & 1) ? 0xFFFFFFFFu : BLACK; };

    // Point, wrap, uv 0..2: the checker twice in each direction.
    ASSERT_EQ(rig.tris(quadTL(0, 0, 16, 16, ~0u, 0xFF000000, 0, 0, 2, 2), QUAD), PL_OK);
    std::vector<uint32_t> expected(256);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            expected[y * 16 + x] = checker(4, x, y);
    EXPECT_TRUE(framesEqual("point-wrap", rig.frame(), expected, 16, 16));

    // Point, clamp: past u = 1 the last texel repeats.
    rig.stage(0, PL_TSS_ADDRESS, PL_TADDRESS_CLAMP);
    ASSERT_EQ(rig.tris(quadTL(0, 0, 16, 16, ~0u, 0xFF000000, 0, 0, 2, 2), QUAD), PL_OK);
    // Pixels 0 to 3 read texel 0 and pixels 4 to 7 read texel 1. From pixel 8 on the coordinate is
    // past the edge and stays on texel 1, hence the limit at 4 in each direction.
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            expected[y * 16 + x] = checker(4, x < 4 ? x : 4, y < 4 ? y : 4);
    EXPECT_TRUE(framesEqual("point-clamp", rig.frame(), expected, 16, 16));

    // Bilinear, clamp, uv 0..1 over 8 x 8: texel centres at pixels 2 and 6, half way between at 4.
    rig.clear(BLACK);
    // Both filters are set so that the result does not depend on which one the device picks. This
    // draw spreads 2 texels over 8 pixels, which is magnification.
    rig.stage(0, PL_TSS_MAGFILTER, PL_TFG_LINEAR);
    rig.stage(0, PL_TSS_MINFILTER, PL_TFN_LINEAR);
    ASSERT_EQ(rig.tris(quadTL(0, 0, 8, 8, ~0u), QUAD), PL_OK);
    EXPECT_EQ(rig.pixel(0, 0), BLACK);          // clamped to texel (0, 0)
    EXPECT_EQ(rig.pixel(2, 2), BLACK);          // on its centre
    EXPECT_EQ(rig.pixel(6, 2), 0xFFFFFFFFu);
    EXPECT_EQ(rig.pixel(4, 0), 0xFF808080u);    // half way
    EXPECT_EQ(rig.pixel(4, 4), 0xFF808080u);
    // Pixel x lies at x / 4 - 0.5 in texel units counted from the first centre. Pixel 3 gives
    // 0.25, so a quarter of white is 63.75, rounded to 64 (40).
    EXPECT_EQ(rig.pixel(3, 2), 0xFF404040u);    // a quarter
    // Bilinear with wrap blends across the edge instead.
    rig.stage(0, PL_TSS_ADDRESS, PL_TADDRESS_WRAP);
    ASSERT_EQ(rig.tris(quadTL(0, 0, 8, 8, ~0u), QUAD), PL_OK);
    // Pixel 0 lies half a texel before the first centre. Wrapping fetches the white texel from the
    // opposite side with weight one half, where clamping gave black.
    EXPECT_EQ(rig.pixel(0, 2), 0xFF808080u);
    EXPECT_EQ(rig.pixel(0, 0), 0xFF808080u);
    plDeviceSetTexture(rig.dev, 0, nullptr);
    plSurfaceRelease(t);
}

TEST(DevicePipeline, NearestMipLevelFollowsTheFootprint)
{
    DevRig rig(64, 16);
    const uint32_t colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
    // A flat colour per level makes the sampled pixel name the level it came from, whatever its
    // texture coordinates.
    plSurface_t *t = rig.texture(16, 16, 4, [&](int, int, int l) { return colours[l]; });
    plDeviceSetTexture(rig.dev, 0, t);
    rig.stage(0, PL_TSS_COLOROP, PL_TOP_SELECTARG1);
    rig.stage(0, PL_TSS_COLORARG1, PL_TA_TEXTURE);
    // 16 texels over 16, 8, 4 and 2 pixels: levels 0, 1, 2, 3.
    ASSERT_EQ(rig.tris(quadTL(0, 0, 16, 16, ~0u), QUAD), PL_OK);
    ASSERT_EQ(rig.tris(quadTL(16, 0, 24, 8, ~0u), QUAD), PL_OK);
    ASSERT_EQ(rig.tris(quadTL(32, 0, 36, 4, ~0u), QUAD), PL_OK);
    ASSERT_EQ(rig.tris(quadTL(48, 0, 50, 2, ~0u), QUAD), PL_OK);
    EXPECT_EQ(rig.pixel(5, 5), colours[0]);
    EXPECT_EQ(rig.pixel(18, 3), colours[0]);   // no mip filter: level 0 only
    // The same four quads are drawn again over the first ones, so a changed colour can only come
    // from the mip filter. The second quad steps 2 texels per pixel, which selects level 1, the
    // third 4, level 2, and the fourth 8, level 3.
    rig.stage(0, PL_TSS_MIPFILTER, PL_TFP_POINT);
    ASSERT_EQ(rig.tris(quadTL(0, 0, 16, 16, ~0u), QUAD), PL_OK);
    ASSERT_EQ(rig.tris(quadTL(16, 0, 24, 8, ~0u), QUAD), PL_OK);
    ASSERT_EQ(rig.tris(quadTL(32, 0, 36, 4, ~0u), QUAD), PL_OK);
    ASSERT_EQ(rig.tris(quadTL(48, 0, 50, 2, ~0u), QUAD), PL_OK);
    EXPECT_EQ(rig.pixel(5, 5), colours[0]);
    EXPECT_EQ(rig.pixel(18, 3), colours[1]);
    EXPECT_EQ(rig.pixel(33, 1), colours[2]);
    EXPECT_EQ(rig.pixel(48, 0), colours[3]);
    plDeviceSetTexture(rig.dev, 0, nullptr);
    plSurfaceRelease(t);
}

TEST(DevicePipeline, StageOperationsAndArguments)
{
    DevRig rig(4, 4);
    // Each row sets the operation, both arguments and the factor, so no row inherits these from
    // the row before. ADD clamps 90 + 80 to FF. For DOTPRODUCT3 a channel of 80 counts as zero, so
    // only green contributes: 127 * 127 * 4 / 255 = 253 (FD), copied to the three colour channels.
    struct Case {
        uint32_t op, arg1, arg2, diffuse, tfactor, expected;
    } cases[] = {
        {PL_TOP_MODULATE, PL_TA_TEXTURE, PL_TA_DIFFUSE, 0xFF804020, 0, 0xFF804020},   // no texture: white
        {PL_TOP_ADD, PL_TA_TFACTOR, PL_TA_DIFFUSE, 0xFF804020, 0xFF90100F, 0xFFFF502F},
        {PL_TOP_SELECTARG2, PL_TA_DIFFUSE, PL_TA_TFACTOR, 0xFF804020, 0xFF112233, 0xFF112233},
        {PL_TOP_DOTPRODUCT3, PL_TA_TFACTOR, PL_TA_DIFFUSE, 0xFF80FF80, 0xFF80FF80, 0xFFFDFDFD},
    };
    for (const Case &c : cases) {
        rig.stage(0, PL_TSS_COLOROP, c.op);
        rig.stage(0, PL_TSS_COLORARG1, c.arg1);
        rig.stage(0, PL_TSS_COLORARG2, c.arg2);
        rig.state(PL_RS_TEXTUREFACTOR, c.tfactor);
        ASSERT_EQ(rig.tris(quadTL(0, 0, 4, 4, c.diffuse), QUAD), PL_OK);
        EXPECT_EQ(rig.pixel(1, 1), c.expected) << c.op;
    }
    // A disabled stage 0 passes the diffuse colour; stage 1 after it is not run.
    rig.stage(0, PL_TSS_COLOROP, PL_TOP_DISABLE);
    // The texture factor still holds 80FF80 from the last case. If stage 1 ran, that colour would
    // appear instead of the diffuse one.
    rig.stage(1, PL_TSS_COLOROP, PL_TOP_SELECTARG1);
    rig.stage(1, PL_TSS_COLORARG1, PL_TA_TFACTOR);
    ASSERT_EQ(rig.tris(quadTL(0, 0, 4, 4, 0xFF123456), QUAD), PL_OK);
    EXPECT_EQ(rig.pixel(1, 1), 0xFF123456u);
}

TEST(DevicePipeline, CullingFillModesLinesAndPoints)
{
    DevRig rig(16, 16);
    diffuseOnly(rig);
    // Clockwise on the screen (y down): (0,0) (8,0) (0,8).
    std::vector<plTLVertex_t> cw = {tlv(0, 0, 0.5f, ~0u), tlv(8, 0, 0.5f, ~0u), tlv(0, 8, 0.5f, ~0u)};
    // Swapping the last two corners reverses the winding and keeps the same area, so pixel (1, 1)
    // lies inside both triangles and only the cull mode decides whether it is drawn.
    std::vector<plTLVertex_t> ccw = {cw[0], cw[2], cw[1]};
    struct {
        uint32_t mode;
        bool cwDrawn, ccwDrawn;
    } cull[] = {{PL_CULL_NONE, true, true}, {PL_CULL_CW, false, true}, {PL_CULL_CCW, true, false}};
    for (auto &c : cull) {
        rig.state(PL_RS_CULLMODE, c.mode);
        rig.clear(BLACK);
        rig.tris(cw);
        EXPECT_EQ(rig.pixel(1, 1) != BLACK, c.cwDrawn) << c.mode;
        rig.clear(BLACK);
        rig.tris(ccw);
        EXPECT_EQ(rig.pixel(1, 1) != BLACK, c.ccwDrawn) << c.mode;
    }
    rig.state(PL_RS_CULLMODE, PL_CULL_NONE);

    // Wireframe: the edges only.
    rig.clear(BLACK);
    rig.state(PL_RS_FILLMODE, PL_FILL_WIREFRAME);
    // The long edge joins (12, 2) and (2, 12), so its pixels satisfy x + y = 14 and (7, 7) is one
    // of them. (4, 4) is strictly inside and must stay black.
    std::vector<plTLVertex_t> tri = {tlv(2, 2, 0.5f, ~0u), tlv(12, 2, 0.5f, ~0u), tlv(2, 12, 0.5f, ~0u)};
    rig.tris(tri);
    EXPECT_EQ(rig.pixel(2, 2), 0xFFFFFFFFu);
    EXPECT_EQ(rig.pixel(12, 2), 0xFFFFFFFFu);
    EXPECT_EQ(rig.pixel(7, 7), 0xFFFFFFFFu);   // on the diagonal
    EXPECT_EQ(rig.pixel(4, 4), BLACK);
    // Solid fill is restored so that the wireframe state does not reach the draws that follow.
    rig.state(PL_RS_FILLMODE, PL_FILL_SOLID);

    // A line list includes the last pixel of each line; a point list sets single pixels.
    rig.clear(BLACK);
    plTLVertex_t lines[4] = {tlv(1, 1, 0.5f, 0xFFFF0000), tlv(6, 1, 0.5f, 0xFFFF0000), tlv(1, 3, 0.5f, 0xFF00FF00),
                             tlv(5, 7, 0.5f, 0xFF00FF00)};
    ASSERT_EQ(plDeviceDrawPrimitive(rig.dev, PL_PT_LINELIST, PL_FVF_TLVERTEX, lines, 4, 0), PL_OK);
    std::vector<uint32_t> expected(256, BLACK);
    // The horizontal line covers 6 pixels and the diagonal 5, both ends included.
    for (int x = 1; x <= 6; x++)
        expected[1 * 16 + x] = 0xFFFF0000;
    for (int i = 0; i <= 4; i++)
        expected[(3 + i) * 16 + 1 + i] = 0xFF00FF00;
    // Points go to the nearest pixel: (10.4, 10.6) lands on (10, 11). The x of 16.6 falls beyond
    // the 16-pixel width, and the call still has to succeed without touching the frame.
    plTLVertex_t points[3] = {tlv(10.4f, 10.6f, 0.5f, 0xFF0000FF), tlv(15, 15, 0.5f, 0xFF0000FF),
                              tlv(16.6f, 3, 0.5f, 0xFF0000FF)};   // the last is off the target
    ASSERT_EQ(plDeviceDrawPrimitive(rig.dev, PL_PT_POINTLIST, PL_FVF_TLVERTEX, points, 3, 0), PL_OK);
    expected[11 * 16 + 10] = 0xFF0000FF;
    expected[15 * 16 + 15] = 0xFF0000FF;
    EXPECT_TRUE(framesEqual("lines-points", rig.frame(), expected, 16, 16));
    // A line far off both ends is clipped, not walked.
    plTLVertex_t longLine[2] = {tlv(-3e30f, 8, 0.5f, ~0u), tlv(3e30f, 8, 0.5f, ~0u)};
    ASSERT_EQ(plDeviceDrawPrimitive(rig.dev, PL_PT_LINELIST, PL_FVF_TLVERTEX, longLine, 2, 0), PL_OK);
    EXPECT_EQ(rig.pixel(0, 8), 0xFFFFFFFFu);
    EXPECT_EQ(rig.pixel(15, 8), 0xFFFFFFFFu);
}

namespace {

// The projection that the engine hands the device for a camera with near 1 and far 1000: the
// column-vector perspective rewritten for row vectors with depth 0..1.
void engineProjection(float out[16], float fovScale, float nearZ, float farZ)
{
    float m10 = -(farZ + nearZ) / (farZ - nearZ), m11 = -2.0f * farZ * nearZ / (farZ - nearZ);
    float p[16] = {fovScale, 0, 0, 0, 0, fovScale, 0, 0, 0, 0, 0.5f * m10 - 0.5f, -1, 0, 0, 0.5f * m11, 0};
    memcpy(out, p, sizeof p);
}

// Reads one 32-bit depth value and scales it so that the largest integer becomes 1. It needs a rig
// made with a Z32 depth surface. Rows are found through the pitch, and the lock is released before
// returning so that later draws can use the surface.
float depthAt(DevRig &rig, uint32_t x, uint32_t y)
{
    plSurfaceDesc_t d;
    EXPECT_EQ(plSurfaceLock(rig.z, &d), PL_OK);
    uint32_t raw;
    memcpy(&raw, (uint8_t *)d.pixels + y * d.pitch + x * 4, 4);
    plSurfaceUnlock(rig.z);
    return (float)(raw / 4294967295.0);
}

}  // namespace

TEST(DevicePipeline, UntransformedProjectionMapsNearAndFarToZeroAndOne)
{
    DevRig rig(32, 32, PL_FMT_Z32);
    diffuseOnly(rig);
    float proj[16];
    engineProjection(proj, 1.0f, 1.0f, 1000.0f);
    ASSERT_EQ(plDeviceSetTransform(rig.dev, PL_TS_PROJECTION, proj), PL_OK);
    // Quads facing the eye at view depth -1 (left half) and -1000 (right half), the far one first.
    auto quadAt = [&](float z, float x0, float x1) {
        // Multiplying x and y by the view distance cancels the perspective divide, so the quad
        // fills its half of the target at any depth.
        plVertex_t v[4] = {{x0 * -z, 1 * -z, z, ~0u, 0xFF000000, 0, 0},
                           {x1 * -z, 1 * -z, z, ~0u, 0xFF000000, 0, 0},
                           {x1 * -z, -1 * -z, z, ~0u, 0xFF000000, 0, 0},
                           {x0 * -z, -1 * -z, z, ~0u, 0xFF000000, 0, 0}};
        return plDeviceDrawIndexedPrimitive(rig.dev, PL_PT_TRIANGLELIST, PL_FVF_VERTEX, v, 4, QUAD.data(), 6, 0);
    };
    // With ALWAYS the depths are written whatever the buffer held. A quad exactly on the far plane
    // could otherwise lose against a buffer already at 1.
    rig.state(PL_RS_ZFUNC, PL_CMP_ALWAYS);
    ASSERT_EQ(quadAt(-1000.0f, 0.0f, 1.0f), PL_OK);
    ASSERT_EQ(quadAt(-1.0f, -1.0f, 0.0f), PL_OK);
    EXPECT_NEAR(depthAt(rig, 8, 16), 0.0f, 1e-6);
    EXPECT_NEAR(depthAt(rig, 24, 16), 1.0f, 1e-6);
    // The colours prove that both quads were really drawn and that lying exactly on the near or
    // far plane does not clip them away.
    EXPECT_EQ(rig.pixel(8, 16), 0xFFFFFFFFu);
    EXPECT_EQ(rig.pixel(24, 16), 0xFFFFFFFFu);
}

TEST(DevicePipeline, TriangleCrossingTheNearPlaneIsClippedWithoutAGap)
{
    DevRig rig(64, 64);
    // Additive blending turns the red channel into a counter: a layer adds 1, so 0 is a hole and 2
    // is a pixel drawn twice along the shared diagonal or a clipping seam.
    rig.state(PL_RS_ALPHABLENDENABLE, 1);
    rig.state(PL_RS_SRCBLEND, PL_BLEND_ONE);
    rig.state(PL_RS_DESTBLEND, PL_BLEND_ONE);
    diffuseOnly(rig);
    float proj[16];
    engineProjection(proj, 1.0f, 1.0f, 1000.0f);
    plDeviceSetTransform(rig.dev, PL_TS_PROJECTION, proj);
    // A floor below the eye running from behind it (z = +5) to z = -50, cut by its diagonal.
    const uint32_t c = 0xFF010000;
    // Corners 0 and 1 lie behind the eye. The first triangle therefore keeps one corner and is cut
    // to a smaller triangle, while the second keeps two and becomes a four-sided piece.
    plVertex_t v[4] = {{-4, -1, 5, c, 0xFF000000, 0, 0},
                       {4, -1, 5, c, 0xFF000000, 0, 0},
                       {4, -1, -50, c, 0xFF000000, 0, 0},
                       {-4, -1, -50, c, 0xFF000000, 0, 0}};
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_EQ(plDeviceDrawIndexedPrimitive(rig.dev, PL_PT_TRIANGLELIST, PL_FVF_VERTEX, v, 4, idx, 6, 0), PL_OK);
    // Every pixel is covered at most once, and the bottom rows, where the floor meets the near
    // plane, are covered across the whole floor's width (x within 4 / 1 of the centre at depth 1).
    int covered = 0;
    for (uint32_t y = 0; y < 64; y++)
        for (uint32_t x = 0; x < 64; x++) {
            uint32_t red = (rig.pixel(x, y) >> 16) & 0xFF;
            ASSERT_LE(red, 1u) << x << "," << y;
            covered += red;
        }
    // A floor point at depth d appears 32 / d rows below the centre, so depth 1 meets the bottom
    // edge. There the floor reaches 128 pixels to each side, more than the 32 needed.
    for (uint32_t x = 0; x < 64; x++)
        EXPECT_EQ((rig.pixel(x, 63) >> 16) & 0xFF, 1u) << x;
    // The horizon of the floor at depth 50 lies at y = 32 + 32 / 50; nothing above it.
    EXPECT_EQ(rig.pixel(32, 31), BLACK);
    EXPECT_EQ((rig.pixel(32, 34) >> 16) & 0xFF, 1u);
    // About 24 lower rows are full width, roughly 1536 pixels, so this loose bound catches a
    // missing triangle and tolerates differences at the edges.
    EXPECT_GT(covered, 900);
}

TEST(DevicePipeline, VertexBuffersLockAndDraw)
{
    DevRig rig(8, 8);
    diffuseOnly(rig);
    plVertexBuffer_t *vb = nullptr;
    ASSERT_EQ(plD3DCreateVertexBuffer(rig.d3d, PL_VBCAPS_WRITEONLY, PL_FVF_TLVERTEX, 4, &vb), PL_OK);
    void *data = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(plVertexBufferLock(vb, PL_LOCK_WAIT | PL_LOCK_DISCARDCONTENTS, &data, &size), PL_OK);
    // Four vertices of 32 bytes each; the size reported is that of the whole buffer.
    EXPECT_EQ(size, 4u * 32u);
    void *again;
    EXPECT_EQ(plVertexBufferLock(vb, 0, &again, nullptr), PL_ERR_SURFACEBUSY);
    auto q = quadTL(0, 0, 4, 4, 0xFF00FF00);
    memcpy(data, q.data(), 4 * sizeof(plTLVertex_t));
    // Drawing must be refused while the buffer is locked, and the same call succeeds once it is
    // unlocked.
    EXPECT_EQ(plDeviceDrawIndexedPrimitiveVB(rig.dev, PL_PT_TRIANGLELIST, vb, 0, 4, QUAD.data(), 6, 0),
              PL_ERR_SURFACEBUSY);
    ASSERT_EQ(plVertexBufferUnlock(vb), PL_OK);
    ASSERT_EQ(plDeviceDrawIndexedPrimitiveVB(rig.dev, PL_PT_TRIANGLELIST, vb, 0, 4, QUAD.data(), 6, 0), PL_OK);
    EXPECT_EQ(rig.pixel(1, 1), 0xFF00FF00u);
    EXPECT_EQ(rig.pixel(5, 5), BLACK);
    // Starting at vertex 2 and using 4 would reach vertex 5 in a buffer of 4, so the range is
    // rejected.
    EXPECT_EQ(plDeviceDrawIndexedPrimitiveVB(rig.dev, PL_PT_TRIANGLELIST, vb, 2, 4, QUAD.data(), 6, 0),
              PL_ERR_INVALIDPARAMS);
    EXPECT_EQ(plVertexBufferRelease(vb), 0u);
}

TEST(DevicePipeline, PresenterAppliesTheGammaRamp)
{
    plDraw_t *d = nullptr;
    ASSERT_EQ(plDrawCreate(nullptr, &d), PL_OK);
    plDrawSetCooperativeLevel(d, nullptr, PL_COOP_NORMAL);
    plPresenter_t *p = plPresenterCreateHeadless(0, 0, 4, 1);
    plSurfaceDesc_t desc = {};
    desc.fields = PL_SD_CAPS;
    desc.caps = PL_SCAPS_PRIMARY;
    plSurface_t *primary = nullptr, *back = nullptr;
    ASSERT_EQ(plDrawCreateSurface(d, &desc, &primary), PL_OK);
    plClipper_t *clip = nullptr;
    plDrawCreateClipper(d, &clip);
    plClipperSetPresenter(clip, p);
    plSurfaceSetClipper(primary, clip);
    // The test drops its own reference here. The blit below still reaches the presenter through
    // the primary, which has to keep the clipper alive.
    plClipperRelease(clip);
    desc.fields = PL_SD_CAPS | PL_SD_WIDTH | PL_SD_HEIGHT;
    desc.caps = PL_SCAPS_OFFSCREENPLAIN;
    desc.width = 4;
    desc.height = 1;
    ASSERT_EQ(plDrawCreateSurface(d, &desc, &back), PL_OK);
    plSurfaceDesc_t ld;
    plSurfaceLock(back, &ld);
    const uint32_t px[4] = {0x000000, 0x404040, 0x808080, 0xFFFFFF};
    // The image is a single row, so it can be copied without regard to the pitch.
    memcpy(ld.pixels, px, sizeof px);
    plSurfaceUnlock(back);
    // A square-root ramp: entry i = sqrt(i / 255) * 65535.
    plGammaRamp_t ramp;
    // Adding 0.5 rounds to nearest, and the last entry still fits: 65535.5 is cut to 65535.
    for (int i = 0; i < 256; i++)
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = (uint16_t)(std::sqrt(i / 255.0) * 65535.0 + 0.5);
    // The ramp has to be set before the blit, because the blit produces the frame that is read
    // back.
    ASSERT_EQ(plSurfaceSetGammaRamp(primary, &ramp), PL_OK);
    plRect_t r = {0, 0, 4, 1};
    ASSERT_EQ(plSurfaceBlt(primary, &r, back, nullptr), PL_OK);
    const uint32_t *f = plPresenterLastFrame(p, nullptr, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f[0], 0xFF000000u);
    EXPECT_EQ(f[1], 0xFF808080u);   // top byte of 32831
    EXPECT_EQ(f[2], 0xFFB5B5B5u);   // top byte of sqrt(128/255) * 65535 = 46431
    EXPECT_EQ(f[3], 0xFFFFFFFFu);
    plSurfaceRelease(back);
    plSurfaceRelease(primary);
    plDrawRelease(d);
    // The presenter goes last, after the surfaces and the clipper that refer to it.
    plPresenterDestroy(p);
}
