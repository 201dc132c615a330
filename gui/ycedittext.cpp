// Edit fields and combo boxes: text model, keys, pointer selection, clipboard, popup menu, drop
// list and drawing.
//
// Both kinds keep caret and anchor as offsets. A multi-line field edits its block's text in place
// (growing it when the block has no limit) and re-wraps from the line of the change.
#include "gui/ycedittext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/y3dfont.h"
#include "engine/y3dscreen.h"
#include "gui/ycbutton.h"
#include "gui/ycgui.h"
#include "gui/ycguiimage.h"
#include "gui/ycguiplace.h"
#include "gui/ycguishell.h"
#include "gui/yclistbox.h"
#include "gui/ycmenu.h"
#include "gui/ycstatictext.h"
#include "gui/yctextblock.h"
#include "runtime/ylog.h"

// Values compared with ycGUIKeyMsg_t.key. A key that neither handler names goes through the
// shell's inputScanToChar and is typed if it gives a character from 32 to 255.
enum {
    KEY_BACKSPACE = 14, KEY_TAB = 15, KEY_ENTER = 28, KEY_HOME = 199,
    KEY_UP = 200, KEY_PAGEUP = 201, KEY_LEFT = 203, KEY_RIGHT = 205, KEY_END = 207, KEY_DOWN = 208,
    KEY_PAGEDOWN = 209, KEY_DELETE = 211
};
// CARET_W is taken off every text width, so a caret standing after the last character still has
// its column. COMBO_READONLY_CHARS is just the starting buffer of a combo without a limit;
// ycComboSetText grows it. COMBO_MAX_ROWS caps the open drop list.
enum { CARET_W = 1, COMBO_READONLY_CHARS = 256, COMBO_MAX_ROWS = 10 };
// These must follow the order in which s_Shared adds the menu items: they are used both to enable
// items and to decode the index of a menu event.
enum { POPUP_CUT = 1, POPUP_COPY = 2, POPUP_PASTE = 3 };
// Seconds between two selection steps while the pointer is held outside the text: one line per
// step in a multi-line field, one character per step in a one-line field.
#define EDIT_DRAG_STEP 0.2
#define EDIT_ONE_DRAG_STEP 0.1

// ---- shared skin and popup ----

static ycGUIImageGroup_t *s_frame[2];
static uint32_t s_frameLooked[2];   // a missing frame is not looked for at every draw
// One menu serves all fields; its user data holds the field it was last opened for, or 0 once that
// field is gone.
static ycGUIWidget_t *s_popup;
static int s_registered;

// Runs when the GUI is torn down. Everything static returns to its starting state, so the first
// field of a later GUI loads the skin, registers the kinds and builds the popup again.
static void s_Forget(void)
{
    ycGUIImageGroupFree(s_frame[0]);
    ycGUIImageGroupFree(s_frame[1]);
    s_frame[0] = s_frame[1] = nullptr;
    s_frameLooked[0] = s_frameLooked[1] = 0;
    s_popup = nullptr;   // went with the widget tree
    s_registered = 0;
}

// Loads the normal or disabled frame on first use and keeps it. The result can be null when the
// images are missing, so s_BordersOf falls back to zero borders and s_DrawFrame to the normal
// frame.
ycGUIImageGroup_t *ycEditTextFrameGroup(int disabled)
{
    const int which = disabled ? 1 : 0;
    if (!s_frame[which] && ycGUIImageWorthLooking(&s_frameLooked[which])) {
        // Registered here as well as in s_Shared, because this function can be reached from
        // outside before any field exists, and the frame it loads has to be released too.
        ycGUIAtDestroy(s_Forget);
        s_frame[which] = ycGUIImageGroupLoad(disabled ? "text_dis_" : "text_");
    }
    return s_frame[which];
}

// l and t are single borders that move the text origin; lr and tb are the sums of both sides that
// shrink the text area. Borders of 3 left and 5 right give l = 3 and lr = 8.
typedef struct {
    int l, t, lr, tb;
} s_Borders_t;

// Measures the normal frame even for a disabled field, so the text does not shift when a field is
// enabled or disabled.
static s_Borders_t s_BordersOf(void)
{
    ycGUIImageGroup_t *g = ycEditTextFrameGroup(0);
    s_Borders_t b = {0, 0, 0, 0};
    if (g)
        b = {g->borderLeft, g->borderTop, g->borderLeft + g->borderRight, g->borderTop + g->borderBottom};
    return b;
}

// The row height for layout, pointer hits and drawing. It is 0 without a default font, which is
// why s_EditPlaceCaret tests it before dividing.
static int s_FontHeight(void)
{
    Y3DFONT *font = ycGUIGetDefaultFont();
    return font ? ygFontGetHeight(font) : 0;
}

// These two accessors double as the kind test: callers take a null result to mean that the widget
// is of another kind, and try the other accessor or give up.
static ycEditText_t *s_Multi(ycGUIWidget_t *w) { return (ycEditText_t *)ycGUIWidgetGetData(w, GUI_KIND_MULTIEDIT); }
static ycEditTextOne_t *s_One(ycGUIWidget_t *w) { return (ycEditTextOne_t *)ycGUIWidgetGetData(w, GUI_KIND_EDIT); }

// Width of n bytes of s in the font, or of n "*" for a masked text.
static int s_Width(Y3DFONT *font, const char *s, int n, int masked)
{
    if (!font || n <= 0)
        return 0;
    char stack[256];
    // A text of up to 255 bytes fits on the stack with its terminator; from 256 bytes on a heap
    // buffer is used. If that cannot be had, the width counts as 0.
    char *buf = n < (int)sizeof stack ? stack : (char *)malloc((size_t)n + 1);
    if (!buf)
        return 0;
    if (masked)
        memset(buf, '*', (size_t)n);
    else
        memcpy(buf, s, (size_t)n);
    buf[n] = 0;
    const int width = ygTextGetWidth(buf, font);
    if (buf != stack)
        free(buf);
    return width;
}

// The advance of one character, without kerning.
static int s_Advance(Y3DFONT *font, unsigned char c)
{
    const char one[2] = {(char)c, 0};
    return ygTextGetWidth(one, font);
}

// The boundary in s[0..n] whose prefix width is nearest target; the later one on a tie. A text's
// width is the sum of its characters' advances and of the kerning of each pair, so the prefix
// widths are built up in one pass: measuring every prefix anew would cost the square of the line.
static int s_Nearest(Y3DFONT *font, const char *s, int n, int target, int masked)
{
    // Without a font nothing can be measured, so the position falls to the end of the text.
    if (!font)
        return n > 0 ? n : 0;
    // Advances measured so far, indexed by the unsigned byte; -1 means not measured yet. A
    // character that recurs in the line is measured once.
    int advance[256];
    for (int &a : advance)
        a = -1;
    // Boundary 0 is the first candidate, at a distance of abs(target). With two advances of 10, no
    // kerning and a target of 15 the distances are 15, 5 and 5, and the <= below picks boundary 2.
    int best = 0, bestDiff = abs(target), width = 0, previous = -1;
    for (int i = 1; i <= n; i++) {
        const unsigned char c = masked ? (unsigned char)'*' : (unsigned char)s[i - 1];
        if (advance[c] < 0)
            advance[c] = s_Advance(font, c);
        width += advance[c];
        if (previous >= 0)
            width += Y3D_FontKerning(font, (unsigned char)previous, c);
        previous = c;
        const int d = abs(width - target);
        if (d <= bestDiff) {
            best = i;
            bestDiff = d;
        }
    }
    return best;
}

// ---- the selection, shared by both kinds ----

typedef struct {
    // Borrowed from the field. An edit of a multi-line block may move its text, so the view is
    // built anew with s_MultiSel for each use instead of being kept across edits.
    char *text;
    // Pointers into the field's own data, so the shared helpers change the field directly. An
    // anchor below 0 means that there is no selection.
    int32_t *caret, *anchor;
} s_Sel_t;

// Gives the selection in ascending order whichever way it was made, and returns whether it holds
// anything. Without an anchor, from and to are left untouched; ycEditTextPaste relies on this by
// presetting both to the caret.
static int s_SelRange(const s_Sel_t &s, int *from, int *to)
{
    if (*s.anchor < 0)
        return 0;
    *from = *s.caret < *s.anchor ? *s.caret : *s.anchor;
    *to = *s.caret < *s.anchor ? *s.anchor : *s.caret;
    return *to > *from;
}

// Turns a selection that has shrunk to nothing back into a plain caret. Shift+Right and then
// Shift+Left from 5 brings the caret back to its anchor at 5, and the anchor becomes -1.
static void s_DropEmpty(const s_Sel_t &s)
{
    if (*s.anchor == *s.caret)
        *s.anchor = -1;
}

// Replaces text[from, to) of a buffer of bufferSize bytes by n bytes of insert; 0 when the
// result does not fit.
static int s_Splice(char *t, int bufferSize, int from, int to, const char *insert, int n)
{
    const int len = (int)strlen(t);
    // The >= keeps one byte for the terminator. The check comes before any write, so a refused
    // change leaves the buffer as it was.
    if (len - (to - from) + n >= bufferSize)
        return 0;
    // The tail moves first, terminator included, because the insert may overwrite where it stood.
    // Replacing [1, 3) of "hello" by "XYZ" moves 3 bytes from offset 3 to 4, then writes at 1:
    // "hXYZlo".
    memmove(t + from + n, t + to, (size_t)(len - to) + 1);
    // Deletions pass a null insert with n = 0, which must not reach memcpy.
    if (n)
        memcpy(t + from, insert, (size_t)n);
    return 1;
}

