// Widget record, tree and messages.
//
// Messages are delivered synchronously and may nest. A widget hears nothing once its
// GUI_MSG_DESTROY has gone out: the record is marked at that moment and every sender checks the
// mark, since the subtree is still being taken apart below it.
#include "gui/ycguiwidget.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "engine/y3dscreen.h"
#include "gui/ycgui.h"
#include "gui/ycguiplace.h"
#include "platform/kernel/plpath.h"
#include "runtime/ylog.h"

// Set by ycGUIWidgetCreate when it is 0 and cleared by ycGUIWidgetDestroy, so after the root is
// destroyed the next widget created becomes the new root.
static ycGUIWidget_t *s_root;   // the first widget created; 0 again once it is destroyed

// Live widgets by handle. Handles count up from 1; one comes round again only after four
// billion widgets, and never while its widget lives.
static std::unordered_map<uint32_t, ycGUIWidget_t *> s_handles;
static uint32_t s_lastHandle;

// A handler may destroy its own widget and return at once, and the sender still looks at the
// record afterwards (for the listener's copy). Records destroyed while any message is under way
// are therefore kept, marked, until the outermost send returns.
static int s_sendDepth;
static std::vector<ycGUIWidget_t *> s_graveyard;

namespace {
// Held by each function that still reads a widget record after calling its handler or listener.
// Scopes nest with the messages, and only the outermost one frees.
struct SendScope {
    SendScope() { s_sendDepth++; }
    ~SendScope()
    {
        if (--s_sendDepth == 0 && !s_graveyard.empty()) {
            // The list is emptied by the swap before anything is freed. The loop sends no message,
            // so nothing can be added while it runs.
            std::vector<ycGUIWidget_t *> dead;
            dead.swap(s_graveyard);
            for (ycGUIWidget_t *w : dead)
                free(w);
        }
    }
};
}  // namespace

// Gives null both for a null text and for a failed allocation, so callers must test the text as
// well to tell the two apart. The copy is released with free.
static char *s_Copy(const char *text)
{
    if (!text)
        return nullptr;
    size_t n = strlen(text) + 1;
    char *copy = (char *)malloc(n);
    if (copy)
        memcpy(copy, text, n);
    return copy;
}

// The mask is read at the moment of sending, so a handler or listener that changes masks or
// destroys the widget affects the very next check.
static int s_HandlerTakes(ycGUIWidget_t *w, uint32_t message)
{
    return w->handler && (w->handlerMask & message) && !w->destroying;
}

static int s_ListenerTakes(ycGUIWidget_t *w, uint32_t message)
{
    return w->listener && (w->listenerMask & message) && !w->destroying;
}

// ---- creation and destruction ----

ycGUIWidget_t *ycGUIWidgetCreate(ycGUIWidget_t *parent, const char *name, uint32_t kind, void *data,
                                 ycGUIHandler_t handler)
{
    // The zeroed record starts with no parent, empty message masks, hover off and its own visible
    // flag clear; only what differs from that is set below.
    ycGUIWidget_t *w = (ycGUIWidget_t *)calloc(1, sizeof *w);
    if (w) {
        w->children = ptrArrayNew();
        w->name = s_Copy(name);
    }
    // The allocations are checked together so that one path undoes them. The caller's data is not
    // freed here: on a null result it still belongs to the caller.
    if (!w || !w->children || (name && !w->name)) {
        if (w) {
            ptrArrayFree(w->children, nullptr);
            free(w->name);
            free(w);
        }
        ylLogWrite(YL_ERROR, "ycGUIWidgetCreate: mem error");
        return nullptr;
    }
    w->enabled = 1;
    w->kind = kind;
    w->data = data;
    w->handler = handler;
    w->placement = ycGUIPlacementCreate();   // without one the widget is simply never re-placed
    try {
        // Skips 0, which means no handle, and handles still in use. After 0xFFFFFFFF the counter
        // wraps to 0, is stepped to 1, and goes on to 2 if widget 1 still lives.
        do
            ++s_lastHandle;
        while (s_lastHandle == 0 || s_handles.count(s_lastHandle));
        w->handle = s_lastHandle;
        s_handles[w->handle] = w;
    } catch (const std::bad_alloc &) {
        w->handle = 0;   // such a widget cannot be kept by handle
    }
    // The root returns before the visible flag is set, so it starts hidden. Since
    // ycGUIWidgetIsShown needs the flag on every ancestor, no widget counts as shown until the
    // root itself has been shown.
    if (!s_root) {
        s_root = w;
        return w;
    }
    // With the GUI root itself passed as parent, its own parent is null, not the root, so the
    // widget starts visible; under a child of the root it starts hidden. The flag is set before
    // the widget is linked because s_Reparent compares the shown state before and after.
    w->visible = parent && parent->parent != s_root;
    ycGUIWidgetAddChild(parent, w);
    return w;
}

