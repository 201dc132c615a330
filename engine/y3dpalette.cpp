// Palettes and the 8-bit PCX reader and writer.
#include "engine/y3dpalette.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/kernel/plpath.h"
#include "runtime/ybyteorder.h"

// Reads and writes 8-bit run-length PCX pictures and keeps 256-entry palettes in two forms, packed
// device pixels and floats. Y3D_ReadPCX opens the file, leaves the decoding to Y3D_ReadPCXFile and
// closes it again whatever the result. Both directions use the same layout: a 128-byte header, the
// run-length rows, one marker byte and 768 palette bytes at the very end. Palettes and decoded
// pictures are heap blocks that the caller owns.
#define S_MAXSIDE 16384

Y3DPALETTE *Y3D_PaletteCreate(const Y3DCHANNELS *channels)
{
    if (!channels)
        return nullptr;
    // The zeroed block makes every entry 0 in both forms until it is set.
    Y3DPALETTE *p = (Y3DPALETTE *)calloc(1, sizeof(Y3DPALETTE));
    if (p)
        p->channels = *channels;
    return p;
}

void Y3D_PaletteFree(Y3DPALETTE *p)
{
    free(p);
}

void Y3D_PaletteSetEntry(Y3DPALETTE *p, int index, int r, int g, int b, int a)
{
    if (!p || index < 0 || index > 255)
        return;
    // Both forms are written together so that they describe the same colour. The floats are not
    // clamped: 255 gives 1.0, and only components in 0 to 255 stay within 0 to 1.
    p->device[index] = Y3D_PixelPack(&p->channels, (uint32_t)r, (uint32_t)g, (uint32_t)b, (uint32_t)a);
    p->colour[index][0] = r / 255.0f;
    p->colour[index][1] = g / 255.0f;
    p->colour[index][2] = b / 255.0f;
    p->colour[index][3] = a / 255.0f;
}

Y3DPALETTE *Y3D_PaletteCopy(const Y3DPALETTE *p)
{
    if (!p)
        return nullptr;
    Y3DPALETTE *c = (Y3DPALETTE *)malloc(sizeof(Y3DPALETTE));
    if (c)
        memcpy(c, p, sizeof *c);
    return c;
}

uint8_t *Y3D_ReadPCXFile(YDIRFILE *f, int *width, int *height, int *pitch, uint8_t *palette)
{
    if (!f || YDIR_FileSeek(f, 0, 2) != 0)
        return nullptr;
    long size = YDIR_FileTell(f);
    uint8_t head[128];
    // The header, one byte of data at least, the marker and the palette.
    if (size < 128 + 769 || YDIR_FileSeek(f, 0, 0) != 0 || YDIR_FileRead(head, 1, 128, f) != 128)
        return nullptr;
    // The header holds inclusive corners, hence the + 1: 0 to 319 is 320 pixels.
    int w = (int16_t)ybGetU16(head + 8) - (int16_t)ybGetU16(head + 4) + 1;
    int h = (int16_t)ybGetU16(head + 10) - (int16_t)ybGetU16(head + 6) + 1;
    int bpl = (int16_t)ybGetU16(head + 66);
    // A bpl of at least w is also above zero, so the row-end test in the decoder is sure to be met
    // and each row gets all its w columns.
    if (w <= 0 || h <= 0 || w > S_MAXSIDE || h > S_MAXSIDE || bpl < w)
        return nullptr;
    // Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8. The extra bytes keep the zero from
    // calloc.
    int p = (w + 3) & ~3;
    uint8_t *out = (uint8_t *)calloc((size_t)p * h, 1);
    if (!out)
        return nullptr;
    // Decoding stays within the data: the marker and palette at the end are no run bytes.
    long left = size - 769 - 128;
    uint8_t buf[4096];
    size_t have = 0, at = 0;
    // Hands out one byte, refilling buf when it is used up, and returns 0 once left is spent or a
    // read brings nothing.
    auto next = [&](int *v) -> int {
        if (at == have) {
            size_t want = left < (long)sizeof buf ? (size_t)left : sizeof buf;
            have = want ? YDIR_FileRead(buf, 1, want, f) : 0;
            at = 0;
            left -= (long)have;
            if (!have)
                return 0;
        }
        *v = buf[at++];
        return 1;
    };
    int x = 0, y = 0, ok = 1;
    while (y < h && ok) {
        int b, value, count = 1;
        ok = next(&b);
        value = b;
        if (ok && b >= 192) {
            count = b & 63;
            ok = next(&value);
        }
        // A run may continue into the next row, so x and y carry over between runs. The y < h test
        // stops a run that is longer than the picture, and bytes from w up to bpl are counted but
        // not stored.
        for (int i = 0; ok && i < count && y < h; i++) {
            if (x < w)
                out[(size_t)y * p + x] = (uint8_t)value;
            if (++x == bpl) {
                x = 0;
                y++;
            }
        }
    }
    if (ok && palette)
        ok = YDIR_FileSeek(f, size - 768, 0) == 0 && YDIR_FileRead(palette, 1, 768, f) == 768;
    if (!ok) {
        free(out);
        return nullptr;
    }
    *width = w;
    *height = h;
    *pitch = p;
    return out;
}

