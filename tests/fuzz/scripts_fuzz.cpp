// Fuzz target of the scene-script lexer and parser: any byte string as a script (and, after its
// first NUL byte, as the file it may include) parsed into a stage over a headless engine, the
// stage then advanced and freed; the same bytes also go through every lexer read on a string
// source. Built for libFuzzer with clang, and as a plain replay test in the normal build.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/content/y3dlexer.h"
#include "engine/content/y3dscript.h"
#include "engine/y3dcontext.h"
#include "engine/y3ddevice.h"
#include "engine/y3dpalette.h"
#include "tools/gen/ytexgen.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/scripts_fuzz.h"

static Y3DPIXELFORMAT *s_rgb, *s_rgba, *s_alphaTest;
static Y3DSTAGE *s_shared;
static std::string s_files[3];
static const char *const s_names[3] = {"a.ppm", "pool.ppm", "key.tga"};

void fuzzScriptsSetUp(void)
{
    static int done;
    if (done)
        return;
    done = 1;
    fzEngine();
    s_rgb = Y3D_PixelFormatFind(Y3D_PF_RGB, 5, 6, 5, 0);
    s_rgba = Y3D_PixelFormatFind(Y3D_PF_RGB, 8, 8, 8, 8);
    s_alphaTest = Y3D_PixelFormatFind(Y3D_PF_RGB, 5, 5, 5, 1);
    if (!s_rgb || !s_rgba || !s_alphaTest)
        abort();
    // The shared stage of the context: a texture and a palette that scripts may name.
    s_shared = Y3D_StageCreate(s_rgb, s_rgba, s_alphaTest);
    Y3DTEXTURE *t = Y3D_TextureCreate(s_rgb, 0);
    Y3D_TextureSetSize(t, 64, 64, 1);
    Y3D_StageAddTexture(s_shared, t, "white");
    Y3DPALETTE *p = Y3D_PaletteCreate(&s_rgb->channels);
    for (int i = 0; i < 256; i++)
        Y3D_PaletteSetEntry(p, i, i, 255 - i, i / 2, 255);
    Y3D_StageAddPalette(s_shared, p, "fire");
    s_files[0] = ytgPPM(ytgPattern(16, 8));
    s_files[1] = ytgPPM(ytgPattern(64, 64));
    s_files[2] = ytgTGA(ytgPattern(32, 32), 24, true);
}

// Every lexer read in turn over a string source, bounded so that reads that consume nothing
// cannot loop.
static void s_Lexer(const uint8_t *data, size_t size)
{
    std::string text((const char *)data, size < 511 ? size : 511);
    text = text.substr(0, strlen(text.c_str()));
    Y3DLEXER *lx = Y3D_LexerCreateString(text.c_str(), Y3D_ScriptKeywords);
    if (size && (data[0] & 1)) {
        Y3D_LexerSetIgnored(lx, " \t;");
        Y3D_LexerSetOrdinary(lx, "_-");
    }
    char buf[Y3D_SCRIPT_NAMESIZE];
    int32_t ints[3];
    float floats[4];
    uint32_t given[4];
    int ch;
    for (size_t i = 0; i < 4 * text.size() + 16; i++) {
        int code = 0;
        switch (i % 8) {
        case 0: code = Y3D_LexerGetToken(lx, buf, sizeof buf, 1); break;
        case 1: code = Y3D_LexerPeekToken(lx, buf, sizeof buf, 0); break;
        case 2: code = Y3D_LexerGetText(lx, buf, sizeof buf, Y3D_LEX_COMMA, 1, 1); break;
        case 3: code = Y3D_LexerGetIntList(lx, ints, given, 3); break;
        case 4: code = Y3D_LexerGetFloatList(lx, floats, given, 4); break;
        case 5: code = Y3D_LexerGetChar(lx, &ch); break;
        case 6: code = Y3D_LexerGetText(lx, buf, 4, Y3D_LEX_IGNORED, 0, 0); break;
        default: Y3D_LexerSkipLine(lx); break;
        }
        if (code == Y3D_LEX_END && Y3D_LexerGetToken(lx, nullptr, 0, 0) == Y3D_LEX_END)
            break;
    }
    Y3D_LexerFree(lx);
}

int fuzzScriptsOne(const uint8_t *data, size_t size)
{
    fuzzScriptsSetUp();
    if (size > 65536)
        return 0;
    // The script up to the first NUL byte, the include file after it, each in a buffer of its
    // exact size.
    const uint8_t *nul = (const uint8_t *)memchr(data, 0, size);
    size_t scriptLen = nul ? (size_t)(nul - data) : size;
    size_t incLen = nul ? size - scriptLen - 1 : 0;
    uint8_t *script = (uint8_t *)malloc(scriptLen ? scriptLen : 1);
    uint8_t *inc = (uint8_t *)malloc(incLen ? incLen : 1);
    if (scriptLen)
        memcpy(script, data, scriptLen);
    if (incLen)
        memcpy(inc, nul + 1, incLen);
    YDIR *dir = YDIR_CreateMemory(5);
    YDIR_AddMemoryFile(dir, "model.y3m", script, (uint32_t)scriptLen);
    YDIR_AddMemoryFile(dir, "inc.y3m", inc, (uint32_t)incLen);
    for (int i = 0; i < 3; i++)
        YDIR_AddMemoryFile(dir, s_names[i], (void *)s_files[i].data(), (uint32_t)s_files[i].size());
    YDIR_SetDiskFallThrough(dir, 0);   // random names never reach the disk
    char error[Y3D_SCRIPT_ERRORSIZE];
    Y3DSTAGE *stage = Y3D_ScriptParse(dir, "model.y3m", error, s_rgb, s_rgba, s_alphaTest, s_shared);
    int parsed = stage != nullptr;
    if (stage) {
        for (int i = 0; i < 4; i++)
            Y3D_StageUpdate(stage, nullptr, 0.37f * (float)i);
        Y3D_StageFree(stage);
    } else if (getenv("YARO_FUZZ_SHOW")) {
        fprintf(stderr, "%s\n", error);
    }
    if (strlen(error) >= Y3D_SCRIPT_ERRORSIZE) {
        abort();
    }
    if (dir->openCount != 0 || YDIR_Close(dir) != YDIR_OK)
        abort();   // a source or file left open
    free(script);
    free(inc);
    s_Lexer(data, size);
    return parsed;
}

#ifdef YARO_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzScriptsOne(data, size);
    return 0;
}
#endif