// ---- multi-line field ----

static int s_Room(ycEditText_t *d, int extra)
{
    // A limit of 0 means unlimited, reported as a number larger than any expected insert.
    // Otherwise extra is the number of bytes the caller is about to remove, which count as free.
    if (!d->block->limit)
        return 1 << 30;
    return (int)d->block->limit - (int)strlen(d->block->text) + extra;
}

static s_Sel_t s_MultiSel(ycEditText_t *d) { return {d->block->text, &d->caret, &d->anchor}; }

// Must follow every change of text or wrapping. The scroll info counts in 16 bits, so 70000 lines
// are reported as 65535; the clamp pulls the first line back when the text has become shorter.
static void s_UpdateCount(ycEditText_t *d)
{
    const int n = ycTextBlockGetLineCount(d->block);
    ycScrollSetCount(d->scroll, (uint16_t)(n > 0xFFFF ? 0xFFFF : n));
    ycScrollClamp(d->scroll);
}

static int s_CaretLine(ycEditText_t *d)
{
    const int line = ycTextBlockLineOf(d->block, d->block->text + d->caret);
    return line ? line : 1;
}

static void s_EditScrollToCaret(ycEditText_t *d)
{
    const int L = s_CaretLine(d) - 1, first = ycScrollGetFirst(d->scroll), visible = ycScrollGetVisible(d->scroll);
    if (L < first)
        ycScrollSetFirst(d->scroll, (uint16_t)L);
    else if (L > first + visible - 1)
        ycScrollSetFirst(d->scroll, (uint16_t)(L - visible + 1));
}

// The one path by which keys, cut and paste change a block's text. On success the caret stands
// after the insert and the selection is gone; when the block refuses, caret, anchor and line count
// stay as they were.
static int s_MultiReplace(ycEditText_t *d, int from, int to, const char *insert, int n)
{
    if (!ycTextBlockReplace(d->block, (uint32_t)from, (uint32_t)to, insert, (uint32_t)n))
        return 0;
    s_UpdateCount(d);
    d->caret = from + n;
    d->anchor = -1;
    return 1;
}

// Leaves no anchor in any case, so callers can insert at the caret right afterwards.
static void s_MultiDeleteSel(ycEditText_t *d)
{
    int from, to;
    if (s_SelRange(s_MultiSel(d), &from, &to))
        s_MultiReplace(d, from, to, nullptr, 0);
    d->anchor = -1;
}

// Line bounds without the newline that ends it.
static void s_LineSpan(ycEditText_t *d, int line, int *from, int *to)
{
    char *end = nullptr;
    char *start = ycTextBlockGetLine(d->block, line, &end);
    // A line that does not exist yields an empty span at the end of the text.
    if (!start) {
        *from = *to = (int)strlen(d->block->text);
        return;
    }
    if (end > start && end[-1] == '\n')
        end--;
    *from = (int)(start - d->block->text);
    *to = (int)(end - d->block->text);
}

// Turns x, in pixels from the line's left edge, into an offset in the whole text.
static int s_BoundaryInLine(ycEditText_t *d, int line, int x)
{
    int from, to;
    s_LineSpan(d, line, &from, &to);
    return from + s_Nearest(d->block->font, d->block->text + from, to - from, x, 0);
}

typedef struct {
    int left, top, width, rows;   // text area, visible rows
} s_Area_t;

// A prompt takes one row above the frame; text areas, frames and pointer hits are all moved down
// by this height.
static int s_PromptH(const char *prompt) { return prompt ? s_FontHeight() : 0; }

static s_Area_t s_MultiArea(ycGUIWidget_t *w, ycEditText_t *d)
{
    const s_Borders_t b = s_BordersOf();
    // The width still includes the scroll bar's column. Code that must stay clear of the bar
    // subtracts ycScrollGetWidth itself, as wrapping and dragging do.
    return {w->x + b.l, w->y + s_PromptH(d->prompt) + b.t, w->width - b.lr - CARET_W, ycScrollGetVisible(d->scroll)};
}

// Moves the caret to the character boundary nearest the pointer, which is given in screen
// coordinates. The anchor is left to the callers, since a press and a drag treat it differently.
static void s_EditPlaceCaret(ycGUIWidget_t *w, ycEditText_t *d, int x, int y)
{
    const s_Area_t a = s_MultiArea(w, d);
    // The scroll bar's column does not place the caret.
    if (x >= ycGUIWidgetGetRight(w) - ycScrollGetWidth())
        return;
    const int fh = s_FontHeight();
    int row = fh > 0 && y > a.top ? (y - a.top) / fh : 0;
    if (row > a.rows - 1)
        row = a.rows - 1;
    int line = row + 1 + ycScrollGetFirst(d->scroll);
    const int count = ycTextBlockGetLineCount(d->block);
    int px = x - a.left;
    if (line > count) {
        line = count;
        // Below the last line the caret goes to that line's end: the target is set so far right
        // that the last boundary is the nearest.
        px = 1 << 20;
    }
    d->caret = s_BoundaryInLine(d, line, px < 0 ? 0 : px);
}

// Moves the caret a line up or down, keeping the pixel column in caretX. Passing through a short
// line therefore does not lose the column. Up on the first line goes to the start of the text,
// Down on the last line to its end.
static void s_MultiMoveVert(ycEditText_t *d, int down)
{
    const int line = s_CaretLine(d);
    // A negative caretX means the column is not known yet. Typing, Backspace, Enter, Left, Right
    // and a mouse press reset it, so it is measured again from the new caret.
    if (d->caretX < 0) {
        int from, to;
        s_LineSpan(d, line, &from, &to);
        d->caretX = s_Width(d->block->font, d->block->text + from, d->caret - from, 0);
    }
    if (!down)
        d->caret = line == 1 ? 0 : s_BoundaryInLine(d, line - 1, d->caretX);
    else
        d->caret = line >= ycTextBlockGetLineCount(d->block) ? (int)strlen(d->block->text)
                                                               : s_BoundaryInLine(d, line + 1, d->caretX);
}

// Arrow keys of both kinds: the selection rules for Left, Right, Up and Down.
static void s_ArrowSelection(const s_Sel_t &s, uint32_t key, int shift)
{
    int from, to;
    // Without Shift a selection collapses to the edge the key points at: with 2 to 6 selected,
    // Left or Up gives 2, Right or Down gives 6. With Shift the present caret becomes the anchor
    // unless there is one; the caller moves the caret afterwards.
    if (!shift) {
        if (s_SelRange(s, &from, &to))
            *s.caret = key == KEY_LEFT || key == KEY_UP ? from : to;
        *s.anchor = -1;
    } else if (*s.anchor < 0) {
        *s.anchor = *s.caret;
    }
}

static void s_InsertMulti(ycEditText_t *d, char c)
{
    // The selection goes first, so its bytes count as room and typing over a selection also works
    // in a full field.
    s_MultiDeleteSel(d);
    if (s_Room(d, 0) > 0)
        s_MultiReplace(d, d->caret, d->caret, &c, 1);
}

// Returns 1 for a key the field has used and 0 for one it leaves alone. Editing and caret keys
// leave the switch by break and share the ending that restarts the blink and scrolls to the caret.
static uint32_t s_EditKey(ycGUIWidget_t *w, ycEditText_t *d, const ycGUIKeyMsg_t *k)
{
    if (!k->pressed)
        return 0;
    const int len = (int)strlen(d->block->text), shift = (k->mods & GUI_MOD_SHIFT) != 0;
    const int first = ycScrollGetFirst(d->scroll), visible = ycScrollGetVisible(d->scroll);
    switch (k->key) {
    case KEY_BACKSPACE:
        // An anchor equal to the caret selects nothing, so Backspace then removes the single
        // character before the caret.
        if (d->anchor >= 0 && d->anchor != d->caret)
            s_MultiDeleteSel(d);
        else if (d->caret > 0)
            s_MultiReplace(d, d->caret - 1, d->caret, nullptr, 0);
        d->caretX = -1;
        break;
    case KEY_TAB: ycGUIFocusNextEdit(w); break;
    case KEY_ENTER:
        s_InsertMulti(d, '\n');
        d->caretX = -1;
        break;
    case KEY_DELETE:
        if (d->anchor >= 0 && d->anchor != d->caret)
            s_MultiDeleteSel(d);
        else if (d->caret < len)
            s_MultiReplace(d, d->caret, d->caret + 1, nullptr, 0);
        break;
    case KEY_LEFT:
    case KEY_RIGHT: {
        // Has to be read before s_ArrowSelection, which clears the anchor. Without Shift, an arrow
        // pressed on a selection just collapses it and takes no further step.
        const int hadSel = d->anchor >= 0 && d->anchor != d->caret;
        s_ArrowSelection(s_MultiSel(d), k->key, shift);
        if (shift || !hadSel)
            d->caret += k->key == KEY_LEFT ? (d->caret > 0 ? -1 : 0) : (d->caret < len ? 1 : 0);
        s_DropEmpty(s_MultiSel(d));
        d->caretX = -1;
        break;
    }
    case KEY_UP:
    case KEY_DOWN:
        s_ArrowSelection(s_MultiSel(d), k->key, shift);
        s_MultiMoveVert(d, k->key == KEY_DOWN);
        s_DropEmpty(s_MultiSel(d));
        break;
    // Home, End and the page keys scroll the view and leave the caret where it is. They return at
    // once because the common ending would scroll straight back to the caret.
    case KEY_HOME: ycScrollSetFirst(d->scroll, 0); d->blink = 0; return 1;
    // The count is past the last possible first line; the clamp turns it into the last full page.
    case KEY_END: ycScrollSetFirst(d->scroll, ycScrollGetCount(d->scroll)); ycScrollClamp(d->scroll); d->blink = 0; return 1;
    case KEY_PAGEUP:
        // A page is one line less than the visible rows, so one line stays in sight. With first =
        // 10 and 5 rows, Page Up gives 6 and Page Down 14.
        ycScrollSetFirst(d->scroll, (uint16_t)(first < visible ? 0 : first - visible + 1));
        d->blink = 0;
        return 1;
    case KEY_PAGEDOWN:
        ycScrollSetFirst(d->scroll, (uint16_t)(first + visible - 1));
        ycScrollClamp(d->scroll);
        d->blink = 0;
        return 1;
    default: {
        const int c = yhCall(ycGUIShell()->inputScanToChar, 0, k->key, k->mods);
        // Control codes are refused here; a newline enters the text through KEY_ENTER or by
        // pasting.
        if (c < 32 || c > 255)
            return 0;
        s_InsertMulti(d, (char)c);
        d->caretX = -1;
        break;
    }
    }
    d->blink = 0;
    s_EditScrollToCaret(d);
    return 1;
}

