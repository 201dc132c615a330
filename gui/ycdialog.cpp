// Dialogs and dialog buttons: buttons and their ids, layout on every show, dragging and pinning,
// keys, drawing, the info text and the shared alert.
#include "gui/ycdialog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "engine/y3dfont.h"
#include "engine/y3dscreen.h"
#include "gui/ycbutton.h"
#include "gui/yccheckbox.h"
#include "gui/ycgui.h"
#include "gui/ycguiimage.h"
#include "gui/ycguiplace.h"
#include "gui/ycstatictext.h"
#include "gui/yctooltip.h"
#include "runtime/ylog.h"

// Runs dialogs from creation to the reported choice. A dialog's record points to its buttons,
// which are child widgets; a press, by mouse, key or call, ends in s_DialogButtonClick, which
// finds the button's id, hides the dialog and then tells the listener. Size and position are
// worked out by s_DialogLayout on each show, so content and buttons are added while the dialog is
// hidden. The frames, title font and row height are shared by the dialogs in file statics, filled
// as needed and reset by s_Forget when the GUI is destroyed.
enum { KEY_ESCAPE = 1, KEY_TAB = 15, KEY_ENTER = 28 };
// BUTTON_GAP is added to the row's width once per button; ROW_GAP is added once to the dialog's
// height above the row.
enum { BUTTON_GAP = 12, ROW_GAP = 5 };

// ---- shared skin ----

enum { GROUP_DLOG, GROUP_MINI, GROUP_BUTTON, GROUP_BUTTON_DOWN, GROUP_OK, GROUP_OK_DOWN, GROUP_COUNT };
// In the order of the GROUP_ values, which index this table and the two arrays after it.
static const char *s_groupPrefix[GROUP_COUNT] = {"dlog_", "minidlog_", "button_", "button_down_", "okbutton_",
                                                 "okbutton_down_"};
static ycGUIImageGroup_t *s_groups[GROUP_COUNT];
static uint32_t s_groupLooked[GROUP_COUNT];   // a missing group is not looked for at every draw
static Y3DFONT *s_titleFont;
// The greatest height of a button or info image met so far. It is shared, so a tall button in one
// dialog also gives later layouts of the others a higher row.
static int s_rowH;
// Set while s_Forget is registered.
static int s_atDestroy;
// The one alert dialog and its text, made by the first ycDialogAlert and used again afterwards.
static ycGUIWidget_t *s_alert, *s_alertText;

// Puts each static back to its starting value, so that a GUI created later loads its images and
// font again. Clearing s_atDestroy lets s_Register enter this function for that next GUI.
static void s_Forget(void)
{
    for (ycGUIImageGroup_t *&g : s_groups) {
        ycGUIImageGroupFree(g);
        g = nullptr;
    }
    for (uint32_t &looked : s_groupLooked)
        looked = 0;
    if (s_titleFont)
        ygFontRelease(s_titleFont);
    s_titleFont = nullptr;
    s_rowH = 0;
    s_atDestroy = 0;
    s_alert = s_alertText = nullptr;   // went with the widget tree
}

// Called before shared state is filled; the flag keeps s_Forget from being registered twice for
// one GUI.
static void s_Register(void)
{
    if (!s_atDestroy) {
        s_atDestroy = 1;
        ycGUIAtDestroy(s_Forget);
    }
}

static ycGUIImageGroup_t *s_Group(int which)
{
    // Loads a group when it is first needed. The result may be null when the images are missing,
    // so callers have to allow for that.
    if (!s_groups[which] && ycGUIImageWorthLooking(&s_groupLooked[which])) {
        s_Register();
        s_groups[which] = ycGUIImageGroupLoad(s_groupPrefix[which]);
    }
    return s_groups[which];
}

static Y3DFONT *s_TitleFont(void)
{
    // Needs no s_Register: it is used only in laying out and drawing a dialog, and ycDialogCreate
    // has registered by then.
    if (!s_titleFont)
        s_titleFont = ygFontCreate("MS Sans Serif", 8, 0);
    return s_titleFont;
}

static int s_InfoHeight(void)
{
    ycGUIImage_t *im = ycGUIImageCreate("infobtn");
    return im ? im->height : 0;
}

// ---- records ----

static ycDialog_t *s_Data(ycGUIWidget_t *w) { return (ycDialog_t *)ycGUIWidgetGetData(w, GUI_KIND_DIALOG); }
static ycDialogButton_t *s_Button(ycGUIWidget_t *w)
{
    return (ycDialogButton_t *)ycGUIWidgetGetData(w, GUI_KIND_DIALOGBUTTON);
}

// The close button is a plain push button, not of the dialog button kind, so it has no label here.
static const char *s_LabelOf(ycGUIWidget_t *button)
{
    ycDialogButton_t *b = s_Button(button);
    return b ? b->label : nullptr;
}

static int s_CustomCount(ycDialog_t *d) { return ptrArrayCount(d->customButtons); }
// Positions in customButtons start at 1 and serve directly as the ids of the custom buttons.
static ycGUIWidget_t *s_Custom(ycDialog_t *d, int id) { return (ycGUIWidget_t *)ptrArrayGet(d->customButtons, id); }

