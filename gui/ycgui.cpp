// GUI manager: root, layers, underlay, input routing, focus, tick, render and the tooltip trigger.
//
// Handlers run inside the routing and may hide or destroy widgets, the one being routed to
// included. Every widget pointer the manager keeps (hover, focus, capture, tooltip, underlay,
// layer roots, and the widget an entry is working on) is let go in ycGUIForgetWidget before the
// widget hears GUI_MSG_DESTROY, so the routing never follows a destroyed widget.
#include "gui/ycgui.h"

#include <cstdlib>
#include <vector>

#include "gui/ycdialog.h"
#include "gui/ycgraphic.h"
#include "gui/ycguiimage.h"
#include "gui/ycguiplace.h"
#include "gui/yctooltip.h"
#include "runtime/ylog.h"
#include "runtime/yptrarray.h"
#include "runtime/ytimer.h"

// Routes pointer, key and clipboard input, ticks and drawing through a stack of layers. Input
// looks from the highest layer down until something takes it, while ticks and drawing go from the
// lowest up, so what is drawn last is asked first. The single record s_gui carries the state
// between calls: a press sets key focus and capture, moves with the button held go to the capture,
// and the release ends it. ycGUIInit must come before the rest, and ycGUIDestroy takes the widgets
// down while the layer table still exists, because ycGUIForgetWidget reads it.
#define TOOLTIP_REST_MS 200
#define MAX_WATCHED 8

typedef struct {
    ycGUICallback_t callback;
    uint32_t flags;        // GUI_UNDERLAY_MOUSE, GUI_UNDERLAY_KEYS
    // Set by a press inside and cleared by the next release, so a release counts as a click just
    // when its own button went down on the underlay.
    uint32_t pressed[3];   // by button
} ycUnderlayData_t;

static struct {
    int started;
    // Compared with the clock in ycGUITick to decide when the pointer has rested long enough for a
    // tooltip.
    uint32_t lastInput;          // ycTimerGetTime of the last press, release, key, move or clipboard call
    int lastX, lastY;            // -1 until the pointer first moves
    ycGUIWidget_t *root;
    ycGUIWidget_t *hover, *capture, *focus;
    // While it is set, keys are swallowed, hover is not rerouted and no tooltip appears. It can
    // stay set with capture null when the captured widget is destroyed during the drag.
    int buttonHeld;              // from a press the GUI took to the next release
    ycGUIWidget_t *underlay;
    Y3DFONT *font;
    ptrArray_t *layers;          // ycGUILayer_t, index 1 the lowest
    ycGUIWidget_t *tooltip;      // made on first use
    ycGUIWidget_t *tooltipFor;   // the widget it was last shown for
    // Addresses of local variables, used as a stack. ycGUIForgetWidget writes null through them.
    ycGUIWidget_t **watched[MAX_WATCHED];   // locals of the entries that outlive a handler call
    int watchCount;
} s_gui = {0, 0, -1, -1, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {}, 0};

static const ycGUITooltipOps_t s_ownTooltip = {ycTooltipCreate, ycTooltipSetText, ycTooltipPlace};
// Held as a copy, so a table passed to ycGUISetTooltipOps need not outlive that call.
static ycGUITooltipOps_t s_tooltipOps = s_ownTooltip;
// Filled from the front without gaps; the first null entry ends the used part.
static void (*s_atDestroy[16])(void);
static ycGUIKindOps_t s_kindOps[32];

// One row for each layer, row 0 being layer id 1. The fifth row swallows clicks and keys and
// admits just its top child; the sixth does the same and also hides that child on an outside press
// and passes the capture along during a drag.
static const struct {
    uint8_t drawn, input, swallowClicks, autoHide, swallowKeys, topmostOnly, dragHover;
} s_layerFlags[GUI_LAYER_COUNT] = {
    {1, 1, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0, 0},
    {1, 1, 1, 0, 1, 1, 0}, {1, 1, 1, 1, 1, 1, 1}, {1, 1, 0, 0, 0, 0, 0},
};

// ---- watched locals ----

// A local that must read 0 once its widget (or an ancestor) is destroyed while a handler runs.
namespace {
class WatchScope {
public:
    // m_on remembers whether a slot was taken, so the destructor gives back just what was pushed.
    // Scopes must end in the reverse order of their start, which block-local objects do by
    // themselves.
    explicit WatchScope(ycGUIWidget_t **slot) : m_on(s_gui.watchCount < MAX_WATCHED)
    {
        if (m_on)
            s_gui.watched[s_gui.watchCount++] = slot;
    }
    ~WatchScope()
    {
        if (m_on)
            s_gui.watchCount--;
    }
    WatchScope(const WatchScope &) = delete;
    WatchScope &operator=(const WatchScope &) = delete;

private:
    bool m_on;
};
}  // namespace

static int s_IsOrBelow(ycGUIWidget_t *w, ycGUIWidget_t *top)
{
    // A widget counts as below itself, and null is below nothing, so holders that are empty can be
    // tested without a check of their own.
    return w && (w == top || ycGUIWidgetIsAncestor(top, w));
}

static int s_Usable(ycGUIWidget_t *w) { return ycGUIWidgetIsShown(w) && ycGUIWidgetIsEnabled(w); }

