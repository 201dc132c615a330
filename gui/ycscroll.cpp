// Scroll info: state, hit testing, stepping, thumb drag and drawing of the shared scroll bar.
#include "gui/ycscroll.h"

#include <cstdlib>

#include "engine/y3dscreen.h"
#include "gui/ycgui.h"
#include "gui/ycguiimage.h"
#include "runtime/ylog.h"

// Runs the scroll bar a host widget embeds: it loads the bar's images, finds which part of the bar
// a point is on, and turns presses, held buttons and thumb drags into a new first row. Host
// messages enter through ycScrollHandle. A press stores pressedPart, hover messages keep hoverPart
// current, and ticks repeat the step while the two agree. Hit testing, dragging and drawing all
// place the thumb with ycScrollThumbGeometry, so the thumb is grabbed where it is drawn. Images
// and sizes sit in s_skin, shared by all records and filled from ycScrollCreate; before that the
// sizes are 0.
#define SCROLL_FIRST_REPEAT 0.5
#define SCROLL_REPEAT 0.2
#define SCROLL_DRAG_ZONE 20

// Arrow image slots.
enum { ARROW_NORMAL, ARROW_OVER, ARROW_DOWN, ARROW_DIS };

// All zero means nothing is loaded, the state s_ForgetSkin restores. thumbOver and thumbDown can
// be the same pointer as each other or as thumb, so they must not be freed blindly.
static struct {
    int arrowsLoaded;
    ycGUIImage_t *up[4], *down[4];
    ycGUIImageGroup_t *filler, *track, *thumb, *thumbOver, *thumbDown;
    uint16_t barWidth, fixedHeight, minThumb;
    uint32_t looked;   // missing pieces are not looked for at every scroll bar
} s_skin;

// A missing image counts as size 0, so the layout sums work with an incomplete skin.
static int s_W(const ycGUIImage_t *i) { return i ? i->width : 0; }
static int s_H(const ycGUIImage_t *i) { return i ? i->height : 0; }

static void s_ForgetSkin(void)
{
    ycGUIImageGroupFree(s_skin.filler);
    ycGUIImageGroupFree(s_skin.track);
    // The fallbacks in s_LoadSkin share groups between slots. Comparing the pointers first, and
    // freeing thumb last, releases each shared group once.
    if (s_skin.thumbOver != s_skin.thumb && s_skin.thumbOver != s_skin.thumbDown)
        ycGUIImageGroupFree(s_skin.thumbOver);
    if (s_skin.thumbDown != s_skin.thumb)
        ycGUIImageGroupFree(s_skin.thumbDown);
    ycGUIImageGroupFree(s_skin.thumb);
    s_skin = {};
}

static void s_LoadArrows(ycGUIImage_t **set, const char *names[4])
{
    for (int i = 0; i < 4; i++)
        set[i] = ycGUIImageCreate(names[i]);
    // A missing over or down image borrows the other one, and both borrow the normal image when
    // neither exists. The disabled slot has no substitute and may stay null.
    if (!set[ARROW_OVER] && !set[ARROW_DOWN])
        set[ARROW_OVER] = set[ARROW_DOWN] = set[ARROW_NORMAL];
    else if (!set[ARROW_OVER])
        set[ARROW_OVER] = set[ARROW_DOWN];
    else if (!set[ARROW_DOWN])
        set[ARROW_DOWN] = set[ARROW_OVER];
}

// A group of three pieces down the left column, or 0 when none exists.
static ycGUIImageGroup_t *s_Column(const char *top, const char *middle, const char *bottom)
{
    ycGUIImage_t *t = ycGUIImageCreate(top), *m = middle ? ycGUIImageCreate(middle) : nullptr,
                 *b = ycGUIImageCreate(bottom);
    return ycGUIImageGroupCreate(t, nullptr, nullptr, m, nullptr, nullptr, b, nullptr, nullptr);
}

