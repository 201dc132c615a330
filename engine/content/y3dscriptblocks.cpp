// Scene-script OBJECT and PARTSYS blocks with their EMITTER and ATTRACTOR sub-blocks.
#include "engine/content/y3dscriptblocks.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine/content/y3dobject.h"

// The next token of a body: 1 with *code for a token to take; 0 at "}" (*code is
// Y3D_LEX_RBRACE) or after an error already reported (*code is Y3D_LEX_END). Comments are
// skipped.
static int s_Next(Y3DLEXER *lexer, Y3DSTAGE *stage, char *text, char *errorText, int *code)
{
    for (;;) {
        *code = Y3D_LexerGetToken(lexer, text, Y3D_SCRIPT_IDSIZE, 0);
        switch (*code) {
        case Y3D_LEX_SLASH:
            Y3D_LexerSkipLine(lexer);
            continue;
        case Y3D_LEX_RBRACE:
            return 0;
        case Y3D_LEX_END:
            Y3D_ScriptFail(lexer, stage, errorText, "unexpected end of file");
            return 0;
        case Y3D_LEX_WORD:
            Y3D_ScriptFail(lexer, stage, errorText, "unknown keyword '%s'", text);
            *code = Y3D_LEX_END;
            return 0;
        default:
            return 1;
        }
    }
}

// A name: the next run up to a blank, tab, ";" or control character (empty at the end).
static void s_Name(Y3DLEXER *lexer, char *out, int size)
{
    out[0] = 0;
    Y3D_LexerGetText(lexer, out, size, Y3D_LEX_IGNORED, 1, 0);
}

// Number words. A word that does not begin with a number (or none at the end of the source) is
// a missing value, as is a float that is not finite. 0 after Y3D_ScriptFail with the message.
static int s_Int(Y3DLEXER *lexer, Y3DSTAGE *stage, char *errorText, const char *message, int32_t *out)
{
    char word[Y3D_SCRIPT_NAMESIZE];
    s_Name(lexer, word, sizeof word);
    char *end = nullptr;
    long v = strtol(word, &end, 10);
    if (end == word) {
        Y3D_ScriptFail(lexer, stage, errorText, "%s", message);
        return 0;
    }
    *out = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
    return 1;
}

static int s_Float(Y3DLEXER *lexer, Y3DSTAGE *stage, char *errorText, float *out)
{
    char word[Y3D_SCRIPT_NAMESIZE];
    s_Name(lexer, word, sizeof word);
    char *end = nullptr;
    float v = strtof(word, &end);
    if (end == word || !std::isfinite(v)) {
        Y3D_ScriptFail(lexer, stage, errorText, "missing value");
        return 0;
    }
    *out = v;
    return 1;
}

// A float list of n items into values (absent items 0); 0 after "bad parameter list".
static int s_List(Y3DLEXER *lexer, Y3DSTAGE *stage, char *errorText, float *values, int n)
{
    uint32_t present[4];
    if (Y3D_LexerGetFloatList(lexer, values, present, n) == Y3D_LEX_LISTDONE)
        return 1;
    Y3D_ScriptFail(lexer, stage, errorText, "bad parameter list");
    return 0;
}

// The index of the next token in a table of accepted keyword ids, or -1 after "syntax error".
static int s_Choice(Y3DLEXER *lexer, Y3DSTAGE *stage, char *text, char *errorText, const int *ids, int count)
{
    int code = Y3D_LexerGetToken(lexer, text, Y3D_SCRIPT_IDSIZE, 0);
    for (int i = 0; i < count; i++)
        if (ids[i] == code)
            return i;
    Y3D_ScriptFail(lexer, stage, errorText, "syntax error");
    return -1;
}

template <int N>
static int s_Choice(Y3DLEXER *lexer, Y3DSTAGE *stage, char *text, char *errorText, const int (&ids)[N])
{
    return s_Choice(lexer, stage, text, errorText, ids, N);
}

// OBJECT.

static Y3DSTAGE *s_ObjectFail(Y3DOBJECT *object)
{
    Y3D_ObjectFree(object);
    return nullptr;
}

