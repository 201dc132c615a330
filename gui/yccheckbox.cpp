// Check boxes and radio buttons.
#include "gui/yccheckbox.h"

#include <cstdlib>
#include <cstring>

#include "engine/y3dfont.h"
#include "engine/y3dscreen.h"
#include "gui/ycbutton.h"
#include "gui/ycgui.h"
#include "runtime/ylog.h"

// Holds what differs between check boxes and radio buttons, so that one set of functions can serve
// both. Creation goes through s_Create with one of the two tables, and s_Proc finds the table
// again from the widget's kind. Mouse, hover and focus messages drive the interaction state, which
// picks the image, while the checked value changes through the set-state functions, which notify
// the listener. The built-in images are loaded per family, when a widget without a normal image
// first needs them, and copied into the widget.
typedef struct {
    uint32_t kind;
    const char *createName;       // for log lines
    // Slot order: normal, hover, pressed, disabled, then the same four for the checked state.
    // s_FillImages and s_Render index by this order.
    const char *builtIn[8];
    uint32_t loaded;              // the built-in images, while the GUI runs
    ycGUIImage_t *images[8];
} s_Family_t;

static s_Family_t s_check = {GUI_KIND_CHECKBOX, "ycCheckboxCreate",
                             {"chkbox", "chkbox_over", "chkbox_down", "chkbox_dis", "chkbox_chk", "chkbox_chk_over",
                              "chkbox_chk_down", "chkbox_chk_dis"},
                             0, {}};
static s_Family_t s_radio = {GUI_KIND_RADIOBUTTON, "ycRadioButtonCreate",
                             {"radio", "radio_over", "radio_down", "radio_dis", "radio_sel", "radio_sel_over",
                              "radio_sel_down", "radio_sel_dis"},
                             0, {}};

// Null for a widget of any other kind, which makes s_Proc ignore the message.
static s_Family_t *s_FamilyOf(ycGUIWidget_t *w)
{
    const uint32_t kind = ycGUIWidgetGetKind(w);
    return kind == GUI_KIND_CHECKBOX ? &s_check : kind == GUI_KIND_RADIOBUTTON ? &s_radio : nullptr;
}

static ycCheckbox_t *s_Data(ycGUIWidget_t *w, uint32_t kind) { return (ycCheckbox_t *)ycGUIWidgetGetData(w, kind); }

// Clears only the flags, so the next use creates the images again over the old pointers. It resets
// both families, so being registered once by each does no harm.
static void s_ForgetBuiltIn(void)
{
    s_check.loaded = s_radio.loaded = 0;
}

static void s_LoadBuiltIn(s_Family_t *f)
{
    if (f->loaded)
        return;
    f->loaded = 1;
    ycGUIAtDestroy(s_ForgetBuiltIn);
    for (int i = 0; i < 8; i++)
        f->images[i] = ycGUIImageCreate(f->builtIn[i]);
}

// Fills all eight slots from whatever was given. Without N the built-in set is used and H and P
// are ignored, though C can still replace the checked half. Example with N, H and C: slots 0 and 3
// get N, 1 and 2 get H, 4 and 7 get C, 5 keeps H, and 6 becomes C because no pressed image was
// given.
static void s_FillImages(ycCheckbox_t *d, s_Family_t *f, ycGUIImage_t *N, ycGUIImage_t *H, ycGUIImage_t *P,
                         ycGUIImage_t *C, ycGUIImage_t *CH, ycGUIImage_t *CP)
{
    ycGUIImage_t **im = d->images;
    if (N) {
        im[0] = im[3] = N;
        im[1] = H ? H : P ? P : CH ? CH : N;
        im[2] = P ? P : H ? H : CP ? CP : N;
        im[4] = im[7] = N;
        im[5] = im[1];
        im[6] = im[2];
    } else {
        s_LoadBuiltIn(f);
        // Copied per widget, so s_SetDisabled can replace a slot without touching other widgets of
        // the family.
        memcpy(im, f->images, sizeof f->images);
    }
    if (C) {
        im[4] = im[7] = C;
        // The plain hover image stays for the checked state only if the caller gave one and no
        // checked hover or pressed image; the next test does the same for pressed.
        if (CH || CP || !H)
            im[5] = CH ? CH : CP ? CP : C;
        if (CP || CH || !P)
            im[6] = CP ? CP : CH ? CH : C;
    }
}

