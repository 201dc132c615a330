// The tooltip widget.
#include "gui/yctooltip.h"

#include <cstdlib>

#include "engine/y3dscreen.h"
#include "gui/ycgui.h"
#include "gui/ycguiplace.h"
#include "runtime/ylog.h"

// Makes a text box with a fixed wrap width and keeps its size matched to its text. ycTooltipCreate
// and ycTooltipSetText wrap the text in a text block and then call s_Fit, so ycTooltipPlace and
// the drawing in s_Proc can work from the widget's size; a new text therefore has to be set before
// placing. The font is created with the first tooltip, and again after s_ReleaseFont has cleared
// the pointer.
static Y3DFONT *s_font;   // shared by every tooltip, released at ycGUIDestroy

static void s_ReleaseFont(void)
{
    ygFontRelease(s_font);
    s_font = nullptr;
}

static ycTooltip_t *s_Data(ycGUIWidget_t *w) { return (ycTooltip_t *)ycGUIWidgetGetData(w, GUI_KIND_TOOLTIP); }

static void s_Fit(ycGUIWidget_t *w, ycTooltip_t *d)
{
    // A widest line of 100 and two lines of 13 give 108 by 28: 4 pixels left and right and 1 above
    // and below, matching the offsets s_Proc draws with.
    ycGUIWidgetSetSize(w, ycTextBlockGetWidest(d->text) + 8, ycTextBlockGetLineCount(d->text) * d->lineHeight + 2);
}

static uint32_t s_Proc(ycGUIWidget_t *w, uint32_t message, void *payload)
{
    ycTooltip_t *d = s_Data(w);
    if (!d)
        return 0;
    switch (message) {
    case GUI_MSG_RENDER:
        ygGUIFillRect(w->x, w->y, w->width, w->height, 0, 0, 0, 255);
        ygGUIFillRect(w->x + 1, w->y + 1, w->width - 2, w->height - 2, 255, 255, 225, 255);
        ygTextSetColor(0, 0, 0, 255);
        for (int i = 1; i <= ycTextBlockGetLineCount(d->text); i++)
            ycTextBlockDrawLine(d->text, i, w->x + 4, w->y + 1 + (i - 1) * d->lineHeight);
        return 0;
    case GUI_MSG_SHOW:
        if (((const ycGUIOnMsg_t *)payload)->on)
            ycGUIWidgetAddChild(ycGUIWidgetGetParent(w), w);
        return 0;
    case GUI_MSG_DESTROY:
        ycTextBlockFree(d->text);
        free(d);
        w->data = nullptr;
        return 0;
    default: return 0;
    }
}

ycGUIWidget_t *ycTooltipCreate(const char *text)
{
    if (!text) {
        ylLogWrite(YL_ERROR, "ycTooltipCreate: bad parameter");
        return nullptr;
    }
    if (!s_font) {
        s_font = ygFontCreate("MS Sans Serif", 8, 0);
        ycGUIAtDestroy(s_ReleaseFont);
    }
    ycTooltip_t *d = (ycTooltip_t *)calloc(1, sizeof *d);
    if (!d) {
        ylLogWrite(YL_ERROR, "ycTooltipCreate: mem error");
        return nullptr;
    }
    ycGUIWidget_t *w =
        ycGUIWidgetCreate(ycGUIGetLayerRoot(GUI_LAYER_TOOLTIP), "tooltip", GUI_KIND_TOOLTIP, d, s_Proc);
    if (!w) {
        free(d);
        ylLogWrite(YL_ERROR, "ycTooltipCreate: couldn't create tooltip");
        return nullptr;
    }
    ycGUIWidgetAddMessages(w, GUI_MSG_DESTROY | GUI_MSG_SHOW | GUI_MSG_RENDER);
    d->text = ycTextBlockCreate(text, s_font, 200, 0);
    if (!d->text) {
        ylLogWrite(YL_ERROR, "ycTooltipCreate: couldn't create text block");
        // The widget owns d by now: destroying it makes s_Proc free d, so d must not be freed by
        // hand as it is above.
        ycGUIWidgetDestroy(w);
        return nullptr;
    }
    d->lineHeight = ygFontGetHeight(s_font);
    s_Fit(w, d);
    return w;
}

void ycTooltipSetText(ycGUIWidget_t *w, const char *text)
{
    ycTooltip_t *d = s_Data(w);
    if (!d || !text)
        return;
    ycTextBlockSetText(d->text, text);
    s_Fit(w, d);
}

void ycTooltipPlace(ycGUIWidget_t *w, int x, int y, ycGUIWidget_t *target)
{
    if (!s_Data(w))
        return;
    const int tw = w->width, th = w->height, screen = ycGUIGetScreenWidth();
    int centre = x;
    // Keeps half the width free on each side: on a screen of 640, a tooltip 100 wide asked for at
    // 620 is centred at 590.
    if (x + (tw >> 1) > screen)
        centre = screen - (tw >> 1);
    else if (x - (tw >> 1) < 0)
        centre = tw >> 1;
    int dx, dy;
    if (target) {
        if (ycGUIWidgetGetY(target) < th) {
            ycGUIPlaceAlign(w, target, GUI_ALIGN_LEFT, GUI_ALIGN_BOTTOM);
            ycGUIPlaceAnchor(w, GUI_ALIGN_CENTER, GUI_ALIGN_TOP);
        } else {
            ycGUIPlaceAlign(w, target, GUI_ALIGN_LEFT, GUI_ALIGN_TOP);
            ycGUIPlaceAnchor(w, GUI_ALIGN_CENTER, GUI_ALIGN_BOTTOM);
        }
        // The tooltip is aligned to the target's left edge, so the offset is measured from there.
        dx = centre - ycGUIWidgetGetX(target);
        dy = 0;
    } else {
        ycGUIPlaceAlign(w, nullptr, GUI_ALIGN_LEFT, GUI_ALIGN_TOP);
        ycGUIPlaceAnchor(w, GUI_ALIGN_CENTER, GUI_ALIGN_BOTTOM);
        dx = centre;
        // The bottom edge sits at dy, so a minimum of th keeps the top edge from going above 0.
        dy = y < th ? th : y;
    }
    ycGUIPlaceOffset(w, dx, dy, 0);
    ycGUIPlaceUpdate(w);
}