// The frame drawn around the dialog: the small one for a dialog without a title when it exists,
// modal or not (the titled frame's band would stay empty).
static ycGUIImageGroup_t *s_FrameOf(ycDialog_t *d, int *small)
{
    // *small tells which frame was really chosen, not whether there is a title: an untitled dialog
    // without the small images gets the large frame and a 0.
    ycGUIImageGroup_t *mini = !d->title ? s_Group(GROUP_MINI) : nullptr;
    *small = mini != nullptr;
    return mini ? mini : s_Group(GROUP_DLOG);
}

// ---- pressing ----

static void s_DialogButtonClick(ycGUIWidget_t *dialog, ycGUIWidget_t *button)
{
    ycDialog_t *d = s_Data(dialog);
    if (!d || !button)
        return;
    // The id comes from comparing widgets, the fixed buttons first, then the custom ones by
    // position. A widget that is none of them leaves it 0, and the dialog stays open.
    ycDialogEvent_t e = {0, nullptr};
    if (button == d->cancelButton)
        e.id = GUI_DIALOG_CANCEL;
    else if (button == d->okButton)
        e.id = GUI_DIALOG_OK;
    else if (button == d->closeButton)
        e.id = GUI_DIALOG_CLOSE;
    else
        for (int i = 1; i <= s_CustomCount(d) && !e.id; i++)
            if (s_Custom(d, i) == button)
                e.id = (uint32_t)i;
    if (!e.id)
        return;
    // The label is copied: the listener may destroy the dialog and its buttons.
    char *label = e.id == GUI_DIALOG_CLOSE || !s_LabelOf(button) ? nullptr : strdup(s_LabelOf(button));
    e.label = label;
    // Hidden before the listener runs, so the listener may show the dialog again, as a new alert
    // does, or destroy it. For that reason nothing after the notification touches the dialog or
    // the button.
    ycGUIWidgetShow(dialog, 0);
    ycGUIWidgetNotify(dialog, GUI_MSG_NOTIFY, &e);
    // The listener's label is valid only during the call.
    free(label);
}

// A plain button reports by notification, so this passes its press on to the same place that
// ycDialogButtonProc uses.
static uint32_t s_DialogCloseButtonCB(ycGUIWidget_t *button, uint32_t, uint32_t message, void *)
{
    if (message == GUI_MSG_NOTIFY)
        s_DialogButtonClick(ycGUIWidgetGetParent(button), button);
    return 0;
}

static uint32_t s_DialogInfoButtonCB(ycGUIWidget_t *info, uint32_t, uint32_t message, void *payload)
{
    ycDialog_t *d = s_Data(ycGUIWidgetGetParent(info));
    if (message != GUI_MSG_NOTIFY || !d || !d->infoText || !payload)
        return 0;
    // The payload is the check box's new state. Clearing the check box, as hiding the dialog does,
    // therefore also hides the info text.
    if (*(const uint32_t *)payload) {
        ycGUIWidgetShow(d->infoText, 1);
        ycGUIPlaceUpdate(d->infoText);
    } else {
        ycGUIWidgetShow(d->infoText, 0);
    }
    return 0;
}

// ---- dialog buttons ----

static void s_DrawLabel(const char *label, int x, int y, uint8_t r, uint8_t g, uint8_t b)
{
    ygTextSetColor(r, g, b, 255);
    ygTextShow(label, ycGUIGetDefaultFont(), x, y);
}

