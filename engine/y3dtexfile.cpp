// Texture file loaders and writers. Every loader checks its header against what the file holds
// and fails (result 20) rather than reading past the data.
#include "engine/y3dtexfile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/y3dcontext.h"
#include "engine/y3dpalette.h"
#include "platform/kernel/plpath.h"
#include "runtime/ybyteorder.h"

// Larger sides than any texture a device takes are lying headers.
#define S_MAXSIDE 16384

// Converts PPM, TGA, PCX and MIP files into a texture's own pixel format, and writes textures and
// the screen back to disk. s_Load picks a loader by the name's last three letters; the loader
// checks the sizes, sets the texture's size, locks a level and fills it. Pixels are packed to the
// texture's channels and stored low byte first by s_Store, and s_Load32 reads them back the same
// way for the writers. A locked level has to be unlocked on the failure paths too. Loaders answer
// 1 or 0, which s_Load turns into a result code.
static void s_Store(uint8_t *at, uint32_t bytesPerPixel, uint32_t v)
{
    for (uint32_t i = 0; i < bytesPerPixel; i++)
        at[i] = (uint8_t)(v >> (8 * i));
}

// With a key, the alpha passed in is replaced: 0 for an exact match, 255 otherwise. For key (255,
// 0, 255), a pixel (254, 0, 255) stays opaque.
static uint32_t s_Pack(Y3DTEXTURE *t, uint32_t r, uint32_t g, uint32_t b, uint32_t a, int keyed, int kr, int kg, int kb)
{
    if (keyed)
        a = ((int)r == kr && (int)g == kg && (int)b == kb) ? 0 : 255;
    return Y3D_PixelPack(&t->pixelFormat.channels, r, g, b, a);
}

// Seeks to the end and back, so the caller's read position is kept. Gives -1 when the position or
// the end cannot be reached.
static long s_FileSize(YDIRFILE *f)
{
    long at = YDIR_FileTell(f);
    if (at < 0 || YDIR_FileSeek(f, 0, 2) != 0)
        return -1;
    long size = YDIR_FileTell(f);
    YDIR_FileSeek(f, at, 0);
    return size;
}

static int s_SizeOk(long w, long h) { return w > 0 && h > 0 && w <= S_MAXSIDE && h <= S_MAXSIDE; }

// Skips white space and "#" comments; the index of the next other byte.
static size_t s_PPMSkip(const uint8_t *b, size_t n, size_t i)
{
    while (i < n) {
        // A comment is skipped up to its line end, which the next pass takes as white space.
        if (b[i] == '#') {
            while (i < n && b[i] != '\n' && b[i] != '\r')
                i++;
        } else if (b[i] == ' ' || b[i] == '\t' || b[i] == '\r' || b[i] == '\n') {
            i++;
        } else {
            break;
        }
    }
    return i;
}

// Reads a decimal number after white space and comments and leaves the index on the byte after it.
// Gives -1 when there is no digit.
static long s_PPMNumber(const uint8_t *b, size_t n, size_t *i)
{
    *i = s_PPMSkip(b, n, *i);
    long v = 0;
    size_t start = *i;
    // Stops taking digits once the value passes 262144, so a long run cannot overflow; s_SizeOk
    // then refuses such a side.
    while (*i < n && b[*i] >= '0' && b[*i] <= '9' && v <= S_MAXSIDE * 16)
        v = v * 10 + (b[(*i)++] - '0');
    return *i == start ? -1 : v;
}