Y3DSTAGE *Y3D_ScriptParseObject(Y3DLEXER *lexer, Y3DSTAGE *stage, const char *identifier, char *text, YDIR *dir,
                                const char *sourceName, char *errorText)
{
    Y3DOBJECT *o = Y3D_ObjectCreate();
    if (!o)
        return Y3D_ScriptFail(lexer, stage, errorText, "syntax error");
    // Whether the last VALUE or DROP was the animated form.
    int animated = 0;
    static const int drives[] = {Y3D_KW_OFF,      Y3D_KW_HEADING,  Y3D_KW_PITCH,
                                 Y3D_KW_X_OFFSET, Y3D_KW_Y_OFFSET, Y3D_KW_Z_OFFSET};
    static const int classes[] = {Y3D_KW_DEFAULT, Y3D_KW_DOOR};
    for (;;) {
        int code;
        if (!s_Next(lexer, stage, text, errorText, &code)) {
            if (code == Y3D_LEX_RBRACE)
                break;
            return s_ObjectFail(o);
        }
        switch (code) {
        case Y3D_KW_FILE: {
            char name[Y3D_SCRIPT_NAMESIZE];
            s_Name(lexer, name, sizeof name);
            // Material names resolve in this script's own stage only.
            Y3DOBJGEOM *g = Y3D_ObjectGeomRead(dir, name, stage);
            if (!g) {
                Y3D_ScriptFail(lexer, stage, errorText, "error loading Y3O '%s'", name);
                return s_ObjectFail(o);
            }
            Y3D_ObjectGeomFree(o->geometry);
            o->geometry = g;
            o->kind = 1;
            break;
        }
        case Y3D_KW_ANIMATE: {
            int i = s_Choice(lexer, stage, text, errorText, drives);
            if (i < 0)
                return s_ObjectFail(o);
            o->driveMode = i;
            break;
        }
        case Y3D_KW_VALUE:
        case Y3D_KW_DROP: {
            int a = 0;
            float *field = code == Y3D_KW_VALUE ? &o->value : &o->drop;
            if (!Y3D_ScriptParseValue(lexer, stage, 1, field, &a, text, sourceName, errorText))
                return s_ObjectFail(o);
            animated = a;
            break;
        }
        case Y3D_KW_PARAMS: {
            int a = 0;
            if (!Y3D_ScriptParseValue(lexer, stage, 4, o->params, &a, text, sourceName, errorText))
                return s_ObjectFail(o);
            break;
        }
        case Y3D_KW_CLASS: {
            int i = s_Choice(lexer, stage, text, errorText, classes);
            if (i < 0)
                return s_ObjectFail(o);
            o->objClass = i == 0 ? Y3D_OBJCLASS_DEFAULT : Y3D_OBJCLASS_DOOR;
            if (i == 1) {
                o->driveMode = Y3D_OBJDRIVE_HEADING;
                o->params[0] = 500.0f;
                o->params[1] = -900.0f;
            }
            break;
        }
        default:
            Y3D_ScriptFail(lexer, stage, errorText, "syntax error");
            return s_ObjectFail(o);
        }
    }
    // Nothing animates the object: no per-frame drive, and the world registers no instances.
    if (!animated)
        o->driveMode |= Y3D_OBJDRIVE_STATIC;
    Y3D_StageAddObject(stage, o, identifier);
    return stage;
}

// PARTSYS.

static Y3DSTAGE *s_SystemFail(Y3DPARTICLESYSTEM *system)
{
    Y3D_ParticleSystemFree(system);
    return nullptr;
}

Y3DSTAGE *Y3D_ScriptParsePartSys(Y3DLEXER *lexer, Y3DSTAGE *stage, const char *identifier, char *text, YDIR *dir,
                                 const char *sourceName, char *errorText)
{
    Y3DPARTICLESYSTEM *system = nullptr;
    int on = 1;
    for (;;) {
        int code;
        if (!s_Next(lexer, stage, text, errorText, &code)) {
            if (code == Y3D_LEX_RBRACE)
                break;
            return s_SystemFail(system);
        }
        switch (code) {
        case Y3D_KW_ON:
        case Y3D_KW_OFF:
            on = code == Y3D_KW_ON;
            break;
        case Y3D_KW_EMITTER:
        case Y3D_KW_ATTRACTOR: {
            if (!system && !(system = Y3D_ParticleSystemCreate()))
                return Y3D_ScriptFail(lexer, stage, errorText, "Particle System create failure");
            if (!Y3D_ScriptBlockOpen(lexer, stage, errorText))
                return s_SystemFail(system);
            Y3DSTAGE *ok = code == Y3D_KW_EMITTER
                               ? Y3D_ScriptParseEmitter(lexer, stage, identifier, text, dir, sourceName, errorText,
                                                        system)
                               : Y3D_ScriptParseAttractor(lexer, stage, identifier, text, dir, sourceName, errorText,
                                                          system);
            if (!ok)
                return nullptr;
            break;
        }
        default:
            Y3D_ScriptFail(lexer, stage, errorText, "syntax error");
            return s_SystemFail(system);
        }
    }
    if (system) {
        system->enabled = on;
        Y3D_StageAddParticleSystem(stage, system, identifier);
    }
    return stage;
}

