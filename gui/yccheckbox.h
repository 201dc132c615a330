// Check boxes (kind 5) and radio buttons (kind 17): a small image for each of eight states
// (unchecked and checked, each normal, hover, pressed and disabled) followed by a label. A click
// toggles a check box; a radio button selects itself and clears its sibling radio buttons. Without
// images the kinds use their built-in ones ("chkbox", "chkbox_over", ... and "radio", "radio_sel",
// ...). Each change of state notifies the listener with GUI_MSG_NOTIFY and a uint32_t payload, the
// new state.
#pragma once
#include <cstdint>

#include "gui/ycguiimage.h"
#include "gui/ycguiwidget.h"

// Image slots, in the order of ycCheckbox_t::images.
enum {
    GUI_CHECK_NORMAL = 0, GUI_CHECK_HOVER = 1, GUI_CHECK_PRESSED = 2, GUI_CHECK_DISABLED = 3,
    GUI_CHECK_CHECKED = 4   // added to the four above for the checked set
};

typedef struct {
    uint32_t checked;             // selected, for a radio button
    char *label;                  // owned or null
    ycGUIImage_t *images[8];
    uint8_t alpha;
    uint32_t state;               // the push button's interaction state
} ycCheckbox_t;

// Parent 0: the controls layer; the listener is optional. N, H, P: unchecked normal, hover and
// pressed; C, CH, CP the checked ones. Missing ones are filled in from the given ones.
ycGUIWidget_t *ycCheckboxCreate(ycGUIWidget_t *parent, const char *name, const char *label, ycGUIImage_t *normal,
                                ycGUIImage_t *hover, ycGUIImage_t *pressed, ycGUIImage_t *checked,
                                ycGUIImage_t *checkedHover, ycGUIImage_t *checkedPressed, ycGUICallback_t listener);
ycGUIWidget_t *ycRadioButtonCreate(ycGUIWidget_t *parent, const char *name, const char *label, ycGUIImage_t *normal,
                                   ycGUIImage_t *hover, ycGUIImage_t *pressed, ycGUIImage_t *checked,
                                   ycGUIImage_t *checkedHover, ycGUIImage_t *checkedPressed,
                                   ycGUICallback_t listener);
uint32_t ycCheckboxGetState(ycGUIWidget_t *widget);
uint32_t ycRadioButtonGetState(ycGUIWidget_t *widget);
// Stores and notifies only when the state changes. A radio button set nonzero then clears every
// other radio button under its parent (each notifying its own listener).
void ycCheckboxSetState(ycGUIWidget_t *widget, uint32_t state);
void ycRadioButtonSetState(ycGUIWidget_t *widget, uint32_t state);
// Each image replaced only when given.
void ycCheckboxSetDisabledImages(ycGUIWidget_t *widget, ycGUIImage_t *unchecked, ycGUIImage_t *checked);
void ycRadioButtonSetDisabledImages(ycGUIWidget_t *widget, ycGUIImage_t *unchecked, ycGUIImage_t *checked);
void ycRadioButtonSetLabel(ycGUIWidget_t *widget, const char *label);