// The header is parsed from the first 4096 bytes, so it must fit there with its comments. The
// pixels are then read afresh from the offset the parser reached.
int Y3D_LoadPPM(YDIRFILE *f, Y3DTEXTURE *t, int keyed, int kr, int kg, int kb)
{
    uint8_t head[4096];
    size_t n = YDIR_FileRead(head, 1, sizeof head, f);
    if (n < 2 || head[0] != 'P' || head[1] != '6')
        return 0;
    // The rest of the first line is ignored, so the width has to come after the first line feed.
    size_t i = 2;
    while (i < n && head[i] != '\n')
        i++;
    long w = s_PPMNumber(head, n, &i);
    long h = s_PPMNumber(head, n, &i);
    long maxv = s_PPMNumber(head, n, &i);
    if (maxv < 0 || i >= n || !s_SizeOk(w, h))
        return 0;
    i++;   // the one character after the maximum
    while (i < n && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n'))
        i++;
    long size = s_FileSize(f);
    // Tested before the texture is resized. A 2 by 2 picture with an 11-byte header needs 23
    // bytes; the 64-bit product cannot wrap.
    if (size < 0 || (uint64_t)size < i + (uint64_t)w * h * 3)
        return 0;
    // The header read has usually gone past the start of the pixels, so the file is set back to
    // it.
    if (YDIR_FileSeek(f, (long)i, 0) != 0 || !Y3D_TextureSetSize(t, (uint32_t)w, (uint32_t)h, 1))
        return 0;
    void *pixels;
    int pitch;
    if (!Y3D_TextureLockWrite(t, 0, &pixels, &pitch))
        return 0;
    uint32_t bpp = t->pixelFormat.bytesPerPixel;
    std::vector<uint8_t> row((size_t)w * 3);
    int ok = 1;
    for (long y = 0; y < h && ok; y++) {
        // A short read clears ok, which ends both loops but still reaches the unlock.
        ok = YDIR_FileRead(row.data(), 1, row.size(), f) == row.size();
        uint8_t *out = (uint8_t *)pixels + (size_t)y * pitch;
        for (long x = 0; x < w && ok; x++) {
            const uint8_t *c = &row[(size_t)x * 3];
            s_Store(out + (size_t)x * bpp, bpp, s_Pack(t, c[0], c[1], c[2], 255, keyed, kr, kg, kb));
        }
    }
    Y3D_TextureUnlock(t, 0);
    return ok;
}

int Y3D_LoadTGA(YDIRFILE *f, Y3DTEXTURE *t, int keyed, int kr, int kg, int kb)
{
    uint8_t head[18];
    if (YDIR_FileRead(head, 1, 18, f) != 18 || head[2] != 2)
        return 0;
    uint32_t w = ybGetU16(head + 12), h = ybGetU16(head + 14), depth = head[16];
    if (depth != 15 && depth != 16 && depth != 24 && depth != 32)
        return 0;
    // Rounds up to whole bytes, so depths 15 and 16 both take two.
    uint32_t fbpp = (depth + 7) / 8;
    long size = s_FileSize(f);
    if (!s_SizeOk(w, h) || size < 0 || (uint64_t)size < 18 + (uint64_t)w * h * fbpp)
        return 0;
    if (!Y3D_TextureSetSize(t, w, h, 1))
        return 0;
    void *pixels;
    int pitch;
    if (!Y3D_TextureLockWrite(t, 0, &pixels, &pitch))
        return 0;
    uint32_t bpp = t->pixelFormat.bytesPerPixel;
    int topFirst = (head[17] & 0x20) != 0;
    std::vector<uint8_t> row((size_t)w * fbpp);
    int ok = 1;
    for (uint32_t r = 0; r < h && ok; r++) {
        ok = YDIR_FileRead(row.data(), 1, row.size(), f) == row.size();
        // Without the top-first bit the file starts with the bottom row: at height 4, the first
        // row read goes to y = 3.
        uint32_t y = topFirst ? r : h - 1 - r;
        uint8_t *out = (uint8_t *)pixels + (size_t)y * pitch;
        for (uint32_t x = 0; x < w && ok; x++) {
            const uint8_t *c = &row[(size_t)x * fbpp];
            uint32_t red, green, blue, alpha = 255;
            if (depth <= 16) {
                uint32_t v = ybGetU16(c);
                red = (v >> 10) & 31;
                green = (v >> 5) & 31;
                blue = v & 31;
                // Repeating the top bits in the low ones spreads 5 bits over the full range: 31
                // becomes 255 and 16 becomes 132.
                red = red << 3 | red >> 2;
                green = green << 3 | green >> 2;
                blue = blue << 3 | blue >> 2;
                // The top bit is an on-or-off alpha at depth 16; at depth 15 it is ignored and the
                // pixel stays opaque.
                if (depth == 16)
                    alpha = (v & 0x8000) ? 255 : 0;
            } else {
                // The file holds blue first, then green and red.
                blue = c[0];
                green = c[1];
                red = c[2];
                if (depth == 32)
                    alpha = c[3];
            }
            s_Store(out + (size_t)x * bpp, bpp, s_Pack(t, red, green, blue, alpha, keyed, kr, kg, kb));
        }
    }
    Y3D_TextureUnlock(t, 0);
    return ok;
}

// Packs the 256 palette colours once and then just looks up each pixel. The index buffer belongs
// to this function once read and is freed on success and failure alike.
int Y3D_LoadPCX(YDIRFILE *f, Y3DTEXTURE *t, int keyed, int kr, int, int)
{
    int w, h, pitchIn;
    uint8_t pal[768];
    uint8_t *indices = Y3D_ReadPCXFile(f, &w, &h, &pitchIn, pal);
    if (!indices)
        return 0;
    // Built with the texture's pixel format as it stands on entry. A keyed entry becomes plain 0,
    // colour included, whereas s_Pack passes the colour on and clears just the alpha.
    uint32_t table[256];
    for (int i = 0; i < 256; i++)
        table[i] = Y3D_PixelPack(&t->pixelFormat.channels, pal[i * 3], pal[i * 3 + 1], pal[i * 3 + 2], 255);
    // The key's red is a palette index; green and blue play no part.
    if (keyed)
        table[kr < 0 ? 0 : kr > 255 ? 255 : kr] = 0;
    void *pixels;
    int pitch;
    // The lock is tried after the size is set, so ok also tells whether there is a lock to
    // release.
    int ok = Y3D_TextureSetSize(t, (uint32_t)w, (uint32_t)h, 1) && Y3D_TextureLockWrite(t, 0, &pixels, &pitch);
    if (ok) {
        uint32_t bpp = t->pixelFormat.bytesPerPixel;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                s_Store((uint8_t *)pixels + (size_t)y * pitch + (size_t)x * bpp, bpp,
                        table[indices[(size_t)y * pitchIn + x]]);
        Y3D_TextureUnlock(t, 0);
    }
    free(indices);
    return ok;
}

int Y3D_LoadMIP(YDIRFILE *f, Y3DTEXTURE *t, int keyed, int kr, int kg, int kb)
{
    uint8_t head[24];
    if (YDIR_FileRead(head, 1, 24, f) != 24 || memcmp(head, "3fJQ", 4) != 0 || ybGetU32(head + 4) != 1)
        return 0;
    uint32_t flags = ybGetU32(head + 8), w = ybGetU32(head + 12), h = ybGetU32(head + 16);
    uint32_t levels = ybGetU32(head + 20);
    // The limit of 32 levels keeps the shifts below at 31 or less; shifting a 32-bit value by 32
    // is undefined.
    if (!s_SizeOk(w, h) || levels < 1 || levels > 32)
        return 0;
    uint32_t fbpp = (flags & 1) ? 4 : 3;
    // Adds up the levels behind the 24-byte header. 64 by 32 with 3 levels of 3 bytes needs 24 +
    // 6144 + 1536 + 384 = 8088 bytes.
    uint64_t need = 24;
    for (uint32_t l = 0; l < levels; l++)
        need += (uint64_t)(w >> l) * (h >> l) * fbpp;
    long size = s_FileSize(f);
    if (size < 0 || (uint64_t)size < need)
        return 0;
    if (!Y3D_TextureSetSize(t, w, h, levels))
        return 0;
    uint32_t bpp = t->pixelFormat.bytesPerPixel;
    for (uint32_t l = 0; l < levels; l++) {
        // Sides are halved down to 0, not held at 1: level 1 of a 4 by 1 picture is 2 by 0 and has
        // no bytes in the file.
        uint32_t lw = w >> l, lh = h >> l;
        void *pixels;
        int pitch;
        if (!Y3D_TextureLockWrite(t, l, &pixels, &pitch))
            return 0;
        // The extra byte keeps the vector from being empty when lw is 0.
        std::vector<uint8_t> row((size_t)lw * fbpp + 1);
        int ok = 1;
        for (uint32_t y = 0; y < lh && ok; y++) {
            ok = YDIR_FileRead(row.data(), 1, (size_t)lw * fbpp, f) == (size_t)lw * fbpp;
            uint8_t *out = (uint8_t *)pixels + (size_t)y * pitch;
            for (uint32_t x = 0; x < lw && ok; x++) {
                const uint8_t *c = &row[(size_t)x * fbpp];
                uint32_t alpha = fbpp == 4 ? c[3] : 255;
                // Unlike s_Pack, this leaves the file's alpha in place for pixels that do not
                // match the key.
                if (keyed && c[0] == kr && c[1] == kg && c[2] == kb)
                    alpha = 0;
                s_Store(out + (size_t)x * bpp, bpp, Y3D_PixelPack(&t->pixelFormat.channels, c[0], c[1], c[2], alpha));
            }
        }
        // Unlocked before ok is tested, so a short read does not leave the level locked.
        Y3D_TextureUnlock(t, l);
        if (!ok)
            return 0;
    }
    return 1;
}

// Compares the last three characters without looking for a dot. The name alone is raised to upper
// case, so ext must be given in capitals.
static int s_ExtIs(const char *name, const char *ext)
{
    size_t n = strlen(name);
    if (n < 3)
        return 0;
    for (int i = 0; i < 3; i++) {
        char c = name[n - 3 + i];
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
        if (c != ext[i])
            return 0;
    }
    return 1;
}

static Y3DRESULT s_Load(Y3DTEXTURE *t, YDIR *dir, const char *name, int keyed, int kr, int kg, int kb)
{
    if (!t)
        return Y3DERR_INVALIDTEXTURE;
    // Released before the name and the file are checked, so a failed load does not keep the old
    // picture.
    if (t->surface)
        Y3D_TextureReleaseSurface(t);
    if (!name)
        return Y3DERR_FILENOTFOUND;
    YDIRFILE *f = YDIR_FileOpen(dir, name, "rb");
    if (!f)
        return Y3DERR_FILENOTFOUND;
    int (*loader)(YDIRFILE *, Y3DTEXTURE *, int, int, int, int) =
        s_ExtIs(name, "PPM") ? Y3D_LoadPPM : s_ExtIs(name, "TGA") ? Y3D_LoadTGA
                                           : s_ExtIs(name, "PCX") ? Y3D_LoadPCX
                                           : s_ExtIs(name, "MIP") ? Y3D_LoadMIP : nullptr;
    if (!loader) {
        YDIR_FileClose(f);
        return Y3DERR_UNKNOWNFILETYPE;
    }
    int ok = loader(f, t, keyed, kr, kg, kb);
    YDIR_FileClose(f);
    return ok ? Y3D_OK : Y3DERR_FILECORRUPTED;
}

Y3DRESULT Y3D_TextureLoad(Y3DTEXTURE *t, YDIR *dir, const char *name)
{
    return s_Load(t, dir, name, 0, 0, 0, 0);
}

Y3DRESULT Y3D_TextureLoadKeyed(Y3DTEXTURE *t, YDIR *dir, const char *name, int keyR, int keyG, int keyB)
{
    return s_Load(t, dir, name, 1, keyR, keyG, keyB);
}

// Writes an uncompressed 24-bit TGA header. The descriptor sets the row order and must match the
// caller's loop: 0x20 for top first, 0 for bottom first.
static void s_Header(uint8_t h[18], uint32_t w, uint32_t ht, uint8_t mapEntrySize, uint8_t descriptor)
{
    memset(h, 0, 18);
    h[2] = 2;
    h[7] = mapEntrySize;
    ybPutU16(h + 12, (uint16_t)w);
    ybPutU16(h + 14, (uint16_t)ht);
    h[16] = 24;
    h[17] = descriptor;
}

static uint32_t s_Load32(const uint8_t *at, uint32_t bytesPerPixel)
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < bytesPerPixel && i < 4; i++)
        v |= (uint32_t)at[i] << (8 * i);
    return v;
}

