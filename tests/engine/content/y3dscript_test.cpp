// Scene-script parser: a script with every block kind filling a stage, lookups through the shared
// stage, plain and animated values, and every error with its source and line (under LSan, each
// failing block also shows that what it made is freed).
#include "engine/content/y3dscript.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "engine/content/y3danimate.h"
#include "engine/y3dpalette.h"
#include "tests/engine/y3denginefixture.h"
#include "tools/gen/ytexgen.h"

// Runs small scene scripts through Y3D_ScriptParse and checks the stage that comes back, its
// animated values as time advances, or the exact error text. A test puts the files a script may
// name into a map, and parse() adds the script itself as model.y3m, builds a memory directory from
// the map and keeps the message in the fixture. Scripts that use shared names need makeShared()
// before parse(), because the shared stage is handed over with each call. A stage returned by
// parse() belongs to the test, which frees it, while the shared one lives until TearDown.
class ScriptTest : public EngineTest {
protected:
    // Passed to the parser in this order. A TEXTURE without a TYPE takes the 16-bit rgb format, a
    // PALETTE without one takes rgba, and RGBATEST selects the format with a single alpha bit.
    Y3DPIXELFORMAT *rgb = nullptr, *rgba = nullptr, *alphaTest = nullptr;
    // Stays null unless the test calls makeShared(); parse() and TearDown pass it on either way.
    Y3DSTAGE *shared = nullptr;
    // Kept between parse() calls of one test. Only model.y3m is replaced each time, so files added
    // once serve a whole table of cases.
    std::map<std::string, std::string> files;   // members of the directory
    // Message of the latest parse(), empty after a success.
    std::string error;

    void SetUp() override
    {
        open();
        rgb = Y3D_PixelFormatFind(Y3D_PF_RGB, 5, 6, 5, 0);
        rgba = Y3D_PixelFormatFind(Y3D_PF_RGB, 8, 8, 8, 8);
        alphaTest = Y3D_PixelFormatFind(Y3D_PF_RGB, 5, 5, 5, 1);
        ASSERT_TRUE(rgb && rgba && alphaTest);
        // The sizes matter to the tests: 16 x 8 tells width from height, and pool.ppm is 64 x 64
        // to match the SIZE of the water that refracts it.
        files["a.ppm"] = ytgPPM(ytgPattern(16, 8));
        files["key.tga"] = ytgTGA(ytgPattern(32, 32), 24, true);
        files["pool.ppm"] = ytgPPM(ytgPattern(64, 64));
        // Two bytes and no image behind them: the file is found but cannot be loaded, which gives
        // another error code than a file that is absent.
        files["odd.bmp"] = "BM";
    }
    void TearDown() override { Y3D_StageFree(shared); }

    // A shared stage like the context's: one texture and one palette.
    void makeShared()
    {
        shared = Y3D_StageCreate(rgb, rgba, alphaTest);
        Y3DTEXTURE *t = Y3D_TextureCreate(rgb, 0);
        ASSERT_EQ(Y3D_TextureSetSize(t, 64, 64, 1), 1);
        // One texture under two names. "flame" is also the name of a procedural texture in the
        // large script, so it shows which stage is searched first; "pool64" exists only here, so
        // finding it proves the fallback. Its 64 x 64 size also differs from the 128 x 128 a
        // PROCTEX has without SIZE, which the size mismatch case relies on.
        Y3D_StageAddTexture(shared, t, "flame");
        Y3D_StageAddTexture(shared, t, "pool64");
        Y3DPALETTE *p = Y3D_PaletteCreate(&rgb->channels);
        Y3D_StageAddPalette(shared, p, "sharedpal");
    }
    // Returns null when the script fails, with the reason in error. The caller frees a returned
    // stage.
    Y3DSTAGE *parse(const std::string &script, YDIR **keepDir = nullptr)
    {
        files["model.y3m"] = script;
        // The script must already be in the map here, because the directory is given as many slots
        // as the map has entries.
        YDIR *dir = YDIR_CreateMemory((int)files.size());
        for (auto &f : files)
            YDIR_AddMemoryFile(dir, f.first.c_str(), f.second.data(), (uint32_t)f.second.size());
        char text[Y3D_SCRIPT_ERRORSIZE];
        // Filled with a non-zero byte so that an empty message after a success shows that the
        // parser wrote the terminator itself, and not that the buffer happened to start with zero.
        memset(text, 'x', sizeof text);
        Y3DSTAGE *s = Y3D_ScriptParse(dir, "model.y3m", text, rgb, rgba, alphaTest, shared);
        error = text;
        EXPECT_EQ(dir->openCount, 0) << script;   // the lexer closed every source
        if (keepDir)
            *keepDir = dir;
        else
            EXPECT_EQ(YDIR_Close(dir), YDIR_OK);
        return s;
    }
    // A missing list counts as -1, so expecting 0 tells an empty list from none at all.
    static int count(Y3DLIST *l) { return l ? l->count : -1; }
};