ycGUIWidget_t *ycGUIWidgetGetRoot(void) { return s_root; }

// Works from the top down: the widget hears its last message, leaves its parent, then its children
// are destroyed, and its own memory goes last. A second call on the same widget returns at once.
void ycGUIWidgetDestroy(ycGUIWidget_t *w)
{
    if (!w || w->destroying)
        return;
    // Focus is given up before the mark is set, because a marked widget no longer takes any
    // message.
    ycGUIReleaseFocus(w, GUI_FOCUS_CAPTURE);
    ycGUIReleaseFocus(w, GUI_FOCUS_KEY);
    ycGUIForgetWidget(w);
    // Marked first, so that neither a handler nor a nested destroy reaches it again; the
    // destroy message itself is the last one it hears.
    w->destroying = 1;
    // Taken out before the destroy message goes out, so a handler or listener that looks the
    // handle up during destruction already gets 0.
    s_handles.erase(w->handle);
    // Keeps the depth above zero until the function ends. The record and those of its children
    // therefore go to s_graveyard and are freed together when the outermost scope closes, which
    // also lets a caller further up still read the mark.
    SendScope scope;
    // Called directly, since ycGUIWidgetSend refuses a marked widget. The listener comes first,
    // while the kind data still exists; the handler frees it on this message.
    if (w->listener && (w->listenerMask & GUI_MSG_DESTROY))
        w->listener(w, GUI_CALL_COPY, GUI_MSG_DESTROY, nullptr);
    if (w->handler && (w->handlerMask & GUI_MSG_DESTROY))
        w->handler(w, GUI_MSG_DESTROY, nullptr);
    if (ycGUIWidget_t *p = w->parent) {
        int at = ptrArrayFind(p->children, w, 1, nullptr);
        if (at) {
            ptrArrayRemove(p->children, at);
            ycGUIChildMsg_t m = {0, w};
            ycGUIWidgetSend(p, GUI_MSG_CHILD, &m);   // nothing when p is being destroyed too
        }
        w->parent = nullptr;
    }
    // Each child removes itself from this list while being destroyed, so the first place holds the
    // next one: with A, B, C the loop sees A, then B, then C. The child messages this sends to w
    // are dropped because w is marked.
    while (ycGUIWidget_t *c = (ycGUIWidget_t *)ptrArrayGet(w->children, 1)) {
        ycGUIWidgetDestroy(c);
        // A child that could not be taken out (already being destroyed higher up) must not stall
        // the loop.
        if (ptrArrayGet(w->children, 1) == c)
            ptrArrayRemove(w->children, 1);
    }
    // Cleared only after the subtree is gone, so the root can still be found while its children
    // are being destroyed.
    if (w == s_root)
        s_root = nullptr;
    ptrArrayFree(w->children, nullptr);
    free(w->name);
    free(w->tooltip);
    ycGUIPlacementFree(w->placement);
    // The record can outlive this call in s_graveyard, so it must not keep pointers to freed
    // memory.
    w->children = nullptr;
    w->name = w->tooltip = nullptr;
    w->placement = nullptr;
    if (s_sendDepth > 0)
        s_graveyard.push_back(w);   // freed when the message under way returns
    else
        free(w);
}

// ---- tree ----

static void s_PropagateShow(ycGUIWidget_t *w, uint32_t on);
// Declared ahead because s_Reparent, above their definitions, uses both.
static void s_PropagateEnable(ycGUIWidget_t *w, uint32_t on);

