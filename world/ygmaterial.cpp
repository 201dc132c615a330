// Materials and texture maps: the material record read and written field by field, its texture-map
// look-up, the animated list, and the making of engine textures from decoded image frames.
#include "world/ygmaterial.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/y3dengine.h"
#include "runtime/ybyteorder.h"
#include "runtime/yfmgr.h"
#include "runtime/ylog.h"
#include "runtime/ythread.h"

// Reads and writes materials, and builds engine textures from decoded images. ygReadMaterial takes
// in the record, finds the texture map it names and attaches that map's textures to a new engine
// material; materials with sliding or several frames join a shared list that ygAnimateMaterials
// steps. ygCreateTextureFromImage makes one texture per frame, picking the format from the frame.
// This per-thread flag carries a result between the two: texture filling sets it when it meets
// transparency, and ygReadMaterial clears it before the look-up and reads it afterwards to choose
// alpha testing.
thread_local int ygTextureHasAlpha;

// ygAnimatedMaterials: newest first. Materials are read on the site-update thread too, so the list
// is kept under the cache lock.
static listCell_t *s_animated;

// ---- materials ----

ygMaterial_t *ygNewMaterial(void)
{
    ygMaterial_t *m = (ygMaterial_t *)calloc(1, sizeof *m);
    if (!m)
        return nullptr;
    // The wrapper and its engine material are made together or not at all, so code that gets a
    // ygMaterial_t from here can use its material pointer unchecked.
    m->material = Y3D_MaterialCreate(nullptr);
    if (!m->material) {
        free(m);
        return nullptr;
    }
    return m;
}

// Puts the material at the head of the animated list. If no cell can be had, the old list stays
// and the material simply does not move.
static void s_Animate(ygMaterial_t *m)
{
    yfFMLock();
    listCell_t *head = listCons(m, s_animated);
    if (head)
        s_animated = head;
    yfFMUnlock();
}

int ygMaterialIsAnimated(ygMaterial_t *m)
{
    yfFMLock();
    int on = listFind(m, s_animated, nullptr) != nullptr;
    yfFMUnlock();
    return on;
}

// Frees the wrapper, its engine material and its reference on the texture map; null is ignored.
void ygFreeMaterial(ygMaterial_t *m)
{
    if (!m)
        return;
    yfFMLock();
    // Taken off the list before anything is freed, so ygAnimateMaterials cannot step a dead
    // material. This runs for every material, whether it was ever animated or not.
    s_animated = listRemove(m, s_animated, nullptr, nullptr);
    yfFMUnlock();
    ygReleaseObject(m->textureMap);
    Y3D_MaterialFree(m->material);
    free(m);
}

// Advances each listed material by the elapsed seconds. The lock is held for the whole walk, so no
// material can be added or removed halfway through.
void ygAnimateMaterials(float seconds)
{
    yfFMLock();
    for (listCell_t *c = s_animated; c; c = c->next)
        Y3D_MaterialUpdate(((ygMaterial_t *)c->item)->material, seconds);
    yfFMUnlock();
}

// Shared by the three colour setters; returns 0 and changes nothing when the values are null.
static int s_SetThree(ygMaterial_t *m, const float *v, float *to)
{
    if (!m || !v)
        return 0;
    memcpy(to, v, 3 * sizeof(float));
    return 1;
}

int ygMaterialSetDiffuse(ygMaterial_t *m, const float *rgb)
{
    // m is tested here as well, because the target address is worked out from m->material before
    // s_SetThree can check anything.
    return m ? s_SetThree(m, rgb, m->material->diffuse) : 0;
}

int ygMaterialSetSpecular(ygMaterial_t *m, const float *rgb)
{
    return m ? s_SetThree(m, rgb, m->material->specular) : 0;
}

int ygMaterialSetSelfIllum(ygMaterial_t *m, const float *rgb)
{
    return m ? s_SetThree(m, rgb, m->material->selfIllum) : 0;
}

// Takes alpha on the record's scale of 0 to 255 and stores it as 0 to 1, so 127.5 becomes 0.5. The
// blending flag is chosen in ygReadMaterial and does not change here.
int ygMaterialSetAlpha(ygMaterial_t *m, const float *alpha)
{
    if (!m || !alpha)
        return 0;
    m->material->alpha = *alpha / 255.0f;
    return 1;
}

int ygMaterialSetShine(ygMaterial_t *m, const float *shine)
{
    if (!m || !shine)
        return 0;
    m->material->shine = *shine;
    return 1;
}

