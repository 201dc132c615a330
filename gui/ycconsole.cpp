// Scrolling texts and consoles: appending re-wraps from the line before the appended text only,
// so a long history costs no more to extend than a short one.
#include "gui/ycconsole.h"

#include <cstdlib>
#include <cstring>

#include "engine/y3dfont.h"
#include "engine/y3dscreen.h"
#include "gui/ycedittext.h"
#include "gui/ycgui.h"
#include "gui/ycguiimage.h"
#include "gui/ycguiplace.h"
#include "runtime/ylog.h"

// Keeps a wrapped text block and a scroll position in step, and builds the console from such a
// text and an edit field. The block holds the laid-out lines and the scroll info which of them are
// in view, so each change of text or width must be followed by s_UpdateCount before the view is
// moved. In a console, a line entered in the edit field reaches s_ConsoleEditCB, which echoes it
// into the history and then calls the console's listener; replies come back through
// ycConsoleAppend. Each widget frees its own record when it gets GUI_MSG_DESTROY.
enum { KEY_UP = 200, KEY_PAGEUP = 201, KEY_DOWN = 208, KEY_PAGEDOWN = 209 };

static ycScrollingText_t *s_Text(ycGUIWidget_t *w)
{
    return (ycScrollingText_t *)ycGUIWidgetGetData(w, GUI_KIND_SCROLLINGTEXT);
}
static ycConsole_t *s_Console(ycGUIWidget_t *w) { return (ycConsole_t *)ycGUIWidgetGetData(w, GUI_KIND_CONSOLE); }

static int s_FontHeight(void)
{
    Y3DFONT *font = ycGUIGetDefaultFont();
    return font ? ygFontGetHeight(font) : 0;
}

typedef struct {
    int l, t, r, b;
} s_Borders_t;

static s_Borders_t s_BordersOf(void)
{
    // Without a frame image the borders count as 0, so text and layout still work.
    ycGUIImageGroup_t *g = ycEditTextFrameGroup(0);
    return g ? s_Borders_t{g->borderLeft, g->borderTop, g->borderRight, g->borderBottom} : s_Borders_t{0, 0, 0, 0};
}

static int s_WrapWidth(int width)
{
    const s_Borders_t b = s_BordersOf();
    // The scroll bar's width is taken off whether or not the text needs scrolling, so the wrapping
    // does not change as the text grows. With width 400, borders of 4 and a bar of 16 the text
    // gets 376. The minimum of 1 keeps a narrow widget from giving a negative width, which the
    // callers would cast to a large uint16_t.
    const int wrap = width - b.l - b.r - ycScrollGetWidth();
    return wrap > 1 ? wrap : 1;
}

static void s_UpdateCount(ycScrollingText_t *d)
{
    // The scroll info counts in 16 bits, so lines after 65535 cannot be scrolled to. The clamp is
    // needed because a shorter text may leave the first line past the end.
    const int n = ycTextBlockGetLineCount(d->block);
    ycScrollSetCount(d->scroll, (uint16_t)(n > 0xFFFF ? 0xFFFF : n));
    ycScrollClamp(d->scroll);
}

// ---- scrolling text ----

static void s_Render(ycGUIWidget_t *w, ycScrollingText_t *d)
{
    const int enabled = ycGUIWidgetIsEnabled(w);
    ycGUIImageGroup_t *frame = ycEditTextFrameGroup(0), *dis = ycEditTextFrameGroup(1);
    ycGUIImageGroupDraw(!enabled && dis ? dis : frame, w->x, w->y, w->width, w->height, 255);
    const s_Borders_t b = s_BordersOf();
    const int left = w->x + b.l, top = w->y + b.t, fh = s_FontHeight();
    const int clipW = ycGUIWidgetGetRight(w) - left - ycScrollGetWidth();
    const int clipH = ycGUIWidgetGetBottom(w) - b.b - top;
    // Keeps the text off the frame and the scroll bar. A widget smaller than its borders gets an
    // empty rectangle, not a negative one.
    ygGUISetClipRect(left, top, clipW > 0 ? clipW : 0, clipH > 0 ? clipH : 0);
    const int first = ycScrollGetFirst(d->scroll), visible = ycScrollGetVisible(d->scroll);
    const int count = ycTextBlockGetLineCount(d->block);
    for (int line = first + 1, y = top; line <= count && line <= first + visible; line++, y += fh) {
        const char *start = ycTextBlockGetLine(d->block, line, nullptr);
        // The test is made on each laid-out line, so the continuation of a long marked line is
        // drawn in the normal colour. The cast lets characters above 127 match the unsigned
        // marker.
        const uint8_t *c = d->marker && start && (uint8_t)*start == d->marker ? d->markerColour : d->colour;
        ygTextSetColor(c[0], c[1], c[2], enabled ? c[3] : c[3] / 2);
        ycTextBlockDrawLine(d->block, line, left, y);
    }
    // Opens the clip again for the scroll bar, which ycScrollingTextProc draws after this and
    // which lies outside the text area.
    ygGUISetClipRect(w->x, w->y, w->width, w->height);
}

