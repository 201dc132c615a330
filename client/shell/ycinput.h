// Input devices: the keyboard and the mouse of the view's window. The keyboard state is 256 scan
// codes (yckeys.h) from the X server's key codes, so a key has the same code on every layout.
//
// Call pattern: start-up step 11 ycInputCreate; the dispatcher runs ycInputPollKeyboard and
// ycInputPollMouse each step, which feed the frame events (ycevent.h); the window procedure
// acquires on activation (ycInputAcquire). Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/window/plwindow.h"

// Devices for the full-screen window when there is one, else the main window; the full-screen
// window keeps the pointer inside it. 0, or 1 (logged) without a window.
int ycInputCreate(void);
// Devices for the given window; exclusive confines the pointer to it.
int ycInputCreateFor(plWindow_t window, int exclusive);
void ycInputDestroy(void);
// Acquire (1) or unacquire (0) the keyboard and the mouse; unacquiring forgets the keys held.
void ycInputAcquire(int on);
// Empties the 256-byte key state.
void ycInputClearKeys(void);
// Per-frame callbacks of the dispatcher; both return 0. Nothing is read while the window is
// inactive; the mouse poll then reports the pointer outside (-1, -1).
int ycInputPollKeyboard(void);
int ycInputPollMouse(void);
// Before a key message: a press made since the last poll is handed on now (the mouse is polled
// then), and a button seen held that has been let go since is released, so that keys typed right
// after a click reach what the click chose though the mouse is polled only once a frame (the GUI
// takes no keys while a button is held).
void ycInputSettleButtons(void);
// Nonzero when the key (modulo 256) is down in the last polled key state.
int ycInputKeyDown(uint32_t scanCode);

typedef struct {
    int x, y;            // pointer, -1 -1 when outside the view or the window is inactive
    int dx, dy, dz;      // relative motion since the last poll
    int left, right;     // 0 or 128
} ycMouseState_t;
// 1 when the record is missing, else 0 with the record filled.
int ycInputGetMouseState(ycMouseState_t *state);
