// Engine front: device-layer start with the software fallback, the device info lists and mode
// queries, context creation with its default formats, stage, particle pool and sound session.
#include "engine/y3dengine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/content/y3dmaterial.h"
#include "engine/content/y3dparticlepool.h"
#include "engine/y3dcontext.h"
#include "engine/y3dfont.h"
#include "engine/y3dframe.h"
#include "engine/y3dmodelrender.h"
#include "engine/y3dstate.h"
#include "runtime/ylog.h"

// Turns the device layer's devices, display modes and Z-buffer formats into lists in ygEngine, and
// opens or closes one rendering context at a time from a caller's description. ygEngineInitialize
// fills the lists, and ygEngineCreateContext needs them, since the description must point at
// records in them. List positions double as the device layer's own indices, so their order has to
// stay as built. Opening a context goes on to fill the other ygEngine fields: formats, default
// stage, sound session and card ids. ygEngineCloseContext undoes part of that, while the device
// lists and format records live on until shutdown or their next rebuild.
ygEngineState_t ygEngine;

void ygEngineLogError(const char *module, const char *step, Y3DRESULT code)
{
    ylLogWrite(YL_ERROR, "%s: %s: ?%s...\n", module, step, Y3D_ResultText(code));
}

static void s_freeItem(void *item) { free(item); }

// Frees the record with its own mode lists. info->device is left alone because it was obtained
// from Y3D_GetDevice, not allocated here.
void ygFreeDeviceInfo(ygDeviceInfo *info)
{
    if (!info)
        return;
    listFree(info->videoModes, s_freeItem);
    listFree(info->zModes, s_freeItem);
    free(info);
}

void ygFreeDeviceList(void)
{
    // The records go first and the cells after, so c->next is still readable when its item has
    // been freed. The null callback in the listFree call below then keeps the items from being
    // freed twice.
    for (listCell_t *c = ygEngine.devices; c; c = c->next)
        ygFreeDeviceInfo((ygDeviceInfo *)c->item);
    ygEngine.devices = listFree(ygEngine.devices, nullptr);
}

// Appends the item; 0 when no cell could be had (the item is then the caller's).
static int s_append(listCell_t **list, void *item)
{
    // Success is read from the length: a list of 3 must have become 4. Any other result tells the
    // caller that it still owns the item and has to free it.
    int before = listLength(*list);
    *list = listAppend(item, *list);
    return listLength(*list) == before + 1;
}

// The device list of the device layer as device infos; 0, or 1 after logging what failed.
static int s_buildDeviceList(void)
{
    // Devices are appended in the order of i, and ygEngineCreateContext counts list cells to get
    // the index it passes to Y3D_CreateContext. Skipping or sorting entries here would open the
    // wrong device.
    for (int i = 0; i < Y3D_GetDeviceCount(); i++) {
        Y3DDEVICE *dev = Y3D_GetDevice(i);
        const char *name = Y3D_ListNth(Y3D_GetDeviceList(), nullptr, nullptr, i);
        ygDeviceInfo *info = (ygDeviceInfo *)calloc(1, sizeof *info);
        // The record joins the list while still empty, so if a later step fails, ygFreeDeviceList
        // in ygEngineInitialize finds and frees it with whatever modes it has by then. The free
        // below covers both a null info and one that was not linked.
        if (!info || !s_append(&ygEngine.devices, info)) {
            free(info);
            ylLogWrite(YL_ERROR, "ygEngineInitialize: couldn't create device info...\n");
            return 1;
        }
        snprintf(info->name, sizeof info->name, "%s", name ? name : "");
        info->device = dev;
        // Y3D_ListNext walks with a position kept in the list itself, so the rewind is needed to
        // start at the first mode.
        Y3D_ListRewind(dev->modes);
        while (const char *modeName = Y3D_ListNext(dev->modes, nullptr, nullptr)) {
            ygVideoMode *m = (ygVideoMode *)calloc(1, sizeof *m);
            if (!m || !s_append(&info->videoModes, m)) {
                free(m);
                ylLogWrite(YL_ERROR, "ygEngineInitialize: couldn't create video info...\n");
                return 1;
            }
            // The mode exists only as text here: a name beginning "640 x 480 (16" gives width 640,
            // height 480, bpp 16. Fields that cannot be read keep the 0 from calloc.
            sscanf(modeName, "%d x %d (%d", &m->width, &m->height, &m->bpp);
        }
        // One record per format, in the same order, because the position in zModes is later passed
        // to Y3D_CreateContext as the Z-format index.
        Y3D_ListRewind(dev->zFormats);
        void *data = nullptr;
        while (Y3D_ListNext(dev->zFormats, nullptr, &data)) {
            const Y3DZFORMAT *zf = (const Y3DZFORMAT *)data;
            ygZBufferMode *z = (ygZBufferMode *)calloc(1, sizeof *z);
            if (!z || !s_append(&info->zModes, z)) {
                free(z);
                ylLogWrite(YL_ERROR, "ygEngineInitialize: couldn't create zbuffer info...\n");
                return 1;
            }
            z->depth = (int)zf->depthBits;
            z->stencil = (int)zf->stencilBits;
        }
    }
    return 0;
}