// The texture map a material names, tried as the engine-format image of the same base name, the
// name itself, and the name under "Logos" and "Textures"; the first found wins.
static ygObject_t *s_FindTextureMap(const char *texName)
{
    // A web address is used as it stands, without being turned into an engine image name.
    std::string first = ygNameBeginsNoCase(texName, "http://") ? std::string(texName) : ygEngineImageName(texName);
    std::string tries[4] = {first, texName, std::string("Logos") + '\\' + texName,
                            std::string("Textures") + '\\' + texName};
    // The reference on the map that is found passes to the caller.
    for (const std::string &t : tries)
        if (ygObject_t *o = ygGetTextureMap(t.c_str()))
            return o;
    return nullptr;
}

// Reads 48 fixed bytes, then the blocks its flags announce, then a length-prefixed texture name.
// The file is closed before the texture is looked up. Returns null for a short record or when the
// name leads to something other than a texture map.
ygMaterial_t *ygReadMaterial(const char *name, yfFile_t *f)
{
    const char *nm = name ? name : "";
    if (!f) {
        ylLogWrite(1, "ygReadMaterial: \"%s\": ?invalid input file...\n", nm);
        return nullptr;
    }
    uint8_t b[48];
    float colours[9], shine, alpha, rates[2] = {0, 0}, offsets[2] = {0, 0}, angle = 0;
    // Holds the message of the first failed read; later reads are skipped, so the log names the
    // field that was cut short.
    const char *failure = nullptr;
    if (yfFileIORead(f, b, 48) != 48)
        failure = "ygReadMaterial: ?error reading material data for \"%s\"...\n";
    // Layout of the fixed part: nine colour floats in bytes 0 to 35 (diffuse, specular,
    // self-illumination), shine at 36, alpha at 40 and flags at 44.
    ybGetF32s(b, colours, 9);
    shine = ybGetF32(b + 36);
    alpha = ybGetF32(b + 40);
    uint32_t flags = ybGetU32(b + 44);
    // Either flag brings in the two rates, but only YG_MATF_SLIDE sets the engine's slide below. A
    // block that is absent leaves its values at zero.
    if (!failure && (flags & (YG_MATF_SLIDE | YG_MATF_RATES))) {
        if (yfFileIORead(f, b, 8) != 8)
            failure = "ygReadMaterial: ?error reading tiling data for \"%s\"...\n";
        ybGetF32s(b, rates, 2);
    }
    if (!failure && (flags & YG_MATF_OFFSET)) {
        if (yfFileIORead(f, b, 8) != 8)
            failure = "ygReadMaterial: ?error reading offset data for \"%s\"...\n";
        ybGetF32s(b, offsets, 2);
    }
    if (!failure && (flags & YG_MATF_ANGLE)) {
        if (yfFileIORead(f, b, 4) != 4)
            failure = "ygReadMaterial: ?error reading angle data for \"%s\"...\n";
        angle = ybGetF32(b);
    }
    // Zero-filled, so a name shorter than the buffer ends properly even when its stored bytes lack
    // the zero.
    char texName[256] = "";
    if (!failure) {
        if (yfFileIORead(f, b, 1) != 1 || (b[0] && yfFileIORead(f, texName, b[0]) != (long)b[0]))
            failure = "ygReadMaterial: ?error reading texture map name for \"%s\"...\n";
        texName[255] = '\0';   // the name's own zero may be missing
    }
    yfFileClose(f);
    if (failure) {
        ylLogWrite(1, failure, nm);
        return nullptr;
    }
    ygObject_t *map = nullptr;
    if (texName[0]) {
        // Filling a texture only ever raises the flag, so it must be lowered first or an earlier
        // texture on this thread would count.
        ygTextureHasAlpha = 0;
        map = s_FindTextureMap(texName);
        if (!map) {
            // A missing map is logged but not fatal: the material is still made, without a
            // texture.
            ylLogWrite(1, "ygReadMaterial: ?cannot find texture map \"%s\" for \"%s\"...\n", texName, nm);
        } else if (map->type != YG_OBJ_TEXTUREMAP) {
            ylLogWrite(1, "ygReadMaterial: \"%s\": ?\"%s\" is not a texture map...\n", nm, texName);
            ygReleaseObject(map);
            return nullptr;
        }
    }
    ygMaterial_t *m = ygNewMaterial();
    if (!m) {
        ylLogWrite(1, "ygReadMaterial: \"%s\": ?cannot create a new material...\n", nm);
        ygReleaseObject(map);
        return nullptr;
    }
    Y3DMATERIAL *e = m->material;
    memcpy(e->diffuse, colours, sizeof e->diffuse);
    memcpy(e->specular, colours + 3, sizeof e->specular);
    memcpy(e->selfIllum, colours + 6, sizeof e->selfIllum);
    e->shine = shine;
    e->alpha = alpha / 255.0f;
    // The name is tested too, because the flag is not cleared for a material without a texture.
    // Alpha testing wins over blending: a texture with transparent pixels gets the test even at
    // alpha 128, while without them alpha 128 turns blending on.
    if (ygTextureHasAlpha && texName[0])
        flags |= Y3D_MAT_ALPHATEST;
    else if (alpha < 255.0f)
        flags |= Y3D_MAT_ALPHA;
    m->flags = flags;
    // The engine material takes only the low eight bits; m->flags keeps the full word for writing
    // back.
    e->flags = (uint8_t)flags;
    e->slide = (flags & YG_MATF_SLIDE) ? 1 : 0;
    memcpy(e->slideSpeed, rates, sizeof rates);
    memcpy(e->offset, offsets, sizeof offsets);
    m->angle = angle;
    m->textureMap = map;
    ygTextureMap_t *tm = map ? (ygTextureMap_t *)map->data : nullptr;
    // A frames list means an animated image: every frame is attached and the material is stepped.
    // A still image has no list and is stepped only if it slides.
    if (tm && tm->frames) {
        for (listCell_t *c = tm->frames; c; c = c->next)
            Y3D_MaterialAddTexture(e, (Y3DTEXTURE *)c->item);
        e->frameTime = tm->delay;
        s_Animate(m);
    } else {
        if (tm)
            Y3D_MaterialAddTexture(e, tm->texture);
        if (e->slide)
            s_Animate(m);
    }
    return m;
}

