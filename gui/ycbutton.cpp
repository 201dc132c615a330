// Push buttons.
#include "gui/ycbutton.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/y3dfont.h"
#include "gui/ycgui.h"
#include "runtime/ylog.h"

// The built-in frames, loaded on the first creation while the GUI runs.
static struct {
    uint32_t loaded;
    ycGUIImageGroup_t *up, *down;
    // Space that s_FitToLabel adds around the label.
    int marginX, marginY;
} s_skin;

// Runs when the GUI is destroyed; clearing the flag along with the pointers makes the next button
// load the frames afresh.
static void s_ReleaseSkin(void)
{
    ycGUIImageGroupFree(s_skin.up);
    ycGUIImageGroupFree(s_skin.down);
    s_skin = {};
}

static void s_LoadSkin(void)
{
    if (s_skin.loaded)
        return;
    s_skin.loaded = 1;
    ycGUIAtDestroy(s_ReleaseSkin);
    s_skin.up = ycGUIImageGroupLoad("button_");
    s_skin.down = ycGUIImageGroupLoad("button_down_");
    // Borders of 6 and 6 give a horizontal margin of 22. Without the frame 10 remains across and 0
    // down.
    s_skin.marginX = 10 + (s_skin.up ? s_skin.up->borderLeft + s_skin.up->borderRight : 0);
    s_skin.marginY = s_skin.up ? s_skin.up->borderTop + s_skin.up->borderBottom : 0;
}

// Entering turns up into hovered and pressed-outside back into pressed; leaving does the reverse.
// A held press therefore survives the pointer leaving and coming back, and a state with no rule is
// returned unchanged.
uint32_t ycButtonHoverState(uint32_t state, uint32_t on)
{
    if (on)
        return state == GUI_BUTTON_UP                ? (uint32_t)GUI_BUTTON_HOVER
               : state == GUI_BUTTON_PRESSED_OUTSIDE ? (uint32_t)GUI_BUTTON_PRESSED
                                                     : state;
    return state == GUI_BUTTON_HOVER     ? (uint32_t)GUI_BUTTON_UP
           : state == GUI_BUTTON_PRESSED ? (uint32_t)GUI_BUTTON_PRESSED_OUTSIDE
                                         : state;
}

int ycButtonLabelWidth(const char *label)
{
    return label && ycGUIGetDefaultFont() ? ygTextGetWidth(label, ycGUIGetDefaultFont()) : 0;
}

int ycButtonLineHeight(void) { return ycGUIGetDefaultFont() ? ygFontGetHeight(ycGUIGetDefaultFont()) : 0; }

static ycButton_t *s_Data(ycGUIWidget_t *w) { return (ycButton_t *)ycGUIWidgetGetData(w, GUI_KIND_BUTTON); }

// A missing pressed or hover image borrows the other one, and if both are missing they take the
// normal one. The disabled image is reset to normal each time, so ycButtonSetDisabledImage has to
// be called after this.
static void s_SetImages(ycButton_t *b, ycGUIImage_t *normal, ycGUIImage_t *pressed, ycGUIImage_t *hover)
{
    if (pressed && !hover)
        hover = pressed;
    else if (hover && !pressed)
        pressed = hover;
    else if (!pressed && !hover)
        pressed = hover = normal;
    b->normal = normal;
    b->pressed = pressed;
    b->hover = hover;
    b->disabled = normal;
}

// A label 40 wide with a margin of 22 makes the button 63 wide. The skin must be loaded first,
// since the margins come from it.
static void s_FitToLabel(ycGUIWidget_t *w, ycButton_t *b)
{
    ycGUIWidgetSetSize(w, ycButtonLabelWidth(b->label) + s_skin.marginX + 1, ycButtonLineHeight() + s_skin.marginY + 1);
}