// Turning on tells the listener before the handler, turning off the handler before the listener.
static void s_SendOn(ycGUIWidget_t *w, uint32_t message, uint32_t on)
{
    if (!ycGUIWidgetWants(w, message))
        return;
    ycGUIOnMsg_t m = {on};
    if (on)
        ycGUIWidgetSendListenerFirst(w, message, &m);
    else
        ycGUIWidgetSend(w, message, &m);
}

// Unlinks the widget, links it under p, and then reports a change of shown or enabled state only
// if the new ancestors make a difference. The widget's own flags are never altered.
static void s_Reparent(ycGUIWidget_t *p, ycGUIWidget_t *w, int first)
{
    if (!w || w->destroying)
        return;
    if (!p)
        p = s_root;
    // The test for p == w is separate because ycGUIWidgetIsAncestor does not count a widget as its
    // own ancestor. A cycle would make every walk up the parent chain endless.
    if (!p || p == w || ycGUIWidgetIsAncestor(w, p))
        return;   // a widget cannot go under itself or its own subtree
    // Hidden here means that the own flag is set but an ancestor's is clear. A visible widget
    // moved from a shown panel to a hidden one goes from 0 to 1 and hears GUI_MSG_SHOW with 0; one
    // whose own flag is clear has 0 both times and hears nothing.
    const int hiddenBefore = w->visible && !ycGUIWidgetIsShown(w);
    const int disabledBefore = w->enabled && !ycGUIWidgetIsEnabled(w);
    // Also runs when the parent stays the same: AddChild of A in A, B, C gives B, C, A, and the
    // parent hears the removal and then the addition.
    if (ycGUIWidget_t *old = w->parent) {
        int at = ptrArrayFind(old->children, w, 1, nullptr);
        if (at) {
            ptrArrayRemove(old->children, at);
            ycGUIChildMsg_t m = {0, w};
            ycGUIWidgetSend(old, GUI_MSG_CHILD, &m);
        }
        w->parent = nullptr;
    }
    if (!p->children && !(p->children = ptrArrayNew()))
        return;
    if (!(first ? ptrArrayInsert(p->children, w, 1) : ptrArrayAppend(p->children, w))) {
        ylLogWrite(YL_ERROR, "ycGUIWidgetAddChild: mem error");
        return;
    }
    // Set before either message goes out, so the new parent and then the widget find the tree
    // already linked in both directions.
    w->parent = p;
    ycGUIChildMsg_t childMsg = {1, w};
    ycGUIWidgetSend(p, GUI_MSG_CHILD, &childMsg);
    ycGUIParentMsg_t parentMsg = {p};
    ycGUIWidgetSend(w, GUI_MSG_PARENT, &parentMsg);
    const int hiddenAfter = w->visible && !ycGUIWidgetIsShown(w);
    const int disabledAfter = w->enabled && !ycGUIWidgetIsEnabled(w);
    if (w->visible && hiddenBefore != hiddenAfter) {
        s_SendOn(w, GUI_MSG_SHOW, !hiddenAfter);
        s_PropagateShow(w, !hiddenAfter);
    }
    if (w->enabled && disabledBefore != disabledAfter) {
        s_SendOn(w, GUI_MSG_ENABLE, !disabledAfter);
        s_PropagateEnable(w, !disabledAfter);
    }
}

void ycGUIWidgetAddChild(ycGUIWidget_t *parent, ycGUIWidget_t *widget) { s_Reparent(parent, widget, 0); }
void ycGUIWidgetInsertChild(ycGUIWidget_t *parent, ycGUIWidget_t *widget) { s_Reparent(parent, widget, 1); }

ycGUIWidget_t *ycGUIWidgetGetParent(ycGUIWidget_t *w) { return w ? w->parent : nullptr; }
int ycGUIWidgetGetChildCount(ycGUIWidget_t *w) { return w ? ptrArrayCount(w->children) : 0; }

ycGUIWidget_t *ycGUIWidgetGetChild(ycGUIWidget_t *w, int index)
{
    return w ? (ycGUIWidget_t *)ptrArrayGet(w->children, index) : nullptr;
}

int ycGUIWidgetIsAncestor(ycGUIWidget_t *a, ycGUIWidget_t *w)
{
    if (!a || !w)
        return 0;
    // Starts at the parent, so a widget is not its own ancestor.
    for (ycGUIWidget_t *p = w->parent; p; p = p->parent)
        if (p == a)
            return 1;
    return 0;
}