// Writes the layout ygReadMaterial reads and returns 1 when all bytes went out. A valid file is
// closed on every path. The flags in m may change on the way.
int ygWriteMaterial(ygMaterial_t *m, yfFile_t *f)
{
    if (!f) {
        ylLogWrite(1, "ygWriteMaterial: ?invalid output file...\n");
        return 0;
    }
    if (!m || !m->material) {
        ylLogWrite(1, "ygWriteMaterial: ?invalid material data...\n");
        yfFileClose(f);
        return 0;
    }
    size_t nameLen = 0;
    if (m->textureMap) {
        // The stored length counts the zero and must fit in one byte, so names go up to 254
        // characters.
        nameLen = strlen(m->textureMap->name) + 1;
        if (nameLen > 255) {
            ylLogWrite(1, "ygWriteMaterial: ?texture map name too long...\n");
            yfFileClose(f);
            return 0;
        }
    }
    const Y3DMATERIAL *e = m->material;
    // The flags are settled before they are written, because the reader relies on them to know
    // which blocks follow.
    if (e->slide)
        m->flags |= YG_MATF_SLIDE;
    // An angle smaller than 1e-5 counts as none, and its flag and block are left out.
    if (std::fabs(m->angle) >= 1e-5f)
        m->flags |= YG_MATF_ANGLE;
    else
        m->flags &= ~(uint32_t)YG_MATF_ANGLE;
    std::string out;
    for (float v : e->diffuse)
        ybAppendF32(out, v);
    for (float v : e->specular)
        ybAppendF32(out, v);
    for (float v : e->selfIllum)
        ybAppendF32(out, v);
    ybAppendF32(out, e->shine);
    // Back to the record's scale: 0.5 is written as 127.5.
    ybAppendF32(out, e->alpha * 255.0f);
    ybAppendU32(out, m->flags);
    if (m->flags & (YG_MATF_SLIDE | YG_MATF_RATES)) {
        ybAppendF32(out, e->slideSpeed[0]);
        ybAppendF32(out, e->slideSpeed[1]);
    }
    if (m->flags & YG_MATF_OFFSET) {
        ybAppendF32(out, e->offset[0]);
        ybAppendF32(out, e->offset[1]);
    }
    if (m->flags & YG_MATF_ANGLE)
        ybAppendF32(out, m->angle);
    // A length of 0 stands for no texture map, with no name bytes after it.
    out += (char)nameLen;
    if (nameLen)
        out.append(m->textureMap->name, nameLen);
    int ok = yfFileWrite(f, out.data(), out.size()) == (long)out.size();
    yfFileClose(f);
    if (!ok)
        ylLogWrite(1, "ygWriteMaterial: ?error writing material data...\n");
    return ok;
}

// ---- texture maps ----

ygTextureMap_t *ygNewTextureMap(void)
{
    return (ygTextureMap_t *)calloc(1, sizeof(ygTextureMap_t));
}

