// Dialogs (kind 10) and dialog buttons (kind 11): the toolkit's window. A dialog is a nine-piece
// frame ("dlog_*" with a title bar, or "minidlog_*" for one without a title, modal or not)
// around content widgets that its owner places inside it, with a row of buttons at the bottom:
// OK (id 255, bottom-right), Cancel (254, bottom-left or right of the info button), custom buttons
// (1..n, leftwards from OK), an info button that unfolds a help text, and a close button (253) in
// the top-right corner. Dialogs live in the dialogs layer, modal ones in the modal layer.
//
// Pressing a button hides the dialog, then notifies its listener (GUI_MSG_NOTIFY) with a
// ycDialogEvent_t; Enter presses an enabled OK and Escape an enabled Cancel (or, without one, the
// button set with ycDialogSetEscape). The dialog lays
// itself out each time it is shown: the bounds of its content, widened symmetrically for a long
// title or button row, the button row below, the frame around all. Dragging the frame or title
// moves it; where it was dropped it stays when the screen is resized.
//
// Call pattern: d = ycDialogCreate (0, "login", "Log in", 1, listener); add content with d as the
// parent and placements inside it; ycDialogAddOK (d, 0); ycDialogAddCancel (d, 0);
// ycGUIWidgetShow (d, 1).
//
// Main thread only.
#pragma once
#include <cstdint>

#include "gui/ycguiwidget.h"
#include "runtime/yptrarray.h"

enum { GUI_DIALOG_OK = 255, GUI_DIALOG_CANCEL = 254, GUI_DIALOG_CLOSE = 253 };
enum { GUI_DIALOG_BUTTON_CUSTOM = 0, GUI_DIALOG_BUTTON_CANCEL = 1, GUI_DIALOG_BUTTON_OK = 2 };

typedef struct {
    char *title;                      // owned, or null
    uint32_t modal;
    ycGUIWidget_t *infoButton;        // check box, hidden while there is no info text
    ycGUIWidget_t *infoText;          // tooltip widget, or null
    ycGUIWidget_t *okButton, *cancelButton, *closeButton;
    ptrArray_t *customButtons;        // ids 1..n in order
    uint32_t dragging;
    int32_t dragDX, dragDY;           // pointer minus top-left at the start of a drag
    uint32_t escapeId;                // the button Escape presses when there is no Cancel (0: none)
} ycDialog_t;

typedef struct {
    char *label;                      // owned
    uint32_t style;                   // GUI_DIALOG_BUTTON_*
    uint32_t state;                   // 0 normal, 1 pressed, 2 hovered, 3 pressed with the pointer outside
} ycDialogButton_t;

typedef struct {
    uint32_t id;                      // 255 OK, 254 Cancel, 253 close, 1..n custom
    const char *label;                // null for the close button
} ycDialogEvent_t;

// Hidden, in the modal layer when modal, else the dialogs layer (parent is not used).
ycGUIWidget_t *ycDialogCreate(ycGUIWidget_t *parent, const char *name, const char *title, int modal,
                              ycGUICallback_t listener);
// A modal dialog holding a static text 300 wide, 50 to 400 high (Large: 400 wide, 75 to 400);
// the text widget goes to outText when given.
ycGUIWidget_t *ycDialogCreateText(const char *text, const char *title, ycGUIWidget_t **outText,
                                  ycGUICallback_t listener);
ycGUIWidget_t *ycDialogCreateTextLarge(const char *text, const char *title, ycGUIWidget_t **outText,
                                       ycGUICallback_t listener);
// The pixels the dialog's frame, drawn at its rectangle, fills with opaque pixels of its own
// (ycGUIImageGroupCoveredRect of its frame); 0 when none, or for a widget not drawn as a dialog.
int ycDialogCoveredRect(ycGUIWidget_t *dialog, int rect[4]);
void ycDialogSetTitle(ycGUIWidget_t *dialog, const char *title);
// A text shows the info button and moves Cancel beside it; null removes both again.
void ycDialogSetInfo(ycGUIWidget_t *dialog, const char *text);
// Each gives the new button's id, or 0 when it exists already or cannot be made.
int ycDialogAddOK(ycGUIWidget_t *dialog, const char *label);
int ycDialogAddCancel(ycGUIWidget_t *dialog, const char *label);
int ycDialogAddButton(ycGUIWidget_t *dialog, const char *label);
int ycDialogAddClose(ycGUIWidget_t *dialog);
ycGUIWidget_t *ycDialogGetButton(ycGUIWidget_t *dialog, uint32_t id);
// 255 or 254 when OK's or Cancel's label matches (case ignored), else the custom id, else 0.
uint32_t ycDialogFindButton(ycGUIWidget_t *dialog, const char *label);
void ycDialogEnableButton(ycGUIWidget_t *dialog, uint32_t id, int on);
// Presses an enabled button as a click would.
void ycDialogClickButton(ycGUIWidget_t *dialog, uint32_t id);
// The button Escape presses in a dialog without Cancel (one whose only way out is its OK, which
// loses nothing); 0: Escape does nothing there.
void ycDialogSetEscape(ycGUIWidget_t *dialog, uint32_t id);
// The shared alert: a modal dialog with OK. While it is shown a further alert is dropped (and
// its text logged).
void ycDialogAlert(const char *text, const char *title, ycGUICallback_t listener);

ycGUIWidget_t *ycDialogButtonCreate(ycGUIWidget_t *dialog, const char *label, uint32_t style);