static void s_LoadSkin(void)
{
    // Registered before the early return below, so the clean-up is requested on each call, whether
    // or not images are looked for.
    ycGUIAtDestroy(s_ForgetSkin);
    if (!ycGUIImageWorthLooking(&s_skin.looked))
        return;
    // The arrows are tried once, found or not, until s_ForgetSkin clears the flag. The groups
    // below are tried again on a later call as long as their pointer is null.
    if (!s_skin.arrowsLoaded) {
        static const char *up[4] = {"up_arrow", "up_arrow_over", "up_arrow_down", "up_arrow_dis"};
        static const char *down[4] = {"down_arrow", "down_arrow_over", "down_arrow_down", "down_arrow_dis"};
        s_LoadArrows(s_skin.up, up);
        s_LoadArrows(s_skin.down, down);
        s_skin.arrowsLoaded = 1;
    }
    if (!s_skin.filler)
        s_skin.filler = s_Column("track_top_filler", nullptr, "track_bottom_filler");
    if (!s_skin.track)
        s_skin.track = s_Column("track_top", "track_middle", "track_bottom");
    if (!s_skin.thumb) {
        s_skin.thumb = s_Column("thumb_top", "thumb_middle", "thumb_bottom");
        ycGUIImageGroup_t *over = s_Column("thumb_top_over", "thumb_middle_over", "thumb_bottom_over");
        ycGUIImageGroup_t *down = s_Column("thumb_top_down", "thumb_middle_down", "thumb_bottom_down");
        s_skin.thumbOver = over ? over : down ? down : s_skin.thumb;
        s_skin.thumbDown = down ? down : over ? over : s_skin.thumb;
    }
    // The bar is as wide as its widest piece: arrows of 16 and 17 with groups of 15 give 17.
    // s_BarLeft subtracts this from the host's right edge.
    int width = s_W(s_skin.up[ARROW_NORMAL]);
    const ycGUIImageGroup_t *groups[3] = {s_skin.filler, s_skin.track, s_skin.thumb};
    if (s_W(s_skin.down[ARROW_NORMAL]) > width)
        width = s_W(s_skin.down[ARROW_NORMAL]);
    for (const ycGUIImageGroup_t *g : groups)
        if (g && g->borderLeft > width)
            width = g->borderLeft;
    s_skin.barWidth = (uint16_t)width;
    // Height that the thumb can never use: both arrows plus the filler ends. Arrows of 16 and
    // filler ends of 2 give 36; s_Drag subtracts it to get the track length.
    s_skin.fixedHeight = (uint16_t)(s_H(s_skin.up[ARROW_NORMAL]) + s_H(s_skin.down[ARROW_NORMAL]) +
                                    (s_skin.filler ? s_skin.filler->borderTop + s_skin.filler->borderBottom : 0));
    // The thumb's two end pieces set its least length, since a shorter one could not show both.
    s_skin.minThumb = (uint16_t)(s_skin.thumb ? s_skin.thumb->borderTop + s_skin.thumb->borderBottom : 0);
}

ycScrollInfo_t *ycScrollCreate(void)
{
    ycScrollInfo_t *s = (ycScrollInfo_t *)calloc(1, sizeof *s);
    if (!s) {
        ylLogWrite(YL_ERROR, "ycScrollCreate: mem error");
        return nullptr;
    }
    s->visible = 1;
    s_LoadSkin();
    return s;
}

// Restores the range of first after a change to count, visible or first. With count 10 and visible
// 4, a first of 8 becomes 6. Testing count <= visible beforehand keeps the subtraction from going
// below 0.
void ycScrollClamp(ycScrollInfo_t *s)
{
    if (!s)
        return;
    if (s->count <= s->visible)
        s->first = 0;
    else if (s->first > s->count - s->visible)
        s->first = (uint16_t)(s->count - s->visible);
}

uint16_t ycScrollGetCount(ycScrollInfo_t *s) { return s ? s->count : 0; }
uint16_t ycScrollGetVisible(ycScrollInfo_t *s) { return s ? s->visible : 0; }
uint16_t ycScrollGetFirst(ycScrollInfo_t *s) { return s ? s->first : 0; }

void ycScrollSetCount(ycScrollInfo_t *s, uint16_t count)
{
    if (s) {
        s->count = count;
        ycScrollClamp(s);
    }
}

void ycScrollSetVisible(ycScrollInfo_t *s, uint16_t visible)
{
    if (s) {
        s->visible = visible;
        ycScrollClamp(s);
    }
}

void ycScrollSetFirst(ycScrollInfo_t *s, uint16_t first)
{
    if (s) {
        s->first = first;
        ycScrollClamp(s);
    }
}

