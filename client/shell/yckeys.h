// Key tables: the keys that reach the GUI and the terrain view, by keyboard scan code (42 and 54
// the Shift keys, 14 Backspace, 28 Enter, 156 Enter on the number pad), and the characters they
// type on a US keyboard whatever the layout. Shift, Ctrl and Alt are those each key message says
// were held when its key went down (PL_KEYMODS): a frame can hold a Shift press, a typed key and
// the release, and a Shift pressed before the window had the keyboard sends the window no press.
//
// Call pattern: the main window procedure calls ycKeyToScan on every key press and hands the
// scan code on with the message's modifiers; the GUI asks ycScanCodeToAscii with them. Main
// thread only.
#pragma once
#include <cstdint>

#include "platform/window/plwindow.h"

// The scan code of a virtual key on a US keyboard, or -1 for a key that never reaches the GUI or
// the terrain view (function keys, Ctrl, Alt, the number pad's point and all keys not listed).
int ycVirtualKeyToScanCode(int virtualKey);
// The scan code of the key that was pressed (from its hardware code, the virtual key when the
// code is unknown), or -1 when it is not one of the keys above.
int ycKeyToScan(plKey_t key, unsigned hardwareCode);
// The character the key types on a US keyboard with the modifiers its message had (PL_MOD_*,
// which the GUI's GUI_MOD_* equal): shifted with PL_MOD_SHIFT; 0 for none, and 0 with PL_MOD_CTRL
// or PL_MOD_ALT (a chord is a command, never text). The GUI shell's character service.
int ycScanCodeToAscii(uint32_t scanCode, uint32_t mods);
