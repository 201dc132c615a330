// Static texts.
#include "gui/ycstatictext.h"

#include <cstdlib>

#include "gui/ycgui.h"
#include "gui/ycguiplace.h"
#include "runtime/ylog.h"

// Shows wrapped text in a widget whose height follows the number of lines within two limits. The
// record made by ycStaticTextCreate holds the text block, colours, limits and alignment, and
// s_Data fetches it for the other functions. Changes of text, font or width go through s_Fit,
// which measures the lines and sets the widget's height. Colours and alignment are just stored,
// and s_Proc reads them at the next drawing. s_Proc also rewraps on a width change and frees the
// record on destruction.
static ycStaticText_t *s_Data(ycGUIWidget_t *w) { return (ycStaticText_t *)ycGUIWidgetGetData(w, GUI_KIND_STATICTEXT); }

static int s_LineHeight(ycStaticText_t *d) { return ygFontGetHeight(ycTextBlockGetFont(d->text)); }

int ycStaticTextGetTextHeight(ycGUIWidget_t *w)
{
    ycStaticText_t *d = s_Data(w);
    return d && d->text ? s_LineHeight(d) * ycTextBlockGetLineCount(d->text) : 0;
}

ycTextBlock_t *ycStaticTextGetBlock(ycGUIWidget_t *w)
{
    ycStaticText_t *d = s_Data(w);
    return d ? d->text : nullptr;
}

// With 16-pixel lines, 3 lines need 48, which a minimum of 60 raises to 60. The width is passed on
// unchanged, so a resize message caused here has dx 0 and does not lead s_Proc back into s_Fit.
static void s_Fit(ycGUIWidget_t *w)
{
    ycStaticText_t *d = s_Data(w);
    if (!d || !d->text)
        return;
    int h = ycStaticTextGetTextHeight(w);
    h = h < d->minHeight ? d->minHeight : h > d->maxHeight ? d->maxHeight : h;
    ycGUIWidgetSetSize(w, w->width, h);
}

// Serves both axes; a value other than center or right gives 0, the left or top edge. room is
// negative when the text is larger than the widget: -20 centered gives -10, so the text sticks out
// evenly on both sides.
static int s_Aligned(uint32_t align, int room)
{
    return align == GUI_ALIGN_CENTER ? room / 2 : align == GUI_ALIGN_RIGHT ? room : 0;
}

static uint32_t s_Proc(ycGUIWidget_t *w, uint32_t message, void *payload)
{
    ycStaticText_t *d = s_Data(w);
    if (!d)
        return 0;
    switch (message) {
    case GUI_MSG_RENDER: {
        if (!d->text)
            return 0;
        const uint8_t *c = ycGUIWidgetIsEnabled(w) ? d->colour : d->disabledColour;
        ygTextSetColor(c[0], c[1], c[2], c[3]);
        const int lh = s_LineHeight(d), n = ycTextBlockGetLineCount(d->text);
        // The lines are placed as one block vertically but aligned one by one horizontally. In a
        // height of 100, three 16-pixel lines leave 52, so centered text starts 26 down. Line
        // numbers start at 1.
        const int top = w->y + s_Aligned(d->alignY, w->height - lh * n);
        for (int i = 1; i <= n; i++)
            ycTextBlockDrawLine(d->text, i, w->x + s_Aligned(d->alignX, w->width - ycTextBlockGetLineWidth(d->text, i)),
                                top + (i - 1) * lh);
        return 0;
    }
    case GUI_MSG_RESIZE:
        // Only a new width changes the wrapping. A width of 0 or less keeps the old wrap, as it
        // would not convert to a usable uint16_t.
        if (((const ycGUIDeltaMsg_t *)payload)->dx != 0 && w->width > 0) {
            ycTextBlockSetWidth(d->text, (uint16_t)w->width);
            s_Fit(w);
        }
        return 0;
    case GUI_MSG_DESTROY:
        ycTextBlockFree(d->text);
        free(d);
        w->data = nullptr;
        return 0;
    default: return 0;
    }
}

