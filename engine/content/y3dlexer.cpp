// Scene-script lexer: character classes, tokens, raw texts, number lists and the include stack.
#include "engine/content/y3dlexer.h"

#include <cstdlib>
#include <cstring>

#include "runtime/ystring.h"

// Separators in class order: space is -1, tab -2 ... carriage return -35, line feed -36.
static const char s_separators[36] = {' ', '\t', '!', '|', '_', '(', ')', '{', '}', '[', ']', '~',
                                      '`', '\'', '"', '*', '=', '-', '+', '/', '\\', '@', '$', '#',
                                      '%', '&', '^', ':', ';', ',', '.', '?', '<', '>', '\r', '\n'};

// Gives bytes 32 to 127 their own value as class and ignores the others, then overrides the
// separators with negative classes. So 'A' gets 65 and can be part of a word, while '(' at index 5
// gets -6 and is a token by itself.
static void s_InitClasses(Y3DLEXER *lx)
{
    for (int b = 0; b < 256; b++)
        lx->classes[b] = (b >= 32 && b <= 127) ? (int16_t)b : (int16_t)Y3D_LEX_IGNORED;
    for (int i = 0; i < 36; i++)
        lx->classes[(uint8_t)s_separators[i]] = (int16_t)(-1 - i);
}

static Y3DLEXSOURCE *s_NewSource(void)
{
    Y3DLEXSOURCE *src = (Y3DLEXSOURCE *)calloc(1, sizeof *src);
    // Lines count from 1.
    if (src)
        src->line = 1;
    return src;
}

static void s_FreeSource(Y3DLEXSOURCE *src)
{
    if (!src)
        return;
    if (src->file)
        YDIR_FileClose(src->file);
    free(src->name);
    free(src);
}

// The caller's buffer takes the token like a fixed field; a size of 0 or less gets nothing.
static void s_Copy(char *out, int outSize, const char *text)
{
    if (outSize > 0)
        ysCopyField(out, text, (size_t)outSize);
}

// Opens a file as a new source that owns both the handle and a copy of the name. Returns null for
// an empty name, a file that does not open or no memory.
static Y3DLEXSOURCE *s_OpenSource(YDIR *dir, const char *name)
{
    if (!name || !*name)
        return nullptr;
    YDIRFILE *f = YDIR_FileOpen(dir, name, "rb");
    if (!f)
        return nullptr;
    Y3DLEXSOURCE *src = s_NewSource();
    char *copy = strdup(name);
    if (!src || !copy) {
        YDIR_FileClose(f);
        // Plain free is enough, as the file and the name are not attached to the source yet.
        free(src);
        free(copy);
        return nullptr;
    }
    src->file = f;
    src->name = copy;
    return src;
}

// The keyword table is kept by pointer, not copied, so it must outlive the lexer.
Y3DLEXER *Y3D_LexerOpen(YDIR *dir, const char *name, const Y3DKEYWORD *keywords)
{
    Y3DLEXSOURCE *src = s_OpenSource(dir, name);
    if (!src)
        return nullptr;
    Y3DLEXER *lx = (Y3DLEXER *)calloc(1, sizeof *lx);
    if (!lx) {
        s_FreeSource(src);
        return nullptr;
    }
    s_InitClasses(lx);
    lx->keywords = keywords;
    lx->source = src;
    lx->depth = 1;
    return lx;
}

// Copies the text into the source's buffer, cutting what does not fit, and drops pushed-back
// entries so that nothing peeked from the earlier text comes through.
static void s_SetString(Y3DLEXSOURCE *src, const char *text)
{
    size_t n = text ? strlen(text) : 0;
    if (n > Y3D_LEX_BUFSIZE - 1)
        n = Y3D_LEX_BUFSIZE - 1;
    if (n)
        memcpy(src->buffer, text, n);
    src->readAt = 0;
    src->left = (int32_t)n;
    src->line = 1;
    src->pushCount = 0;
    src->token[0] = 0;
}

