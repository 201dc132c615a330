// Device enumeration of the engine: every display driver, every 3D device of each, their display
// modes and Z-buffer formats, and the queries on them.
#include "engine/y3ddevice.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/y3dcontext.h"
#include "engine/y3dtexture.h"
#include "engine/ygmath.h"

// Builds the list of usable 3D devices and answers queries on it. Y3D_Init loads the display layer
// and enumerates in nested callbacks: Y3D_EnumDriver opens each driver, Y3D_EnumDevice filters its
// devices, and Y3D_EnumMode and Y3D_EnumZFormat fill the two lists of each device. The results
// hang on Y3D_Context.deviceList, which the queries search by position. Y3D_Init must succeed
// before the queries can find a device, and s_closeLayer undoes both a full and a half-finished
// start.
struct s_driverArgs {
    plDraw_t *ddraw;
    plD3D_t *d3d;
    Y3DLIST *list;
    const plGuid_t *driverGuid;
    const char *driverDescription;
    uint32_t windowed;
};

struct s_modeArgs {
    Y3DLIST *modes;
    uint32_t renderBitDepth;
};

// Lists a display mode the device can render to, at least 400 pixels wide. Returning 1 goes on to
// the next mode, also after a skipped one.
static int Y3D_EnumMode(const plDisplayMode_t *mode, void *arg)
{
    s_modeArgs *a = (s_modeArgs *)arg;
    uint32_t need = 0;
    switch (mode->bpp) {
    case 8: need = PL_DEPTH_8; break;
    case 16: need = PL_DEPTH_16; break;
    case 24: need = PL_DEPTH_24; break;
    case 32: need = PL_DEPTH_32; break;
    default: break;   // other depths are listed untested
    }
    if (need && !(a->renderBitDepth & need))
        return 1;
    if (mode->width < 400)
        return 1;
    char name[64];
    snprintf(name, sizeof name, "%d x %d (%d bit)", (int)mode->width, (int)mode->height, (int)mode->bpp);
    // The height is stored in the data pointer as a plain number, so this list must be freed
    // without its data. 640 x 480 at 16 bit has key 640 and data 480.
    Y3D_ListAppend(a->modes, name, (int32_t)mode->width, (void *)(uintptr_t)mode->height);
    return 1;
}

static int Y3D_EnumZFormat(const plPixelFormat_t *pf, void *arg)
{
    Y3DLIST *list = (Y3DLIST *)arg;
    Y3DZFORMAT *z = (Y3DZFORMAT *)calloc(1, sizeof *z);
    if (!z)
        return 1;
    z->stencilBits = (pf->flags & PL_PF_STENCILBUFFER) ? pf->stencilBits : 0;
    // The bit count includes the stencil: 32 bits with 8 of stencil leave a depth of 24.
    z->depthBits = (pf->flags & PL_PF_ZBUFFER) ? pf->bitCount - z->stencilBits : 0;
    z->format = *pf;
    char name[64];
    if (z->stencilBits)
        snprintf(name, sizeof name, "%d bit Z-Buffer, %d bit Stencil", (int)z->depthBits, (int)z->stencilBits);
    else
        snprintf(name, sizeof name, "%d bit Z-Buffer", (int)z->depthBits);
    // The list takes over the record only when the append works; otherwise it is freed here.
    if (!Y3D_ListAppend(list, name, (int32_t)z->depthBits, z))
        free(z);
    return 1;
}

// Also takes a half-built device: calloc left the unset pointers null, and those are skipped or
// harmless to free.
static void s_freeDevice(Y3DDEVICE *dev)
{
    if (!dev)
        return;
    if (dev->modes)
        Y3D_ListFree(dev->modes);
    if (dev->zFormats)
        Y3D_ListFreeWithData(dev->zFormats);
    free(dev->driverGuid);
    free(dev);
}