int ygEngineInitialize(void)
{
    // The argument 1 asks for hardware devices and 0 for software ones. Failure is returned only
    // when both attempts fail; a hardware failure alone is just logged.
    Y3DRESULT r = Y3D_Init(1);
    if (r != Y3D_OK) {
        ygEngineLogError("ygEngineInitialize", "Y3D_Init (hardware device)", r);
        r = Y3D_Init(0);
        if (r != Y3D_OK) {
            ygEngineLogError("ygEngineInitialize", "Y3D_Init (software device)", r);
            return 1;
        }
        ylLogWrite(YL_DEBUG, "ygEngineInitialize: software device initialized\n");
    } else {
        ylLogWrite(YL_DEBUG, "ygEngineInitialize: hardware device initialized\n");
    }
    // A repeated call would otherwise append the devices a second time and shift the indices.
    ygFreeDeviceList();
    if (s_buildDeviceList()) {
        ygFreeDeviceList();
        return 1;
    }
    return 0;
}

// Frees only the small records. The pixel formats they point at belong to the device layer, and
// rgbaPixelFormat is an alias into one of them, so it is cleared and not freed.
static void s_freeFormats(void)
{
    free(ygEngine.rgbFormat);
    free(ygEngine.rgbaFormat);
    free(ygEngine.alphaTestFormat);
    ygEngine.rgbFormat = ygEngine.rgbaFormat = ygEngine.alphaTestFormat = nullptr;
    ygEngine.rgbaPixelFormat = nullptr;
}

void ygEngineShutdown(void)
{
    // The context goes before the device list because its description points at a device record
    // and a Z-mode record in that list.
    ygEngineCloseContext();
    ygFreeDeviceList();
    // The format records point into the closed context's format list; nothing may keep them.
    s_freeFormats();
    // Fonts are freed after the engine; the texture store goes now, so they must not keep theirs.
    Y3D_FontTexturesGone();
    Y3D_Close();
}

ygDeviceInfo *ygEngineGetDevice(int n)
{
    if (n < 0)
        return nullptr;
    return (ygDeviceInfo *)listNth(n, ygEngine.devices);
}

// Only the wanted side has the wildcard. A query of depth 24, stencil 0 therefore also accepts a
// 24/8 record if that comes first in the list.
static int s_matches(int have, int want) { return want == 0 || have == want; }

// Returns the first match in list order, so a query of 640 x 0 at 16 bits gives the first 16-bit
// mode of width 640. The result is the list's own record: the caller must not free it, and it dies
// with the device list.
ygVideoMode *ygEngineGetVideoMode(ygDeviceInfo *device, const ygVideoMode *wanted)
{
    if (!device) {
        ylLogWrite(YL_ERROR, "ygEngineGetVideoMode: ?invalid device...");
        return nullptr;
    }
    if (!wanted) {
        ylLogWrite(YL_ERROR, "ygEngineGetVideoMode: ?invalid video mode...");
        return nullptr;
    }
    ylLogWrite(YL_DEBUG, "ygEngineGetVideoMode:  looking for %dX%d %d", wanted->width, wanted->height, wanted->bpp);
    for (listCell_t *c = device->videoModes; c; c = c->next) {
        ygVideoMode *m = (ygVideoMode *)c->item;
        ylLogWrite(YL_DEBUG, "ygEngineGetVideoMode:  testing %dX%d %d", m->width, m->height, m->bpp);
        if (s_matches(m->width, wanted->width) && s_matches(m->height, wanted->height) &&
            s_matches(m->bpp, wanted->bpp))
            return m;
    }
    ylLogWrite(YL_ERROR, "ygEngineGetVideoMode: ?mode not supported by device...");
    return nullptr;
}