// The source has no file, so running out of buffered bytes is the end of the input, and
// Y3D_LexerSourceName gives null.
Y3DLEXER *Y3D_LexerCreateString(const char *text, const Y3DKEYWORD *keywords)
{
    Y3DLEXER *lx = (Y3DLEXER *)calloc(1, sizeof *lx);
    Y3DLEXSOURCE *src = s_NewSource();
    if (!lx || !src) {
        free(lx);
        free(src);
        return nullptr;
    }
    s_InitClasses(lx);
    lx->keywords = keywords;
    s_SetString(src, text);
    lx->source = src;
    lx->depth = 1;
    return lx;
}

// Does nothing while the current source is a file. Character classes and keywords stay as they
// were set.
void Y3D_LexerSetString(Y3DLEXER *lexer, const char *text)
{
    if (!lexer || !lexer->source || lexer->source->file)
        return;
    s_SetString(lexer->source, text);
}

void Y3D_LexerFree(Y3DLEXER *lexer)
{
    if (!lexer)
        return;
    // Includes that were not popped are closed here as well, from the innermost outward.
    while (lexer->source) {
        Y3DLEXSOURCE *up = lexer->source->enclosing;
        s_FreeSource(lexer->source);
        lexer->source = up;
    }
    free(lexer);
}

// Puts the file on top of the current source, which keeps its own buffer, line number and
// pushed-back entries and resumes there after the pop. On 0 the current source is unchanged.
int Y3D_LexerPushFile(Y3DLEXER *lexer, YDIR *dir, const char *name)
{
    // A script that includes itself would otherwise open sources until memory runs out.
    if (!lexer || lexer->depth >= Y3D_LEX_MAXSOURCES)
        return 0;
    Y3DLEXSOURCE *src = s_OpenSource(dir, name);
    if (!src)
        return 0;
    src->enclosing = lexer->source;
    lexer->source = src;
    lexer->depth++;
    return 1;
}

// The end of an included file is reported as Y3D_LEX_END and does not pop by itself; the caller
// does that here. The outermost source stays until Y3D_LexerFree.
void Y3D_LexerPopFile(Y3DLEXER *lexer)
{
    if (!lexer || !lexer->source || !lexer->source->enclosing)
        return;
    Y3DLEXSOURCE *up = lexer->source->enclosing;
    s_FreeSource(lexer->source);
    lexer->source = up;
    lexer->depth--;
}

const char *Y3D_LexerSourceName(const Y3DLEXER *lexer)
{
    return lexer && lexer->source ? lexer->source->name : nullptr;
}

int Y3D_LexerLine(const Y3DLEXER *lexer)
{
    return lexer && lexer->source ? lexer->source->line : 0;
}

// Classes belong to the lexer, not to a source, so the change also holds in included files and
// after they are popped.
void Y3D_LexerSetIgnored(Y3DLEXER *lexer, const char *characters)
{
    if (!lexer || !characters)
        return;
    for (const char *c = characters; *c; c++)
        lexer->classes[(uint8_t)*c] = (int16_t)Y3D_LEX_IGNORED;
}

// Gives each character its own byte value as class, so it joins words: '_' goes from -5 to 95.
void Y3D_LexerSetOrdinary(Y3DLEXER *lexer, const char *characters)
{
    if (!lexer || !characters)
        return;
    for (const char *c = characters; *c; c++)
        lexer->classes[(uint8_t)*c] = (int16_t)(uint8_t)*c;
}

// The pushback is bounded: a push onto a full stack is dropped (no caller nests that deep).
static void s_Push(Y3DLEXSOURCE *src, const Y3DLEXPUSH &e)
{
    if (src->pushCount < Y3D_LEX_PUSHBACK)
        src->pushback[src->pushCount++] = e;
}