static uint32_t ycDialogButtonProc(ycGUIWidget_t *w, uint32_t message, void *payload)
{
    ycDialogButton_t *b = s_Button(w);
    if (!b)
        return 0;
    switch (message) {
    case GUI_MSG_RENDER: {
        // Only the OK style has its own images; cancel and custom buttons share the plain ones.
        const int ok = b->style == GUI_DIALOG_BUTTON_OK, down = b->state == GUI_BUTTON_PRESSED;
        ycGUIImageGroupDraw(s_Group(ok ? (down ? GROUP_OK_DOWN : GROUP_OK) : (down ? GROUP_BUTTON_DOWN : GROUP_BUTTON)),
                            w->x, w->y, w->width, w->height, 255);
        if (!ycGUIGetDefaultFont())
            return 0;
        // Adding 1 before halving rounds an odd width up: a label 41 wide starts 21 to the left of
        // the centre.
        const int x = ycGUIWidgetGetCenterX(w) - (ycButtonLabelWidth(b->label) + 1) / 2;
        const int y = ycGUIWidgetGetCenterY(w) - (ycButtonLineHeight() + 1) / 2;
        // A pressed label moves one pixel right and down with the button.
        if (down)
            s_DrawLabel(b->label, x + 1, y + 1, 0, 0, 0);
        else if (ycGUIWidgetIsEnabled(w))
            s_DrawLabel(b->label, x, y, 0, 0, 0);
        else {
            // A white copy one pixel off below the grey text makes the label look engraved; the
            // grey must be drawn second to lie on top.
            s_DrawLabel(b->label, x + 1, y + 1, 255, 255, 255);
            s_DrawLabel(b->label, x, y, 128, 128, 128);
        }
        return 0;
    }
    case GUI_MSG_HOVER: b->state = ycButtonHoverState(b->state, ((const ycGUIHoverMsg_t *)payload)->on); return 0;
    case GUI_MSG_MOUSE: {
        const ycGUIMouseEvent_t *m = (const ycGUIMouseEvent_t *)payload;
        // A release outside the button is ignored, so a press can be called off by moving away
        // first.
        if (m->button != 1 || !m->inside)
            return 0;
        if (m->down)
            b->state = GUI_BUTTON_PRESSED;
        else {
            // Set before the click is reported: the listener may destroy the dialog, and b with
            // it.
            b->state = GUI_BUTTON_HOVER;
            s_DialogButtonClick(ycGUIWidgetGetParent(w), w);
        }
        return 1;
    }
    case GUI_MSG_FOCUS: {
        const ycGUIFocusMsg_t *f = (const ycGUIFocusMsg_t *)payload;
        // Losing the capture resets the button, so it does not stay drawn as pressed.
        if (f->type == GUI_FOCUS_CAPTURE && !f->on)
            b->state = GUI_BUTTON_UP;
        return 0;
    }
    case GUI_MSG_HITTEST: {
        const ycGUIPointMsg_t *p = (const ycGUIPointMsg_t *)payload;
        return p->x >= w->x && p->x <= ycGUIWidgetGetRight(w) && p->y >= w->y && p->y <= ycGUIWidgetGetBottom(w);
    }
    case GUI_MSG_DESTROY:
        free(b->label);
        free(b);
        w->data = nullptr;
        return 0;
    default: return 0;
    }
}

ycGUIWidget_t *ycDialogButtonCreate(ycGUIWidget_t *dialog, const char *label, uint32_t style)
{
    if (!dialog || !label) {
        ylLogWrite(YL_ERROR, "ycDialogButtonCreate: bad parameter");
        return nullptr;
    }
    s_Register();
    ycDialogButton_t *b = (ycDialogButton_t *)calloc(1, sizeof *b);
    // A failed label copy gives up the record too, so both failures leave by the same path.
    if (b && !(b->label = strdup(label))) {
        free(b);
        b = nullptr;
    }
    if (!b) {
        ylLogWrite(YL_ERROR, "ycDialogButtonCreate: mem error");
        return nullptr;
    }
    b->style = style;
    ycGUIWidget_t *w = ycGUIWidgetCreate(dialog, nullptr, GUI_KIND_DIALOGBUTTON, b, ycDialogButtonProc);
    if (!w) {
        free(b->label);
        free(b);
        ylLogWrite(YL_ERROR, "ycDialogButtonCreate: couldn't create widget");
        return nullptr;
    }
    ycGUIWidgetAddMessages(w, GUI_MSG_RENDER | GUI_MSG_FOCUS | GUI_MSG_DESTROY | GUI_MSG_MOUSE | GUI_MSG_HOVER |
                                  GUI_MSG_HITTEST);
    ycGUIWidgetEnable(w, 1);
    ycGUIWidgetShow(w, 1);
    // Measured with the plain images for the OK style as well, so buttons have equal height. With
    // side borders of 5 and a label 30 wide, padW is 20 and the button 51 wide.
    ycGUIImageGroup_t *g = s_Group(GROUP_BUTTON);
    const int padW = 10 + (g ? g->borderLeft + g->borderRight : 0), padH = g ? g->borderTop + g->borderBottom : 0;
    const int height = ycButtonLineHeight() + padH + 1;
    ycGUIWidgetResizeQuiet(w, ycButtonLabelWidth(label) + padW + 1, height);
    if (height > s_rowH)
        s_rowH = height;
    return w;
}

// ---- layout ----

static int s_IsOwnChild(ycDialog_t *d, ycGUIWidget_t *c)
{
    // Tells the dialog's own parts from the content the caller added. The layout measures only the
    // content, because the own parts are placed against the box that results from it.
    if (c == d->infoButton || c == d->infoText || c == d->okButton || c == d->cancelButton || c == d->closeButton)
        return 1;
    return ptrArrayFind(d->customButtons, c, 1, nullptr) != 0;
}

// Widens [*lo, *hi) to at least width, half on each side.
static void s_Widen(int *lo, int *hi, int width)
{
    // The odd pixel goes to the right: 10 to 60 widened to 81 needs 31 more and becomes -5 to 76.
    // A box already wide enough is left as it is.
    const int more = width - (*hi - *lo);
    if (more <= 0)
        return;
    *lo -= more / 2;
    *hi += more - more / 2;
}

