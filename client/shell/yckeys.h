// Key tables: the keys that reach the GUI and the terrain view, by keyboard scan code (42 and 54
// the Shift keys, 14 Backspace, 28 Enter, 156 Enter on the number pad), and the characters they
// type on a US keyboard whatever the layout. The Shift, Ctrl and Alt keys are followed in the
// order of the key messages, as the once-a-frame key state cannot tell a press, a typed key and a
// release within one frame apart.
//
// Call pattern: the main window procedure calls ycKeyToScan on every key press and
// ycKeyUp on every release; the GUI and the frame events ask ycScanCodeToAscii and
// ycKeyChordHeld; the input devices call ycKeyClearHeld when the keys are forgotten. Main thread
// only.
#pragma once
#include <cstdint>

#include "platform/window/plwindow.h"

// The scan code of a virtual key on a US keyboard, or -1 for a key that never reaches the GUI or
// the terrain view (function keys, Ctrl, Alt, the number pad's point and all keys not listed).
int ycVirtualKeyToScanCode(int virtualKey);
// The key-down path: the scan code of the key that was pressed (from its hardware code, the
// virtual key when the code is unknown), or -1 when it is not one of the keys above. The key-up
// path: ycKeyUp. Both follow the Shift keys in message order, so that a key typed while Shift
// is held types its shifted character though the key state is polled only once a frame.
int ycKeyToScan(plKey_t key, unsigned hardwareCode);
void ycKeyUp(unsigned hardwareCode);
// The character the key types on a US keyboard with the Shift state of the key messages handled so
// far, or 0; 0 too while Ctrl or Alt is held (a chord is a command, never text).
int ycScanCodeToAscii(uint32_t scanCode);
// Whether a key is down, as the GUI asks while it handles a key: the Shift keys as the key messages
// handled so far have them (Shift, an arrow and Shift's release within one frame select with the
// arrow), every other key as the once-a-frame key state has it. The GUI shell's key-down service.
int ycKeyDownForGui(uint32_t scanCode);
// The chord keys the key messages handled so far hold down: YC_CHORD_CTRL, YC_CHORD_ALT (either
// side), both, or 0.
enum { YC_CHORD_CTRL = 1, YC_CHORD_ALT = 2 };
int ycKeyChordHeld(void);
// Forgets the Shift, Ctrl and Alt keys the key messages held.
void ycKeyClearHeld(void);