// The next pushed-back entry or input byte. Input bytes come back as char entries with their class.
static Y3DLEXPUSH s_Next(Y3DLEXER *lx)
{
    Y3DLEXSOURCE *src = lx->source;
    // Last in, first out: a peeked token is pushed after the character that ended it and so comes
    // back before it.
    if (src->pushCount > 0)
        return src->pushback[--src->pushCount];
    if (src->left <= 0) {
        if (!src->file || YDIR_FileEof(src->file))
            return Y3DLEXPUSH{Y3D_LEX_END, 0, 0};
        size_t n = YDIR_FileRead(src->buffer, 1, Y3D_LEX_BUFSIZE, src->file);
        // A read that brings nothing before the end is a read error: taken as the end.
        if (n == 0)
            return Y3DLEXPUSH{Y3D_LEX_END, 0, 0};
        src->readAt = 0;
        src->left = (int32_t)n;
    }
    uint8_t b = src->buffer[src->readAt++];
    src->left--;
    // The class is fixed when the byte is read; an entry that is pushed back keeps it even if the
    // classes change in between.
    return Y3DLEXPUSH{lx->classes[b], b, 0};
}

// True for the codes a word can return, a keyword's id of 0 or more or Y3D_LEX_WORD; the text of
// such a token is in the source's token buffer.
static int s_IsWordCode(int code)
{
    return code >= 0 || code == Y3D_LEX_WORD;
}

// Takes one entry without skipping ignored characters or counting lines. *ch is left alone at the
// end of the input and for a peeked word, which has no single character.
int Y3D_LexerGetChar(Y3DLEXER *lexer, int *ch)
{
    if (!lexer || !lexer->source)
        return Y3D_LEX_END;
    Y3DLEXPUSH e = s_Next(lexer);
    if (ch && e.code != Y3D_LEX_END && !(e.token && s_IsWordCode(e.code)))
        *ch = e.ch;
    return e.code;
}

// After a carriage return: a line feed belongs to it, anything else is read next.
static void s_SwallowLf(Y3DLEXER *lx)
{
    Y3DLEXPUSH e = s_Next(lx);
    if (e.code == Y3D_LEX_END || (!e.token && e.code == Y3D_LEX_LF))
        return;
    s_Push(lx->source, e);
}

void Y3D_LexerSkipLine(Y3DLEXER *lexer)
{
    if (!lexer || !lexer->source)
        return;
    // Counted up front, so the line number also rises when the input ends before a line break.
    lexer->source->line++;
    for (;;) {
        Y3DLEXPUSH e = s_Next(lexer);
        if (e.code == Y3D_LEX_END || (!e.token && e.code == Y3D_LEX_LF))
            return;
        if (!e.token && e.code == Y3D_LEX_CR) {
            s_SwallowLf(lexer);
            return;
        }
    }
}

static int s_Keyword(const Y3DKEYWORD *kw, const char *word)
{
    // The table ends at a null or empty text. The comparison respects case and the first match
    // wins.
    if (kw)
        for (; kw->text && kw->text[0]; kw++)
            if (strcmp(kw->text, word) == 0)
                return (int)kw->id;
    return Y3D_LEX_WORD;
}

// Skips ignored characters, returns a separator as its negative class and gathers anything else
// into a word. Line ends are counted, and returned as Y3D_LEX_EOL only with stopAtEol.
int Y3D_LexerGetToken(Y3DLEXER *lexer, char *text, int textSize, int stopAtEol)
{
    if (text && textSize > 0)
        text[0] = 0;
    if (!lexer || !lexer->source)
        return Y3D_LEX_END;
    Y3DLEXSOURCE *src = lexer->source;
    Y3DLEXPUSH e;
    for (;;) {
        e = s_Next(lexer);
        if (e.token) {
            // A peeked token comes back whole, a word with the text it was read with.
            if (s_IsWordCode(e.code))
                s_Copy(text, textSize, src->token);
            return e.code;
        }
        if (e.code == Y3D_LEX_END)
            return Y3D_LEX_END;
        if (e.code == Y3D_LEX_IGNORED)
            continue;
        if (e.code == Y3D_LEX_CR || e.code == Y3D_LEX_LF) {
            src->line++;
            // A carriage return and line feed pair counts as one line.
            if (e.code == Y3D_LEX_CR)
                s_SwallowLf(lexer);
            if (stopAtEol)
                return Y3D_LEX_EOL;
            continue;
        }
        if (e.code < 0)
            return e.code;
        break;
    }
    // A word: characters while their class is 0 or more. Longer words are cut, the rest consumed.
    int n = 0;
    src->token[n++] = (char)e.ch;
    for (;;) {
        Y3DLEXPUSH c = s_Next(lexer);
        if (!c.token && c.code >= 0) {
            if (n < Y3D_LEX_TOKENSIZE - 1)
                src->token[n++] = (char)c.ch;
            continue;
        }
        // The character that ended the word is still needed when it is a separator or a line end,
        // which is counted only when read again. An ignored one is dropped, and the end will be
        // reported again anyway.
        if (c.token || (c.code != Y3D_LEX_IGNORED && c.code != Y3D_LEX_END))
            s_Push(src, c);
        break;
    }
    src->token[n] = 0;
    s_Copy(text, textSize, src->token);
    // Looks up the source's own copy of the word, so a small caller's buffer cannot spoil the
    // match.
    return s_Keyword(lexer->keywords, src->token);
}