// ---- one-line field ----

static s_Sel_t s_OneSel(ycEditTextOne_t *d) { return {d->buffer, &d->caret, &d->anchor}; }

// Gives the width available to the text and, where asked for, its origin. A width of 200 with 8 of
// borders and a 16 wide drop button leaves 200 - 1 - 8 - 16 = 175.
static int s_OneArea(ycGUIWidget_t *w, ycEditTextOne_t *d, int *left, int *top)
{
    const s_Borders_t b = d->frame ? s_BordersOf() : s_Borders_t{0, 0, 0, 0};
    if (left)
        *left = w->x + b.l;
    if (top)
        *top = w->y + s_PromptH(d->prompt) + b.t;
    int avail = w->width - CARET_W - b.lr;
    // The button is still null while ycComboCreate is building the widget.
    if (d->combo && d->dropButton)
        avail -= ycGUIWidgetGetWidth(d->dropButton);
    return avail;
}

// Keeps scrollX, the pixels of text hidden at the left, such that the caret is in view. It is
// needed after each change of text, caret or width.
static void s_EditOneScrollToCaret(ycGUIWidget_t *w, ycEditTextOne_t *d)
{
    const int avail = s_OneArea(w, d, nullptr, nullptr);
    const int caretX = s_Width(d->font, d->buffer, d->caret, (int)d->password);
    const int textW = s_Width(d->font, d->buffer, (int)strlen(d->buffer), (int)d->password);
    if (textW <= avail)
        d->scrollX = 0;
    else if (caretX >= d->scrollX) {
        // The caret has left the view on the right and is brought to its right edge: with avail =
        // 100, scrollX = 0 and caretX = 180, scrollX becomes 80.
        if (caretX > d->scrollX + avail)
            d->scrollX = caretX - avail;
    } else {
        d->scrollX = caretX;
        // Avoids an empty stretch after the text: with avail = 100, a text 250 wide and caretX =
        // 190, the caret alone would give 190, but the text's end limits scrollX to 150.
        if (textW < caretX + avail)
            d->scrollX = textW - avail;
    }
}

static void s_OneReplace(ycEditTextOne_t *d, int from, int to, const char *insert, int n)
{
    // The buffer holds limit characters and a terminator. When the result would not fit, text,
    // caret and selection stay unchanged.
    if (s_Splice(d->buffer, (int)d->limit + 1, from, to, insert, n)) {
        d->caret = from + n;
        d->anchor = -1;
    }
}

static void s_OneDeleteSel(ycEditTextOne_t *d)
{
    int from, to;
    if (s_SelRange(s_OneSel(d), &from, &to))
        s_OneReplace(d, from, to, nullptr, 0);
    d->anchor = -1;
}

static void s_OneSetText(ycEditTextOne_t *d, const char *text)
{
    // Clearing the whole buffer first supplies the terminator that strncpy leaves out when the
    // text reaches the limit; a longer text is cut. The text must not point into this buffer,
    // since it is cleared before the copy.
    memset(d->buffer, 0, (size_t)d->limit + 1);
    if (text)
        strncpy(d->buffer, text, d->limit);
    d->caret = (int)strlen(d->buffer);
    // A new text is selected as a whole, so that typing replaces it. An empty one gets no anchor.
    d->anchor = d->caret ? 0 : -1;
}

static uint32_t s_EditOneKey(ycGUIWidget_t *w, ycEditTextOne_t *d, const ycGUIKeyMsg_t *k)
{
    // A read-only field, such as a combo without a limit, uses no keys at all.
    if (!k->pressed || !d->editable)
        return 0;
    const int len = (int)strlen(d->buffer), shift = (k->mods & GUI_MOD_SHIFT) != 0;
    switch (k->key) {
    case KEY_BACKSPACE:
        if (d->anchor >= 0 && d->anchor != d->caret)
            s_OneDeleteSel(d);
        else if (d->caret > 0)
            s_OneReplace(d, d->caret - 1, d->caret, nullptr, 0);
        break;
    case KEY_DELETE:
        if (d->anchor >= 0 && d->anchor != d->caret)
            s_OneDeleteSel(d);
        else if (d->caret < len)
            s_OneReplace(d, d->caret, d->caret + 1, nullptr, 0);
        break;
    case KEY_TAB: ycGUIFocusNextEdit(w); break;
    case KEY_LEFT:
    case KEY_RIGHT:
    case KEY_UP:
    case KEY_DOWN: {
        const int hadSel = d->anchor >= 0 && d->anchor != d->caret;
        s_ArrowSelection(s_OneSel(d), k->key, shift);
        // With a single line, Up and Down mean the start and the end of the text. The anchor was
        // settled just before, so with Shift they select up to there.
        if (k->key == KEY_UP)
            d->caret = 0;
        else if (k->key == KEY_DOWN)
            d->caret = len;
        else if (shift || !hadSel)
            d->caret += k->key == KEY_LEFT ? (d->caret > 0 ? -1 : 0) : (d->caret < len ? 1 : 0);
        s_DropEmpty(s_OneSel(d));
        break;
    }
    case KEY_ENTER: {
        // Without a listener to tell, Enter is reported as unused.
        if (!d->notify)
            return 0;
        d->blink = 0;
        if (d->combo) {
            // Index 0 marks text entered by hand, where a pick from the list passes the list's
            // index. A combo keeps its text and the event points at the live buffer.
            ycComboEvent_t e = {0, d->buffer};
            ycGUIWidgetNotify(w, GUI_MSG_NOTIFY, &e);
            return 1;
        }
        // The field is emptied before the listener hears of the entry, so the text must be copied.
        // Afterwards just the copy is touched, so the listener may set a new text or destroy the
        // field. If the copy fails, the text stays and no event is sent.
        char *copy = strdup(d->buffer);
        if (!copy)
            return 1;
        s_OneSetText(d, nullptr);
        s_EditOneScrollToCaret(w, d);
        ycEditTextEvent_t e = {copy};
        ycGUIWidgetNotify(w, GUI_MSG_NOTIFY, &e);
        free(copy);
        return 1;
    }
    case KEY_HOME:
    case KEY_END:
    case KEY_PAGEUP:
    case KEY_PAGEDOWN: return 0;
    default: {
        const int c = yhCall(ycGUIShell()->inputScanToChar, 0, k->key, k->mods);
        if (c < 32 || c > 255)
            return 0;
        s_OneDeleteSel(d);
        // Checked after the selection has been deleted, so a full field still accepts a character
        // typed over selected text.
        if (strlen(d->buffer) < d->limit) {
            const char ch = (char)c;
            s_OneReplace(d, d->caret, d->caret, &ch, 1);
        }
        break;
    }
    }
    d->blink = 0;
    s_EditOneScrollToCaret(w, d);
    return 1;
}

static void s_EditOnePlaceCaret(ycGUIWidget_t *w, ycEditTextOne_t *d, int x)
{
    int left;
    const int avail = s_OneArea(w, d, &left, nullptr);
    // A pointer beyond either side counts as standing on that edge, so the caret stays within the
    // visible part.
    if (x < left)
        x = left;
    if (x > left + avail)
        x = left + avail;
    // Adding scrollX turns the pointer position into one within the whole text: with left = 10, x
    // = 40 and scrollX = 80 the target is 110. A masked field is measured in asterisks, as it is
    // drawn.
    d->caret = s_Nearest(d->font, d->buffer, (int)strlen(d->buffer), x - left + d->scrollX, (int)d->password);
}

// ---- clipboard ----