int ycScrollGetWidth(void) { return s_skin.barWidth; }

void ycScrollSetMargins(ycScrollInfo_t *s, uint16_t topInset, uint16_t bottomInset)
{
    if (s) {
        s->topInset = topInset;
        s->bottomInset = bottomInset;
    }
}

static int s_BarLeft(ycGUIWidget_t *w) { return ycGUIWidgetGetRight(w) - s_skin.barWidth; }
static int s_BarTop(ycScrollInfo_t *s, ycGUIWidget_t *w) { return ycGUIWidgetGetY(w) + s->topInset; }
static int s_BarBottom(ycScrollInfo_t *s, ycGUIWidget_t *w) { return ycGUIWidgetGetBottom(w) - s->bottomInset; }

// The length is the visible share of the track, and the offset spreads the remaining travel over
// the count - visible possible positions. With L 200, count 40 and visible 10, the length is 50;
// first 15 gives offset 75 and first 30 gives 150, exactly the track's end. When all rows fit, or
// the track is no longer than minThumb, the thumb fills the track at offset 0.
void ycScrollThumbGeometry(ycScrollInfo_t *s, int L, int *offset, int *length)
{
    int off = 0, len = L;
    if (s && L > s_skin.minThumb && s->visible < s->count) {
        len = s->visible * L / s->count;
        if (len < s_skin.minThumb)
            len = s_skin.minThumb;
        if (len > L)
            len = L;
        off = (L - len) * s->first / (s->count - s->visible);
    }
    if (offset)
        *offset = off;
    if (length)
        *length = len;
}

// The track between the arrows and the filler ends.
static void s_Track(ycScrollInfo_t *s, ycGUIWidget_t *w, int *top, int *bottom)
{
    *top = s_BarTop(s, w) + s_H(s_skin.up[ARROW_NORMAL]) + (s_skin.filler ? s_skin.filler->borderTop : 0);
    *bottom = s_BarBottom(s, w) - s_H(s_skin.down[ARROW_NORMAL]) - (s_skin.filler ? s_skin.filler->borderBottom : 0);
}

// Works from the outside inward: arrows, then filler ends, then the track. The filler ends count
// as page areas. With the track starting at 100, offset 75 and length 50, y 175 to 224 is the
// thumb. A bar whose rows all fit gives GUI_SCROLL_NONE, matching ycScrollRender, which draws
// nothing then.
int ycScrollHitTest(ycScrollInfo_t *s, ycGUIWidget_t *w, int x, int y)
{
    if (!s || !w || x < 0 || y < 0 || s->visible >= s->count)
        return GUI_SCROLL_NONE;
    const int barTop = s_BarTop(s, w), barBottom = s_BarBottom(s, w);
    if (x < s_BarLeft(w) || x > ycGUIWidgetGetRight(w) || y < barTop || y > barBottom)
        return GUI_SCROLL_NONE;
    int top = barTop + s_H(s_skin.up[ARROW_NORMAL]);
    if (y < top)
        return GUI_SCROLL_UP;
    int bottom = barBottom - s_H(s_skin.down[ARROW_NORMAL]);
    if (y > bottom)
        return GUI_SCROLL_DOWN;
    if (s_skin.filler) {
        top += s_skin.filler->borderTop;
        if (y < top)
            return GUI_SCROLL_PAGEUP;
        bottom -= s_skin.filler->borderBottom;
        if (y > bottom)
            return GUI_SCROLL_PAGEDOWN;
    }
    int offset, length;
    ycScrollThumbGeometry(s, bottom - top, &offset, &length);
    if (y < top + offset)
        return GUI_SCROLL_PAGEUP;
    return y < top + offset + length ? GUI_SCROLL_THUMB : GUI_SCROLL_PAGEDOWN;
}

// Measured from where the thumb stands for the current first, so the result changes as first does.
// It is negative when the pointer is above the thumb.
int ycScrollGrabOffset(ycScrollInfo_t *s, ycGUIWidget_t *w, int y)
{
    if (!s)
        return 0;
    int top, bottom, offset;
    s_Track(s, w, &top, &bottom);
    ycScrollThumbGeometry(s, bottom - top, &offset, nullptr);
    return y - (top + offset);
}

