// Widgets: every control of the 3D view is a rectangle in absolute screen pixels that sits in one
// tree, carries a kind code with a block of kind data, and talks to the rest of the program only
// through messages. A widget has one handler (its kind's module) and one listener (the program
// code that uses it); each selects the messages it takes by a bit mask.
//
// Call pattern: a kind's create function makes the widget with ycGUIWidgetCreate (parent, name,
// kind, data, handler), adds the messages its handler takes with ycGUIWidgetAddMessages and
// reaches its data later only through ycGUIWidgetGetData (widget, kind), so a widget of another
// kind passed to the kind's functions is ignored. The handler frees the kind data on
// GUI_MSG_DESTROY. The first widget ever created (the GUI manager's, at ycGUIInit) is the GUI
// root; a widget created with parent 0 goes under it.
//
// Main thread only. A null widget is accepted everywhere: getters give 0, operations do nothing.
#pragma once
#include <cstdint>

#include "runtime/yptrarray.h"

typedef struct ycGUIWidget ycGUIWidget_t;
typedef struct ycGUIPlacement ycGUIPlacement_t;

typedef enum {
    GUI_KIND_UNDERLAY = 1,
    GUI_KIND_AVATARLABEL = 2,
    GUI_KIND_BUDGET = 3,
    GUI_KIND_BUTTON = 4,
    GUI_KIND_CHECKBOX = 5,
    GUI_KIND_COMPASS = 7,
    GUI_KIND_CONSOLE = 8,
    GUI_KIND_CONTAINER = 9,
    GUI_KIND_DIALOG = 10,
    GUI_KIND_DIALOGBUTTON = 11,
    GUI_KIND_PICTURE = 12,
    GUI_KIND_LISTBOX = 13,
    GUI_KIND_MENU = 14,
    GUI_KIND_MENUBUTTON = 15,
    GUI_KIND_RADIOBUTTON = 17,
    GUI_KIND_SCROLLINGTEXT = 18,
    GUI_KIND_SEEDSITELABEL = 19,
    GUI_KIND_STATICTEXT = 20,
    GUI_KIND_MULTIEDIT = 21,
    GUI_KIND_EDIT = 22,
    GUI_KIND_TOOLTIP = 23,
    GUI_KIND_TREE = 24
} ycGUIWidgetKind_t;

// Message bits; the payload of each is the record named beside it (none where not named).
enum {
    GUI_MSG_TICK = 1,             // double seconds since the last frame
    GUI_MSG_RENDER = 2,           // draw now, clipped to the widget's rectangle
    GUI_MSG_MOVE = 4,             // ycGUIDeltaMsg_t
    GUI_MSG_RESIZE = 8,           // ycGUIDeltaMsg_t (new size minus old)
    GUI_MSG_SHOW = 16,            // ycGUIOnMsg_t
    GUI_MSG_ENABLE = 32,          // ycGUIOnMsg_t
    GUI_MSG_FOCUS = 64,           // ycGUIFocusMsg_t
    GUI_MSG_DESTROY = 128,        // the handler frees the kind data
    GUI_MSG_CHILD = 256,          // ycGUIChildMsg_t
    GUI_MSG_PARENT = 512,         // ycGUIParentMsg_t
    GUI_MSG_MOUSE = 1024,         // ycGUIMouseEvent_t
    GUI_MSG_HOVER = 2048,         // ycGUIHoverMsg_t
    GUI_MSG_KEY = 4096,           // ycGUIKeyMsg_t; a nonzero handler result takes the key
    GUI_MSG_HITTEST = 8192,       // ycGUIPointMsg_t; a nonzero handler result means inside
    GUI_MSG_NOTIFY = 0x80000000u  // kind-specific notification to the listener
};

// Focus types of GUI_MSG_FOCUS and of the manager's focus calls.
enum { GUI_FOCUS_CAPTURE = 0, GUI_FOCUS_KEY = 1 };

// Why a listener is called.
enum { GUI_CALL_COPY = 0, GUI_CALL_NOTIFY = 1, GUI_CALL_INVOKE = 2 };

typedef struct { int32_t dx, dy; } ycGUIDeltaMsg_t;
typedef struct { uint32_t on; } ycGUIOnMsg_t;
typedef struct { uint32_t on, type; } ycGUIFocusMsg_t;
typedef struct { uint32_t added; ycGUIWidget_t *child; } ycGUIChildMsg_t;
typedef struct { ycGUIWidget_t *newParent; } ycGUIParentMsg_t;
typedef struct { uint32_t on; int32_t x, y; } ycGUIHoverMsg_t;
// The modifier keys a key was pressed with (GUI_MOD_*), as its own event had them: the key state
// read once a frame may have let Shift go already when the key is handled.
enum { GUI_MOD_SHIFT = 1, GUI_MOD_CTRL = 2, GUI_MOD_ALT = 4 };
typedef struct { uint32_t pressed, key, mods; } ycGUIKeyMsg_t;   // key: keyboard scan code
typedef struct { int32_t x, y; } ycGUIPointMsg_t;

