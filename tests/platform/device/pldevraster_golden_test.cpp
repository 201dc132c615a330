// Software device rasterizer: coverage and the fill rule, pixel centres, depth, clipping to the
// target, Gouraud and perspective-correct interpolation. Expected frames are computed here.
#include <array>
#include <cmath>
#include <vector>

#include "platform/device/pldevice.h"
#include "platform/device/pldevice_internal.h"
#include "platform/device/pldevtrace.h"
#include "tests/platform/device/pldevrig_support.h"

namespace {

const uint32_t BLACK = 0xFF000000u;

// Additive blending of one unit of red per triangle: the red channel counts coverage.
void countCoverage(DevRig &rig)
{
    rig.state(PL_RS_ALPHABLENDENABLE, 1);
    rig.state(PL_RS_SRCBLEND, PL_BLEND_ONE);
    rig.state(PL_RS_DESTBLEND, PL_BLEND_ONE);
    rig.stage(0, PL_TSS_COLOROP, PL_TOP_SELECTARG1);
    rig.stage(0, PL_TSS_COLORARG1, PL_TA_DIFFUSE);
}

// Signed distance-like edge test of a pixel centre against a convex polygon given clockwise on
// the screen (y down): > 0 inside, in pixels times edge length.
double insideMargin(const std::vector<std::pair<double, double>> &poly, double px, double py)
{
    double m = 1e300;
    for (size_t i = 0; i < poly.size(); i++) {
        auto [ax, ay] = poly[i];
        auto [bx, by] = poly[(i + 1) % poly.size()];
        double e = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
        double len = std::hypot(bx - ax, by - ay);
        m = std::min(m, e / len);
    }
    return m;
}

}  // namespace

TEST(DeviceRaster, SharedEdgesCoverEachPixelExactlyOnce)
{
    DevRig rig(64, 48);
    countCoverage(rig);
    // A convex polygon at odd sub-pixel positions, cut into a fan around an inner point and drawn
    // as an indexed list; then a second strip of two triangles sharing a steep diagonal.
    std::vector<std::pair<double, double>> poly = {{3.3, 2.7},  {40.1, 4.45}, {60.6, 20.5}, {50.25, 44.9},
                                                   {20.5, 46.0}, {1.2, 30.55}};
    std::vector<plTLVertex_t> v;
    v.push_back(tlv(31.37f, 23.61f, 0.5f, 0xFF010000));
    for (auto &p : poly)
        v.push_back(tlv((float)p.first, (float)p.second, 0.5f, 0xFF010000));
    std::vector<uint16_t> idx;
    for (uint16_t i = 0; i < poly.size(); i++) {
        idx.push_back(0);
        idx.push_back(1 + i);
        idx.push_back(1 + (i + 1) % poly.size());
    }
    ASSERT_EQ(rig.tris(v, idx), PL_OK);
    int covered = 0;
    for (uint32_t y = 0; y < 48; y++)
        for (uint32_t x = 0; x < 64; x++) {
            uint32_t red = (rig.pixel(x, y) >> 16) & 0xFF;
            ASSERT_LE(red, 1u) << "pixel " << x << "," << y << " drawn twice";
            // Vertices snap to 1/16 pixel, so centres this close to an edge may go either way.
            double m = insideMargin(poly, x, y);
            if (m > 0.05) {
                EXPECT_EQ(red, 1u) << "pixel " << x << "," << y << " inside but not drawn";
            }
            if (m < -0.05) {
                EXPECT_EQ(red, 0u) << "pixel " << x << "," << y << " outside but drawn";
            }
            covered += red;
        }
    EXPECT_GT(covered, 1500);

    // Pixel centres exactly on a shared edge: vertices on integer positions.
    rig.clear(BLACK);
    std::vector<plTLVertex_t> q = {tlv(2, 2, 0.5f, 0xFF010000), tlv(12, 2, 0.5f, 0xFF010000),
                                   tlv(12, 12, 0.5f, 0xFF010000), tlv(2, 12, 0.5f, 0xFF010000)};
    ASSERT_EQ(rig.tris(q, {0, 1, 2, 0, 2, 3}), PL_OK);
    std::vector<uint32_t> expected(64 * 48, BLACK);
    for (int y = 2; y < 12; y++)   // top and left edges are in, bottom and right are out
        for (int x = 2; x < 12; x++)
            expected[y * 64 + x] = 0xFF010000;
    EXPECT_TRUE(framesEqual("shared-edge", rig.frame(), expected, 64, 48));
}

