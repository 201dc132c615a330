// List boxes: items, selection by type, click timing, keyboard view movement and drawing.
//
// Rows are hit and drawn on one geometry: row r (from 0) of the view spans
// [inner top + r * rowH, inner top + (r + 1) * rowH), inner top being the widget top plus the
// frame's top border.
#include "gui/yclistbox.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "engine/y3dfont.h"
#include "engine/y3dscreen.h"
#include "gui/ycgui.h"
#include "gui/ycguishell.h"
#include "runtime/ylog.h"

// Keeps a scrollable list of items and turns mouse, key and timer messages into selection changes
// and activations, both reported to the widget's listener. The handler offers timer, hover and
// mouse messages to the scroll object first, then works out the item under the pointer from the
// scroll position and the row geometry. Item indices count from 1 and 0 means none, while the
// scroll position counts from 0, so the top visible item is the scroll position plus one. State
// changes go through one function, which keeps radio lists to a single choice and sends the
// notification. Listeners run inside these calls and may change the list, so stored indices and
// click state are updated before they are called.
#define LISTBOX_DOUBLE_SECONDS 0.5

enum { KEY_UP = 200, KEY_PAGEUP = 201, KEY_DOWN = 208, KEY_PAGEDOWN = 209 };

// Entry 0 is the normal frame and entry 1 the disabled one; all list boxes share them.
static ycGUIImageGroup_t *s_frame[2];
static uint32_t s_frameLooked[2];   // a missing frame is not looked for at every draw

static void s_ForgetFrame(void)
{
    ycGUIImageGroupFree(s_frame[0]);
    ycGUIImageGroupFree(s_frame[1]);
    s_frame[0] = s_frame[1] = nullptr;
    // Resetting the marks along with the pointers lets a later list box look for the images again.
    s_frameLooked[0] = s_frameLooked[1] = 0;
}

ycGUIImageGroup_t *ycListboxFrameGroup(int disabled)
{
    static const char *pieces[9] = {"topleft", "top",     "topright", "left",    "middle",
                                    "right",   "botleft", "bottom",   "botright"};
    const int which = disabled ? 1 : 0;
    // Can leave the group null, so callers treat a missing frame as having no borders.
    if (!s_frame[which] && ycGUIImageWorthLooking(&s_frameLooked[which])) {
        ycGUIAtDestroy(s_ForgetFrame);
        ycGUIImage_t *im[9];
        for (int i = 0; i < 9; i++) {
            char name[32];
            // Gives names such as "lbox_topleft" for the normal frame and "lbox_dis_topleft" for
            // the disabled one.
            snprintf(name, sizeof name, "lbox_%s%s", disabled ? "dis_" : "", pieces[i]);
            im[i] = ycGUIImageCreate(name);
        }
        s_frame[which] = ycGUIImageGroupCreate(im[0], im[1], im[2], im[3], im[4], im[5], im[6], im[7], im[8]);
    }
    return s_frame[which];
}

static ycListbox_t *s_Data(ycGUIWidget_t *w) { return (ycListbox_t *)ycGUIWidgetGetData(w, GUI_KIND_LISTBOX); }

static ycListboxItem_t *s_Item(ycListbox_t *d, int index)
{
    // Accepts a null list and index 0, so callers can pass s_Data's result or the hovered index
    // straight in and test only the item.
    return d && index >= 1 ? (ycListboxItem_t *)ptrArrayGet(d->items, index) : nullptr;
}

static int s_Count(ycListbox_t *d) { return ptrArrayCount(d->items); }

static int s_FontHeight(void)
{
    Y3DFONT *font = ycGUIGetDefaultFont();
    return font ? ygFontGetHeight(font) : 0;
}

static int s_RowH(ycListbox_t *d)
{
    const int fh = s_FontHeight();
    // The row height field stays 0 until an image or an item size sets it, so a plain text list
    // uses the font height. With a field of 42 and a font of 14, rows are 42 high.
    return d->rowHeight > fh ? d->rowHeight : fh;
}