// Reads a token and pushes it back as a single entry. A line end passed on the way is already
// counted, and the next read returns the same code whatever its stopAtEol.
int Y3D_LexerPeekToken(Y3DLEXER *lexer, char *text, int textSize, int stopAtEol)
{
    int code = Y3D_LexerGetToken(lexer, text, textSize, stopAtEol);
    if (code != Y3D_LEX_END) {
        uint8_t ch = 0;
        // Finds a byte of the separator's class to keep with the entry, because Y3D_LexerGetText
        // may have to add it to a raw text. For class -6 that is '('.
        for (int b = 0; b < 256 && code < 0 && !s_IsWordCode(code); b++)
            if (lexer->classes[b] == code) {
                ch = (uint8_t)b;
                break;
            }
        s_Push(lexer->source, Y3DLEXPUSH{code, ch, 1});
    }
    return code;
}

// Reads raw characters up to the delimiter, which is consumed, or up to a line end, which is left
// for the next read. Y3D_LEX_NOTEXT means that one of them came before any text.
int Y3D_LexerGetText(Y3DLEXER *lexer, char *text, int textSize, int delimiterClass, int skipLeading, int stopAtEol)
{
    if (text && textSize > 0)
        text[0] = 0;
    if (!lexer || !lexer->source)
        return Y3D_LEX_END;
    Y3DLEXSOURCE *src = lexer->source;
    Y3DLEXPUSH e = s_Next(lexer);
    if (skipLeading) {
        for (;; e = s_Next(lexer)) {
            if (e.code == Y3D_LEX_END)
                return Y3D_LEX_END;
            if (e.token)
                break;
            if (e.code == Y3D_LEX_IGNORED)
                continue;
            if (e.code == Y3D_LEX_CR || e.code == Y3D_LEX_LF) {
                if (stopAtEol) {
                    // Pushed back uncounted, so that the call that really consumes the line end
                    // adds the line.
                    s_Push(src, e);
                    return Y3D_LEX_NOTEXT;
                }
                src->line++;
                if (e.code == Y3D_LEX_CR)
                    s_SwallowLf(lexer);
                continue;
            }
            if (e.code == delimiterClass)
                return Y3D_LEX_NOTEXT;
            break;
        }
    } else if (e.code == Y3D_LEX_END) {
        return Y3D_LEX_END;
    }
    // Raw bytes, whatever their class; a text longer than the token text is cut, the rest consumed.
    int n = 0;
    int ended = 0;   // stopped by the delimiter or a line end
    for (;; e = s_Next(lexer)) {
        if (e.code == Y3D_LEX_END)
            break;
        // A peeked word is the start of the text and already sits in the token buffer; with n at 0
        // the copy leaves it in place and moves n past it.
        if (e.token && s_IsWordCode(e.code)) {
            for (const char *t = src->token; *t && n < Y3D_LEX_TOKENSIZE - 1; t++)
                src->token[n++] = *t;
            continue;
        }
        if (e.code == delimiterClass) {
            ended = 1;
            break;
        }
        if (e.code == Y3D_LEX_CR || e.code == Y3D_LEX_LF) {
            s_Push(src, e);
            ended = 1;
            break;
        }
        if (n < Y3D_LEX_TOKENSIZE - 1)
            src->token[n++] = (char)e.ch;
    }
    src->token[n] = 0;
    if (n == 0 && ended)
        return Y3D_LEX_NOTEXT;
    s_Copy(text, textSize, src->token);
    return Y3D_LEX_TEXT;
}

