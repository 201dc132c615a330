// Scene scripts (".y3m"): reads a script and the files it includes into a new stage of textures,
// palettes, procedural fire and water textures, materials and the animations that drive their
// values. The first error ends the parse with one line naming the source and its line.
#pragma once
#include <cstdint>

#include "engine/content/y3dlexer.h"
#include "engine/content/y3dproctex.h"
#include "engine/content/y3dstage.h"

#define Y3D_SCRIPT_ERRORSIZE 512   // the caller's error text holds this many characters
#define Y3D_SCRIPT_IDSIZE 200      // block identifiers
#define Y3D_SCRIPT_NAMESIZE 128    // file names, referenced names and number words
#define Y3D_SCRIPT_MAXINCLUDE 16   // INCLUDEs open at once

// Keyword ids of the script language.
enum {
    Y3D_KW_INCLUDE = 1, Y3D_KW_TRUE = 2, Y3D_KW_FALSE = 3, Y3D_KW_ON = 4, Y3D_KW_OFF = 5, Y3D_KW_STAGE = 6,
    Y3D_KW_PALETTE = 10, Y3D_KW_TEXTURE = 11, Y3D_KW_PROCTEX = 12, Y3D_KW_MATERIAL = 13,
    Y3D_KW_OBJECT = 14, Y3D_KW_TEXTURE2 = 15, Y3D_KW_PARTSYS = 16,
    Y3D_KW_TYPE = 20, Y3D_KW_RGB = 21, Y3D_KW_RGBA = 22, Y3D_KW_RGBATEST = 23, Y3D_KW_FILE = 24,
    Y3D_KW_FILEKEY = 25, Y3D_KW_KEY = 26, Y3D_KW_MIPMAP = 27, Y3D_KW_INDEX = 28, Y3D_KW_SIZE = 29,
    Y3D_KW_SLIDE = 30, Y3D_KW_FRAME = 31, Y3D_KW_DIFFUSE = 32, Y3D_KW_SPECULAR = 33,
    Y3D_KW_SHINESCALE = 34, Y3D_KW_SHINE = 35, Y3D_KW_ALPHA = 36, Y3D_KW_SELFILLUM = 37,
    Y3D_KW_TWOSIDED = 38, Y3D_KW_ENVMAP = 39, Y3D_KW_ALPHATEST = 40, Y3D_KW_NONBLOCK = 41,
    Y3D_KW_GLASS = 42, Y3D_KW_FRAME2 = 43, Y3D_KW_WIRE = 44, Y3D_KW_GLOSS = 45,
    Y3D_KW_START = 50, Y3D_KW_LINEAR = 51, Y3D_KW_HOLD = 52, Y3D_KW_RATE = 53,
    Y3D_KW_FIRE = 60, Y3D_KW_WATER = 61, Y3D_KW_SPARK = 62, Y3D_KW_DROP = 63,
    Y3D_KW_RISING = 70, Y3D_KW_RISEWRAP = 71,
    Y3D_KW_ANIMATE = 80, Y3D_KW_HEADING = 81, Y3D_KW_PITCH = 82, Y3D_KW_X_OFFSET = 83,
    Y3D_KW_Y_OFFSET = 84, Y3D_KW_Z_OFFSET = 85, Y3D_KW_VALUE = 86, Y3D_KW_PARAMS = 90,
    Y3D_KW_CLASS = 91, Y3D_KW_DEFAULT = 92, Y3D_KW_DOOR = 93,
    Y3D_KW_EMITTER = 110, Y3D_KW_PARTICLES = 111, Y3D_KW_POSITION = 112, Y3D_KW_VELOCITY = 113,
    Y3D_KW_VARIANCE = 114, Y3D_KW_DAMPEN = 115, Y3D_KW_LIFE = 116, Y3D_KW_DECAY = 117,
    Y3D_KW_GROWTH = 119, Y3D_KW_SHAPE = 120, Y3D_KW_COLOR = 121, Y3D_KW_FADE = 122,
    Y3D_KW_RANDLIFE = 123, Y3D_KW_RANDDECAY = 124, Y3D_KW_AUTOSIZE = 125, Y3D_KW_PANEL = 126,
    Y3D_KW_MOVIE = 127, Y3D_KW_IMAGE = 128, Y3D_KW_FRAMERATE = 129, Y3D_KW_POINT = 130,
    Y3D_KW_LINE = 131, Y3D_KW_RANDIMAGE = 132, Y3D_KW_PALMODE = 133, Y3D_KW_PALSTART = 134,
    Y3D_KW_PALEND = 135, Y3D_KW_PALRATE = 136, Y3D_KW_GENRANDOM = 137, Y3D_KW_GENCYCLE = 138,
    Y3D_KW_CYCLE = 139, Y3D_KW_2X2 = 140, Y3D_KW_4X4 = 141, Y3D_KW_8X8 = 142, Y3D_KW_16X16 = 143,
    Y3D_KW_INVLINEAR = 150, Y3D_KW_INVCYCLE = 151, Y3D_KW_BURST = 152, Y3D_KW_CONSTANT = 153,
    Y3D_KW_STREAM = 154, Y3D_KW_MODULATE = 155, Y3D_KW_ADD = 156, Y3D_KW_BLEND = 157,
    Y3D_KW_ALPHAADD = 158, Y3D_KW_DECAL = 159, Y3D_KW_EMITSHAPE = 160, Y3D_KW_PLANE = 162,
    Y3D_KW_SPHERE = 163, Y3D_KW_TUBE = 164, Y3D_KW_SPINNER = 165, Y3D_KW_XFORM = 166,
    Y3D_KW_MATRIX = 167, Y3D_KW_ATTRACTOR = 170, Y3D_KW_FORCE = 171, Y3D_KW_BOUNCER = 172,
    Y3D_KW_KILLER = 173, Y3D_KW_DIRECTION = 174, Y3D_KW_STRENGTH = 175, Y3D_KW_RANGE = 176,
};