static void s_Borders(int *t, int *b)
{
    // Geometry takes its borders from the normal frame even when the disabled one is drawn, so
    // rows stay put when the widget is disabled.
    ycGUIImageGroup_t *g = ycListboxFrameGroup(0);
    *t = g ? g->borderTop : 0;
    *b = g ? g->borderBottom : 0;
}

static void s_FreeItem(void *p)
{
    ycListboxItem_t *item = (ycListboxItem_t *)p;
    if (item)
        free(item->text);
    free(item);
}

// Returns 1 only when it reported a change to the new state. In a radio list the old choice is
// cleared first, so the listener hears state 0 for the old item and then state 1 for the new one.
// That inner call passes state 0 and so skips the radio branch, which stops the recursion after
// one level.
static int s_SetState(ycGUIWidget_t *w, ycListbox_t *d, int index, uint32_t state)
{
    ycListboxItem_t *item = s_Item(d, index);
    if (!item || item->state == state)
        return 0;
    if (d->type == GUI_LISTBOX_RADIO && state) {
        if (int old = ycListboxGetSelected(w, 0))
            s_SetState(w, d, old, 0);
        item = s_Item(d, index);   // a listener may have removed it
        if (!item)
            return 0;
    }
    // A button list never stores the state, so its items stay at 0 and every click on one is
    // reported anew.
    if (d->type != GUI_LISTBOX_BUTTON)
        item->state = state;
    ycListboxEvent_t e = {index, item->text, state, 0};
    ycGUIWidgetNotify(w, GUI_MSG_NOTIFY, &e);
    return 1;
}

static void s_Activate(ycGUIWidget_t *w, ycListbox_t *d, int index)
{
    ycListboxItem_t *item = s_Item(d, index);
    // The last field marks an activation, as opposed to the plain state change sent by s_SetState.
    // The state is given as 1 whatever the item holds.
    ycListboxEvent_t e = {index, item ? item->text : nullptr, 1, 1};
    ycGUIWidgetNotify(w, GUI_MSG_NOTIFY, &e);
}

// A one-row radio list selects the row it shows.
static void s_SyncOneRow(ycGUIWidget_t *w, ycListbox_t *d)
{
    if (d->type == GUI_LISTBOX_RADIO && ycScrollGetVisible(d->scroll) == 1)
        s_SetState(w, d, ycScrollGetFirst(d->scroll) + 1, 1);
}

static void s_SetFirst(ycGUIWidget_t *w, ycListbox_t *d, int first)
{
    // Clamps before narrowing to 16 bits: moving up from the top passes -1, which would otherwise
    // become 65535.
    ycScrollSetFirst(d->scroll, (uint16_t)(first < 0 ? 0 : first > 0xFFFF ? 0xFFFF : first));
    s_SyncOneRow(w, d);
}


int ycListboxGetCount(ycGUIWidget_t *w)
{
    ycListbox_t *d = s_Data(w);
    return d ? s_Count(d) : 0;
}

const char *ycListboxGetText(ycGUIWidget_t *w, int index)
{
    ycListboxItem_t *item = s_Item(s_Data(w), index);
    return item ? item->text : nullptr;
}

uint32_t ycListboxGetData(ycGUIWidget_t *w, int index)
{
    ycListboxItem_t *item = s_Item(s_Data(w), index);
    return item ? item->data : 0;
}

void ycListboxSetData(ycGUIWidget_t *w, int index, uint32_t data)
{
    if (ycListboxItem_t *item = s_Item(s_Data(w), index))
        item->data = data;
}

int ycListboxIsItemEnabled(ycGUIWidget_t *w, int index)
{
    ycListboxItem_t *item = s_Item(s_Data(w), index);
    return item ? (int)item->enabled : 0;
}

void ycListboxEnableItem(ycGUIWidget_t *w, int index, int on)
{
    if (ycListboxItem_t *item = s_Item(s_Data(w), index))
        item->enabled = on ? 1 : 0;
}

