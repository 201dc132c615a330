// Scene-script OBJECT and PARTSYS blocks with their EMITTER and ATTRACTOR sub-blocks.
#include "engine/content/y3dscriptblocks.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/content/y3dobject.h"

// Number words. A word that does not begin with a number (or none at the end of the source) is
// a missing value, as is a float that is not finite. 0 after Y3D_ScriptFail with the message.
static int s_Int(Y3DLEXER *lexer, Y3DSTAGE *stage, char *errorText, const char *message, int32_t *out)
{
    char word[Y3D_SCRIPT_NAMESIZE];
    int given = 0;
    int32_t v = Y3D_ScriptInt(Y3D_ScriptWord(lexer, word, sizeof word), &given);
    // Y3D_ScriptInt returns 0 both for a written 0 and for a word without a number, so only given
    // can tell the two apart. On failure *out keeps its old value.
    if (!given) {
        Y3D_ScriptFail(lexer, stage, errorText, "%s", message);
        return 0;
    }
    *out = v;
    return 1;
}

static int s_Float(Y3DLEXER *lexer, Y3DSTAGE *stage, char *errorText, float *out)
{
    char word[Y3D_SCRIPT_NAMESIZE];
    Y3D_ScriptWord(lexer, word, sizeof word);
    char *end = nullptr;
    float v = strtof(word, &end);
    // strtof leaves end at word when it converts nothing. It also accepts "inf" and "nan", and
    // turns an overflowing number such as 1e99 into infinity, so those need the second test. Text
    // after the number is not checked: "1.5x" reads as 1.5.
    if (end == word || !std::isfinite(v)) {
        Y3D_ScriptFail(lexer, stage, errorText, "missing value");
        return 0;
    }
    *out = v;
    return 1;
}

// A setting of an EMITTER or ATTRACTOR body that only stores what it reads, into one of:
// numbers (a number word when count is 0, else a list of count floats), whole (a whole number
// word), index (the index of the next keyword in choices), or flag (set to 1 by the bare keyword).
struct s_setting_t {
    int keyword;
    float *numbers = nullptr;
    // When this is not 0, numbers must have room for this many floats, because a list writes all
    // of them, with 0 for absent items.
    int count = 0;
    int32_t *whole = nullptr;
    int *index = nullptr;
    std::span<const int> choices = {};
    int *flag = nullptr;
};

// Reads the setting of code from table: 1, or 0 after Y3D_ScriptFail ("syntax error" when code
// has no setting there).
static int s_Setting(Y3DLEXER *lexer, Y3DSTAGE *stage, char *text, char *errorText, int code,
                     std::span<const s_setting_t> table)
{
    // The first entry with the keyword decides and ends the search, so a keyword belongs in a
    // table once.
    for (const s_setting_t &s : table) {
        if (s.keyword != code)
            continue;
        // The targets are tried in the order flag, whole, index, numbers. An entry therefore sets
        // just one of them, and one that sets none of the first three must have numbers, which is
        // used without a test.
        if (s.flag) {
            *s.flag = 1;
            return 1;
        }
        if (s.whole)
            return s_Int(lexer, stage, errorText, "missing value", s.whole);
        if (s.index) {
            // A span carries its length at run time, so this calls the pointer-and-count form
            // rather than the array template. A negative result has already been reported, and the
            // target keeps its default.
            int i = Y3D_ScriptChoice(lexer, stage, text, errorText, s.choices.data(), (int)s.choices.size());
            if (i < 0)
                return 0;
            *s.index = i;
            return 1;
        }
        return s.count ? Y3D_ScriptFloatList(lexer, stage, errorText, s.numbers, s.count)
                       : s_Float(lexer, stage, errorText, s.numbers);
    }
    Y3D_ScriptFail(lexer, stage, errorText, "syntax error");
    return 0;
}

// OBJECT.

static Y3DSTAGE *s_ObjectFail(Y3DOBJECT *object)
{
    // Called once the error is reported. Y3D_ScriptFail has by then freed the stage and the lexer,
    // and the object has not been added to the stage yet, so it is the one thing left to free.
    Y3D_ObjectFree(object);
    return nullptr;
}

