// Scene-script parser: the top level with its includes and the TEXTURE, PALETTE, PROCTEX and
// MATERIAL blocks, value lists and animated values.
#include "engine/content/y3dscript.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "engine/content/y3danimate.h"
#include "engine/content/y3dscriptblocks.h"
#include "engine/y3dtexfile.h"

// Pairs each script word with the token code the lexer returns for it, so these numbers must agree
// with the Y3D_KW_ constants that the parsers compare against. A word that is not listed arrives
// as Y3D_LEX_WORD and ends the parse as an unknown keyword. The entry with Y3D_KEYWORD_END has to
// stay last.
const Y3DKEYWORD Y3D_ScriptKeywords[] = {
    {"INCLUDE", 1}, {"TRUE", 2}, {"FALSE", 3}, {"ON", 4}, {"OFF", 5}, {"STAGE", 6},
    {"PALETTE", 10}, {"TEXTURE", 11}, {"PROCTEX", 12}, {"MATERIAL", 13}, {"OBJECT", 14},
    {"TEXTURE2", 15}, {"PARTSYS", 16},
    {"TYPE", 20}, {"RGB", 21}, {"RGBA", 22}, {"RGBATEST", 23}, {"FILE", 24}, {"FILEKEY", 25},
    {"KEY", 26}, {"MIPMAP", 27}, {"INDEX", 28}, {"SIZE", 29},
    {"SLIDE", 30}, {"FRAME", 31}, {"DIFFUSE", 32}, {"SPECULAR", 33}, {"SHINESCALE", 34},
    {"SHINE", 35}, {"ALPHA", 36}, {"SELFILLUM", 37}, {"TWOSIDED", 38}, {"ENVMAP", 39},
    {"ALPHATEST", 40}, {"NONBLOCK", 41}, {"GLASS", 42}, {"FRAME2", 43}, {"WIRE", 44}, {"GLOSS", 45},
    {"START", 50}, {"LINEAR", 51}, {"HOLD", 52}, {"RATE", 53},
    {"FIRE", 60}, {"WATER", 61}, {"SPARK", 62}, {"DROP", 63}, {"RISING", 70}, {"RISEWRAP", 71},
    {"ANIMATE", 80}, {"HEADING", 81}, {"PITCH", 82}, {"X_OFFSET", 83}, {"Y_OFFSET", 84},
    {"Z_OFFSET", 85}, {"VALUE", 86}, {"PARAMS", 90}, {"CLASS", 91}, {"DEFAULT", 92}, {"DOOR", 93},
    {"EMITTER", 110}, {"PARTICLES", 111}, {"POSITION", 112}, {"VELOCITY", 113}, {"VARIANCE", 114},
    {"DAMPEN", 115}, {"LIFE", 116}, {"DECAY", 117}, {"GROWTH", 119}, {"SHAPE", 120}, {"COLOR", 121},
    {"FADE", 122}, {"RANDLIFE", 123}, {"RANDDECAY", 124}, {"AUTOSIZE", 125}, {"PANEL", 126},
    {"MOVIE", 127}, {"IMAGE", 128}, {"FRAMERATE", 129}, {"POINT", 130}, {"LINE", 131},
    {"RANDIMAGE", 132}, {"PALMODE", 133}, {"PALSTART", 134}, {"PALEND", 135}, {"PALRATE", 136},
    {"GENRANDOM", 137}, {"GENCYCLE", 138}, {"CYCLE", 139}, {"2x2", 140}, {"4x4", 141}, {"8x8", 142},
    {"16x16", 143}, {"INVLINEAR", 150}, {"INVCYCLE", 151}, {"BURST", 152}, {"CONSTANT", 153},
    {"STREAM", 154}, {"MODULATE", 155}, {"ADD", 156}, {"BLEND", 157}, {"ALPHAADD", 158},
    {"DECAL", 159}, {"EMITSHAPE", 160}, {"PLANE", 162}, {"SPHERE", 163}, {"TUBE", 164},
    {"SPINNER", 165}, {"XFORM", 166}, {"MATRIX", 167}, {"ATTRACTOR", 170}, {"FORCE", 171},
    {"BOUNCER", 172}, {"KILLER", 173}, {"DIRECTION", 174}, {"STRENGTH", 175}, {"RANGE", 176},
    {"", Y3D_KEYWORD_END},
};

