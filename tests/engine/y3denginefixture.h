// A started engine over the software device with a headless window, for the engine-core tests.
#pragma once
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/y3dbatch.h"
#include "engine/y3dcontext.h"
#include "engine/y3ddevice.h"
#include "engine/y3dframe.h"
#include "engine/y3dstate.h"
#include "engine/y3dtexture.h"
#include "platform/device/pldevtrace.h"
#include "platform/device/pldraw.h"
#include "platform/device/plpresent.h"
#include "tests/support/ytestsupport.h"

class EngineTest : public ::testing::Test {
protected:
    ScratchDir dir;
    plDrawProfile_t profile;
    plPresenter_t *window = nullptr;

    // Tests change `profile` before calling start().
    EngineTest() { plDrawProfileDefault(&profile); }
    ~EngineTest() override
    {
        Y3D_Close();
        if (window)
            plPresenterDestroy(window);
        plDevRecordStop();
        plDevFailClear();
        plDrawSetProfile(nullptr);
    }
    void start(int hardwareOnly = 0)
    {
        plDrawSetProfile(&profile);
        ASSERT_EQ(Y3D_Init(hardwareOnly), Y3D_OK);
    }
    // A windowed context on device 0 with the first Z format (or zIndex).
    void open(int w = 64, int h = 48, int zIndex = 0)
    {
        start();
        window = plPresenterCreateHeadless(10, 20, (uint32_t)w, (uint32_t)h);
        ASSERT_EQ(Y3D_CreateContext(window, 0, w, h, 32, 0, zIndex, 0), Y3D_OK);
    }
    static int count(const std::vector<std::string> &calls, const std::string &prefix)
    {
        int n = 0;
        for (const auto &c : calls)
            n += c.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
    // A w x h texture in A8R8G8B8 filled with one colour.
    static Y3DTEXTURE *solidTexture(uint32_t argb, uint32_t w = 16, uint32_t h = 16)
    {
        Y3DPIXELFORMAT *pf = Y3D_PixelFormatFind(Y3D_PF_RGB, 8, 8, 8, 8);
        EXPECT_NE(pf, nullptr);
        Y3DTEXTURE *t = Y3D_TextureCreate(pf, 0);
        EXPECT_NE(t, nullptr);
        EXPECT_EQ(Y3D_TextureSetSize(t, w, h, 0), 1);
        fill(t, argb);
        return t;
    }
    static void fill(Y3DTEXTURE *t, uint32_t argb)
    {
        void *p = nullptr;
        int pitch = 0;
        ASSERT_EQ(Y3D_TextureLockWrite(t, 0, &p, &pitch), 1);
        for (uint32_t y = 0; y < t->height; y++)
            for (uint32_t x = 0; x < t->width; x++)
                ((uint32_t *)((uint8_t *)p + (size_t)y * pitch))[x] = argb;
        Y3D_TextureUnlock(t, 0);
    }
    // A screen rectangle as a fan of four transformed vertices.
    static void quad(Y3DTLVERTEX v[4], float x0, float y0, float x1, float y1, float z, uint32_t diffuse)
    {
        const float xy[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; i++)
            v[i] = Y3DTLVERTEX{xy[i][0], xy[i][1], z, 1.0f, diffuse, 0xFF000000u, uv[i][0], uv[i][1]};
    }
    // The pixel of the back buffer at (x, y) as ARGB.
    static uint32_t pixel(int x, int y) { return plSurfaceReadPixel(Y3D_Context.backBuffer, (uint32_t)x, (uint32_t)y); }
};