// Compares a child, then everything below it, before the next sibling. If A holds an X and a
// sibling after A is also named X, the one inside A is found. The name of w itself is not
// compared.
static ycGUIWidget_t *s_FindBelow(const char *name, ycGUIWidget_t *w)
{
    for (int i = 1; i <= ptrArrayCount(w->children); i++) {
        ycGUIWidget_t *c = (ycGUIWidget_t *)ptrArrayGet(w->children, i);
        if (plNameEqualNoCase(c->name, name))
            return c;
        if (ycGUIWidget_t *found = s_FindBelow(name, c))
            return found;
    }
    return nullptr;
}

ycGUIWidget_t *ycGUIWidgetFind(const char *name, ycGUIWidget_t *root)
{
    if (!name)
        return nullptr;
    if (root && plNameEqualNoCase(root->name, name))
        return root;
    if (!root)
        root = s_root;
    return root ? s_FindBelow(name, root) : nullptr;
}

// ---- visibility and enabling ----

// Show and enable are one mechanism over two flags: GUI_MSG_SHOW stands for the visible flag,
// GUI_MSG_ENABLE for the enabled flag.
static uint32_t *s_Flag(ycGUIWidget_t *w, uint32_t message)
{
    return message == GUI_MSG_SHOW ? &w->visible : &w->enabled;
}

// Losing the shown or enabled state takes the key focus and the mouse capture.
static void s_LoseFocus(ycGUIWidget_t *w)
{
    ycGUIReleaseFocus(w, GUI_FOCUS_KEY);
    ycGUIReleaseFocus(w, GUI_FOCUS_CAPTURE);
}

// Tells the subtree below w that its state changed to on. Children whose own flag is clear are
// skipped with their subtrees: their state does not change.
static void s_Propagate(ycGUIWidget_t *w, uint32_t message, uint32_t on)
{
    for (int i = 1; i <= ptrArrayCount(w->children); i++) {
        ycGUIWidget_t *c = (ycGUIWidget_t *)ptrArrayGet(w->children, i);
        if (!*s_Flag(c, message))
            continue;
        // Focus goes before the message, so a handler told that its widget is hidden or disabled
        // no longer finds it holding the keys or the mouse.
        if (!on)
            s_LoseFocus(c);
        s_SendOn(c, message, on);
        s_Propagate(c, message, on);
    }
}

static void s_PropagateShow(ycGUIWidget_t *w, uint32_t on) { s_Propagate(w, GUI_MSG_SHOW, on); }
static void s_PropagateEnable(ycGUIWidget_t *w, uint32_t on) { s_Propagate(w, GUI_MSG_ENABLE, on); }

static void s_SetFlag(ycGUIWidget_t *w, uint32_t message, int on)
{
    // Reduced to 0 or 1 so that the comparison with the stored flag holds for any nonzero
    // argument; showing a visible widget with 5 changes and sends nothing.
    const uint32_t flag = on ? 1 : 0;
    if (!w || *s_Flag(w, message) == flag)
        return;
    *s_Flag(w, message) = flag;
    if (!flag)
        s_LoseFocus(w);
    // Reports the widget's own flag, even while an ancestor is hidden or disabled. Code that needs
    // the effective state asks ycGUIWidgetIsShown or ycGUIWidgetIsEnabled.
    s_SendOn(w, message, flag);
    s_Propagate(w, message, flag);
}

void ycGUIWidgetShow(ycGUIWidget_t *w, int on) { s_SetFlag(w, GUI_MSG_SHOW, on); }
void ycGUIWidgetEnable(ycGUIWidget_t *w, int on) { s_SetFlag(w, GUI_MSG_ENABLE, on); }

// The flag set on the widget and on every ancestor.
static int s_SetAllUp(ycGUIWidget_t *w, uint32_t message)
{
    if (!w)
        return 0;
    for (; w; w = w->parent)
        if (!*s_Flag(w, message))
            return 0;
    return 1;
}

