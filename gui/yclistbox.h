// List boxes (kind 13): a vertical list of text rows, each with an optional image, in a nine-piece
// frame ("lbox_*", disabled "lbox_dis_*") with the shared scroll bar at the right edge. One list
// has one item type: check boxes (each row toggles), radio rows (one selected at a time) or button
// rows (every click is reported, nothing is remembered).
//
// Notifications go to the listener as GUI_MSG_NOTIFY with a ycListboxEvent_t: a state change is
// {index, text, state, 0}; a second click on the same selected row within 0.5 s (timed on the
// shell's high-resolution counter), or a click on a one-row list, is an activation
// {index, text, 1, 1}. A one-row radio list always selects the row it shows, after scrolling or
// item changes. Keys (up, down, page up, page down) move the view, never the selection.
//
// Main thread only. Indices are 1-based; an index without an item gives 0 or does nothing.
#pragma once
#include <cstdint>

#include "gui/ycguiimage.h"
#include "gui/ycguiwidget.h"
#include "gui/ycscroll.h"
#include "runtime/yptrarray.h"

// Lists, menus and trees hold at most this many entries, so counts and row codes fit in 16 bits.
#define YC_GUI_MAX_ITEMS 65533

typedef enum { GUI_LISTBOX_CHECKBOX = 0, GUI_LISTBOX_RADIO = 1, GUI_LISTBOX_BUTTON = 2 } ycListboxType_t;

typedef struct {
    char *text;             // owned, or null
    ycGUIImage_t *image;    // not owned, or null
    uint32_t state;         // ticked or selected
    uint32_t enabled;
    uint32_t data;          // the caller's
} ycListboxItem_t;

typedef struct {
    int32_t index;
    const char *text;
    uint32_t state;
    uint32_t doubleClick;   // 1 for an activation, 0 for a state change
} ycListboxEvent_t;

typedef struct {
    ycScrollInfo_t *scroll;   // count = items, visible = rows shown
    uint32_t type;            // ycListboxType_t
    ptrArray_t *items;        // ycListboxItem_t *
    uint16_t hovered, pressed, lastClicked;
    int64_t lastClickTime;    // shell high-resolution count of the last selecting click
    uint16_t columnWidth;     // image column: image width + 10, 0 without images
    uint16_t rowHeight;       // image height + 10 (or the fixed size), 0 = font height only
    uint32_t fixedSize;       // images stretched to the fixed size
} ycListbox_t;

// Parent 0: the controls layer. Width and lines nonzero; the size is width by lines rows of the
// default font plus the frame's top and bottom borders.
ycGUIWidget_t *ycListboxCreate(ycGUIWidget_t *parent, const char *name, uint32_t type, uint16_t width, uint16_t lines,
                               ycGUICallback_t listener);
// The new index, 0 on failure (logged; also beyond YC_GUI_MAX_ITEMS items). Text copied, may be null.
uint16_t ycListboxAdd(ycGUIWidget_t *widget, const char *text);
void ycListboxRemove(ycGUIWidget_t *widget, int index);
void ycListboxClear(ycGUIWidget_t *widget);
// The first item whose text equals text ignoring case, else 0.
int ycListboxFind(ycGUIWidget_t *widget, const char *text);
int ycListboxGetCount(ycGUIWidget_t *widget);
const char *ycListboxGetText(ycGUIWidget_t *widget, int index);
uint32_t ycListboxGetData(ycGUIWidget_t *widget, int index);
void ycListboxSetData(ycGUIWidget_t *widget, int index, uint32_t data);
int ycListboxIsItemEnabled(ycGUIWidget_t *widget, int index);
void ycListboxEnableItem(ycGUIWidget_t *widget, int index, int on);
uint32_t ycListboxGetState(ycGUIWidget_t *widget, int index);
// Unless the size is fixed the image column and row height grow to fit the image.
void ycListboxSetImage(ycGUIWidget_t *widget, int index, ycGUIImage_t *image);
// Fixes the image cell: images are stretched to width x height, rows are height + 10 high.
void ycListboxSetItemSize(ycGUIWidget_t *widget, int width, int height);
// lines > 0 rows shown; the height follows, the width stays.
void ycListboxSetLines(ycGUIWidget_t *widget, int lines);
// Sets the item's state as a click would (notifying); a newly set item is scrolled to the middle.
void ycListboxSelect(ycGUIWidget_t *widget, int index, uint32_t state);
// The first item after index after (0: from the start) whose state is set, else 0.
int ycListboxGetSelected(ycGUIWidget_t *widget, int after);

// The list-box frame, shared with the tree: normal or disabled group, loaded (and retried while
// missing) on use; 0 when the skin has none.
ycGUIImageGroup_t *ycListboxFrameGroup(int disabled);