static void s_DialogLayout(ycGUIWidget_t *w, ycDialog_t *d)
{
    // The content is placed against an empty dialog at the origin, so an earlier layout has no
    // influence on its coordinates.
    ycGUIWidgetMoveTo(w, 0, 0, 0);
    ycGUIWidgetResizeQuiet(w, 0, 0);
    // any makes the first content child set the box instead of stretching it from (0, 0). Without
    // content the box stays empty, and title and buttons alone give the size.
    int minX = 0, minY = 0, maxX = 0, maxY = 0, any = 0;
    for (int i = 1; i <= ycGUIWidgetGetChildCount(w); i++) {
        ycGUIWidget_t *c = ycGUIWidgetGetChild(w, i);
        if (s_IsOwnChild(d, c))
            continue;
        // Hidden content children are measured like visible ones.
        ycGUIPlaceUpdate(c);
        if (!any || c->x < minX)
            minX = c->x;
        if (!any || c->y < minY)
            minY = c->y;
        if (!any || ycGUIWidgetGetRight(c) > maxX)
            maxX = ycGUIWidgetGetRight(c);
        if (!any || ycGUIWidgetGetBottom(c) > maxY)
            maxY = ycGUIWidgetGetBottom(c);
        any = 1;
    }
    ycGUIImageGroup_t *dlog = s_Group(GROUP_DLOG);
    // A title needs room for its text and the two upper corner images.
    if (d->title && dlog && s_TitleFont())
        s_Widen(&minX, &maxX, ygTextGetWidth(d->title, s_TitleFont()) + (dlog->topleft ? dlog->topleft->width : 0) + (dlog->topright ? dlog->topright->width : 0));
    // Sums the row with a gap for each button, the last included: OK 60 wide and Cancel 70 wide
    // need 154. The info button counts only when there is an info text.
    int buttonsW = d->infoText ? ycGUIWidgetGetWidth(d->infoButton) + BUTTON_GAP : 0;
    if (d->okButton)
        buttonsW += ycGUIWidgetGetWidth(d->okButton) + BUTTON_GAP;
    if (d->cancelButton)
        buttonsW += ycGUIWidgetGetWidth(d->cancelButton) + BUTTON_GAP;
    for (int i = 1; i <= s_CustomCount(d); i++)
        buttonsW += ycGUIWidgetGetWidth(s_Custom(d, i)) + BUTTON_GAP;
    s_Widen(&minX, &maxX, buttonsW);
    if (d->infoText || d->okButton || d->cancelButton || s_CustomCount(d))
        maxY += s_rowH + ROW_GAP;
    // First the box without the frame, since the button row is placed in its lower corners. The
    // frame's borders are added only after the row has its places.
    ycGUIWidgetMoveTo(w, minX, minY, 0);
    ycGUIWidgetResizeQuiet(w, maxX - minX, maxY - minY);
    // Order matters: Cancel may stand beside the info button, the first custom button beside OK,
    // and each further one beside the button before it.
    ycGUIPlaceUpdate(d->infoButton);
    ycGUIPlaceUpdate(d->okButton);
    ycGUIPlaceUpdate(d->cancelButton);
    for (int i = 1; i <= s_CustomCount(d); i++)
        ycGUIPlaceUpdate(s_Custom(d, i));
    int small;
    ycGUIImageGroup_t *frame = s_FrameOf(d, &small);
    if (frame) {
        minX -= frame->borderLeft;
        minY -= frame->borderTop;
        maxX += frame->borderRight;
        maxY += frame->borderBottom;
    }
    // Set on each show, because a title given or removed since the last one may have changed the
    // frame.
    if (d->closeButton)
        ycGUIPlaceOffset(d->closeButton, small ? -3 : -5, small ? 2 : 5, 0);
    // Now the outer box, frame included; the close button is placed against this one.
    ycGUIWidgetMoveTo(w, minX, minY, 0);
    ycGUIWidgetResizeQuiet(w, maxX - minX, maxY - minY);
    ycGUIPlaceUpdate(d->closeButton);
    // Only now, with the final size known, can the dialog take its own place, centred or where a
    // drag has left it.
    ycGUIPlaceUpdate(w);
    // A dialog that would start above the screen is moved down, so that its top edge with the
    // title stays in reach.
    if (w->y < 0)
        ycGUIWidgetMoveTo(w, w->x, 0, 1);
}

// ---- handler ----

static void s_DialogRender(ycGUIWidget_t *w, ycDialog_t *d)
{
    int small;
    ycGUIImageGroup_t *frame = s_FrameOf(d, &small);
    ycGUIImageGroupDraw(frame, w->x, w->y, w->width, w->height, 255);
    Y3DFONT *font = s_TitleFont();
    // The small frame has no title band, and without a frame there is no border height to centre
    // the title in.
    if (small || !frame || !d->title || !font)
        return;
    // Limits the title to the band between the side borders, so that a long one is cut off there.
    ygGUISetClipRect(w->x + frame->borderLeft, w->y, w->width - frame->borderLeft - frame->borderRight,
                     frame->borderTop);
    // Centred on the title band: the top border less its outer edge above and the shadow line
    // below, which puts the text one pixel above the border's middle (its shadow on the middle).
    const int ty = w->y + (frame->borderTop - ygFontGetHeight(font)) / 2;
    // The dark copy, one pixel right and down, is the shadow and has to be drawn before the white
    // text.
    ygTextSetColor(32, 32, 32, 255);
    ygTextShow(d->title, font, w->x + frame->borderLeft + 1, ty);
    ygTextSetColor(255, 255, 255, 255);
    ygTextShow(d->title, font, w->x + frame->borderLeft, ty - 1);
    // Back to the whole dialog, so the title's clip does not affect what is drawn next.
    ygGUISetClipRect(w->x, w->y, w->width, w->height);
}