// The parse's shared stage and name buffers; parses run on the main thread and never overlap.
static Y3DSTAGE *s_shared;
// Holds the name of the open top-level block. It has its own buffer because the name is needed
// again at "}", after the body has overwritten both s_text and s_name.
static char s_id[Y3D_SCRIPT_IDSIZE];
// The latest token. Y3D_ScriptBlockOpen and the body loops overwrite it, so nothing in it outlasts
// the next read.
static char s_text[Y3D_SCRIPT_IDSIZE];
// The latest plain word read through s_Word, such as a file, texture or palette name or a number
// still in text form.
static char s_name[Y3D_SCRIPT_NAMESIZE];

// The common error exit: writes "source (line n): message", then frees the stage and the lexer and
// returns null, so that callers can return its result directly. After this call neither pointer
// may be used. Objects not yet added to the stage are unknown to it and must be freed by the
// caller.
Y3DSTAGE *Y3D_ScriptFail(Y3DLEXER *lexer, Y3DSTAGE *stage, char *errorText, const char *format, ...)
{
    if (errorText) {
        // The source name and line come from the lexer, so the message has to be built before the
        // lexer is freed below.
        const char *source = Y3D_LexerSourceName(lexer);
        int n = snprintf(errorText, Y3D_SCRIPT_ERRORSIZE, "%s (line %d): ", source ? source : "",
                         Y3D_LexerLine(lexer));
        // snprintf returns the length the prefix needed. A value at or above the buffer size means
        // the prefix was already cut and leaves no room for the message; a negative one is a
        // formatting error.
        if (n >= 0 && n < Y3D_SCRIPT_ERRORSIZE) {
            va_list ap;
            va_start(ap, format);
            vsnprintf(errorText + n, (size_t)(Y3D_SCRIPT_ERRORSIZE - n), format, ap);
            va_end(ap);
        }
    }
    Y3D_StageFree(stage);
    Y3D_LexerFree(lexer);
    // Only the pointer is dropped; the shared stage itself is not freed here.
    s_shared = nullptr;
    return nullptr;
}

// The stage being parsed is searched first, so a texture defined there hides a shared one of the
// same name.
Y3DTEXTURE *Y3D_ScriptFindTexture(Y3DSTAGE *stage, const char *name)
{
    Y3DTEXTURE *t = Y3D_StageFindTexture(stage, name);
    return t ? t : Y3D_StageFindTexture(s_shared, name);
}

Y3DPALETTE *Y3D_ScriptFindPalette(Y3DSTAGE *stage, const char *name)
{
    void *p = Y3D_StageFindPalette(stage, name);
    return (Y3DPALETTE *)(p ? p : Y3D_StageFindPalette(s_shared, name));
}

// Returns 1 once "{" has been read, with slash comments allowed before it. Any other token, even a
// valid keyword, fails the parse and returns 0 with the stage and the lexer already freed.
int Y3D_ScriptBlockOpen(Y3DLEXER *lexer, Y3DSTAGE *stage, char *errorText)
{
    for (;;) {
        int code = Y3D_LexerGetToken(lexer, s_text, sizeof s_text, 0);
        if (code == Y3D_LEX_LBRACE)
            return 1;
        if (code == Y3D_LEX_SLASH) {
            Y3D_LexerSkipLine(lexer);
            continue;
        }
        Y3D_ScriptFail(lexer, stage, errorText, code == Y3D_LEX_END ? "unexpected end of file" : "syntax error");
        return 0;
    }
}

const char *Y3D_ScriptWord(Y3DLEXER *lexer, char *out, int size)
{
    Y3D_LexerGetText(lexer, out, size, Y3D_LEX_IGNORED, 1, 0);
    return out;
}

