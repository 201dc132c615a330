// The engine as the client shell sees it: starts the device layer (hardware devices first, then
// software ones), keeps the devices with their display and Z-buffer modes for the shell to choose
// from, opens the rendering context from a description and sets up what later drawing expects to
// exist: the three default texture formats, the default stage with "DEFAULT" and "white", the shared
// particle pool and the sound mixer session.
#pragma once
#include <cstdint>

#include "engine/content/y3dstage.h"
#include "engine/y3ddevice.h"
#include "engine/y3dresult.h"
#include "engine/y3dtexture.h"
#include "platform/device/plpresent.h"
#include "platform/sound/plsound.h"
#include "runtime/ylist.h"

// In a query, 0 in a field matches any value.
typedef struct {
    int width, height, bpp;
} ygVideoMode;

typedef struct {
    int depth, stencil;
} ygZBufferMode;

typedef struct {
    char name[32];           // the device-list name, cut to 31 characters
    Y3DDEVICE *device;
    listCell_t *videoModes;  // ygVideoMode, in the device layer's order
    listCell_t *zModes;      // ygZBufferMode, in the device layer's order
} ygDeviceInfo;

enum { YG_ENGINE_FULLSCREEN = 1 };

typedef struct {
    ygDeviceInfo *device;     // an entry of the device list
    int width, height, bpp;
    ygZBufferMode *zMode;     // a record of the device's own list, never a copy
    plPresenter_t *window;
    uint16_t flags;           // YG_ENGINE_FULLSCREEN
} ygEngineContext;

enum {
    YG_TEXFMT_ALPHATEST = 0,   // 1-5-5-5
    YG_TEXFMT_RGB = 1,         // 5-6-5
    YG_TEXFMT_RGBA = 2,        // 8-8-8-8
    YG_TEXFMT_RGBA4 = 3,       // 4-4-4-4
};

typedef struct {
    int kind;
    Y3DPIXELFORMAT *pixelFormat;   // the open context's record, or null
} ygTextureFormat;

// The engine front's one state; the world model and the shell read it.
typedef struct {
    listCell_t *devices;           // ygDeviceInfo
    ygEngineContext *context;      // copy of the open context's description, or null
    ygTextureFormat *rgbFormat;
    ygTextureFormat *rgbaFormat;
    ygTextureFormat *alphaTestFormat;
    Y3DPIXELFORMAT *rgbaPixelFormat;
    Y3DSTAGE *defaultStage;
    plSoundSession_t *sound;       // null without a sound device
    uint8_t alphaBlend;
    uint32_t vendorId, deviceId;
} ygEngineState_t;

extern ygEngineState_t ygEngine;

// 0 on success, 1 on failure.
int ygEngineInitialize(void);
void ygEngineShutdown(void);
ygDeviceInfo *ygEngineGetDevice(int n);
ygVideoMode *ygEngineGetVideoMode(ygDeviceInfo *device, const ygVideoMode *wanted);
ygZBufferMode *ygEngineGetZBufferMode(ygDeviceInfo *device, const ygZBufferMode *wanted);
// 1 when the device has a mode no wider and no higher than the given one at exactly its depth.
int ygEngineIsValidVideoMode(ygDeviceInfo *device, const ygVideoMode *mode);
// 0 on success, 1 on failure.
int ygEngineCreateContext(const ygEngineContext *description);
// 1 without an open context, else 0.
int ygEngineResizeContext(int width, int height);
int ygEngineMoveContext(void);
void ygEngineCloseContext(void);
int ygEngineSetAlphaBlend(uint8_t on);
void ygEngineSetWireframe(int on);
// Level 1: "module: step: ?text...".
void ygEngineLogError(const char *module, const char *step, Y3DRESULT code);
// Kind 0..3 of the open context, or null when the device lacks that format; a kind outside 0..3
// gives a record without a pixel format.
ygTextureFormat *ygCreateTextureFormat(int kind);
void ygFreeDeviceInfo(ygDeviceInfo *info);
void ygFreeDeviceList(void);