// Triangles over many 64 x 64 tiles, each in both windings, on the specialised loops and on the
// general path at every lane width: the pixels drawn are the pixel centres inside the three
// edges, worked out here from the corners at 1/16 pixel (a centre on an edge is in for a top or
// left edge only). The edges pass through tiles' corner pixels, along tiles' first and last rows
// and columns, and a sixteenth of a pixel either side, where a tile lies wholly inside a triangle
// or all but a corner of it does; small triangles lie across a tile's corner and edges, their
// parts in a tile 1 to 64 pixels wide.
TEST(DeviceRaster, TrianglesOverManyTilesCoverThePixelCentresInsideTheirEdges)
{
    const int W = 320, H = 256;
    DevRig rig(W, H);
    rig.stage(0, PL_TSS_COLOROP, PL_TOP_SELECTARG1);
    rig.stage(0, PL_TSS_COLORARG1, PL_TA_DIFFUSE);
    typedef std::array<std::array<float, 2>, 3> Tri;
    const float s = 1.0f / 16.0f;
    const std::vector<Tri> tris = {
        {{{254, 0}, {0, 254}, {0, 0}}},   // the long edge through the corner pixels (63,191), (127,127), (191,63)
        {{{254, 0}, {254, 254}, {0, 254}}},
        {{{254 + s, 0}, {s, 254}, {0, 0}}},
        {{{254 - s, 0}, {-s, 254}, {254, 254}}},
        {{{64, 64}, {200, 64}, {64, 200}}},   // left and top edges on pixel centres
        {{{200, 64}, {200, 200}, {64, 200}}},   // right and bottom edges on pixel centres
        {{{127, -3}, {330, 127}, {127, 258}}},   // a tile's last column as the left edge
        {{{128 - s, -3}, {330, 191}, {128 - s, 258}}},
        {{{-100, -50}, {400, 30}, {50, 350}}},   // past the target on every side
        {{{0.5f, 10 + s}, {320 - s, 0}, {300, 255.5f}}},
        {{{1, 1}, {318, 250}, {318, 251 + s}}},   // a sliver across the target
        {{{54.3f, 50.7f}, {74.3f, 50.7f}, {54.3f, 70.7f}}},   // small ones across a tile's corner
        {{{127.5f + s, 100}, {148, 117.25f}, {108, 121}}},
        {{{190, 10}, {258, 12}, {191, 13 + s}}},   // thin, 64 and 3 pixels wide in its tiles
        {{{20, 129}, {51, 127}, {36, 160}}},   // 32 pixels wide, its top corner in the tile above
        {{{64, 200}, {111, 200}, {64, 240}}},   // 48 wide, edges on a tile's first column and pixel centres
    };
    for (uint32_t lanes : {16u, 8u, 4u}) {
        for (bool specialised : {true, false}) {
            plRasterSetSpecialised(specialised);
            plRasterSetLanes(lanes);
            for (size_t n = 0; n < tris.size(); n++)
                for (bool flip : {false, true}) {
                    Tri t = tris[n];
                    if (flip)
                        std::swap(t[1], t[2]);
                    rig.clear(BLACK);
                    std::vector<plTLVertex_t> v;
                    for (auto &c : t)
                        v.push_back(tlv(c[0], c[1], 0.5f, 0xFFFFFFFF));
                    ASSERT_EQ(rig.tris(v), PL_OK);
                    int64_t X[3], Y[3];
                    for (int i = 0; i < 3; i++) {
                        X[i] = (int64_t)std::lround(t[i][0] * 16.0);
                        Y[i] = (int64_t)std::lround(t[i][1] * 16.0);
                    }
                    if ((X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]) < 0) {
                        std::swap(X[1], X[2]);
                        std::swap(Y[1], Y[2]);
                    }
                    std::vector<uint32_t> expected((size_t)W * H, BLACK);
                    for (int y = 0; y < H; y++)
                        for (int x = 0; x < W; x++) {
                            bool in = true;
                            for (int i = 0; i < 3 && in; i++) {
                                const int j = (i + 1) % 3;
                                const int64_t dx = X[j] - X[i], dy = Y[j] - Y[i];
                                const int64_t e = dx * (16 * y - Y[i]) - dy * (16 * x - X[i]);
                                const bool topLeft = (dy == 0 && dx > 0) || dy < 0;
                                in = e > 0 || (e == 0 && topLeft);
                            }
                            if (in)
                                expected[(size_t)y * W + x] = 0xFFFFFFFF;
                        }
                    EXPECT_TRUE(framesEqual("many-tiles-" + std::to_string(n) + (flip ? "-flipped" : "") +
                                                (specialised ? "" : "-general") + "-" + std::to_string(lanes),
                                            rig.frame(), expected, W, H));
                }
        }
    }
    plRasterSetSpecialised(true);
    plRasterSetLanes(16);
}