static uint32_t s_Proc(ycGUIWidget_t *w, uint32_t message, void *payload)
{
    ycButton_t *b = s_Data(w);
    if (!b)
        return 0;
    switch (message) {
    case GUI_MSG_MOUSE: {
        const ycGUIMouseEvent_t *m = (const ycGUIMouseEvent_t *)payload;
        if (!b->anyButton && m->button != 1)
            return 0;
        if (m->down && m->inside) {
            b->state = GUI_BUTTON_PRESSED;
            b->button = m->button;
            // An auto-repeating button notifies on the press and starts the longer first delay.
            // The listener gets a copy of the event, not the payload itself.
            if (b->autoRepeat) {
                b->countdown = 0.5;
                ycGUIMouseEvent_t press = *m;
                ycGUIWidgetNotify(w, GUI_MSG_NOTIFY, &press);
            }
        } else if (!m->down && m->inside) {
            b->state = GUI_BUTTON_HOVER;
            // An auto-repeating button has already notified on the press, so its release stays
            // silent.
            if (!b->autoRepeat) {
                ycGUIMouseEvent_t release = {0, 1, m->button, m->x, m->y};
                ycGUIWidgetNotify(w, GUI_MSG_NOTIFY, &release);
            }
        }
        return 1;
    }
    case GUI_MSG_HOVER: {
        const uint32_t before = b->state;
        b->state = ycButtonHoverState(b->state, ((const ycGUIHoverMsg_t *)payload)->on);
        // Coming back with the button still held clears the countdown, so the next tick repeats at
        // once instead of waiting out the rest.
        if (before == GUI_BUTTON_PRESSED_OUTSIDE && b->state == GUI_BUTTON_PRESSED)
            b->countdown = 0;
        return 0;
    }
    case GUI_MSG_FOCUS:
        // Any loss of focus cancels a press, wherever the pointer is; a merely hovered button
        // keeps its state.
        if (!((const ycGUIFocusMsg_t *)payload)->on &&
            (b->state == GUI_BUTTON_PRESSED || b->state == GUI_BUTTON_PRESSED_OUTSIDE))
            b->state = GUI_BUTTON_UP;
        return 0;
    case GUI_MSG_TICK:
        // The countdown runs only while the pointer is inside; in the pressed-outside state it
        // stands still.
        if (b->state == GUI_BUTTON_PRESSED) {
            b->countdown -= *(const double *)payload;
            if (b->countdown <= 0) {
                ycGUIMouseEvent_t repeat = {1, 1, b->button, -1, -1};
                // Restarted at 0.2 whatever the overshoot, so one long tick gives one repeat, not
                // several. It is set before the notification, and b is not read after the listener
                // has run.
                b->countdown = 0.2;
                ycGUIWidgetNotify(w, GUI_MSG_NOTIFY, &repeat);
            }
        }
        return 0;
    case GUI_MSG_HITTEST: {
        const ycGUIPointMsg_t *p = (const ycGUIPointMsg_t *)payload;
        return ycGUIWidgetContains(w, p->x, p->y);
    }
    case GUI_MSG_RENDER: ycButtonRender(w); return 0;
    // The label and the data are the button's own; the images are not, and are left to whoever
    // supplied them.
    case GUI_MSG_DESTROY:
        free(b->label);
        free(b);
        w->data = nullptr;
        return 0;
    default: return 0;
    }
}

ycGUIWidget_t *ycButtonCreate(ycGUIWidget_t *parent, const char *name, const char *label, ycGUIImage_t *normal,
                              ycGUIImage_t *pressed, ycGUIImage_t *hover, ycGUICallback_t listener)
{
    if (!listener) {
        ylLogWrite(YL_ERROR, "ycButtonCreate: bad parameter");
        return nullptr;
    }
    // Must come before s_FitToLabel, which reads the margins.
    s_LoadSkin();
    ycButton_t *b = (ycButton_t *)calloc(1, sizeof *b);
    char *copy = label ? strdup(label) : nullptr;
    // A null copy counts as a failure only if a label was given. Either pointer may be null here,
    // which free accepts.
    if (!b || (label && !copy)) {
        free(b);
        free(copy);
        ylLogWrite(YL_ERROR, "ycButtonCreate: mem error");
        return nullptr;
    }
    b->label = copy;
    b->alpha = 255;
    s_SetImages(b, normal, pressed, hover);
    ycGUIWidget_t *w = ycGUIWidgetCreate(parent ? parent : ycGUIGetLayerRoot(GUI_LAYER_CONTROLS), name,
                                         GUI_KIND_BUTTON, b, s_Proc);
    // Without a widget no destroy message will come, so label and data are freed by hand.
    if (!w) {
        free(b->label);
        free(b);
        ylLogWrite(YL_ERROR, "ycButtonCreate: unable to create widget");
        return nullptr;
    }
    ycGUIWidgetEnable(w, 1);
    ycGUIWidgetSetCallback(w, listener, 0);
    // GUI_MSG_TICK is left out here; ycButtonSetAutoRepeat adds it when it is needed.
    ycGUIWidgetAddMessages(w, GUI_MSG_HITTEST | GUI_MSG_HOVER | GUI_MSG_MOUSE | GUI_MSG_DESTROY | GUI_MSG_FOCUS |
                                  GUI_MSG_RENDER);
    if (normal)
        ycGUIWidgetSetSize(w, normal->width, normal->height);
    else
        s_FitToLabel(w, b);
    return w;
}