typedef struct {
    // A view of either kind of field for the clipboard code. sel points into the field, so it must
    // not outlive it.
    s_Sel_t sel;
    int password;
    int multi;
} s_Field_t;

static int s_FieldOf(ycGUIWidget_t *w, s_Field_t *f)
{
    if (ycEditText_t *m = s_Multi(w)) {
        *f = {s_MultiSel(m), 0, 1};
        return 1;
    }
    if (ycEditTextOne_t *o = s_One(w)) {
        *f = {s_OneSel(o), (int)o->password, 0};
        return 1;
    }
    return 0;
}

// Edits made through the clipboard bypass the key handlers, which would otherwise have scrolled to
// the caret.
static void s_AfterChange(ycGUIWidget_t *w)
{
    if (ycEditText_t *m = s_Multi(w))
        s_EditScrollToCaret(m);
    else if (ycEditTextOne_t *o = s_One(w))
        s_EditOneScrollToCaret(w, o);
}

// Puts the selection on the clipboard; 1 when the clipboard took it.
static int s_CopySelection(const s_Field_t &f)
{
    int from, to;
    if (!s_SelRange(f.sel, &from, &to))
        return 0;
    char *copy = (char *)malloc((size_t)(to - from) + 1);
    if (!copy) {
        ylLogWrite(YL_ERROR, "ycEditTextCopy: mem error");
        return 0;
    }
    // Copying from a password field gives as many asterisks as characters are selected.
    if (f.password)
        memset(copy, '*', (size_t)(to - from));
    else
        memcpy(copy, f.sel.text + from, (size_t)(to - from));
    copy[to - from] = 0;
    const int ok = yhCall(ycGUIShell()->clipboardPutText, 1, copy) == 0;
    free(copy);
    return ok;
}

void ycEditTextCopy(ycGUIWidget_t *w)
{
    s_Field_t f;
    if (s_FieldOf(w, &f))
        s_CopySelection(f);
}

// A password field does not cut: the clipboard would get asterisks while the real text is lost.
void ycEditTextCut(ycGUIWidget_t *w)
{
    s_Field_t f;
    // The copy comes before the deletion, so when the clipboard refuses the text, nothing is
    // removed.
    if (!s_FieldOf(w, &f) || f.password || !s_CopySelection(f))
        return;
    if (ycEditText_t *m = s_Multi(w))
        s_MultiDeleteSel(m);
    else if (ycEditTextOne_t *o = s_One(w))
        s_OneDeleteSel(o);
    s_AfterChange(w);
}

// Pastes all or nothing: a clip that does not fit leaves the text and the selection as they were.
// A multi-line field takes the whole clip, a one-line field just one line of it.
void ycEditTextPaste(ycGUIWidget_t *w)
{
    s_Field_t f;
    if (!s_FieldOf(w, &f))
        return;
    ycEditTextOne_t *one = s_One(w);
    if (one && !one->editable)
        return;
    const ycGUIShell_t *shell = ycGUIShell();
    const int n = yhCall(shell->clipboardTextLength, 0);
    if (n <= 0)
        return;
    char *clip = (char *)malloc((size_t)n + 1);
    if (!clip) {
        ylLogWrite(YL_ERROR, "ycEditTextPaste: mem error");
        return;
    }
    if (yhCall(shell->clipboardGetText, 1, clip, n + 1) != 0 || !clip[0]) {
        free(clip);
        return;
    }
    clip[n] = 0;
    // Both start at the caret because s_SelRange does not write them when there is no anchor; to -
    // from is then 0 and no room is gained.
    int from = *f.sel.caret, to = *f.sel.caret;
    s_SelRange(f.sel, &from, &to);
    if (ycEditText_t *m = s_Multi(w)) {
        const int len = (int)strlen(clip);
        // The selected bytes count as room since they are replaced: with a limit of 10, 9 bytes of
        // text and 4 selected, a clip of up to 5 bytes fits.
        if (s_Room(m, to - from) >= len) {
            s_MultiDeleteSel(m);
            // Deleting the selection has moved the caret to its start, so the clip lands where the
            // selected text was.
            s_MultiReplace(m, m->caret, m->caret, clip, len);
        }
    } else {
        // The last line that has text: drop the final newlines, then take what follows the last one.
        int len = (int)strlen(clip);
        // For example "a\nb\n\n" is cut to "a\nb", and the part after the last remaining newline,
        // "b", is pasted.
        while (len > 0 && clip[len - 1] == '\n')
            clip[--len] = 0;
        const char *nl = strrchr(clip, '\n');
        const char *line = nl ? nl + 1 : clip;
        const int lineLen = (int)strlen(line);
        if ((int)one->limit - (int)strlen(one->buffer) + (to - from) >= lineLen) {
            s_OneDeleteSel(one);
            s_OneReplace(one, one->caret, one->caret, line, lineLen);
        }
    }
    free(clip);
    s_AfterChange(w);
}

// ---- popup menu ----

static uint32_t s_EditPopupMenuCB(ycGUIWidget_t *menu, uint32_t, uint32_t message, void *payload)
{
    if (message == GUI_MSG_DESTROY) {
        // The GUI is destroying the menu; dropping the pointer lets s_Shared build a new one for
        // the next field.
        if (menu == s_popup)
            s_popup = nullptr;
        return 0;
    }
    // Empty once s_ForgetField has run, so a menu that outlives its field acts on nothing.
    ycGUIWidget_t *field = (ycGUIWidget_t *)ycGUIWidgetGetUserData(menu);
    if (!field)
        return 0;
    if (message == GUI_MSG_NOTIFY && payload) {
        switch (((const ycMenuEvent_t *)payload)->index) {
        case POPUP_CUT: ycEditTextCut(field); break;
        case POPUP_COPY: ycEditTextCopy(field); break;
        case POPUP_PASTE: ycEditTextPaste(field); break;
        default: break;
        }
    } else if (message == GUI_MSG_SHOW && payload) {
        const uint32_t on = ((const ycGUIOnMsg_t *)payload)->on;
        // The focus comes back while menuOpen still holds, so the field keeps its caret and selection.
        if (!on)
            ycGUISetFocus(field, GUI_FOCUS_KEY);
        if (ycEditText_t *m = s_Multi(field))
            m->menuOpen = on;
        else if (ycEditTextOne_t *o = s_One(field))
            o->menuOpen = on;
    }
    return 0;
}

static void s_PopupAt(ycGUIWidget_t *w, const s_Sel_t &sel, int password, int x, int y)
{
    if (!s_popup)
        return;
    int from, to;
    // Cut is off for passwords, while Copy stays on and yields asterisks. Paste depends on whether
    // the clipboard reports any text at this moment.
    const int hasSel = s_SelRange(sel, &from, &to);
    ycMenuEnableItem(s_popup, POPUP_CUT, hasSel && !password);
    ycMenuEnableItem(s_popup, POPUP_COPY, hasSel);
    ycMenuEnableItem(s_popup, POPUP_PASTE, yhCall(ycGUIShell()->clipboardTextLength, 0) != 0);
    // Must be set before the menu opens: the menu's show message looks up the field here to set
    // its menuOpen.
    ycGUIWidgetSetUserData(s_popup, (uintptr_t)w);
    ycMenuPopup(s_popup, x, y);
}

static void s_KindCut(ycGUIWidget_t *w) { ycEditTextCut(w); }
static void s_KindCopy(ycGUIWidget_t *w) { ycEditTextCopy(w); }
static void s_KindPaste(ycGUIWidget_t *w) { ycEditTextPaste(w); }

// The skin, the popup and the manager's clipboard routing, on the first field.
static void s_Shared(void)
{
    // The kinds are registered once in the GUI's lifetime; s_Forget clears the flag. The popup has
    // its own test below, so a menu that was destroyed or could not be made is tried again with
    // the next field.
    if (!s_registered) {
        s_registered = 1;
        ycGUIAtDestroy(s_Forget);   // also forgets the popup
        static const ycGUIKindOps_t ops = {s_KindCut, s_KindCopy, s_KindPaste};
        ycGUIRegisterKind(GUI_KIND_MULTIEDIT, &ops);
        ycGUIRegisterKind(GUI_KIND_EDIT, &ops);
    }
    ycEditTextFrameGroup(0);
    ycEditTextFrameGroup(1);
    if (!s_popup && (s_popup = ycMenuCreate(nullptr, nullptr, s_EditPopupMenuCB)) != nullptr) {
        ycMenuAddItem(s_popup, "Cut");
        ycMenuAddItem(s_popup, "Copy");
        ycMenuAddItem(s_popup, "Paste");
        // The callback has to ask for the destroy message, or s_popup would go on pointing at a
        // destroyed menu.
        ycGUIWidgetAddCallbackMask(s_popup, GUI_MSG_DESTROY);
    }
}

// Called while a field is being destroyed. The link is cut before the menu is hidden, because
// hiding sends a show message whose handler would otherwise give the focus to the dying field.
static void s_ForgetField(ycGUIWidget_t *w)
{
    if (s_popup && ycGUIWidgetGetUserData(s_popup) == (uintptr_t)w) {
        ycGUIWidgetSetUserData(s_popup, 0);
        ycGUIWidgetShow(s_popup, 0);
    }
}

// ---- drawing ----