// Label width + image width + 5 by the greater height; the image or the label alone.
static void s_Fit(ycGUIWidget_t *w, ycCheckbox_t *d)
{
    // An image of 16 by 16 with a label 50 wide and a line height of 12 gives 71 by 16. With
    // neither image nor label the size is left as it is.
    const ycGUIImage_t *img = d->images[0];
    const int lw = ycButtonLabelWidth(d->label), lh = ycButtonLineHeight();
    if (img && d->label)
        ycGUIWidgetSetSize(w, lw + img->width + 5, lh > img->height ? lh : img->height);
    else if (img)
        ycGUIWidgetSetSize(w, img->width, img->height);
    else if (d->label)
        ycGUIWidgetSetSize(w, lw, lh);
}

static void s_SetState(ycGUIWidget_t *w, uint32_t kind, uint32_t state)
{
    ycCheckbox_t *d = s_Data(w, kind);
    // Setting the value already held is silent, so the listener hears changes only.
    if (!d || d->checked == state)
        return;
    // Stored before the notification, so a listener that asks for the state gets the new one.
    d->checked = state;
    uint32_t payload = state;
    ycGUIWidgetNotify(w, GUI_MSG_NOTIFY, &payload);
}

void ycCheckboxSetState(ycGUIWidget_t *w, uint32_t state) { s_SetState(w, GUI_KIND_CHECKBOX, state); }

// Checking one radio button clears the others under the same parent. The listener of w is told
// first, while the old choice is still checked, and each sibling that changes then notifies its
// own listener.
void ycRadioButtonSetState(ycGUIWidget_t *w, uint32_t state)
{
    ycCheckbox_t *d = s_Data(w, GUI_KIND_RADIOBUTTON);
    if (!d || d->checked == state)
        return;
    s_SetState(w, GUI_KIND_RADIOBUTTON, state);
    ycGUIWidget_t *parent = ycGUIWidgetGetParent(w);
    // Clearing stops here, which also ends the recursion from the loop below. Clearing the checked
    // button directly can leave the group with none checked.
    if (!state || !parent)
        return;
    // Children are counted from 1. Siblings that are not radio buttons have no data of this kind
    // and return at the first test.
    for (int i = 1; i <= ycGUIWidgetGetChildCount(parent); i++) {
        ycGUIWidget_t *sibling = ycGUIWidgetGetChild(parent, i);
        if (sibling != w)
            ycRadioButtonSetState(sibling, 0);
    }
}

uint32_t ycCheckboxGetState(ycGUIWidget_t *w)
{
    ycCheckbox_t *d = s_Data(w, GUI_KIND_CHECKBOX);
    return d ? d->checked : 0;
}

uint32_t ycRadioButtonGetState(ycGUIWidget_t *w)
{
    ycCheckbox_t *d = s_Data(w, GUI_KIND_RADIOBUTTON);
    return d ? d->checked : 0;
}