static int Y3D_EnumDevice(const char *description, const char *name, const plDeviceDesc_t *desc, void *arg)
{
    (void)description;
    s_driverArgs *a = (s_driverArgs *)arg;
    uint32_t hw = desc->devCaps & PL_DEVCAPS_HWRASTERIZATION;
    // Secondary drivers contribute hardware devices only; software rasterisers come from the
    // primary driver and only when not starting for hardware.
    if (!hw && (Y3D_Context.hardwareOnly || a->driverGuid))
        return 1;
    Y3DDEVICE *dev = (Y3DDEVICE *)calloc(1, sizeof *dev);
    if (!dev)
        return 1;
    // This is the capability bit itself, not 1, so it may only be tested for nonzero.
    dev->hardware = hw;
    dev->windowed = a->windowed;
    if (a->driverGuid) {
        dev->driverGuid = (plGuid_t *)malloc(sizeof(plGuid_t));
        if (!dev->driverGuid) {
            free(dev);
            return 1;
        }
        *dev->driverGuid = *a->driverGuid;
    }
    dev->deviceGuid = desc->deviceGuid;
    dev->desc = *desc;
    dev->modes = Y3D_ListCreate();
    if (!dev->modes) {
        s_freeDevice(dev);
        return 1;
    }
    s_modeArgs ma = {dev->modes, desc->renderBitDepth};
    plDrawEnumDisplayModes(a->ddraw, Y3D_EnumMode, &ma);
    // A device without a single usable mode is left out of the list.
    if (dev->modes->count == 0) {
        s_freeDevice(dev);
        return 1;
    }
    char listName[160];
    if (Y3D_Context.hardwareOnly)
        snprintf(listName, sizeof listName, "%s", name);
    else
        snprintf(listName, sizeof listName, "[%s] %s", a->driverDescription, name);
    // From here the list owns the device. What follows must not free it, so a failed Z-format list
    // just leaves zFormats null.
    if (!Y3D_ListAppend(a->list, listName, 0, dev)) {
        s_freeDevice(dev);
        return 1;
    }
    dev->zFormats = Y3D_ListCreate();
    if (dev->zFormats)
        plD3DEnumZFormats(a->d3d, &dev->deviceGuid, Y3D_EnumZFormat, dev->zFormats);
    return 1;
}

// Opens one driver just long enough to enumerate its devices. The device records hold copies of
// the ids and descriptions, not these two interfaces, so both can be released at the end. A driver
// that cannot be opened is skipped and the enumeration goes on.
static int Y3D_EnumDriver(const plGuid_t *guid, const char *description, const char *name, void *arg)
{
    (void)name;
    Y3DLIST *list = (Y3DLIST *)arg;
    plDraw_t *dd = nullptr;
    if (plDrawCreate(guid, &dd) != PL_OK)
        return 1;
    plD3D_t *d3d = nullptr;
    if (plDrawGetDirect3D(dd, &d3d) != PL_OK) {
        plDrawRelease(dd);
        return 1;
    }
    plDrawCaps_t hw = {}, emul = {};
    plDrawGetCaps(dd, &hw, &emul);
    s_driverArgs a = {dd, d3d, list, guid, description, (hw.caps2 & PL_DDCAPS2_CANRENDERWINDOWED) ? 1u : 0u};
    plD3DEnumDevices(d3d, Y3D_EnumDevice, &a);
    plD3DRelease(d3d);
    plDrawRelease(dd);
    return 1;
}

static void s_freeDeviceList(void)
{
    Y3DLIST *list = Y3D_Context.deviceList;
    if (!list)
        return;
    // Each device owns further lists and its driver id, so the records are freed one by one before
    // the list itself.
    Y3D_ListRewind(list);
    void *data;
    while (Y3D_ListNext(list, nullptr, &data))
        s_freeDevice((Y3DDEVICE *)data);
    Y3D_ListFree(list);
    Y3D_Context.deviceList = nullptr;
}

// Everything Y3D_Close undoes, without the texture records (a restart keeps them).
static void s_closeLayer(void)
{
    // The context goes first because its current device is a record of the list freed next.
    Y3D_CloseContext();
    s_freeDeviceList();
    Y3D_Context.libraryLoaded = 0;
    // The flag pairs one release with one Y3D_Init, so closing twice releases the sine table once.
    if (Y3D_Context.sineTableHeld) {
        ygSineTableRelease();
        Y3D_Context.sineTableHeld = 0;
    }
}