int ycGUIWidgetIsShown(ycGUIWidget_t *w) { return s_SetAllUp(w, GUI_MSG_SHOW); }
int ycGUIWidgetIsEnabled(ycGUIWidget_t *w) { return s_SetAllUp(w, GUI_MSG_ENABLE); }
int ycGUIWidgetGetVisible(ycGUIWidget_t *w) { return w ? (int)w->visible : 0; }
int ycGUIWidgetGetEnabled(ycGUIWidget_t *w) { return w ? (int)w->enabled : 0; }

// ---- geometry ----

void ycGUIWidgetMoveTo(ycGUIWidget_t *w, int x, int y, int notify)
{
    // The placement record is not touched, so the next resize of the parent puts the widget back
    // where its placement says.
    if (!w || (w->x == x && w->y == y))
        return;
    // Taken before the position is overwritten, since the children move by the same amount. Moving
    // from (10, 10) to (30, 15) gives (20, 5), and a child at (12, 14) goes to (32, 19).
    ycGUIDeltaMsg_t m = {x - w->x, y - w->y};
    w->x = x;
    w->y = y;
    if (!notify)
        return;
    ycGUIWidgetSend(w, GUI_MSG_MOVE, &m);
    for (int i = 1; i <= ptrArrayCount(w->children); i++) {
        ycGUIWidget_t *c = (ycGUIWidget_t *)ptrArrayGet(w->children, i);
        ycGUIWidgetMoveTo(c, c->x + m.dx, c->y + m.dy, 1);
    }
}

void ycGUIWidgetSetSize(ycGUIWidget_t *w, int width, int height)
{
    // Sizes are compared as they will be stored, in 16 bits, so callers must keep them within
    // 0..65535: -1 would become 65535.
    if (!w || (w->width == (uint16_t)width && w->height == (uint16_t)height))
        return;
    ycGUIDeltaMsg_t m = {(uint16_t)width - (int)w->width, (uint16_t)height - (int)w->height};
    w->width = (uint16_t)width;
    w->height = (uint16_t)height;
    // The widget hears of its new size before its children are placed, so a handler may still
    // adjust their placements.
    ycGUIWidgetSend(w, GUI_MSG_RESIZE, &m);
    for (int i = 1; i <= ptrArrayCount(w->children); i++)
        ycGUIPlaceUpdate((ycGUIWidget_t *)ptrArrayGet(w->children, i));
}

void ycGUIWidgetResizeQuiet(ycGUIWidget_t *w, int width, int height)
{
    // No message goes out and the children stay where they are; a caller that needs them re-placed
    // must do that itself.
    if (!w)
        return;
    w->width = (uint16_t)width;
    w->height = (uint16_t)height;
}

int ycGUIWidgetGetX(ycGUIWidget_t *w) { return w ? w->x : 0; }
int ycGUIWidgetGetY(ycGUIWidget_t *w) { return w ? w->y : 0; }
int ycGUIWidgetGetWidth(ycGUIWidget_t *w) { return w ? w->width : 0; }
int ycGUIWidgetGetHeight(ycGUIWidget_t *w) { return w ? w->height : 0; }
int ycGUIWidgetGetRight(ycGUIWidget_t *w) { return w ? w->x + w->width : 0; }
int ycGUIWidgetContains(ycGUIWidget_t *w, int x, int y)
{
    // Right and bottom edges are excluded: at x 10 with width 20, columns 10 to 29 are inside and
    // 30 is not. Adjoining widgets thus never share a pixel, and an empty one contains none.
    return w && x >= w->x && x < w->x + w->width && y >= w->y && y < w->y + w->height;
}
int ycGUIWidgetGetBottom(ycGUIWidget_t *w) { return w ? w->y + w->height : 0; }
// An odd size rounds down: x 10 with width 5 gives 12.
int ycGUIWidgetGetCenterX(ycGUIWidget_t *w) { return w ? w->x + (w->width >> 1) : 0; }
int ycGUIWidgetGetCenterY(ycGUIWidget_t *w) { return w ? w->y + (w->height >> 1) : 0; }
ycGUIPlacement_t *ycGUIWidgetGetPlacement(ycGUIWidget_t *w) { return w ? w->placement : nullptr; }

// ---- other fields ----