TEST(DeviceRaster, HalfPixelQuadCoversWholePixels)
{
    DevRig rig(32, 32);
    std::vector<plTLVertex_t> q = {tlv(9.5f, 9.5f, 0.5f, 0xFFFFFFFF), tlv(19.5f, 9.5f, 0.5f, 0xFFFFFFFF),
                                   tlv(19.5f, 19.5f, 0.5f, 0xFFFFFFFF), tlv(9.5f, 19.5f, 0.5f, 0xFFFFFFFF)};
    rig.stage(0, PL_TSS_COLOROP, PL_TOP_SELECTARG1);
    rig.stage(0, PL_TSS_COLORARG1, PL_TA_DIFFUSE);
    ASSERT_EQ(rig.tris(q, {0, 1, 2, 0, 2, 3}), PL_OK);
    std::vector<uint32_t> expected(32 * 32, BLACK);
    for (int y = 10; y <= 19; y++)
        for (int x = 10; x <= 19; x++)
            expected[y * 32 + x] = 0xFFFFFFFF;
    EXPECT_TRUE(framesEqual("half-pixel-quad", rig.frame(), expected, 32, 32));
}

TEST(DeviceRaster, DepthOrderingInEveryZFormat)
{
    for (plFormatId_t zf : {PL_FMT_Z16, PL_FMT_Z24S8, PL_FMT_Z32}) {
        DevRig rig(16, 16, zf);
        rig.stage(0, PL_TSS_COLOROP, PL_TOP_SELECTARG1);
        rig.stage(0, PL_TSS_COLORARG1, PL_TA_DIFFUSE);
        auto quad = [&](float x0, float y0, float x1, float y1, float z, uint32_t c) {
            std::vector<plTLVertex_t> q = {tlv(x0, y0, z, c), tlv(x1, y0, z, c), tlv(x1, y1, z, c), tlv(x0, y1, z, c)};
            ASSERT_EQ(rig.tris(q, {0, 1, 2, 0, 2, 3}), PL_OK);
        };
        // LESSEQUAL (the default): far red, near green over its left half, then blue between
        // them in depth over everything: blue shows only where green is not.
        quad(0, 0, 16, 16, 0.8f, 0xFFFF0000);
        quad(0, 0, 8, 16, 0.2f, 0xFF00FF00);
        quad(0, 0, 16, 16, 0.5f, 0xFF0000FF);
        std::vector<uint32_t> expected(256);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                expected[y * 16 + x] = x < 8 ? 0xFF00FF00 : 0xFF0000FF;
        EXPECT_TRUE(framesEqual("depth-order", rig.frame(), expected, 16, 16)) << zf;
        // Equal depth passes LESSEQUAL but not LESS; ALWAYS passes and writes.
        quad(0, 0, 16, 16, 0.5f, 0xFFFFFFFF);
        EXPECT_EQ(rig.pixel(12, 3), 0xFFFFFFFFu);
        EXPECT_EQ(rig.pixel(3, 3), 0xFF00FF00u);
        rig.state(PL_RS_ZFUNC, PL_CMP_LESS);
        quad(0, 0, 16, 16, 0.5f, 0xFFFF00FF);
        EXPECT_EQ(rig.pixel(12, 3), 0xFFFFFFFFu);
        rig.state(PL_RS_ZFUNC, PL_CMP_ALWAYS);
        rig.state(PL_RS_ZWRITEENABLE, 0);
        quad(0, 0, 16, 16, 0.9f, 0xFF202020);
        EXPECT_EQ(rig.pixel(3, 3), 0xFF202020u);
        rig.state(PL_RS_ZFUNC, PL_CMP_LESSEQUAL);
        quad(0, 0, 16, 16, 0.3f, 0xFF404040);   // depth 0.2 of green is still there
        EXPECT_EQ(rig.pixel(3, 3), 0xFF202020u);
        EXPECT_EQ(rig.pixel(12, 3), 0xFF404040u);
    }
}