static uint32_t s_Now(void) { return ycTimerGetTime(); }

// ---- layers ----

static ycGUILayer_t *s_Layer(uint32_t id) { return (ycGUILayer_t *)ptrArrayGet(s_gui.layers, (int)id); }

// The root's last child with its own visible flag, when its own enabled flag is set too.
static ycGUIWidget_t *s_TopChild(ycGUILayer_t *layer)
{
    if (!layer || !layer->root)
        return nullptr;
    for (int i = ycGUIWidgetGetChildCount(layer->root); i >= 1; i--) {
        ycGUIWidget_t *c = ycGUIWidgetGetChild(layer->root, i);
        // The search ends at the highest visible child even if that one is disabled. With a
        // disabled dialog above an enabled one the result is null, not the lower dialog.
        if (c->visible)
            return c->enabled ? c : nullptr;
    }
    return nullptr;
}

static int s_LayerLive(ycGUILayer_t *layer)
{
    // A layer without a visible, enabled top child is not live. That is why a click-swallowing
    // layer blocks nothing while it has no open dialog or menu.
    return layer && layer->root && layer->drawn && layer->input && s_Usable(layer->root) && s_TopChild(layer);
}

// The layer whose root lies above the widget.
static ycGUILayer_t *s_LayerOf(ycGUIWidget_t *w)
{
    for (int i = 1; i <= ptrArrayCount(s_gui.layers); i++) {
        ycGUILayer_t *layer = s_Layer((uint32_t)i);
        if (layer->root && s_IsOrBelow(w, layer->root))
            return layer;
    }
    return nullptr;
}

// A topmostOnly layer admits only its top child and what lies below it.
static int s_Admitted(ycGUILayer_t *layer, ycGUIWidget_t *w)
{
    // In such a layer a lower dialog may still be drawn, but a hit on it is turned into a miss by
    // s_LayerHit, and the layer's swallow flags then decide what happens.
    return !layer->topmostOnly || s_IsOrBelow(w, s_TopChild(layer));
}

static ycGUIWidget_t *s_LayerHit(ycGUILayer_t *layer, int x, int y)
{
    ycGUIWidget_t *hit = ycGUIHitTest(layer->root, x, y);
    return hit && s_Admitted(layer, hit) ? hit : nullptr;
}

// ---- focus and capture ----

static void s_Pass(ycGUIWidget_t **holder, ycGUIWidget_t *w, uint32_t type)
{
    // Giving the focus to its present holder sends no messages, so a second click into a focused
    // field does not make it lose and regain the focus.
    if (*holder == w)
        return;
    // The old holder hears of the loss while it is still recorded, and the new one hears of the
    // gain after the record has changed. A handler asking ycGUIHasFocus therefore gets yes in both
    // cases.
    if (ycGUIWidget_t *old = *holder; old && s_Usable(old))
        ycGUIWidgetSendFocus(old, type, 0);
    *holder = w;
    if (w && s_Usable(w))
        ycGUIWidgetSendFocus(w, type, 1);
}

static void s_SetKeyFocus(ycGUIWidget_t *w) { s_Pass(&s_gui.focus, w, GUI_FOCUS_KEY); }
static void s_SetCapture(ycGUIWidget_t *w) { s_Pass(&s_gui.capture, w, GUI_FOCUS_CAPTURE); }

void ycGUISetFocus(ycGUIWidget_t *w, uint32_t type)
{
    if (type == GUI_FOCUS_KEY)
        s_SetKeyFocus(w);
    else
        s_SetCapture(w);
}

void ycGUIReleaseFocus(ycGUIWidget_t *w, uint32_t type)
{
    if (!w)
        return;
    // Just the present holder can release, so a late call from a widget that has already lost the
    // focus does not take it from its successor. Types other than GUI_FOCUS_KEY mean the capture.
    if (type == GUI_FOCUS_KEY && s_gui.focus == w)
        s_SetKeyFocus(nullptr);
    else if (type != GUI_FOCUS_KEY && s_gui.capture == w)
        s_SetCapture(nullptr);
}

int ycGUIHasFocus(ycGUIWidget_t *w, uint32_t type)
{
    return w && (type == GUI_FOCUS_KEY ? s_gui.focus : s_gui.capture) == w;
}

ycGUIWidget_t *ycGUIGetFocus(uint32_t type) { return type == GUI_FOCUS_KEY ? s_gui.focus : s_gui.capture; }
ycGUIWidget_t *ycGUIGetHover(void) { return s_gui.hover; }

static int s_EditCandidate(ycGUIWidget_t *c) { return ycGUIWidgetIsEdit(c) && c->visible && c->enabled; }

void ycGUIFocusNextEdit(ycGUIWidget_t *w)
{
    // Moves among siblings alone, wrapping round: with four fields and w the third, the order
    // tried is 4, 1, 2. If none of them qualifies the focus stays where it is.
    ycGUIWidget_t *p = ycGUIWidgetGetParent(w);
    if (!p || !s_Usable(p))
        return;
    const int n = ycGUIWidgetGetChildCount(p);
    int at = 1;
    while (at <= n && ycGUIWidgetGetChild(p, at) != w)
        at++;
    for (int i = at + 1; i <= n; i++)
        if (s_EditCandidate(ycGUIWidgetGetChild(p, i)))
            return s_SetKeyFocus(ycGUIWidgetGetChild(p, i));
    for (int i = 1; i < at && i <= n; i++)
        if (s_EditCandidate(ycGUIWidgetGetChild(p, i)))
            return s_SetKeyFocus(ycGUIWidgetGetChild(p, i));
}