// Payload of GUI_MSG_MOUSE, and of a push button's click notification.
typedef struct {
    uint32_t down;     // 1 pressed, 0 released
    uint32_t inside;   // the pointer is over the widget
    uint32_t button;   // 1 left, 2 right
    int32_t x, y;
} ycGUIMouseEvent_t;

typedef uint32_t (*ycGUIHandler_t)(ycGUIWidget_t *widget, uint32_t message, void *payload);
// kind: GUI_CALL_COPY, GUI_CALL_NOTIFY or GUI_CALL_INVOKE. The result is ignored.
typedef uint32_t (*ycGUICallback_t)(ycGUIWidget_t *widget, uint32_t kind, uint32_t message, void *payload);

struct ycGUIWidget {
    int32_t x, y;                 // screen pixels at every depth, never relative to the parent
    uint16_t width, height;
    uint32_t visible;             // own flags; shown and enabled are their conjunctions up the chain
    uint32_t enabled;
    uint32_t hover;               // kept by ycGUIWidgetSendHover
    char *name;                   // owned, or null
    char *tooltip;                // owned, or null
    ycGUIWidget_t *parent;
    ptrArray_t *children;         // 1-based, drawing order: the last is drawn on top, hit first
    ycGUIPlacement_t *placement;  // owned; null when it could not be made (never re-placed then)
    uint32_t kind;                // ycGUIWidgetKind_t
    void *data;                   // kind data, owned by the handler
    ycGUIHandler_t handler;
    uint32_t handlerMask;
    uint16_t hoverRepeat;         // 1: repeat hover enter; 2: repeat hover leave
    uintptr_t userData;           // one word for the program; wide enough for a widget
    ycGUICallback_t listener;
    uint32_t listenerMask;
    uint32_t destroying;          // set from GUI_MSG_DESTROY on: no more messages
    uint32_t handle;              // names the widget until it is destroyed (ycGUIWidgetFromHandle)
};

// ---- creation and destruction ----

// A new widget or 0 (logged). The first widget ever created (since the last root was destroyed)
// is the GUI root and gets no parent; any other goes last under the parent (the GUI root for 0).
// It starts visible only when a parent is given whose own parent is not the GUI root, so
// widgets made with parent 0 or straight under a layer root stay hidden until shown.
ycGUIWidget_t *ycGUIWidgetCreate(ycGUIWidget_t *parent, const char *name, uint32_t kind, void *data,
                                 ycGUIHandler_t handler);
// Destroys the widget and its subtree; the parent hears GUI_MSG_CHILD {0, widget}.
void ycGUIWidgetDestroy(ycGUIWidget_t *widget);
// The GUI root, or 0 before the first widget.
ycGUIWidget_t *ycGUIWidgetGetRoot(void);

// ---- tree ----

// Moves the widget under the parent (0: the GUI root) as its last child (drawn on top); with its
// own parent this brings it to the front. InsertChild makes it the first child.
void ycGUIWidgetAddChild(ycGUIWidget_t *parent, ycGUIWidget_t *widget);
void ycGUIWidgetInsertChild(ycGUIWidget_t *parent, ycGUIWidget_t *widget);
ycGUIWidget_t *ycGUIWidgetGetParent(ycGUIWidget_t *widget);
int ycGUIWidgetGetChildCount(ycGUIWidget_t *widget);
// 1-based; 0 past the end.
ycGUIWidget_t *ycGUIWidgetGetChild(ycGUIWidget_t *widget, int index);
// 1 when a lies strictly above w on w's parent chain.
int ycGUIWidgetIsAncestor(ycGUIWidget_t *a, ycGUIWidget_t *w);
// Depth first, names compared without regard to case. With a root its own name is compared
// first; with 0 the search runs below the GUI root.
ycGUIWidget_t *ycGUIWidgetFind(const char *name, ycGUIWidget_t *root);

// ---- visibility and enabling ----

void ycGUIWidgetShow(ycGUIWidget_t *widget, int on);
void ycGUIWidgetEnable(ycGUIWidget_t *widget, int on);
int ycGUIWidgetIsShown(ycGUIWidget_t *widget);
int ycGUIWidgetIsEnabled(ycGUIWidget_t *widget);
int ycGUIWidgetGetVisible(ycGUIWidget_t *widget);
int ycGUIWidgetGetEnabled(ycGUIWidget_t *widget);

// ---- geometry ----

