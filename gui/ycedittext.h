// Edit fields and combo boxes: the multi-line field (kind 21, a wrapped text with a scroll bar),
// the one-line field (kind 22, a single scrolling line, optionally masked as a password) and the
// combo box (a one-line field with a drop button and a drop-down button list).
//
// All three share the "text_*" frame ("text_dis_*" when disabled), an optional prompt line above
// the field, a blinking caret, selection by pointer and by Shift with the arrows, and one shared
// Cut / Copy / Paste popup on the right button. The manager's ycGUICut, ycGUICopy and ycGUIPaste
// reach the focused field through the operations below. Caret and anchor are byte offsets into the
// text, so a field without a limit may grow its text freely.
//
// Notifications (GUI_MSG_NOTIFY): a one-line field made with a listener empties itself on Enter
// and sends ycEditTextEvent_t {text}; a combo sends ycComboEvent_t {index, text} when an item is
// picked (index 0 when Enter is pressed on typed text), message GUI_COMBO_DROP before its list
// drops, GUI_COMBO_BLUR with {text} when it loses the key focus and GUI_COMBO_FOCUS when it gains
// it. Multi-line fields send nothing; Enter without a listener goes on to the parent (a dialog's OK).
//
// Call pattern: f = ycEditTextCreate (dialog, "name", "initial", 200, 1, 32, 0, 0);
// ... ycEditTextGetText (f). c = ycComboCreate (0, "url", 300, 255, 1, listener);
// ycListboxAdd (ycComboGetListbox (c), "item").
//
// Main thread only.
#pragma once
#include <cstdint>

#include "gui/ycguiimage.h"
#include "gui/ycguiwidget.h"
#include "gui/ycscroll.h"
#include "gui/yctextblock.h"
#include "engine/y3dfont.h"

enum { GUI_COMBO_DROP = 1, GUI_COMBO_BLUR = 2, GUI_COMBO_FOCUS = 4 };

// Kind data of a multi-line field.
typedef struct {
    ycTextBlock_t *block;     // its limit is the field's; 0 = unlimited
    ycScrollInfo_t *scroll;   // rows = wrapped lines
    int32_t caret;            // offset of the insertion point
    int32_t anchor;           // other end of the selection, -1 = none
    int32_t caretX;           // pixel column kept while moving up and down, -1 = from the caret
    double blink;             // seconds in [0, 1); the caret shows below 0.5
    int32_t drag;             // 0 none, 2 selecting, 3 past the top, 4 past the bottom
    double dragTimer;
    uint32_t menuOpen;
    uint8_t colour[4];
    char *prompt;
} ycEditText_t;

// Kind data of a one-line field or combo box.
typedef struct {
    char *buffer;             // limit + 1 bytes
    uint32_t limit;
    Y3DFONT *font;
    int32_t caret, anchor;    // offsets as above
    int32_t scrollX;          // pixels scrolled off the left
    uint32_t password;
    double blink;
    int32_t drag;             // 0 none, 2 selecting, 3 past the left end, 4 past the right end
    double dragTimer;
    uint32_t frame;
    uint32_t notify;
    uint32_t menuOpen;
    uint8_t colour[4];
    char *prompt;
    uint32_t combo;
    ycGUIWidget_t *dropButton, *dropList;
    uint32_t editable;
    uint32_t keyHeld;         // a combo that told its owner it has the keyboard and not yet that it lost it
} ycEditTextOne_t;

typedef struct {
    const char *text;         // valid during the call
} ycEditTextEvent_t;

typedef struct {
    int32_t index;            // list item, 0 for typed text
    const char *text;
} ycComboEvent_t;

// lines 1 makes a one-line field. Without a parent the field goes into the controls layer. Limit 0
// makes a multi-line field unlimited; a one-line field needs a limit.
ycGUIWidget_t *ycEditTextCreate(ycGUIWidget_t *parent, const char *name, const char *text, int width, int lines,
                                uint32_t limit, int password, ycGUICallback_t listener);
ycGUIWidget_t *ycEditTextOneCreate(ycGUIWidget_t *parent, const char *name, const char *text, int width,
                                   uint32_t limit, int password, ycGUICallback_t listener);
// Limit 0 makes a read-only combo (256 characters, grown for longer picked texts).
ycGUIWidget_t *ycComboCreate(ycGUIWidget_t *parent, const char *name, int width, uint32_t limit, int notify,
                             ycGUICallback_t listener);

const char *ycEditTextGetText(ycGUIWidget_t *widget);
const char *ycComboGetText(ycGUIWidget_t *widget);
// Caret at the end, the whole text selected; null empties the field.
void ycEditTextSetText(ycGUIWidget_t *widget, const char *text);
void ycComboSetText(ycGUIWidget_t *widget, const char *text);
// A line above the field; adding one makes the widget a line taller, null removes it again.
void ycEditTextSetPrompt(ycGUIWidget_t *widget, const char *text);
void ycComboSetPrompt(ycGUIWidget_t *widget, const char *text);
ycGUIWidget_t *ycComboGetListbox(ycGUIWidget_t *combo);

// The shared "text_*" frame (disabled: "text_dis_*"), loaded on first use; 0 while missing.
ycGUIImageGroup_t *ycEditTextFrameGroup(int disabled);

// Clipboard operations on the selection. A password field copies one "*" per character and does
// not cut.
void ycEditTextCut(ycGUIWidget_t *widget);
void ycEditTextCopy(ycGUIWidget_t *widget);
void ycEditTextPaste(ycGUIWidget_t *widget);