static ycGUIWidget_t *s_FirstEditBelow(ycGUIWidget_t *w)
{
    // Depth first in list order. A hidden or disabled child is skipped with its whole subtree, so
    // the field found has no such widget between itself and w.
    for (int i = 1; i <= ycGUIWidgetGetChildCount(w); i++) {
        ycGUIWidget_t *c = ycGUIWidgetGetChild(w, i);
        if (!c->visible || !c->enabled)
            continue;
        if (ycGUIWidgetIsEdit(c))
            return c;
        if (ycGUIWidget_t *found = s_FirstEditBelow(c))
            return found;
    }
    return nullptr;
}

int ycGUIFocusFirstEdit(ycGUIWidget_t *w)
{
    if (!s_Usable(w))
        return 0;
    // When w is an edit field itself it takes the focus and its children are not searched.
    ycGUIWidget_t *edit = ycGUIWidgetIsEdit(w) ? w : s_FirstEditBelow(w);
    if (!edit)
        return 0;
    s_SetKeyFocus(edit);
    return 1;
}

// The focus takes keys while it sits in a live layer that no live key-swallowing layer above
// covers, is admitted by its own layer and is shown and enabled, and no drag is under way.
static int s_FocusIsLive(void)
{
    if (!s_gui.focus || s_gui.buttonHeld || !s_Usable(s_gui.focus))
        return 0;
    ycGUILayer_t *own = s_LayerOf(s_gui.focus);
    if (!s_LayerLive(own) || !s_Admitted(own, s_gui.focus))
        return 0;
    // The own id doubles as the layer's index, so the loop starts at the next layer up. A field in
    // a control layer stops taking keys as soon as a dialog opens in a live key-swallowing layer
    // above it.
    for (int i = (int)own->id + 1; i <= ptrArrayCount(s_gui.layers); i++) {
        ycGUILayer_t *above = s_Layer((uint32_t)i);
        if (above->swallowKeys && s_LayerLive(above))
            return 0;
    }
    return 1;
}

// ---- hit testing ----

static ycGUIWidget_t *s_HitSearch(ycGUIWidget_t *w, int x, int y)
{
    // Children are asked from last to first, the reverse of drawing, so the one drawn on top wins.
    // A child is asked even where its parent would not be hit, and disabled widgets are searched
    // too.
    for (int i = ycGUIWidgetGetChildCount(w); i >= 1; i--) {
        ycGUIWidget_t *c = ycGUIWidgetGetChild(w, i);
        if (!c->visible)
            continue;
        if (ycGUIWidget_t *hit = s_HitSearch(c, x, y))
            return hit;
    }
    return ycGUIWidgetHitTest(w, x, y) ? w : nullptr;
}

ycGUIWidget_t *ycGUIHitTest(ycGUIWidget_t *root, int x, int y)
{
    // Negative coordinates stand for a pointer outside the screen. A root without children is
    // never hit, so an empty layer lets the point through.
    if (x < 0 || y < 0 || !root || !ycGUIWidgetIsShown(root) || ycGUIWidgetGetChildCount(root) == 0)
        return nullptr;
    return s_HitSearch(root, x, y);
}

int ycGUIPointOverGUI(int x, int y)
{
    for (int id = ptrArrayCount(s_gui.layers); id >= 1; id--) {
        ycGUILayer_t *layer = s_Layer((uint32_t)id);
        // A hit counts here even in a layer whose input is off, as long as it is drawn; swallowing
        // without a hit needs a live layer.
        if (layer->drawn && ycGUIHitTest(layer->root, x, y))
            return 1;
        if (layer->swallowClicks && s_LayerLive(layer))
            return 1;
    }
    return 0;
}

// ---- hover ----

// The widget and its ancestors up to, not including, its layer root; empty for none, the GUI
// root and a layer root.
static std::vector<ycGUIWidget_t *> s_HoverChain(ycGUIWidget_t *w)
{
    std::vector<ycGUIWidget_t *> chain;
    // Ordered from the widget outwards, so back() is the ancestor nearest the layer root.
    // s_RouteHover relies on this to strip the shared part from the end.
    for (; w && w != s_gui.root && w->parent && w->parent != s_gui.root; w = w->parent)
        chain.push_back(w);
    return chain;
}