uint32_t ycListboxGetState(ycGUIWidget_t *w, int index)
{
    ycListboxItem_t *item = s_Item(s_Data(w), index);
    return item ? item->state : 0;
}

int ycListboxFind(ycGUIWidget_t *w, const char *text)
{
    ycListbox_t *d = s_Data(w);
    if (!d || !text)
        return 0;
    for (int i = 1; i <= s_Count(d); i++) {
        ycListboxItem_t *item = s_Item(d, i);
        // The comparison ignores case and the first match wins; items without text are skipped.
        if (item->text && strcasecmp(item->text, text) == 0)
            return i;
    }
    return 0;
}

int ycListboxGetSelected(ycGUIWidget_t *w, int after)
{
    ycListbox_t *d = s_Data(w);
    if (!d)
        return 0;
    // Passing the previous result back in walks the whole selection: with items 2 and 5 set, calls
    // with 0, 2 and 5 return 2, 5 and 0.
    for (int i = after < 0 ? 1 : after + 1; i <= s_Count(d); i++)
        if (s_Item(d, i)->state)
            return i;
    return 0;
}

// Returns the new item's index, or 0 on failure. The text may be null, for an item that shows only
// an image.
uint16_t ycListboxAdd(ycGUIWidget_t *w, const char *text)
{
    ycListbox_t *d = s_Data(w);
    if (!d)
        return 0;
    if (s_Count(d) >= YC_GUI_MAX_ITEMS) {
        ylLogWrite(YL_ERROR, "ycListboxAdd: too many items");
        return 0;
    }
    ycListboxItem_t *item = (ycListboxItem_t *)calloc(1, sizeof *item);
    char *copy = text ? strdup(text) : nullptr;
    // Covers a failure of either allocation; free accepts the null one.
    if (!item || (text && !copy)) {
        free(item);
        free(copy);
        ylLogWrite(YL_ERROR, "ycListboxAdd: mem error");
        return 0;
    }
    item->text = copy;
    item->enabled = 1;
    const int index = ptrArrayAppend(d->items, item);
    if (!index) {
        s_FreeItem(item);
        ylLogWrite(YL_ERROR, "ycListboxAdd: vector error");
        return 0;
    }
    ycScrollSetCount(d->scroll, (uint16_t)index);
    // In a one-row radio list this can select the item and call the listener before the caller has
    // the index, so the item's data is still 0 at that moment.
    s_SyncOneRow(w, d);
    return (uint16_t)index;
}

// An index into the items after the item at removed went away.
static uint16_t s_Shifted(uint16_t index, int removed)
{
    // When item 3 is removed, index 2 stays 2, index 3 becomes 0 and index 5 becomes 4.
    return index == removed ? 0 : index > removed ? (uint16_t)(index - 1) : index;
}

void ycListboxRemove(ycGUIWidget_t *w, int index)
{
    ycListbox_t *d = s_Data(w);
    ycListboxItem_t *item = s_Item(d, index);
    if (!item)
        return;
    ptrArrayRemove(d->items, index);
    s_FreeItem(item);
    // The remembered indices and the scroll count are corrected before the sync below, because
    // that may call the listener. The removal itself is not reported, even if the item was
    // selected.
    d->hovered = s_Shifted(d->hovered, index);
    d->pressed = s_Shifted(d->pressed, index);
    d->lastClicked = s_Shifted(d->lastClicked, index);
    ycScrollSetCount(d->scroll, (uint16_t)s_Count(d));
    s_SyncOneRow(w, d);
}

void ycListboxClear(ycGUIWidget_t *w)
{
    ycListbox_t *d = s_Data(w);
    if (!d)
        return;
    ptrArrayClear(d->items, s_FreeItem);
    d->hovered = d->pressed = d->lastClicked = 0;
    ycScrollSetCount(d->scroll, 0);
    // Sizes grown from images go away with the items, while a size set by ycListboxSetItemSize
    // stays.
    if (!d->fixedSize)
        d->columnWidth = d->rowHeight = 0;
}

