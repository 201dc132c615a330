// Panels: native modeless windows made of child controls placed in pixels (texts, a one-line
// edit, a read-only text view with coloured ranges, a list of rows with icons and a selection
// strip), with popup menus read from the resource folder and modal prompts. For the chat and
// friends windows; the program's logic stays in its own models and fills the controls. GTK
// backend only: on the test double plPanelCreate answers 0 and the callers run without a window.
// Main thread only.
#pragma once
#include <cstdint>

#include "platform/window/plwindow.h"

typedef uintptr_t plPanel_t;

// What the user did, reported to the panel's event function.
enum {
    PL_PANEL_CLOSE = 1,     // close box or Escape
    PL_PANEL_SUBMIT,        // Enter released in the edit (control)
    PL_PANEL_CHAR,          // a character is about to be typed into the edit: a = the character;
                            // answer 0 to refuse it
    PL_PANEL_LIST_CLICK,    // a = row (-1 outside every row), b = PL_BUTTON_* | 0x100 for a double click
    PL_PANEL_RIGHT_CLICK,   // on the panel itself: a = x, b = y (client pixels)
    PL_PANEL_TEXT_MENU,     // right click in the text view (control) while text is selected
    PL_PANEL_SIZED,         // moved or sized by the user: a = client width, b = height
    PL_PANEL_SELECTION,     // the list's selection changed by the user: a = row, b = 1 selected
    PL_PANEL_BUTTON,        // a picture button (control) clicked: pressed and released inside, enabled
    PL_PANEL_LIST_KEY       // a key released in the list (it has the focus after a click): a = PL_KEY_DELETE
};
typedef int (*plPanelEvent_t)(void *user, int control, int event, int a, int b);

// A hidden panel with the caption and the client size, kept above the owner (0: none). 0 when
// the layer runs on the double or the toolkit refuses.
plPanel_t plPanelCreate(const char *title, int width, int height, plWindow_t owner, plPanelEvent_t event,
                        void *user);
void plPanelDestroy(plPanel_t panel);
int plPanelIsPanel(plPanel_t panel);

// Controls by id: a text (black or white), the edit (at most maxChars characters), the text view
// and the list of rows (each rowHeight pixels, several may be selected). 1, or 0 for a bad id.
int plPanelAddText(plPanel_t panel, int id, uint32_t rgb);
int plPanelAddEdit(plPanel_t panel, int id, int maxChars);
int plPanelAddTextView(plPanel_t panel, int id, uint32_t backgroundRgb);
int plPanelAddList(plPanel_t panel, int id, int rowHeight, uint32_t backgroundRgb);
// A list's vertical scroll bar, shown always (the default) or never, for a list whose rows always
// fit (a one-row line): 1, or 0 without such a list.
int plPanelListScrollBar(plPanel_t panel, int id, int shown);
void plPanelPlaceControl(plPanel_t panel, int id, int x, int y, int width, int height);
// Where a control is drawn within the panel's client area, as the toolkit laid it out: 1, or 0
// when there is no such control or it is not laid out yet.
int plPanelControlRect(plPanel_t panel, int id, int *x, int *y, int *width, int *height);
// Gives a control the keyboard focus within its panel.
void plPanelFocus(plPanel_t panel, int id);
// A picture button: images of the resource folder's "art" folder for its normal, hot (pointer
// over it, enabled), pressed (hot with the left button down) and disabled looks (a null disabled
// image shows the normal one), and its tool tip. 1, or 0 for a bad id.
int plPanelAddPictureButton(plPanel_t panel, int id, const char *const images[4], const char *tip);
// A push button with its text; a click reports PL_PANEL_BUTTON. 1, or 0 for a bad id.
int plPanelAddButton(plPanel_t panel, int id, const char *text);
// Enables or greys a picture or push button.
void plPanelEnableButton(plPanel_t panel, int id, int enabled);
// The look the button shows: 0 normal, 1 hot, 2 pressed, 3 disabled; -1 when there is no button.
int plPanelButtonLook(plPanel_t panel, int id);
// A progress bar from 0 to max (a max of 0 or less shows it empty). 1, or 0 for a bad id.
int plPanelAddProgress(plPanel_t panel, int id);
void plPanelSetProgress(plPanel_t panel, int id, double value, double max);
// The bar's filled fraction 0 to 1, or -1 when there is no bar.
double plPanelProgressFraction(plPanel_t panel, int id);
// Its tool tip ("" when none).
int plPanelButtonTip(plPanel_t panel, int id, char *buf, int size);

// Texts of a text or the edit (the edit's is read back with plPanelGetText, up to size - 1 bytes).
void plPanelSetText(plPanel_t panel, int id, const char *text);
int plPanelGetText(plPanel_t panel, int id, char *buf, int size);
// The text view's whole text with its colour ranges, shown as plain text; scrolled to the end.
typedef struct {
    int start, length;   // bytes
    uint32_t rgb;
} plTextRange_t;
void plPanelSetRichText(plPanel_t panel, int id, const char *text, const plTextRange_t *ranges, int count);
// The selected text of the text view (empty when none), and the colour at a byte offset (0 and
// -1 when there is no text there).
int plPanelGetSelectedText(plPanel_t panel, int id, char *buf, int size);
int plPanelColourAt(plPanel_t panel, int id, int offset, uint32_t *rgb);