static void s_RouteHover(ycGUIWidget_t *to, int x, int y)
{
    std::vector<ycGUIWidget_t *> oldChain = s_HoverChain(s_gui.hover), newChain = s_HoverChain(to);
    ycGUIWidget_t *common = nullptr;
    // Strips the ancestors both chains share. Going from a button to a label in one dialog leaves
    // the button in the old chain and the label in the new one, with the dialog as common: the
    // button hears 0, then the dialog and the label hear 1.
    while (!oldChain.empty() && !newChain.empty() && oldChain.back() == newChain.back()) {
        common = oldChain.back();
        oldChain.pop_back();
        newChain.pop_back();
    }
    for (ycGUIWidget_t *w : oldChain)
        if (s_Usable(w))
            ycGUIWidgetSendHover(w, x, y, 0);
    // A target with an empty chain and nothing in common is a root or null, and is stored as no
    // hover.
    s_gui.hover = newChain.empty() && !common ? nullptr : to;
    if (!newChain.empty() && common && s_Usable(common))
        ycGUIWidgetSendHover(common, x, y, 1);
    // Entering goes from the outermost new widget inwards.
    for (auto it = newChain.rbegin(); it != newChain.rend(); ++it)
        if (s_Usable(*it))
            ycGUIWidgetSendHover(*it, x, y, 1);
    // The new chain is empty because the target is the common widget: the pointer went from a
    // child to its parent or stayed on the same widget. It still hears of the move, once.
    if (newChain.empty() && common && s_Usable(to))
        ycGUIWidgetSendHover(to, x, y, 1);
}

// ---- input ----

int ycGUIMouseDown(uint32_t button, int x, int y)
{
    s_gui.lastInput = s_Now();
    ycGUIHideTooltip();
    int taken = 0;
    // Hiding waits until the loop is over and the focus is settled. The watch clears the pointer
    // if a focus handler destroys the widget first.
    ycGUIWidget_t *toHide = nullptr;
    WatchScope watchHide(&toHide);
    for (int id = ptrArrayCount(s_gui.layers); id >= 1 && !taken; id--) {
        ycGUILayer_t *layer = s_Layer((uint32_t)id);
        if (!s_LayerLive(layer))
            continue;
        ycGUIWidget_t *hit = s_LayerHit(layer, x, y);
        if (hit) {
            WatchScope watchHit(&hit);
            // A disabled widget takes the press without hearing of it, so the click does not reach
            // what lies below.
            if (ycGUIWidgetIsEnabled(hit))
                ycGUIWidgetSendMouse(hit, button, x, y, 1, 1);
            // The handler has already run and may have destroyed the widget, in which case hit is
            // null now. The same can happen in the focus handler, hence the second test before the
            // capture.
            if (hit)
                s_SetKeyFocus(hit);
            if (hit)
                s_SetCapture(hit);
            taken = 1;
        } else if (layer->swallowClicks) {
            taken = 1;
            if (layer->autoHide)
                toHide = s_TopChild(layer);
        }
    }
    s_gui.buttonHeld = taken;
    if (!taken) {
        // A press on nothing in the GUI ends typing: the focused field loses the keys.
        s_SetKeyFocus(nullptr);
        s_SetCapture(nullptr);
    }
    if (toHide)
        ycGUIWidgetShow(toHide, 0);
    return taken;
}

int ycGUIMouseUp(uint32_t button, int x, int y)
{
    // Cleared before handlers run, so a handler that asks for key or focus state no longer sees a
    // drag.
    s_gui.buttonHeld = 0;
    s_gui.lastInput = s_Now();
    ycGUIHideTooltip();
    if (!s_gui.capture) {
        s_SetCapture(nullptr);
        return 0;
    }
    int taken = 0;
    for (int id = ptrArrayCount(s_gui.layers); id >= 1 && !taken; id--) {
        ycGUILayer_t *layer = s_Layer((uint32_t)id);
        if (!s_LayerLive(layer))
            continue;
        ycGUIWidget_t *hit = s_LayerHit(layer, x, y);
        // A release on the captured widget is sent as inside, which is what makes it a click. A
        // hit on another widget, or a swallowing layer, stops the search and sends it as outside.
        if (hit && hit == s_gui.capture) {
            taken = 1;
            if (ycGUIWidgetIsEnabled(s_gui.capture))
                ycGUIWidgetSendMouse(s_gui.capture, button, x, y, 0, 1);
        } else if (hit || layer->swallowClicks) {
            if (s_Usable(s_gui.capture))
                ycGUIWidgetSendMouse(s_gui.capture, button, x, y, 0, 0);
            taken = 1;
            ycGUIWidget_t *top = s_TopChild(layer);
            // Releasing beside an open menu closes it if the press began in that menu. The capture
            // is read again here because the handler above may have destroyed the widget.
            if (!hit && layer->topmostOnly && layer->autoHide && s_gui.capture && s_IsOrBelow(s_gui.capture, top))
                ycGUIWidgetShow(top, 0);
        }
    }
    // No layer stopped the search, but the captured widget still has to learn that the button is
    // up.
    if (!taken && s_Usable(s_gui.capture))
        ycGUIWidgetSendMouse(s_gui.capture, button, x, y, 0, 0);
    s_SetCapture(nullptr);
    return taken;
}

// A drag: the capture follows the pointer, and in a dragHover layer passes to the widget under it.
static void s_DragMove(int x, int y)
{
    for (int id = ptrArrayCount(s_gui.layers); id >= 1; id--) {
        ycGUILayer_t *layer = s_Layer((uint32_t)id);
        if (!s_LayerLive(layer))
            continue;
        ycGUIWidget_t *hit = s_LayerHit(layer, x, y);
        if (hit && hit == s_gui.capture) {
            if (ycGUIWidgetIsEnabled(hit))
                ycGUIWidgetSendHover(hit, x, y, 1);
            return;
        }
        if (!hit && !layer->swallowClicks)
            continue;
        WatchScope watchHit(&hit);
        // The old holder hears that the pointer left before the capture moves on. In a menu layer
        // this lets the highlight follow the pointer from item to item with the button held.
        if (s_Usable(s_gui.capture))
            ycGUIWidgetSendHover(s_gui.capture, x, y, 0);
        if (hit && layer->dragHover) {
            s_gui.capture = hit;   // handed over without focus messages
            if (ycGUIWidgetIsEnabled(hit))
                ycGUIWidgetSendHover(hit, x, y, 1);
        }
        return;
    }
    if (s_Usable(s_gui.capture))
        ycGUIWidgetSendHover(s_gui.capture, x, y, 0);
}