TEST(DeviceRaster, TrianglesFarPastTheEdgesAreClippedToTheTarget)
{
    DevRig rig(32, 32);
    rig.stage(0, PL_TSS_COLOROP, PL_TOP_SELECTARG1);
    rig.stage(0, PL_TSS_COLORARG1, PL_TA_DIFFUSE);
    // Covers the whole target from ten million pixels away.
    std::vector<plTLVertex_t> big = {tlv(-1e7f, -1e7f, 0.5f, 0xFFFF0000), tlv(1e7f, 5, 0.5f, 0xFFFF0000),
                                     tlv(5, 1e7f, 0.5f, 0xFFFF0000)};
    ASSERT_EQ(rig.tris(big), PL_OK);
    EXPECT_TRUE(framesEqual("far-cover", rig.frame(), std::vector<uint32_t>(32 * 32, 0xFFFF0000), 32, 32));

    // A thin wedge whose far corners are millions of pixels out: the part on screen is exact.
    rig.clear(BLACK);
    std::vector<plTLVertex_t> wedge = {tlv(-3e6f, 10.5f, 0.5f, 0xFF00FF00), tlv(3e6f, 10.5f, 0.5f, 0xFF00FF00),
                                       tlv(16, 20.5f, 0.5f, 0xFF00FF00)};
    ASSERT_EQ(rig.tris(wedge), PL_OK);
    std::vector<std::pair<double, double>> poly = {{-3e6, 10.5}, {3e6, 10.5}, {16, 20.5}};
    for (uint32_t y = 0; y < 32; y++)
        for (uint32_t x = 0; x < 32; x++) {
            double m = insideMargin(poly, x, y);
            if (m > 0.05) {
                EXPECT_EQ(rig.pixel(x, y), 0xFF00FF00u) << x << "," << y;
            }
            if (m < -0.05) {
                EXPECT_EQ(rig.pixel(x, y), BLACK) << x << "," << y;
            }
        }
    // Non-finite and absurd coordinates draw nothing and do not crash.
    rig.clear(BLACK);
    std::vector<plTLVertex_t> bad = {tlv(NAN, 1, 0.5f), tlv(10, 1, 0.5f), tlv(1, 10, 0.5f),
                                     tlv(INFINITY, 1, 0.5f), tlv(10, 1, 0.5f), tlv(1, 10, 0.5f),
                                     tlv(-3e38f, -3e38f, 0.5f), tlv(3e38f, 0, 0.5f), tlv(0, 3e38f, 0.5f)};
    ASSERT_EQ(rig.tris(bad), PL_OK);
    // The last one covers the target.
    EXPECT_TRUE(framesEqual("far-huge", rig.frame(), std::vector<uint32_t>(32 * 32, 0xFFFFFFFF), 32, 32));
}