// The order of the blocks matters, since a name must be defined before it is used: palettes come
// before the PROCTEX blocks, and both kinds of texture before the MATERIAL. The INCLUDE line ends
// in a carriage return and newline, which must not become part of the file name.
static const char *s_everyBlock =
    "/ every kind of block, with includes, comments and separators\n"
    "INCLUDE palettes.y3m\r\n"
    "TEXTURE stone-wall_1 { FILE a.ppm ; STAGE 1 }\n"
    "TEXTURE keyed { TYPE RGBATEST FILEKEY (255, 0, 255) key.tga MIPMAP }\n"
    "TEXTURE nothing { TYPE RGBA }\n"
    "TEXTURE pool { FILE pool.ppm }\n"
    "PROCTEX flame { PALETTE fire SIZE (32)\n"
    "  FIRE / a comment before the brace\n"
    "  { RISING TRUE RISEWRAP FALSE } }\n"
    "PROCTEX ripple { PALETTE fire SIZE (64, 64) WATER { TEXTURE pool } }\n"
    "MATERIAL rock {\n"
    "  TEXTURE stone-wall_1 TEXTURE flame TEXTURE pool64\n"
    "  TEXTURE2 keyed TEXTURE2 ripple\n"
    "  SLIDE (0.25, 0.5) (0.1, -0.2)\n"
    "  FRAME (0.5) FRAME2 (2)\n"
    "  DIFFUSE (1, 0.5)\n"
    "  SPECULAR { START 0 (0,0,0) LINEAR 1000 (1,1,1) HOLD 500 (1,0,0) }\n"
    "  SELFILLUM (0.1, 0.2, 0.3) SHINE (4) SHINESCALE (0.5) ALPHA (0.75)\n"
    "  TWOSIDED ENVMAP ALPHATEST NONBLOCK GLASS WIRE GLOSS\n"
    "}\n"
    "MATERIAL plain { }\n";

