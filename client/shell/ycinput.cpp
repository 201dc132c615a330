// Input devices: the keyboard and the mouse of the view's window, polled once a step.
#include "client/shell/ycinput.h"

#include <cstring>

#include "client/shell/ycevent.h"
#include "client/shell/ycwindow.h"
#include "platform/input/plinput.h"
#include "runtime/ylog.h"

typedef struct {
    uint8_t keys[256];
    plMouseState_t mouse;     // as the mouse device last reported it
    int exclusive;            // full screen: the pointer is kept on the window while acquired
    int confined;
} ycInputState_t;

static ycInputState_t s_in;

// ---- devices ----

int ycInputCreateFor(plWindow_t window, int exclusive)
{
    if (!plWindowIsWindow(window)) {
        ylLogWrite(YL_ERROR, "ycInputCreate:  failed to create keyboard device");
        return 1;
    }
    plInputAttach(window);
    memset(s_in.keys, 0, sizeof s_in.keys);
    s_in.mouse = plMouseState_t{};
    s_in.exclusive = exclusive;
    s_in.confined = 0;
    if (ycMainActive)
        ycInputAcquire(1);
    return 0;
}

int ycInputCreate(void)
{
    plWindow_t full = ycPlatformGetFullScreenWindow();
    return ycInputCreateFor(full ? full : ycPlatformGetMainWindow(), full != 0);
}

// Full screen: the pointer stays on the full-screen window (the system cursor shown) while it has
// the focus, and is let go with the focus, so that the rest of the desktop stays usable.
static void s_Confine(int on)
{
    if (on && s_in.exclusive && !s_in.confined) {
        s_in.confined = plInputConfinePointer(plInputTarget(), 1);
    } else if (!on && s_in.confined) {
        plInputConfinePointer(plInputTarget(), 0);
        s_in.confined = 0;
    }
}

void ycInputDestroy(void)
{
    s_Confine(0);
    s_in.exclusive = 0;
    plInputAttach(0);
    memset(s_in.keys, 0, sizeof s_in.keys);
    s_in.mouse = plMouseState_t{};
}

void ycInputAcquire(int on)
{
    if (!plInputAcquire(on))
        memset(s_in.keys, 0, sizeof s_in.keys);
    s_Confine(on && plInputIsAcquired());
}

void ycInputClearKeys(void)
{
    memset(s_in.keys, 0, sizeof s_in.keys);
}

int ycInputPollKeyboard(void)
{
    if (!ycMainActive)
        return 0;
    // A device that lost its window is taken back first.
    if (!plInputReadKeys(s_in.keys) && (!plInputAcquire(1) || !plInputReadKeys(s_in.keys)))
        ylLogWrite(YL_ERROR, "ycInputPollKeyboard: failed to poll keyboard\n");
    return 0;
}

// The window the 3D view and the GUI are drawn in: the full-screen window while there is one.
static plWindow_t s_ViewWindow(void)
{
    plWindow_t full = ycPlatformGetFullScreenWindow();
    return full ? full : ycPlatformGetMainWindow();
}

// A press or release is handled where its event put it: the devices are read once a frame, and a
// pointer that moved on since (a quick click, then a move) would otherwise turn the click into a
// drag from elsewhere. Keeps the polled position when there was no event or it lay outside the view.
// -1 when the event was in another of the program's windows (the About box, a panel): a press there
// is that window's, not the view's, even where the window lies over the view.
static int s_EventPosition(int button, int down, int *x, int *y)
{
    plWindow_t full = ycPlatformGetFullScreenWindow();
    plWindow_t view = s_ViewWindow();
    int ex, ey, width = 0, height = 0;
    int at = plInputButtonEventAt(view, button - 1, down, &ex, &ey);
    if (at <= 0)
        return at;
    plWindowGetClientSize(view, &width, &height);
    if (full || (ex >= 0 && ey >= 0 && ex < width && ey < height)) {
        *x = ex;
        *y = ey;
    }
    return 1;
}

