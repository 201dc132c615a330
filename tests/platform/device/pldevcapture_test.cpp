// Software device frame capture: a captured frame replayed on another device gives the same
// pixels; each texture's contents are kept once per change; a damaged capture is refused whole; a
// running program captures the frame after a request in its capture folder, and nowhere else.
#include <cstring>
#include <string>
#include <vector>

#include "platform/device/pldevice.h"
#include "platform/device/pldevtrace.h"
#include "tests/platform/device/pldevrig_support.h"
#include "tests/support/ytestsupport.h"

namespace {

const uint32_t W = 160, H = 120;

uint32_t s_texel(int x, int y, int level)
{
    return 0x80000000u | (uint32_t)((x * 37 + y * 101 + level * 59) * 2654435761u >> 8);
}

// A frame that uses what a capture must carry: clears of rectangles, states, a mip chain in a
// 16-bit format, transforms for untransformed vertices, indexed and plain draws, a vertex
// buffer, lines, and a texture changed between two draws. Returns the frame drawn.
std::vector<uint32_t> drawScene(DevRig &rig, std::vector<uint8_t> *capture)
{
    plSurface_t *mip = rig.texture(32, 32, 6, s_texel, PL_FMT_R5G6B5);
    plSurface_t *plain = rig.texture(16, 8, 1, [](int x, int y, int) { return 0xFF000000u | (uint32_t)(x * 16) << 16 | (uint32_t)(y * 32); });
    rig.stage(0, PL_TSS_MAGFILTER, PL_TFG_LINEAR);
    if (capture)
        plDevCaptureStart();
    plRect_t rects[2] = {{0, 0, 80, 60}, {80, 60, 160, 120}};
    EXPECT_EQ(plDeviceClear(rig.dev, 2, rects, PL_CLEAR_TARGET, 0xFF336699u, 1.0f, 0), PL_OK);
    EXPECT_EQ(plDeviceSetTexture(rig.dev, 0, mip), PL_OK);
    rig.stage(0, PL_TSS_MINFILTER, PL_TFN_LINEAR);
    rig.stage(0, PL_TSS_MIPFILTER, PL_TFP_POINT);
    rig.state(PL_RS_FOGENABLE, 1);
    rig.state(PL_RS_FOGCOLOR, 0x00A0B0C0);
    std::vector<plTLVertex_t> v = {tlv(5, 5, 0.2f, 0xFFFFFFFF, 0, 0, 0x80000000u, 0.9f),
                                   tlv(150, 10, 0.6f, 0xFF80FF80, 6, 0, 0xFF000000u, 0.2f),
                                   tlv(20, 110, 0.4f, 0xFFFF8080, 0, 6, 0x40000000u, 0.5f),
                                   tlv(150, 115, 0.3f, 0xFFFFFFFF, 6, 6, 0xFF000000u, 0.3f)};
    EXPECT_EQ(rig.tris(v, {0, 1, 2, 1, 3, 2}), PL_OK);
    // Untransformed vertices through the three matrices.
    float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 4, 1};
    float proj[16] = {1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1.01f, 1, 0, 0, -0.1f, 0};
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(plDeviceSetTransform(rig.dev, PL_TS_WORLD, world), PL_OK);
    EXPECT_EQ(plDeviceSetTransform(rig.dev, PL_TS_VIEW, identity), PL_OK);
    EXPECT_EQ(plDeviceSetTransform(rig.dev, PL_TS_PROJECTION, proj), PL_OK);
    rig.state(PL_RS_FOGENABLE, 0);
    EXPECT_EQ(plDeviceSetTexture(rig.dev, 0, plain), PL_OK);
    plVertex_t quad[4] = {{-2, -1, 1, 0xFFFFFFFF, 0, 0, 0}, {2, -1, 0, 0xFF00FFFF, 0, 1, 0},
                          {-2, 1, 1, 0xFFFFFF00, 0, 0, 1}, {2, 1, -1, 0xFFFF00FF, 0, 1, 1}};
    EXPECT_EQ(plDeviceDrawPrimitive(rig.dev, PL_PT_TRIANGLEFAN, PL_FVF_VERTEX, quad, 4, 0), PL_OK);
    // The plain texture changes: the next draw samples the new contents.
    plSurfaceDesc_t ld;
    EXPECT_EQ(plSurfaceLock(plain, &ld), PL_OK);
    memset(ld.pixels, 0x7F, (size_t)ld.pitch * ld.height);
    EXPECT_EQ(plSurfaceUnlock(plain), PL_OK);
    rig.state(PL_RS_ALPHABLENDENABLE, 1);
    rig.state(PL_RS_SRCBLEND, PL_BLEND_SRCALPHA);
    rig.state(PL_RS_DESTBLEND, PL_BLEND_INVSRCALPHA);
    plViewport_t vp = {10, 10, 100, 80, 0.0f, 1.0f};
    EXPECT_EQ(plDeviceSetViewport(rig.dev, &vp), PL_OK);
    plVertexBuffer_t *vb = nullptr;
    EXPECT_EQ(plD3DCreateVertexBuffer(rig.d3d, PL_VBCAPS_WRITEONLY, PL_FVF_TLVERTEX, 6, &vb), PL_OK);
    void *data = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(plVertexBufferLock(vb, PL_LOCK_WRITEONLY, &data, &size), PL_OK);
    plTLVertex_t tri[6] = {tlv(0, 0, 0.9f), tlv(0, 0, 0.9f), tlv(30, 40, 0.1f, 0x80FF0000u, 0, 0),
                           tlv(140, 50, 0.1f, 0x80FF0000u, 1, 0), tlv(60, 118, 0.1f, 0x8000FF00u, 0, 1),
                           tlv(0, 0, 0.9f)};
    memcpy(data, tri, sizeof tri);
    EXPECT_EQ(plVertexBufferUnlock(vb), PL_OK);
    const uint16_t idx[3] = {0, 1, 2};
    EXPECT_EQ(plDeviceDrawIndexedPrimitiveVB(rig.dev, PL_PT_TRIANGLELIST, vb, 2, 3, idx, 3, 0), PL_OK);
    // The mip chain again, unchanged, then lines.
    EXPECT_EQ(plDeviceSetTexture(rig.dev, 0, mip), PL_OK);
    plTLVertex_t line[4] = {tlv(2, 100, 0.0f, 0xFFFFFF00u), tlv(158, 3, 0.0f, 0xFFFFFF00u), tlv(3, 3, 0.0f),
                            tlv(100, 117, 0.0f)};
    EXPECT_EQ(plDeviceDrawPrimitive(rig.dev, PL_PT_LINELIST, PL_FVF_TLVERTEX, line, 4, 0), PL_OK);
    EXPECT_EQ(plDeviceEndScene(rig.dev), PL_OK);
    if (capture)
        *capture = plDevCaptureTake();
    plVertexBufferRelease(vb);
    plDeviceSetTexture(rig.dev, 0, nullptr);
    plSurfaceRelease(mip);
    plSurfaceRelease(plain);
    return rig.frame();
}

}  // namespace