static uint32_t ycDialogProc(ycGUIWidget_t *w, uint32_t message, void *payload);

int ycDialogCoveredRect(ycGUIWidget_t *w, int rect[4])
{
    ycDialog_t *d = s_Data(w);
    // Only ycDialogProc is known to draw this frame, so a dialog given another handler reports no
    // covered area.
    if (!d || w->handler != ycDialogProc)
        return 0;
    int small;
    return ycGUIImageGroupCoveredRect(s_FrameOf(d, &small), w->x, w->y, w->width, w->height, rect);
}

static int s_Press(ycGUIWidget_t *w, ycGUIWidget_t *button)
{
    // A missing or disabled button gives 0, which leaves the key that asked for it unhandled.
    if (!button || !ycGUIWidgetIsEnabled(button))
        return 0;
    s_DialogButtonClick(w, button);
    return 1;
}

static void s_EndDrag(ycGUIWidget_t *w, ycDialog_t *d)
{
    // Only a real drag pins the dialog; a plain release of the button does not.
    if (!d->dragging)
        return;
    d->dragging = 0;
    ycGUIWidgetPin(w);
}

static uint32_t ycDialogProc(ycGUIWidget_t *w, uint32_t message, void *payload)
{
    ycDialog_t *d = s_Data(w);
    if (!d)
        return 0;
    switch (message) {
    case GUI_MSG_RENDER: s_DialogRender(w, d); return 0;
    case GUI_MSG_SHOW:
        if (((const ycGUIOnMsg_t *)payload)->on) {
            // The parent stays the same; adding the dialog again renews its order among its
            // siblings.
            ycGUIWidgetAddChild(ycGUIWidgetGetParent(w), w);
            // Texts, titles and buttons changed while the dialog was hidden are taken into account
            // here. Changes made while it is shown have to wait for the next show to affect its
            // size.
            s_DialogLayout(w, d);
            // Without an edit field the dialog takes the keys itself, so Enter and Escape work.
            if (!ycGUIFocusFirstEdit(w))
                ycGUISetFocus(w, GUI_FOCUS_KEY);
        } else {
            // Unchecking goes through s_DialogInfoButtonCB, which hides the info text, so the next
            // show starts with it closed.
            ycCheckboxSetState(d->infoButton, 0);
            d->dragging = 0;
        }
        return 1;
    case GUI_MSG_KEY: {
        const ycGUIKeyMsg_t *k = (const ycGUIKeyMsg_t *)payload;
        if (!k->pressed)
            return 0;
        // A Cancel button takes precedence over escapeId, even when it is disabled; Escape then
        // does nothing.
        if (k->key == KEY_ESCAPE)
            return (uint32_t)s_Press(
                w, d->cancelButton ? d->cancelButton : d->escapeId ? ycDialogGetButton(w, d->escapeId) : nullptr);
        if (k->key == KEY_ENTER)
            return (uint32_t)s_Press(w, d->okButton);
        if (k->key == KEY_TAB)
            return (uint32_t)ycGUIFocusFirstEdit(w);
        return 0;
    }
    case GUI_MSG_MOUSE: {
        const ycGUIMouseEvent_t *m = (const ycGUIMouseEvent_t *)payload;
        if (m->button != 1)
            return 0;
        if (m->down && m->inside) {
            int small;
            ycGUIImageGroup_t *frame = s_FrameOf(d, &small);
            // Only the frame's border starts a drag: at x 100 with a left border of 5, that is 100
            // to 104 on that side. Without a frame the dialog cannot be dragged.
            if (frame && (m->x < w->x + frame->borderLeft || m->x >= ycGUIWidgetGetRight(w) - frame->borderRight ||
                          m->y < w->y + frame->borderTop || m->y >= ycGUIWidgetGetBottom(w) - frame->borderBottom)) {
                d->dragging = 1;
                // Remembers where the dialog was gripped, so that this point stays under the
                // pointer.
                d->dragDX = m->x - w->x;
                d->dragDY = m->y - w->y;
                ycGUIWidget_t *parent = ycGUIWidgetGetParent(w);
                // Turns the placement into a plain offset from the parent's upper left corner,
                // equal to the present position. Against the centred alignment the offsets of the
                // drag would make the dialog jump.
                ycGUIPlaceAlign(w, nullptr, GUI_ALIGN_LEFT, GUI_ALIGN_TOP);
                ycGUIPlaceOffset(w, w->x - ycGUIWidgetGetX(parent), w->y - ycGUIWidgetGetY(parent), 0);
            }
            if (!d->modal)
                ycGUIWidgetAddChild(ycGUIWidgetGetParent(w), w);
        } else {
            // Reached by a release anywhere, and also by a press outside.
            s_EndDrag(w, d);
        }
        // Button 1 counts as handled even when it hits nothing of use, so the click goes no
        // further.
        return 1;
    }
    case GUI_MSG_HOVER: {
        const ycGUIHoverMsg_t *h = (const ycGUIHoverMsg_t *)payload;
        // Negative coordinates are skipped. Otherwise, with the pointer at 350 and a grip of 40,
        // the dialog goes to 310.
        if (d->dragging && h->x >= 0 && h->y >= 0) {
            ycGUIWidget_t *parent = ycGUIWidgetGetParent(w);
            ycGUIPlaceOffset(w, h->x - d->dragDX - ycGUIWidgetGetX(parent), h->y - d->dragDY - ycGUIWidgetGetY(parent),
                             0);
            ycGUIPlaceUpdate(w);
        }
        return 0;
    }
    case GUI_MSG_HITTEST: {
        const ycGUIPointMsg_t *p = (const ycGUIPointMsg_t *)payload;
        return p->x >= w->x && p->x <= ycGUIWidgetGetRight(w) && p->y >= w->y && p->y <= ycGUIWidgetGetBottom(w);
    }
    case GUI_MSG_DESTROY:
        // Without this the next ycDialogAlert would use a destroyed dialog; with it, a new one is
        // made.
        if (w == s_alert)
            s_alert = s_alertText = nullptr;
        free(d->title);
        // Frees the list only; the buttons in it are widgets and free their own records.
        ptrArrayFree(d->customButtons, nullptr);
        free(d);
        w->data = nullptr;
        return 0;
    default: return 0;
    }
}

