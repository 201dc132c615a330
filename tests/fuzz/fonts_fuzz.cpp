// Fuzz target of the bitmap-font reader: any metrics file and glyph texture loaded as a font, which
// then measures, kerns and draws every character and a text of all of them. Built for libFuzzer
// with clang, and as a plain replay test in the normal build.
#include <cstdlib>
#include <cstring>

#include "engine/y3dfont.h"
#include "engine/y3dframe.h"
#include "runtime/ybyteorder.h"
#include "tools/gen/ytexgen.h"
#include "tests/fuzz/fonts_fuzz.h"
#include "tests/fuzz/fuzz_support.h"

int fuzzFontsOne(const uint8_t *data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    fzEngine();
    std::vector<std::string> parts = fzSplit(data, size, 2);
    parts.resize(2);
    YDIR *dir = YDIR_CreateMemory(2);
    YDIR_SetDiskFallThrough(dir, 0);
    YDIR_AddMemoryFile(dir, "fonts\\f.fnt", parts[0].data(), (uint32_t)parts[0].size());
    YDIR_AddMemoryFile(dir, "fonts\\f.tga", parts[1].data(), (uint32_t)parts[1].size());
    Y3DFONT *font = Y3D_FontLoad(dir, "f");
    if (font) {
        char all[256];
        for (int c = 1; c < 256; c++)
            all[c - 1] = (char)c;
        all[255] = 0;
        Y3D_BeginFrame(1, 1);
        // The text draws every glyph; drawn alone, every seventh (a spread of the table) is enough,
        // as the software device's raster work would otherwise be most of the run.
        for (int c = 0; c < 256; c++) {
            Y3D_FontKerning(font, (unsigned char)c, (unsigned char)(c * 7));
            if (c % 7 == 0)
                Y3D_FontDrawGlyph(font, c % 64, c / 8, 0.5f, (unsigned char)c);
        }
        Y3D_FontTextWidth(font, all);
        Y3D_FontDrawText(font, -30, 20, 0.5f, all);
        Y3D_FontGetHeight(font);
        Y3D_EndFrame(0);
        Y3D_FontFree(font);
    }
    if (dir->openCount != 0 || YDIR_Close(dir) != YDIR_OK)
        abort();
    return font != nullptr;
}

// Metrics file: 256 glyph records (left, right, width, height, then four texture coordinates), the
// line height, point size, antialias flag and pair count, then the pairs.
static std::string s_Metrics(uint32_t pairs, uint32_t claimed)
{
    std::string b;
    for (int c = 0; c < 256; c++) {
        ybAppendU32(b, (uint32_t)(c % 3 - 1));
        ybAppendU32(b, 2);
        ybAppendU32(b, (uint32_t)(c % 7 + 3));
        ybAppendU32(b, 9);
        ybAppendF32(b, c / 256.0f);
        ybAppendF32(b, 0.5f);
        ybAppendF32(b, c / 256.0f + 0.01f);
        ybAppendF32(b, 0.75f);
    }
    ybAppendU32(b, 9);
    ybAppendU32(b, 10);
    ybAppendU32(b, 1);
    ybAppendU32(b, claimed);
    for (uint32_t i = 0; i < pairs; i++) {
        ybAppendU32(b, (uint32_t)('T' + i) | (uint32_t)'o' << 16);
        ybAppendU32(b, (uint32_t)(-3 - (int)i));
    }
    return b;
}

std::vector<std::string> fuzzFontsSeeds(void)
{
    std::string tga = ytgTGA(ytgPattern(16, 16), 32, true);
    return {fzJoin({s_Metrics(3, 3), tga}), fzJoin({s_Metrics(0, 0), ytgTGA(ytgPattern(8, 4), 16, false)})};
}

FUZZ_ENTRY(fuzzFontsOne, fuzzFontsSeeds)
