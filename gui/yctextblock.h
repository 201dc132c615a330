// Text blocks: one string, a font and a wrap width, kept broken into lines that fit the width as
// the font measures them. Static texts, tooltips, seed-site labels, scrolling texts and
// multi-line edit fields draw through text blocks. Lines are kept as offsets into the one string,
// so a block without a limit may reallocate its text on every change; the pointers the calls below
// return stay valid until the text changes.
//
// Wrapping: only the space separates words (tabs are ordinary characters); a newline ends a line
// and the spaces after it are kept; at a wrap point the spaces are dropped; a word wider than the
// width alone is broken into pieces narrower than the width (at least one character each).
//
// Call pattern: b = ycTextBlockCreate ("text", font, 200, 0); for i in 1..ycTextBlockGetLineCount
// ycTextBlockDrawLine (b, i, x, y + (i - 1) * line height); ycTextBlockFree (b). An edit field
// changes the text in the buffer of a block with a limit and calls ycTextBlockReflowAt with the
// edit's position, which re-wraps from the line before it only.
//
// Main thread only. Every call accepts a null block and does nothing or returns 0.
#pragma once
#include <cstdint>

#include "engine/y3dfont.h"

typedef struct {
    char *text;           // owned; with a limit a buffer of limit + 1 bytes
    Y3DFONT *font;        // not owned
    uint16_t wrapWidth;
    uint32_t limit;       // 0: none
    uint32_t *lines;      // start offset of each line, line 1 first (always 0)
    int lineCount, lineCapacity;
} ycTextBlock_t;

// 0 (logged) for a null font, a zero width or no memory. A null text is empty.
ycTextBlock_t *ycTextBlockCreate(const char *text, Y3DFONT *font, uint16_t wrapWidth, uint32_t limit);
void ycTextBlockFree(ycTextBlock_t *block);
// With a limit the text is cut at limit characters. Re-wraps everything.
void ycTextBlockSetText(ycTextBlock_t *block, const char *text);
char *ycTextBlockGetText(ycTextBlock_t *block);
Y3DFONT *ycTextBlockGetFont(ycTextBlock_t *block);
// A null font or a zero width is ignored; otherwise stored and everything re-wrapped.
void ycTextBlockSetFont(ycTextBlock_t *block, Y3DFONT *font);
void ycTextBlockSetWidth(ycTextBlock_t *block, uint16_t wrapWidth);
// Characters that can still be added (limit minus length); 0 without a limit.
uint32_t ycTextBlockRoom(ycTextBlock_t *block);
int ycTextBlockGetLineCount(ycTextBlock_t *block);
// The start of the 1-based line, or 0 past the last; end (when given) gets the start of the next
// line, or the end of the text for the last line.
char *ycTextBlockGetLine(ycTextBlock_t *block, int line, char **end);
// The 1-based line that holds the position (a pointer into the text, its end included); 0 outside.
int ycTextBlockLineOf(ycTextBlock_t *block, const char *position);
// Re-wraps after an edit at the position: from the line before its line on (lines before that are
// kept), or everything when it lies in line 1 or 2.
void ycTextBlockReflowAt(ycTextBlock_t *block, const char *position);
// Replaces the bytes [from, to) of the text by n bytes of insert and re-wraps as ReflowAt does at
// from. A block with a limit refuses (0) a result longer than the limit; one without grows its
// text (0, unchanged, when memory runs out). 1 when done.
int ycTextBlockReplace(ycTextBlock_t *block, uint32_t from, uint32_t to, const char *insert, uint32_t n);
// Width of the line without a final newline; 0 for a missing line.
int ycTextBlockGetLineWidth(ycTextBlock_t *block, int line);
// Draws the line (without a final newline) at (x, y) in the text colour set before.
void ycTextBlockDrawLine(ycTextBlock_t *block, int line, int x, int y);
int ycTextBlockGetWidest(ycTextBlock_t *block);
// Rebuilds the lines: with keep above 1 and more than keep lines, lines 1..keep stay and wrapping
// resumes at line keep; otherwise everything is wrapped again.
void ycTextBlockReflow(ycTextBlock_t *block, int keep);