// ---- creation ----

// Flush in a corner of the dialog: the row's height already holds the gap above the buttons.
static void s_Corner(ycGUIWidget_t *w, ycGUIWidget_t *dialog, int preset)
{
    ycGUIPlace(w, dialog, 0, preset, 0);
    ycGUIPlaceOffset(w, 0, 0, 0);
}


ycGUIWidget_t *ycDialogCreate(ycGUIWidget_t *, const char *name, const char *title, int modal,
                              ycGUICallback_t listener)
{
    // The first parameter is ignored: the parent is the root of the modal or the dialogs layer, as
    // modal decides.
    s_Register();
    ycDialog_t *d = (ycDialog_t *)calloc(1, sizeof *d);
    if (d) {
        d->customButtons = ptrArrayNew();
        d->title = title ? strdup(title) : nullptr;
    }
    // One test covers the record, the list and the title copy, and frees whichever of them were
    // made.
    if (!d || !d->customButtons || (title && !d->title)) {
        if (d) {
            ptrArrayFree(d->customButtons, nullptr);
            free(d->title);
        }
        free(d);
        ylLogWrite(YL_ERROR, "ycDialogCreate: mem error");
        return nullptr;
    }
    d->modal = modal ? 1 : 0;
    ycGUIWidget_t *w = ycGUIWidgetCreate(ycGUIGetLayerRoot(modal ? GUI_LAYER_MODAL : GUI_LAYER_DIALOGS), name,
                                         GUI_KIND_DIALOG, d, ycDialogProc);
    if (!w) {
        ptrArrayFree(d->customButtons, nullptr);
        free(d->title);
        free(d);
        ylLogWrite(YL_ERROR, "ycDialogCreate: couldn't create widget");
        return nullptr;
    }
    ycGUIWidgetAddMessages(w, GUI_MSG_RENDER | GUI_MSG_SHOW | GUI_MSG_DESTROY | GUI_MSG_MOUSE | GUI_MSG_HOVER |
                                  GUI_MSG_KEY | GUI_MSG_HITTEST);
    ycGUIWidgetSetHoverRepeat(w, 3);
    if (listener)
        ycGUIWidgetSetCallback(w, listener, 0);
    ycGUIWidgetEnable(w, 1);
    // Starts hidden because the layout runs on show, after the caller has added content and
    // buttons.
    ycGUIWidgetShow(w, 0);
    // Made for each dialog, even without an info text, so that ycDialogSetInfo only has to show it
    // and other parts can be placed against it.
    d->infoButton = ycCheckboxCreate(w, nullptr, nullptr, ycGUIImageCreate("infobtn"), ycGUIImageCreate("infobtn_over"),
                                     ycGUIImageCreate("infobtn_down"), ycGUIImageCreate("infobtn_chk"),
                                     ycGUIImageCreate("infobtn_chk_over"), ycGUIImageCreate("infobtn_chk_down"),
                                     s_DialogInfoButtonCB);
    if (d->infoButton) {
        ycCheckboxSetDisabledImages(d->infoButton, ycGUIImageCreate("infobtn_dis"), ycGUIImageCreate("infobtn_chk_dis"));
        s_Corner(d->infoButton, w, GUI_PLACE_BELOW_LEFT);
        ycGUIWidgetShow(d->infoButton, 0);
    }
    const int infoH = s_InfoHeight();
    if (infoH > s_rowH)
        s_rowH = infoH;
    // The starting position: centred across, and 33 percent, not pixels, down. A drag replaces it.
    ycGUIPlaceAlign(w, nullptr, GUI_ALIGN_CENTER, GUI_ALIGN_TOP);
    ycGUIPlaceOffset(w, 0, 33, GUI_PLACE_YPERCENT);
    return w;
}