void ycGUIMouseMove(int x, int y)
{
    // Repeated reports of the same position do not restart the rest time, so a tooltip can come up
    // while move events keep arriving.
    if (x != s_gui.lastX || y != s_gui.lastY) {
        s_gui.lastX = x;
        s_gui.lastY = y;
        s_gui.lastInput = s_Now();
        ycGUIHideTooltip();
    }
    if (x < 0 || y < 0) {
        ycGUIHideTooltip();
        if (!s_gui.buttonHeld)
            s_RouteHover(nullptr, x, y);
        else if (s_Usable(s_gui.capture))
            ycGUIWidgetSendHover(s_gui.capture, x, y, 0);
        return;
    }
    if (s_gui.buttonHeld) {
        // With the captured widget gone the drag goes on without a receiver, and moves are ignored
        // until the release.
        if (s_gui.capture)
            s_DragMove(x, y);
        return;
    }
    for (int id = ptrArrayCount(s_gui.layers); id >= 1; id--) {
        ycGUILayer_t *layer = s_Layer((uint32_t)id);
        if (!s_LayerLive(layer))
            continue;
        if (ycGUIWidget_t *hit = s_LayerHit(layer, x, y))
            return s_RouteHover(hit, x, y);
        if (layer->swallowClicks)
            return s_RouteHover(nullptr, x, y);
    }
    if (s_gui.hover)
        s_RouteHover(nullptr, x, y);
}

uint32_t ycGUIKey(uint32_t key, uint32_t mods)
{
    s_gui.lastInput = s_Now();
    ycGUIHideTooltip();
    if (s_gui.buttonHeld)
        return 1;
    if (s_FocusIsLive()) {
        ycGUIWidget_t *w = s_gui.focus;
        WatchScope watch(&w);
        // The key climbs from the focused widget through its parents until a handler returns
        // nonzero, so a dialog gets what its field does not use. The parent is read and watched
        // before the handler runs, because the handler may destroy w or the parent.
        while (w) {
            ycGUIWidget_t *next = w->parent;
            WatchScope watchNext(&next);
            if (s_Usable(w))
                if (uint32_t r = ycGUIWidgetSendKey(w, key, 1, mods))
                    return r;
            w = next;
        }
    }
    // No handler wanted the key, but an open layer that swallows keys still reports it as taken.
    for (int id = 1; id <= ptrArrayCount(s_gui.layers); id++) {
        ycGUILayer_t *layer = s_Layer((uint32_t)id);
        if (layer->swallowKeys && s_LayerLive(layer))
            return 1;
    }
    return 0;
}

static void s_Clipboard(int which)
{
    s_gui.lastInput = s_Now();
    ycGUIHideTooltip();
    // A kind beyond the table has no operations. The bound must be checked before the table is
    // indexed.
    if (!s_FocusIsLive() || s_gui.focus->kind >= sizeof s_kindOps / sizeof s_kindOps[0])
        return;
    const ycGUIKindOps_t &ops = s_kindOps[s_gui.focus->kind];
    void (*op)(ycGUIWidget_t *) = which == 0 ? ops.cut : which == 1 ? ops.copy : ops.paste;
    if (op)
        op(s_gui.focus);
}

void ycGUICut(void) { s_Clipboard(0); }
void ycGUICopy(void) { s_Clipboard(1); }
void ycGUIPaste(void) { s_Clipboard(2); }

// ---- tick, render, resize ----

// Drawing order: the widget, then each child's whole subtree in list order. The list is read
// afresh at every step, so a handler that changes it moves the walk along with it.
static void s_VisitTick(ycGUIWidget_t *w, double seconds)
{
    ycGUIWidgetSendTick(w, seconds);
    for (int i = 1; i <= ycGUIWidgetGetChildCount(w); i++) {
        ycGUIWidget_t *c = ycGUIWidgetGetChild(w, i);
        // A hidden or disabled child is left out with its whole subtree; drawing below skips just
        // the hidden ones, so disabled widgets are still drawn.
        if (c->visible && c->enabled)
            s_VisitTick(c, seconds);
    }
}

static void s_VisitRender(ycGUIWidget_t *w)
{
    ycGUIWidgetSendRender(w);
    for (int i = 1; i <= ycGUIWidgetGetChildCount(w); i++) {
        ycGUIWidget_t *c = ycGUIWidgetGetChild(w, i);
        if (c->visible)
            s_VisitRender(c);
    }
}