static uint32_t s_Key(ycScrollingText_t *d, const ycGUIKeyMsg_t *k)
{
    if (!k->pressed)
        return 0;
    const int first = ycScrollGetFirst(d->scroll), visible = ycScrollGetVisible(d->scroll);
    int to;
    switch (k->key) {
    case KEY_UP: to = first > 0 ? first - 1 : 0; break;
    case KEY_PAGEUP: to = first >= visible ? first - visible + 1 : 0; break;
    case KEY_DOWN: to = first + 1; break;
    case KEY_PAGEDOWN: to = first + visible - 1; break;
    default: return 0;
    }
    // Capped before the cast, which would otherwise wrap a large value round to the top. Down and
    // Page Down may overshoot the end; the clamp takes that back.
    ycScrollSetFirst(d->scroll, (uint16_t)(to > 0xFFFF ? 0xFFFF : to));
    ycScrollClamp(d->scroll);
    return 1;
}

static uint32_t ycScrollingTextProc(ycGUIWidget_t *w, uint32_t message, void *payload)
{
    ycScrollingText_t *d = s_Text(w);
    if (!d)
        return 0;
    // The scroll bar sees these messages first and its result is ignored, so the switch still
    // runs. Drawing is left out because the bar must come after the text, and destruction because
    // the scroll info is freed there.
    if (message != GUI_MSG_RENDER && message != GUI_MSG_DESTROY)
        ycScrollHandle(d->scroll, w, message, payload, nullptr);
    switch (message) {
    case GUI_MSG_RENDER:
        s_Render(w, d);
        ycScrollHandle(d->scroll, w, message, payload, nullptr);
        return 0;
    case GUI_MSG_RESIZE:
        // Only a new width changes the wrapping, and with it the number of lines.
        if (((const ycGUIDeltaMsg_t *)payload)->dx) {
            ycTextBlockSetWidth(d->block, (uint16_t)s_WrapWidth(w->width));
            s_UpdateCount(d);
        }
        return 0;
    case GUI_MSG_KEY: return s_Key(d, (const ycGUIKeyMsg_t *)payload);
    case GUI_MSG_HITTEST: {
        const ycGUIPointMsg_t *p = (const ycGUIPointMsg_t *)payload;
        return ycGUIWidgetContains(w, p->x, p->y);
    }
    case GUI_MSG_DESTROY:
        ycTextBlockFree(d->block);
        free(d->scroll);
        free(d);
        w->data = nullptr;
        return 0;
    default: return 0;
    }
}

ycGUIWidget_t *ycScrollingTextCreate(ycGUIWidget_t *parent, const char *name, const char *text, uint16_t width,
                                     int lines)
{
    if (!text || lines < 2 || lines > 0xFFFF || !width) {
        ylLogWrite(YL_ERROR, "ycScrollingTextCreate: bad parameter");
        return nullptr;
    }
    ycScrollingText_t *d = (ycScrollingText_t *)calloc(1, sizeof *d);
    if (!d) {
        ylLogWrite(YL_ERROR, "ycScrollingTextCreate: mem error");
        return nullptr;
    }
    d->scroll = ycScrollCreate();
    if (!d->scroll) {
        free(d);
        ylLogWrite(YL_ERROR, "ycScrollingTextCreate: couldn't create scroll info");
        return nullptr;
    }
    d->block = ycTextBlockCreate(text, ycGUIGetDefaultFont(), (uint16_t)s_WrapWidth(width), 0);
    if (!d->block) {
        free(d->scroll);
        free(d);
        ylLogWrite(YL_ERROR, "ycScrollingTextCreate: couldn't create text block");
        return nullptr;
    }
    ycGUIWidget_t *w = ycGUIWidgetCreate(parent ? parent : ycGUIGetLayerRoot(GUI_LAYER_CONTROLS), name,
                                         GUI_KIND_SCROLLINGTEXT, d, ycScrollingTextProc);
    // Until the widget exists, each failure has to free what was made before it; from here on the
    // GUI_MSG_DESTROY case does that.
    if (!w) {
        ycTextBlockFree(d->block);
        free(d->scroll);
        free(d);
        ylLogWrite(YL_ERROR, "ycScrollingTextCreate: couldn't create widget");
        return nullptr;
    }
    d->colour[3] = d->markerColour[3] = 255;
    ycGUIWidgetAddMessages(w, GUI_MSG_TICK | GUI_MSG_RENDER | GUI_MSG_RESIZE | GUI_MSG_FOCUS | GUI_MSG_DESTROY |
                                  GUI_MSG_MOUSE | GUI_MSG_HOVER | GUI_MSG_KEY | GUI_MSG_HITTEST);
    ycGUIWidgetSetHoverRepeat(w, 3);
    ycGUIWidgetEnable(w, 1);
    const s_Borders_t b = s_BordersOf();
    // The quiet resize sends no GUI_MSG_RESIZE, and none is needed: the block was already wrapped
    // for this width.
    ycGUIWidgetResizeQuiet(w, width, lines * s_FontHeight() + b.t + b.b);
    // Set before s_UpdateCount, whose clamp depends on how many lines are visible.
    ycScrollSetVisible(d->scroll, (uint16_t)lines);
    s_UpdateCount(d);
    ycScrollSetFirst(d->scroll, 0);
    return w;
}

