// Test rig of the software device.
#include "tests/platform/device/pldevrig_support.h"

#include <cstdio>
#include <filesystem>

// Sets up a small software-rendering scene for a test, draws into it and reads the result back for
// exact comparison. The constructor leaves the device inside a scene with a black target, so a
// test can draw at once. Setup calls, clears and state changes check their own results, while
// draws hand theirs back to the test. Frames come back as row-major ARGB words, the layout the
// comparison and hash helpers take; those write PNG files only on a mismatch.
DevRig::DevRig(uint32_t w, uint32_t h, plFormatId_t zFormat, plFormatId_t color) : width(w), height(h)
{
    EXPECT_EQ(plDrawCreate(nullptr, &draw), PL_OK);
    EXPECT_EQ(plDrawSetCooperativeLevel(draw, nullptr, PL_COOP_NORMAL), PL_OK);
    plSurfaceDesc_t d = {};
    d.fields = PL_SD_CAPS | PL_SD_WIDTH | PL_SD_HEIGHT | PL_SD_PIXELFORMAT;
    d.caps = PL_SCAPS_OFFSCREENPLAIN | PL_SCAPS_3DDEVICE;
    d.width = w;
    d.height = h;
    d.format = plPixelFormatOf(color);
    EXPECT_EQ(plDrawCreateSurface(draw, &d, &target), PL_OK);
    if (zFormat != PL_FMT_UNKNOWN) {
        // The descriptor is reused: only caps and format change, so the depth surface gets the
        // target's size. It is attached before the device is created on the target.
        d.caps = PL_SCAPS_ZBUFFER | PL_SCAPS_SYSTEMMEMORY;
        d.format = plPixelFormatOf(zFormat);
        EXPECT_EQ(plDrawCreateSurface(draw, &d, &z), PL_OK);
        EXPECT_EQ(plSurfaceAddAttached(target, z), PL_OK);
    }
    EXPECT_EQ(plDrawGetDirect3D(draw, &d3d), PL_OK);
    EXPECT_EQ(plD3DCreateDevice(d3d, &PL_GUID_HARDWARE_DEVICE, target, &dev), PL_OK);
    // With culling off, triangles of either winding are drawn, so tests need not order their
    // corners.
    state(PL_RS_CULLMODE, PL_CULL_NONE);
    EXPECT_EQ(plDeviceBeginScene(dev), PL_OK);
    clear(0xFF000000u);
}

DevRig::~DevRig()
{
    // Released in reverse order of creation, the device before the surfaces it draws to and the
    // display object last.
    plDeviceRelease(dev);
    plD3DRelease(d3d);
    if (z)
        plSurfaceRelease(z);
    plSurfaceRelease(target);
    plDrawRelease(draw);
}

void DevRig::clear(uint32_t argb, float depth)
{
    // The depth flag is passed only when the rig has a depth surface; otherwise the depth argument
    // has no use.
    EXPECT_EQ(plDeviceClear(dev, 0, nullptr, PL_CLEAR_TARGET | (z ? PL_CLEAR_ZBUFFER : 0), argb, depth, 0), PL_OK);
}

uint32_t DevRig::pixel(uint32_t x, uint32_t y) const
{
    return plSurfaceReadPixel(target, x, y);
}

std::vector<uint32_t> DevRig::frame() const
{
    std::vector<uint32_t> out(width * height);
    for (uint32_t y = 0; y < height; y++)
        for (uint32_t x = 0; x < width; x++)
            out[y * width + x] = pixel(x, y);
    return out;
}

plResult_t DevRig::tris(const std::vector<plTLVertex_t> &v, const std::vector<uint16_t> &indices)
{
    // Without indices, every three consecutive vertices form a triangle. The result is returned
    // unchecked because some tests expect an error.
    if (indices.empty())
        return plDeviceDrawPrimitive(dev, PL_PT_TRIANGLELIST, PL_FVF_TLVERTEX, v.data(), (uint32_t)v.size(), 0);
    return plDeviceDrawIndexedPrimitive(dev, PL_PT_TRIANGLELIST, PL_FVF_TLVERTEX, v.data(), (uint32_t)v.size(),
                                        indices.data(), (uint32_t)indices.size(), 0);
}

void DevRig::state(uint32_t rs, uint32_t value)
{
    // A refused state fails the test, so tests that expect a refusal call the device directly.
    EXPECT_EQ(plDeviceSetRenderState(dev, rs, value), PL_OK);
}

void DevRig::stage(uint32_t s, uint32_t type, uint32_t value)
{
    EXPECT_EQ(plDeviceSetTextureStageState(dev, s, type, value), PL_OK);
}