Y3DRESULT Y3D_Init(int hardwareOnly)
{
    if (Y3D_Context.deviceList || Y3D_Context.libraryLoaded)
        s_closeLayer();
    ygSineTableInit();
    // Set before anything can fail, so that the error paths through s_closeLayer release the
    // table.
    Y3D_Context.sineTableHeld = 1;
    plResult_t r = plDrawLoad();
    if (r == PL_ERR_NOENTRYPOINT) {
        s_closeLayer();
        return Y3DERR_NODX7;
    }
    if (r != PL_OK) {
        s_closeLayer();
        return Y3DERR_NODIRECTDRAW;
    }
    Y3D_Context.libraryLoaded = 1;
    // Must be set before the enumeration, since Y3D_EnumDevice reads it to filter and name the
    // devices.
    Y3D_Context.hardwareOnly = hardwareOnly ? 1 : 0;
    Y3D_Context.deviceList = Y3D_ListCreate();
    if (Y3D_Context.deviceList)
        plDrawEnumerate(Y3D_EnumDriver, Y3D_Context.deviceList);
    if (Y3D_Context.deviceList && Y3D_Context.deviceList->count > 0)
        return Y3D_OK;
    s_closeLayer();
    return Y3DERR_NODEVICES;
}

void Y3D_Close(void)
{
    // The context is closed before the texture records are shut down. Y3D_Init calls s_closeLayer
    // alone, so textures survive a restart.
    s_closeLayer();
    Y3D_TextureShutdown();
}

Y3DLIST *Y3D_GetDeviceList(void)
{
    return Y3D_Context.deviceList;
}

int Y3D_GetDeviceCount(void)
{
    return Y3D_Context.deviceList ? Y3D_Context.deviceList->count : 0;
}

Y3DDEVICE *Y3D_GetDevice(int index)
{
    // Position -1 means the device of the open context, which is null while none is open.
    if (index == -1)
        return Y3D_Context.currentDevice;
    if (!Y3D_Context.deviceList || index < 0 || index >= Y3D_Context.deviceList->count)
        return nullptr;
    int pos = 0;
    for (Y3DLISTNODE *n = Y3D_Context.deviceList->first; n; n = n->next, pos++)
        if (pos == index)
            return (Y3DDEVICE *)n->data;
    return nullptr;
}

uint32_t Y3D_DeviceIsHardware(int index)
{
    Y3DDEVICE *d = Y3D_GetDevice(index);
    return d ? d->hardware : 0;
}

uint32_t Y3D_DeviceCanRenderWindowed(int index)
{
    Y3DDEVICE *d = Y3D_GetDevice(index);
    return d ? d->windowed : 0;
}

// Tells whether the device renders at a colour depth. 15 and 16 bits share one flag, and a depth
// not named here counts as unsupported.
static int s_supportsDepth(const Y3DDEVICE *d, int bits)
{
    uint32_t mask;
    switch (bits) {
    case 8: mask = PL_DEPTH_8; break;
    case 15:
    case 16: mask = PL_DEPTH_16; break;
    case 24: mask = PL_DEPTH_24; break;
    case 32: mask = PL_DEPTH_32; break;
    default: return 0;
    }
    return (d->desc.renderBitDepth & mask) ? 1 : 0;
}

int Y3D_DeviceSupportsDepth(int index, int bits)
{
    Y3DDEVICE *d = Y3D_GetDevice(index);
    return d ? s_supportsDepth(d, bits) : 0;
}

int Y3D_DeviceCanRenderDesktop(int index)
{
    Y3DDEVICE *d = Y3D_GetDevice(index);
    if (!d || !d->windowed)
        return 0;
    // A window shares the desktop's colour depth, so the device has to render at exactly that
    // depth.
    return s_supportsDepth(d, (int)plDrawGetProfile()->desktop.bpp);
}

int Y3D_DeviceCanFilterMipmaps(void)
{
    Y3DDEVICE *d = Y3D_Context.currentDevice;
    return d && (d->desc.triCaps.textureFilterCaps & PL_PTFILTERCAPS_MIPLINEAR) ? 1 : 0;
}

int Y3D_DeviceMaxTextures(void)
{
    Y3DDEVICE *d = Y3D_Context.currentDevice;
    return d ? (int)d->desc.maxSimultaneousTextures : 0;
}

int Y3D_GetDeviceId(uint32_t *vendor, uint32_t *device, uint32_t *subsystem, uint32_t *revision)
{
    if (!Y3D_Context.currentDevice || !Y3D_Context.ddraw)
        return 0;
    plAdapterId_t id = {};
    if (plDrawGetAdapterId(Y3D_Context.ddraw, &id) != PL_OK)
        return 0;
    // The ids are also kept in the context. On a failure above, neither that copy nor the caller's
    // outputs change.
    Y3D_Context.adapterId = id;
    if (vendor)
        *vendor = id.vendorId;
    if (device)
        *device = id.deviceId;
    if (subsystem)
        *subsystem = id.subSysId;
    if (revision)
        *revision = id.revision;
    return 1;
}