// The list's rows: name, its colour, the selection strip and up to PL_LIST_ICONS icons drawn from
// the right edge leftwards, 17 pixels apart (image files of the resource folder's "art" folder,
// null for none; a null ends them).
#define PL_LIST_ICONS 8
typedef struct {
    const char *text;
    uint32_t rgb;
    int selected;
    const char *icon;                       // left icon
    const char *rightIcons[PL_LIST_ICONS];  // first at the right edge, each next left of the one before
} plListRow_t;
void plPanelSetRows(plPanel_t panel, int id, const plListRow_t *rows, int count, const char *selectionStrip);
int plPanelRowCount(plPanel_t panel, int id);

// Shows without taking the focus (1) or hides (0); 1 when shown.
void plPanelShow(plPanel_t panel, int show);
int plPanelVisible(plPanel_t panel);
void plPanelSetTitle(plPanel_t panel, const char *title);
void plPanelSetMinSize(plPanel_t panel, int width, int height);
// The panel's rectangle on the screen (outer corner, client size): 1, or 0 when it is not a panel.
int plPanelGetRect(plPanel_t panel, int *left, int *top, int *right, int *bottom);
void plPanelPlace(plPanel_t panel, int left, int top, int right, int bottom);
void plPanelBeep(void);
void plPanelCopyText(const char *text);

// A popup menu read from "menus/<number>.txt" of the resource folder (a line "<command> <text>",
// "-" a separator) at the pointer; state(command, text, textSize) gives its enable bit 1 and check
// bit 2 and may rewrite the text. Runs until the menu closes: the chosen command, or 0.
typedef int (*plMenuState_t)(void *user, int command, char *text, int textSize);
int plPopupMenu(plPanel_t panel, int number, plMenuState_t state, void *user);

// A modal prompt over the owner panel (0: none): caption, prompt text and an edit. On OK the
// check function sees the text and answers 1 to close or 0 to keep the prompt open. 1 when closed
// with OK, 0 with Cancel.
typedef int (*plPromptCheck_t)(void *user, const char *text);
int plPrompt(plPanel_t owner, const char *caption, const char *prompt, int maxChars, plPromptCheck_t check, void *user);

// For tests: types text into the edit as the user would (each character through PL_PANEL_CHAR),
// releases Enter in it, clicks a list row; moves over and clicks a picture button.
void plPanelScriptType(plPanel_t panel, int id, const char *text);
void plPanelScriptEnter(plPanel_t panel, int id);
void plPanelScriptListClick(plPanel_t panel, int id, int row, unsigned button);
// For tests: presses and releases a key (PL_KEY_DELETE) in a list as the toolkit reports it.
void plPanelScriptListKey(plPanel_t panel, int id, int key);
// For tests: the pointer enters (1) or leaves (0) a picture button, or the left button goes down
// (2) or up (3) on it, as the toolkit reports them.
void plPanelScriptButton(plPanel_t panel, int id, int action);
// For tests: draws the panel's client area as it shows now into argb (packed rows of opaque ARGB
// words, at most maxPixels). 1 with the size in *width and *height; 0 before it is laid out or when
// it does not fit.
int plPanelRender(plPanel_t panel, uint32_t *argb, int maxPixels, int *width, int *height);
// For tests: clicks a push button as the user would (nothing when it is grey).
void plPanelScriptClick(plPanel_t panel, int id);
// For tests: the ids of the panel's controls in ascending order (up to max of them) and their
// number; and whether a control needs no more room than it was placed in, so that its text shows
// whole (1), needs more (0: a text wider or taller than its place), or does not exist (-1).
int plPanelControlIds(plPanel_t panel, int *ids, int max);
int plPanelControlFits(plPanel_t panel, int id);

// For tests: a function that takes the user's place in each modal prompt and options dialog once it
// is laid out on the screen. `dialog` stands for it as a panel while the function runs (its
// controls answer plPanelControlIds, plPanelControlRect, plPanelControlFits and plPanelScriptClick:
// the prompt's text PL_MODAL_TEXT and edit PL_MODAL_EDIT, which also takes plPanelGetText,
// plPanelScriptType and plPanelScriptEnter; the options' group title PL_MODAL_GROUP, radio buttons
// PL_MODAL_RADIO and PL_MODAL_RADIO + 1, check boxes PL_MODAL_CHECK and PL_MODAL_CHECK + 1 and push
// button PL_MODAL_PUSH; OK and Cancel of both). Its answer closes the dialog: 1 as OK, 0 as Cancel,
// unless the dialog answered itself to what the function did (Enter in the prompt's edit). Null:
// the user answers.
enum {
    PL_MODAL_TEXT = 1,
    PL_MODAL_EDIT,
    PL_MODAL_GROUP,
    PL_MODAL_RADIO,
    PL_MODAL_CHECK = PL_MODAL_RADIO + 2,
    PL_MODAL_PUSH = PL_MODAL_CHECK + 2,
    PL_MODAL_OK,
    PL_MODAL_CANCEL
};
typedef int (*plModalScript_t)(void *user, plPanel_t dialog, const char *caption);
void plPanelScriptModal(plModalScript_t script, void *user);

// A modal dialog over the owner panel with two radio buttons in a titled group, two check boxes
// and a push button, OK and Cancel. changed() runs after every change the user makes (pressed is
// 1 when the push button was the change) and may change the state, which the dialog then shows.
// 1 when closed with OK (the state as it stands), 0 with Cancel.
typedef struct {
    const char *caption, *group, *radio[2], *check[2], *button;
} plOptionsSpec_t;
typedef struct {
    int radio;                 // 0 or 1
    int checked[2], checkEnabled[2];
    int buttonEnabled;
} plOptionsState_t;
typedef void (*plOptionsChanged_t)(void *user, plOptionsState_t *state, int pressed);
int plOptionsDialog(plPanel_t owner, const plOptionsSpec_t *spec, plOptionsState_t *state, plOptionsChanged_t changed,
                    void *user);