void ycGUIWidgetSetTooltip(ycGUIWidget_t *w, const char *text)
{
    if (!w)
        return;
    // Copied before the old text is freed, so the widget's present tooltip may be passed in, and a
    // failed allocation keeps the old one. A null text clears the tooltip.
    char *copy = s_Copy(text);
    if (text && !copy) {
        ylLogWrite(YL_ERROR, "ycGUIWidgetSetTooltip: mem error");
        return;
    }
    free(w->tooltip);
    w->tooltip = copy;
}

const char *ycGUIWidgetGetTooltip(ycGUIWidget_t *w) { return w ? w->tooltip : nullptr; }
const char *ycGUIWidgetGetName(ycGUIWidget_t *w) { return w ? w->name : nullptr; }
uint32_t ycGUIWidgetGetKind(ycGUIWidget_t *w) { return w ? w->kind : 0; }

void ycGUIWidgetSetUserData(ycGUIWidget_t *w, uintptr_t data)
{
    if (w)
        w->userData = data;
}

uintptr_t ycGUIWidgetGetUserData(ycGUIWidget_t *w) { return w ? w->userData : 0; }

uint32_t ycGUIWidgetGetHandle(ycGUIWidget_t *w) { return w ? w->handle : 0; }

ycGUIWidget_t *ycGUIWidgetFromHandle(uint32_t handle)
{
    // Uses find, as indexing the map would add an empty entry for an unknown handle.
    auto it = handle ? s_handles.find(handle) : s_handles.end();
    return it != s_handles.end() ? it->second : nullptr;
}

void *ycGUIWidgetGetData(ycGUIWidget_t *w, uint32_t kind) { return w && w->kind == kind ? w->data : nullptr; }

int ycGUIWidgetIsEdit(ycGUIWidget_t *w) { return w && (w->kind == GUI_KIND_MULTIEDIT || w->kind == GUI_KIND_EDIT); }

void ycGUIWidgetSetCallback(ycGUIWidget_t *w, ycGUICallback_t listener, uint32_t mask)
{
    if (!w)
        return;
    // Replaces listener and mask together. With a mask of 0 the listener gets no copies but is
    // still reached by ycGUIWidgetNotify and ycGUIWidgetInvokeCallback.
    w->listener = listener;
    w->listenerMask = mask;
}

void ycGUIWidgetAddCallbackMask(ycGUIWidget_t *w, uint32_t bits)
{
    if (w)
        w->listenerMask |= bits;
}

void ycGUIWidgetAddMessages(ycGUIWidget_t *w, uint32_t bits)
{
    if (w)
        w->handlerMask |= bits;
}

void ycGUIWidgetRemoveMessages(ycGUIWidget_t *w, uint32_t bits)
{
    if (w)
        w->handlerMask &= ~bits;
}

void ycGUIWidgetSetHoverRepeat(ycGUIWidget_t *w, uint16_t flags)
{
    if (w)
        w->hoverRepeat = flags;
}

// ---- messages ----

int ycGUIWidgetWants(ycGUIWidget_t *w, uint32_t message)
{
    return w && (s_HandlerTakes(w, message) || s_ListenerTakes(w, message));
}

uint32_t ycGUIWidgetSend(ycGUIWidget_t *w, uint32_t message, void *payload)
{
    if (!w)
        return 0;
    SendScope scope;
    uint32_t result = 0;
    if (s_HandlerTakes(w, message))
        result = w->handler(w, message, payload);
    // Checked only after the handler has run: if that destroyed the widget, the listener is
    // skipped, having had its chance at the destroy message. The scope keeps the record readable
    // for this check.
    if (s_ListenerTakes(w, message))
        w->listener(w, GUI_CALL_COPY, message, payload);
    return result;
}

uint32_t ycGUIWidgetSendListenerFirst(ycGUIWidget_t *w, uint32_t message, void *payload)
{
    if (!w)
        return 0;
    SendScope scope;
    if (s_ListenerTakes(w, message))
        w->listener(w, GUI_CALL_COPY, message, payload);
    // Tested after the listener has run, which may have destroyed the widget or changed its masks.
    return s_HandlerTakes(w, message) ? w->handler(w, message, payload) : 0;
}

void ycGUIWidgetNotify(ycGUIWidget_t *w, uint32_t message, void *payload)
{
    // Needs no SendScope, as the record is not read again after the call.
    if (w && w->listener && !w->destroying)
        w->listener(w, GUI_CALL_NOTIFY, message, payload);
}

