// The compass.
#include "gui/yccompass.h"

#include <cstdlib>

#include "gui/ycgui.h"
#include "gui/ycguishell.h"
#include "runtime/ylog.h"

// Draws a strip of four direction images that slides past the widget's centre, and turns mouse
// drags into headings. s_Proc drives both: rendering reads the heading from the shell each time,
// so the record keeps no current heading, and a drag writes the new one back through the same
// table. A press stores the heading and pointer position it starts from and asks for hover
// messages; the end of the drag gives them up again. The widget owns its record but not the
// images.
static ycCompass_t *s_Data(ycGUIWidget_t *w) { return (ycCompass_t *)ycGUIWidgetGetData(w, GUI_KIND_COMPASS); }

static float s_Wrap(float h)
{
    // Brings an angle into [0, 360): -90 becomes 270 and 360 becomes 0.
    while (h < 0)
        h += 360;
    while (h >= 360)
        h -= 360;
    return h;
}

static float s_Snap(float h)
{
    // Both bounds are open: 47 gives 45, but 50 stays 50. Values above 355 are near 360, which the
    // last line returns as 0.
    for (int k = 0; k <= 315; k += 45)
        if (h > k - 5 && h < k + 5)
            return (float)k;
    return h > 355 ? 0 : h;
}

static void s_Render(ycGUIWidget_t *w, ycCompass_t *d)
{
    ycGUIImage_t *const *set = ycGUIWidgetIsEnabled(w) ? d->images : d->disabledImages;
    if (!set[0] || !set[1] || !set[2] || !set[3])
        return;
    const float h = s_Wrap(yhCall(ycGUIShell()->userGetHeading, 0.0f));
    const int iw = set[0]->width, ih = set[0]->height;
    // The loops below step by this width and would not end with 0.
    if (iw <= 0)
        return;
    // x is the left edge of the east image. With images 90 pixels wide, centre 200 and heading 90,
    // x is -70, so north, three images further on, starts at the centre.
    int x = (int)((float)ycGUIWidgetGetCenterX(w) - (360 - h) * d->pixelsPerDegree);
    int index = 0;   // east; stepping right goes east, south, west, north
    // Steps back until the image ends at or before the widget's left edge, so no gap shows there.
    // Adding 3 modulo 4 is one step back.
    while (x > w->x - iw) {
        x -= iw;
        index = (index + 3) % 4;
    }
    for (; x < w->x + w->width; x += iw, index = (index + 1) % 4)
        ycGUIImageDraw(set[index], x, w->y, iw, ih, d->alpha);
}

static uint32_t s_Proc(ycGUIWidget_t *w, uint32_t message, void *payload)
{
    ycCompass_t *d = s_Data(w);
    if (!d)
        return 0;
    switch (message) {
    case GUI_MSG_MOUSE: {
        const ycGUIMouseEvent_t *m = (const ycGUIMouseEvent_t *)payload;
        if (!d->interactive || m->button != 1)
            return 0;
        if (m->down && m->inside && !d->dragging) {
            d->dragging = 1;
            ycGUIWidgetAddMessages(w, GUI_MSG_HOVER);
            d->startHeading = yhCall(ycGUIShell()->userGetHeading, 0.0f);
            d->startX = m->x;
            return 1;
        }
        // While dragging, the next event of button 1 ends the drag, inside the widget or not.
        if (d->dragging) {
            d->dragging = 0;
            ycGUIWidgetRemoveMessages(w, GUI_MSG_HOVER);
            return 1;
        }
        return 0;
    }
    case GUI_MSG_HOVER: {
        const ycGUIHoverMsg_t *m = (const ycGUIHoverMsg_t *)payload;
        if (!d->interactive || !d->dragging || m->x < 0 || d->pixelsPerDegree <= 0)
            return 0;
        // Measured from the start of the drag, so snapping does not build up: 30 pixels at 2 per
        // degree from 78 give 93, which snaps to 90.
        const float heading = s_Wrap((float)(m->x - d->startX) / d->pixelsPerDegree + d->startHeading);
        yhCall(ycGUIShell()->userSetHeading, s_Snap(heading));
        return 0;
    }
    case GUI_MSG_HITTEST: {
        const ycGUIPointMsg_t *p = (const ycGUIPointMsg_t *)payload;
        return d->interactive && p->x >= w->x && p->x <= w->x + w->width && p->y >= w->y &&
               p->y <= w->y + w->height;
    }
    case GUI_MSG_RENDER: s_Render(w, d); return 0;
    case GUI_MSG_DESTROY:
        free(d);
        w->data = nullptr;
        return 0;
    default: return 0;
    }
}

ycGUIWidget_t *ycCompassCreate(ycGUIWidget_t *parent, const char *name, ycGUIImage_t *east, ycGUIImage_t *south,
                               ycGUIImage_t *west, ycGUIImage_t *north, int width)
{
    if (!east || !south || !west || !north || width <= 0) {
        ylLogWrite(YL_ERROR, "ycCompassCreate: bad parameter");
        return nullptr;
    }
    ycCompass_t *d = (ycCompass_t *)calloc(1, sizeof *d);
    if (!d) {
        ylLogWrite(YL_ERROR, "ycCompassCreate: mem error");
        return nullptr;
    }
    *d = ycCompass_t{{east, south, west, north}, {}, 255, 1, (float)east->width * 0.011111111f, 0, 0, 0};
    ycGUIWidget_t *w = ycGUIWidgetCreate(parent ? parent : ycGUIGetLayerRoot(GUI_LAYER_CONTROLS), name,
                                         GUI_KIND_COMPASS, d, s_Proc);
    if (!w) {
        free(d);
        ylLogWrite(YL_ERROR, "ycCompassCreate: couldn't create widget");
        return nullptr;
    }
    ycGUIWidgetEnable(w, 1);
    ycGUIWidgetAddMessages(w, GUI_MSG_HITTEST | GUI_MSG_MOUSE | GUI_MSG_DESTROY | GUI_MSG_RENDER);
    ycGUIWidgetSetHoverRepeat(w, 3);
    ycGUIWidgetResizeQuiet(w, width, east->height);
    return w;
}

void ycCompassSetDisabledImages(ycGUIWidget_t *w, ycGUIImage_t *east, ycGUIImage_t *south, ycGUIImage_t *west,
                                ycGUIImage_t *north)
{
    ycCompass_t *d = s_Data(w);
    if (!d || !east || !south || !west || !north)
        return;
    d->disabledImages[0] = east;
    d->disabledImages[1] = south;
    d->disabledImages[2] = west;
    d->disabledImages[3] = north;
}

void ycCompassSetInteractive(ycGUIWidget_t *w, int on)
{
    if (ycCompass_t *d = s_Data(w))
        d->interactive = on ? 1 : 0;
}