static void s_Render(ycGUIWidget_t *w, ycCheckbox_t *d)
{
    const int enabled = ycGUIWidgetIsEnabled(w);
    // Hover and pressed are tested before enabled; pressed-outside falls through to the normal or
    // disabled image.
    const int slot = d->state == GUI_BUTTON_HOVER     ? GUI_CHECK_HOVER
                     : d->state == GUI_BUTTON_PRESSED ? GUI_CHECK_PRESSED
                     : enabled                        ? GUI_CHECK_NORMAL
                                                      : GUI_CHECK_DISABLED;
    ycGUIImage_t *img = d->images[slot + (d->checked ? GUI_CHECK_CHECKED : 0)];
    int x = w->x;
    if (img) {
        ycGUIImageDraw(img, w->x, ycGUIWidgetGetCenterY(w) - img->height / 2, img->width, img->height, d->alpha);
        // The same gap of 5 that s_Fit allows for.
        x += img->width + 5;
    }
    Y3DFONT *font = ycGUIGetDefaultFont();
    if (!d->label || !font)
        return;
    // Limits the label to what is left of the widget: at x 10, width 71 and a 16 wide image, the
    // text starts at 31 and has 50 to the right edge.
    ygGUISetClipRect(x, w->y, w->x + w->width - x, w->height);
    if (enabled)
        ygTextSetColor(0, 0, 0, 255);
    else
        ygTextSetColor(128, 128, 128, 255);
    ygTextShow(d->label, font, x, ycGUIWidgetGetCenterY(w) - ycButtonLineHeight() / 2);
}

static uint32_t s_Proc(ycGUIWidget_t *w, uint32_t message, void *payload)
{
    s_Family_t *f = s_FamilyOf(w);
    ycCheckbox_t *d = f ? s_Data(w, f->kind) : nullptr;
    if (!d)
        return 0;
    switch (message) {
    case GUI_MSG_MOUSE: {
        const ycGUIMouseEvent_t *m = (const ycGUIMouseEvent_t *)payload;
        if (m->button != 1)
            return 0;
        // The press changes only the look; the value changes on the release inside, so dragging
        // off before letting go leaves it alone.
        if (m->down && m->inside) {
            d->state = GUI_BUTTON_PRESSED;
        } else if (!m->down && m->inside) {
            d->state = GUI_BUTTON_HOVER;
            // A click toggles a check box but only ever turns a radio button on; clicking a
            // checked one does nothing.
            if (f == &s_check)
                ycCheckboxSetState(w, !d->checked);
            else if (!d->checked)
                ycRadioButtonSetState(w, 1);
        }
        return 1;
    }
    case GUI_MSG_HOVER: d->state = ycButtonHoverState(d->state, ((const ycGUIHoverMsg_t *)payload)->on); return 0;
    case GUI_MSG_FOCUS: {
        const ycGUIFocusMsg_t *m = (const ycGUIFocusMsg_t *)payload;
        // Only the loss of the mouse capture resets the state; other focus changes are ignored,
        // unlike in ycbutton.cpp.
        if (m->type == GUI_FOCUS_CAPTURE && !m->on)
            d->state = GUI_BUTTON_UP;
        return 0;
    }
    case GUI_MSG_HITTEST: {
        const ycGUIPointMsg_t *p = (const ycGUIPointMsg_t *)payload;
        return ycGUIWidgetContains(w, p->x, p->y);
    }
    case GUI_MSG_RENDER: s_Render(w, d); return 0;
    case GUI_MSG_DESTROY:
        free(d->label);
        free(d);
        w->data = nullptr;
        return 0;
    default: return 0;
    }
}

