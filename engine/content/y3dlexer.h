// Scene-script lexer: reads a member, disk file or string in blocks, classifies each byte through a
// table its user may adjust, and gives keyword ids, punctuation, unknown words, line ends, raw texts
// and parenthesised number lists. Included files stack up as sources in front of their includer.
#pragma once
#include <cstdint>

#include "engine/content/ydir.h"

// A keyword table ends with an entry whose text is empty (its id is Y3D_KEYWORD_END).
typedef struct {
    const char *text;
    uint32_t id;
} Y3DKEYWORD;

#define Y3D_KEYWORD_END 65535u

#define Y3D_LEX_BUFSIZE 512    // input block
#define Y3D_LEX_TOKENSIZE 256  // last word or text, terminator included; longer ones are cut
#define Y3D_LEX_PUSHBACK 8     // deepest pushback; pushes beyond it are dropped
#define Y3D_LEX_MAXSOURCES 32  // sources open at once; deeper includes are refused

// Character classes and result codes. Separators have the classes -1 to -36 in the order
// space, tab ! | _ ( ) { } [ ] ~ ` ' " * = - + / \ @ $ # % & ^ : ; , . ? < > CR LF.
enum {
    Y3D_LEX_SPACE = -1,
    Y3D_LEX_TAB = -2,
    Y3D_LEX_LPAREN = -6,
    Y3D_LEX_RPAREN = -7,
    Y3D_LEX_LBRACE = -8,
    Y3D_LEX_RBRACE = -9,
    Y3D_LEX_SLASH = -20,
    Y3D_LEX_SEMICOLON = -29,
    Y3D_LEX_COMMA = -30,
    Y3D_LEX_DOT = -31,
    Y3D_LEX_CR = -35,
    Y3D_LEX_LF = -36,

    Y3D_LEX_NOLIST = -90,     // number list: no "("
    Y3D_LEX_BADITEM = -91,    // number list: an item that is not a number
    Y3D_LEX_TOOMANY = -92,    // number list: more items than allowed
    Y3D_LEX_LISTDONE = -93,   // number list closed by ")"
    Y3D_LEX_EOL = -94,        // line end (token read asked to stop there)
    Y3D_LEX_NOTEXT = -95,     // no text: delimiter first, or a line end when asked to stop there
    Y3D_LEX_TEXT = -96,       // text read
    Y3D_LEX_IGNORED = -97,    // ignored character (character reads only)
    Y3D_LEX_WORD = -98,       // a word missing from the keyword table
    Y3D_LEX_END = -99,        // end of the current source
};

// One pushed-back code. A token pushed back by a peek keeps its text in the source's token text.
typedef struct {
    int32_t code;
    uint8_t ch;      // the character of a character code or of a punctuation token
    uint8_t token;   // 1: pushed by a peek (a whole token), 0: a character
} Y3DLEXPUSH;

typedef struct Y3DLEXSOURCE_s {
    YDIRFILE *file;                     // null for a string source
    int32_t line;                       // from 1
    uint8_t buffer[Y3D_LEX_BUFSIZE];
    int32_t readAt;                     // next byte in the buffer
    int32_t left;                       // bytes left in the buffer
    char token[Y3D_LEX_TOKENSIZE];
    int32_t pushCount;
    Y3DLEXPUSH pushback[Y3D_LEX_PUSHBACK];
    char *name;                         // own copy; null for a string source
    struct Y3DLEXSOURCE_s *enclosing;   // the source that included this one
} Y3DLEXSOURCE;

typedef struct {
    int16_t classes[256];
    const Y3DKEYWORD *keywords;
    Y3DLEXSOURCE *source;               // innermost
    int32_t depth;                      // sources open
} Y3DLEXER;

// Opens the name in dir ("rb"; a member, else the disk file as YDIR_FileOpen allows). Null for a
// null name or when it cannot be opened.
Y3DLEXER *Y3D_LexerOpen(YDIR *dir, const char *name, const Y3DKEYWORD *keywords);
// A lexer over a text of at most 511 characters (longer ones are cut).
Y3DLEXER *Y3D_LexerCreateString(const char *text, const Y3DKEYWORD *keywords);
// Restarts a string lexer on a new text; nothing when the current source is a file.
void Y3D_LexerSetString(Y3DLEXER *lexer, const char *text);
void Y3D_LexerFree(Y3DLEXER *lexer);

// Includes: 1 when the file is open as the new current source, 0 otherwise. Popping never
// leaves the outermost source.
int Y3D_LexerPushFile(Y3DLEXER *lexer, YDIR *dir, const char *name);
void Y3D_LexerPopFile(Y3DLEXER *lexer);
// Name and line of the current source (null and 0 for a null lexer).
const char *Y3D_LexerSourceName(const Y3DLEXER *lexer);
int Y3D_LexerLine(const Y3DLEXER *lexer);

void Y3D_LexerSetIgnored(Y3DLEXER *lexer, const char *characters);
void Y3D_LexerSetOrdinary(Y3DLEXER *lexer, const char *characters);

// The next class (or a pushed-back code); the byte goes to *ch when given.
int Y3D_LexerGetChar(Y3DLEXER *lexer, int *ch);
void Y3D_LexerSkipLine(Y3DLEXER *lexer);
// Keyword id, punctuation class, Y3D_LEX_WORD, Y3D_LEX_EOL or Y3D_LEX_END. The word's text goes to
// text (at most textSize - 1 characters and a terminator) when given.
int Y3D_LexerGetToken(Y3DLEXER *lexer, char *text, int textSize, int stopAtEol);
// Reads a token and pushes it back (unless it is the end); the next token read gives it again.
int Y3D_LexerPeekToken(Y3DLEXER *lexer, char *text, int textSize, int stopAtEol);
// Raw text up to a character of the delimiter class (consumed) or a line end (left for the next
// read): Y3D_LEX_TEXT, Y3D_LEX_NOTEXT or Y3D_LEX_END.
int Y3D_LexerGetText(Y3DLEXER *lexer, char *text, int textSize, int delimiterClass, int skipLeading, int stopAtEol);
// "(" item { "," item } ")" into values[0..maximum-1], flags 1 where an item was given.
// Y3D_LEX_LISTDONE, or Y3D_LEX_NOLIST, Y3D_LEX_BADITEM, Y3D_LEX_TOOMANY, Y3D_LEX_END.
int Y3D_LexerGetIntList(Y3DLEXER *lexer, int32_t *values, uint32_t *present, int maximum);
int Y3D_LexerGetFloatList(Y3DLEXER *lexer, float *values, uint32_t *present, int maximum);