static void s_DrawPrompt(ycGUIWidget_t *w, const char *prompt)
{
    Y3DFONT *font = ycGUIGetDefaultFont();
    if (!prompt || !font)
        return;
    ygTextSetColor(0, 0, 0, 255);
    ygTextShow(prompt, font, w->x, w->y);
}

static void s_DrawFrame(ycGUIWidget_t *w, int top)
{
    ycGUIImageGroup_t *frame = ycEditTextFrameGroup(0), *dis = ycEditTextFrameGroup(1);
    // The frame begins below the prompt and reaches to the widget's bottom. A disabled field uses
    // the normal frame if the disabled one is missing.
    ycGUIImageGroupDraw(!ycGUIWidgetIsEnabled(w) && dis ? dis : frame, w->x, top, w->width,
                        ycGUIWidgetGetBottom(w) - top, 255);
}

// Draws from back to front: prompt, frame, then for each visible line the selection, the caret and
// the text, and the scroll bar last.
static void s_EditRender(ycGUIWidget_t *w, ycEditText_t *d)
{
    s_DrawPrompt(w, d->prompt);
    const int promptH = s_PromptH(d->prompt);
    s_DrawFrame(w, w->y + promptH);
    const s_Area_t a = s_MultiArea(w, d);
    const int enabled = ycGUIWidgetIsEnabled(w), focus = ycGUIHasFocus(w, GUI_FOCUS_KEY);
    const int fh = s_FontHeight(), barW = ycScrollGetWidth();
    // Subtracting tb and adding t leaves just the bottom border: with bottom 100, t = 3, tb = 6
    // and a text top of 23, the height is 74 and the text ends at 97.
    const int areaH = ycGUIWidgetGetBottom(w) - s_BordersOf().tb + s_BordersOf().t - a.top;
    ygGUISetClipRect(a.left, a.top, a.width, areaH > 0 ? areaH : 0);
    int from = 0, to = 0;
    // A selection outlives the loss of focus but is shown just while the field has the keyboard or
    // its popup is open.
    const int hasSel = s_SelRange(s_MultiSel(d), &from, &to) && enabled && (focus || d->menuOpen);
    // The caret shows during the first half of each one-second blink. While the popup is open it
    // stands still, and it is left out if there is a selection.
    const int showCaret = (focus && d->blink < 0.5) || (d->menuOpen && d->anchor < 0);
    const int first = ycScrollGetFirst(d->scroll), count = ycTextBlockGetLineCount(d->block);
    const int caretLine = s_CaretLine(d);
    Y3DFONT *font = d->block->font;
    for (int line = first + 1, y = a.top; line <= count && line <= first + a.rows; line++, y += fh) {
        int ls, le;
        s_LineSpan(d, line, &ls, &le);
        char *end = nullptr;
        ycTextBlockGetLine(d->block, line, &end);
        // This end includes the newline, unlike le. A selection that covers just the newline
        // passes the overlap test, but its width comes out as 0 and nothing is filled.
        const int lineEnd = (int)(end - d->block->text);
        if (hasSel && from < lineEnd + (line == count) && to > ls) {
            const int s0 = from > ls ? from : ls, s1 = to < le ? to : le;
            const int x0 = a.left + s_Width(font, d->block->text + ls, s0 - ls, 0);
            int x1 = a.left + s_Width(font, d->block->text + ls, s1 - ls, 0);
            const int right = ycGUIWidgetGetRight(w) - barW;
            // The highlight stops at the scroll bar's column.
            if (x1 > right)
                x1 = right;
            if (x1 > x0)
                ygGUIFillRect(x0, y, x1 - x0, fh, 96, 192, 255, 128);
        }
        if (showCaret && line == caretLine)
            ygGUIFillRect(a.left + s_Width(font, d->block->text + ls, d->caret - ls, 0), y, CARET_W, fh, 0, 0, 0, 255);
        ygTextSetColor(d->colour[0], d->colour[1], d->colour[2], enabled ? d->colour[3] : d->colour[3] / 2);
        ycTextBlockDrawLine(d->block, line, a.left, y);
    }
    // The text's clip must be widened again before the scroll bar draws, or the bar would be cut
    // to the text area.
    ygGUISetClipRect(w->x, w->y, w->width, w->height);
    ycScrollHandle(d->scroll, w, GUI_MSG_RENDER, nullptr, nullptr);
}

// A shown text laid over the field's text line (the bar's URL field shows the address under the
// pointer so) stands in for the field's own text, which is then not drawn beneath it.
static int s_CoveredByText(ycGUIWidget_t *w, int left, int top, int width, int height)
{
    // Children are numbered from 1.
    for (int i = 1; i <= ycGUIWidgetGetChildCount(w); i++) {
        ycGUIWidget_t *c = ycGUIWidgetGetChild(w, i);
        if (!c || ycGUIWidgetGetKind(c) != GUI_KIND_STATICTEXT || !ycGUIWidgetGetVisible(c))
            continue;
        const char *t = ycTextBlockGetText(ycStaticTextGetBlock(c));
        // Compares half-open rectangles, so a text that merely touches the edge of the line does
        // not cover it. An empty text covers nothing.
        if (t && t[0] && ycGUIWidgetGetX(c) < left + width && left < ycGUIWidgetGetRight(c) &&
            ycGUIWidgetGetY(c) < top + height && top < ycGUIWidgetGetBottom(c))
            return 1;
    }
    return 0;
}

static void s_EditOneRender(ycGUIWidget_t *w, ycEditTextOne_t *d)
{
    s_DrawPrompt(w, d->prompt);
    const int promptH = s_PromptH(d->prompt);
    if (d->frame)
        s_DrawFrame(w, w->y + promptH);
    int left, top;
    const int avail = s_OneArea(w, d, &left, &top);
    const int fh = s_FontHeight();
    // Prompt and frame are already drawn; selection, caret and text are left out. The clip is
    // still set back to the whole widget.
    if (s_CoveredByText(w, left, top, avail, fh)) {
        ygGUISetClipRect(w->x, w->y, w->width, w->height);
        return;
    }
    // One caret width wider than the text, so a caret at the right edge can be seen. The clip is
    // narrowed again before the text is drawn.
    ygGUISetClipRect(left, top, avail + CARET_W, fh);
    // The text starts left of its area by the part that is scrolled out of view; the clip hides
    // that part.
    const int textX = left - d->scrollX, len = (int)strlen(d->buffer);
    const int focus = ycGUIHasFocus(w, GUI_FOCUS_KEY);
    if (!ycGUIWidgetIsEnabled(w)) {
        ygTextSetColor(128, 128, 128, 255);
    } else {
        ygTextSetColor(d->colour[0], d->colour[1], d->colour[2], d->colour[3]);
        // A read-only field shows neither selection nor caret.
        if (d->editable) {
            int from, to;
            const int hasSel = s_SelRange(s_OneSel(d), &from, &to);
            if (hasSel && (focus || d->menuOpen)) {
                const int x0 = s_Width(d->font, d->buffer, from, (int)d->password);
                const int x1 = s_Width(d->font, d->buffer, to, (int)d->password);
                ygGUIFillRect(textX + x0, top, x1 - x0, fh, 96, 192, 255, 128);
            }
            // While the popup is open the caret is steady without a selection and hidden with one;
            // otherwise it blinks with the focus.
            if ((focus && d->blink < 0.5 && !(d->menuOpen && hasSel)) || (d->menuOpen && !hasSel))
                ygGUIFillRect(textX + s_Width(d->font, d->buffer, d->caret, (int)d->password), top, CARET_W, fh,
                              0, 0, 0, 255);
        }
    }
    ygGUISetClipRect(left, top, avail, fh);
    if (d->font) {
        if (d->password) {
            // One asterisk per byte, matching s_Width. If the mask cannot be allocated nothing is
            // drawn, so the password itself does not appear.
            char *mask = (char *)malloc((size_t)len + 1);
            if (mask) {
                memset(mask, '*', (size_t)len);
                mask[len] = 0;
                ygTextShow(mask, d->font, textX, top);
                free(mask);
            }
        } else {
            ygTextShow(d->buffer, d->font, textX, top);
        }
    }
    ygGUISetClipRect(w->x, w->y, w->width, w->height);
}

// ---- handlers ----

static uint32_t s_Hit(ycGUIWidget_t *w, void *payload)
{
    const ycGUIPointMsg_t *p = (const ycGUIPointMsg_t *)payload;
    return ycGUIWidgetContains(w, p->x, p->y);
}

// Advances the blink clock, which runs from 0 to 1 second. Keys and presses set it to 0, the start
// of the visible half, so the caret shows at once after an action.
static void s_Tick(double *blink, int live, double seconds)
{
    if (!live)
        return;
    *blink += seconds;
    if (*blink > 1.0)
        *blink -= 1.0;
}

// One step of selecting beyond the visible rows, taken at caretX, the pointer's column. drag is 0
// for none, 2 with the pointer in the text, 3 above (or left) and 4 below (or right).
static void s_EditDragStep(ycEditText_t *d)
{
    const int first = ycScrollGetFirst(d->scroll), visible = ycScrollGetVisible(d->scroll);
    const int count = ycTextBlockGetLineCount(d->block);
    if (d->anchor < 0)
        d->anchor = d->caret;
    if (d->drag == 3)
        d->caret = first < 1 ? 0 : s_BoundaryInLine(d, first, d->caretX);
    else
        d->caret = first + visible >= count ? (int)strlen(d->block->text)
                                            : s_BoundaryInLine(d, first + visible + 1, d->caretX);
    s_EditScrollToCaret(d);
}

