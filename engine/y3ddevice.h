// Start and close of the engine's device layer: loads the display layer, walks every display
// driver and every 3D device of each, and keeps the usable ones with their display modes and
// Z-buffer formats in one device list that the rendering context opens by position.
#pragma once
#include <cstdint>

#include "engine/y3dresult.h"
#include "platform/device/pldevice.h"
#include "platform/device/pldraw.h"
#include "runtime/y3dlist.h"

// One Z-buffer format of a device: depth bits without the stencil bits.
typedef struct {
    uint32_t depthBits;
    uint32_t stencilBits;
    plPixelFormat_t format;
} Y3DZFORMAT;

// One usable 3D device.
typedef struct {
    uint32_t hardware;     // PL_DEVCAPS_HWRASTERIZATION itself when the device rasterises in hardware
    uint32_t windowed;     // 1 when its driver can render into a window
    Y3DLIST *modes;        // "%d x %d (%d bit)", key width, data the height (a number)
    Y3DLIST *zFormats;     // "%d bit Z-Buffer[, %d bit Stencil]", key depth bits, data Y3DZFORMAT
    plGuid_t *driverGuid;  // own copy, null for the primary display driver
    plGuid_t deviceGuid;
    plDeviceDesc_t desc;
} Y3DDEVICE;

// Starts (or restarts) the layer: 0, Y3DERR_NODIRECTDRAW, Y3DERR_NODEVICES or Y3DERR_NODX7. With
// hardwareOnly set, devices that do not rasterise in hardware are left out.
Y3DRESULT Y3D_Init(int hardwareOnly);
// Closes any open context, frees the device list and every texture, unloads the layer. Safe when
// nothing is open.
void Y3D_Close(void);

// The device list (null while the layer is closed) and its n-th device (null outside it).
Y3DLIST *Y3D_GetDeviceList(void);
Y3DDEVICE *Y3D_GetDevice(int index);
int Y3D_GetDeviceCount(void);

// Device queries; index -1 is the device of the open context. 0 for an unknown index.
uint32_t Y3D_DeviceIsHardware(int index);
uint32_t Y3D_DeviceCanRenderWindowed(int index);
int Y3D_DeviceSupportsDepth(int index, int bits);
int Y3D_DeviceCanRenderDesktop(int index);
int Y3D_DeviceCanFilterMipmaps(void);
int Y3D_DeviceMaxTextures(void);

// The display adapter's ids of the open context; each output may be null. 1, or 0 without a
// context or when the adapter does not tell.
int Y3D_GetDeviceId(uint32_t *vendor, uint32_t *device, uint32_t *subsystem, uint32_t *revision);