// With notify the widget hears GUI_MSG_MOVE and its subtree moves along; without, only its own
// position changes (for kinds that lay out their children themselves).
void ycGUIWidgetMoveTo(ycGUIWidget_t *widget, int x, int y, int notify);
// GUI_MSG_RESIZE, then every child is re-placed; the widget itself is not.
void ycGUIWidgetSetSize(ycGUIWidget_t *widget, int width, int height);
void ycGUIWidgetResizeQuiet(ycGUIWidget_t *widget, int width, int height);
int ycGUIWidgetGetX(ycGUIWidget_t *widget);
int ycGUIWidgetGetY(ycGUIWidget_t *widget);
int ycGUIWidgetGetWidth(ycGUIWidget_t *widget);
int ycGUIWidgetGetHeight(ycGUIWidget_t *widget);
int ycGUIWidgetGetRight(ycGUIWidget_t *widget);
int ycGUIWidgetGetBottom(ycGUIWidget_t *widget);
int ycGUIWidgetGetCenterX(ycGUIWidget_t *widget);
int ycGUIWidgetGetCenterY(ycGUIWidget_t *widget);
ycGUIPlacement_t *ycGUIWidgetGetPlacement(ycGUIWidget_t *widget);

// ---- other fields ----

void ycGUIWidgetSetTooltip(ycGUIWidget_t *widget, const char *text);
const char *ycGUIWidgetGetTooltip(ycGUIWidget_t *widget);
const char *ycGUIWidgetGetName(ycGUIWidget_t *widget);
uint32_t ycGUIWidgetGetKind(ycGUIWidget_t *widget);
void ycGUIWidgetSetUserData(ycGUIWidget_t *widget, uintptr_t data);
uintptr_t ycGUIWidgetGetUserData(ycGUIWidget_t *widget);
// A word that names a widget for as long as it lives, for keeping a widget that someone else may
// destroy: the handle finds the widget, or 0 once it is destroyed (0 is none; a handle is given
// again only after four billion widgets).
uint32_t ycGUIWidgetGetHandle(ycGUIWidget_t *widget);
ycGUIWidget_t *ycGUIWidgetFromHandle(uint32_t handle);
// The kind data when the widget is of that kind, else 0.
void *ycGUIWidgetGetData(ycGUIWidget_t *widget, uint32_t kind);
// 1 for the one-line and multi-line edit fields.
int ycGUIWidgetIsEdit(ycGUIWidget_t *widget);
void ycGUIWidgetSetCallback(ycGUIWidget_t *widget, ycGUICallback_t listener, uint32_t mask);
void ycGUIWidgetAddCallbackMask(ycGUIWidget_t *widget, uint32_t bits);
void ycGUIWidgetAddMessages(ycGUIWidget_t *widget, uint32_t bits);
void ycGUIWidgetRemoveMessages(ycGUIWidget_t *widget, uint32_t bits);
void ycGUIWidgetSetHoverRepeat(ycGUIWidget_t *widget, uint16_t flags);

// ---- messages ----

// 1 when the handler or the listener takes the message.
int ycGUIWidgetWants(ycGUIWidget_t *widget, uint32_t message);
// Handler (when its mask has the message), then a copy to the listener (when its mask has it);
// the handler's result, 0 without a handler call.
uint32_t ycGUIWidgetSend(ycGUIWidget_t *widget, uint32_t message, void *payload);
// The same with the listener first.
uint32_t ycGUIWidgetSendListenerFirst(ycGUIWidget_t *widget, uint32_t message, void *payload);
// The listener as a notification, whatever its mask; nothing without a listener.
void ycGUIWidgetNotify(ycGUIWidget_t *widget, uint32_t message, void *payload);
// The listener on the program's own behalf.
void ycGUIWidgetInvokeCallback(ycGUIWidget_t *widget, uint32_t message, void *payload);
// The handler's answer to GUI_MSG_HITTEST when the own visible flag is set; never the listener.
int ycGUIWidgetHitTest(ycGUIWidget_t *widget, int x, int y);
// The widget or, while its own flag is set, any child deeply.
int ycGUIWidgetHitTestDeep(ycGUIWidget_t *widget, int x, int y);
// 1 when the point lies in [left, right) by [top, bottom): the hit test of most kinds.
int ycGUIWidgetContains(ycGUIWidget_t *widget, int x, int y);

// Typed senders: each does nothing and gives 0 when the widget does not want the message.
uint32_t ycGUIWidgetSendTick(ycGUIWidget_t *widget, double seconds);
// Clipped to the widget's rectangle while it draws.
uint32_t ycGUIWidgetSendRender(ycGUIWidget_t *widget);
uint32_t ycGUIWidgetSendFocus(ycGUIWidget_t *widget, uint32_t type, uint32_t on);
uint32_t ycGUIWidgetSendMouse(ycGUIWidget_t *widget, uint32_t button, int x, int y, uint32_t down, uint32_t inside);
// Dropped when the hover state already equals on, unless hoverRepeat repeats it.
uint32_t ycGUIWidgetSendHover(ycGUIWidget_t *widget, int x, int y, uint32_t on);
// mods: GUI_MOD_* held when the key was pressed.
uint32_t ycGUIWidgetSendKey(ycGUIWidget_t *widget, uint32_t key, uint32_t pressed, uint32_t mods);