void ycListboxSetLines(ycGUIWidget_t *w, int lines)
{
    ycListbox_t *d = s_Data(w);
    if (!d || lines <= 0 || lines > 0xFFFF)
        return;
    int t, b;
    s_Borders(&t, &b);
    ycScrollSetVisible(d->scroll, (uint16_t)lines);
    // Five lines of height 16 with borders of 3 and 3 make the widget 86 high. The width is kept.
    ycGUIWidgetSetSize(w, ycGUIWidgetGetWidth(w), lines * s_RowH(d) + t + b);
    s_SyncOneRow(w, d);
}

void ycListboxSetImage(ycGUIWidget_t *w, int index, ycGUIImage_t *image)
{
    ycListbox_t *d = s_Data(w);
    ycListboxItem_t *item = s_Item(d, index);
    if (!item)
        return;
    // The list only borrows the image: s_FreeItem releases the item and its text but not this
    // pointer.
    item->image = image;
    if (!image || d->fixedSize)
        return;
    // The column and the rows grow to the largest image plus 10 pixels, so a 32 by 32 image needs
    // 42 by 42. A smaller image does not shrink them.
    if (image->width + 10 > d->columnWidth)
        d->columnWidth = (uint16_t)(image->width + 10);
    if (image->height + 10 > d->rowHeight) {
        d->rowHeight = (uint16_t)(image->height + 10);
        // Taller rows need a taller widget to keep showing the same number of lines.
        ycListboxSetLines(w, ycScrollGetVisible(d->scroll));
    }
}

void ycListboxSetItemSize(ycGUIWidget_t *w, int width, int height)
{
    ycListbox_t *d = s_Data(w);
    // The upper limit leaves room for the 10 pixels added below, so the sums still fit in 16 bits.
    if (!d || width < 0 || height < 0 || width > 0xFFFF - 10 || height > 0xFFFF - 10)
        return;
    d->fixedSize = 1;
    d->columnWidth = (uint16_t)(width + 10);
    d->rowHeight = (uint16_t)(height + 10);
    if (d->rowHeight > s_FontHeight()) {
        int t, b;
        s_Borders(&t, &b);
        ycGUIWidgetSetSize(w, ycGUIWidgetGetWidth(w), ycScrollGetVisible(d->scroll) * d->rowHeight + t + b);
    }
}

void ycListboxSelect(ycGUIWidget_t *w, int index, uint32_t state)
{
    ycListbox_t *d = s_Data(w);
    if (!d || !s_SetState(w, d, index, state) || !state)
        return;
    // Scrolls the newly selected item to the middle of the view. With 5 visible rows half is 3, so
    // item 10 gives a scroll position of 7, which shows items 8 to 12. Items up to half leave the
    // list at its top.
    const int half = (ycScrollGetVisible(d->scroll) + 1) / 2;
    s_SetFirst(w, d, index > half ? index - half : 0);
}

// ---- geometry ----

typedef struct {
    int left, top, width, rowH;   // inner box and row height
} s_Rows_t;

static s_Rows_t s_RowsOf(ycGUIWidget_t *w, ycListbox_t *d, ycGUIImageGroup_t *frame)
{
    s_Rows_t r;
    r.left = w->x + (frame ? frame->borderLeft : 0);
    r.top = w->y + (frame ? frame->borderTop : 0);
    r.width = ycGUIWidgetGetRight(w) - (frame ? frame->borderRight : 0) - r.left;
    r.rowH = s_RowH(d);
    return r;
}

// The item drawn under the point, 0 for none (the scroll strip included).
static int s_ItemAt(ycGUIWidget_t *w, ycListbox_t *d, int x, int y)
{
    const s_Rows_t r = s_RowsOf(w, d, ycListboxFrameGroup(0));
    const int right = ycGUIWidgetGetRight(w) - ycScrollGetWidth();
    const int visible = ycScrollGetVisible(d->scroll);
    // Without a font or a row height rowH is 0, and this test also prevents the division by zero
    // below. The right limit leaves out the scroll strip, although the rows are drawn across it.
    if (r.rowH <= 0 || x < r.left || x >= right || y < r.top || y >= r.top + visible * r.rowH)
        return 0;
    // With scroll position 4, top 100 and rows of 20, a point at y 145 gives 4 + 1 + 45 / 20 = 7.
    // A blank row below the last item gives 0.
    const int index = ycScrollGetFirst(d->scroll) + 1 + (y - r.top) / r.rowH;
    return index <= s_Count(d) ? index : 0;
}