// Compares by value and hands back the list's own record. ygEngineCreateContext uses it only as a
// yes/no test and finds the index separately.
ygZBufferMode *ygEngineGetZBufferMode(ygDeviceInfo *device, const ygZBufferMode *wanted)
{
    if (!device) {
        ylLogWrite(YL_ERROR, "ygEngineGetZBufferMode: ?invalid device...\n");
        return nullptr;
    }
    if (!wanted) {
        ylLogWrite(YL_ERROR, "ygEngineGetZBufferMode: ?invalid Z-buffer mode...\n");
        return nullptr;
    }
    for (listCell_t *c = device->zModes; c; c = c->next) {
        ygZBufferMode *z = (ygZBufferMode *)c->item;
        if (s_matches(z->depth, wanted->depth) && s_matches(z->stencil, wanted->stencil))
            return z;
    }
    ylLogWrite(YL_ERROR, "ygEngineGetZBufferMode: ?mode not supported by device...\n");
    return nullptr;
}

// This is a lower bound, not a look-up, so window sizes that are no display mode can pass. With
// 640 x 480 x 16 as the only mode, 700 x 500 x 16 is accepted and 640 x 400 x 16 refused. A bpp of
// 0 is no wildcard here.
int ygEngineIsValidVideoMode(ygDeviceInfo *device, const ygVideoMode *mode)
{
    if (!device) {
        ylLogWrite(YL_ERROR, "ygEngineIsValidVideoMode: ?invalid device...\n");
        return 0;
    }
    if (!mode) {
        ylLogWrite(YL_ERROR, "ygEngineIsValidVideoMode: ?invalid video mode...\n");
        return 0;
    }
    for (listCell_t *c = device->videoModes; c; c = c->next) {
        ygVideoMode *m = (ygVideoMode *)c->item;
        if (m->width <= mode->width && m->height <= mode->height && m->bpp == mode->bpp)
            return 1;
    }
    ylLogWrite(YL_ERROR, "ygEngineIsValidVideoMode: ?mode not supported by device...\n");
    return 0;
}

ygTextureFormat *ygCreateTextureFormat(int kind)
{
    // Red, green, blue and alpha bits, indexed by the YG_TEXFMT_ values; both tables must keep the
    // order of that enum.
    static const uint32_t bits[4][4] = {{5, 5, 5, 1}, {5, 6, 5, 0}, {8, 8, 8, 8}, {4, 4, 4, 4}};
    static const char *const names[4] = {"5551", "565", "8888", "4444"};
    ygTextureFormat *f = (ygTextureFormat *)calloc(1, sizeof *f);
    if (!f) {
        ylLogWrite(YL_ERROR, "ygCreateTextureFormat: unable to create format");
        return nullptr;
    }
    f->kind = kind;
    // Has to come before the tables are indexed. The record returned here keeps the null
    // pixelFormat from calloc.
    if (kind < 0 || kind > 3)
        return f;
    const uint32_t *b = bits[kind];
    f->pixelFormat = Y3D_PixelFormatFind(Y3D_PF_RGB, b[0], b[1], b[2], b[3]);
    if (!f->pixelFormat) {
        ylLogWrite(YL_ERROR, "ygCreateTextureFormat: %s format not supported", names[kind]);
        free(f);
        return nullptr;
    }
    return f;
}

// The 16 x 16 texture of opaque white in the RGB format, or null.
static Y3DTEXTURE *s_whiteTexture(void)
{
    // Needs ygEngine.rgbFormat to be set with a pixel format, so it can run only after
    // ygEngineCreateContext has made the formats.
    const Y3DPIXELFORMAT *pf = ygEngine.rgbFormat->pixelFormat;
    Y3DTEXTURE *t = Y3D_TextureCreate(pf, 0);
    if (!t)
        return nullptr;
    void *pixels = nullptr;
    int pitch = 0;
    // The size must be set before level 0 can be locked; if it fails, the lock is not tried.
    // Either failure frees the texture, so the caller gets a finished one or null.
    if (!Y3D_TextureSetSize(t, 16, 16, 1) || !Y3D_TextureLockWrite(t, 0, &pixels, &pitch)) {
        Y3D_TextureFree(t);
        return nullptr;
    }
    uint32_t white = Y3D_PixelPack(&pf->channels, 255, 255, 255, 255);
    for (int y = 0; y < 16; y++) {
        // Rows are addressed through the pitch, which may be larger than 16 pixels' worth of
        // bytes.
        uint8_t *row = (uint8_t *)pixels + (size_t)y * pitch;
        for (int x = 0; x < 16; x++)
            memcpy(row + (size_t)x * pf->bytesPerPixel, &white, pf->bytesPerPixel);
    }
    Y3D_TextureUnlock(t, 0);
    return t;
}

