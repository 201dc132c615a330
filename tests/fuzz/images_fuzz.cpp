// Fuzz target of the texture and picture readers: any byte string read as a PPM, TGA, PCX or MIP
// texture (with and without a colour key), through the PCX palette reader, as an engine image
// file, or as a BMP, GIF or JPEG through the image adapter; every picture that comes back is read
// whole. Built for libFuzzer with clang, and as a plain replay test in the normal build.
#include <cstdlib>
#include <cstring>

#include "engine/y3dpalette.h"
#include "engine/y3dtexfile.h"
#include "engine/ygimage.h"
#include "tests/fixtures/yimggen.h"
#include "tools/gen/ytexgen.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/images_fuzz.h"

static volatile uint8_t s_sink;

static void s_Touch(const uint8_t *p, size_t n)
{
    uint8_t sum = 0;
    for (size_t i = 0; i < n; i++)
        sum = (uint8_t)(sum + p[i]);
    s_sink = sum;
}

// Reads every pixel and mip level of every frame, so a picture smaller than its size shows up.
static void s_TouchImage(const ygImage *im)
{
    for (; im; im = im->next) {
        size_t bpp = im->format == 2 ? 4 : 2;
        s_Touch(im->pixels, (size_t)im->width * im->height * bpp);
        for (int l = 0; l < 8; l++)
            if (im->mips[l])
                s_Touch(im->mips[l], (size_t)(128 >> l) * (128 >> l) * bpp);
    }
}

static int s_Texture(const char *name, const std::string &file, int keyed)
{
    YDIR *dir = YDIR_CreateMemory(1);
    YDIR_SetDiskFallThrough(dir, 0);
    YDIR_AddMemoryFile(dir, name, (void *)file.data(), (uint32_t)file.size());
    Y3DTEXTURE *t = Y3D_TextureCreate(fzFormat(), 0);
    Y3DRESULT rc = keyed ? Y3D_TextureLoadKeyed(t, dir, name, 255, 0, 255) : Y3D_TextureLoad(t, dir, name);
    Y3D_TextureFree(t);
    if (dir->openCount != 0 || YDIR_Close(dir) != YDIR_OK)
        abort();   // the loader left its file open
    return rc == Y3D_OK;
}

static int s_Palette(const std::string &file)
{
    YDIR *dir = YDIR_CreateMemory(1);
    YDIR_SetDiskFallThrough(dir, 0);
    YDIR_AddMemoryFile(dir, "p.pcx", (void *)file.data(), (uint32_t)file.size());
    int w = 0, h = 0, pitch = 0;
    uint8_t palette[768];
    uint8_t *pixels = Y3D_ReadPCX(dir, "p.pcx", &w, &h, &pitch, palette);
    if (pixels) {
        if (w <= 0 || h <= 0 || pitch < w)
            abort();   // pixels given with a size that cannot hold them
        s_Touch(pixels, (size_t)pitch * h);
        s_Touch(palette, sizeof palette);
        free(pixels);
    }
    YDIR_Close(dir);
    return pixels != nullptr;
}

static int s_Picture(const char *name, const std::string &file)
{
    fzWriteFile(name, file);
    ygImage *im = ygReadImage(name, yfFileIOOpen(name, YF_MODE_READ));
    s_TouchImage(im);
    ygImageFree(im);
    return im != nullptr;
}

int fuzzImagesOne(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    fzEngine();
    uint8_t mode = data[0];
    std::string file((const char *)data + 1, size - 1);
    int keyed = mode >> 3 & 1;
    switch (mode & 7) {
    case 0: return s_Texture("f.ppm", file, keyed);
    case 1: return s_Texture("f.tga", file, keyed);
    case 2: return s_Texture("f.pcx", file, keyed);
    case 3: return s_Texture("f.mip", file, keyed);
    case 4: return s_Palette(file);
    case 5: return s_Picture("f.yif", file);
    case 6: return s_Picture(mode & 8 ? "f.gif" : "f.bmp", file);   // the name picks no decoder
    default: return s_Texture("k.tga", file, 1);
    }
}

static std::string s_With(uint8_t mode, const std::string &file)
{
    return std::string(1, (char)mode) + file;
}

std::vector<std::string> fuzzImagesSeeds(void)
{
    ytgPicture_t p = ytgPattern(8, 6);
    std::vector<uint8_t> palette(768), indices(8 * 6);
    for (size_t i = 0; i < palette.size(); i++)
        palette[i] = (uint8_t)(i * 7);
    for (size_t i = 0; i < indices.size(); i++)
        indices[i] = (uint8_t)(i * 5);
    ytgYifFrame_t big, small;
    big.width = big.height = 16;
    big.pixels.assign(16 * 16 * 4, 9);
    big.mips[3].assign(16 * 16 * 4, 7);   // level 16
    big.mips[7].assign(4, 1);             // level 1
    small.width = 4;
    small.height = 3;
    small.format = 1;
    small.pixels.assign(4 * 3 * 2, 3);
    std::vector<yigRgb_t> colours = {{0, 0, 0}, {255, 0, 255}, {10, 200, 30}, {90, 90, 90}};
    yigGifFrame_t g1 = {4, 2, {0, 1, 2, 3, 3, 2, 1, 0}, 10, -1}, g2 = {4, 2, {1, 1, 2, 2, 0, 0, 3, 3}, 5, 1};
    std::vector<yigRgb_t> px(6);
    for (int i = 0; i < 6; i++)
        px[i] = {(uint8_t)(i * 40), (uint8_t)(255 - i * 40), (uint8_t)i};
    return {
        s_With(0, ytgPPM(p)),
        s_With(8, ytgPPM(p, "P6\n# a comment\n8 6\n255\n")),
        s_With(1, ytgTGA(p, 15, false)),
        s_With(1, ytgTGA(p, 16, true)),
        s_With(9, ytgTGA(p, 24, false)),
        s_With(7, ytgTGA(p, 32, true)),
        s_With(2, ytgPCX(indices, 8, 6, 8, palette)),
        s_With(10, ytgPCX(indices, 7, 6, 8, palette)),
        s_With(4, ytgPCX(indices, 8, 6, 8, palette)),
        s_With(3, ytgMIP(ytgPattern(8, 8), 4, false)),
        s_With(11, ytgMIP(ytgPattern(16, 16), 3, true)),
        s_With(5, ytgYIF({big, small}, 0.25f, true)),
        s_With(5, ytgYIF({small}, 0, false)),
        s_With(6, yigBMP24(3, 2, px)),
        s_With(14, yigGIF(4, 2, colours, {g1, g2})),
        s_With(6, yigJPEG()),
    };
}

FUZZ_ENTRY(fuzzImagesOne, fuzzImagesSeeds)