TEST(DeviceRaster, GouraudAndPerspectiveCorrectAttributes)
{
    DevRig rig(64, 64);
    rig.stage(0, PL_TSS_COLOROP, PL_TOP_SELECTARG1);
    rig.stage(0, PL_TSS_COLORARG1, PL_TA_DIFFUSE);
    std::vector<plTLVertex_t> t = {tlv(0, 0, 0.5f, 0xFFFF0000), tlv(63, 0, 0.5f, 0xFF00FF00),
                                   tlv(0, 63, 0.5f, 0xFF0000FF)};
    ASSERT_EQ(rig.tris(t), PL_OK);
    EXPECT_EQ(rig.pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(rig.pixel(62, 0), 0xFF04FB00u);   // 62/63 of the way to green
    uint32_t mid = rig.pixel(21, 21);           // the centroid
    for (int sh : {0, 8, 16})
        EXPECT_NEAR((int)((mid >> sh) & 0xFF), 85, 1);

    // A 256 x 1 ramp texture (texel i has blue i) on a quad whose right side is 4 times as far
    // away: the sample at screen x follows u = (x/W)/((x/W) + 4 (1 - x/W))... in 1/w terms.
    rig.clear(BLACK);
    plSurface_t *ramp = rig.texture(256, 1, 1, [](int x, int, int) { return 0xFF000000u | (uint32_t)x; });
    ASSERT_EQ(plDeviceSetTexture(rig.dev, 0, ramp), PL_OK);
    rig.stage(0, PL_TSS_COLORARG1, PL_TA_TEXTURE);
    rig.stage(0, PL_TSS_ADDRESS, PL_TADDRESS_CLAMP);
    float rl = 1.0f, rr = 0.25f;
    std::vector<plTLVertex_t> q = {tlv(0, 0, 0.5f, ~0u, 0, 0, 0xFF000000, rl), tlv(64, 0, 0.5f, ~0u, 1, 0, 0xFF000000, rr),
                                   tlv(64, 64, 0.5f, ~0u, 1, 0, 0xFF000000, rr), tlv(0, 64, 0.5f, ~0u, 0, 0, 0xFF000000, rl)};
    ASSERT_EQ(rig.tris(q, {0, 1, 2, 0, 2, 3}), PL_OK);
    for (int x : {0, 16, 32, 48, 63}) {
        double s = x / 64.0;
        double u = (s * rr) / ((1 - s) * rl + s * rr);
        EXPECT_NEAR((int)(rig.pixel(x, 20) & 0xFF), (int)std::floor(u * 256), 1) << x;
    }
    plDeviceSetTexture(rig.dev, 0, nullptr);
    plSurfaceRelease(ramp);
}

TEST(DeviceRaster, DrawCallsCheckTheirArgumentsAndTheTarget)
{
    DevRig rig(8, 8);
    std::vector<plTLVertex_t> v = {tlv(0, 0), tlv(8, 0), tlv(0, 8)};
    std::vector<uint16_t> outOfRange = {0, 1, 3};
    EXPECT_EQ(rig.tris(v, outOfRange), PL_ERR_INVALIDPARAMS);
    EXPECT_EQ(plDeviceDrawPrimitive(rig.dev, PL_PT_TRIANGLELIST, 0x123, v.data(), 3, 0), PL_ERR_INVALIDPARAMS);
    EXPECT_EQ(plDeviceSetRenderState(rig.dev, 96, 1), PL_ERR_INVALIDPARAMS);
    EXPECT_EQ(plDeviceSetRenderState(rig.dev, 0xFFFFFFFFu, 1), PL_ERR_INVALIDPARAMS);
    EXPECT_EQ(plDeviceSetRenderState(rig.dev, PL_RS_STIPPLEPATTERN00 + 31, 5), PL_OK);   // accepted, ignored
    EXPECT_EQ(plDeviceSetRenderState(rig.dev, PL_RS_LIGHTING, 0), PL_OK);
    EXPECT_EQ(plDeviceSetTextureStageState(rig.dev, 2, PL_TSS_COLOROP, PL_TOP_DISABLE), PL_ERR_INVALIDPARAMS);
    EXPECT_EQ(rig.pixel(1, 1), BLACK);

    plSurfaceInjectLoss(rig.target);
    EXPECT_EQ(rig.tris(v), PL_ERR_SURFACELOST);
    plSurfaceRestore(rig.target);
    plDevRecordStart();
    EXPECT_EQ(rig.tris(v), PL_OK);
    EXPECT_EQ(plDeviceEndScene(rig.dev), PL_OK);
    EXPECT_EQ(rig.tris(v), PL_ERR_NOTINSCENE);
    plDevRecordStop();
    auto calls = plDevRecordTake();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], "DrawPrimitive 4 0x1c4 3 0");
    EXPECT_EQ(rig.pixel(1, 1), 0xFFFFFFFFu);
    plDeviceBeginScene(rig.dev);
}