// Running without sound is allowed: on failure ygEngine.sound is null, the error is logged and
// ygEngineCreateContext carries on. Users of the session must check for null.
static void s_startSound(void)
{
    plSoundConfig_t config;
    memset(&config, 0, sizeof config);
    config.size = sizeof config;
    config.channels = 16;
    ygEngine.sound = plSoundInitEx(&config);
    if (!ygEngine.sound) {
        ylLogWrite(YL_ERROR, "ygEngineCreateContext: couldn't init sound");
        return;
    }
    plSoundActivate(ygEngine.sound, 1);
    plSoundOpenChannel(ygEngine.sound, 0, 1);
    plSoundSetOptions(ygEngine.sound, PL_SOUND_OPT_3D, 1);
}

int ygEngineCreateContext(const ygEngineContext *description)
{
    if (!ygEngine.devices) {
        ylLogWrite(YL_ERROR, "ygEngineCreateContext: no devices...\n");
        return 1;
    }
    if (!description) {
        ylLogWrite(YL_ERROR, "ygEngineCreateContext: bad device for context...\n");
        return 1;
    }
    // The old context is closed before the new description is checked further. A description
    // refused below this point leaves no context open, while the two refusals above keep the old
    // one.
    if (ygEngine.context)
        ygEngineCloseContext();
    int deviceIndex = 0;
    listCell_t *c = ygEngine.devices;
    // Matches by pointer, so the description must hold a record from ygEngine.devices; a copied
    // ygDeviceInfo is refused.
    for (; c && c->item != description->device; c = c->next)
        deviceIndex++;
    if (!c || !description->device) {
        ylLogWrite(YL_ERROR, "ygEngineCreateContext: bad device for context...\n");
        return 1;
    }
    ygDeviceInfo *dev = description->device;
    ygVideoMode mode = {description->width, description->height, description->bpp};
    if (!ygEngineIsValidVideoMode(dev, &mode)) {
        ylLogWrite(YL_ERROR, "ygEngineCreateContext: context not supported on device...\n");
        return 1;
    }
    if (!description->zMode) {
        ylLogWrite(YL_ERROR, "ygEngineCreateContext: ?no Z-buffer mode available...\n");
        return 1;
    }
    if (!ygEngineGetZBufferMode(dev, description->zMode)) {
        ylLogWrite(YL_ERROR, "ygEngineCreateContext: device doesn't support zbuffer mode...\n");
        return 1;
    }
    if (!description->window) {
        ylLogWrite(YL_ERROR, "ygEngineCreateContext: no display specified...\n");
        return 1;
    }
    // By identity: a copy of a mode gets the list's length, which the device layer refuses.
    int zIndex = 0;
    for (listCell_t *z = dev->zModes; z && z->item != description->zMode; z = z->next)
        zIndex++;
    Y3DRESULT r = Y3D_CreateContext(description->window, deviceIndex, description->width, description->height,
                                    description->bpp, description->flags & YG_ENGINE_FULLSCREEN, zIndex, 0);
    if (r != Y3D_OK) {
        ygEngineLogError("ygEngineCreateContext", "Y3D_CreateContext", r);
        return 1;
    }
    // Records of an earlier context point into its closed format list.
    s_freeFormats();
    // The formats are looked up only now because they come from the context that has just been
    // opened.
    ygEngine.rgbFormat = ygCreateTextureFormat(YG_TEXFMT_RGB);
    if (!ygEngine.rgbFormat) {
        ylLogWrite(YL_ERROR, "ygEngineCreateContext: unable to create RGB format");
        return 1;
    }
    // 8-8-8-8 is preferred and 4-4-4-4 is the fallback; rgbaFormat->kind tells which was found.
    // The RGB and alpha-test formats have no substitute, so lacking one ends the call.
    ygEngine.rgbaFormat = ygCreateTextureFormat(YG_TEXFMT_RGBA);
    if (!ygEngine.rgbaFormat)
        ygEngine.rgbaFormat = ygCreateTextureFormat(YG_TEXFMT_RGBA4);
    if (!ygEngine.rgbaFormat) {
        ylLogWrite(YL_ERROR, "ygEngineCreateContext: unable to create RGBA format");
        s_freeFormats();
        return 1;
    }
    ygEngine.alphaTestFormat = ygCreateTextureFormat(YG_TEXFMT_ALPHATEST);
    if (!ygEngine.alphaTestFormat) {
        ylLogWrite(YL_ERROR, "ygEngineCreateContext: unable to create alphatest format");
        s_freeFormats();
        return 1;
    }
    ygEngine.rgbaPixelFormat = ygEngine.rgbaFormat->pixelFormat;
    // Allocated before the stage, textures, sound and pool exist, so this failure path has none of
    // them to undo.
    ygEngineContext *copy = (ygEngineContext *)calloc(1, sizeof *copy);
    if (!copy) {
        ylLogWrite(YL_ERROR, "ygEngineCreateContext: couldn't create context...\n");
        s_freeFormats();
        return 1;
    }

    // From here on failures are not fatal. The function can return 0 with a null defaultStage, or
    // with a stage that lacks "DEFAULT" or "white".
    ygEngine.defaultStage = Y3D_StageCreate(ygEngine.rgbFormat->pixelFormat, ygEngine.rgbaFormat->pixelFormat,
                                            ygEngine.alphaTestFormat->pixelFormat);
    Y3DMATERIAL *material = Y3D_MaterialCreate(nullptr);
    if (material) {
        material->selfIllum[0] = material->selfIllum[1] = material->selfIllum[2] = 0.5f;
        // The stage takes over the material; without a stage nothing would hold it, so it is
        // freed. The white texture below follows the same rule.
        if (ygEngine.defaultStage)
            Y3D_StageAddMaterial(ygEngine.defaultStage, material, "DEFAULT");
        else
            Y3D_MaterialFree(material);
    }
    Y3DTEXTURE *white = s_whiteTexture();
    if (!white)
        ylLogWrite(YL_ERROR, "ygEngineCreateContext: failed to create white texture");
    else if (ygEngine.defaultStage)
        Y3D_StageAddTexture(ygEngine.defaultStage, white, "white");
    else
        Y3D_TextureFree(white);

    s_startSound();
    Y3D_ParticlePoolCreate();
    *copy = *description;
    // Set only once the parts above have been made, since a non-null context is what
    // ygEngineCloseContext and ygEngineResizeContext take as open. The copy is shallow: device,
    // zMode and window still point at the caller's objects.
    ygEngine.context = copy;
    // Fonts outlive contexts like every texture; one made for another device may need its cells
    // in a format this one offers.
    Y3D_FontContextOpened();

    if (Y3D_GetDeviceId(&ygEngine.vendorId, &ygEngine.deviceId, nullptr, nullptr)) {
        ylLogWrite(YL_DEBUG, "ygEngineCreateContext: video vendorid=%d deviceid=%d", (int)ygEngine.vendorId,
                   (int)ygEngine.deviceId);
    } else {
        // Zero ids mean the card could not be identified; the context is still usable and the call
        // succeeds.
        ygEngine.vendorId = ygEngine.deviceId = 0;
        ylLogWrite(YL_ERROR, "ygEngineCreateContext: unable to get video card id");
    }
    return 0;
}