static ycGUIWidget_t *s_CreateText(const char *text, const char *title, ycGUIWidget_t **outText,
                                   ycGUICallback_t listener, int width, int height)
{
    // Text dialogs are modal and come without buttons; the caller adds those and shows the dialog.
    ycGUIWidget_t *dialog = ycDialogCreate(nullptr, nullptr, title, 1, listener);
    if (!dialog)
        return nullptr;
    ycGUIWidget_t *t = ycStaticTextCreate(dialog, nullptr, text, width, height);
    // The text's height may lie between the given height and 400.
    ycStaticTextSetMinHeight(t, height);
    ycStaticTextSetMaxHeight(t, 400);
    ycGUIWidgetShow(t, 1);
    if (outText)
        *outText = t;
    return dialog;
}

ycGUIWidget_t *ycDialogCreateText(const char *text, const char *title, ycGUIWidget_t **outText,
                                  ycGUICallback_t listener)
{
    return s_CreateText(text, title, outText, listener, 300, 50);
}

ycGUIWidget_t *ycDialogCreateTextLarge(const char *text, const char *title, ycGUIWidget_t **outText,
                                       ycGUICallback_t listener)
{
    return s_CreateText(text, title, outText, listener, 400, 75);
}

void ycDialogSetTitle(ycGUIWidget_t *w, const char *title)
{
    ycDialog_t *d = s_Data(w);
    if (!d)
        return;
    // Copied before the old title is freed: a failed copy keeps the old one, and the caller may
    // pass the current title itself. The dialog's size follows only on the next show.
    char *copy = title ? strdup(title) : nullptr;
    if (title && !copy)
        return;
    free(d->title);
    d->title = copy;
}

static void s_PlaceCancel(ycDialog_t *d)
{
    if (!d->cancelButton)
        return;
    // With an info text the lower left corner belongs to the info button and Cancel moves to its
    // right. This has to run whenever either of the two changes.
    if (d->infoText)
        ycGUIPlace(d->cancelButton, d->infoButton, 1, GUI_PLACE_RIGHT_BOTTOMFLUSH, 1);
    else
        s_Corner(d->cancelButton, ycGUIWidgetGetParent(d->cancelButton), GUI_PLACE_BELOW_LEFT);
    ycGUIPlaceUpdate(d->cancelButton);
}

void ycDialogSetInfo(ycGUIWidget_t *w, const char *text)
{
    ycDialog_t *d = s_Data(w);
    if (!d)
        return;
    if (text) {
        if (d->infoText)
            ycTooltipSetText(d->infoText, text);
        else if ((d->infoText = ycTooltipCreate(text)) != nullptr) {
            ycGUIWidgetAddChild(w, d->infoText);
            ycGUIWidgetShow(d->infoText, 0);
            ycGUIPlace(d->infoText, d->infoButton, 1, GUI_PLACE_BELOW_LEFTFLUSH, 0);
        }
        // Stays hidden if the tooltip could not be made.
        ycGUIWidgetShow(d->infoButton, d->infoText != nullptr);
    } else {
        ycGUIWidget_t *tip = d->infoText;
        // Cleared before the check box is reset, so that s_DialogInfoButtonCB finds no text and
        // does not touch the destroyed one.
        d->infoText = nullptr;
        ycGUIWidgetDestroy(tip);
        ycCheckboxSetState(d->infoButton, 0);
        ycGUIWidgetShow(d->infoButton, 0);
    }
    s_PlaceCancel(d);
}

int ycDialogAddOK(ycGUIWidget_t *w, const char *label)
{
    ycDialog_t *d = s_Data(w);
    // A dialog has at most one OK button; asking for a second gives 0 and changes nothing.
    if (!d || d->okButton || !(d->okButton = ycDialogButtonCreate(w, label ? label : "OK", GUI_DIALOG_BUTTON_OK)))
        return 0;
    s_Corner(d->okButton, w, GUI_PLACE_BELOW_RIGHT);
    // A custom button added earlier took the right corner. It now moves to the left of OK, and the
    // later ones follow because each is placed against the one before.
    if (ycGUIWidget_t *first = s_Custom(d, 1))
        ycGUIPlace(first, d->okButton, 1, GUI_PLACE_LEFT, 1);
    return GUI_DIALOG_OK;
}

int ycDialogAddCancel(ycGUIWidget_t *w, const char *label)
{
    ycDialog_t *d = s_Data(w);
    if (!d || d->cancelButton ||
        !(d->cancelButton = ycDialogButtonCreate(w, label ? label : "Cancel", GUI_DIALOG_BUTTON_CANCEL)))
        return 0;
    s_PlaceCancel(d);
    return GUI_DIALOG_CANCEL;
}