void ycGUIWidgetInvokeCallback(ycGUIWidget_t *w, uint32_t message, void *payload)
{
    if (w && w->listener && !w->destroying)
        w->listener(w, GUI_CALL_INVOKE, message, payload);
}

int ycGUIWidgetHitTest(ycGUIWidget_t *w, int x, int y)
{
    // Looks only at the widget's own flag; hidden ancestors and the enabled flag play no part.
    if (!w || !w->visible || !s_HandlerTakes(w, GUI_MSG_HITTEST))
        return 0;
    ycGUIPointMsg_t m = {x, y};
    return w->handler(w, GUI_MSG_HITTEST, &m) != 0;
}

int ycGUIWidgetHitTestDeep(ycGUIWidget_t *w, int x, int y)
{
    if (!w)
        return 0;
    if (ycGUIWidgetHitTest(w, x, y))
        return 1;
    // A miss above may also mean hidden, so the flag is tested again to leave out the whole
    // subtree. A visible widget's children are tried even when the point is outside it, since a
    // child may reach beyond its parent.
    if (!w->visible)
        return 0;
    for (int i = 1; i <= ptrArrayCount(w->children); i++)
        if (ycGUIWidgetHitTestDeep((ycGUIWidget_t *)ptrArrayGet(w->children, i), x, y))
            return 1;
    return 0;
}

uint32_t ycGUIWidgetSendTick(ycGUIWidget_t *w, double seconds)
{
    // The payload points at this function's parameter, so a receiver must copy the value if it
    // wants to keep it.
    return ycGUIWidgetWants(w, GUI_MSG_TICK) ? ycGUIWidgetSend(w, GUI_MSG_TICK, &seconds) : 0;
}

uint32_t ycGUIWidgetSendRender(ycGUIWidget_t *w)
{
    if (!ycGUIWidgetWants(w, GUI_MSG_RENDER))
        return 0;
    // The clip covers this widget's message alone; its children are not drawn from here.
    ygGUISetClipRect(w->x, w->y, w->width, w->height);
    uint32_t result = ycGUIWidgetSend(w, GUI_MSG_RENDER, nullptr);
    Y3D_ClearClipRect();
    return result;
}

uint32_t ycGUIWidgetSendFocus(ycGUIWidget_t *w, uint32_t type, uint32_t on)
{
    if (!ycGUIWidgetWants(w, GUI_MSG_FOCUS))
        return 0;
    ycGUIFocusMsg_t m = {on, type};
    return ycGUIWidgetSend(w, GUI_MSG_FOCUS, &m);
}

uint32_t ycGUIWidgetSendMouse(ycGUIWidget_t *w, uint32_t button, int x, int y, uint32_t down, uint32_t inside)
{
    if (!ycGUIWidgetWants(w, GUI_MSG_MOUSE))
        return 0;
    ycGUIMouseEvent_t m = {down, inside, button, x, y};
    return ycGUIWidgetSend(w, GUI_MSG_MOUSE, &m);
}

uint32_t ycGUIWidgetSendHover(ycGUIWidget_t *w, int x, int y, uint32_t on)
{
    // Without a taker the stored hover state is left as it was.
    if (!ycGUIWidgetWants(w, GUI_MSG_HOVER))
        return 0;
    on = on ? 1 : 0;
    // Bit 1 repeats enter, bit 2 repeats leave. With hoverRepeat 1, a second enter is sent again,
    // while a second leave gives 1 & 2 = 0 and is dropped.
    if (w->hover == on && !(w->hoverRepeat & (on ? 1 : 2)))
        return 0;
    // Stored before sending, so the receiver reads the new state from the widget.
    w->hover = on;
    ycGUIHoverMsg_t m = {on, x, y};
    return ycGUIWidgetSend(w, GUI_MSG_HOVER, &m);
}

uint32_t ycGUIWidgetSendKey(ycGUIWidget_t *w, uint32_t key, uint32_t pressed, uint32_t mods)
{
    if (!ycGUIWidgetWants(w, GUI_MSG_KEY))
        return 0;
    ycGUIKeyMsg_t m = {pressed, key, mods};
    return ycGUIWidgetSend(w, GUI_MSG_KEY, &m);
}