Y3DSTAGE *Y3D_ScriptParseEmitter(Y3DLEXER *lexer, Y3DSTAGE *stage, const char *identifier, char *text, YDIR *dir,
                                 const char *sourceName, char *errorText, Y3DPARTICLESYSTEM *system)
{
    (void)identifier;
    (void)dir;
    (void)sourceName;
    int enabled = 1, mode = Y3D_EMIT_CONSTANT, emitShape = Y3D_EMITSHAPE_POINT, shape = Y3D_PSHAPE_POINT;
    float params[3] = {0, 0, 0}, position[3] = {0, 0, 0}, velocity[3] = {0, 0, 0}, colour[4] = {1, 1, 1, 1};
    int32_t maxParticles = 15, startImage = 0, paletteStart = 0, paletteEnd = 255;
    float variance = 0, dampening = 1.0f, life = 1.0f, decay = 0, size = 1.0f, growth = 0, rate = 0;
    float frameRate = 0, paletteRate = 0;
    int fade = 0, autoSize = 0, randomLife = 0, randomDecay = 0, randomImage = 0, transform = 0;
    int cellFlags = 0, paletteMode = Y3D_PALMODE_OFF, alphaMode = Y3D_PALPHA_DIFFUSE;
    int blendMode = Y3D_PBLEND_ALPHAADD;
    Y3DTEXTURE *texture = nullptr;
    Y3DPALETTE *palette = nullptr;
    Y3DMATRIX matrix;
    for (int i = 0; i < 16; i++)
        matrix[i] = Y3D_IdentityMatrix[i];

    static const int modes[] = {Y3D_KW_BURST, Y3D_KW_CYCLE, Y3D_KW_CONSTANT, Y3D_KW_STREAM};
    static const int emitShapes[] = {Y3D_KW_POINT,  Y3D_KW_LINE, Y3D_KW_PLANE,
                                     Y3D_KW_SPHERE, Y3D_KW_TUBE, Y3D_KW_SPINNER};
    static const int shapes[] = {Y3D_KW_POINT, Y3D_KW_LINE, Y3D_KW_PANEL};
    static const int shapeCodes[] = {Y3D_PSHAPE_POINT, Y3D_PSHAPE_LINE, Y3D_PSHAPE_PANEL};
    static const int grids[] = {Y3D_KW_2X2, Y3D_KW_4X4, Y3D_KW_8X8, Y3D_KW_16X16};
    static const int palModes[] = {Y3D_KW_OFF,    Y3D_KW_GENRANDOM, Y3D_KW_GENCYCLE, Y3D_KW_CYCLE,
                                   Y3D_KW_INVCYCLE, Y3D_KW_LINEAR,  Y3D_KW_INVLINEAR};
    static const int alphas[] = {Y3D_KW_DIFFUSE, Y3D_KW_TEXTURE, Y3D_KW_MODULATE, Y3D_KW_ADD};
    static const int blends[] = {Y3D_KW_BLEND, Y3D_KW_ALPHAADD, Y3D_KW_ADD, Y3D_KW_DECAL, Y3D_KW_MODULATE};

    for (;;) {
        int code, i = 0;
        if (!s_Next(lexer, stage, text, errorText, &code)) {
            if (code == Y3D_LEX_RBRACE)
                break;
            return s_SystemFail(system);
        }
        int ok = 1;
        switch (code) {
        case Y3D_KW_ON:
        case Y3D_KW_OFF:
            enabled = code == Y3D_KW_ON;
            break;
        case Y3D_KW_TYPE:
            if ((ok = (i = s_Choice(lexer, stage, text, errorText, modes)) >= 0))
                mode = i;
            break;
        case Y3D_KW_EMITSHAPE:
            if ((ok = (i = s_Choice(lexer, stage, text, errorText, emitShapes)) >= 0))
                emitShape = i;
            break;
        case Y3D_KW_PARAMS:
            ok = s_List(lexer, stage, errorText, params, 3);
            break;
        case Y3D_KW_PARTICLES:
            ok = s_Int(lexer, stage, errorText, "missing value", &maxParticles);
            break;
        case Y3D_KW_POSITION:
            ok = s_List(lexer, stage, errorText, position, 3);
            break;
        case Y3D_KW_VELOCITY:
            ok = s_List(lexer, stage, errorText, velocity, 3);
            break;
        case Y3D_KW_VARIANCE:
            ok = s_Float(lexer, stage, errorText, &variance);
            break;
        case Y3D_KW_DAMPEN:
            ok = s_Float(lexer, stage, errorText, &dampening);
            break;
        case Y3D_KW_LIFE:
            ok = s_Float(lexer, stage, errorText, &life);
            break;
        case Y3D_KW_DECAY:
            ok = s_Float(lexer, stage, errorText, &decay);
            break;
        case Y3D_KW_SIZE:
            ok = s_Float(lexer, stage, errorText, &size);
            break;
        case Y3D_KW_GROWTH:
            ok = s_Float(lexer, stage, errorText, &growth);
            break;
        case Y3D_KW_RATE:
            ok = s_Float(lexer, stage, errorText, &rate);
            break;
        case Y3D_KW_SHAPE:
            if ((ok = (i = s_Choice(lexer, stage, text, errorText, shapes)) >= 0))
                shape = shapeCodes[i];
            break;
        case Y3D_KW_COLOR:
            ok = s_List(lexer, stage, errorText, colour, 4);
            break;
        case Y3D_KW_FADE:
            fade = 1;
            break;
        case Y3D_KW_AUTOSIZE:
            autoSize = 1;
            break;
        case Y3D_KW_RANDLIFE:
            randomLife = 1;
            break;
        case Y3D_KW_RANDDECAY:
            randomDecay = 1;
            break;
        case Y3D_KW_RANDIMAGE:
            randomImage = 1;
            break;
        case Y3D_KW_PANEL:
            if ((ok = (i = s_Choice(lexer, stage, text, errorText, grids)) >= 0))
                cellFlags = (cellFlags & ~Y3D_CELLS_GRID) | (i + 1);
            break;
        case Y3D_KW_MOVIE:
            cellFlags |= Y3D_CELLS_MOVIE;
            break;
        case Y3D_KW_IMAGE:
            ok = s_Int(lexer, stage, errorText, "missing value", &startImage);
            break;
        case Y3D_KW_FRAMERATE:
            ok = s_Float(lexer, stage, errorText, &frameRate);
            break;
        case Y3D_KW_TEXTURE: {
            char name[Y3D_SCRIPT_NAMESIZE];
            s_Name(lexer, name, sizeof name);
            // The texture must exist even where the emitter will not hold it.
            if (!(texture = Y3D_ScriptFindTexture(stage, name))) {
                Y3D_ScriptFail(lexer, stage, errorText, "texture not defined");
                ok = 0;
            }
            break;
        }
        case Y3D_KW_PALMODE:
            if ((ok = (i = s_Choice(lexer, stage, text, errorText, palModes)) >= 0))
                paletteMode = i;
            break;
        case Y3D_KW_PALETTE: {
            char name[Y3D_SCRIPT_NAMESIZE];
            s_Name(lexer, name, sizeof name);
            if (!(palette = Y3D_ScriptFindPalette(stage, name))) {
                Y3D_ScriptFail(lexer, stage, errorText, "palette not defined");
                ok = 0;
            }
            break;
        }
        case Y3D_KW_PALSTART:
            ok = s_Int(lexer, stage, errorText, "missing value", &paletteStart);
            break;
        case Y3D_KW_PALEND:
            ok = s_Int(lexer, stage, errorText, "missing value", &paletteEnd);
            break;
        case Y3D_KW_PALRATE:
            ok = s_Float(lexer, stage, errorText, &paletteRate);
            break;
        case Y3D_KW_ALPHA:
            if ((ok = (i = s_Choice(lexer, stage, text, errorText, alphas)) >= 0))
                alphaMode = i;
            break;
        case Y3D_KW_BLEND:
            if ((ok = (i = s_Choice(lexer, stage, text, errorText, blends)) >= 0))
                blendMode = i;
            break;
        case Y3D_KW_XFORM:
            transform = 1;
            break;
        case Y3D_KW_MATRIX: {
            int32_t row = 0;
            if (!(ok = s_Int(lexer, stage, errorText, "missing index", &row)))
                break;
            row = row < 0 ? 0 : row > 2 ? 2 : row;
            float v[3];
            if ((ok = s_List(lexer, stage, errorText, v, 3)))
                for (int k = 0; k < 3; k++)
                    matrix[4 * row + k] = v[k];
            break;
        }
        default:
            Y3D_ScriptFail(lexer, stage, errorText, "syntax error");
            ok = 0;
        }
        if (!ok)
            return s_SystemFail(system);
    }

    // The emitter refuses palette ranges outside the palette and image settings outside its
    // cells; the script then fails rather than run a system that cannot draw what it says.
    Y3DEMITTER *e = Y3D_EmitterCreate(enabled, mode, emitShape, params, maxParticles, position, velocity, variance,
                                      dampening, life, decay, size, growth, rate, shape, colour[0], colour[1],
                                      colour[2], colour[3], fade, autoSize, randomLife, randomDecay, randomImage,
                                      paletteMode, palette, paletteStart, paletteEnd, paletteRate, alphaMode,
                                      blendMode, transform, matrix);
    if (e && shape == Y3D_PSHAPE_PANEL && !Y3D_EmitterSetImage(e, cellFlags, startImage, frameRate, texture)) {
        Y3D_EmitterFree(e);
        e = nullptr;
    }
    if (!e) {
        Y3D_ScriptFail(lexer, stage, errorText, "Emitter create failure");
        return s_SystemFail(system);
    }
    Y3D_ParticleSystemAddEmitter(system, e);
    return stage;
}