plSurface_t *DevRig::texture(uint32_t w, uint32_t h, uint32_t levels, const std::function<uint32_t(int, int, int)> &texel,
                             plFormatId_t format)
{
    plSurfaceDesc_t d = {};
    d.fields = PL_SD_CAPS | PL_SD_WIDTH | PL_SD_HEIGHT | PL_SD_PIXELFORMAT;
    d.caps = PL_SCAPS_TEXTURE | PL_SCAPS_SYSTEMMEMORY;
    // The mip count is flagged as valid only for a real chain; a single level leaves both the flag
    // and the mipmap caps out.
    if (levels > 1) {
        d.caps |= PL_SCAPS_MIPMAP | PL_SCAPS_COMPLEX;
        d.fields |= PL_SD_MIPMAPCOUNT;
        d.mipMapCount = levels;
    }
    d.width = w;
    d.height = h;
    d.format = plPixelFormatOf(format);
    plSurface_t *t = nullptr;
    EXPECT_EQ(plDrawCreateSurface(draw, &d, &t), PL_OK);
    for (uint32_t l = 0; l < levels; l++) {
        plSurface_t *s = plSurfaceGetLevel(t, l);
        plSurfaceDesc_t ld;
        EXPECT_EQ(plSurfaceLock(s, &ld), PL_OK);
        // Size, pitch and format come from the locked level, since each level has its own size and
        // a row's pitch in bytes may exceed its pixels.
        for (uint32_t y = 0; y < ld.height; y++)
            for (uint32_t x = 0; x < ld.width; x++) {
                uint32_t p = plPixelPackArgb(&ld.format, texel((int)x, (int)y, (int)l));
                uint8_t *at = (uint8_t *)ld.pixels + y * ld.pitch + x * (ld.format.bitCount / 8);
                // Stores the packed pixel low byte first, for any whole-byte format: a 16-bit
                // 0xF81F becomes 1F, F8.
                for (uint32_t b = 0; b < ld.format.bitCount / 8; b++)
                    at[b] = (uint8_t)(p >> (8 * b));
            }
        EXPECT_EQ(plSurfaceUnlock(s), PL_OK);
    }
    // The caller owns the texture and releases it before the rig goes.
    return t;
}

plTLVertex_t tlv(float x, float y, float z, uint32_t diffuse, float u, float v, uint32_t specular, float rhw)
{
    // The vertex holds rhw fourth, right after z, although this helper takes it last.
    return plTLVertex_t{x, y, z, rhw, diffuse, specular, u, v};
}

uint64_t frameHash(const std::vector<uint32_t> &argb)
{
    uint64_t h = 1469598103934665603ull;
    for (uint32_t p : argb)
        for (int b = 0; b < 4; b++) {
            h ^= (p >> (8 * b)) & 0xFF;
            h *= 1099511628211ull;
        }
    return h;
}

static std::string s_failurePath(const std::string &name)
{
    std::filesystem::create_directories("golden-failures");
    return "golden-failures/" + name;
}

::testing::AssertionResult framesEqual(const std::string &name, const std::vector<uint32_t> &actual,
                                       const std::vector<uint32_t> &expected, uint32_t width, uint32_t height)
{
    // Checked first because the loop indexes both frames with one counter.
    if (actual.size() != (size_t)width * height || expected.size() != actual.size())
        return ::testing::AssertionFailure() << name << ": frame sizes differ";
    for (size_t i = 0; i < actual.size(); i++) {
        if (actual[i] != expected[i]) {
            std::string a = s_failurePath(name + "-actual.png"), e = s_failurePath(name + "-expected.png");
            plPngWriteArgb(a.c_str(), actual.data(), width, height, width);
            plPngWriteArgb(e.c_str(), expected.data(), width, height, width);
            char buf[160];
            // The index is turned back into coordinates: at width 64, index 70 is (6, 1). A long
            // name is cut off at the buffer's size.
            snprintf(buf, sizeof buf, "%s: first difference at (%zu, %zu): %08X, expected %08X; written to %s",
                     name.c_str(), i % width, i / width, actual[i], expected[i], a.c_str());
            return ::testing::AssertionFailure() << buf;
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult frameHashIs(const std::string &name, const std::vector<uint32_t> &actual, uint32_t width,
                                       uint32_t height, uint64_t expected)
{
    uint64_t h = frameHash(actual);
    if (h == expected)
        return ::testing::AssertionSuccess();
    // Only a hash is known of the expected frame, so just the actual one can be written.
    std::string a = s_failurePath(name + "-actual.png");
    plPngWriteArgb(a.c_str(), actual.data(), width, height, width);
    char buf[160];
    snprintf(buf, sizeof buf, "%s: frame hash %016llX, expected %016llX; written to %s", name.c_str(),
             (unsigned long long)h, (unsigned long long)expected, a.c_str());
    return ::testing::AssertionFailure() << buf;
}
