// Input devices and platform services: keyboard and mouse, the key tables, the high-resolution
// timer, clipboard text, master volume and the open and save file dialogs.
//
// Key codes everywhere in the client are keyboard scan codes (42 and 54 the Shift keys, 14
// Backspace, 28 Enter, 156 Enter on the number pad). The keyboard state comes from the X server's
// key codes, so a key has the same code on every layout; the characters keys type follow the US
// table whatever the layout.
//
// Call pattern: start-up step 11 ycInputCreate; the dispatcher runs ycInputPollKeyboard and
// ycInputPollMouse each step, which feed the frame events (ycevent.h); the window procedure
// acquires on activation (ycInputAcquire). A file dialog is started with ycOpenFileDialogAsync
// or ycSaveFileDialogAsync and its answer handed to the callback by ycPollFileDialog from the
// frame update. Main thread only.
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
// Before a key message: a button the last poll saw held that has been let go since is released
// now, so that keys typed right after a click reach what the click chose though the mouse is
// polled only once a frame (the GUI takes no keys while a button is held).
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

// The scan code of a virtual key on a US keyboard, or -1 for a key that never reaches the GUI or
// the terrain view (function keys, Ctrl, Alt, the number pad's point and all keys not listed).
int ycVirtualKeyToScanCode(int virtualKey);
// The key-down path: the scan code of the key that was pressed (from its hardware code, the
// virtual key when the code is unknown), or -1 when it is not one of the keys above. The key-up
// path: ycInputKeyUp. Both follow the Shift keys in message order, so that a key typed while Shift
// is held types its shifted character though the key state is polled only once a frame.
int ycInputKeyToScan(plKey_t key, unsigned hardwareCode);
void ycInputKeyUp(unsigned hardwareCode);
// The character the key types on a US keyboard with the Shift state of the key messages handled so
// far, or 0; 0 too while Ctrl or Alt is held (a chord is a command, never text).
int ycScanCodeToAscii(uint32_t scanCode);
// The chord keys the key messages handled so far hold down: YC_CHORD_CTRL, YC_CHORD_ALT (either
// side), both, or 0.
enum { YC_CHORD_CTRL = 1, YC_CHORD_ALT = 2 };
int ycInputChordHeld(void);
// The GUI's name for the same function.
inline int ycInputScanToChar(uint32_t scanCode)
{
    return ycScanCodeToAscii(scanCode);
}

// 0, or 1 (logged) when there is no high-resolution counter.
int ycHRTimerInitialize(void);
// The high-resolution counter now.
int64_t ycHRTimerGetCount(void);
// Seconds from the earlier to the later counter value.
double ycHRTimerElapsed(int64_t earlier, int64_t later);

// Clipboard text; a paste keeps newlines and the bytes 32 to 126 only.
// 0 with the kept text and a terminator in the buffer; 1 when there is no buffer or text, or the
// kept text is empty or does not fit (its length must be smaller than size).
int ycClipboardGetText(char *buffer, int size);
// 0 when put (each newline as CR LF), 1 on failure.
int ycClipboardPutText(const char *text);
// The characters a paste would keep; 0 when there is no text.
int ycClipboardTextLength(void);
// A new copy (malloc) with a carriage return before every newline, and its size with the
// terminator in *size; null for a null text. The caller frees it.
char *ycTextToCRLF(const char *text, size_t *size);

// Master volume as a level 0..255; -1 without a sound session.
int ycGetMasterVolume(void);
// Sets the mixer's volume and the interface bar's "sound" check box.
void ycSetMasterVolume(int level);
// A test's double of the interface bar's "sound" check box (checked above level 0); null: the
// bar's own.
void ycInputSetSoundBox(void (*setSound)(int level));

// File dialogs. The callback gets the chosen path (open: a malloc'd copy it owns, null when
// cancelled; save: the caller's buffer, empty when cancelled).
typedef void (*ycFileDialogCallback_t)(char *result);
// Filter set 0 all files, 1 the picture files. 1 when started, 0 when refused (no callback, a
// dialog is already open, or the chooser could not be shown).
int ycOpenFileDialogAsync(ycFileDialogCallback_t callback, int filterSet);
// The buffer holds 256 characters; its text is the proposed name.
int ycSaveFileDialogAsync(ycFileDialogCallback_t callback, char *buffer);
// From the frame update while a dialog is open: 1 when the answer went to the callback.
int ycPollFileDialog(void);