TEST_F(ScriptTest, ScriptWithEveryBlockKindFillsTheStage)
{
    makeShared();
    // The second palette ends at its brace without a newline, so the parser must go back to the
    // including script straight from the last character.
    files["palettes.y3m"] = "PALETTE fire {\n TYPE RGB\n INDEX 0 (0, 0, 0)\n INDEX 255 (255, 255, 0, 7) }\n"
                            "PALETTE gray { INDEX 1 (10, 20, 30) }";
    Y3DSTAGE *s = parse(s_everyBlock);
    ASSERT_NE(s, nullptr) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(s->rgb, rgb);
    EXPECT_EQ(s->rgba, rgba);
    EXPECT_EQ(s->alphaTest, alphaTest);
    EXPECT_EQ(count(s->palettes), 2);
    EXPECT_EQ(count(s->textures), 3);   // the block without a file adds nothing
    EXPECT_EQ(count(s->procTextures), 2);
    EXPECT_EQ(count(s->materials), 2);
    // Only SPECULAR is written with braces; values in plain parentheses are stored directly and
    // make no animation.
    EXPECT_EQ(count(s->animations), 1);
    EXPECT_EQ(count(s->objects), 0);
    EXPECT_EQ(count(s->particleSystems), 0);

    Y3DPALETTE *fire = (Y3DPALETTE *)Y3D_StageFindPalette(s, "fire");
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(fire->device[255], Y3D_PixelPack(&rgb->channels, 255, 255, 0, 7));
    Y3DPALETTE *gray = (Y3DPALETTE *)Y3D_StageFindPalette(s, "gray");
    // The fourth value is absent and counts as 255, unlike in material values, where an absent
    // item is 0.
    EXPECT_EQ(gray->device[1], Y3D_PixelPack(&rgba->channels, 10, 20, 30, 255));   // RGBA by default

    Y3DTEXTURE *stone = Y3D_StageFindTexture(s, "stone-wall_1");
    ASSERT_NE(stone, nullptr);
    EXPECT_EQ(stone->width, 16u);
    EXPECT_EQ(stone->height, 8u);
    EXPECT_EQ(stone->stage, 0u);   // STAGE after the FILE does not change the texture
    EXPECT_EQ(stone->pixelFormat.bitsPerPixel, 16u);
    Y3DTEXTURE *keyed = Y3D_StageFindTexture(s, "keyed");
    ASSERT_NE(keyed, nullptr);
    EXPECT_EQ(keyed->pixelFormat.channels.c[3].bits, 1u);
    EXPECT_EQ(keyed->levels, 5u);   // a full chain of mip levels for 32 x 32
    EXPECT_EQ(Y3D_StageFindTexture(s, "nothing"), nullptr);

    Y3DPROCTEX *flame = nullptr, *ripple = nullptr;
    Y3D_ListFindName(s->procTextures, "flame", nullptr, (void **)&flame);
    Y3D_ListFindName(s->procTextures, "ripple", nullptr, (void **)&ripple);
    ASSERT_TRUE(flame && ripple);
    EXPECT_EQ(flame->kind, Y3D_PTEX_FIRE);
    EXPECT_EQ(flame->width, 32);
    EXPECT_EQ(flame->height, 128);   // a missing item stays 128
    EXPECT_EQ(flame->palette, fire);
    EXPECT_EQ(flame->rising, 1);
    EXPECT_EQ(flame->riseWrap, 0);
    EXPECT_EQ(ripple->kind, Y3D_PTEX_WATER);
    EXPECT_EQ(ripple->width, 64);
    EXPECT_EQ(ripple->height, 64);
    // The water holds the very texture the stage owns, not a copy.
    EXPECT_EQ(ripple->source, Y3D_StageFindTexture(s, "pool"));
    Y3DMATERIAL *rock = Y3D_StageFindMaterial(s, "rock");
    ASSERT_NE(rock, nullptr);
    ASSERT_EQ(count(rock->frames), 3);
    // Repeated TEXTURE words collect in the frame list, and the material starts out showing the
    // first of them.
    EXPECT_EQ(rock->texture, stone);
    Y3DTEXTURE *second = nullptr, *third = nullptr;
    // The index counts from 0, so 1 is the second frame.
    Y3D_ListNth(rock->frames, nullptr, (void **)&second, 1);
    Y3D_ListNth(rock->frames, nullptr, (void **)&third, 2);
    EXPECT_EQ(second, flame->texture);   // the script's procedural texture before the shared "flame"
    EXPECT_EQ(third, Y3D_StageFindTexture(shared, "pool64"));
    EXPECT_EQ(count(rock->frames2), 2);
    EXPECT_EQ(rock->texture2, keyed);
    EXPECT_EQ(rock->slide, 1);
    // The first pair of SLIDE is the starting offset, the second the speed.
    EXPECT_FLOAT_EQ(rock->offset[0], 0.25f);
    EXPECT_FLOAT_EQ(rock->offset[1], 0.5f);
    EXPECT_FLOAT_EQ(rock->slideSpeed[0], 0.1f);
    EXPECT_FLOAT_EQ(rock->slideSpeed[1], -0.2f);
    EXPECT_FLOAT_EQ(rock->frameTime, 0.5f);
    EXPECT_FLOAT_EQ(rock->frameTime2, 2.0f);
    EXPECT_EQ(rock->diffuse[0], 1.0f);
    EXPECT_EQ(rock->diffuse[1], 0.5f);
    EXPECT_EQ(rock->diffuse[2], 0.0f);   // absent items are 0
    EXPECT_FLOAT_EQ(rock->selfIllum[2], 0.3f);
    EXPECT_EQ(rock->shine, 4.0f);
    EXPECT_EQ(rock->shineScale, 0.5f);
    EXPECT_EQ(rock->alpha, 0.75f);
    // Eight bits are set although the block has seven flag words, so the bits do not map one to
    // one onto those words. The empty block below gives 0.
    EXPECT_EQ(rock->flags, 0xff);
    Y3DMATERIAL *plain = Y3D_StageFindMaterial(s, "plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->texture, nullptr);
    EXPECT_EQ(plain->flags, 0);

    // The animated specular colour: black to white in 1 s, white held 0.5 s, then black again.
    EXPECT_EQ(rock->specular[0], 0.0f);
    // The last argument is the time passed since the previous update, in seconds, so the three
    // updates reach 0.5, 1.25 and 1.75 s of a cycle that lasts 1.5 s.
    Y3D_StageUpdate(s, nullptr, 0.5f);
    EXPECT_NEAR(rock->specular[1], 0.5f, 1e-5f);
    Y3D_StageUpdate(s, nullptr, 0.75f);
    EXPECT_NEAR(rock->specular[1], 1.0f, 1e-5f);
    // At 1.25 s the HOLD is running. Its own list is (1, 0, 0), so a blue of 1 shows that the
    // colour reached before it is held and not the one it names.
    EXPECT_NEAR(rock->specular[2], 1.0f, 1e-5f);
    Y3D_StageUpdate(s, nullptr, 0.5f);   // 1.75 s: 0.25 s into the next cycle
    // Had the cycle restarted from the HOLD's list, red would be 1 here; 0.25 shows that it
    // restarts from START's black.
    EXPECT_NEAR(rock->specular[0], 0.25f, 1e-5f);
    Y3D_StageFree(s);
}

TEST_F(ScriptTest, EmptyScriptsAndValueForms)
{
    // No text at all, a comment that ends with the file instead of a newline, and nothing but
    // separators: each gives an empty stage, not an error.
    for (const char *script : {"", "/ only a comment", "\n\n;;\t\n"}) {
        Y3DSTAGE *s = parse(script);
        ASSERT_NE(s, nullptr) << error;
        EXPECT_EQ(count(s->textures) + count(s->materials) + count(s->palettes) + count(s->procTextures), 0);
        EXPECT_EQ(s->rgb, rgb);
        Y3D_StageFree(s);
    }
    // In the START case the cycle is 1 s long: it begins at 0.4, and 0.75 s later stands at 1.15,
    // which wraps to 0.15. In the last case the LINEAR of no time still passes its 5 on, HOLD
    // shows that 5 for 0.5 s and passes on 0.5, and at 0.75 s the final LINEAR is halfway from 0.5
    // to 1, which is 0.75.
    struct Case {
        const char *value;
        float expected[3];   // after a reset at 0 and after 0.75 s more
        float later[3];
        // Braces make an animation even when no segment stands between them.
        int animations;
    } cases[] = {
        {"(1, 0.5)", {1, 0.5f, 0}, {1, 0.5f, 0}, 0},
        {"(,,-2)", {0, 0, -2}, {0, 0, -2}, 0},
        {"{ }", {1, 1, 1}, {1, 1, 1}, 1},   // no segment: the fields keep their defaults
        // START 400 begins 0.4 s into the cycle.
        {"{ START 400 (0) LINEAR 1000 (1) }", {0.4f, 0, 0}, {0.15f, 0, 0}, 1},
        // Segments of no time are dropped; HOLD keeps "from" and hands its list on.
        {"{ LINEAR 0 (5) HOLD 500 (0.5) LINEAR 500 (1) }", {5, 0, 0}, {0.75f, 0, 0}, 1},
    };
    for (const Case &c : cases) {
        Y3DSTAGE *s = parse(std::string("MATERIAL m { DIFFUSE ") + c.value + " }");
        ASSERT_NE(s, nullptr) << c.value << ": " << error;
        EXPECT_EQ(count(s->animations), c.animations) << c.value;
        Y3DMATERIAL *m = Y3D_StageFindMaterial(s, "m");
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(m->diffuse[i], c.expected[i], 1e-5f) << c.value << " " << i;
        // A single step of 0.75 s, so a cycle has to wrap correctly within one update.
        Y3D_StageUpdate(s, nullptr, 0.75f);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(m->diffuse[i], c.later[i], 1e-5f) << c.value << " later " << i;
        Y3D_StageFree(s);
    }
}

TEST_F(ScriptTest, ErrorsNameTheSourceAndLine)
{
    makeShared();
    files["inc.y3m"] = "TEXTURE t { FILE a.ppm }\noops\n";
    // The first include of this file succeeds and the nested one is refused, so the error names
    // self.y3m and not model.y3m.
    files["self.y3m"] = "INCLUDE self.y3m\n";
    files["pal.y3m"] = "PALETTE pal { INDEX 0 (1, 2, 3) }\n";
    // Not in the memory directory, so a plain INCLUDE of it falls through to the disk, while its
    // full path and a path with ".." are refused. The a.ppm it names still comes from memory.
    dir.write("disk.y3m", "TEXTURE t { FILE a.ppm }");   // on the disk below the program folder
    // A valid image, so the failure of its full path comes from the path and not from the
    // contents.
    dir.write("x.ppm", files["a.ppm"]);
    struct Case {
        // Strings rather than literals, because some scripts and messages contain the path of the
        // test folder, known only at run time.
        std::string script, error;
    } cases[] = {
        {"\n\n  }", "model.y3m (line 3): missing block beginning"},
        {"{", "model.y3m (line 1): missing block descriptor"},
        {"/ x\nBOGUS", "model.y3m (line 2): unknown keyword 'BOGUS'"},
        {"FIRE", "model.y3m (line 1): syntax error"},
        {"KEY", "model.y3m (line 1): syntax error"},
        {"(", "model.y3m (line 1): syntax error"},
        // Includes: a missing one, the last word, errors inside them, nesting and paths.
        {"INCLUDE missing.y3m", "model.y3m (line 1): unable to include 'missing.y3m'"},
        {"\nINCLUDE", "model.y3m (line 2): unable to include ''"},
        {"INCLUDE inc.y3m\nTEXTURE u { FILE a.ppm }", "inc.y3m (line 2): unknown keyword 'oops'"},
        {"INCLUDE self.y3m", "self.y3m (line 1): unable to include 'self.y3m'"},
        {"INCLUDE disk.y3m\nsecond", "model.y3m (line 2): unknown keyword 'second'"},
        {"INCLUDE " + dir.file("disk.y3m"), "model.y3m (line 1): unable to include '" + dir.file("disk.y3m") + "'"},
        {"INCLUDE ../disk.y3m", "model.y3m (line 1): unable to include '../disk.y3m'"},
        // Block headers.
        {"TEXTURE t", "model.y3m (line 1): unexpected end of file"},
        {"TEXTURE t FILE {", "model.y3m (line 1): syntax error"},
        {"MATERIAL m { TEXTURE2 flame\n", "model.y3m (line 2): unexpected end of file"},
        {"MATERIAL m { nonsense }", "model.y3m (line 1): unknown keyword 'nonsense'"},
        // TEXTURE.
        {"TEXTURE t { FILE none.ppm }", "model.y3m (line 1): error loading texture 'none.ppm' (18)"},
        {"TEXTURE t { FILE a.ppm FILE odd.bmp }", "model.y3m (line 1): error loading texture 'odd.bmp' (19)"},
        {"TEXTURE t { FILE " + dir.file("x.ppm") + " }", "model.y3m (line 1): error loading texture '" + dir.file("x.ppm") + "' (18)"},
        {"TEXTURE t { FILEKEY 1 a.ppm }", "model.y3m (line 1): missing colorkey values"},
        {"TEXTURE t { TYPE RGBZ FILE a.ppm }", "model.y3m (line 1): syntax error"},
        {"TEXTURE t { FILE a.ppm DIFFUSE (1) }", "model.y3m (line 1): syntax error"},
        // PALETTE: index range, lists, a failure after the palette was made.
        {"PALETTE p { INDEX 256 (1, 2, 3) }", "model.y3m (line 1): illegal index"},
        {"PALETTE p { INDEX -1 (1, 2, 3) }", "model.y3m (line 1): illegal index"},
        {"PALETTE p { INDEX 3 (1, 2, 3)\n INDEX 4 1, 2 }", "model.y3m (line 2): missing color values"},
        {"PALETTE p { INDEX 3 (1, 2, 3, 4, 5) }", "model.y3m (line 1): missing color values"},
        {"PALETTE p { INDEX 3 (1, 2, 3) TYPE ON }", "model.y3m (line 1): syntax error"},
        // PROCTEX.
        {"PROCTEX p { SIZE (100, 64) }", "model.y3m (line 1): illegal width"},
        {"PROCTEX p { SIZE (64, 512) }", "model.y3m (line 1): illegal height"},
        {"PROCTEX p { SIZE 64 }", "model.y3m (line 1): missing size values"},
        {"PROCTEX p { FIRE { } }", "model.y3m (line 1): PTexFire create failure"},
        {"PROCTEX p { WATER { } }", "model.y3m (line 1): PTexWater create failure"},
        {"PROCTEX p { PALETTE nope }", "model.y3m (line 1): palette not defined"},
        {"PROCTEX p { PALETTE sharedpal TYPE RGBA WATER { } }", "model.y3m (line 1): PTexWater create failure"},
        {"PROCTEX p { PALETTE sharedpal FIRE { }\n WATER { } }", "model.y3m (line 2): redefinition attempted"},
        {"PROCTEX p { PALETTE sharedpal FIRE x { } }", "model.y3m (line 1): syntax error"},
        {"PROCTEX p { PALETTE sharedpal FIRE { RISING MAYBE } }", "model.y3m (line 1): syntax error"},
        {"PROCTEX p { PALETTE sharedpal FIRE { TEXTURE flame } }", "model.y3m (line 1): syntax error"},
        {"PROCTEX p { PALETTE sharedpal FIRE { RISING TRUE }", "model.y3m (line 1): unexpected end of file"},
        {"PROCTEX p { PALETTE sharedpal WATER { TEXTURE pool64 } }", "model.y3m (line 1): texture size mismatch"},
        {"PROCTEX p { PALETTE sharedpal WATER { TEXTURE none } }", "model.y3m (line 1): texture not defined"},
        {"PROCTEX p { PALETTE sharedpal WATER { RISING TRUE } }", "model.y3m (line 1): syntax error"},
        {"INCLUDE pal.y3m\nPROCTEX p { PALETTE pal FIRE { } SIZE (4, 4) TYPE X }", "model.y3m (line 2): syntax error"},
        // MATERIAL: names resolve when read, values and animated values.
        {"MATERIAL m {\n TEXTURE later }\nTEXTURE later { FILE a.ppm }", "model.y3m (line 2): texture not defined"},
        {"MATERIAL m { DIFFUSE 1 }", "model.y3m (line 1): bad parameter list"},
        {"MATERIAL m { DIFFUSE (1, 2, 3, 4) }", "model.y3m (line 1): bad parameter list"},
        {"MATERIAL m { SLIDE (0, 0) }", "model.y3m (line 1): bad parameter list"},
        {"MATERIAL m { SLIDE }", "model.y3m (line 1): bad parameter list"},
        {"MATERIAL m { ALPHA { LINEAR 100 (1) RATE 5 } }", "model.y3m (line 1): syntax error"},
        {"MATERIAL m { ALPHA { LINEAR 100 (x) } }", "model.y3m (line 1): bad parameter list"},
        {"MATERIAL m { ALPHA { LINEAR 100 (1)\n / note\n huh } }", "model.y3m (line 3): unknown keyword 'huh'"},
        {"MATERIAL m { ALPHA { START 0 (1) LINEAR 100 (0)", "model.y3m (line 1): unexpected end of file"},
        {"MATERIAL m { ALPHA { START 0 (1) LINEAR 100 (0) } DIFFUSE { HOLD 5 (1,2,3) ( } }", "model.y3m (line 1): syntax error"},
    };
    for (const Case &c : cases) {
        Y3DSTAGE *s = parse(c.script);
        // Expected, not asserted, so one wrong case does not hide the ones after it.
        EXPECT_EQ(s, nullptr) << c.script;
        EXPECT_EQ(error, c.error) << c.script;
        // Does its work only when a script that should fail was accepted.
        Y3D_StageFree(s);
    }
}

TEST_F(ScriptTest, OpenFailuresAndDownloadedDirectories)
{
    char text[Y3D_SCRIPT_ERRORSIZE];
    EXPECT_EQ(Y3D_ScriptParse(nullptr, "absent.y3m", text, rgb, rgba, alphaTest, nullptr), nullptr);
    EXPECT_STREQ(text, "Unable to open file 'absent.y3m'");
    dir.write("disk.y3m", "TEXTURE t { FILE a.ppm }");
    dir.write("a.ppm", files["a.ppm"]);
    // This file exists, so the refusal below is about the full path; the message is the same as
    // for an absent file.
    const std::string outside = dir.file("disk.y3m");
    EXPECT_EQ(Y3D_ScriptParse(nullptr, outside.c_str(), text, rgb, rgba, alphaTest, nullptr), nullptr);
    EXPECT_EQ(std::string(text), "Unable to open file '" + outside + "'");
    // A null name is an open failure too and is printed as an empty name.
    EXPECT_EQ(Y3D_ScriptParse(nullptr, nullptr, text, rgb, rgba, alphaTest, nullptr), nullptr);
    EXPECT_STREQ(text, "Unable to open file ''");

    // Without a directory the script and its files come from the disk.
    Y3DSTAGE *s = Y3D_ScriptParse(nullptr, "disk.y3m", text, rgb, rgba, alphaTest, nullptr);
    ASSERT_NE(s, nullptr) << text;
    // Finding the texture shows that a.ppm was read from the disk as well, not just the script.
    EXPECT_NE(Y3D_StageFindTexture(s, "t"), nullptr);
    Y3D_StageFree(s);

    // A directory of downloaded content reaches no disk file, for includes and textures alike.
    files.erase("a.ppm");
    YDIR *d = nullptr;
    std::string script = "INCLUDE disk.y3m";
    files["model.y3m"] = script;
    // More slots than there are files, which is allowed.
    d = YDIR_CreateMemory(8);
    for (auto &f : files)
        YDIR_AddMemoryFile(d, f.first.c_str(), f.second.data(), (uint32_t)f.second.size());
    // disk.y3m and a.ppm are still on the disk and would be found by default, so the two failures
    // below come from this switch alone.
    YDIR_SetDiskFallThrough(d, 0);
    EXPECT_EQ(Y3D_ScriptParse(d, "model.y3m", text, rgb, rgba, alphaTest, nullptr), nullptr);
    EXPECT_STREQ(text, "model.y3m (line 1): unable to include 'disk.y3m'");
    EXPECT_EQ(YDIR_Close(d), YDIR_OK);
    // A script without an INCLUDE, so that parsing gets as far as loading the texture.
    std::string texScript = "TEXTURE t { FILE a.ppm }";
    d = YDIR_CreateMemory(1);
    YDIR_AddMemoryFile(d, "model.y3m", texScript.data(), (uint32_t)texScript.size());
    YDIR_SetDiskFallThrough(d, 0);
    EXPECT_EQ(Y3D_ScriptParse(d, "model.y3m", text, rgb, rgba, alphaTest, nullptr), nullptr);
    // The same code as for a file that exists nowhere: the script cannot tell that the disk has
    // one.
    EXPECT_STREQ(text, "model.y3m (line 1): error loading texture 'a.ppm' (18)");
    EXPECT_EQ(YDIR_Close(d), YDIR_OK);
}
