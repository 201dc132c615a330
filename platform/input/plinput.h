// Keyboard and mouse of the program's windows as the client reads them: a 256-byte key state in
// keyboard scan codes (set 1, extended keys at 128 + code), taken from the X server's key codes
// and so the same on every keyboard layout, and a mouse with relative motion, wheel and buttons.
//
// The window layer hands every key and mouse event of every window here as it queues it
// (plInputNoteEvent). The state only changes while the devices are acquired (plInputAcquire),
// which the client does while its window has the focus; unacquiring clears the key state, as a
// keyboard that loses its window forgets what was held.
//
// Call pattern: plInputAttach (window) at creation, plInputAcquire (1) on activation, then each
// frame plInputReadKeys and plInputReadMouse; plInputAttach (0) releases. Main thread only.
#pragma once
#include <cstdint>

#include "platform/window/plwindow.h"

// The scan code of an X server key code (evdev numbering, key code = kernel code + 8), 0 for a
// key code without one.
int plInputScanFromKeyCode(unsigned keyCode);
// The X server key code of a scan code (the inverse), 0 for none.
unsigned plInputKeyCodeFromScan(int scanCode);
// The scan code of the key that carries this virtual key on a US keyboard, 0 for none. Both
// Shift keys answer the left one (42), Enter on the number pad answers the main Enter (28).
int plInputScanFromKey(plKey_t key);

// The devices belong to this window (0: none, which also unacquires). Relative motion starts
// again from nothing.
void plInputAttach(plWindow_t window);
plWindow_t plInputTarget(void);
// Acquire (1) or unacquire (0); unacquiring clears the key state and the buttons. 1 when the
// devices are now acquired, 0 without a target window.
int plInputAcquire(int on);
int plInputIsAcquired(void);

// The window layer's feed: key and mouse messages as they are queued (PL_MSG_KEYDOWN, _KEYUP,
// _MOUSEMOVE, _BUTTONDOWN, _BUTTONUP, _WHEEL), with the tick at which each happened.
void plInputNoteEvent(plWindow_t window, uint32_t message, uintptr_t wParam, intptr_t lParam, uint32_t tick);

// Copies the key state (high bit: down). 1, or 0 while not acquired (nothing copied).
int plInputReadKeys(uint8_t keys[256]);

typedef struct {
    int32_t dx, dy, dz;    // motion since the last read (dz: wheel notches x 120)
    uint8_t buttons[4];    // 0 left, 1 right, 2 middle; high bit down
} plMouseState_t;
// The mouse since the last read. 1, or 0 while not acquired (state zeroed).
int plInputReadMouse(plMouseState_t *state);
// The same without taking anything: the motion and the clicks stay for the next read.
int plInputPeekMouse(plMouseState_t *state);

// Where the button (0 left, 1 right, 2 middle) last went down (down 1) or up (down 0), in the
// window's client coordinates, as its event had it: a press read once a frame belongs where it was
// made, not where the pointer has gone since. 1 when that event was in this window, -1 when it was
// in another of the program's windows (nothing written), 0 when there was none since the devices
// were acquired.
int plInputButtonEventAt(plWindow_t window, int button, int down, int *clientX, int *clientY);
// When that event happened (plClockTickMs), 0 when there was none. The devices are read once a
// frame, so a press and its release are read a frame apart however quickly the user clicked;
// their own times tell how long the button was really held.
uint32_t plInputButtonEventTick(int button, int down);

// The pointer in the window's client coordinates, and on the screen. 1, or 0 when it is not a
// window or the position is not known.
int plInputGetPointer(plWindow_t window, int *clientX, int *clientY, int *screenX, int *screenY);
// Keeps the pointer inside the window (1) or lets it go (0); 1 when done.
int plInputConfinePointer(plWindow_t window, int on);