// A press sets the anchor to the caret, so a click without movement ends here as a plain caret.
static void s_EndDrag(const s_Sel_t &sel, int32_t *drag)
{
    *drag = 0;
    s_DropEmpty(sel);
}

// The mouse messages both kinds treat alike: the popup on the right button and the end of a drag.
// 1 when the message is dealt with (the result in *result); 0 for a left press inside.
static int s_FieldMouse(ycGUIWidget_t *w, const ycGUIMouseEvent_t *m, const s_Sel_t &sel, int32_t *drag,
                        int password, int editable, uint32_t *result)
{
    *result = 0;
    if (m->button == 2 && m->down && m->inside) {
        // A read-only field opens no popup, but the press still counts as dealt with, with result
        // 0.
        if (editable) {
            s_PopupAt(w, sel, password, m->x, m->y);
            *result = 1;
        }
        return 1;
    }
    if (m->button != 1)
        return 1;
    // A button event outside the widget ends a drag that began inside; without this the text would
    // go on being selected after the release.
    if (!m->inside) {
        if (*drag) {
            s_EndDrag(sel, drag);
            *result = 1;
        }
        return 1;
    }
    if (!m->down) {
        s_EndDrag(sel, drag);
        *result = 1;
        return 1;
    }
    // A left press in a read-only field stops here with result 0; an editable field goes on to
    // place its caret.
    return !editable;
}

static uint32_t ycEditTextProc(ycGUIWidget_t *w, uint32_t message, void *payload)
{
    ycEditText_t *d = s_Multi(w);
    // The data pointer is cleared on destroy, so a late message ends here.
    if (!d)
        return 0;
    // The scroll bar sees each message before the field, except while text is being dragged, when
    // crossing the bar must not scroll it. Rendering reaches the bar at the end of s_EditRender.
    if (message != GUI_MSG_RENDER && message != GUI_MSG_DESTROY && d->drag == 0)
        ycScrollHandle(d->scroll, w, message, payload, nullptr);
    switch (message) {
    case GUI_MSG_TICK: {
        const double seconds = *(const double *)payload;
        s_Tick(&d->blink, ycGUIHasFocus(w, GUI_FOCUS_KEY) && ycGUIWidgetIsEnabled(w), seconds);
        if (d->drag == 3 || d->drag == 4) {
            d->dragTimer -= seconds;
            // A slow frame takes several steps to catch up: 0.1 left and a tick of 0.45 give
            // -0.35, so two steps follow and 0.05 remains.
            while (d->dragTimer < 0 && (d->drag == 3 || d->drag == 4)) {
                s_EditDragStep(d);
                d->dragTimer += EDIT_DRAG_STEP;
            }
        }
        return 0;
    }
    case GUI_MSG_RENDER: s_EditRender(w, d); return 0;
    case GUI_MSG_RESIZE: {
        const s_Borders_t b = s_BordersOf();
        // Lines wrap clear of the borders, the caret column and the scroll bar: 300 wide with 8 of
        // borders and a 16 wide bar gives 275. The caret, being an offset, keeps its place in the
        // text when the wrapping changes.
        const int wrap = w->width - CARET_W - b.lr - ycScrollGetWidth();
        ycTextBlockSetWidth(d->block, (uint16_t)(wrap > 1 ? wrap : 1));
        s_UpdateCount(d);
        return 0;
    }
    case GUI_MSG_DESTROY:
        // Comes first, while the field's data is still whole, because hiding the popup runs
        // callbacks.
        s_ForgetField(w);
        ycTextBlockFree(d->block);
        free(d->scroll);
        free(d->prompt);
        free(d);
        w->data = nullptr;
        return 0;
    case GUI_MSG_HITTEST: return s_Hit(w, payload);
    case GUI_MSG_KEY: return s_EditKey(w, d, (const ycGUIKeyMsg_t *)payload);
    case GUI_MSG_MOUSE: {
        const ycGUIMouseEvent_t *m = (const ycGUIMouseEvent_t *)payload;
        uint32_t result;
        if (s_FieldMouse(w, m, s_MultiSel(d), &d->drag, 0, 1, &result))
            return result;
        d->blink = 0;
        const s_Area_t a = s_MultiArea(w, d);
        // The scroll bar has already been given this press above; caret and selection stay as they
        // are.
        if (m->x >= ycGUIWidgetGetRight(w) - ycScrollGetWidth())
            return 0;
        s_EditPlaceCaret(w, d, m->x, m->y);
        d->caretX = -1;
        if (m->x >= a.left && m->y >= a.top) {
            // The caret is now both ends of the selection; moves of the pointer shift the caret
            // and leave the anchor here.
            d->drag = 2;
            d->anchor = d->caret;
        }
        return 1;
    }
    case GUI_MSG_HOVER: {
        const ycGUIHoverMsg_t *h = (const ycGUIHoverMsg_t *)payload;
        if (!d->drag)
            return 0;
        const s_Area_t a = s_MultiArea(w, d);
        const int fh = s_FontHeight();
        // Kept current during the drag so that s_EditDragStep selects at the pointer's column.
        d->caretX = h->x - a.left < 0 ? 0 : h->x - a.left;
        if (h->y < a.top) {
            // The timer starts on leaving the text, not at each move outside it; otherwise a
            // moving pointer would keep putting off the next step.
            if (d->drag != 3)
                d->dragTimer = EDIT_DRAG_STEP;
            d->drag = 3;
        } else if (h->y >= a.top + a.rows * fh) {
            if (d->drag != 4)
                d->dragTimer = EDIT_DRAG_STEP;
            d->drag = 4;
        } else {
            d->drag = 2;
            int x = h->x;
            // Kept left of the scroll bar, whose column s_EditPlaceCaret ignores; a drag across
            // the bar then still selects up to the line's end.
            const int right = a.left + a.width - ycScrollGetWidth();
            if (x >= right)
                x = right - 1;
            s_EditPlaceCaret(w, d, x < a.left ? a.left : x, h->y);
            s_DropEmpty(s_MultiSel(d));
            // During a drag there must be an anchor even if nothing is selected yet; an empty
            // selection is dropped when the drag ends.
            if (d->anchor < 0)
                d->anchor = d->caret;
        }
        return 0;
    }
    default: return 0;
    }
}

static void s_DropListDone(ycEditTextOne_t *d)
{
    if (d->dropList) {
        ycGUIWidget_t *list = d->dropList;
        // Both links are cut before the list is destroyed, so the list's destroy callback no
        // longer leads back to a field that is being freed.
        d->dropList = nullptr;
        ycGUIWidgetSetUserData(list, 0);
        ycGUIWidgetDestroy(list);
    }
}

// A combo's owner hears that the keyboard left it (once for each time it heard it came).
static void s_ComboBlur(ycGUIWidget_t *w, ycEditTextOne_t *d)
{
    // Cleared before the listener runs: if it hides or disables the combo, the show and enable
    // messages then do not report the loss a second time.
    d->keyHeld = 0;
    ycEditTextEvent_t e = {d->buffer};
    ycGUIWidgetNotify(w, GUI_COMBO_BLUR, &e);
}