// A name ending in TGA gets a header and 24-bit pixels without alpha. Other names get level 0 as
// raw pixels in the texture's own format, with no header and without the padding between rows.
Y3DRESULT Y3D_TextureSave(Y3DTEXTURE *t, const char *path)
{
    void *pixels;
    int pitch;
    // Locking comes before fopen, so an unusable texture does not create or empty a file.
    if (!t || !t->surface || !Y3D_TextureLockWrite(t, 0, &pixels, &pitch))
        return Y3DERR_INVALIDTEXTURE;
    FILE *fp = path && *path ? fopen(plPathResolve(path).c_str(), "wb") : nullptr;
    if (!fp) {
        Y3D_TextureUnlock(t, 0);
        return Y3DERR_FILECREATE;
    }
    uint32_t bpp = t->pixelFormat.bytesPerPixel;
    int ok = 1;
    if (s_ExtIs(path, "TGA")) {
        uint8_t h[18];
        s_Header(h, t->width, t->height, 0, 0x20);
        ok = fwrite(h, 1, 18, fp) == 18;
        std::vector<uint8_t> row((size_t)t->width * 3);
        for (uint32_t y = 0; y < t->height && ok; y++) {
            const uint8_t *in = (const uint8_t *)pixels + (size_t)y * pitch;
            for (uint32_t x = 0; x < t->width; x++) {
                uint32_t r, g, b, a;
                Y3D_PixelUnpackRaw(&t->pixelFormat.channels, s_Load32(in + (size_t)x * bpp, bpp), &r, &g, &b, &a);
                row[x * 3] = (uint8_t)b;
                row[x * 3 + 1] = (uint8_t)g;
                row[x * 3 + 2] = (uint8_t)r;
            }
            ok = fwrite(row.data(), 1, row.size(), fp) == row.size();
        }
    } else {
        for (uint32_t y = 0; y < t->height && ok; y++)
            ok = fwrite((const uint8_t *)pixels + (size_t)y * pitch, bpp, t->width, fp) == t->width;
    }
    Y3D_TextureUnlock(t, 0);
    // Buffered data may be written out as late as the close, so a failure there counts as a failed
    // save.
    if (fclose(fp) != 0)
        ok = 0;
    return ok ? Y3D_OK : Y3DERR_FILECREATE;
}

