// The software device as the device benchmarks drive it: an offscreen X8R8G8B8 target with a Z
// surface, two system-memory textures, and stage 0 modulating texture 0 (bilinear) by the diffuse
// colour with no culling; secondStageFogBlend adds stage 1 with texture 1 at the second
// coordinates, vertex fog and source-alpha blending. Header only, for the bench programs.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <functional>

#include "platform/device/pldevice.h"
#include "platform/device/pldraw.h"

// The constructor builds the whole rig, so a derived rig's constructor body can already set states
// on dev; depth comparison and the alpha operations are left to it. secondStageFogBlend is an
// optional step before drawing, and the destructor releases everything the constructor made.
struct DevBenchRig {
    plDraw_t *draw = nullptr;
    plD3D_t *d3d = nullptr;
    plSurface_t *target = nullptr, *z = nullptr, *tex[2] = {};
    plDevice_t *dev = nullptr;

    // texel(x, y, stage): the raw pixel of a texture in texFormat (16 or 32 bits).
    DevBenchRig(uint32_t w, uint32_t h, plFormatId_t zFormat, plFormatId_t texFormat, const uint32_t texSize[2],
                const std::function<uint32_t(uint32_t, uint32_t, int)> &texel)
    {
        plDrawSetProfile(nullptr);
        plDrawCreate(nullptr, &draw);
        plDrawSetCooperativeLevel(draw, nullptr, PL_COOP_NORMAL);
        plSurfaceDesc_t d = {};
        // These fields stay set for each surface made below, which is why only caps, size and
        // format are rewritten. The Z surface keeps w and h from here and so matches the target.
        d.fields = PL_SD_CAPS | PL_SD_WIDTH | PL_SD_HEIGHT | PL_SD_PIXELFORMAT;
        d.caps = PL_SCAPS_OFFSCREENPLAIN | PL_SCAPS_3DDEVICE;
        d.width = w;
        d.height = h;
        d.format = plPixelFormatOf(PL_FMT_X8R8G8B8);
        plDrawCreateSurface(draw, &d, &target);
        d.caps = PL_SCAPS_ZBUFFER | PL_SCAPS_SYSTEMMEMORY;
        d.format = plPixelFormatOf(zFormat);
        plDrawCreateSurface(draw, &d, &z);
        // Device creation is handed only the target, so the Z surface has to be attached to it
        // beforehand.
        plSurfaceAddAttached(target, z);
        plDrawGetDirect3D(draw, &d3d);
        if (plD3DCreateDevice(d3d, &PL_GUID_HARDWARE_DEVICE, target, &dev) != PL_OK)
            abort();
        for (int s = 0; s < 2; s++) {
            d.caps = PL_SCAPS_TEXTURE | PL_SCAPS_SYSTEMMEMORY;
            d.width = d.height = texSize[s];
            d.format = plPixelFormatOf(texFormat);
            if (plDrawCreateSurface(draw, &d, &tex[s]) != PL_OK)
                abort();
            plSurfaceDesc_t ld;
            plSurfaceLock(tex[s], &ld);
            for (uint32_t y = 0; y < texSize[s]; y++)
                for (uint32_t x = 0; x < texSize[s]; x++) {
                    // The pitch counts bytes and may exceed the pixels' own size, so the row is
                    // found on a byte pointer before the cast to the pixel type. A 256-pixel row
                    // takes at least 512 bytes at 16 bits and 1024 at 32.
                    uint8_t *p = (uint8_t *)ld.pixels + (size_t)y * ld.pitch;
                    if (ld.format.bitCount == 16)
                        ((uint16_t *)p)[x] = (uint16_t)texel(x, y, s);
                    else
                        ((uint32_t *)p)[x] = texel(x, y, s);
                }
            plSurfaceUnlock(tex[s]);
        }
        plDeviceSetRenderState(dev, PL_RS_CULLMODE, PL_CULL_NONE);
        plDeviceSetTexture(dev, 0, tex[0]);
        // Stage 1 gets its filters here too, although its texture is bound only by
        // secondStageFogBlend.
        for (uint32_t s = 0; s < 2; s++) {
            plDeviceSetTextureStageState(dev, s, PL_TSS_MAGFILTER, PL_TFG_LINEAR);
            plDeviceSetTextureStageState(dev, s, PL_TSS_MINFILTER, PL_TFN_LINEAR);
        }
        plDeviceSetTextureStageState(dev, 0, PL_TSS_COLOROP, PL_TOP_MODULATE);
        plDeviceSetTextureStageState(dev, 0, PL_TSS_COLORARG1, PL_TA_TEXTURE);
        plDeviceSetTextureStageState(dev, 0, PL_TSS_COLORARG2, PL_TA_DIFFUSE);
    }

    // Blending weighs the source by its alpha and the target by the rest: alpha 0.25 keeps three
    // quarters of what was there. Nothing here switches these states back, so they hold for the
    // rig's later draws.
    void secondStageFogBlend(uint32_t fogColor)
    {
        plDeviceSetTexture(dev, 1, tex[1]);
        plDeviceSetTextureStageState(dev, 1, PL_TSS_TEXCOORDINDEX, 1);
        plDeviceSetTextureStageState(dev, 1, PL_TSS_COLOROP, PL_TOP_MODULATE);
        plDeviceSetTextureStageState(dev, 1, PL_TSS_COLORARG1, PL_TA_TEXTURE);
        // The current colour is stage 0's result, so the pixel becomes texture 0 times diffuse
        // times texture 1.
        plDeviceSetTextureStageState(dev, 1, PL_TSS_COLORARG2, PL_TA_CURRENT);
        plDeviceSetRenderState(dev, PL_RS_FOGENABLE, 1);
        plDeviceSetRenderState(dev, PL_RS_FOGCOLOR, fogColor);
        plDeviceSetRenderState(dev, PL_RS_ALPHABLENDENABLE, 1);
        plDeviceSetRenderState(dev, PL_RS_SRCBLEND, PL_BLEND_SRCALPHA);
        plDeviceSetRenderState(dev, PL_RS_DESTBLEND, PL_BLEND_INVSRCALPHA);
    }

    ~DevBenchRig()
    {
        // The device goes before the surfaces it draws with, and the draw object that created them
        // goes last.
        plDeviceRelease(dev);
        plD3DRelease(d3d);
        plSurfaceRelease(tex[0]);
        plSurfaceRelease(tex[1]);
        plSurfaceRelease(z);
        plSurfaceRelease(target);
        plDrawRelease(draw);
    }
};