int ygEngineResizeContext(int width, int height)
{
    if (!ygEngine.context)
        return 1;
    // The new size is only recorded in the description copy; Y3D_ResizeContext is not given it.
    ygEngine.context->width = width;
    ygEngine.context->height = height;
    Y3D_ResizeContext();
    return 0;
}

int ygEngineMoveContext(void)
{
    Y3D_UpdateClientRect();
    return 0;
}

void ygEngineCloseContext(void)
{
    // Makes a second call harmless, so ygEngineShutdown and ygEngineCreateContext need not track
    // whether a context is open.
    if (!ygEngine.context)
        return;
    free(ygEngine.context);
    ygEngine.context = nullptr;
    // The stage's particle systems hand their particles back to the pool as they are freed, so
    // the pool goes after the stage.
    Y3D_StageFree(ygEngine.defaultStage);
    ygEngine.defaultStage = nullptr;
    Y3D_ParticlePoolFree();
    if (ygEngine.sound) {
        plSoundCloseSession(ygEngine.sound);
        ygEngine.sound = nullptr;
    }
    // Comes last, so the stage and pool are released while the device context still exists. The
    // format records remain, but their pixelFormat must not be used until a new context replaces
    // them.
    Y3D_CloseContext();
}

int ygEngineSetAlphaBlend(uint8_t on)
{
    // Remembered whatever Y3D_ModelSetAlphaBlend returns; that result goes straight to the caller.
    ygEngine.alphaBlend = on;
    return Y3D_ModelSetAlphaBlend(on);
}

void ygEngineSetWireframe(int on) { Y3D_SetWireframe(on); }
