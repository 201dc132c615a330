// Test rig of the software device: a display object, a render target with an optional Z surface
// and a device in a scene; vertex helpers; exact frame comparison that writes PNG files on failure.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/device/pldevice.h"
#include "platform/device/pldraw.h"
#include "platform/device/plpresent.h"

struct DevRig {
    plDraw_t *draw = nullptr;
    plD3D_t *d3d = nullptr;
    plSurface_t *target = nullptr;
    plSurface_t *z = nullptr;
    plDevice_t *dev = nullptr;
    uint32_t width, height;

    // zFormat PL_FMT_UNKNOWN: no depth buffer.
    DevRig(uint32_t w, uint32_t h, plFormatId_t zFormat = PL_FMT_UNKNOWN, plFormatId_t color = PL_FMT_X8R8G8B8);
    ~DevRig();
    void clear(uint32_t argb, float depth = 1.0f);
    // Pixel as ARGB with alpha forced to 255 for formats without alpha.
    uint32_t pixel(uint32_t x, uint32_t y) const;
    std::vector<uint32_t> frame() const;
    // Draws an indexed list of transformed vertices (or a plain list when indices is empty).
    plResult_t tris(const std::vector<plTLVertex_t> &v, const std::vector<uint16_t> &indices = {});
    void state(uint32_t rs, uint32_t value);
    void stage(uint32_t stage, uint32_t type, uint32_t value);
    // A texture surface in A8R8G8B8 (system memory) filled from texel(x, y, level).
    plSurface_t *texture(uint32_t w, uint32_t h, uint32_t levels, const std::function<uint32_t(int, int, int)> &texel,
                         plFormatId_t format = PL_FMT_A8R8G8B8);
};

plTLVertex_t tlv(float x, float y, float z = 0.5f, uint32_t diffuse = 0xFFFFFFFF, float u = 0, float v = 0,
                 uint32_t specular = 0xFF000000u, float rhw = 1.0f);

// FNV-1a over the ARGB words, little-endian.
uint64_t frameHash(const std::vector<uint32_t> &argb);

// Compares a frame with the expected one pixel for pixel; on a difference writes both as PNG files
// into golden-failures/ under the current folder (the build tree) and names the first difference.
::testing::AssertionResult framesEqual(const std::string &name, const std::vector<uint32_t> &actual,
                                       const std::vector<uint32_t> &expected, uint32_t width, uint32_t height);
// The same against a hash: the frame is written on a mismatch.
::testing::AssertionResult frameHashIs(const std::string &name, const std::vector<uint32_t> &actual, uint32_t width,
                                       uint32_t height, uint64_t expected);