TEST(DeviceCapture, AReplayedFrameEqualsTheCapturedOne)
{
    std::vector<uint8_t> capture;
    std::vector<uint32_t> expected;
    {
        DevRig rig(W, H, PL_FMT_Z24S8);
        expected = drawScene(rig, &capture);
    }
    ASSERT_FALSE(capture.empty());
    // A fresh rig starts as the captured one did (black, depth 1).
    DevRig other(W, H, PL_FMT_Z24S8);
    ASSERT_EQ(plDeviceEndScene(other.dev), PL_OK);
    std::string error;
    plDevReplay_t *r = plDevReplayOpen(capture, other.draw, &error);
    ASSERT_NE(r, nullptr) << error;
    uint32_t w, h, draws, textures;
    uint64_t vertices;
    plFormatId_t color, z;
    plDevReplayTarget(r, &w, &h, &color, &z);
    EXPECT_EQ(w, W);
    EXPECT_EQ(h, H);
    EXPECT_EQ(color, PL_FMT_X8R8G8B8);
    EXPECT_EQ(z, PL_FMT_Z24S8);
    plDevReplayCounts(r, &draws, &vertices, &textures);
    EXPECT_EQ(draws, 4u);
    EXPECT_EQ(vertices, 6u + 4u + 3u + 4u);
    // The mip chain once (used twice unchanged), the plain texture before and after its change.
    EXPECT_EQ(textures, 3u);
    EXPECT_EQ(plDevReplayRun(r, other.dev), PL_OK);
    EXPECT_TRUE(framesEqual("capture-replay", other.frame(), expected, W, H));
    // A target of another size is refused.
    DevRig small(W / 2, H, PL_FMT_Z24S8);
    ASSERT_EQ(plDeviceEndScene(small.dev), PL_OK);
    EXPECT_EQ(plDevReplayRun(r, small.dev), PL_ERR_INVALIDPARAMS);
    plDevReplayClose(r);
}

