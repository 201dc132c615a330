// Pictures and colour rectangles.
#include "gui/ycgraphic.h"

#include <cstdlib>

#include "engine/y3dscreen.h"
#include "gui/ycgui.h"
#include "gui/ycguiplace.h"
#include "gui/ycstatictext.h"
#include "runtime/ylog.h"

// Shows a picture, a stretched frame or a filled rectangle as one widget kind, with an optional
// centred text child. The create functions check their arguments, fill a ycGraphic_t through
// s_NewData and hand it to s_Make, which ties it to s_Proc. From then on s_Proc answers drawing,
// hit tests, ticks and destruction from that record, and the setters just change the fields it
// reads next time. Groups made here carry an own flag and are freed with the widget, while groups
// passed in by the caller stay the caller's.
static ycGraphic_t *s_Data(ycGUIWidget_t *w) { return (ycGraphic_t *)ycGUIWidgetGetData(w, GUI_KIND_PICTURE); }

static void s_Free(ycGraphic_t *d)
{
    // disabledGroup starts out as the same pointer as group, so the comparison keeps one group
    // from being freed twice.
    if (d->ownDisabledGroup && d->disabledGroup != d->group)
        ycGUIImageGroupFree(d->disabledGroup);
    if (d->ownGroup)
        ycGUIImageGroupFree(d->group);
    free(d);
}

static uint32_t s_Proc(ycGUIWidget_t *w, uint32_t message, void *payload)
{
    ycGraphic_t *d = s_Data(w);
    if (!d)
        return 0;
    switch (message) {
    case GUI_MSG_RENDER: {
        const int enabled = ycGUIWidgetIsEnabled(w);
        const uint8_t *c = enabled ? d->colour : d->disabledColour;
        ycGUIImageGroup_t *g = enabled ? d->group : d->disabledGroup;
        // The choice between rectangle and picture rests on the normal group, even while disabled.
        // A picture uses just the alpha of the chosen colour. Rotation needs a single image,
        // because it turns the middle piece alone.
        if (!d->group)
            ygGUIFillRect(w->x, w->y, w->width, w->height, c[0], c[1], c[2], c[3]);
        else if (d->singleImage && d->angle != 0 && g)
            ycGUIImageDrawRotated(g->middle, w->x, w->y, w->width, w->height, c[3], (float)d->angle);
        else
            ycGUIImageGroupDraw(g, w->x, w->y, w->width, w->height, c[3]);
        return 0;
    }
    case GUI_MSG_HITTEST: {
        const ycGUIPointMsg_t *p = (const ycGUIPointMsg_t *)payload;
        // The alpha tested is that of the normal colour, also while the widget is disabled. With
        // alpha 0 the point falls through to what lies below.
        return d->clickable && d->colour[3] != 0 && ycGUIWidgetContains(w, p->x, p->y);
    }
    case GUI_MSG_TICK: {
        // Reached just by pictures that follow their text, since s_AddText asks for ticks in that
        // case alone. With a text 30 high the picture is made 40 high and the first tick while it
        // is shown makes it 50; a later change of the text's height is picked up the same way.
        const int want = ycGUIWidgetGetHeight(d->text) + 20;
        if (d->text && ycGUIWidgetIsShown(w) && w->height != want)
            ycGUIWidgetSetSize(w, w->width, want);
        return 0;
    }
    case GUI_MSG_DESTROY:
        s_Free(d);
        w->data = nullptr;
        return 0;
    default: return 0;
    }
}

int ycGraphicCoveredRect(ycGUIWidget_t *w, int rect[4])
{
    ycGraphic_t *d = s_Data(w);
    // With another handler installed the drawing is no longer the one below, so nothing can be
    // promised about the pixels.
    if (!d || w->handler != s_Proc)
        return 0;
    // The same choices as the render above.
    const int enabled = ycGUIWidgetIsEnabled(w);
    const uint8_t *c = enabled ? d->colour : d->disabledColour;
    const ycGUIImageGroup_t *g = enabled ? d->group : d->disabledGroup;
    if (c[3] != 255)
        return 0;
    if (!d->group) {
        // ygGUIFillRect: untextured, its alpha the colour's own.
        rect[0] = w->x;
        // Right and bottom are exclusive: x 10 with width 100 gives 10 and 110. An empty rectangle
        // reports 0.
        rect[1] = w->y;
        rect[2] = w->x + w->width;
        rect[3] = w->y + w->height;
        return w->width > 0 && w->height > 0;
    }
    // A turned image does not fill its upright rectangle, so it counts as covering nothing.
    if (d->singleImage && d->angle != 0)
        return 0;
    return ycGUIImageGroupCoveredRect(g, w->x, w->y, w->width, w->height, rect);
}