void ycGUITick(double seconds)
{
    for (int id = 1; id <= ptrArrayCount(s_gui.layers); id++) {
        ycGUILayer_t *layer = s_Layer((uint32_t)id);
        if (layer->root && layer->drawn && layer->input && s_Usable(layer->root))
            s_VisitTick(layer->root, seconds);
    }
    // The unsigned difference stays right when the clock wraps. With the last input at 1000 the
    // tooltip may appear from 1201 on. Column 0 and row 0 do not count as resting, which also
    // leaves out the initial -1.
    if (!s_gui.buttonHeld && s_gui.lastX >= 1 && s_gui.lastY >= 1 &&
        s_Now() - s_gui.lastInput > TOOLTIP_REST_MS)
        ycGUIShowTooltip(s_gui.hover, s_gui.lastX, s_gui.lastY);
}

void ycGUIRender(void)
{
    for (int id = 1; id <= ptrArrayCount(s_gui.layers); id++) {
        ycGUILayer_t *layer = s_Layer((uint32_t)id);
        if (layer->root && layer->drawn && ycGUIWidgetIsShown(layer->root))
            s_VisitRender(layer->root);
    }
}

// The walk of s_VisitRender, collecting what the drawing handlers cover.
static void s_VisitCovered(ycGUIWidget_t *w, int (*rects)[4], int most, int *n)
{
    // A widget without an active render handler covers nothing itself, but its children are still
    // visited. Once most rectangles are stored the rest are dropped.
    if (*n < most && (w->handlerMask & GUI_MSG_RENDER) && w->handler && !w->destroying) {
        int r[4];
        int got = w->kind == GUI_KIND_DIALOG ? ycDialogCoveredRect(w, r)
                  : w->kind == GUI_KIND_PICTURE ? ycGraphicCoveredRect(w, r)
                                                : 0;
        if (got && r[2] > r[0] && r[3] > r[1]) {
            for (int k = 0; k < 4; k++)
                rects[*n][k] = r[k];
            (*n)++;
        }
    }
    for (int i = 1; i <= ycGUIWidgetGetChildCount(w); i++) {
        ycGUIWidget_t *c = ycGUIWidgetGetChild(w, i);
        if (c->visible)
            s_VisitCovered(c, rects, most, n);
    }
}

int ycGUICoveredRects(int (*rects)[4], int most)
{
    int n = 0;
    for (int id = 1; id <= ptrArrayCount(s_gui.layers); id++) {
        ycGUILayer_t *layer = s_Layer((uint32_t)id);
        if (layer->root && layer->drawn && ycGUIWidgetIsShown(layer->root))
            s_VisitCovered(layer->root, rects, most, &n);
    }
    return n;
}

void ycGUIResize(int width, int height)
{
    // The capture is let go before the sizes change, so a drag does not carry on against the new
    // geometry.
    s_SetCapture(nullptr);
    ycGUIWidgetSetSize(s_gui.root, width, height);
    for (int id = 1; id <= ptrArrayCount(s_gui.layers); id++)
        ycGUIWidgetSetSize(s_Layer((uint32_t)id)->root, width, height);
}

// ---- layers and screen ----

ycGUILayer_t *ycGUIGetLayer(uint32_t id) { return id >= 1 ? s_Layer(id) : nullptr; }

ycGUIWidget_t *ycGUIGetLayerRoot(uint32_t id)
{
    ycGUILayer_t *layer = ycGUIGetLayer(id);
    return layer ? layer->root : nullptr;
}

void ycGUISetLayerInput(uint32_t id, int on)
{
    // Turning input off stops mouse, keys and ticks for the layer, since those walks test the
    // flag. It goes on being drawn.
    if (ycGUILayer_t *layer = ycGUIGetLayer(id))
        layer->input = on ? 1 : 0;
}

void ycGUIDisableControlLayers(void)
{
    ycGUISetLayerInput(GUI_LAYER_PICTURES, 0);
    ycGUISetLayerInput(GUI_LAYER_CONTROLS, 0);
}

void ycGUIEnableControlLayers(void)
{
    ycGUISetLayerInput(GUI_LAYER_PICTURES, 1);
    ycGUISetLayerInput(GUI_LAYER_CONTROLS, 1);
}

int ycGUIGetScreenWidth(void) { return ycGUIWidgetGetWidth(s_gui.root); }
int ycGUIGetScreenHeight(void) { return ycGUIWidgetGetHeight(s_gui.root); }
Y3DFONT *ycGUIGetDefaultFont(void) { return s_gui.font; }

// ---- underlay ----

static uint32_t ycUnderlayProc(ycGUIWidget_t *w, uint32_t message, void *payload)
{
    ycUnderlayData_t *d = (ycUnderlayData_t *)ycGUIWidgetGetData(w, GUI_KIND_UNDERLAY);
    if (!d)
        return 0;
    if (message == GUI_MSG_DESTROY) {
        free(d);
        w->data = nullptr;
        return 0;
    }
    if (!d->callback)
        return 0;
    switch (message) {
    case GUI_MSG_HITTEST:
        return 1;   // the whole screen, below every other widget
    case GUI_MSG_KEY:
        return (d->flags & GUI_UNDERLAY_KEYS) ? 1 : 0;
    case GUI_MSG_MOUSE: {
        ycGUIMouseEvent_t *m = (ycGUIMouseEvent_t *)payload;
        if (!(d->flags & GUI_UNDERLAY_MOUSE) || m->button > 2)
            return 0;
        if (m->down) {
            if (m->inside)
                d->pressed[m->button] = 1;
            return 0;
        }
        const uint32_t was = d->pressed[m->button];
        d->pressed[m->button] = 0;
        // A click needs press and release inside with the same button. The mark was cleared just
        // above in either case, so a release outside can't leave a stale press behind.
        if (!m->inside || !was)
            return 0;
        ycGUIWidgetNotify(w, GUI_MSG_NOTIFY, m);
        return 1;
    }
    default:
        return 0;
    }
}

