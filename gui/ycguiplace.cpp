// Placement records, the sixteen presets, update and pin.
#include "gui/ycguiplace.h"

#include <new>

// Computes where a widget stands from its placement record: a point of the reference widget, or of
// the parent when there is none, plus an offset gives a target, and the widget moves until its own
// chosen point lies there. The setters only write the record, and the move follows in
// ycGUIPlaceUpdate; ycGUIPlaceAt moves at once. ycGUIWidgetPin works backwards, from the present
// position to a record. Both axes share the same helpers, which know only left, right and centre,
// so top must equal left and bottom must equal right in value.
enum { C = GUI_ALIGN_CENTER, L = GUI_ALIGN_LEFT, R = GUI_ALIGN_RIGHT, T = GUI_ALIGN_TOP, B = GUI_ALIGN_BOTTOM };

// Reference point, widget point (outside placement) and default gaps of each preset.
static const struct {
    // The presets run clockwise from the top centre. Preset 4, for example, puts the middle of the
    // widget's left edge 12 to the right of the middle of the reference's right edge.
    uint8_t refX, refY, ownX, ownY;
    int8_t dx, dy;
} s_presets[16] = {
    {C, T, C, B, 0, -5},  {R, T, R, B, 0, -5},  {R, T, L, B, 12, -5}, {R, T, L, T, 12, 0},
    {R, C, L, C, 12, 0},  {R, B, L, B, 12, 0},  {R, B, L, T, 12, 5},  {R, B, R, T, 0, 5},
    {C, B, C, T, 0, 5},   {L, B, L, T, 0, 5},   {L, B, R, T, -12, 5}, {L, B, R, B, -12, 0},
    {L, C, R, C, -12, 0}, {L, T, R, T, -12, 0}, {L, T, R, B, -12, -5}, {L, T, L, B, 0, -5},
};

static void s_Defaults(ycGUIPlacement_t *p)
{
    *p = ycGUIPlacement_t{GUI_ALIGN_LEFT, GUI_ALIGN_TOP, nullptr, GUI_ALIGN_LEFT, GUI_ALIGN_TOP, 0, 0, 0};
}

ycGUIPlacement_t *ycGUIPlacementCreate(void)
{
    ycGUIPlacement_t *p = new (std::nothrow) ycGUIPlacement_t;
    if (p)
        s_Defaults(p);
    return p;
}

void ycGUIPlacementFree(ycGUIPlacement_t *placement) { delete placement; }

static ycGUIPlacement_t *s_Get(ycGUIWidget_t *w) { return w ? w->placement : nullptr; }

void ycGUIPlaceReset(ycGUIWidget_t *w)
{
    if (ycGUIPlacement_t *p = s_Get(w))
        s_Defaults(p);
}

// Left and right trade places; the centre stays.
static uint32_t s_Mirror(uint32_t a)
{
    if (a == GUI_ALIGN_LEFT)
        return GUI_ALIGN_RIGHT;
    if (a == GUI_ALIGN_RIGHT)
        return GUI_ALIGN_LEFT;
    return a;
}

void ycGUIPlaceAlign(ycGUIWidget_t *w, ycGUIWidget_t *ref, uint32_t xAlign, uint32_t yAlign)
{
    ycGUIPlacement_t *p = s_Get(w);
    if (!p)
        return;
    p->ref = ref;
    p->refXAlign = xAlign;
    p->refYAlign = yAlign;
    // Beside a reference the widget's own point is mirrored, so right puts its left edge on the
    // reference's right edge; inside the parent both points are the same.
    p->xAlign = ref ? s_Mirror(xAlign) : xAlign;
    p->yAlign = ref ? s_Mirror(yAlign) : yAlign;
}

void ycGUIPlaceOffset(ycGUIWidget_t *w, int dx, int dy, uint32_t flags)
{
    if (ycGUIPlacement_t *p = s_Get(w)) {
        p->dx = dx;
        p->dy = dy;
        p->flags = (uint8_t)flags;
    }
}

// Changes only the widget's own point, so it belongs after ycGUIPlaceAlign or ycGUIPlace with a
// known preset, which overwrite it.
void ycGUIPlaceAnchor(ycGUIWidget_t *w, uint32_t xAlign, uint32_t yAlign)
{
    if (ycGUIPlacement_t *p = s_Get(w)) {
        p->xAlign = xAlign;
        p->yAlign = yAlign;
    }
}

void ycGUIPlace(ycGUIWidget_t *w, ycGUIWidget_t *ref, int outside, int preset, int defaultOffsets)
{
    ycGUIPlacement_t *p = s_Get(w);
    if (!p)
        return;
    p->ref = ref;
    // An unknown preset leaves the reference point already in the record as it is.
    const bool known = preset >= 0 && preset < 16;
    if (known) {
        p->refXAlign = s_presets[preset].refX;
        p->refYAlign = s_presets[preset].refY;
        p->xAlign = s_presets[preset].ownX;
        p->yAlign = s_presets[preset].ownY;
    }
    if (!outside) {
        p->xAlign = p->refXAlign;
        p->yAlign = p->refYAlign;
    }
    // Inside, the gaps change sign so that they still lead away from the edge: preset 4 gives 12
    // outside and -12 inside. Without this flag the earlier offsets and their percent flags stay
    // in force.
    if (defaultOffsets) {
        p->flags = 0;
        p->dx = known ? (outside ? s_presets[preset].dx : -s_presets[preset].dx) : 0;
        p->dy = known ? (outside ? s_presets[preset].dy : -s_presets[preset].dy) : 0;
    }
}