void ycScrollStep(ycScrollInfo_t *s)
{
    if (!s)
        return;
    // A page step keeps one old row in view: with visible 10, paging down from 5 goes to 14. The
    // step is at least 1, so paging still moves when one row or none is visible.
    const int page = s->visible >= 2 ? s->visible - 1 : 1;
    int first = s->first;
    switch (s->pressedPart) {
    case GUI_SCROLL_UP: first -= 1; break;
    case GUI_SCROLL_PAGEUP: first -= page; break;
    case GUI_SCROLL_PAGEDOWN: first += page; break;
    case GUI_SCROLL_DOWN: first += 1; break;
    default: break;
    }
    // The sum is made in int and limited before the cast. Stepping up from 0 would otherwise wrap
    // to 65535, which ycScrollClamp would turn into the last position.
    s->first = (uint16_t)(first < 0 ? 0 : first > 0xFFFF ? 0xFFFF : first);
    ycScrollClamp(s);
}

// A pressed arrow looks pressed only while the pointer is on it; off it, the normal image returns,
// just as the auto-repeat pauses.
static ycGUIImage_t *s_Arrow(ycGUIImage_t **set, int enabled, int hover, int pressed)
{
    if (!enabled)
        return set[ARROW_DIS];
    if (hover && pressed)
        return set[ARROW_DOWN];
    return hover && !pressed ? set[ARROW_OVER] : set[ARROW_NORMAL];
}

void ycScrollRender(ycScrollInfo_t *s, ycGUIWidget_t *w)
{
    if (!s || !w || s->count <= s->visible)
        return;
    const int left = s_BarLeft(w), width = s_skin.barWidth, enabled = ycGUIWidgetIsEnabled(w);
    int top = s_BarTop(s, w), bottom = s_BarBottom(s, w);
    ygGUISetClipRect(left, top, width, bottom - top);
    ycGUIImage_t *up = s_Arrow(s_skin.up, enabled, s->hoverPart == GUI_SCROLL_UP, s->pressedPart == GUI_SCROLL_UP);
    ycGUIImageDraw(up, left, top, s_W(up), s_H(up), 255);
    top += s_H(up);
    if (top < bottom) {
        // The clip shrinks to what the up arrow left, so on a bar too short for both the down
        // arrow cannot paint over it.
        ygGUISetClipRect(left, top, width, bottom - top);
        ycGUIImage_t *down =
            s_Arrow(s_skin.down, enabled, s->hoverPart == GUI_SCROLL_DOWN, s->pressedPart == GUI_SCROLL_DOWN);
        ycGUIImageDraw(down, left, bottom - s_H(down), s_W(down), s_H(down), 255);
        bottom -= s_H(down);
    }
    if (top < bottom && s_skin.filler) {
        ycGUIImageGroupDraw(s_skin.filler, left, top, 0, bottom - top, 255);
        top += s_skin.filler->borderTop;
        bottom -= s_skin.filler->borderBottom;
    }
    if (top >= bottom)
        return;
    ycGUIImageGroupDraw(s_skin.track, left, top, 0, bottom - top, 255);
    // A disabled host shows the track without a thumb.
    if (!enabled)
        return;
    int offset, length;
    ycScrollThumbGeometry(s, bottom - top, &offset, &length);
    // The over image needs a free pointer: with another part still pressed, the thumb under the
    // pointer stays plain.
    ycGUIImageGroup_t *thumb = s->hoverPart == GUI_SCROLL_THUMB
                                   ? (s->pressedPart == GUI_SCROLL_THUMB ? s_skin.thumbDown
                                      : s->pressedPart == 0              ? s_skin.thumbOver
                                                                         : s_skin.thumb)
                                   : s_skin.thumb;
    ycGUIImageGroupDraw(thumb, left, top + offset, 0, length, 255);
}