void ycScrollingTextSetText(ycGUIWidget_t *w, const char *text)
{
    ycScrollingText_t *d = s_Text(w);
    if (!d)
        return;
    ycTextBlockSetText(d->block, text);
    s_UpdateCount(d);
    ycScrollSetFirst(d->scroll, 0);
}

void ycScrollingTextAppend(ycGUIWidget_t *w, const char *text)
{
    ycScrollingText_t *d = s_Text(w);
    if (!d || !text)
        return;
    const uint32_t len = (uint32_t)strlen(d->block->text);
    // Replaces the empty range at the end of the text, which makes it an insertion there. On
    // failure the view stays where it was.
    if (!ycTextBlockReplace(d->block, len, len, text, (uint32_t)strlen(text))) {
        ylLogWrite(YL_ERROR, "ycScrollingTextAppend: mem error");
        return;
    }
    s_UpdateCount(d);
    // The count itself lies past the last page; the clamp brings it back to the end of the text.
    ycScrollSetFirst(d->scroll, ycScrollGetCount(d->scroll));
    ycScrollClamp(d->scroll);
}

void ycScrollingTextSetMarker(ycGUIWidget_t *w, uint8_t character, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    ycScrollingText_t *d = s_Text(w);
    if (!d)
        return;
    d->marker = character;
    d->markerColour[0] = r;
    d->markerColour[1] = g;
    d->markerColour[2] = b;
    d->markerColour[3] = a;
}

// ---- console ----

static uint32_t s_ConsoleEditCB(ycGUIWidget_t *edit, uint32_t, uint32_t message, void *payload)
{
    // The edit field's user data is the console, stored by ycConsoleCreate once the field exists.
    ycGUIWidget_t *console = (ycGUIWidget_t *)ycGUIWidgetGetUserData(edit);
    ycConsole_t *c = s_Console(console);
    const ycEditTextEvent_t *e = (const ycEditTextEvent_t *)payload;
    if (message != GUI_MSG_NOTIFY || !c || !e || !e->text)
        return 0;
    const size_t n = strlen(e->text);
    // Three characters of prefix, the text and the terminator: "help" takes 8 bytes. The leading
    // newline makes '>' the first character of its line, which is what the marker colour is chosen
    // by.
    char *echo = (char *)malloc(n + 4);
    if (echo) {
        memcpy(echo, "\n> ", 3);
        memcpy(echo + 3, e->text, n + 1);
        ycScrollingTextAppend(c->history, echo);
        free(echo);
    } else {
        // Running out of memory costs only the echo; the listener still gets the line.
        ylLogWrite(YL_ERROR, "ycScrollingTextAppend: mem error");
    }
    ycEditTextEvent_t out = {e->text};
    // Called after the echo, so that a reply appended by the listener stands below the command.
    // The text is still the edit field's and is not copied for the listener.
    ycGUIWidgetNotify(console, GUI_MSG_NOTIFY, &out);
    return 0;
}