// The point of an edge pair for an alignment: centre, low edge or high edge; 0 for anything else.
static int s_Point(uint32_t align, int low, int size)
{
    switch (align) {
    case GUI_ALIGN_CENTER: return low + (size >> 1);
    case GUI_ALIGN_LEFT: return low;
    case GUI_ALIGN_RIGHT: return low + size;
    default: return 0;
    }
}

// The widget's low edge that puts its aligned point on the target.
static int s_Edge(uint32_t align, int target, int size)
{
    // The inverse of s_Point with the same rounding: width 5 centred on 10 starts at 8, and
    // s_Point gives 10 back.
    switch (align) {
    case GUI_ALIGN_CENTER: return target - (size >> 1);
    case GUI_ALIGN_RIGHT: return target - size;
    default: return target;
    }
}

void ycGUIPlaceUpdate(ycGUIWidget_t *w)
{
    ycGUIPlacement_t *p = s_Get(w);
    if (!p)
        return;
    // The reference's current position is read, so it must have been placed before this widget.
    ycGUIWidget_t *ref = p->ref ? p->ref : w->parent;
    if (!ref)
        return;
    int tx = s_Point(p->refXAlign, ref->x, ref->width);
    int ty = s_Point(p->refYAlign, ref->y, ref->height);
    // Percentages of the reference's size, or of the room the parent leaves around the widget.
    if (p->flags & GUI_PLACE_XPERCENT)
        tx += (int)((int64_t)p->dx * (p->ref ? ref->width : ref->width - w->width) / 100);
    else
        tx += p->dx;
    // With 50 percent, a parent 200 high and a widget 40 high the offset is 80; against a named
    // reference 200 high it is 100. The product is taken in 64 bits so that it cannot overflow.
    if (p->flags & GUI_PLACE_YPERCENT)
        ty += (int)((int64_t)p->dy * (p->ref ? ref->height : ref->height - w->height) / 100);
    else
        ty += p->dy;
    // A widget already on its target is not moved again.
    if (s_Point(p->xAlign, w->x, w->width) == tx && s_Point(p->yAlign, w->y, w->height) == ty)
        return;
    ycGUIWidgetMoveTo(w, s_Edge(p->xAlign, tx, w->width), s_Edge(p->yAlign, ty, w->height), 1);
}

void ycGUIPlaceAt(ycGUIWidget_t *w, int x, int y)
{
    if (!w)
        return;
    ycGUIWidgetMoveTo(w, x, y, 1);
    ycGUIPlaceAlign(w, nullptr, GUI_ALIGN_LEFT, GUI_ALIGN_TOP);
    // Stored relative to the parent, so the next update finds the widget in place: x 130 in a
    // parent at 100 gives 30.
    ycGUIPlaceOffset(w, w->parent ? x - w->parent->x : x, w->parent ? y - w->parent->y : y, 0);
}

// Anchor, offset along one axis: the nearer edge when it is at most half as far as the other,
// else the centre.
static void s_PinAxis(int low, int high, int parentLow, int parentHigh, uint32_t *refAlign, uint32_t *ownAlign,
                      int32_t *offset)
{
    // In a parent from 0 to 300, a widget at 40 to 100 is held left with offset 40, one at 200 to
    // 280 right with -20, and one at 120 to 200 by the centre with 10.
    const int near = low - parentLow, far = parentHigh - high;
    if (2 * near <= far) {
        *refAlign = *ownAlign = GUI_ALIGN_LEFT;
        *offset = near;
    } else if (2 * far <= near) {
        *refAlign = *ownAlign = GUI_ALIGN_RIGHT;
        *offset = -far;
    } else {
        *refAlign = *ownAlign = GUI_ALIGN_CENTER;
        *offset = (low + ((high - low) >> 1)) - (parentLow + ((parentHigh - parentLow) >> 1));
    }
}

void ycGUIWidgetPin(ycGUIWidget_t *w)
{
    ycGUIPlacement_t *p = s_Get(w);
    if (!p)
        return;
    p->flags = 0;
    p->ref = nullptr;
    ycGUIWidget_t *parent = w->parent;
    if (!parent)
        return;
    // The record gives back the present position while the parent keeps its size; after a resize
    // the widget follows the edge or centre chosen here.
    s_PinAxis(w->x, w->x + w->width, parent->x, parent->x + parent->width, &p->refXAlign, &p->xAlign, &p->dx);
    s_PinAxis(w->y, w->y + w->height, parent->y, parent->y + parent->height, &p->refYAlign, &p->yAlign, &p->dy);
}