// Reads the body from just after "{" to its "}". The object stays private to this function until
// the block has parsed completely, so each error after its creation must leave through
// s_ObjectFail. Settings are applied as they are met, which makes their order in the script matter
// where two of them write the same field.
Y3DSTAGE *Y3D_ScriptParseObject(Y3DLEXER *lexer, Y3DSTAGE *stage, const char *identifier, char *text, YDIR *dir,
                                const char *sourceName, char *errorText)
{
    Y3DOBJECT *o = Y3D_ObjectCreate();
    if (!o)
        return Y3D_ScriptFail(lexer, stage, errorText, "syntax error");
    // Whether the last VALUE or DROP was the animated form.
    int animated = 0;
    // The position in this table is stored as the drive mode itself: OFF is 0, HEADING 1, up to
    // Z_OFFSET 5. The order must therefore agree with the Y3D_OBJDRIVE_ values.
    static const int drives[] = {Y3D_KW_OFF,      Y3D_KW_HEADING,  Y3D_KW_PITCH,
                                 Y3D_KW_X_OFFSET, Y3D_KW_Y_OFFSET, Y3D_KW_Z_OFFSET};
    static const int classes[] = {Y3D_KW_DEFAULT, Y3D_KW_DOOR};
    for (;;) {
        int code;
        if (!Y3D_ScriptBodyToken(lexer, stage, text, errorText, &code)) {
            if (code == Y3D_LEX_RBRACE)
                break;
            return s_ObjectFail(o);
        }
        switch (code) {
        case Y3D_KW_FILE: {
            char name[Y3D_SCRIPT_NAMESIZE];
            Y3D_ScriptWord(lexer, name, sizeof name);
            // Material names resolve in this script's own stage only.
            Y3DOBJGEOM *g = Y3D_ObjectGeomRead(dir, name, stage);
            if (!g) {
                Y3D_ScriptFail(lexer, stage, errorText, "error loading Y3O '%s'", name);
                return s_ObjectFail(o);
            }
            // A second FILE in the block replaces the first. The old geometry is released only
            // after the new one has loaded.
            Y3D_ObjectGeomFree(o->geometry);
            o->geometry = g;
            o->kind = 1;
            break;
        }
        case Y3D_KW_ANIMATE: {
            int i = Y3D_ScriptChoice(lexer, stage, text, errorText, drives);
            if (i < 0)
                return s_ObjectFail(o);
            // This overwrites the whole mode, so a later ANIMATE replaces an earlier one, and also
            // the heading drive that CLASS DOOR sets.
            o->driveMode = i;
            break;
        }
        case Y3D_KW_VALUE:
        case Y3D_KW_DROP: {
            int a = 0;
            // The address inside the object is passed rather than that of a local, because an
            // animated value keeps driving this float after the parse has ended.
            float *field = code == Y3D_KW_VALUE ? &o->value : &o->drop;
            if (!Y3D_ScriptParseValue(lexer, stage, 1, field, &a, text, sourceName, errorText))
                return s_ObjectFail(o);
            animated = a;
            break;
        }
        case Y3D_KW_PARAMS:
            // Null is passed for the form read, so an animated PARAMS does not count when the
            // object is marked static below; only VALUE and DROP do.
            if (!Y3D_ScriptParseValue(lexer, stage, 4, o->params, nullptr, text, sourceName, errorText))
                return s_ObjectFail(o);
            break;
        case Y3D_KW_CLASS: {
            int i = Y3D_ScriptChoice(lexer, stage, text, errorText, classes);
            if (i < 0)
                return s_ObjectFail(o);
            o->objClass = i == 0 ? Y3D_OBJCLASS_DEFAULT : Y3D_OBJCLASS_DOOR;
            // DOOR brings its own drive and its first two parameters, overwriting what ANIMATE and
            // PARAMS set before it. Settings after it win, but PARAMS clears all four values
            // first: "(300)" after DOOR gives 300, 0, 0, 0 and does not keep the -900.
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
    // Adding comes last, when nothing can fail any more. From here on the object belongs to the
    // stage and must not be freed here.
    Y3D_StageAddObject(stage, o, identifier);
    return stage;
}

// PARTSYS.

static Y3DSTAGE *s_SystemFail(Y3DPARTICLESYSTEM *system)
{
    // system is null when the error comes before the first EMITTER or ATTRACTOR of the block. As
    // with objects, the stage and the lexer are already gone by now.
    Y3D_ParticleSystemFree(system);
    return nullptr;
}

// The EMITTER and ATTRACTOR bodies after their "{" up to the matching "}". The new emitter or
// attractor is appended to the system; on an error the system is freed too.
static Y3DSTAGE *s_EmitterBody(Y3DLEXER *lexer, Y3DSTAGE *stage, char *text, char *errorText,
                               Y3DPARTICLESYSTEM *system)
{
    // These locals hold the defaults of an emitter, and a keyword in the body overwrites its own.
    // They are collected here because Y3D_EmitterCreate takes nearly all settings in one call, so
    // no half-built emitter exists while the body is still being read.
    int enabled = 1, mode = Y3D_EMIT_CONSTANT, emitShape = Y3D_EMITSHAPE_POINT, shape = Y3D_PSHAPE_POINT;
    // A list replaces the whole default, with 0 for absent items. COLOR "(1, 0.5, 0)" therefore
    // ends with a fourth component of 0, not the default 1.
    float params[3] = {0, 0, 0}, position[3] = {0, 0, 0}, velocity[3] = {0, 0, 0}, colour[4] = {1, 1, 1, 1};
    int32_t maxParticles = 15, startImage = 0, paletteStart = 0, paletteEnd = 255;
    float variance = 0, dampening = 1.0f, life = 1.0f, decay = 0, size = 1.0f, growth = 0, rate = 0;
    float frameRate = 0, paletteRate = 0;
    int fade = 0, autoSize = 0, randomLife = 0, randomDecay = 0, randomImage = 0, transform = 0;
    int cellFlags = 0, paletteMode = Y3D_PALMODE_OFF, alphaMode = Y3D_PALPHA_DIFFUSE;
    int blendMode = Y3D_PBLEND_ALPHAADD;
    Y3DTEXTURE *texture = nullptr;
    Y3DPALETTE *palette = nullptr;
    // Starts as the identity, so rows the script does not give, and the fourth element of those it
    // does, keep their identity values.
    Y3DMATRIX matrix;
    for (int i = 0; i < 16; i++)
        matrix[i] = Y3D_IdentityMatrix[i];

    // The index found here goes to Y3D_EmitterCreate as the mode, so BURST is 0 and STREAM 3. The
    // order must match the Y3D_EMIT_ values, one of which is the default above. The same holds for
    // emitShapes, palModes, alphas and blends and their own constants.
    static const int modes[] = {Y3D_KW_BURST, Y3D_KW_CYCLE, Y3D_KW_CONSTANT, Y3D_KW_STREAM};
    static const int emitShapes[] = {Y3D_KW_POINT,  Y3D_KW_LINE, Y3D_KW_PLANE,
                                     Y3D_KW_SPHERE, Y3D_KW_TUBE, Y3D_KW_SPINNER};
    // Unlike the tables above, the index is not the code here; shapeCodes translates it, so both
    // arrays must keep the same length and order.
    static const int shapes[] = {Y3D_KW_POINT, Y3D_KW_LINE, Y3D_KW_PANEL};
    static const int shapeCodes[] = {Y3D_PSHAPE_POINT, Y3D_PSHAPE_LINE, Y3D_PSHAPE_PANEL};
    static const int grids[] = {Y3D_KW_2X2, Y3D_KW_4X4, Y3D_KW_8X8, Y3D_KW_16X16};
    static const int palModes[] = {Y3D_KW_OFF,    Y3D_KW_GENRANDOM, Y3D_KW_GENCYCLE, Y3D_KW_CYCLE,
                                   Y3D_KW_INVCYCLE, Y3D_KW_LINEAR,  Y3D_KW_INVLINEAR};
    static const int alphas[] = {Y3D_KW_DIFFUSE, Y3D_KW_TEXTURE, Y3D_KW_MODULATE, Y3D_KW_ADD};
    static const int blends[] = {Y3D_KW_BLEND, Y3D_KW_ALPHAADD, Y3D_KW_ADD, Y3D_KW_DECAL, Y3D_KW_MODULATE};
    // The entries point at the locals above, so the table is built anew on each call and cannot be
    // static. Keywords that need more than a plain store are handled in the switch below. A
    // repeated keyword overwrites the earlier value.
    const s_setting_t settings[] = {
        {.keyword = Y3D_KW_TYPE, .index = &mode, .choices = modes},
        {.keyword = Y3D_KW_EMITSHAPE, .index = &emitShape, .choices = emitShapes},
        {.keyword = Y3D_KW_PALMODE, .index = &paletteMode, .choices = palModes},
        {.keyword = Y3D_KW_ALPHA, .index = &alphaMode, .choices = alphas},
        {.keyword = Y3D_KW_BLEND, .index = &blendMode, .choices = blends},
        {.keyword = Y3D_KW_PARAMS, .numbers = params, .count = 3},
        {.keyword = Y3D_KW_POSITION, .numbers = position, .count = 3},
        {.keyword = Y3D_KW_VELOCITY, .numbers = velocity, .count = 3},
        {.keyword = Y3D_KW_COLOR, .numbers = colour, .count = 4},
        {.keyword = Y3D_KW_VARIANCE, .numbers = &variance},
        {.keyword = Y3D_KW_DAMPEN, .numbers = &dampening},
        {.keyword = Y3D_KW_LIFE, .numbers = &life},
        {.keyword = Y3D_KW_DECAY, .numbers = &decay},
        {.keyword = Y3D_KW_SIZE, .numbers = &size},
        {.keyword = Y3D_KW_GROWTH, .numbers = &growth},
        {.keyword = Y3D_KW_RATE, .numbers = &rate},
        {.keyword = Y3D_KW_FRAMERATE, .numbers = &frameRate},
        {.keyword = Y3D_KW_PALRATE, .numbers = &paletteRate},
        {.keyword = Y3D_KW_PARTICLES, .whole = &maxParticles},
        {.keyword = Y3D_KW_IMAGE, .whole = &startImage},
        {.keyword = Y3D_KW_PALSTART, .whole = &paletteStart},
        {.keyword = Y3D_KW_PALEND, .whole = &paletteEnd},
        {.keyword = Y3D_KW_FADE, .flag = &fade},
        {.keyword = Y3D_KW_AUTOSIZE, .flag = &autoSize},
        {.keyword = Y3D_KW_RANDLIFE, .flag = &randomLife},
        {.keyword = Y3D_KW_RANDDECAY, .flag = &randomDecay},
        {.keyword = Y3D_KW_RANDIMAGE, .flag = &randomImage},
        {.keyword = Y3D_KW_XFORM, .flag = &transform},
    };

    for (;;) {
        int code, i = 0;
        if (!Y3D_ScriptBodyToken(lexer, stage, text, errorText, &code)) {
            if (code == Y3D_LEX_RBRACE)
                break;
            return s_SystemFail(system);
        }
        // Cases clear this on failure. The helper that failed has by then written the error, so
        // the shared exit after the switch has only the system to free.
        int ok = 1;
        switch (code) {
        case Y3D_KW_ON:
        case Y3D_KW_OFF:
            enabled = code == Y3D_KW_ON;
            break;
        case Y3D_KW_SHAPE:
            // The index is assigned and tested in one step, so shapeCodes is never read with -1.
            if ((ok = (i = Y3D_ScriptChoice(lexer, stage, text, errorText, shapes)) >= 0))
                shape = shapeCodes[i];
            break;
        case Y3D_KW_PANEL:
            // Only the grid bits are replaced, so PANEL and MOVIE may come in either order. The
            // stored number is the index plus one: 2X2 gives 1 and 16X16 gives 4, which leaves 0
            // for no grid chosen.
            if ((ok = (i = Y3D_ScriptChoice(lexer, stage, text, errorText, grids)) >= 0))
                cellFlags = (cellFlags & ~Y3D_CELLS_GRID) | (i + 1);
            break;
        case Y3D_KW_MOVIE:
            cellFlags |= Y3D_CELLS_MOVIE;
            break;
        case Y3D_KW_TEXTURE:
            // The texture must exist even where the emitter will not hold it.
            ok = (texture = Y3D_ScriptTextureWord(lexer, stage, errorText)) != nullptr;
            break;
        case Y3D_KW_PALETTE:
            ok = (palette = Y3D_ScriptPaletteWord(lexer, stage, errorText)) != nullptr;
            break;
        case Y3D_KW_MATRIX: {
            int32_t row = 0;
            if (!(ok = s_Int(lexer, stage, errorText, "missing index", &row)))
                break;
            // An index out of range is clamped, not refused: -1 writes row 0 and 7 writes row 2.
            // This keeps the store below within the first eleven elements.
            row = row < 0 ? 0 : row > 2 ? 2 : row;
            // Three floats are read for a row of four. Row 1 fills elements 4, 5 and 6 and leaves
            // element 7 alone.
            float v[3];
            if ((ok = Y3D_ScriptFloatList(lexer, stage, errorText, v, 3)))
                for (int k = 0; k < 3; k++)
                    matrix[4 * row + k] = v[k];
            break;
        }
        default:
            ok = s_Setting(lexer, stage, text, errorText, code, settings);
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
    // Images apply to panels only. For other shapes the cell flags, start image, frame rate and
    // texture are read and then dropped. A refused emitter is not in the system yet, so it needs
    // its own free; clearing e then sends both kinds of failure through the one message below.
    if (e && shape == Y3D_PSHAPE_PANEL && !Y3D_EmitterSetImage(e, cellFlags, startImage, frameRate, texture)) {
        Y3D_EmitterFree(e);
        e = nullptr;
    }
    if (!e) {
        Y3D_ScriptFail(lexer, stage, errorText, "Emitter create failure");
        return s_SystemFail(system);
    }
    // The system takes over the emitter here, so from now on freeing the system is enough.
    Y3D_ParticleSystemAddEmitter(system, e);
    return stage;
}

// Works like s_EmitterBody: defaults in locals, a table of plain settings, and one create call at
// the closing brace.
static Y3DSTAGE *s_AttractorBody(Y3DLEXER *lexer, Y3DSTAGE *stage, char *text, char *errorText,
                                 Y3DPARTICLESYSTEM *system)
{
    int enabled = 1, kind = Y3D_ATTRACT_SPHERE;
    float params[3] = {0, 0, 0}, position[3] = {0, 0, 0}, direction[3] = {0, 0, 1};
    float strength = 0, range = 1.0f;
    // The index is passed on as the kind, FORCE being 0 and KILLER 4, so the order must match the
    // Y3D_ATTRACT_ values.
    static const int kinds[] = {Y3D_KW_FORCE, Y3D_KW_PLANE, Y3D_KW_SPHERE, Y3D_KW_BOUNCER, Y3D_KW_KILLER};
    const s_setting_t settings[] = {
        {.keyword = Y3D_KW_TYPE, .index = &kind, .choices = kinds},
        {.keyword = Y3D_KW_PARAMS, .numbers = params, .count = 3},
        {.keyword = Y3D_KW_POSITION, .numbers = position, .count = 3},
        {.keyword = Y3D_KW_DIRECTION, .numbers = direction, .count = 3},
        {.keyword = Y3D_KW_STRENGTH, .numbers = &strength},
        {.keyword = Y3D_KW_RANGE, .numbers = &range},
    };
    for (;;) {
        int code;
        if (!Y3D_ScriptBodyToken(lexer, stage, text, errorText, &code)) {
            if (code == Y3D_LEX_RBRACE)
                break;
            return s_SystemFail(system);
        }
        // ON and OFF are taken before the table because a flag entry can only store 1, while OFF
        // has to store 0.
        if (code == Y3D_KW_ON || code == Y3D_KW_OFF)
            enabled = code == Y3D_KW_ON;
        else if (!s_Setting(lexer, stage, text, errorText, code, settings))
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

// Reads the body from just after "{" to its "}" and hands each sub-block to its own parser, which
// appends to the one system shared by the whole block.
Y3DSTAGE *Y3D_ScriptParsePartSys(Y3DLEXER *lexer, Y3DSTAGE *stage, const char *identifier, char *text, YDIR *dir,
                                 const char *sourceName, char *errorText)
{
    (void)dir;
    (void)sourceName;
    // Created by the first EMITTER or ATTRACTOR. A block without either adds nothing to the stage
    // and is not an error.
    Y3DPARTICLESYSTEM *system = nullptr;
    // Kept apart from the system because ON or OFF may come before the system exists. It is
    // applied at the end, so its place in the block does not matter and the last one wins.
    int on = 1;
    for (;;) {
        int code;
        if (!Y3D_ScriptBodyToken(lexer, stage, text, errorText, &code)) {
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
            // With no system made there is nothing of this function's own to free, so the result
            // of Y3D_ScriptFail is returned directly.
            if (!system && !(system = Y3D_ParticleSystemCreate()))
                return Y3D_ScriptFail(lexer, stage, errorText, "Particle System create failure");
            if (!Y3D_ScriptBlockOpen(lexer, stage, errorText))
                return s_SystemFail(system);
            Y3DSTAGE *ok = code == Y3D_KW_EMITTER ? s_EmitterBody(lexer, stage, text, errorText, system)
                                                  : s_AttractorBody(lexer, stage, text, errorText, system);
            // The sub-block parser has already freed the system on its error path. Going through
            // s_SystemFail here would free it twice.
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