// The 117 keywords and the end entry.
extern const Y3DKEYWORD Y3D_ScriptKeywords[];

// Reads the script `name` of dir (a member, else a disk file as YDIR_FileOpen allows; includes and
// texture files the same way) into a new stage made with the three pixel formats. Names a block
// refers to resolve in the new stage first, then in sharedStage (may be null). Returns the stage,
// which the caller frees with Y3D_StageFree, or null with one line in errorText, which holds
// Y3D_SCRIPT_ERRORSIZE characters and is emptied first.
Y3DSTAGE *Y3D_ScriptParse(YDIR *dir, const char *name, char *errorText, Y3DPIXELFORMAT *rgbFormat,
                          Y3DPIXELFORMAT *rgbaFormat, Y3DPIXELFORMAT *alphaTestFormat, Y3DSTAGE *sharedStage);

// value(n) after its keyword: a plain list "(f1, ...)" of at most n floats into fields (first set
// to 0), or an animated value "{ START t (list) LINEAR t (list) HOLD t (list) }" that becomes an
// animation of the stage driving them. *animated (when given) tells which form was read. Returns
// the stage, or null after Y3D_ScriptFail (the caller frees its own record). text is a scratch
// buffer of Y3D_SCRIPT_IDSIZE characters; sourceName is the source read.
Y3DSTAGE *Y3D_ScriptParseValue(Y3DLEXER *lexer, Y3DSTAGE *stage, int n, float *fields, int *animated, char *text,
                               const char *sourceName, char *errorText);

// Shared by the block parsers of script objects and particle systems.
// Writes "<source> (line <n>): <message>", frees the stage and the lexer, returns null.
Y3DSTAGE *Y3D_ScriptFail(Y3DLEXER *lexer, Y3DSTAGE *stage, char *errorText, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
// Tokens up to a block's "{": 1, or 0 after Y3D_ScriptFail.
int Y3D_ScriptBlockOpen(Y3DLEXER *lexer, Y3DSTAGE *stage, char *errorText);
// The next token of a block body into text (Y3D_SCRIPT_IDSIZE characters), comments skipped. 1
// with *code for a token the block may take; 0 at "}" (*code is Y3D_LEX_RBRACE) or after an error
// already reported (*code is Y3D_LEX_END): the end of the source or a word that is no keyword.
int Y3D_ScriptBodyToken(Y3DLEXER *lexer, Y3DSTAGE *stage, char *text, char *errorText, int *code);
// A name or number word into out: the next run up to a blank, tab, ";" or control character. At
// the end of the source it is empty and the caller goes on with it. Returns out.
const char *Y3D_ScriptWord(Y3DLEXER *lexer, char *out, int size);
// The whole number a word begins with, clamped to 32 bits; 0 for a word without one, and then
// *given (when given) is 0 too.
int32_t Y3D_ScriptInt(const char *word, int *given);
// A float list "(f1, ...)" of at most n items into values (absent items 0); 0 after
// Y3D_ScriptFail with "bad parameter list".
int Y3D_ScriptFloatList(Y3DLEXER *lexer, Y3DSTAGE *stage, char *errorText, float *values, int n);
// The index of the next token in ids, or -1 after Y3D_ScriptFail with "syntax error". text is the
// token scratch of Y3D_SCRIPT_IDSIZE characters.
int Y3D_ScriptChoice(Y3DLEXER *lexer, Y3DSTAGE *stage, char *text, char *errorText, const int *ids, int count);
template <int N>
inline int Y3D_ScriptChoice(Y3DLEXER *lexer, Y3DSTAGE *stage, char *text, char *errorText, const int (&ids)[N])
{
    return Y3D_ScriptChoice(lexer, stage, text, errorText, ids, N);
}
// Lookups of a referenced name: the stage, then the shared stage of the parse. A procedural
// texture gives its own texture.
Y3DTEXTURE *Y3D_ScriptFindTexture(Y3DSTAGE *stage, const char *name);
Y3DPALETTE *Y3D_ScriptFindPalette(Y3DSTAGE *stage, const char *name);
// A name word and the texture or palette it names (found as above), or null after
// Y3D_ScriptFail with "texture not defined" or "palette not defined".
Y3DTEXTURE *Y3D_ScriptTextureWord(Y3DLEXER *lexer, Y3DSTAGE *stage, char *errorText);
Y3DPALETTE *Y3D_ScriptPaletteWord(Y3DLEXER *lexer, Y3DSTAGE *stage, char *errorText);
