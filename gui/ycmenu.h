// Menus (kind 14) and menu buttons (kind 15). A menu is a column of text rows in the menus layer
// with optional submenus, separators, per-item enabling, a check flag (drawn as a check mark left of
// the text) and a data word kept for the caller. It opens at a point (ycMenuPopup), beside a menu button, or beside its
// parent's item as a submenu, in one of eight directions, and stays on the screen by flipping and
// shortening; a menu taller than the screen scrolls with arrow rows. Resting 0.2 s on an item
// opens its submenu; moving toward an open submenu across other items keeps it open.
//
// Choosing a plain item hides the whole chain, then notifies the listener of the menu the item
// belongs to with GUI_MSG_NOTIFY and a ycMenuEvent_t. A menu's listener also hears copies of
// GUI_MSG_SHOW, so the owner learns when it opens and closes. A menu button opens its menu below
// (or beside) itself on a left press and ignores clicks while the menu is open.
//
// Main thread only. Operations on a widget that is no menu, or on a missing index, do nothing
// and give 0.
#pragma once
#include <cstdint>

#include "gui/ycguiimage.h"
#include "gui/ycguiwidget.h"
#include "runtime/yptrarray.h"

typedef enum {
    GUI_MENU_RIGHT_DOWN = 0,
    GUI_MENU_RIGHT_UP = 1,
    GUI_MENU_LEFT_DOWN = 2,
    GUI_MENU_LEFT_UP = 3,
    GUI_MENU_UP_RIGHT = 4,
    GUI_MENU_UP_LEFT = 5,
    GUI_MENU_DOWN_RIGHT = 6,
    GUI_MENU_DOWN_LEFT = 7
} ycMenuDirection_t;

// Row codes of the scroll rows.
enum { GUI_MENU_SCROLL_UP = 0xFFFF, GUI_MENU_SCROLL_DOWN = 0xFFFE };

typedef struct {
    char *text;               // owned; null marks a separator
    ycGUIWidget_t *submenu;   // a menu, or null (also once that menu is destroyed)
    uint32_t enabled;
    uint32_t check;           // shown as a check mark
    uintptr_t data;           // kept for the caller (often a pointer)
} ycMenuItem_t;

typedef struct {
    ptrArray_t *items;        // ycMenuItem_t *
    uint16_t scroll;          // items scrolled off the top
    uint16_t rows;            // rows shown
    uint16_t hovered;         // row code under the pointer: item index, GUI_MENU_SCROLL_*, 0
    uint32_t direction;       // ycMenuDirection_t of the last opening, after any flip
    double delay;             // seconds before pending is acted on
    uint16_t pending;         // row code waiting for the delay
    ycMenuItem_t *openItem;   // item whose submenu is open
    int32_t lastX;            // pointer x for judging the way to the open submenu
    uint32_t submenuOnLeft;
    int32_t submenuTop, submenuBottom;
} ycMenu_t;

typedef struct {
    uint16_t index;
    const char *text;
} ycMenuEvent_t;

typedef struct {
    char *label;              // owned, or null
    ycGUIWidget_t *menu;      // null once its owner destroyed the menu: the button opens nothing
    uint32_t direction;
    ycGUIImage_t *normal, *pressed, *hover, *disabled;
    uint8_t alpha;
    uint32_t open;            // its menu is open
    uint32_t hoverOn;
} ycMenuButton_t;

// A hidden, empty menu in the menus layer (parent is not used); listener optional.
ycGUIWidget_t *ycMenuCreate(ycGUIWidget_t *parent, const char *name, ycGUICallback_t listener);
// The new index, 0 on failure (text null, memory, more than YC_GUI_MAX_ITEMS items).
int ycMenuAddItem(ycGUIWidget_t *menu, const char *text);
int ycMenuAddSubmenu(ycGUIWidget_t *menu, const char *text, ycGUIWidget_t *submenu);
int ycMenuAddSeparator(ycGUIWidget_t *menu);
void ycMenuRemoveItem(ycGUIWidget_t *menu, int index);
void ycMenuClear(ycGUIWidget_t *menu);
int ycMenuGetCount(ycGUIWidget_t *menu);
// A separator given a text becomes an enabled item; null makes the item a separator. The new text.
const char *ycMenuSetItemText(ycGUIWidget_t *menu, int index, const char *text);
void ycMenuEnableItem(ycGUIWidget_t *menu, int index, int on);
uint32_t ycMenuGetCheck(ycGUIWidget_t *menu, int index);
void ycMenuSetCheck(ycGUIWidget_t *menu, int index, int on);
uintptr_t ycMenuGetItemData(ycGUIWidget_t *menu, int index);
void ycMenuSetItemData(ycGUIWidget_t *menu, int index, uintptr_t data);
// Opens the menu at a screen point as the current top menu: right of the point, or ending one
// pixel left of it when it does not fit; moved up to fit the screen.
void ycMenuPopup(ycGUIWidget_t *menu, int x, int y);
// The current top menu (0 when none, or after it was destroyed).
ycGUIWidget_t *ycMenuGetTopMenu(void);
// A popup menu that holds the keys while it is open, so that Escape closes it. ycMenuTakeKeys,
// after ycMenuPopup, gives the menu the keys and keeps in *kept the handle of the widget that had
// them (the one kept before stays when that widget is itself a menu). The menu's callback hands its
// messages to ycMenuKeysMessage first: a key copy is the menu's (Escape hides it), and the copy of
// its hiding gives the keys back to the kept widget unless another has taken them since; 1 when
// the message was one of the menu's own, 0 for the callback to handle.
void ycMenuTakeKeys(ycGUIWidget_t *menu, uint32_t *kept);
int ycMenuKeysMessage(ycGUIWidget_t *menu, uint32_t kind, uint32_t message, void *payload, uint32_t *kept);

// Parent 0: the controls layer. menu must be a menu; a label or a normal image must be given.
// Missing hover or pressed images fall back on each other, then on the normal image.
ycGUIWidget_t *ycMenuButtonCreate(ycGUIWidget_t *parent, const char *name, const char *label,
                                  ycGUIImage_t *normalImage, ycGUIImage_t *pressedImage, ycGUIImage_t *hoverImage,
                                  uint32_t direction, ycGUIWidget_t *menu);
// Null leaves the current one (at first the normal image).
void ycMenuButtonSetDisabledImage(ycGUIWidget_t *button, ycGUIImage_t *image);