// ---- handler ----

static void s_Render(ycGUIWidget_t *w, ycListbox_t *d)
{
    const int capture = ycGUIHasFocus(w, GUI_FOCUS_CAPTURE), enabled = ycGUIWidgetIsEnabled(w);
    ycGUIImageGroup_t *frame = ycListboxFrameGroup(0), *dis = ycListboxFrameGroup(1);
    // Falls back to the normal frame when there is no disabled one.
    ycGUIImageGroupDraw(!enabled && dis ? dis : frame, w->x, w->y, w->width, w->height, 255);
    const s_Rows_t r = s_RowsOf(w, d, frame);
    // Text starts after the image column, or 2 pixels in when there is none. It is centred
    // vertically only when the row is taller than the font.
    const int textX = d->columnWidth ? d->columnWidth : 2, fh = s_FontHeight();
    const int textDY = d->rowHeight > fh ? (r.rowH - fh) / 2 : 0;
    // Takes the added 10 pixels off again to get the size that images are scaled to.
    const int imageW = d->fixedSize ? d->columnWidth - 10 : 0, imageH = d->fixedSize ? d->rowHeight - 10 : 0;
    const int visible = ycScrollGetVisible(d->scroll), first = ycScrollGetFirst(d->scroll);
    const int radio = d->type == GUI_LISTBOX_RADIO;
    Y3DFONT *font = ycGUIGetDefaultFont();
    int rowY = r.top;
    for (int index = first + 1; index <= s_Count(d) && index <= first + visible; index++, rowY += r.rowH) {
        ycListboxItem_t *item = s_Item(d, index);
        // Clipping to the row keeps a large image or long text from spilling into its neighbours.
        ygGUISetClipRect(r.left, rowY, r.width, r.rowH);
        const int live = enabled && item->enabled;
        if (live)
            ygTextSetColor(0, 0, 0, 255);
        else
            ygTextSetColor(128, 128, 128, 255);
        // A pressed row is highlighted only while the pointer is still on it, so dragging away
        // shows that the click will not count.
        const int pressing = capture && d->pressed == index && d->hovered == index && !item->state;
        // While another row of a radio list is held down, the selected row loses its highlight,
        // which previews the choice before the release makes it.
        const int otherPressed =
            radio && capture && d->pressed == d->hovered && d->pressed != 0 && d->pressed != index;
        // A one-row radio list shows only its selected item, so the highlight would tell nothing
        // and is left out.
        if (!(radio && visible == 1) && live && (pressing || (item->state && !otherPressed))) {
            ygGUIFillRect(r.left, rowY, r.width, r.rowH, 0, 0, 128, 255);
            ygTextSetColor(255, 255, 255, 255);
        }
        if (item->image) {
            if (d->fixedSize)
                ycGUIImageDraw(item->image, r.left + (textX - imageW) / 2, rowY + (r.rowH - imageH) / 2, imageW,
                               imageH, 255);
            else
                ycGUIImageDraw(item->image, r.left + (textX - item->image->width) / 2,
                               rowY + (r.rowH - item->image->height) / 2, item->image->width, item->image->height,
                               255);
        }
        if (item->text && font) {
            // In a one-row list of fixed item size, an item without an image starts its text where
            // the image would have been: with a column of 42 and images of 32, at 10 instead of
            // 42. Without a fixed size imageW is 0 and nothing shifts.
            const int x = visible == 1 && !item->image ? r.left + textX - imageW : r.left + textX;
            ygTextShow(item->text, font, x, rowY + textDY);
        }
    }
}