int ycDialogAddButton(ycGUIWidget_t *w, const char *label)
{
    ycDialog_t *d = s_Data(w);
    if (!d || !label)
        return 0;
    ycGUIWidget_t *b = ycDialogButtonCreate(w, label, GUI_DIALOG_BUTTON_CUSTOM);
    if (!b)
        return 0;
    const int id = ptrArrayAppend(d->customButtons, b);
    // Custom ids must stay below GUI_DIALOG_CLOSE, or ycDialogGetButton could take one for a fixed
    // button. The entry is removed before the widget is destroyed, so the list keeps no dead
    // pointer.
    if (!id || id >= GUI_DIALOG_CLOSE) {
        if (id)
            ptrArrayRemove(d->customButtons, id);
        ycGUIWidgetDestroy(b);
        return 0;
    }
    // The row grows from right to left: OK if there is one, then the custom buttons in the order
    // they were added.
    if (id > 1)
        ycGUIPlace(b, s_Custom(d, id - 1), 1, GUI_PLACE_LEFT, 1);
    else if (d->okButton)
        ycGUIPlace(b, d->okButton, 1, GUI_PLACE_LEFT, 1);
    else
        s_Corner(b, w, GUI_PLACE_BELOW_RIGHT);
    return id;
}

int ycDialogAddClose(ycGUIWidget_t *w)
{
    ycDialog_t *d = s_Data(w);
    if (!d || d->closeButton)
        return 0;
    d->closeButton = ycButtonCreate(w, nullptr, nullptr, ycGUIImageCreate("closebtn"), ycGUIImageCreate("closebtn_down"),
                                    ycGUIImageCreate("closebtn_over"), s_DialogCloseButtonCB);
    if (!d->closeButton)
        return 0;
    ycButtonSetDisabledImage(d->closeButton, ycGUIImageCreate("closebtn_dis"));
    ycGUIPlace(d->closeButton, w, 0, GUI_PLACE_ABOVE_RIGHT, 0);
    // Holds until the first show, when s_DialogLayout chooses the offset to suit the frame.
    ycGUIPlaceOffset(d->closeButton, -5, 5, 0);
    ycGUIWidgetShow(d->closeButton, 1);
    return GUI_DIALOG_CLOSE;
}

ycGUIWidget_t *ycDialogGetButton(ycGUIWidget_t *w, uint32_t id)
{
    ycDialog_t *d = s_Data(w);
    if (!d)
        return nullptr;
    switch (id) {
    case GUI_DIALOG_OK: return d->okButton;
    case GUI_DIALOG_CANCEL: return d->cancelButton;
    case GUI_DIALOG_CLOSE: return d->closeButton;
    // Other ids are positions in the list: 2 is the second custom button added.
    default: return s_Custom(d, (int)id);
    }
}

uint32_t ycDialogFindButton(ycGUIWidget_t *w, const char *label)
{
    ycDialog_t *d = s_Data(w);
    if (!d || !label)
        return 0;
    // OK and Cancel are compared without regard to case and before the custom buttons, which must
    // match exactly. Of custom buttons with equal labels the earliest is found. The close button
    // has no label and is not searched.
    if (s_LabelOf(d->okButton) && !strcasecmp(s_LabelOf(d->okButton), label))
        return GUI_DIALOG_OK;
    if (s_LabelOf(d->cancelButton) && !strcasecmp(s_LabelOf(d->cancelButton), label))
        return GUI_DIALOG_CANCEL;
    for (int i = 1; i <= s_CustomCount(d); i++)
        if (!strcmp(s_LabelOf(s_Custom(d, i)), label))
            return (uint32_t)i;
    return 0;
}

void ycDialogEnableButton(ycGUIWidget_t *w, uint32_t id, int on) { ycGUIWidgetEnable(ycDialogGetButton(w, id), on); }

// Has the same effect as a mouse click, hiding the dialog and telling the listener; a disabled
// button is left alone.
void ycDialogClickButton(ycGUIWidget_t *w, uint32_t id) { s_Press(w, ycDialogGetButton(w, id)); }

void ycDialogSetEscape(ycGUIWidget_t *w, uint32_t id)
{
    // The id is looked up only when Escape is pressed, so it may be set before its button is
    // added; 0 turns it off.
    if (ycDialog_t *d = s_Data(w))
        d->escapeId = id;
}

void ycDialogAlert(const char *text, const char *title, ycGUICallback_t listener)
{
    if (!s_alert) {
        s_alert = ycDialogCreate(nullptr, "alert", nullptr, 1, nullptr);
        if (!s_alert)
            return;
        ycDialogAddOK(s_alert, nullptr);
        s_alertText = ycStaticTextCreate(s_alert, nullptr, text ? text : "", 300, 0);
        ycGUIWidgetShow(s_alertText, 1);
    }
    // There is one alert, so a second message would overwrite the one being read; it is logged and
    // dropped instead. A listener may raise a new alert, since the old one is hidden before it is
    // called.
    if (ycGUIWidgetGetVisible(s_alert)) {
        ylLogWrite(YL_WARNING, "ycDialogAlert: an alert is shown; dropped: %s", text ? text : "");
        return;
    }
    // Listener, title and text are all replaced before the show, whose layout then measures the
    // new ones.
    ycGUIWidgetSetCallback(s_alert, listener, 0);
    ycDialogSetTitle(s_alert, title);
    ycStaticTextSetText(s_alertText, text ? text : "");
    ycGUIWidgetShow(s_alert, 1);
}