Y3DSTAGE *Y3D_ScriptParseAttractor(Y3DLEXER *lexer, Y3DSTAGE *stage, const char *identifier, char *text, YDIR *dir,
                                   const char *sourceName, char *errorText, Y3DPARTICLESYSTEM *system)
{
    (void)identifier;
    (void)dir;
    (void)sourceName;
    int enabled = 1, kind = Y3D_ATTRACT_SPHERE;
    float params[3] = {0, 0, 0}, position[3] = {0, 0, 0}, direction[3] = {0, 0, 1};
    float strength = 0, range = 1.0f;
    static const int kinds[] = {Y3D_KW_FORCE, Y3D_KW_PLANE, Y3D_KW_SPHERE, Y3D_KW_BOUNCER, Y3D_KW_KILLER};
    for (;;) {
        int code, i = 0;
        if (!s_Next(lexer, stage, text, errorText, &code)) {
            if (code == Y3D_LEX_RBRACE)
                break;
            return s_SystemFail(system);
        }
        int ok = 1;
        switch (code) {
        case Y3D_KW_ON:
        case Y3D_KW_OFF:
            enabled = code == Y3D_KW_ON;
            break;
        case Y3D_KW_TYPE:
            if ((ok = (i = s_Choice(lexer, stage, text, errorText, kinds)) >= 0))
                kind = i;
            break;
        case Y3D_KW_PARAMS:
            ok = s_List(lexer, stage, errorText, params, 3);
            break;
        case Y3D_KW_POSITION:
            ok = s_List(lexer, stage, errorText, position, 3);
            break;
        case Y3D_KW_DIRECTION:
            ok = s_List(lexer, stage, errorText, direction, 3);
            break;
        case Y3D_KW_STRENGTH:
            ok = s_Float(lexer, stage, errorText, &strength);
            break;
        case Y3D_KW_RANGE:
            ok = s_Float(lexer, stage, errorText, &range);
            break;
        default:
            Y3D_ScriptFail(lexer, stage, errorText, "syntax error");
            ok = 0;
        }
        if (!ok)
            return s_SystemFail(system);
    }
    Y3DATTRACTOR *a = Y3D_AttractorCreate(enabled, kind, params, position, direction, strength, range);
    if (!a) {
        Y3D_ScriptFail(lexer, stage, errorText, "Attractor create failure");
        return s_SystemFail(system);
    }
    Y3D_ParticleSystemAddAttractor(system, a);
    return stage;
}