void ygFreeTextureMap(ygTextureMap_t *map)
{
    if (!map)
        return;
    // With several frames, the first cell of the list is map->texture itself, so the list alone is
    // freed; freeing both would release that texture twice.
    if (map->frames)
        listFree(map->frames, [](void *t) { Y3D_TextureFree((Y3DTEXTURE *)t); });
    else
        Y3D_TextureFree(map->texture);
    free(map);
}

// Returns a map built from the named image, or null after a log line.
ygTextureMap_t *ygReadTextureMap(const char *name, yfFile_t *f)
{
    const char *nm = name ? name : "";
    // A null file is accepted for a web address, which ygReadImage gets by name.
    if (!f && !ygNameBeginsNoCase(nm, "http://")) {
        ylLogWrite(1, "ygReadTextureMap: \"%s\": ?invalid input file...\n", nm);
        return nullptr;
    }
    // On a thread with this flag no image is decoded: the file is closed and an empty map without
    // textures is returned.
    if (ytThreadFlag(16, 2)) {
        yfFileClose(f);
        return ygNewTextureMap();
    }
    ygImage *image = ygReadImage(name, f);
    if (!image) {
        ylLogWrite(1, "ygReadTextureMap: \"%s\": ?couldn't read image...\n", nm);
        return nullptr;
    }
    ygTextureMap_t *map = ygCreateTextureFromImage(image);
    // The pixels have been copied into the textures by now, so the image can go whether or not the
    // map was made.
    ygImageFree(image);
    return map;
}

// Counts the unbroken run of mip levels a square frame carries below its full size; other shapes
// give 0. Slot i of mips holds the side 128 >> i. A width of 64 wants 32 first, so slots 0 and 1
// are passed over and slots 2 to 7 can give 6 levels.
int ygImageMipCount(const ygImage *frame)
{
    if (!frame || frame->width != frame->height)
        return 0;
    int n = 0;
    uint32_t want = frame->width >> 1;
    for (int i = 0; i < 8 && want; i++) {
        uint32_t side = 128u >> i;
        if (side > want)
            continue;
        // Stops at the first gap. It also stops when the wanted size has no slot: width 512 wants
        // 256, the largest slot is 128, and the result is 0.
        if (side < want || !frame->mips[i])
            break;
        n++;
        want >>= 1;
    }
    return n;
}

// Packs each 32-bit pixel through the texture's 4444 format, level 0 only.
static int s_ConvertImageToTexture(const ygImage *frame, Y3DTEXTURE *t)
{
    void *bits;
    int pitch;
    if (!Y3D_TextureLockWrite(t, 0, &bits, &pitch))
        return 0;
    for (uint32_t y = 0; y < frame->height; y++) {
        const uint8_t *src = frame->pixels + (size_t)y * frame->width * 4;
        // Rows are found by the texture's pitch, which may be wider than the pixels in a row.
        uint16_t *dst = (uint16_t *)((uint8_t *)bits + (size_t)y * pitch);
        for (uint32_t x = 0; x < frame->width; x++, src += 4) {
            // Only a fully transparent pixel raises the flag; partly transparent ones do not.
            if (src[3] == 0)
                ygTextureHasAlpha = 1;
            dst[x] = (uint16_t)Y3D_PixelPack(&t->pixelFormat.channels, src[2], src[1], src[0], src[3]);
        }
    }
    Y3D_TextureUnlock(t, 0);
    return 1;
}

static int s_CopyLevel(Y3DTEXTURE *t, uint32_t level, const uint8_t *src, uint32_t w, uint32_t h, uint32_t bpp)
{
    void *bits;
    int pitch;
    if (!Y3D_TextureLockWrite(t, level, &bits, &pitch))
        return 0;
    // The source rows are packed without gaps while the texture's follow its pitch, so one copy of
    // the whole level would not do.
    for (uint32_t y = 0; y < h; y++)
        memcpy((uint8_t *)bits + (size_t)y * pitch, src + (size_t)y * w * bpp, (size_t)w * bpp);
    Y3D_TextureUnlock(t, level);
    return 1;
}