// The widget with its kind data, or 0 after logging "<fn>: couldn't create widget".
static ycGUIWidget_t *s_Make(const char *fn, ycGUIWidget_t *parent, const char *name, ycGraphic_t *d, int width,
                             int height)
{
    ycGUIWidget_t *w = ycGUIWidgetCreate(parent ? parent : ycGUIGetLayerRoot(GUI_LAYER_PICTURES), name,
                                         GUI_KIND_PICTURE, d, s_Proc);
    if (!w) {
        // s_Make takes over d: on failure it is freed here together with the groups it owns, so
        // callers must not touch d after a null result.
        s_Free(d);
        ylLogWrite(YL_ERROR, "%s: couldn't create widget", fn);
        return nullptr;
    }
    ycGUIWidgetEnable(w, 1);
    ycGUIWidgetAddMessages(w, GUI_MSG_HITTEST | GUI_MSG_DESTROY | GUI_MSG_RENDER);
    ycGUIWidgetResizeQuiet(w, width, height);
    return w;
}

// The centred text child, width - 24 wide: fixed at height - 10, or, following, as high as its
// own text (the picture then takes the text's height + 10 and ticks).
static void s_AddText(ycGUIWidget_t *w, ycGraphic_t *d, const char *text, int width, int height, int follow)
{
    if (!text)
        return;
    // Both sizes are clamped: a 200 by 50 picture gets a text 176 wide and 40 high, while a width
    // of 20 gives 1 instead of a negative number.
    const int fixed = height - 10 > 0 ? height - 10 : 0;
    d->text = ycStaticTextCreate(w, nullptr, text, width - 24 > 0 ? width - 24 : 1, follow ? 0 : fixed);
    // A text that can't be made is not an error for the picture, which simply stays without one.
    if (!d->text)
        return;
    if (!follow) {
        ycStaticTextSetMaxHeight(d->text, fixed);
    } else {
        ycGUIWidgetAddMessages(w, GUI_MSG_TICK);
        // The height comes from the text just created, so this has to follow its creation; the
        // placing below then works with the picture's new size.
        ycGUIWidgetResizeQuiet(w, width, ycGUIWidgetGetHeight(d->text) + 10);
    }
    ycStaticTextSetAlignX(d->text, GUI_ALIGN_CENTER);
    ycStaticTextSetAlignY(d->text, GUI_ALIGN_CENTER);
    ycGUIPlaceAlign(d->text, nullptr, GUI_ALIGN_CENTER, GUI_ALIGN_CENTER);
    ycGUIPlaceUpdate(d->text);
}

static ycGraphic_t *s_NewData(ycGUIImageGroup_t *group, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    ycGraphic_t *d = (ycGraphic_t *)calloc(1, sizeof *d);
    // Normal and disabled looks start out equal and both own flags are 0, so a new picture looks
    // the same when disabled until a setter changes it.
    if (d)
        *d = ycGraphic_t{group, group, {r, g, b, a}, {r, g, b, a}, 0, 0, 0, nullptr, 0, 0};
    return d;
}

// The scaled picture or colour rectangle of new kind data d (null: out of memory), with its text.
static ycGUIWidget_t *s_MakeWithText(const char *fn, ycGUIWidget_t *parent, const char *name, ycGraphic_t *d,
                                     int width, int height, const char *text)
{
    if (!d) {
        ylLogWrite(YL_ERROR, "%s: mem error", fn);
        return nullptr;
    }
    ycGUIWidget_t *w = s_Make(fn, parent, name, d, width, height);
    // Height 0 is what selects the following mode. A colour rectangle made with height 0 and no
    // text stays 0 high.
    if (w)
        s_AddText(w, d, text, width, height, height == 0);
    return w;
}