static uint32_t ycEditTextOneProc(ycGUIWidget_t *w, uint32_t message, void *payload)
{
    ycEditTextOne_t *d = s_One(w);
    if (!d)
        return 0;
    switch (message) {
    case GUI_MSG_TICK: {
        const double seconds = *(const double *)payload;
        s_Tick(&d->blink, ycGUIHasFocus(w, GUI_FOCUS_KEY) && ycGUIWidgetIsEnabled(w) && d->editable, seconds);
        if (d->drag == 3 || d->drag == 4) {
            d->dragTimer -= seconds;
            // Each step moves the caret one character and scrolls it into view; at either end of
            // the text the caret stays put.
            while (d->dragTimer < 0) {
                const int len = (int)strlen(d->buffer);
                if (d->anchor < 0)
                    d->anchor = d->caret;
                if (d->drag == 3 && d->caret > 0)
                    d->caret--;
                else if (d->drag == 4 && d->caret < len)
                    d->caret++;
                s_EditOneScrollToCaret(w, d);
                d->dragTimer += EDIT_ONE_DRAG_STEP;
            }
        }
        return 0;
    }
    case GUI_MSG_RENDER: s_EditOneRender(w, d); return 0;
    case GUI_MSG_RESIZE: s_EditOneScrollToCaret(w, d); return 0;
    case GUI_MSG_DESTROY:
        s_ForgetField(w);
        // The drop list lives in the menus layer, not below this widget, so it has to be destroyed
        // here.
        s_DropListDone(d);
        free(d->buffer);
        free(d->prompt);
        free(d);
        w->data = nullptr;
        return 0;
    case GUI_MSG_HITTEST: return s_Hit(w, payload);
    case GUI_MSG_KEY: return s_EditOneKey(w, d, (const ycGUIKeyMsg_t *)payload);
    case GUI_MSG_FOCUS: {
        const ycGUIFocusMsg_t *f = (const ycGUIFocusMsg_t *)payload;
        // Opening the popup moves the focus away and back; reacting to that would select the whole
        // text and send false blur and focus events for a combo.
        if (f->type != GUI_FOCUS_KEY || d->menuOpen)
            return 0;
        if (f->on) {
            // Gaining the keyboard selects the whole text, ready to be typed over.
            d->caret = (int)strlen(d->buffer);
            d->anchor = d->caret ? 0 : -1;
            s_EditOneScrollToCaret(w, d);
            if (d->combo) {
                d->keyHeld = 1;
                ycGUIWidgetNotify(w, GUI_COMBO_FOCUS, nullptr);
            }
        } else if (d->combo) {
            s_ComboBlur(w, d);
        }
        return 0;
    }
    case GUI_MSG_SHOW:
    case GUI_MSG_ENABLE:
        // Hidden or disabled (itself or an ancestor) while it had the keyboard, a combo loses it
        // without a focus message: its owner hears of it all the same.
        if (d->combo && payload && !((const ycGUIOnMsg_t *)payload)->on && d->keyHeld &&
            !ycGUIHasFocus(w, GUI_FOCUS_KEY))
            s_ComboBlur(w, d);
        return 0;
    case GUI_MSG_MOUSE: {
        const ycGUIMouseEvent_t *m = (const ycGUIMouseEvent_t *)payload;
        uint32_t result;
        if (s_FieldMouse(w, m, s_OneSel(d), &d->drag, (int)d->password, (int)d->editable, &result))
            return result;
        d->blink = 0;
        // Without the keyboard the pointer does not set the caret; the focus message places it at
        // the end of the text instead.
        if (ycGUIHasFocus(w, GUI_FOCUS_KEY))
            s_EditOnePlaceCaret(w, d, m->x);
        int left, top;
        const int avail = s_OneArea(w, d, &left, &top);
        if (m->x >= left && m->x < left + avail && m->y >= top) {
            d->drag = 2;
            d->anchor = d->caret;
        }
        return 1;
    }
    case GUI_MSG_HOVER: {
        const ycGUIHoverMsg_t *h = (const ycGUIHoverMsg_t *)payload;
        if (!d->drag)
            return 0;
        int left;
        const int avail = s_OneArea(w, d, &left, nullptr);
        // Outside the text the caret goes to the nearest visible edge, and the ticks then carry it
        // on through the hidden text.
        if (h->x < left) {
            if (d->drag != 3)
                d->dragTimer = EDIT_ONE_DRAG_STEP;
            d->drag = 3;
            s_EditOnePlaceCaret(w, d, left);
        } else if (h->x >= left + avail) {
            if (d->drag != 4)
                d->dragTimer = EDIT_ONE_DRAG_STEP;
            d->drag = 4;
            s_EditOnePlaceCaret(w, d, left + avail);
        } else {
            d->drag = 2;
            s_EditOnePlaceCaret(w, d, h->x);
        }
        if (d->anchor < 0)
            d->anchor = d->caret;
        return 0;
    }
    default: return 0;
    }
}

// ---- creation ----

static const uint32_t s_messages = GUI_MSG_TICK | GUI_MSG_RENDER | GUI_MSG_RESIZE | GUI_MSG_DESTROY |
                                   GUI_MSG_MOUSE | GUI_MSG_HOVER | GUI_MSG_KEY | GUI_MSG_HITTEST;

// Turns on the messages the handler receives. The handler uses the field's data without checking
// it, so a multi-line field must have its block before this is called.
static void s_Setup(ycGUIWidget_t *w, ycGUICallback_t listener, uint32_t extra)
{
    ycGUIWidgetAddMessages(w, s_messages | extra);
    ycGUIWidgetSetHoverRepeat(w, 3);
    ycGUIWidgetEnable(w, 1);
    if (listener)
        ycGUIWidgetSetCallback(w, listener, 0);
}

ycGUIWidget_t *ycEditTextCreate(ycGUIWidget_t *parent, const char *name, const char *text, int width, int lines,
                                uint32_t limit, int password, ycGUICallback_t listener)
{
    // One line means the one-line kind, with its own rules: there a limit of 0 is refused, while
    // here it means no limit.
    if (lines == 1)
        return ycEditTextOneCreate(parent, name, text, width, limit, password, listener);
    // Widths are passed on in 16 bits, hence the upper bound.
    if (width <= 0 || lines <= 0 || width > 0xFFFF) {
        ylLogWrite(YL_ERROR, "ycEditTextCreate: bad parameter");
        return nullptr;
    }
    s_Shared();
    ycEditText_t *d = (ycEditText_t *)calloc(1, sizeof *d);
    if (!d) {
        ylLogWrite(YL_ERROR, "ycEditTextCreate: mem error");
        return nullptr;
    }
    d->scroll = ycScrollCreate();
    if (!d->scroll) {
        free(d);
        ylLogWrite(YL_ERROR, "ycEditTextCreate: couldn't create scroll info");
        return nullptr;
    }
    ycGUIWidget_t *w = ycGUIWidgetCreate(parent ? parent : ycGUIGetLayerRoot(GUI_LAYER_CONTROLS), name,
                                         GUI_KIND_MULTIEDIT, d, ycEditTextProc);
    if (!w) {
        free(d->scroll);
        free(d);
        ylLogWrite(YL_ERROR, "ycEditTextCreate: couldn't create widget");
        return nullptr;
    }
    const s_Borders_t b = s_BordersOf();
    const int wrap = width - CARET_W - b.lr - ycScrollGetWidth();
    d->block = ycTextBlockCreate(text, ycGUIGetDefaultFont(), (uint16_t)(wrap > 1 ? wrap : 1), limit);
    if (!d->block) {
        ylLogWrite(YL_ERROR, "ycEditTextCreate: couldn't create text block");
        ycGUIWidgetDestroy(w);   // its handler takes no messages yet: the data is freed here
        free(d->scroll);
        free(d);
        return nullptr;
    }
    d->caretX = -1;
    d->colour[3] = 255;
    s_Setup(w, listener, 0);
    ycScrollSetVisible(d->scroll, (uint16_t)lines);
    // The block was wrapped to the right width when it was created, but the scroll info still has
    // to learn the number of lines.
    s_UpdateCount(d);
    d->caret = (int)strlen(d->block->text);
    d->anchor = d->caret ? 0 : -1;
    // A new box shows its text from the first line (a text longer than the box, such as a document
    // to read, would otherwise open at its end); typing brings the caret into view.
    ycScrollSetFirst(d->scroll, 0);
    // Five lines of a font 12 high with 8 of borders make 68. A prompt is added later by
    // ycEditTextSetPrompt, which raises the height itself.
    ycGUIWidgetResizeQuiet(w, width, lines * s_FontHeight() + b.tb);
    return w;
}

static ycEditTextOne_t *s_NewOne(uint32_t limit)
{
    ycEditTextOne_t *d = (ycEditTextOne_t *)calloc(1, sizeof *d);
    if (!d)
        return nullptr;
    // One byte more than the limit for the terminator; zeroed, so the field starts with an empty
    // text.
    d->buffer = (char *)calloc((size_t)limit + 1, 1);
    if (!d->buffer) {
        free(d);
        return nullptr;
    }
    d->limit = limit;
    d->font = ycGUIGetDefaultFont();
    d->anchor = -1;
    d->frame = 1;
    d->colour[3] = 255;
    return d;
}

// For data that no widget owns yet. Once the widget exists, its destroy message frees the data
// instead.
static void s_FreeOne(ycEditTextOne_t *d)
{
    if (d)
        free(d->buffer);
    free(d);
}

// A kind-22 widget over a new buffer of limit characters; 0 (logged under fn) on failure.
static ycGUIWidget_t *s_CreateOne(ycGUIWidget_t *parent, const char *name, uint32_t limit, const char *fn)
{
    s_Shared();
    ycEditTextOne_t *d = s_NewOne(limit);
    if (!d) {
        ylLogWrite(YL_ERROR, "%s: mem error", fn);
        return nullptr;
    }
    ycGUIWidget_t *w = ycGUIWidgetCreate(parent ? parent : ycGUIGetLayerRoot(GUI_LAYER_CONTROLS), name,
                                         GUI_KIND_EDIT, d, ycEditTextOneProc);
    if (!w) {
        s_FreeOne(d);
        ylLogWrite(YL_ERROR, "%s: couldn't create widget", fn);
    }
    return w;
}

ycGUIWidget_t *ycEditTextOneCreate(ycGUIWidget_t *parent, const char *name, const char *text, int width,
                                   uint32_t limit, int password, ycGUICallback_t listener)
{
    if (width <= 0 || width > 0xFFFF || limit == 0) {
        ylLogWrite(YL_ERROR, "ycEditTextOneCreate: bad parameter");
        return nullptr;
    }
    ycGUIWidget_t *w = s_CreateOne(parent, name, limit, "ycEditTextOneCreate");
    if (!w)
        return nullptr;
    ycEditTextOne_t *d = s_One(w);
    d->password = password ? 1 : 0;
    d->editable = 1;
    // Decides whether Enter hands over and clears the text or is left unused.
    d->notify = listener ? 1 : 0;
    s_Setup(w, listener, GUI_MSG_FOCUS);
    s_OneSetText(d, text);
    ycGUIWidgetResizeQuiet(w, width, s_FontHeight() + s_BordersOf().tb);
    s_EditOneScrollToCaret(w, d);
    return w;
}

// ---- combo box ----