void ycButtonSetLabel(ycGUIWidget_t *w, const char *label)
{
    ycButton_t *b = s_Data(w);
    if (!b)
        return;
    // Copied before the old label is freed, so a failed allocation keeps the old text and the
    // caller may even pass the current label.
    char *copy = label ? strdup(label) : nullptr;
    if (label && !copy)
        return;
    free(b->label);
    b->label = copy;
    // With a normal image the size belongs to the image, and a new label does not change it.
    if (!b->normal)
        s_FitToLabel(w, b);
}

ycGUIImage_t *ycButtonGetImage(ycGUIWidget_t *w)
{
    ycButton_t *b = s_Data(w);
    return b ? b->normal : nullptr;
}

void ycButtonSetImages(ycGUIWidget_t *w, ycGUIImage_t *normal, ycGUIImage_t *pressed, ycGUIImage_t *hover)
{
    ycButton_t *b = s_Data(w);
    if (!b || !normal)
        return;
    s_SetImages(b, normal, pressed, hover);
    ycGUIWidgetSetSize(w, normal->width, normal->height);
}

// With normal null, a later ycButtonSetLabel sizes the button to its label again.
void ycButtonClearImages(ycGUIWidget_t *w)
{
    if (ycButton_t *b = s_Data(w))
        b->normal = b->pressed = b->hover = b->disabled = nullptr;
}

void ycButtonSetDisabledImage(ycGUIWidget_t *w, ycGUIImage_t *image)
{
    if (ycButton_t *b = s_Data(w))
        b->disabled = image;
}

void ycButtonSetHoverNotify(ycGUIWidget_t *w, int on)
{
    if (!s_Data(w))
        return;
    if (on) {
        ycGUIWidgetSetHoverRepeat(w, (uint16_t)(w->hoverRepeat | 1));
        ycGUIWidgetAddCallbackMask(w, GUI_MSG_HOVER);
    } else {
        ycGUIWidgetSetHoverRepeat(w, 0);
    }
}

void ycButtonSetAnyButton(ycGUIWidget_t *w, int on)
{
    if (ycButton_t *b = s_Data(w))
        b->anyButton = on ? 1 : 0;
}

void ycButtonSetAutoRepeat(ycGUIWidget_t *w, int on)
{
    ycButton_t *b = s_Data(w);
    if (!b)
        return;
    // The tick subscription follows the flag, so a button that does not repeat is not sent ticks
    // and its countdown never runs.
    b->autoRepeat = on ? 1 : 0;
    if (on)
        ycGUIWidgetAddMessages(w, GUI_MSG_TICK);
    else
        ycGUIWidgetRemoveMessages(w, GUI_MSG_TICK);
}

void ycButtonRender(ycGUIWidget_t *w)
{
    ycButton_t *b = s_Data(w);
    if (!b) {
        ylLogWrite(YL_ERROR, "ycButtonRender: no button");
        return;
    }
    const int enabled = ycGUIWidgetIsEnabled(w);
    // Disabled wins over every interaction state. Pressed-outside has no image of its own and
    // shows the normal one.
    ycGUIImage_t *image = !enabled                         ? b->disabled
                          : b->state == GUI_BUTTON_PRESSED ? b->pressed
                          : b->state == GUI_BUTTON_HOVER   ? b->hover
                                                           : b->normal;
    if (image)
        ycGUIImageDraw(image, w->x, w->y, w->width, w->height, b->alpha);
    else
        ycGUIImageGroupDraw(b->state == GUI_BUTTON_PRESSED ? s_skin.down : s_skin.up, w->x, w->y, w->width, w->height,
                            255);
    Y3DFONT *font = ycGUIGetDefaultFont();
    if (!b->label || !font)
        return;
    // Halves are rounded up: a label 41 wide has hw 21 and, with the centre at 100, starts at 79.
    const int hw = (ycButtonLabelWidth(b->label) + 1) / 2, hh = (ycButtonLineHeight() + 1) / 2;
    const int cx = ycGUIWidgetGetCenterX(w), cy = ycGUIWidgetGetCenterY(w);
    // The pressed label moves one pixel right and down, which makes the button look pushed in.
    if (b->state == GUI_BUTTON_PRESSED) {
        ygTextSetColor(0, 0, 0, 255);
        ygTextShow(b->label, font, cx + 1 - hw, cy + 1 - hh);
    } else if (enabled) {
        ygTextSetColor(0, 0, 0, 255);
        ygTextShow(b->label, font, cx - hw, cy - hh);
    } else {
        // White first, one pixel right and down, then grey on top: the order gives the disabled
        // label its engraved look.
        ygTextSetColor(255, 255, 255, 255);
        ygTextShow(b->label, font, cx + 1 - hw, cy + 1 - hh);
        ygTextSetColor(128, 128, 128, 255);
        ygTextShow(b->label, font, cx - hw, cy - hh);
    }
}