static ycGUIWidget_t *ycUnderlayCreate(void)
{
    ycUnderlayData_t *d = (ycUnderlayData_t *)calloc(1, sizeof *d);
    if (!d) {
        ylLogWrite(YL_ERROR, "ycUnderlayCreate: mem error");
        return nullptr;
    }
    // Made right after the layers, before other widgets can join this one, so it is the first
    // child and the last one its layer asks in a hit test.
    ycGUIWidget_t *w = ycGUIWidgetCreate(ycGUIGetLayerRoot(GUI_LAYER_LABELS), nullptr, GUI_KIND_UNDERLAY, d,
                                         ycUnderlayProc);
    if (!w) {
        ylLogWrite(YL_ERROR, "ycUnderlayCreate: couldn't create widget");
        free(d);
        return nullptr;
    }
    ycGUIWidgetShow(w, 1);
    ycGUIWidgetAddMessages(w, GUI_MSG_HITTEST | GUI_MSG_KEY | GUI_MSG_MOUSE | GUI_MSG_DESTROY);
    ycGUIWidgetSetHoverRepeat(w, 1);
    return w;
}

void ycGUISetUnderlayCallback(ycGUICallback_t callback, uint32_t flags)
{
    ycUnderlayData_t *d = (ycUnderlayData_t *)ycGUIWidgetGetData(s_gui.underlay, GUI_KIND_UNDERLAY);
    if (!callback || !flags || !d)
        return;
    uint32_t mask = 0;
    if (flags & GUI_UNDERLAY_MOUSE)
        mask |= GUI_MSG_MOUSE | GUI_MSG_HOVER;
    if (flags & GUI_UNDERLAY_KEYS)
        mask |= GUI_MSG_KEY;
    // The notification mask follows the flags: mouse brings hover with it, keys stand alone. The
    // callback is also stored in d, because the handler stays inert while that field is null.
    ycGUIWidgetSetCallback(s_gui.underlay, callback, mask);
    d->callback = callback;
    d->flags = flags;
    ycGUIWidgetEnable(s_gui.underlay, 1);
}

void ycGUIClearUnderlayCallback(ycGUICallback_t callback)
{
    ycUnderlayData_t *d = (ycUnderlayData_t *)ycGUIWidgetGetData(s_gui.underlay, GUI_KIND_UNDERLAY);
    // The caller must name the callback it set, so a former owner can't remove one that has since
    // replaced its own.
    if (!d || !callback || d->callback != callback)
        return;
    d->callback = nullptr;
    ycGUIWidgetSetCallback(s_gui.underlay, nullptr, 0);
    ycGUIWidgetEnable(s_gui.underlay, 0);
}

ycGUIWidget_t *ycGUIGetUnderlay(void) { return s_gui.underlay; }

// ---- tooltip ----

void ycGUISetTooltipOps(const ycGUITooltipOps_t *ops) { s_tooltipOps = ops ? *ops : s_ownTooltip; }

void ycGUIAtDestroy(void (*release)(void))
{
    for (auto &slot : s_atDestroy) {
        // Registering the same function twice keeps one entry, so it runs once at shutdown. The
        // seventeenth different function is logged and not kept.
        if (slot == release)
            return;
        if (!slot) {
            slot = release;
            return;
        }
    }
    ylLogWrite(YL_ERROR, "ycGUIAtDestroy: table full");
}

void ycGUIRegisterKind(uint32_t kind, const ycGUIKindOps_t *ops)
{
    if (kind < sizeof s_kindOps / sizeof s_kindOps[0])
        s_kindOps[kind] = ops ? *ops : ycGUIKindOps_t{};
}

int ycGUIShowTooltip(ycGUIWidget_t *w, int x, int y)
{
    // Besides the widget's own hit test the point must lie in its rectangle, right and bottom
    // edges excluded.
    if (!s_Usable(w) || !ycGUIWidgetHitTest(w, x, y) || !w->tooltip || x < w->x || x >= w->x + w->width ||
        y < w->y || y >= w->y + w->height)
        return 0;
    // ycGUITick asks again on each tick while the pointer rests; this leaves a tooltip that is
    // already up where it is. The visible test is needed because hiding does not clear tooltipFor.
    if (s_gui.tooltip && s_gui.tooltip->visible && s_gui.tooltipFor == w)
        return 1;
    if (!s_tooltipOps.create || !s_tooltipOps.setText || !s_tooltipOps.place)
        return 0;
    if (!s_gui.tooltip)
        s_gui.tooltip = s_tooltipOps.create(w->tooltip);
    else
        s_tooltipOps.setText(s_gui.tooltip, w->tooltip);
    // Creation can fail, and then the next call tries again.
    if (!s_gui.tooltip)
        return 0;
    s_gui.tooltipFor = w;
    s_tooltipOps.place(s_gui.tooltip, x, y, w);
    ycGUIWidgetShow(s_gui.tooltip, 1);
    return 1;
}