static ycGUIWidget_t *s_ComboOfList(ycGUIWidget_t *list) { return (ycGUIWidget_t *)ycGUIWidgetGetUserData(list); }

static uint32_t s_ComboButtonCB(ycGUIWidget_t *button, uint32_t, uint32_t message, void *)
{
    if (message != GUI_MSG_NOTIFY)
        return 0;
    ycGUIWidget_t *combo = ycGUIWidgetGetParent(button);
    ycEditTextOne_t *d = s_One(combo);
    if (!d)
        return 0;
    // The owner is told before the list is measured and shown, so it can fill or change the list
    // now.
    ycGUIWidgetNotify(combo, GUI_COMBO_DROP, nullptr);
    d = s_One(combo);   // the owner may have done anything
    if (!d || !d->dropList)
        return 0;
    ycGUIWidget_t *list = d->dropList;
    ycGUIWidgetResizeQuiet(list, ycGUIWidgetGetWidth(combo), ycGUIWidgetGetHeight(list));
    ycGUIPlace(list, combo, 1, GUI_PLACE_BELOW_LEFTFLUSH, 0);
    int rows = ycListboxGetCount(list);
    // Between 1 and COMBO_MAX_ROWS: 25 entries give 10 rows, an empty list still gives one.
    rows = rows > (int)COMBO_MAX_ROWS ? (int)COMBO_MAX_ROWS : rows < 1 ? 1 : rows;
    ycListboxSetLines(list, rows);
    ycGUIPlaceUpdate(list);
    // Takes rows away until the list ends on the screen, but leaves at least one.
    while (rows > 1 && ycGUIWidgetGetBottom(list) > ycGUIGetScreenHeight())
        ycListboxSetLines(list, --rows);
    ycGUIWidgetAddChild(ycGUIWidgetGetParent(list), list);
    ycGUIWidgetSetUserData(list, (uintptr_t)combo);
    ycGUIWidgetShow(list, 1);
    return 0;
}

static uint32_t s_ComboListCB(ycGUIWidget_t *list, uint32_t, uint32_t message, void *payload)
{
    ycGUIWidget_t *combo = s_ComboOfList(list);
    ycEditTextOne_t *d = s_One(combo);
    if (!d)
        return 0;
    if (message == GUI_MSG_DESTROY) {   // the list went first (the whole GUI is going)
        d->dropList = nullptr;
        return 0;
    }
    const ycListboxEvent_t *e = (const ycListboxEvent_t *)payload;
    // Just an entry that is being selected and has a text counts as a pick; other list events
    // leave the combo alone.
    if (message != GUI_MSG_NOTIFY || !e || !e->state || !e->text || !e->text[0])
        return 0;
    ycGUIWidgetShow(list, 0);
    char *text = strdup(e->text);   // the list's own string may go while the owner listens
    if (!text)
        return 0;
    // The combo shows the picked text before the owner hears of it, so an owner that reads the
    // combo gets the new value.
    ycComboSetText(combo, text);
    ycComboEvent_t ev = {e->index, text};
    ycGUIWidgetNotify(combo, GUI_MSG_NOTIFY, &ev);
    free(text);
    return 0;
}

ycGUIWidget_t *ycComboCreate(ycGUIWidget_t *parent, const char *name, int width, uint32_t limit, int notify,
                             ycGUICallback_t listener)
{
    if (width <= 0 || width > 0xFFFF) {
        ylLogWrite(YL_ERROR, "ycComboCreate: bad parameter");
        return nullptr;
    }
    // A limit of 0 makes a combo that can be changed by picking or by ycComboSetText, but not by
    // typing.
    ycGUIWidget_t *w = s_CreateOne(parent, name, limit ? limit : (uint32_t)COMBO_READONLY_CHARS, "ycComboCreate");
    if (!w)
        return nullptr;
    ycEditTextOne_t *d = s_One(w);
    d->combo = 1;
    d->editable = limit ? 1 : 0;
    d->notify = notify ? 1 : 0;
    // The show and enable messages are needed to notice that a combo lost the keyboard by being
    // hidden or disabled.
    s_Setup(w, listener, GUI_MSG_FOCUS | GUI_MSG_SHOW | GUI_MSG_ENABLE);
    ycGUIWidgetResizeQuiet(w, width, s_FontHeight() + s_BordersOf().tb);
    d->dropButton = ycButtonCreate(w, nullptr, nullptr, ycGUIImageCreate("combobtn"), ycGUIImageCreate("combobtn_down"),
                                   ycGUIImageCreate("combobtn_over"), s_ComboButtonCB);
    d->dropList = ycListboxCreate(ycGUIGetLayerRoot(GUI_LAYER_MENUS), nullptr, GUI_LISTBOX_BUTTON, (uint16_t)width, 1,
                                  s_ComboListCB);
    if (!d->dropButton || !d->dropList) {
        ylLogWrite(YL_ERROR, "ycComboCreate: couldn't create child widget(s)");
        // The handler is already active, so destroying the widget also frees its data and the drop
        // list if that was made.
        ycGUIWidgetDestroy(w);
        return nullptr;
    }
    ycButtonSetDisabledImage(d->dropButton, ycGUIImageCreate("combobtn_dis"));
    ycGUIPlace(d->dropButton, w, 0, GUI_PLACE_BELOW_RIGHT, 0);
    ycGUIPlaceUpdate(d->dropButton);
    ycGUIWidgetShow(d->dropButton, 1);
    ycGUIWidgetSetUserData(d->dropList, (uintptr_t)w);
    // The list must report its own destruction, or the combo would keep a pointer to it and
    // destroy it again.
    ycGUIWidgetAddCallbackMask(d->dropList, GUI_MSG_DESTROY);
    ycGUIPlace(d->dropList, w, 1, GUI_PLACE_BELOW_LEFTFLUSH, 0);
    ycGUIWidgetShow(d->dropList, 0);
    return w;
}

// ---- text, prompt ----

const char *ycEditTextGetText(ycGUIWidget_t *w)
{
    // The result is the field's own storage, not a copy: it can change or move with the next edit
    // and ends with the field.
    if (ycEditText_t *m = s_Multi(w))
        return m->block->text;
    if (ycEditTextOne_t *o = s_One(w))
        return o->buffer;
    return nullptr;
}

const char *ycComboGetText(ycGUIWidget_t *w) { return ycEditTextGetText(w); }

void ycEditTextSetText(ycGUIWidget_t *w, const char *text)
{
    if (ycEditText_t *m = s_Multi(w)) {
        ycTextBlockSetText(m->block, text);
        s_UpdateCount(m);
        m->caret = (int)strlen(m->block->text);
        m->anchor = m->caret ? 0 : -1;
        ycScrollSetFirst(m->scroll, 0);   // a new text is read from its first line
    } else if (ycEditTextOne_t *o = s_One(w)) {
        s_OneSetText(o, text);
        s_EditOneScrollToCaret(w, o);
    }
}

void ycComboSetText(ycGUIWidget_t *w, const char *text)
{
    ycEditTextOne_t *d = s_One(w);
    if (!d || !d->combo)
        return;
    const size_t n = text ? strlen(text) : 0;
    // A read-only combo grows to take any text, so a picked entry is not cut. An editable one
    // keeps its limit, and s_OneSetText cuts what exceeds it.
    if (!d->editable && n > d->limit) {
        // On failure realloc leaves the old buffer in place, so the combo keeps its former text.
        char *grown = (char *)realloc(d->buffer, n + 1);
        if (!grown) {
            ylLogWrite(YL_ERROR, "ycComboSetText: mem error");
            return;
        }
        d->buffer = grown;
        d->limit = (uint32_t)n;
    }
    s_OneSetText(d, text);
    s_EditOneScrollToCaret(w, d);
}

// Sets, replaces or, with null, removes the line of text above the field.
void ycEditTextSetPrompt(ycGUIWidget_t *w, const char *text)
{
    ycEditText_t *m = s_Multi(w);
    ycEditTextOne_t *o = s_One(w);
    if (!m && !o)
        return;
    char **prompt = m ? &m->prompt : &o->prompt;
    char *copy = nullptr;
    // Copied before the old prompt is freed, so passing the present prompt works, and running out
    // of memory leaves it in place.
    if (text && !(copy = strdup(text)))
        return;
    const int had = *prompt != nullptr, fh = s_FontHeight();
    free(*prompt);
    *prompt = copy;
    // Replacing one prompt by another keeps the height. It changes just when a prompt appears or
    // goes: a field 20 high with a font 12 high becomes 32, and 20 again later.
    if (had == (copy != nullptr))
        return;
    ycGUIWidgetResizeQuiet(w, w->width, w->height + (copy ? fh : -fh));
    if (m)
        ycScrollSetMargins(m->scroll, (uint16_t)(copy ? fh : 0), m->scroll->bottomInset);
    else if (o->dropButton)
        ycGUIPlaceUpdate(o->dropButton);
}

void ycComboSetPrompt(ycGUIWidget_t *w, const char *text) { ycEditTextSetPrompt(w, text); }

// The list stays owned by the combo, which destroys it along with itself. The result is null for
// other widgets and after the list has gone first.
ycGUIWidget_t *ycComboGetListbox(ycGUIWidget_t *w)
{
    ycEditTextOne_t *d = s_One(w);
    return d && d->combo ? d->dropList : nullptr;
}