TEST(DeviceCapture, NothingIsCapturedUntilStartedAndADamagedCaptureIsRefused)
{
    DevRig rig(W, H, PL_FMT_Z16);
    EXPECT_TRUE(plDevCaptureTake().empty());
    std::vector<uint8_t> capture;
    drawScene(rig, &capture);
    ASSERT_GT(capture.size(), 64u);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> bad;
    for (size_t cut : {(size_t)0, (size_t)7, (size_t)40, capture.size() / 3, capture.size() / 2, capture.size() - 1})
        bad.push_back({"cut at " + std::to_string(cut), std::vector<uint8_t>(capture.begin(), capture.begin() + cut)});
    std::vector<uint8_t> magic = capture;
    magic[0] ^= 1;
    bad.push_back({"magic", magic});
    std::vector<uint8_t> unknown = capture;
    unknown.push_back(0xEE);
    bad.push_back({"unknown call", unknown});
    std::vector<uint8_t> huge = capture;
    uint32_t side = 100000;
    memcpy(huge.data() + 8, &side, 4);
    bad.push_back({"target size", huge});
    for (auto &b : bad) {
        SCOPED_TRACE(b.first);
        std::string error;
        EXPECT_EQ(plDevReplayOpen(b.second, rig.draw, &error), nullptr);
        EXPECT_FALSE(error.empty());
    }
}

TEST(DeviceCapture, ARequestInTheCaptureFolderCapturesTheNextFrameThere)
{
    ScratchDir dir;
    ASSERT_EQ(setenv("YARO_DEVICE_TRACE", dir.path().c_str(), 1), 0);
    // The name is reduced to letters, digits, '-' and '_': the file stays in the folder.
    dir.write("request", "../../start view\nignored");
    DevRig rig(W, H, PL_FMT_Z24S8);
    plDevCapturePresented();   // the frame before: the request is taken
    EXPECT_FALSE(dir.exists("request"));
    std::vector<uint32_t> expected = drawScene(rig, nullptr);
    plDevCapturePresented();   // the frame drawn: written
    unsetenv("YARO_DEVICE_TRACE");
    ASSERT_TRUE(dir.exists("startview.ytrace"));
    std::string bytes = dir.read("startview.ytrace");
    DevRig other(W, H, PL_FMT_Z24S8);
    ASSERT_EQ(plDeviceEndScene(other.dev), PL_OK);
    std::string error;
    plDevReplay_t *r = plDevReplayOpen(std::vector<uint8_t>(bytes.begin(), bytes.end()), other.draw, &error);
    ASSERT_NE(r, nullptr) << error;
    EXPECT_EQ(plDevReplayRun(r, other.dev), PL_OK);
    EXPECT_TRUE(framesEqual("capture-request", other.frame(), expected, W, H));
    plDevReplayClose(r);
    // Without the variable a request is left alone and nothing is captured.
    dir.write("request", "again");
    plDevCapturePresented();
    ASSERT_EQ(plDeviceBeginScene(rig.dev), PL_OK);
    drawScene(rig, nullptr);
    plDevCapturePresented();
    EXPECT_TRUE(dir.exists("request"));
    EXPECT_FALSE(dir.exists("again.ytrace"));
}