static void s_Release(ycGUIWidget_t *w, ycListbox_t *d, int x, int y)
{
    d->hovered = (uint16_t)s_ItemAt(w, d, x, y);
    ycListboxItem_t *item = s_Item(d, d->hovered);
    const int index = d->hovered;
    // A click counts only if it is released on the enabled item where it began. Anything else also
    // forgets the last click, so it cannot become the first half of a double click.
    if (d->pressed != d->hovered || !item || !item->enabled) {
        d->pressed = d->lastClicked = 0;
        return;
    }
    const ycGUIShell_t *shell = ycGUIShell();
    const int64_t now = yhCall(shell->hrTimerGetCount, 0);
    const int oneRow = ycScrollGetVisible(d->scroll) == 1;
    // Time runs from release to release on the same item. Check boxes are excluded, so that two
    // quick clicks toggle twice.
    if (d->lastClicked == index && d->type != GUI_LISTBOX_CHECKBOX &&
        yhCall(shell->hrTimerElapsed, 0.0, d->lastClickTime, now) < LISTBOX_DOUBLE_SECONDS) {
        // Forgetting the click makes a quick third one start afresh instead of counting as another
        // double click.
        d->pressed = d->lastClicked = 0;
        // A one-row list activated on the first click: the second click of a double click ends it
        // there (a gallery would otherwise place its object twice).
        if (!oneRow)
            s_Activate(w, d, index);
    } else if (d->type == GUI_LISTBOX_CHECKBOX) {
        d->pressed = 0;
        s_SetState(w, d, index, !item->state);
    } else if (oneRow) {
        // One-row lists activate without changing the item's state, since a radio list of this
        // size already selects the row it shows.
        d->pressed = 0;
        d->lastClicked = (uint16_t)index;
        d->lastClickTime = now;
        s_Activate(w, d, index);
    } else {
        d->pressed = 0;
        d->lastClicked = (uint16_t)index;
        d->lastClickTime = now;
        // Clicking the selected item of a radio list again changes nothing and sends no
        // notification, but it still counts towards a double click.
        s_SetState(w, d, index, 1);
    }
}

static uint32_t s_Key(ycGUIWidget_t *w, ycListbox_t *d, const ycGUIKeyMsg_t *k)
{
    const int visible = ycScrollGetVisible(d->scroll), first = ycScrollGetFirst(d->scroll);
    // A one-row list leaves these keys unhandled, as does any key release.
    if (visible == 1 || !k->pressed)
        return 0;
    switch (k->key) {
    case KEY_UP: s_SetFirst(w, d, first - 1); return 1;
    // Paging moves one row less than a full view, so one item stays in sight. With 5 rows at
    // position 10, items 11 to 15 show; page down goes to 14 and page up to 6, keeping item 15 or
    // item 11. The keys move the view and leave the selection alone.
    case KEY_PAGEUP: s_SetFirst(w, d, first >= visible ? first - (visible - 1) : 0); return 1;
    case KEY_DOWN: s_SetFirst(w, d, first + 1); return 1;
    case KEY_PAGEDOWN: s_SetFirst(w, d, first + (visible - 1)); return 1;
    default: return 0;
    }
}