ycGUIWidget_t *ycGraphicCreate(ycGUIWidget_t *parent, const char *name, ycGUIImage_t *image, const char *text)
{
    if (!image) {
        ylLogWrite(YL_ERROR, "ycGraphicCreate: bad parameter");
        return nullptr;
    }
    ycGUIImageGroup_t *group = ycGUIImageGroupCreate(0, 0, 0, 0, image, 0, 0, 0, 0);
    if (!group) {
        ylLogWrite(YL_ERROR, "ycGraphicCreate: couldn't create image group");
        return nullptr;
    }
    ycGraphic_t *d = s_NewData(group, 0, 0, 0, 255);
    if (!d) {
        // No record exists yet to own the group, so it has to be freed by hand; after the next
        // step s_Free does it.
        ycGUIImageGroupFree(group);
        ylLogWrite(YL_ERROR, "ycGraphicCreate: mem error");
        return nullptr;
    }
    // ownGroup is set before s_Make so that a failure there also frees the group made above.
    d->singleImage = d->clickable = d->ownGroup = 1;
    ycGUIWidget_t *w = s_Make("ycGraphicCreate", parent, name, d, image->width, image->height);
    if (w)
        s_AddText(w, d, text, image->width, image->height, 0);
    return w;
}

ycGUIWidget_t *ycGraphicScaledCreate(ycGUIWidget_t *parent, const char *name, int width, int height,
                                     ycGUIImageGroup_t *group, const char *text)
{
    // Height 0 is accepted just with a text, because otherwise nothing would ever give the picture
    // a height.
    if (width <= 0 || !group || height < 0 || (height == 0 && !text)) {
        ylLogWrite(YL_ERROR, "ycGraphicScaledCreate: bad parameter");
        return nullptr;
    }
    return s_MakeWithText("ycGraphicScaledCreate", parent, name, s_NewData(group, 0, 0, 0, 255), width, height, text);
}

ycGUIWidget_t *ycGraphicColorCreate(ycGUIWidget_t *parent, const char *name, int width, int height, uint8_t r,
                                    uint8_t g, uint8_t b, uint8_t a, const char *text)
{
    if (width <= 0 || height < 0) {
        ylLogWrite(YL_ERROR, "ycGraphicColorCreate: bad parameter");
        return nullptr;
    }
    return s_MakeWithText("ycGraphicColorCreate", parent, name, s_NewData(nullptr, r, g, b, a), width, height, text);
}

ycGUIWidget_t *ycGraphicGetText(ycGUIWidget_t *w)
{
    ycGraphic_t *d = s_Data(w);
    return d ? d->text : nullptr;
}

static void s_SetDisabled(ycGraphic_t *d, ycGUIImageGroup_t *group, uint32_t own)
{
    // Lets go of the previous disabled group if it was made here and is not the normal group too,
    // before the new pointer replaces it.
    if (d->ownDisabledGroup && d->disabledGroup != d->group)
        ycGUIImageGroupFree(d->disabledGroup);
    d->disabledGroup = group;
    d->ownDisabledGroup = own;
}

void ycGraphicSetDisabledImage(ycGUIWidget_t *w, ycGUIImage_t *image)
{
    ycGraphic_t *d = s_Data(w);
    ycGUIImageGroup_t *group = d && image ? ycGUIImageGroupCreate(0, 0, 0, 0, image, 0, 0, 0, 0) : nullptr;
    // When the image is null or the group can't be made, the earlier disabled look stays in place.
    if (group)
        s_SetDisabled(d, group, 1);
}

void ycGraphicSetDisabledGroup(ycGUIWidget_t *w, ycGUIImageGroup_t *group)
{
    ycGraphic_t *d = s_Data(w);
    // The group is borrowed: the caller must keep it alive for as long as the widget may draw it.
    if (d && group)
        s_SetDisabled(d, group, 0);
}

void ycGraphicSetClickable(ycGUIWidget_t *w, int on)
{
    if (ycGraphic_t *d = s_Data(w))
        d->clickable = on ? 1 : 0;
}

void ycGraphicSetAngle(ycGUIWidget_t *w, int degrees)
{
    if (ycGraphic_t *d = s_Data(w))
        d->angle = degrees % 360;
}