// Clamps to the 32-bit range where long is wider. Reading stops at the first character that is not
// a digit, so "12ab" gives 12.
static int32_t s_ToInt(const char *t)
{
    long v = strtol(t, nullptr, 10);
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return (int32_t)v;
}

// "(" item { "," item } ")": "-" (and for floats ".") are ordinary while the list is read.
static int s_GetList(Y3DLEXER *lx, int32_t *ints, float *floats, uint32_t *present, int maximum)
{
    if (!lx || !lx->source)
        return Y3D_LEX_END;
    // Every slot starts as 0 and not present, so items left out of the list and early returns have
    // defined values.
    for (int i = 0; i < maximum; i++) {
        if (ints)
            ints[i] = 0;
        if (floats)
            floats[i] = 0.0f;
        if (present)
            present[i] = 0;
    }
    int code = Y3D_LexerGetToken(lx, nullptr, 0, 0);
    if (code == Y3D_LEX_END)
        return Y3D_LEX_END;
    if (code != Y3D_LEX_LPAREN)
        return Y3D_LEX_NOLIST;
    // Changed only after the parenthesis is read. No later byte has been classified by then, so a
    // minus right behind it already counts as part of a number.
    int16_t oldMinus = lx->classes[(uint8_t)'-'], oldDot = lx->classes[(uint8_t)'.'];
    lx->classes[(uint8_t)'-'] = '-';
    if (floats)
        lx->classes[(uint8_t)'.'] = '.';
    char item[200];
    int slot = 0;
    int result;
    for (;;) {
        code = Y3D_LexerGetToken(lx, item, (int)sizeof item, 0);
        if (code == Y3D_LEX_END) {
            result = Y3D_LEX_END;
            break;
        }
        if (code == Y3D_LEX_RPAREN) {
            result = Y3D_LEX_LISTDONE;
            break;
        }
        if (code == Y3D_LEX_COMMA) {
            // A comma moves on even without an item: "(1,,3)" fills slots 0 and 2, and slot 1
            // stays 0 with present 0.
            slot++;
        } else {
            // A separator leaves item empty and so ends up here as a bad item. Spaces inside a
            // list are therefore accepted only when the caller has made them ignored.
            if (item[0] != '-' && !(item[0] >= '0' && item[0] <= '9')) {
                result = Y3D_LEX_BADITEM;
                break;
            }
            if (slot >= maximum) {
                result = Y3D_LEX_TOOMANY;
                break;
            }
            if (present)
                present[slot] = 1;
            if (ints)
                ints[slot] = s_ToInt(item);
            else
                floats[slot] = strtof(item, nullptr);
        }
        // Checked right after a comma as well, so with a maximum of 2 the list "(1,2,)" is already
        // too long.
        if (slot >= maximum) {
            result = Y3D_LEX_TOOMANY;
            break;
        }
    }
    // Every way out of the loop comes through here, so the caller's classes are back even after an
    // error. What follows a bad item is still unread.
    lx->classes[(uint8_t)'-'] = oldMinus;
    lx->classes[(uint8_t)'.'] = oldDot;
    return result;
}

// While '.' is a separator, "(1.5)" fails as a bad item after the 1 has been stored. present may
// be null.
int Y3D_LexerGetIntList(Y3DLEXER *lexer, int32_t *values, uint32_t *present, int maximum)
{
    if (!values)
        return Y3D_LEX_NOLIST;
    return s_GetList(lexer, values, nullptr, present, maximum);
}

// A negative exponent such as "1e-5" is read whole because '-' is ordinary inside the list.
int Y3D_LexerGetFloatList(Y3DLEXER *lexer, float *values, uint32_t *present, int maximum)
{
    if (!values)
        return Y3D_LEX_NOLIST;
    return s_GetList(lexer, nullptr, values, present, maximum);
}