// Gives 0 on success, -1 without a primary surface, -2 when the file cannot be created or written,
// and -3 when the picture cannot be read from the surface.
int Y3D_SaveScreenshot(const char *path, float gamma)
{
    if (!Y3D_Context.primary)
        return -1;
    // A window shows the back buffer blitted into its client area, and a windowed primary stands
    // for the whole desktop with no pixels of its own: the picture is read where it is drawn.
    plSurface_t *src = Y3D_Context.windowed && Y3D_Context.backBuffer ? Y3D_Context.backBuffer : Y3D_Context.primary;
    plSurfaceDesc_t desc;
    memset(&desc, 0, sizeof desc);
    if (plSurfaceLock(src, &desc) != PL_OK || !desc.pixels)
        return -3;
    FILE *fp = path && *path ? fopen(plPathResolve(path).c_str(), "wb") : nullptr;
    if (!fp) {
        plSurfaceUnlock(src);
        return -2;
    }
    // The channels come from the surface's own masks, since the screen need not share a texture's
    // format. The alpha mask is set to 0.
    Y3DCHANNELS ch;
    for (int i = 0; i < 3; i++)
        Y3D_ChannelFromMask(&ch.c[i], desc.format.mask[i]);
    Y3D_ChannelFromMask(&ch.c[3], 0);
    uint32_t bpp = (desc.format.bitCount + 7) / 8;
    int w = Y3D_Context.width, h = Y3D_Context.height;
    int x0 = 0, y0 = 0;
    // Reached for a windowed primary when there is no back buffer: the picture then starts at the
    // client area's corner, not at the surface's.
    if (src == Y3D_Context.primary && Y3D_Context.windowed) {
        x0 = Y3D_Context.clientX;
        y0 = Y3D_Context.clientY;
    }
    // Only the part of the picture that lies on the surface is read.
    if (x0 < 0 || y0 < 0 || w < 0 || h < 0 || (uint32_t)(x0 + w) > desc.width || (uint32_t)(y0 + h) > desc.height) {
        fclose(fp);
        plSurfaceUnlock(src);
        return -3;
    }
    uint8_t table[256];
    // A gamma of 0 or less leaves the colours unchanged. With gamma 2 the exponent is 0.5, so 64
    // becomes 128; the added 0.5 rounds to nearest and 255 is the cap.
    double e = gamma > 0 ? 1.0 / gamma : 1.0;
    for (int i = 0; i < 256; i++) {
        double v = pow(i / 255.0, e) * 255.0 + 0.5;
        table[i] = (uint8_t)(v > 255 ? 255 : (int)v);
    }
    uint8_t head[18];
    s_Header(head, (uint32_t)w, (uint32_t)h, 24, 0);
    int ok = fwrite(head, 1, 18, fp) == 18;
    std::vector<uint8_t> row((size_t)w * 3);
    const uint8_t *base = (const uint8_t *)desc.pixels + (size_t)y0 * desc.pitch + (size_t)x0 * bpp;
    // Runs from the bottom row up, because the header was written with descriptor 0.
    for (int y = h - 1; y >= 0 && ok; y--) {
        const uint8_t *in = base + (size_t)y * desc.pitch;
        for (int x = 0; x < w; x++) {
            uint32_t r, g, b, a;
            Y3D_PixelUnpackRaw(&ch, s_Load32(in + (size_t)x * bpp, bpp), &r, &g, &b, &a);
            // The mask keeps the index inside the 256 entries. Bytes go out blue first, as TGA
            // stores them.
            row[(size_t)x * 3] = table[b & 255];
            row[(size_t)x * 3 + 1] = table[g & 255];
            row[(size_t)x * 3 + 2] = table[r & 255];
        }
        ok = fwrite(row.data(), 1, row.size(), fp) == row.size();
    }
    plSurfaceUnlock(src);
    if (fclose(fp) != 0)
        ok = 0;
    return ok ? 0 : -2;
}