// Reads a decimal number held to the 32-bit range: "3000000000" gives 2147483647. A word that does
// not start with a number gives 0, and only given tells that apart from a written 0.
int32_t Y3D_ScriptInt(const char *word, int *given)
{
    char *end = nullptr;
    long v = strtol(word, &end, 10);
    if (given)
        *given = end != word;
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

// Returns 0 after the error exit has run, so a caller that sees 0 must return without touching the
// stage or the lexer.
int Y3D_ScriptFloatList(Y3DLEXER *lexer, Y3DSTAGE *stage, char *errorText, float *values, int n)
{
    if (Y3D_LexerGetFloatList(lexer, values, nullptr, n) == Y3D_LEX_LISTDONE)
        return 1;
    Y3D_ScriptFail(lexer, stage, errorText, "bad parameter list");
    return 0;
}

// Returns the position of the next token in ids, not its code, which lets callers use the order of
// their list as the value. Returns -1 after a failure that has freed the stage and the lexer.
int Y3D_ScriptChoice(Y3DLEXER *lexer, Y3DSTAGE *stage, char *text, char *errorText, const int *ids, int count)
{
    int code = Y3D_LexerGetToken(lexer, text, Y3D_SCRIPT_IDSIZE, 0);
    for (int i = 0; i < count; i++)
        if (ids[i] == code)
            return i;
    Y3D_ScriptFail(lexer, stage, errorText, "syntax error");
    return -1;
}

// Fetches the next token inside a block, skipping slash comments. 1 means code is for the caller
// to handle. 0 means the block is over: with Y3D_LEX_RBRACE it closed normally, with any other
// code the parse has failed and the stage and the lexer are gone. Callers must therefore test code
// before using the stage.
int Y3D_ScriptBodyToken(Y3DLEXER *lexer, Y3DSTAGE *stage, char *text, char *errorText, int *code)
{
    for (;;) {
        *code = Y3D_LexerGetToken(lexer, text, Y3D_SCRIPT_IDSIZE, 0);
        switch (*code) {
        case Y3D_LEX_SLASH:
            Y3D_LexerSkipLine(lexer);
            continue;
        case Y3D_LEX_RBRACE:
            return 0;
        // The end of an included file counts too, so a block has to close in the file that opened
        // it.
        case Y3D_LEX_END:
            Y3D_ScriptFail(lexer, stage, errorText, "unexpected end of file");
            return 0;
        // The message needs the word itself, so it is written here. The code then becomes
        // Y3D_LEX_END, which gives callers a single failure value.
        case Y3D_LEX_WORD:
            Y3D_ScriptFail(lexer, stage, errorText, "unknown keyword '%s'", text);
            *code = Y3D_LEX_END;
            return 0;
        default:
            return 1;
        }
    }
}

static const char *s_Word(Y3DLEXER *lexer)
{
    return Y3D_ScriptWord(lexer, s_name, sizeof s_name);
}

// Reads a name and looks it up through Y3D_ScriptFindTexture. Null means that the parse has
// already failed and the stage is freed.
Y3DTEXTURE *Y3D_ScriptTextureWord(Y3DLEXER *lexer, Y3DSTAGE *stage, char *errorText)
{
    Y3DTEXTURE *t = Y3D_ScriptFindTexture(stage, s_Word(lexer));
    if (!t)
        Y3D_ScriptFail(lexer, stage, errorText, "texture not defined");
    return t;
}

Y3DPALETTE *Y3D_ScriptPaletteWord(Y3DLEXER *lexer, Y3DSTAGE *stage, char *errorText)
{
    Y3DPALETTE *p = Y3D_ScriptFindPalette(stage, s_Word(lexer));
    if (!p)
        Y3D_ScriptFail(lexer, stage, errorText, "palette not defined");
    return p;
}

// The pixel format named after TYPE; 0 after "syntax error" (the choice is not a format).
static int s_Type(Y3DLEXER *lexer, Y3DSTAGE *stage, char *errorText, Y3DPIXELFORMAT **format)
{
    // The order matters: the position found here selects the stage's rgb, rgba or alphaTest format
    // below.
    static const int types[] = {Y3D_KW_RGB, Y3D_KW_RGBA, Y3D_KW_RGBATEST};
    int i = Y3D_ScriptChoice(lexer, stage, s_text, errorText, types);
    if (i < 0)
        return 0;
    *format = i == 0 ? stage->rgb : i == 1 ? stage->rgba : stage->alphaTest;
    return 1;
}

// Reads a value of n floats in one of two forms. A plain list goes straight into fields; a "{"
// starts an animation of START, LINEAR and HOLD lines, each with a time and n floats, which ends
// up in the stage's animation list. Returns the stage, or null with the stage and the lexer freed.
Y3DSTAGE *Y3D_ScriptParseValue(Y3DLEXER *lexer, Y3DSTAGE *stage, int n, float *fields, int *animated, char *text,
                               const char *sourceName, char *errorText)
{
    (void)sourceName;
    // The local arrays below hold four floats, so a larger n would overrun them.
    if (n < 1 || n > 4)
        return Y3D_ScriptFail(lexer, stage, errorText, "bad parameter list");
    // Only peeks, because in the plain form this token is already the first one of the list and
    // must be left for the list reader.
    if (Y3D_LexerPeekToken(lexer, text, Y3D_SCRIPT_IDSIZE, 0) != Y3D_LEX_LBRACE) {
        if (animated)
            *animated = 0;
        return Y3D_ScriptFloatList(lexer, stage, errorText, fields, n) ? stage : nullptr;
    }
    if (animated)
        *animated = 1;
    Y3D_LexerGetToken(lexer, text, Y3D_SCRIPT_IDSIZE, 0);   // the "{"
    Y3DANIMATE *anim = Y3D_AnimateCreate(n, fields);
    if (!anim)
        return Y3D_ScriptFail(lexer, stage, errorText, "bad parameter list");
    // The values at which the next segment begins, zero until a line sets them. After LINEAR 1000
    // to 1, HOLD 500 with 3 adds a segment that stays at 1 for 0.5, and the segment after it
    // starts at 3.
    float from[4] = {0, 0, 0, 0};
    for (;;) {
        int code;
        if (!Y3D_ScriptBodyToken(lexer, stage, text, errorText, &code)) {
            if (code != Y3D_LEX_RBRACE) {
                Y3D_AnimateFree(anim);
                return nullptr;
            }
            break;
        }
        if (code != Y3D_KW_START && code != Y3D_KW_LINEAR && code != Y3D_KW_HOLD) {
            Y3D_AnimateFree(anim);
            return Y3D_ScriptFail(lexer, stage, errorText, "syntax error");
        }
        // Script times are in thousandths: 500 becomes 0.5.
        float t = strtof(s_Word(lexer), nullptr) / 1000.0f;
        // Cleared in full because all four floats are copied into from, even when n is smaller.
        float list[4] = {0, 0, 0, 0};
        if (!Y3D_ScriptFloatList(lexer, stage, errorText, list, n)) {
            Y3D_AnimateFree(anim);
            return nullptr;
        }
        if (code == Y3D_KW_START) {
            // START adds no segment. It sets the offset and the first values, and a later START
            // replaces the offset.
            anim->startOffset = t;
            memcpy(from, list, sizeof from);
            continue;
        }
        // A HOLD keeps "from" for its time; either way the next segment starts at this list.
        if (t > 0.0f)
            Y3D_AnimateAddSegment(anim, t, from, code == Y3D_KW_LINEAR ? list : from);
        // Also runs when the time was 0. Such a line adds no segment and only moves the starting
        // values, which makes a jump.
        memcpy(from, list, sizeof from);
    }
    Y3D_AnimateReset(anim, 0.0f);
    // The stage takes the animation over here. Until then only this function knows it, which is
    // why each earlier error exit frees it by hand.
    if (!Y3D_ListAppend(stage->animations, nullptr, 0, anim)) {
        Y3D_AnimateFree(anim);
        return Y3D_ScriptFail(lexer, stage, errorText, "bad parameter list");
    }
    return stage;
}

// The bodies of FIRE and WATER after their "{" up to the matching "}". Each returns the stage,
// or null after the error, having freed the stage, the lexer and the texture.
static Y3DSTAGE *s_FireBody(Y3DLEXER *lexer, Y3DSTAGE *stage, Y3DPROCTEX *fire, char *errorText)
{
    // FALSE comes first so that the position found, 0 or 1, is the flag's value.
    static const int switches[] = {Y3D_KW_FALSE, Y3D_KW_TRUE};
    for (;;) {
        int code;
        if (!Y3D_ScriptBodyToken(lexer, stage, s_text, errorText, &code)) {
            if (code == Y3D_LEX_RBRACE)
                return stage;
            Y3D_ProcTexFree(fire);
            return nullptr;
        }
        // Maps the keyword to the field it switches; null marks a keyword that does not belong in
        // a FIRE body.
        int32_t *flag = code == Y3D_KW_RISING ? &fire->rising : code == Y3D_KW_RISEWRAP ? &fire->riseWrap : nullptr;
        if (!flag) {
            Y3D_ProcTexFree(fire);
            return Y3D_ScriptFail(lexer, stage, errorText, "syntax error");
        }
        int i = Y3D_ScriptChoice(lexer, stage, s_text, errorText, switches);
        if (i < 0) {
            Y3D_ProcTexFree(fire);
            return nullptr;
        }
        *flag = i;
    }
}

static Y3DSTAGE *s_WaterBody(Y3DLEXER *lexer, Y3DSTAGE *stage, Y3DPROCTEX *water, char *errorText)
{
    for (;;) {
        int code;
        if (!Y3D_ScriptBodyToken(lexer, stage, s_text, errorText, &code)) {
            if (code == Y3D_LEX_RBRACE)
                return stage;
            Y3D_ProcTexFree(water);
            return nullptr;
        }
        const char *fail = nullptr;
        if (code != Y3D_KW_TEXTURE) {
            fail = "syntax error";
        } else {
            // This lookup leaves the stage alive on a miss, so all errors share the exit below.
            // The sizes must match because refraction reads the source row by row. A source
            // without 2-byte pixels passes here, but Y3D_PTexWaterUpdate then falls back to slope
            // shading.
            Y3DTEXTURE *t = Y3D_ScriptFindTexture(stage, s_Word(lexer));
            if (!t)
                fail = "texture not defined";
            else if ((int)t->width != water->width || (int)t->height != water->height)
                fail = "texture size mismatch";
            else
                water->source = t;
        }
        if (fail) {
            Y3D_ProcTexFree(water);
            return Y3D_ScriptFail(lexer, stage, errorText, "%s", fail);
        }
    }
}

// A MATERIAL body after its "{", into a material already in the stage (freed with it on an error).
static Y3DSTAGE *s_MaterialBody(Y3DLEXER *lexer, Y3DSTAGE *stage, Y3DMATERIAL *m, char *errorText)
{
    // Settings that set a flag, read a value(n) into a field, or both.
    const struct {
        int keyword;
        // 0 for settings that only carry a value, since OR-ing it in changes nothing.
        uint8_t flag;
        // The number of floats in the value, or 0 for a setting that is only a flag and reads
        // nothing more.
        int n;
        // Points into the material being parsed, so the table is built anew for each body.
        float *field;
    } settings[] = {
        {Y3D_KW_FRAME, 0, 1, &m->frameTime},
        {Y3D_KW_FRAME2, 0, 1, &m->frameTime2},
        {Y3D_KW_DIFFUSE, 0, 3, m->diffuse},
        {Y3D_KW_SPECULAR, 0, 3, m->specular},
        {Y3D_KW_SELFILLUM, 0, 3, m->selfIllum},
        {Y3D_KW_SHINE, 0, 1, &m->shine},
        {Y3D_KW_SHINESCALE, 0, 1, &m->shineScale},
        {Y3D_KW_ALPHA, Y3D_MAT_ALPHA, 1, &m->alpha},
        {Y3D_KW_TWOSIDED, Y3D_MAT_TWOSIDED, 0, nullptr},
        {Y3D_KW_ENVMAP, Y3D_MAT_ENVMAP, 0, nullptr},
        {Y3D_KW_ALPHATEST, Y3D_MAT_ALPHATEST, 0, nullptr},
        {Y3D_KW_NONBLOCK, Y3D_MAT_NONBLOCK, 0, nullptr},
        {Y3D_KW_GLASS, Y3D_MAT_GLASS, 0, nullptr},
        {Y3D_KW_WIRE, Y3D_MAT_WIRE, 0, nullptr},
        {Y3D_KW_GLOSS, Y3D_MAT_GLOSS, 0, nullptr},
    };
    for (;;) {
        int code;
        if (!Y3D_ScriptBodyToken(lexer, stage, s_text, errorText, &code))
            return code == Y3D_LEX_RBRACE ? stage : nullptr;
        Y3DSTAGE *ok = stage;
        switch (code) {
        case Y3D_KW_TEXTURE:
        case Y3D_KW_TEXTURE2: {
            Y3DTEXTURE *t = Y3D_ScriptTextureWord(lexer, stage, errorText);
            if (!t)
                return nullptr;
            if (code == Y3D_KW_TEXTURE) {
                Y3D_MaterialAddTexture(m, t);
            } else if (Y3D_ListAppend(m->frames2, nullptr, 0, t) && m->frames2->count == 1) {
                // The count is 1 only right after the first append, so texture2 stays the first
                // TEXTURE2 while later ones just extend frames2.
                m->texture2 = t;
            }
            break;
        }
        case Y3D_KW_SLIDE:
            // The offset is always a plain pair; only the speed that follows it may be animated.
            if (!Y3D_ScriptFloatList(lexer, stage, errorText, m->offset, 2))
                return nullptr;
            m->slide = 1;
            ok = Y3D_ScriptParseValue(lexer, stage, 2, m->slideSpeed, nullptr, s_text, nullptr, errorText);
            break;
        default: {
            const auto *s = std::begin(settings);
            while (s != std::end(settings) && s->keyword != code)
                s++;
            if (s == std::end(settings))
                return Y3D_ScriptFail(lexer, stage, errorText, "syntax error");
            // ALPHA uses both halves: it sets its flag here and then reads its value. If the value
            // fails, the half-set material is freed with the stage.
            m->flags |= s->flag;
            if (s->n)
                ok = Y3D_ScriptParseValue(lexer, stage, s->n, s->field, nullptr, s_text, nullptr, errorText);
            break;
        }
        }
        // After a failed value the material is gone with the stage.
        if (!ok)
            return nullptr;
    }
}

// TEXTURE: the texture is made on the first FILE or FILEKEY and enters the stage at "}".
static Y3DSTAGE *s_TextureBlock(Y3DLEXER *lexer, Y3DSTAGE *stage, YDIR *dir, char *errorText)
{
    // TYPE and STAGE only change these locals, which are used when the texture is created, so they
    // have an effect only before the first FILE or FILEKEY.
    Y3DPIXELFORMAT *format = stage->rgb;
    uint32_t texStage = 0;
    Y3DTEXTURE *tex = nullptr;
    for (;;) {
        int code;
        if (!Y3D_ScriptBodyToken(lexer, stage, s_text, errorText, &code)) {
            if (code != Y3D_LEX_RBRACE) {
                Y3D_TextureFree(tex);
                return nullptr;
            }
            // A block without any FILE is accepted and adds nothing to the stage.
            if (tex)
                Y3D_StageAddTexture(stage, tex, s_id);
            return stage;
        }
        int key[3] = {0, 0, 0};
        switch (code) {
        case Y3D_KW_TYPE:
            if (!s_Type(lexer, stage, errorText, &format)) {
                Y3D_TextureFree(tex);
                return nullptr;
            }
            break;
        case Y3D_KW_STAGE:
            texStage = (uint32_t)Y3D_ScriptInt(s_Word(lexer), nullptr);
            break;
        case Y3D_KW_FILEKEY:
            if (Y3D_LexerGetIntList(lexer, key, nullptr, 3) != Y3D_LEX_LISTDONE) {
                Y3D_TextureFree(tex);
                return Y3D_ScriptFail(lexer, stage, errorText, "missing colorkey values");
            }
            // The three key values come before the file name, which is read the same way in both
            // cases.
            [[fallthrough]];
        case Y3D_KW_FILE: {
            // Leaves the name in s_name, where the load calls and the error message pick it up.
            s_Word(lexer);
            if (!tex)
                tex = Y3D_TextureCreate(format, texStage);
            Y3DRESULT rc = code == Y3D_KW_FILE ? Y3D_TextureLoad(tex, dir, s_name)
                                               : Y3D_TextureLoadKeyed(tex, dir, s_name, key[0], key[1], key[2]);
            if (rc != Y3D_OK) {
                Y3D_TextureFree(tex);
                return Y3D_ScriptFail(lexer, stage, errorText, "error loading texture '%s' (%d)", s_name, (int)rc);
            }
            break;
        }
        case Y3D_KW_MIPMAP:
            // Works on what has been loaded so far; a MIPMAP before the first FILE does nothing.
            if (format && tex)
                Y3D_TextureBuildMipmaps(tex);
            break;
        default:
            Y3D_TextureFree(tex);
            return Y3D_ScriptFail(lexer, stage, errorText, "syntax error");
        }
    }
}

// PALETTE: made on the first INDEX, enters the stage at "}", freed when the block fails.
static Y3DSTAGE *s_PaletteBlock(Y3DLEXER *lexer, Y3DSTAGE *stage, char *errorText)
{
    Y3DPIXELFORMAT *format = stage->rgba;
    Y3DPALETTE *pal = nullptr;
    for (;;) {
        int code;
        if (!Y3D_ScriptBodyToken(lexer, stage, s_text, errorText, &code)) {
            if (code != Y3D_LEX_RBRACE) {
                Y3D_PaletteFree(pal);
                return nullptr;
            }
            if (pal)
                Y3D_StageAddPalette(stage, pal, s_id);
            return stage;
        }
        const char *fail = nullptr;
        if (code == Y3D_KW_TYPE) {
            if (!s_Type(lexer, stage, errorText, &format)) {
                Y3D_PaletteFree(pal);
                return nullptr;
            }
        } else if (code == Y3D_KW_INDEX) {
            int32_t index = Y3D_ScriptInt(s_Word(lexer), nullptr);
            int32_t c[4];
            // Tells which of the four numbers were written. Without the fourth the alpha is 255,
            // so 10, 20, 30 is stored as (10, 20, 30, 255).
            uint32_t given[4];
            // The range is tested first, so an illegal index never creates a palette. The first
            // legal one does, in the format chosen up to then.
            if (index < 0 || index > 255)
                fail = "illegal index";
            else if (!pal && !(pal = Y3D_PaletteCreate(format ? &format->channels : nullptr)))
                fail = "Palette create failure";
            else if (Y3D_LexerGetIntList(lexer, c, given, 4) != Y3D_LEX_LISTDONE)
                fail = "missing color values";
            else
                Y3D_PaletteSetEntry(pal, index, c[0], c[1], c[2], given[3] ? c[3] : 255);
        } else {
            fail = "syntax error";
        }
        if (fail) {
            Y3D_PaletteFree(pal);
            return Y3D_ScriptFail(lexer, stage, errorText, "%s", fail);
        }
    }
}

// Accepts the same seven sides as s_sizeIndex in y3dproctex.cpp. The two must change together, or
// a side passed here would end as a create failure.
static int s_Side(int n)
{
    return n == 4 || n == 8 || n == 16 || n == 32 || n == 64 || n == 128 || n == 256;
}

// PROCTEX: settings, then one FIRE or WATER sub-block; the texture enters the stage at "}".
static Y3DSTAGE *s_ProcTexBlock(Y3DLEXER *lexer, Y3DSTAGE *stage, char *errorText)
{
    // The format and size have defaults but the palette has none: without a PALETTE line before
    // FIRE or WATER the create call returns null. Settings after the sub-block no longer reach the
    // texture.
    Y3DPIXELFORMAT *format = stage->rgb;
    Y3DPALETTE *pal = nullptr;
    int width = 128, height = 128;
    Y3DPROCTEX *pt = nullptr;
    for (;;) {
        int code;
        if (!Y3D_ScriptBodyToken(lexer, stage, s_text, errorText, &code)) {
            if (code != Y3D_LEX_RBRACE) {
                // pt is still null when the block fails before FIRE or WATER; the free call
                // ignores that.
                Y3D_ProcTexFree(pt);
                return nullptr;
            }
            if (pt)
                Y3D_ListAppend(stage->procTextures, s_id, 0, pt);
            return stage;
        }
        const char *fail = nullptr;
        switch (code) {
        case Y3D_KW_PALETTE:
            if (!(pal = Y3D_ScriptPaletteWord(lexer, stage, errorText))) {
                Y3D_ProcTexFree(pt);
                return nullptr;
            }
            break;
        case Y3D_KW_TYPE:
            if (!s_Type(lexer, stage, errorText, &format)) {
                Y3D_ProcTexFree(pt);
                return nullptr;
            }
            break;
        case Y3D_KW_SIZE: {
            int32_t v[2];
            uint32_t given[2];
            if (Y3D_LexerGetIntList(lexer, v, given, 2) != Y3D_LEX_LISTDONE) {
                fail = "missing size values";
                break;
            }
            // A number that was left out keeps the earlier value: SIZE with only 64 in a fresh
            // block gives 64 x 128.
            if (given[0])
                width = v[0];
            if (given[1])
                height = v[1];
            if (!s_Side(width))
                fail = "illegal width";
            else if (!s_Side(height))
                fail = "illegal height";
            break;
        }
        case Y3D_KW_FIRE:
        case Y3D_KW_WATER: {
            int fire = code == Y3D_KW_FIRE;
            // One sub-block per PROCTEX. The first texture is still in pt, so the error exit below
            // frees it.
            if (pt) {
                fail = "redefinition attempted";
                break;
            }
            pt = fire ? Y3D_PTexFireCreate(format, pal, width, height) : Y3D_PTexWaterCreate(format, pal, width, height);
            if (!pt) {
                fail = fire ? "PTexFire create failure" : "PTexWater create failure";
                break;
            }
            if (!Y3D_ScriptBlockOpen(lexer, stage, errorText)) {
                Y3D_ProcTexFree(pt);
                return nullptr;
            }
            Y3DSTAGE *ok = fire ? s_FireBody(lexer, stage, pt, errorText) : s_WaterBody(lexer, stage, pt, errorText);
            if (!ok)
                return nullptr;   // the body freed the texture with the stage
            break;
        }
        default:
            fail = "syntax error";
            break;
        }
        // The texture joins the stage only at "}", so freeing the stage would not reach it and it
        // has to be freed here first.
        if (fail) {
            Y3D_ProcTexFree(pt);
            return Y3D_ScriptFail(lexer, stage, errorText, "%s", fail);
        }
    }
}

// Parses a whole script into a new stage and returns it to the caller, or returns null with the
// reason in errorText, which must hold Y3D_SCRIPT_ERRORSIZE characters. The shared stage is only
// searched for textures and palettes and must stay valid throughout the parse.
Y3DSTAGE *Y3D_ScriptParse(YDIR *dir, const char *name, char *errorText, Y3DPIXELFORMAT *rgbFormat,
                          Y3DPIXELFORMAT *rgbaFormat, Y3DPIXELFORMAT *alphaTestFormat, Y3DSTAGE *sharedStage)
{
    char scratch[Y3D_SCRIPT_ERRORSIZE];
    if (!errorText)
        errorText = scratch;
    errorText[0] = 0;
    Y3DLEXER *lexer = Y3D_LexerOpen(dir, name, Y3D_ScriptKeywords);
    if (!lexer) {
        snprintf(errorText, Y3D_SCRIPT_ERRORSIZE, "Unable to open file '%s'", name ? name : "");
        return nullptr;
    }
    Y3D_LexerSetIgnored(lexer, " \t;");
    Y3D_LexerSetOrdinary(lexer, "_-");
    Y3DSTAGE *stage = Y3D_StageCreate(rgbFormat, rgbaFormat, alphaTestFormat);
    if (!stage) {
        Y3D_LexerFree(lexer);
        snprintf(errorText, Y3D_SCRIPT_ERRORSIZE, "Unable to open file '%s'", name);
        return nullptr;
    }
    // Set only after the last early return above, which would leave it behind; the error exit and
    // the normal end clear it.
    s_shared = sharedStage;
    // The number of included files now open. It falls again at the end of each, so it limits
    // nesting depth and not the total number of includes.
    int includes = 0;
    for (;;) {
        int code = Y3D_LexerGetToken(lexer, s_text, sizeof s_text, 0);
        Y3DSTAGE *ok = stage;
        switch (code) {
        case Y3D_LEX_END:
            // The end of an included file resumes the file that included it; only the end of the
            // outermost one finishes the parse.
            if (includes > 0) {
                Y3D_LexerPopFile(lexer);
                includes--;
                continue;
            }
            Y3D_LexerFree(lexer);
            s_shared = nullptr;
            return stage;
        case Y3D_LEX_WORD:
            return Y3D_ScriptFail(lexer, stage, errorText, "unknown keyword '%s'", s_text);
        case Y3D_LEX_SLASH:
            Y3D_LexerSkipLine(lexer);
            continue;
        case Y3D_LEX_RBRACE:
            return Y3D_ScriptFail(lexer, stage, errorText, "missing block beginning");
        case Y3D_LEX_LBRACE:
            return Y3D_ScriptFail(lexer, stage, errorText, "missing block descriptor");
        case Y3D_KW_INCLUDE:
            // The included name resolves like every content name: a member of dir, else a disk
            // file below the program folder when dir allows the disk at all.
            s_Word(lexer);
            // The depth test also stops a file that includes itself, which would otherwise nest
            // without end.
            if (includes >= Y3D_SCRIPT_MAXINCLUDE || !Y3D_LexerPushFile(lexer, dir, s_name))
                return Y3D_ScriptFail(lexer, stage, errorText, "unable to include '%s'", s_name);
            includes++;
            continue;
        case Y3D_KW_PALETTE:
        case Y3D_KW_TEXTURE:
        case Y3D_KW_PROCTEX:
        case Y3D_KW_MATERIAL:
        case Y3D_KW_OBJECT:
        case Y3D_KW_PARTSYS:
            Y3D_ScriptWord(lexer, s_id, sizeof s_id);
            if (!Y3D_ScriptBlockOpen(lexer, stage, errorText))
                return nullptr;
            if (code == Y3D_KW_PALETTE) {
                ok = s_PaletteBlock(lexer, stage, errorText);
            } else if (code == Y3D_KW_TEXTURE) {
                ok = s_TextureBlock(lexer, stage, dir, errorText);
            } else if (code == Y3D_KW_PROCTEX) {
                ok = s_ProcTexBlock(lexer, stage, errorText);
            } else if (code == Y3D_KW_OBJECT) {
                ok = Y3D_ScriptParseObject(lexer, stage, s_id, s_text, dir, Y3D_LexerSourceName(lexer), errorText);
            } else if (code == Y3D_KW_PARTSYS) {
                ok = Y3D_ScriptParsePartSys(lexer, stage, s_id, s_text, dir, Y3D_LexerSourceName(lexer), errorText);
            } else {
                // The material is in the stage before its body is read.
                Y3DMATERIAL *m = Y3D_MaterialCreate(nullptr);
                if (!m)
                    return Y3D_ScriptFail(lexer, stage, errorText, "syntax error");
                Y3D_StageAddMaterial(stage, m, s_id);
                ok = s_MaterialBody(lexer, stage, m, errorText);
            }
            // The block parser has already freed the stage and the lexer, so there is nothing left
            // to clean up.
            if (!ok)
                return nullptr;
            continue;
        // Known keywords that have no meaning outside a block, such as FILE, end up here.
        default:
            return Y3D_ScriptFail(lexer, stage, errorText, "syntax error");
        }
    }
}
