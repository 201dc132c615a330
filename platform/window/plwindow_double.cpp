// The window layer's test double: windows without a screen whose toolkit events come from a
// script. Each pump hands the scripted events on in the order they were made, exactly as the GTK
// backend hands on real ones: size, move, activation, close and paint at once, input queued.
#include <algorithm>
#include <deque>
#include <string>

#include "platform/input/plinput.h"
#include "platform/kernel/plclock.h"
#include "platform/window/plwindow_internal.h"

struct s_Event_t {
    plWindow_t window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    uint32_t tick;   // when it was made
};

static std::deque<s_Event_t> s_script;
static plDisplayInfo_t s_display = {1024, 768, 32, 1024, 740};
static int s_boxAnswer = PL_IDOK;
static int s_boxes;
static std::string s_boxText, s_boxCaption;
static unsigned s_boxFlags;
static plWindow_t s_active;   // the window that has the activation, 0 for none

static int s_Create(plWindowRec_t *)
{
    return 1;
}

static void s_Destroy(plWindowRec_t *rec)
{
    if (s_active == rec->handle)
        s_active = 0;
}

static void s_Show(plWindowRec_t *rec, plShow_t how)
{
    rec->visible = how != PL_SHOW_HIDDEN;
    int state = how == PL_SHOW_MAXIMIZED ? PL_SIZE_MAXIMIZED : PL_SIZE_RESTORED;
    if (how != PL_SHOW_HIDDEN && state != rec->sizeState) {
        rec->sizeState = state;
        // A maximised window of the double takes the work area.
        int w = state == PL_SIZE_MAXIMIZED ? s_display.workWidth : rec->width;
        int h = state == PL_SIZE_MAXIMIZED ? s_display.workHeight : rec->height;
        plWindowDeliver(rec->handle, PL_MSG_SIZE, (uintptr_t)state, PL_MAKEPOINT(w, h));
    }
}

static void s_SetTitle(plWindowRec_t *)
{
}

static void s_Invalidate(plWindowRec_t *rec)
{
    // No screen to draw on: the draw a present asks for is made at once, so none is left due.
    rec->presentPending = false;
}

static void s_Pump(void)
{
    // Events scripted by the procedures while this runs wait for the next pump, as new toolkit
    // events would.
    std::deque<s_Event_t> now;
    now.swap(s_script);
    for (const s_Event_t &e : now) {
        if (!plWindowIsWindow(e.window))
            continue;
        switch (e.message) {
        case PL_MSG_KEYDOWN:
        case PL_MSG_KEYUP:
        case PL_MSG_MOUSEMOVE:
        case PL_MSG_BUTTONDOWN:
        case PL_MSG_BUTTONUP:
        case PL_MSG_WHEEL:
            plWindowQueueInputAt(e.window, e.message, e.wParam, e.lParam, e.tick);
            break;
        case PL_MSG_ACTIVATE:
            if (e.wParam) {
                if (s_active == e.window)
                    break;
                plWindow_t old = s_active;
                s_active = e.window;
                if (old)
                    plWindowDeliver(old, PL_MSG_ACTIVATE, 0, 0);
                plWindowDeliver(e.window, PL_MSG_ACTIVATE, e.wParam, 0);
            } else {
                if (s_active != e.window)
                    break;
                s_active = 0;
                plWindowDeliver(e.window, PL_MSG_ACTIVATE, 0, 0);
            }
            plWindowAppActive(s_active != 0);
            break;
        default:
            plWindowDeliver(e.window, e.message, e.wParam, e.lParam);
            break;
        }
    }
}

static void s_Add(plWindowRec_t *rec, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    s_script.push_back({rec->handle, message, wParam, lParam, plClockTickMs()});
}

static int s_ScriptKey(plWindowRec_t *rec, plKey_t key, unsigned mods, int down)
{
    // The double's keyboard is a US one, its hardware codes the X server's for those keys.
    unsigned ch = plKeyUSChar(key, (mods & PL_MOD_SHIFT) != 0);
    unsigned code = plInputKeyCodeFromScan(plInputScanFromKey(key));
    s_Add(rec, down ? PL_MSG_KEYDOWN : PL_MSG_KEYUP, (uintptr_t)key, PL_KEYINFO(code, mods, ch));
    return 1;
}

static int s_ScriptClose(plWindowRec_t *rec)
{
    s_Add(rec, PL_MSG_CLOSE, 0, 0);
    return 1;
}

