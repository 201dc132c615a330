// Text blocks: word wrapping into line offsets.
#include "gui/yctextblock.h"

#include <cstdlib>
#include <cstring>

#include "runtime/ylog.h"

// Width of text[from, to): the character at to is cut off for the measure and put back.
static int s_Width(ycTextBlock_t *b, uint32_t from, uint32_t to)
{
    char *t = b->text;
    const char keep = t[to];
    // The font call measures a terminated string, so the cut has to be made in the text itself.
    // When to is the end of the text, the zero replaces itself.
    t[to] = 0;
    const int w = ygTextGetWidth(t + from, b->font);
    t[to] = keep;
    return w;
}

// Appends a line start and returns 0 when the array can't grow; the capacity goes 16, 32, 64 and
// so on. A failed realloc leaves the old array in place, so the lines stored so far stay valid.
static int s_AddLine(ycTextBlock_t *b, uint32_t start)
{
    if (b->lineCount == b->lineCapacity) {
        const int cap = b->lineCapacity ? b->lineCapacity * 2 : 16;
        uint32_t *grown = (uint32_t *)realloc(b->lines, (size_t)cap * sizeof *grown);
        if (!grown) {
            ylLogWrite(YL_ERROR, "ycTextBlockReflow: vector error");
            return 0;
        }
        b->lines = grown;
        b->lineCapacity = cap;
    }
    b->lines[b->lineCount++] = start;
    return 1;
}

void ycTextBlockReflow(ycTextBlock_t *b, int keep)
{
    if (!b)
        return;
    if (keep > 1 && b->lineCount > keep) {
        b->lineCount = keep;
    } else {
        b->lineCount = 0;
        if (!s_AddLine(b, 0))
            return;
    }
    const char *t = b->text;
    for (;;) {
        const uint32_t s = b->lines[b->lineCount - 1];
        uint32_t p = s;
        int tooWide = 0;
        for (;;) {
            if (t[p] == '\n' || t[p] == 0)
                break;
            uint32_t q = p;
            while (t[q] != ' ' && t[q] != '\n' && t[q] != 0)
                q++;
            // Spaces before the word count, those after it don't, and a width equal to wrapWidth
            // still fits. With "aaa bbb" and room for three letters, q is 3 and then 7; the second
            // is too wide, so p stays at 4, where the next line starts.
            if (s_Width(b, s, q) > b->wrapWidth) {
                tooWide = 1;
                break;
            }
            p = q;
            while (t[p] == ' ')
                p++;
        }
        uint32_t next;
        if (!tooWide) {
            if (t[p] == 0)
                return;
            next = p + 1;   // after the newline; its leading spaces stay
        } else {
            next = p;
            if (p == s) {
                // A word wider than the line alone: the longest run narrower than the width.
                next = s + 1;
                // Starting one past s means that even a character wider than the line is passed
                // over, so the outer loop always moves on.
                while (t[next] && s_Width(b, s, next + 1) < b->wrapWidth)
                    next++;
            }
            while (t[next] == ' ')
                next++;
            // A last piece that ends the text or its line ends the line: no empty line follows.
            if (t[next] == 0)
                return;
            if (t[next] == '\n')
                next++;
        }
        // Running out of memory ends the wrapping early; the last stored line then reaches to the
        // end of the text, as ycTextBlockGetLine reads it.
        if (!s_AddLine(b, next))
            return;
    }
}

ycTextBlock_t *ycTextBlockCreate(const char *text, Y3DFONT *font, uint16_t wrapWidth, uint32_t limit)
{
    if (!font || !wrapWidth) {
        ylLogWrite(YL_ERROR, "ycTextBlockCreate: bad parameter");
        return nullptr;
    }
    ycTextBlock_t *b = (ycTextBlock_t *)calloc(1, sizeof *b);
    if (b) {
        b->font = font;
        b->wrapWidth = wrapWidth;
        b->limit = limit;
        // The buffer is zeroed and one byte longer than the limit, so strncpy, which writes no
        // zero when it fills the limit, still leaves a terminated text.
        b->text = (char *)calloc(1, limit ? (size_t)limit + 1 : (text ? strlen(text) : 0) + 1);
    }
    if (!b || !b->text) {
        if (b)
            free(b);
        ylLogWrite(YL_ERROR, "ycTextBlockCreate: mem error");
        return nullptr;
    }
    if (text)
        limit ? (void)strncpy(b->text, text, limit) : (void)strcpy(b->text, text);
    ycTextBlockReflow(b, 0);
    return b;
}

void ycTextBlockFree(ycTextBlock_t *b)
{
    if (!b)
        return;
    free(b->text);
    free(b->lines);
    free(b);
}