int ycInputPollMouse(void)
{
    if (!ycMainActive) {
        ycEventMouseMove(-1, -1);
        return 0;
    }
    if (!plInputReadMouse(&s_in.mouse) && (!plInputAcquire(1) || !plInputReadMouse(&s_in.mouse)))
        ylLogWrite(YL_ERROR, "ycInputPollMouse: failed to poll mouse");
    ycMouseState_t m;
    if (ycInputGetMouseState(&m))
        m.x = m.y = -1;
    struct {
        int down;
        int *held;
        int button;
    } b[2] = {{m.left, &ycLeftHeld, 1}, {m.right, &ycRightHeld, 2}};
    // A press is handled where it was made and a release where it was let go, each with the pointer
    // moved there first; the pointer then goes where it is now, unless a press of this frame was let
    // go already: its release comes with the next read, and a move in between would drag.
    plMouseState_t now;
    if (!plInputPeekMouse(&now))
        now = s_in.mouse;
    int endedClick = 0;
    int movedX = -2, movedY = -2;   // each place handed on once per poll
    auto move = [&](int x, int y) {
        if (x != movedX || y != movedY)
            ycEventMouseMove(x, y);
        movedX = x;
        movedY = y;
    };
    for (auto &e : b) {
        if (e.down && !*e.held) {
            int x = m.x, y = m.y;
            *e.held = 1;
            // Held, so that it is not taken again, but never handed on: its release then ends nothing.
            if (s_EventPosition(e.button, 1, &x, &y) < 0)
                continue;
            move(x, y);
            ycEventMouseDown(e.button, x, y);
            if (!(now.buttons[e.button - 1] & 0x80))
                endedClick = 1;
        }
    }
    for (auto &e : b) {
        if (!e.down && *e.held) {
            int x = m.x, y = m.y;
            s_EventPosition(e.button, 0, &x, &y);
            move(x, y);
            *e.held = 0;
            ycEventMouseUp(e.button, x, y);
        }
    }
    if (!endedClick)
        move(m.x, m.y);
    return 0;
}

void ycInputSettleButtons(void)
{
    plMouseState_t now;
    if (!ycMainActive || !plInputPeekMouse(&now))
        return;
    int *held[2] = {&ycLeftHeld, &ycRightHeld};
    // A press made since the last poll is read now, before the key: a click and the keys typed
    // straight after it (into the field it chose) are taken in the order they were made.
    if (((now.buttons[0] & 0x80) && !ycLeftHeld) || ((now.buttons[1] & 0x80) && !ycRightHeld)) {
        ycInputPollMouse();
        if (!plInputPeekMouse(&now))
            return;
    }
    for (int b = 0; b < 2; b++) {
        if (!*held[b] || (now.buttons[b] & 0x80))
            continue;
        ycMouseState_t m;
        if (ycInputGetMouseState(&m))
            m.x = m.y = -1;
        s_EventPosition(b + 1, 0, &m.x, &m.y);
        *held[b] = 0;
        ycEventMouseUp(b + 1, m.x, m.y);
    }
}

int ycInputKeyDown(uint32_t scanCode)
{
    return (s_in.keys[scanCode & 255] & 0x80) != 0;
}

int ycInputGetMouseState(ycMouseState_t *state)
{
    if (!state)
        return 1;
    state->dx = s_in.mouse.dx;
    state->dy = s_in.mouse.dy;
    state->dz = s_in.mouse.dz;
    state->left = s_in.mouse.buttons[0] & 0x80;
    state->right = s_in.mouse.buttons[1] & 0x80;
    state->x = state->y = -1;
    if (!ycMainActive)
        return 0;
    plWindow_t full = ycPlatformGetFullScreenWindow();
    plWindow_t view = s_ViewWindow();
    int x, y, sx, sy, width = 0, height = 0;
    if (!plInputGetPointer(view, &x, &y, &sx, &sy))
        return 0;
    plWindowGetClientSize(view, &width, &height);
    // The full-screen window covers the screen: its client position is the screen position.
    if (full || (x >= 0 && y >= 0 && x < width && y < height)) {
        state->x = x;
        state->y = y;
    }
    return 0;
}