// Copies the frame row by row into level 0, then each mip level it carries into the next level.
static int s_CopyImageToTexture(const ygImage *frame, Y3DTEXTURE *t, int mips)
{
    uint32_t bpp = frame->format == 2 ? 4 : 2;
    // Format 0 counts as transparent without a look at its pixels. Format 2 is searched up to the
    // first pixel with zero alpha, and format 1 never raises the flag.
    if (frame->format == 0)
        ygTextureHasAlpha = 1;
    else if (frame->format == 2)
        for (size_t i = 0, n = (size_t)frame->width * frame->height; i < n; i++)
            if (frame->pixels[i * 4 + 3] == 0) {
                ygTextureHasAlpha = 1;
                break;
            }
    if (!s_CopyLevel(t, 0, frame->pixels, frame->width, frame->height, bpp))
        return 0;
    uint32_t level = 1;
    for (int i = 0; i < 8 && (int)level <= mips; i++) {
        uint32_t side = 128u >> i;
        // Skips slots until the side matches the level due: for a width of 64, level 1 is 32 and
        // comes from slot 2. The mips count keeps the loop to slots ygImageMipCount found filled.
        if (side != (uint32_t)frame->width >> level)
            continue;
        if (!s_CopyLevel(t, level, frame->mips[i], side, side, bpp))
            return 0;
        level++;
    }
    return 1;
}

// One texture for a frame, filled; null after its log line.
static Y3DTEXTURE *s_FrameTexture(const ygImage *frame)
{
    ygTextureFormat *fmt = frame->format == 0   ? ygEngine.alphaTestFormat
                           : frame->format == 1 ? ygEngine.rgbFormat
                                                : ygEngine.rgbaFormat;
    const char *noFormat = frame->format == 0   ? "ygCreateTextureFromImage: ?couldn't create 5551 texture map..."
                           : frame->format == 1 ? "ygCreateTextureFromImage: ?couldn't create 565 texture map..."
                                                : "ygCreateTextureFromImage: ?couldn't create 8888 texture map...";
    // A format the engine does not offer is treated like a failed creation.
    Y3DTEXTURE *t = fmt && fmt->pixelFormat ? Y3D_TextureCreate(fmt->pixelFormat, 0) : nullptr;
    if (!t) {
        ylLogWrite(1, "%s", noFormat);
        return nullptr;
    }
    int mips = ygImageMipCount(frame);
    // The extra level is the full-size image itself.
    if (!frame->pixels || !Y3D_TextureSetSize(t, frame->width, frame->height, (uint32_t)mips + 1)) {
        ylLogWrite(1, "ygCreateTextureFromImage: couldn't create surface...");
        Y3D_TextureFree(t);
        return nullptr;
    }
    // 32-bit frames are packed down pixel by pixel when the engine's format has 16-bit pixels;
    // everything else is copied as it is.
    int ok = frame->format == 2 && fmt->kind == YG_TEXFMT_RGBA4 ? s_ConvertImageToTexture(frame, t)
                                                                  : s_CopyImageToTexture(frame, t, mips);
    if (!ok) {
        ylLogWrite(1, "ygCreateTextureFromImage: couldn't copy image to surface...");
        Y3D_TextureFree(t);
        return nullptr;
    }
    return t;
}

// Makes a map from a chain of frames, which stays the caller's to free. If any frame fails, the
// textures made so far are freed and the result is null.
ygTextureMap_t *ygCreateTextureFromImage(ygImage *image)
{
    ygTextureMap_t *map = ygNewTextureMap();
    if (!map) {
        ylLogWrite(1, "ygCreateTextureFromImage: ?couldn't create texture map...");
        return nullptr;
    }
    // This comes before the context test, so such a thread gets its empty map even without an
    // engine context.
    if (ytThreadFlag(16, 2))
        return map;
    if (!ygEngine.context) {
        ylLogWrite(1, "ygCreateTextureFromImage: ?no engine context...");
        free(map);
        return nullptr;
    }
    int n = 0;
    for (ygImage *frame = image; frame; frame = frame->next, n++) {
        Y3DTEXTURE *t = s_FrameTexture(frame);
        if (!t) {
            ygFreeTextureMap(map);
            return nullptr;
        }
        if (n == 0) {
            map->texture = t;
            continue;
        }
        // The list is started only at the second frame, so a null frames pointer marks a still
        // image. The first texture becomes its head, and the delay for the whole animation is the
        // second frame's.
        if (n == 1) {
            map->frames = listCons(map->texture, nullptr);
            map->frame = map->frames;
            map->delay = frame->delay;
        }
        listCell_t *head = map->frames ? listAppend(t, map->frames) : nullptr;
        // The length shows whether the append took: the third frame has n = 2 and must give 3
        // cells. On failure t is in no list and is freed by itself; ygFreeTextureMap takes care of
        // the rest.
        if (!head || listLength(head) != n + 1) {
            Y3D_TextureFree(t);
            ylLogWrite(1, "ygCreateTextureFromImage: ?couldn't create texture map...");
            ygFreeTextureMap(map);
            return nullptr;
        }
    }
    return map;
}