// The thumb follows the pointer within the zone round the bar; farther away the drag snaps back.
static int s_Drag(ycScrollInfo_t *s, ycGUIWidget_t *w, int x, int y)
{
    const int left = s_BarLeft(w), right = ycGUIWidgetGetRight(w);
    if (!(s_BarTop(s, w) - SCROLL_DRAG_ZONE < y && y < s_BarBottom(s, w) + SCROLL_DRAG_ZONE &&
          left - SCROLL_DRAG_ZONE < x && x < right + SCROLL_DRAG_ZONE)) {
        s->hoverPart = GUI_SCROLL_NONE;
        // pressedPart stays on the thumb, so the drag resumes when the pointer comes back into the
        // zone.
        s->first = s->grabFirst;
        ycScrollClamp(s);
        return 1;
    }
    s->hoverPart = GUI_SCROLL_THUMB;
    const int pos = ycScrollGrabOffset(s, w, y);
    const int D = ycGUIWidgetGetHeight(w) - s->topInset - s->bottomInset - s_skin.fixedHeight;
    // No track is left, and D is the divisor below.
    if (D <= 0)
        return 0;
    // Pixels become rows at count / D. With count 40, visible 10 and D 200, 10 pixels give 2 rows,
    // which moves the thumb by (200 - 50) * 2 / 30 = 10 pixels. Since pos is measured from the
    // thumb's present place, a move too small for a row is not lost: 4 pixels give 0 rows, and one
    // more pixel gives 1.
    if (s->first > 0 && pos < s->grabOffset) {
        const int delta = s->count * (s->grabOffset - pos) / D;
        s->first = (uint16_t)(delta >= s->first ? 0 : s->first - delta);
        return 1;
    }
    if (s->count > s->visible && s->first < s->count - s->visible && pos > s->grabOffset) {
        const int delta = s->count * (pos - s->grabOffset) / D;
        const int first = s->first + delta;
        s->first = (uint16_t)(first > 0xFFFF ? 0xFFFF : first);
        ycScrollClamp(s);
        return 1;
    }
    return 0;
}

int ycScrollHandle(ycScrollInfo_t *s, ycGUIWidget_t *w, uint32_t message, void *payload, uint16_t *outFirst)
{
    if (!s || !w)
        return 0;
    int changed = 0;
    switch (message) {
    case GUI_MSG_TICK:
        // Leaving the pressed part only pauses the timer; returning to it continues the repeat.
        // The timer is set anew rather than added to, so one long tick makes a single step.
        if (s->pressedPart && s->hoverPart == s->pressedPart) {
            s->repeatTimer -= *(const double *)payload;
            if (s->repeatTimer <= 0) {
                s->repeatTimer = SCROLL_REPEAT;
                ycScrollStep(s);
                changed = 1;
            }
        }
        break;
    case GUI_MSG_RENDER:
        ycScrollRender(s, w);
        // ycScrollRender leaves the clip on part of the bar, which would cut off whatever the host
        // draws next.
        ygGUISetClipRect(w->x, w->y, w->width, w->height);
        return 0;
    case GUI_MSG_MOUSE: {
        const ycGUIMouseEvent_t *m = (const ycGUIMouseEvent_t *)payload;
        if (m->button != 1)
            return 0;
        if (!m->inside) {
            s->pressedPart = s->hoverPart = GUI_SCROLL_NONE;
        } else if (!m->down) {
            s->pressedPart = GUI_SCROLL_NONE;
            s->hoverPart = ycScrollHitTest(s, w, m->x, m->y);
        } else {
            const int part = ycScrollHitTest(s, w, m->x, m->y);
            s->hoverPart = s->pressedPart = part;
            if (part == GUI_SCROLL_THUMB) {
                const int grab = ycScrollGrabOffset(s, w, m->y);
                // grabOffset is unsigned, so a negative distance would wrap to a huge one.
                s->grabOffset = (uint16_t)(grab < 0 ? 0 : grab);
                s->grabFirst = s->first;
            } else if (part != GUI_SCROLL_NONE) {
                // The press itself steps at once; the longer first delay keeps a short click to
                // that single step.
                s->repeatTimer = SCROLL_FIRST_REPEAT;
                ycScrollStep(s);
                changed = 1;
            }
        }
        break;
    }
    case GUI_MSG_HOVER: {
        const ycGUIHoverMsg_t *h = (const ycGUIHoverMsg_t *)payload;
        // A drag ignores h->on, because s_Drag has its own limits, which reach beyond the bar.
        if (s->pressedPart == GUI_SCROLL_THUMB)
            changed = s_Drag(s, w, h->x, h->y);
        else
            s->hoverPart = h->on ? ycScrollHitTest(s, w, h->x, h->y) : GUI_SCROLL_NONE;
        break;
    }
    default: return 0;
    }
    if (changed && outFirst)
        *outFirst = s->first;
    return changed;
}
