// Push buttons (kind 4): notify their listener once per click, on the release over the button,
// or, auto-repeating, on the press, after 0.5 s and then every 0.2 s while held over it. A button
// shows one of four images by state or, without images, a frame of the built-in "button_" images
// (pressed: "button_down_") with a centred label in the GUI default font.
//
// The interaction state machine is shared with check boxes and radio buttons: 0 up, 1 pressed
// with the pointer inside, 2 hovered, 3 pressed with the pointer outside.
//
// Call pattern: b = ycButtonCreate (0, "ok", "OK", 0, 0, 0, listener); the listener hears
// GUI_MSG_NOTIFY with a ycGUIMouseEvent_t payload (x, y -1 for a repeat).
#pragma once
#include <cstdint>

#include "gui/ycguiimage.h"
#include "gui/ycguiwidget.h"

enum { GUI_BUTTON_UP = 0, GUI_BUTTON_PRESSED = 1, GUI_BUTTON_HOVER = 2, GUI_BUTTON_PRESSED_OUTSIDE = 3 };

typedef struct {
    char *label;                  // owned or null
    ycGUIImage_t *normal, *pressed, *hover, *disabled;
    uint32_t state;
    uint32_t button;              // of the current press
    uint32_t anyButton;           // answer every mouse button, else only the left (1)
    uint32_t autoRepeat;
    double countdown;             // seconds to the next repeat
    uint8_t alpha;                // of image drawing
} ycButton_t;

// Parent 0: the controls layer. The listener is required. Missing images are filled in from the
// given ones; without a normal image the button is sized to its label and framed.
ycGUIWidget_t *ycButtonCreate(ycGUIWidget_t *parent, const char *name, const char *label, ycGUIImage_t *normal,
                              ycGUIImage_t *pressed, ycGUIImage_t *hover, ycGUICallback_t listener);
// Null removes the label; a button without a normal image is resized to it.
void ycButtonSetLabel(ycGUIWidget_t *widget, const char *label);
ycGUIImage_t *ycButtonGetImage(ycGUIWidget_t *widget);
// Needs a normal image; the disabled image becomes the normal one and the size the image's.
void ycButtonSetImages(ycGUIWidget_t *widget, ycGUIImage_t *normal, ycGUIImage_t *pressed, ycGUIImage_t *hover);
// Forgets every image (the button draws none and keeps its size): before its images are freed.
void ycButtonClearImages(ycGUIWidget_t *widget);
void ycButtonSetDisabledImage(ycGUIWidget_t *widget, ycGUIImage_t *image);
// On: the listener hears a copy of every hover message (an enter on each move over the button).
void ycButtonSetHoverNotify(ycGUIWidget_t *widget, int on);
void ycButtonSetAnyButton(ycGUIWidget_t *widget, int on);
void ycButtonSetAutoRepeat(ycGUIWidget_t *widget, int on);
void ycButtonRender(ycGUIWidget_t *widget);

// The state after a hover enter (on 1) or leave (on 0) in the shared state machine.
uint32_t ycButtonHoverState(uint32_t state, uint32_t on);
// Width of the label in the GUI default font (0 for null) and the font's line height.
int ycButtonLabelWidth(const char *label);
int ycButtonLineHeight(void);