static uint32_t ycListboxProc(ycGUIWidget_t *w, uint32_t message, void *payload)
{
    ycListbox_t *d = s_Data(w);
    if (!d)
        return 0;
    switch (message) {
    case GUI_MSG_TICK:
        if (ycScrollHandle(d->scroll, w, message, payload, nullptr))
            s_SyncOneRow(w, d);
        return 0;
    case GUI_MSG_RENDER:
        s_Render(w, d);
        // The scroll strip is drawn after the rows because they extend beneath it.
        ycScrollHandle(d->scroll, w, message, payload, nullptr);
        return 0;
    case GUI_MSG_DESTROY:
        ptrArrayFree(d->items, s_FreeItem);
        free(d->scroll);
        free(d);
        w->data = nullptr;
        return 0;
    case GUI_MSG_HITTEST: {
        const ycGUIPointMsg_t *p = (const ycGUIPointMsg_t *)payload;
        return ycGUIWidgetContains(w, p->x, p->y);
    }
    case GUI_MSG_HOVER: {
        const ycGUIHoverMsg_t *h = (const ycGUIHoverMsg_t *)payload;
        // Scrolling comes before the lookup below, so the hovered item matches the new position.
        if (ycScrollHandle(d->scroll, w, message, payload, nullptr))
            s_SyncOneRow(w, d);
        d->hovered = h->on ? (uint16_t)s_ItemAt(w, d, h->x, h->y) : 0;
        return 0;
    }
    case GUI_MSG_MOUSE: {
        const ycGUIMouseEvent_t *m = (const ycGUIMouseEvent_t *)payload;
        if (ycScrollHandle(d->scroll, w, message, payload, nullptr))
            s_SyncOneRow(w, d);
        // The scroll object has already seen every button; only button 1 acts on items.
        if (m->button != 1)
            return 0;
        // A press records its item, and a release inside is compared with it in s_Release. Any
        // event outside the widget cancels both the press and a pending double click.
        if (m->down && m->inside)
            d->hovered = d->pressed = (uint16_t)s_ItemAt(w, d, m->x, m->y);
        else if (!m->inside)
            d->hovered = d->pressed = d->lastClicked = 0;
        else
            s_Release(w, d, m->x, m->y);
        return 1;
    }
    case GUI_MSG_KEY: return s_Key(w, d, (const ycGUIKeyMsg_t *)payload);
    default: return 0;
    }
}

ycGUIWidget_t *ycListboxCreate(ycGUIWidget_t *parent, const char *name, uint32_t type, uint16_t width, uint16_t lines,
                               ycGUICallback_t listener)
{
    if (!width || !lines || type > GUI_LISTBOX_BUTTON) {
        ylLogWrite(YL_ERROR, "ycListboxCreate: bad parameter");
        return nullptr;
    }
    ycListbox_t *d = (ycListbox_t *)calloc(1, sizeof *d);
    if (d) {
        d->scroll = ycScrollCreate();
        d->items = ptrArrayNew();
    }
    // Memory came from calloc, so a member that failed or was never reached is null here.
    if (!d || !d->scroll || !d->items) {
        if (d) {
            free(d->scroll);
            ptrArrayFree(d->items, nullptr);
        }
        free(d);
        ylLogWrite(YL_ERROR, "ycListboxCreate: mem error");
        return nullptr;
    }
    d->type = type;
    ycGUIImageGroup_t *frame = ycListboxFrameGroup(0);
    // Looks up the disabled frame now, so that it need not wait for the first draw.
    ycListboxFrameGroup(1);
    ycGUIWidget_t *w =
        ycGUIWidgetCreate(parent ? parent : ycGUIGetLayerRoot(GUI_LAYER_CONTROLS), name, GUI_KIND_LISTBOX, d,
                          ycListboxProc);
    if (!w) {
        // The widget's destroy message would normally free these, but no widget exists to receive
        // it.
        free(d->scroll);
        ptrArrayFree(d->items, nullptr);
        free(d);
        ylLogWrite(YL_ERROR, "ycListboxCreate: couldn't create widget");
        return nullptr;
    }
    ycGUIWidgetEnable(w, 1);
    ycGUIWidgetSetHoverRepeat(w, 3);
    ycGUIWidgetAddMessages(w, GUI_MSG_TICK | GUI_MSG_RENDER | GUI_MSG_DESTROY | GUI_MSG_MOUSE | GUI_MSG_HOVER |
                                  GUI_MSG_KEY | GUI_MSG_HITTEST);
    if (listener)
        ycGUIWidgetSetCallback(w, listener, 0);
    ycScrollSetVisible(d->scroll, lines);
    // No item has an image yet, so the font height alone sets the row height; ycListboxSetImage
    // and ycListboxSetItemSize adjust the widget later.
    ycGUIWidgetResizeQuiet(w, width,
                           lines * s_FontHeight() + (frame ? frame->borderTop + frame->borderBottom : 0));
    return w;
}
