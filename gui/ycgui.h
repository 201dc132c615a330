// GUI manager: the only door between the client shell and the widgets. It owns the GUI root and
// seven stacked layers, the full-screen underlay, the key focus, the mouse capture and the hover
// widget; it ticks and draws the layers every frame, routes mouse and key input to the widgets
// (topmost layer first) and shows the tooltip after the pointer rests.
//
// Call pattern (client shell): ycGUIInit at start-up, ycGUIResize with the view's size, then per
// frame ycGUITick (seconds) after the world update and ycGUIRender after the 3D scene; every mouse
// and key event goes to ycGUIMouseDown / ycGUIMouseUp / ycGUIMouseMove / ycGUIKey first, and only
// an event they report as not taken goes on to navigation. ycGUIDestroy at shutdown.
// Kinds outside this module that the manager calls into (the tooltip, the edit fields' clipboard
// operations) register their operations with ycGUISetTooltipOps and ycGUIRegisterKind.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "engine/y3dfont.h"
#include "gui/ycguiwidget.h"

typedef enum {
    GUI_LAYER_LABELS = 1,    // world labels: the underlay, avatar and seed-site labels
    GUI_LAYER_PICTURES = 2,  // pictures and static texts
    GUI_LAYER_CONTROLS = 3,
    GUI_LAYER_DIALOGS = 4,
    GUI_LAYER_MODAL = 5,
    GUI_LAYER_MENUS = 6,     // menus and combo drop-down lists
    GUI_LAYER_TOOLTIP = 7,
    GUI_LAYER_COUNT = 7
} ycGUILayerId_t;

typedef struct {
    ycGUIWidget_t *root;
    uint32_t id;
    uint32_t drawn;          // drawn, and with input also ticked
    uint32_t input;          // takes mouse and key input
    uint32_t swallowClicks;  // a press on the live layer that hits nothing is still taken
    uint32_t autoHide;       // such a press hides the top child
    uint32_t swallowKeys;    // while live: keys nobody takes are taken; lower focus is suspended
    uint32_t topmostOnly;    // only the top child and what lies below it take input
    uint32_t dragHover;      // dragging onto another widget of the layer hands it the capture
} ycGUILayer_t;

// Underlay input flags.
enum { GUI_UNDERLAY_MOUSE = 1, GUI_UNDERLAY_KEYS = 2 };

// Operations of the tooltip kind, which the manager creates on first use.
typedef struct {
    ycGUIWidget_t *(*create)(const char *text);
    void (*setText)(ycGUIWidget_t *tooltip, const char *text);
    // Centres the tooltip on x, above the reference widget (or the point without one).
    void (*place)(ycGUIWidget_t *tooltip, int x, int y, ycGUIWidget_t *ref);
} ycGUITooltipOps_t;

// Operations of a kind that the manager dispatches by the focused widget's kind.
typedef struct {
    void (*cut)(ycGUIWidget_t *widget);
    void (*copy)(ycGUIWidget_t *widget);
    void (*paste)(ycGUIWidget_t *widget);
} ycGUIKindOps_t;

// ---- client shell ----

// 1 when the root and the seven layers were made, else 0. A missing underlay or default font is
// logged and is no failure.
int ycGUIInit(void);
// Destroys every widget, releases the default font; safe when the GUI never started.
void ycGUIDestroy(void);
void ycGUITick(double seconds);
void ycGUIRender(void);
// The rectangles (left, top, right, bottom) that the next ycGUIRender fills with opaque pixels of
// its own, whatever the 3D view beneath holds there: the opaque middles of the dialogs' and the
// pictures' frames and the opaque colour rectangles among the widgets it draws. Gives their
// number, at most `most`.
int ycGUICoveredRects(int (*rects)[4], int most);
void ycGUIResize(int width, int height);
// 1 when the GUI took the event.
int ycGUIMouseDown(uint32_t button, int x, int y);
int ycGUIMouseUp(uint32_t button, int x, int y);
// x, y -1 when the pointer left the view.
void ycGUIMouseMove(int x, int y);
// key: keyboard scan code of a press, mods: the GUI_MOD_* keys held when it was pressed; nonzero
// when a widget or a layer took it.
uint32_t ycGUIKey(uint32_t key, uint32_t mods);
int ycGUIPointOverGUI(int x, int y);
void ycGUICut(void);
void ycGUICopy(void);
void ycGUIPaste(void);

// ---- focus and capture ----

// type GUI_FOCUS_KEY or GUI_FOCUS_CAPTURE; widget 0 clears it.
void ycGUISetFocus(ycGUIWidget_t *widget, uint32_t type);
void ycGUIReleaseFocus(ycGUIWidget_t *widget, uint32_t type);
int ycGUIHasFocus(ycGUIWidget_t *widget, uint32_t type);
// Tab: the next visible and enabled edit field among the widget's siblings, wrapping round.
void ycGUIFocusNextEdit(ycGUIWidget_t *widget);
// The widget itself when it is an edit field, else the first one below it; 1 when one got it.
int ycGUIFocusFirstEdit(ycGUIWidget_t *widget);

// ---- layers and screen ----

ycGUIWidget_t *ycGUIGetLayerRoot(uint32_t id);
// The layer record, 0 for an unknown id.
ycGUILayer_t *ycGUIGetLayer(uint32_t id);
void ycGUISetLayerInput(uint32_t id, int on);
void ycGUIDisableControlLayers(void);
void ycGUIEnableControlLayers(void);
int ycGUIGetScreenWidth(void);
int ycGUIGetScreenHeight(void);
Y3DFONT *ycGUIGetDefaultFont(void);
// The deepest, topmost widget under the point below root whose handler claims it, or 0.
ycGUIWidget_t *ycGUIHitTest(ycGUIWidget_t *root, int x, int y);

// ---- underlay ----

// flags: GUI_UNDERLAY_MOUSE, GUI_UNDERLAY_KEYS or both; nothing unless both arguments are nonzero.
void ycGUISetUnderlayCallback(ycGUICallback_t callback, uint32_t flags);
void ycGUIClearUnderlayCallback(ycGUICallback_t callback);
ycGUIWidget_t *ycGUIGetUnderlay(void);

// ---- tooltip ----

int ycGUIShowTooltip(ycGUIWidget_t *widget, int x, int y);
void ycGUIHideTooltip(void);
ycGUIWidget_t *ycGUIGetTooltip(void);

// ---- for widgets and kinds ----

// The manager's state as the kinds read it.
ycGUIWidget_t *ycGUIGetFocus(uint32_t type);
ycGUIWidget_t *ycGUIGetHover(void);
// Null restores the toolkit's own tooltip kind (yctooltip.h), which is in place from the start.
void ycGUISetTooltipOps(const ycGUITooltipOps_t *ops);
// Null removes the kind's operations.
void ycGUIRegisterKind(uint32_t kind, const ycGUIKindOps_t *ops);
// Kinds that keep module-wide resources (built-in skins, fonts) register their release when they
// load them; ycGUIDestroy calls each registered function once, after the widgets are gone and
// before the images and the default font go, and forgets them. Registering twice is one entry.
void ycGUIAtDestroy(void (*release)(void));
// Called by ycGUIWidgetDestroy before the widget hears GUI_MSG_DESTROY: the manager lets go of
// the widget and its subtree (hover, tooltip, underlay, layer roots).
void ycGUIForgetWidget(ycGUIWidget_t *widget);