uint8_t *Y3D_ReadPCX(YDIR *dir, const char *name, int *width, int *height, int *pitch, uint8_t *palette)
{
    YDIRFILE *f = YDIR_FileOpen(dir, name, "rb");
    if (!f)
        return nullptr;
    uint8_t *out = Y3D_ReadPCXFile(f, width, height, pitch, palette);
    YDIR_FileClose(f);
    return out;
}

int Y3D_WritePCX(const char *path, const uint8_t *palette, const uint8_t *pixels, int width, int height, int pitch)
{
    if (!path || !*path || !palette || !pixels || width <= 0 || height <= 0 || width > 0xFFFF ||
        height > 0xFFFF || pitch < width)
        return 0;
    FILE *fp = fopen(plPathResolve(path).c_str(), "wb");
    if (!fp)
        return 0;
    uint8_t head[128];
    memset(head, 0, sizeof head);
    head[0] = 10;
    head[1] = 5;
    head[2] = 1;
    head[3] = 8;
    ybPutU16(head + 8, (uint16_t)(width - 1));
    ybPutU16(head + 10, (uint16_t)(height - 1));
    ybPutU16(head + 12, (uint16_t)width);
    ybPutU16(head + 14, (uint16_t)height);
    head[65] = 1;
    ybPutU16(head + 66, (uint16_t)width);
    ybPutU16(head + 70, (uint16_t)width);
    ybPutU16(head + 72, (uint16_t)height);
    int ok = fwrite(head, 1, 128, fp) == 128;
    std::vector<uint8_t> line;
    for (int y = 0; y < height && ok; y++) {
        const uint8_t *row = pixels + (size_t)y * pitch;
        line.clear();
        for (int x = 0; x < width;) {
            int run = 1;
            // Runs end at 62 and never cross a row. A row of 100 bytes of 7 becomes 254 7 230 7. A
            // lone 200 becomes 193 200, because a bare byte from 192 up would be read as a count.
            while (x + run < width && run < 62 && row[x + run] == row[x])
                run++;
            if (run > 1 || row[x] >= 192)
                line.push_back((uint8_t)(192 + run));
            line.push_back(row[x]);
            x += run;
        }
        ok = fwrite(line.data(), 1, line.size(), fp) == line.size();
    }
    uint8_t marker = 12;
    ok = ok && fwrite(&marker, 1, 1, fp) == 1 && fwrite(palette, 1, 768, fp) == 768;
    // Buffered bytes may reach the disk only here, so a failed close counts as a failed write.
    if (fclose(fp) != 0)
        ok = 0;
    return ok;
}