static int s_ScriptSize(plWindowRec_t *rec, int width, int height)
{
    // The user cannot size it below its minimum.
    width = std::max(width, rec->minWidth);
    height = std::max(height, rec->minHeight);
    s_Add(rec, PL_MSG_SIZE, PL_SIZE_RESTORED, PL_MAKEPOINT(width, height));
    return 1;
}

static int s_ScriptMove(plWindowRec_t *rec, int x, int y)
{
    s_Add(rec, PL_MSG_MOVE, 0, PL_MAKEPOINT(x, y));
    return 1;
}

static int s_ScriptActivate(plWindowRec_t *rec, int active)
{
    s_Add(rec, PL_MSG_ACTIVATE, (uintptr_t)active, 0);
    return 1;
}

static int s_ScriptPaint(plWindowRec_t *rec)
{
    s_Add(rec, PL_MSG_PAINT, 0, 0);
    return 1;
}

static int s_ScriptMouse(plWindowRec_t *rec, uint32_t message, unsigned button, int x, int y)
{
    // For the wheel the "button" is the signed count of notches.
    uintptr_t w = message == PL_MSG_WHEEL ? (uintptr_t)(intptr_t)(int)button : (uintptr_t)button;
    s_Add(rec, message, w, PL_MAKEPOINT(x, y));
    return 1;
}

static void s_Shutdown(void)
{
    s_script.clear();
    s_active = 0;
    s_display = {1024, 768, 32, 1024, 740};
    s_boxAnswer = PL_IDOK;
    s_boxes = 0;
    s_boxText.clear();
    s_boxCaption.clear();
    s_boxFlags = 0;
}

static int s_Place(plWindowRec_t *rec, int x, int y, int width, int height)
{
    // The double's windows have no frame: the client origin is the outer one.
    if (width != rec->width || height != rec->height)
        plWindowDeliver(rec->handle, PL_MSG_SIZE, (uintptr_t)rec->sizeState, PL_MAKEPOINT(width, height));
    if (plWindowIsWindow(rec->handle) && (x != rec->x || y != rec->y))
        plWindowDeliver(rec->handle, PL_MSG_MOVE, 0, PL_MAKEPOINT(x, y));
    return 1;
}

static void s_SetMinSize(plWindowRec_t *)
{
}

static int s_IsDrawable(plWindowRec_t *rec)
{
    return rec->visible && rec->sizeState != PL_SIZE_MINIMIZED;
}

static int s_Raise(plWindowRec_t *rec)
{
    s_Add(rec, PL_MSG_ACTIVATE, 1, 0);
    return 1;
}

static void s_SetOwner(plWindowRec_t *, plWindowRec_t *)
{
}

static int s_MessageBox(plWindowRec_t *, const char *text, const char *caption, unsigned flags)
{
    s_boxes++;
    s_boxText = text;
    s_boxCaption = caption;
    s_boxFlags = flags;
    if ((flags & 0xf) == PL_MB_YESNO)
        return s_boxAnswer == PL_IDYES ? PL_IDYES : PL_IDNO;
    return PL_IDOK;
}

static int s_Display(plDisplayInfo_t *info)
{
    *info = s_display;
    return 1;
}

static void s_OuterOrigin(plWindowRec_t *rec, int *x, int *y)
{
    *x = rec->x;
    *y = rec->y;
}

void plWindowDoubleSetDisplay(const plDisplayInfo_t *info)
{
    s_display = *info;
}

void plWindowDoubleSetMessageBoxAnswer(int button)
{
    s_boxAnswer = button;
}

int plWindowDoubleMessageBoxes(void)
{
    return s_boxes;
}

void plWindowDoubleLastMessageBox(const char **text, const char **caption, unsigned *flags)
{
    *text = s_boxText.c_str();
    *caption = s_boxCaption.c_str();
    *flags = s_boxFlags;
}

// Nothing is drawn on a screen here: a shown window counts as drawn.
static int s_WaitShown(plWindow_t, int)
{
    return 1;
}

static const plWindowBackendOps_t s_ops = {
    s_Create,     s_Destroy,     s_Show,           s_SetTitle,    s_Pump,
    s_Invalidate, s_ScriptKey,   s_ScriptClose,    s_ScriptSize,  s_ScriptMove,
    s_ScriptActivate, s_ScriptPaint, s_ScriptMouse, s_Shutdown,
    s_Place,      s_SetMinSize,  s_IsDrawable,     s_Raise,       s_SetOwner,
    s_MessageBox, s_Display,  s_OuterOrigin,  s_WaitShown,   nullptr,       nullptr,
};

const plWindowBackendOps_t *plWindowDoubleOps(void)
{
    return &s_ops;
}