// Hover comes before pressed in this image order, the reverse of ycButtonCreate.
static ycGUIWidget_t *s_Create(s_Family_t *f, ycGUIWidget_t *parent, const char *name, const char *label,
                               ycGUIImage_t *N, ycGUIImage_t *H, ycGUIImage_t *P, ycGUIImage_t *C, ycGUIImage_t *CH,
                               ycGUIImage_t *CP, ycGUICallback_t listener)
{
    ycCheckbox_t *d = (ycCheckbox_t *)calloc(1, sizeof *d);
    char *copy = label ? strdup(label) : nullptr;
    if (!d || (label && !copy)) {
        free(d);
        free(copy);
        ylLogWrite(YL_ERROR, "%s: mem error", f->createName);
        return nullptr;
    }
    d->label = copy;
    d->alpha = 255;
    s_FillImages(d, f, N, H, P, C, CH, CP);
    ycGUIWidget_t *w =
        ycGUIWidgetCreate(parent ? parent : ycGUIGetLayerRoot(GUI_LAYER_CONTROLS), name, f->kind, d, s_Proc);
    // The widget never took over the data, so it is freed here; otherwise GUI_MSG_DESTROY does it.
    if (!w) {
        free(d->label);
        free(d);
        ylLogWrite(YL_ERROR, "%s: unable to create widget", f->createName);
        return nullptr;
    }
    ycGUIWidgetEnable(w, 1);
    // The listener is optional, as the value can also be read with the get-state functions.
    if (listener)
        ycGUIWidgetSetCallback(w, listener, 0);
    ycGUIWidgetAddMessages(w, GUI_MSG_HITTEST | GUI_MSG_HOVER | GUI_MSG_MOUSE | GUI_MSG_DESTROY | GUI_MSG_FOCUS |
                                  GUI_MSG_RENDER);
    // Comes last because it reads both the label and the filled image slots.
    s_Fit(w, d);
    return w;
}

ycGUIWidget_t *ycCheckboxCreate(ycGUIWidget_t *parent, const char *name, const char *label, ycGUIImage_t *normal,
                                ycGUIImage_t *hover, ycGUIImage_t *pressed, ycGUIImage_t *checked,
                                ycGUIImage_t *checkedHover, ycGUIImage_t *checkedPressed, ycGUICallback_t listener)
{
    return s_Create(&s_check, parent, name, label, normal, hover, pressed, checked, checkedHover, checkedPressed,
                    listener);
}

ycGUIWidget_t *ycRadioButtonCreate(ycGUIWidget_t *parent, const char *name, const char *label, ycGUIImage_t *normal,
                                   ycGUIImage_t *hover, ycGUIImage_t *pressed, ycGUIImage_t *checked,
                                   ycGUIImage_t *checkedHover, ycGUIImage_t *checkedPressed,
                                   ycGUICallback_t listener)
{
    return s_Create(&s_radio, parent, name, label, normal, hover, pressed, checked, checkedHover, checkedPressed,
                    listener);
}

// A null image leaves its slot as s_FillImages set it.
static void s_SetDisabled(ycGUIWidget_t *w, uint32_t kind, ycGUIImage_t *unchecked, ycGUIImage_t *checked)
{
    ycCheckbox_t *d = s_Data(w, kind);
    if (!d)
        return;
    if (unchecked)
        d->images[GUI_CHECK_DISABLED] = unchecked;
    if (checked)
        d->images[GUI_CHECK_CHECKED + GUI_CHECK_DISABLED] = checked;
}

void ycCheckboxSetDisabledImages(ycGUIWidget_t *w, ycGUIImage_t *unchecked, ycGUIImage_t *checked)
{
    s_SetDisabled(w, GUI_KIND_CHECKBOX, unchecked, checked);
}

void ycRadioButtonSetDisabledImages(ycGUIWidget_t *w, ycGUIImage_t *unchecked, ycGUIImage_t *checked)
{
    s_SetDisabled(w, GUI_KIND_RADIOBUTTON, unchecked, checked);
}

void ycRadioButtonSetLabel(ycGUIWidget_t *w, const char *label)
{
    ycCheckbox_t *d = s_Data(w, GUI_KIND_RADIOBUTTON);
    if (!d)
        return;
    // The copy is made before the old label goes, so a failed allocation leaves the button
    // unchanged.
    char *copy = label ? strdup(label) : nullptr;
    if (label && !copy)
        return;
    free(d->label);
    d->label = copy;
    const ycGUIImage_t *img = d->images[GUI_CHECK_NORMAL];
    const int lw = ycButtonLabelWidth(d->label);
    // The height is the image's alone, whatever the line height; without an image only the width
    // follows the label and the current height stays.
    if (img)
        ycGUIWidgetSetSize(w, lw + img->width + 5, img->height);
    else
        ycGUIWidgetSetSize(w, lw, ycGUIWidgetGetHeight(w));
}