void ycGUIHideTooltip(void) { ycGUIWidgetShow(s_gui.tooltip, 0); }
ycGUIWidget_t *ycGUIGetTooltip(void) { return s_gui.tooltip; }

// ---- lifetime ----

void ycGUIForgetWidget(ycGUIWidget_t *w)
{
    if (!w)
        return;
    // The pointer now stands over the nearest ancestor that survives (none for the GUI root).
    if (s_IsOrBelow(s_gui.hover, w))
        s_gui.hover = w->parent;
    // Clearing through s_SetKeyFocus rather than directly lets a holder that is still shown and
    // enabled hear of the loss before it is taken down.
    if (s_IsOrBelow(s_gui.focus, w))
        s_SetKeyFocus(nullptr);
    if (s_IsOrBelow(s_gui.capture, w))
        s_SetCapture(nullptr);
    if (s_IsOrBelow(s_gui.tooltipFor, w))
        s_gui.tooltipFor = nullptr;
    if (s_IsOrBelow(s_gui.tooltip, w))
        s_gui.tooltip = nullptr;
    if (s_IsOrBelow(s_gui.underlay, w))
        s_gui.underlay = nullptr;
    // The layer record stays with a null root, which is why the walks test root before using it.
    for (int i = 1; i <= ptrArrayCount(s_gui.layers); i++)
        if (s_IsOrBelow(s_Layer((uint32_t)i)->root, w))
            s_Layer((uint32_t)i)->root = nullptr;
    // Reaches the locals of routing calls still on the stack, so they read null when the handler
    // returns.
    for (int i = 0; i < s_gui.watchCount; i++)
        if (s_IsOrBelow(*s_gui.watched[i], w))
            *s_gui.watched[i] = nullptr;
    if (s_gui.root == w)
        s_gui.root = nullptr;
}

static int s_InitLayers(void)
{
    for (uint32_t id = 1; id <= GUI_LAYER_COUNT; id++) {
        ycGUILayer_t *layer = (ycGUILayer_t *)calloc(1, sizeof *layer);
        ycGUIWidget_t *root = layer ? ycGUIWidgetCreate(nullptr, nullptr, 0, nullptr, nullptr) : nullptr;
        // The append has to put the record at index id, since s_Layer looks layers up by id. On
        // failure this layer is undone here and the earlier ones are left to ycGUIDestroy.
        if (!root || !ptrArrayAppend(s_gui.layers, layer)) {
            ycGUIWidgetDestroy(root);
            free(layer);
            ylLogWrite(YL_ERROR, "ycGUIInit: couldn't create layer %u", id);
            return 0;
        }
        ycGUIPlace(root, nullptr, 0, GUI_PLACE_ABOVE_LEFT, 0);
        ycGUIWidgetShow(root, 1);
        const auto &f = s_layerFlags[id - 1];
        *layer = ycGUILayer_t{root, id, f.drawn, f.input, f.swallowClicks, f.autoHide, f.swallowKeys, f.topmostOnly,
                              f.dragHover};
    }
    return 1;
}

int ycGUIInit(void)
{
    s_gui.lastInput = s_Now();
    s_gui.lastX = s_gui.lastY = -1;
    // Set before anything can fail, because ycGUIDestroy returns at once while it is 0 and the
    // failure paths below depend on it.
    s_gui.started = 1;
    s_gui.font = ygFontCreate("MS Sans Serif", 8, 0);
    s_gui.root = ycGUIWidgetCreate(nullptr, nullptr, 0, nullptr, nullptr);
    s_gui.layers = ptrArrayNew();
    // The widget just made must also be the one the widget module reports as its root; if another
    // root exists already, start-up fails.
    if (!s_gui.root || ycGUIWidgetGetRoot() != s_gui.root || !s_gui.layers) {
        ylLogWrite(YL_ERROR, "ycGUIInit: couldn't create the root");
        ycGUIDestroy();
        return 0;
    }
    ycGUIWidgetShow(s_gui.root, 1);
    if (!s_InitLayers()) {
        ycGUIDestroy();
        return 0;
    }
    // A missing underlay does not fail start-up; setting its callback then has no effect.
    s_gui.underlay = ycUnderlayCreate();
    return 1;
}

void ycGUIDestroy(void)
{
    if (!s_gui.started)
        return;
    // Widgets go first, since their destruction still uses the layer table, font and images. The
    // registered release functions follow, then font, images and the layer records.
    ycGUIWidgetDestroy(s_gui.root ? s_gui.root : ycGUIWidgetGetRoot());
    for (auto &slot : s_atDestroy) {
        if (slot)
            slot();
        // Cleared after the call, so a function that registers itself again while running finds
        // its own entry and adds nothing.
        slot = nullptr;
    }
    ygFontRelease(s_gui.font);
    ycGUIImageFreeAll();
    ptrArrayFree(s_gui.layers, free);
    // Back to the starting values, so ycGUIInit can be called again and a second ycGUIDestroy does
    // nothing.
    s_gui = {0, 0, -1, -1, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {}, 0};
}