static uint32_t ycConsoleProc(ycGUIWidget_t *w, uint32_t message, void *payload)
{
    ycConsole_t *c = s_Console(w);
    if (!c)
        return 0;
    switch (message) {
    case GUI_MSG_SHOW:
        // Both placements are renewed on show, the history first because the command line is
        // placed against it.
        if (((const ycGUIOnMsg_t *)payload)->on) {
            ycGUIPlaceUpdate(c->history);
            ycGUIPlaceUpdate(c->commandLine);
            ycGUISetFocus(c->commandLine, GUI_FOCUS_KEY);
        }
        return 0;
    case GUI_MSG_FOCUS: {
        // The keys belong to the command line. Only a gain is passed on: taking the focus back when
        // the console loses it would keep every other widget from getting it.
        const ycGUIFocusMsg_t *f = (const ycGUIFocusMsg_t *)payload;
        if (f->type == GUI_FOCUS_KEY && f->on)
            ycGUISetFocus(c->commandLine, GUI_FOCUS_KEY);
        return 0;
    }
    case GUI_MSG_HITTEST: {
        const ycGUIPointMsg_t *p = (const ycGUIPointMsg_t *)payload;
        return ycGUIWidgetContains(w, p->x, p->y);
    }
    case GUI_MSG_DESTROY:
        // Frees only the record; the history and the command line are widgets with their own
        // handlers.
        free(c);
        w->data = nullptr;
        return 0;
    default: return 0;
    }
}

ycGUIWidget_t *ycConsoleCreate(ycGUIWidget_t *parent, const char *name, int width, int lines, int chars,
                               ycGUICallback_t listener)
{
    // The width is limited because the history takes it as uint16_t. One line passes here, but
    // ycScrollingTextCreate wants two, so the console is then destroyed again and null returned.
    if (!listener || width <= 0 || width > 0xFFFF || lines <= 0 || chars <= 0) {
        ylLogWrite(YL_ERROR, "ycConsoleCreate: bad parameter");
        return nullptr;
    }
    ycConsole_t *c = (ycConsole_t *)calloc(1, sizeof *c);
    if (!c) {
        ylLogWrite(YL_ERROR, "ycConsoleCreate: couldn't create console data");
        return nullptr;
    }
    ycGUIWidget_t *w = ycGUIWidgetCreate(parent ? parent : ycGUIGetLayerRoot(GUI_LAYER_CONTROLS), name,
                                         GUI_KIND_CONSOLE, c, ycConsoleProc);
    if (!w) {
        free(c);
        ylLogWrite(YL_ERROR, "ycConsoleCreate: couldn't create widget");
        return nullptr;
    }
    // Added before the children are made: the failure paths below rely on GUI_MSG_DESTROY to free
    // c, which must not be freed a second time there.
    ycGUIWidgetAddMessages(w, GUI_MSG_SHOW | GUI_MSG_FOCUS | GUI_MSG_DESTROY | GUI_MSG_HITTEST);
    ycGUIWidgetSetCallback(w, listener, 0);
    c->commandLine = ycEditTextCreate(w, nullptr, nullptr, width, 1, (uint32_t)chars, 0, s_ConsoleEditCB);
    if (!c->commandLine) {
        ylLogWrite(YL_ERROR, "ycConsoleCreate: edit text failed");
        ycGUIWidgetDestroy(w);
        return nullptr;
    }
    ycGUIWidgetSetUserData(c->commandLine, (uintptr_t)w);
    c->history = ycScrollingTextCreate(w, nullptr, "(Yaro Console)\n", (uint16_t)width, lines);
    if (!c->history) {
        ylLogWrite(YL_ERROR, "ycConsoleCreate: scroll text failed");
        ycGUIWidgetDestroy(w);
        return nullptr;
    }
    ycScrollingTextSetMarker(c->history, '>', 0, 0, 128, 255);
    // The console is exactly as high as its two parts, so they fill it when stacked.
    ycGUIWidgetResizeQuiet(w, width, ycGUIWidgetGetHeight(c->history) + ycGUIWidgetGetHeight(c->commandLine));
    ycGUIPlace(c->history, w, 0, GUI_PLACE_ABOVE_LEFT, 0);
    ycGUIPlace(c->commandLine, c->history, 1, GUI_PLACE_BELOW_RIGHTFLUSH, 0);
    ycGUIPlaceUpdate(c->history);
    ycGUIPlaceUpdate(c->commandLine);
    ycGUIWidgetShow(c->history, 1);
    ycGUIWidgetShow(c->commandLine, 1);
    return w;
}

void ycConsoleAppend(ycGUIWidget_t *w, const char *text)
{
    ycConsole_t *c = s_Console(w);
    if (!c || !text)
        return;
    // The newline goes before the text, not after it, so the history does not end in an empty
    // line. A text that begins with '>' is drawn in the marker colour like an echoed command.
    ycScrollingTextAppend(c->history, "\n");
    ycScrollingTextAppend(c->history, text);
}

void ycConsoleClear(ycGUIWidget_t *w)
{
    ycConsole_t *c = s_Console(w);
    // This removes the greeting line too.
    if (c)
        ycScrollingTextSetText(c->history, nullptr);
}