ycGUIWidget_t *ycStaticTextCreate(ycGUIWidget_t *parent, const char *name, const char *text, int width, int height)
{
    // The sizes are stored as uint16_t, so larger values would be cut off silently.
    if (width <= 0 || width > 65535 || height < 0 || height > 65535) {
        ylLogWrite(YL_ERROR, "ycStaticTextCreate: bad parameter");
        return nullptr;
    }
    ycStaticText_t *d = (ycStaticText_t *)calloc(1, sizeof *d);
    if (!d) {
        ylLogWrite(YL_ERROR, "ycStaticTextCreate: mem error");
        return nullptr;
    }
    *d = ycStaticText_t{nullptr, {0, 0, 0, 255}, {128, 128, 128, 255}, (uint16_t)height, 2000,
                        GUI_ALIGN_LEFT, GUI_ALIGN_TOP};
    ycGUIWidget_t *w = ycGUIWidgetCreate(parent ? parent : ycGUIGetLayerRoot(GUI_LAYER_PICTURES), name,
                                         GUI_KIND_STATICTEXT, d, s_Proc);
    if (!w) {
        // No widget took over the record, so it is freed here.
        free(d);
        ylLogWrite(YL_ERROR, "ycStaticTextCreate: couldn't create widget");
        return nullptr;
    }
    ycGUIWidgetEnable(w, 1);
    ycGUIWidgetResizeQuiet(w, width, height);
    d->text = ycTextBlockCreate(text, ycGUIGetDefaultFont(), (uint16_t)width, 0);
    if (!d->text) {
        ylLogWrite(YL_ERROR, "ycStaticTextCreate: couldn't create text block");
        ycGUIWidgetDestroy(w);
        return nullptr;
    }
    // Requested only once the text block exists, because the resize case uses d->text without
    // testing it.
    ycGUIWidgetAddMessages(w, GUI_MSG_DESTROY | GUI_MSG_RESIZE | GUI_MSG_RENDER);
    s_Fit(w);
    return w;
}

void ycStaticTextSetText(ycGUIWidget_t *w, const char *text)
{
    ycStaticText_t *d = s_Data(w);
    if (!d)
        return;
    ycTextBlockSetText(d->text, text);
    s_Fit(w);
}

void ycStaticTextSetFont(ycGUIWidget_t *w, Y3DFONT *font)
{
    ycStaticText_t *d = s_Data(w);
    if (!d || !font || font == ycTextBlockGetFont(d->text))
        return;
    // A new font changes both the line height and where lines break, so the height is fitted
    // again.
    ycTextBlockSetFont(d->text, font);
    s_Fit(w);
}

void ycStaticTextSetMinHeight(ycGUIWidget_t *w, int height)
{
    ycStaticText_t *d = s_Data(w);
    if (!d || height < 0 || height > 65535)
        return;
    d->minHeight = (uint16_t)height;
    // The limits are kept in order by moving the other one: a minimum of 80 with a maximum of 50
    // raises the maximum to 80. The widget only grows here; a lower minimum leaves its height
    // until the next s_Fit.
    if (d->maxHeight < height)
        d->maxHeight = (uint16_t)height;
    if (w->height < height)
        ycGUIWidgetSetSize(w, w->width, height);
}

void ycStaticTextSetMaxHeight(ycGUIWidget_t *w, int height)
{
    ycStaticText_t *d = s_Data(w);
    if (!d || height < 0 || height > 65535)
        return;
    d->maxHeight = (uint16_t)height;
    if (d->minHeight > height)
        d->minHeight = (uint16_t)height;
    const int need = ycStaticTextGetTextHeight(w);
    if (w->height > height)
        ycGUIWidgetSetSize(w, w->width, height);
    else if (need > w->height && need <= height)
        ycGUIWidgetSetSize(w, w->width, need);
}

void ycStaticTextSetAlignX(ycGUIWidget_t *w, uint32_t align)
{
    if (ycStaticText_t *d = s_Data(w))
        d->alignX = align;
}

void ycStaticTextSetAlignY(ycGUIWidget_t *w, uint32_t align)
{
    if (ycStaticText_t *d = s_Data(w))
        d->alignY = align;
}

static void s_SetRGBA(uint8_t *c, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    c[0] = r;
    c[1] = g;
    c[2] = b;
    c[3] = a;
}

void ycStaticTextSetColor(ycGUIWidget_t *w, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    if (ycStaticText_t *d = s_Data(w))
        s_SetRGBA(d->colour, r, g, b, a);
}

void ycStaticTextSetDisabledColor(ycGUIWidget_t *w, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    if (ycStaticText_t *d = s_Data(w))
        s_SetRGBA(d->disabledColour, r, g, b, a);
}