void ycTextBlockSetText(ycTextBlock_t *b, const char *text)
{
    if (!b)
        return;
    if (b->limit) {
        memset(b->text, 0, (size_t)b->limit + 1);
        if (text)
            strncpy(b->text, text, b->limit);
    } else {
        // The copy comes before the free, so running out of memory keeps the old text and its
        // lines.
        char *copy = strdup(text ? text : "");
        if (!copy) {
            ylLogWrite(YL_ERROR, "ycTextBlockSetText: mem error");
            return;
        }
        free(b->text);
        b->text = copy;
    }
    ycTextBlockReflow(b, 0);
}

char *ycTextBlockGetText(ycTextBlock_t *b) { return b ? b->text : nullptr; }
Y3DFONT *ycTextBlockGetFont(ycTextBlock_t *b) { return b ? b->font : nullptr; }

void ycTextBlockSetFont(ycTextBlock_t *b, Y3DFONT *font)
{
    if (!b || !font)
        return;
    b->font = font;
    ycTextBlockReflow(b, 0);
}

void ycTextBlockSetWidth(ycTextBlock_t *b, uint16_t wrapWidth)
{
    if (!b || !wrapWidth)
        return;
    b->wrapWidth = wrapWidth;
    ycTextBlockReflow(b, 0);
}

uint32_t ycTextBlockRoom(ycTextBlock_t *b)
{
    if (!b || !b->limit)
        return 0;
    const size_t n = strlen(b->text);
    return n < b->limit ? b->limit - (uint32_t)n : 0;
}

int ycTextBlockGetLineCount(ycTextBlock_t *b) { return b ? b->lineCount : 0; }

char *ycTextBlockGetLine(ycTextBlock_t *b, int line, char **end)
{
    if (!b || line < 1 || line > b->lineCount)
        return nullptr;
    if (end)
        *end = line < b->lineCount ? b->text + b->lines[line] : b->text + strlen(b->text);
    return b->text + b->lines[line - 1];
}

int ycTextBlockLineOf(ycTextBlock_t *b, const char *position)
{
    if (!b || !position || position < b->text || position > b->text + strlen(b->text))
        return 0;
    const uint32_t at = (uint32_t)(position - b->text);
    int n = 0;
    // Line starts rise, so the number of starts at or before the position is its line: with starts
    // 0, 6 and 11, offset 5 gives 1 and offset 6 gives 2.
    while (n < b->lineCount && b->lines[n] <= at)
        n++;
    return n;
}

void ycTextBlockReflowAt(ycTextBlock_t *b, const char *position)
{
    const int line = ycTextBlockLineOf(b, position);
    ycTextBlockReflow(b, line >= 3 ? line - 1 : 0);
}

int ycTextBlockReplace(ycTextBlock_t *b, uint32_t from, uint32_t to, const char *insert, uint32_t n)
{
    if (!b)
        return 0;
    const size_t len = strlen(b->text);
    if (to > len || from > to)
        return 0;
    const size_t newLen = len - (to - from) + n;
    if (b->limit && newLen > b->limit)
        return 0;
    if (!b->limit && newLen > len) {
        char *grown = (char *)realloc(b->text, newLen + 1);
        if (!grown)
            return 0;
        b->text = grown;
    }
    // The tail moves together with its terminating zero, hence the + 1, and it moves before the
    // insert is written, which may cover its old place.
    memmove(b->text + from + n, b->text + to, len - to + 1);
    if (n)
        memcpy(b->text + from, insert, n);
    // The line starts are still those of the old text here, but the edit leaves those up to from
    // untouched, so the lookup holds.
    ycTextBlockReflowAt(b, b->text + from);
    return 1;
}

// The line's offsets without a final newline; 0 for a missing line.
static int s_Span(ycTextBlock_t *b, int line, uint32_t *from, uint32_t *to)
{
    char *end = nullptr;
    char *start = ycTextBlockGetLine(b, line, &end);
    if (!start)
        return 0;
    // The span otherwise reaches to the start of the next line, so spaces dropped at a wrap point
    // still count in the line's width.
    if (end > start && end[-1] == '\n')
        end--;
    *from = (uint32_t)(start - b->text);
    *to = (uint32_t)(end - b->text);
    return 1;
}

int ycTextBlockGetLineWidth(ycTextBlock_t *b, int line)
{
    uint32_t from = 0, to = 0;
    return s_Span(b, line, &from, &to) ? s_Width(b, from, to) : 0;
}

void ycTextBlockDrawLine(ycTextBlock_t *b, int line, int x, int y)
{
    uint32_t from = 0, to = 0;
    if (!s_Span(b, line, &from, &to))
        return;
    const char keep = b->text[to];
    b->text[to] = 0;
    ygTextShow(b->text + from, b->font, x, y);
    b->text[to] = keep;
}

int ycTextBlockGetWidest(ycTextBlock_t *b)
{
    int widest = 0;
    for (int i = 1; i <= ycTextBlockGetLineCount(b); i++) {
        const int w = ycTextBlockGetLineWidth(b, i);
        widest = w > widest ? w : widest;
    }
    return widest;
}
