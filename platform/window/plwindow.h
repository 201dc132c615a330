// Windows and window messages: top-level windows with a window procedure, a posted-message queue
// that any thread may post to, the quit message with its exit code, the non-blocking pump, key
// translation and dispatch, and what a presenter needs to put frames into a window.
//
// Two backends: GTK 3 on X11 for the program, and a scripted double for tests. Either way the
// toolkit's own events arrive the same: size, move, activation, close and paint reach the window
// procedure at once while the pump runs; key and mouse input go through the posted queue in
// arrival order. Everything but plWindowPost and plPostQuit belongs to the main thread.
#pragma once
#include <cstdint>

#include "platform/window/plkey.h"

// Opaque window handle; 0 is no window. Handles are never reused within a run, so a stale handle
// is simply not a window any more.
typedef uintptr_t plWindow_t;

typedef intptr_t (*plWindowProc_t)(plWindow_t window, uint32_t message, uintptr_t wParam,
                                   intptr_t lParam);

// One message as the pump hands it out.
typedef struct {
    plWindow_t window;   // 0 for a message to the thread (the quit message)
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    uint32_t time;       // platform tick (ms): when the toolkit says input happened, else when queued
} plMsg_t;

// Message numbers and their parameters.
enum {
    PL_MSG_NULL = 0,
    PL_MSG_CREATE = 1,        // sent while plWindowCreate runs
    PL_MSG_DESTROY = 2,       // sent while plWindowDestroy runs; the handle dies after it
    PL_MSG_MOVE = 3,          // lParam PL_MAKEPOINT(x, y): client origin on the screen
    PL_MSG_SIZE = 4,          // wParam PL_SIZE_*, lParam PL_MAKEPOINT(client width, height)
    PL_MSG_ACTIVATE = 5,      // wParam 1 the window gained the activation (2 by a click), 0 it lost it
    PL_MSG_ACTIVATEAPP = 6,   // wParam 1 the program became the active one, 0 another did
    PL_MSG_PAINT = 7,         // the window needs its contents; present again to answer it
    PL_MSG_CLOSE = 8,         // the user asked to close; the default procedure destroys
    PL_MSG_QUIT = 9,          // thread message; wParam the exit code
    PL_MSG_KEYDOWN = 16,      // wParam plKey_t, lParam PL_KEYINFO(hardware code, mods, char)
    PL_MSG_KEYUP = 17,        // as PL_MSG_KEYDOWN
    PL_MSG_CHAR = 18,         // wParam the character (single byte), lParam as the key-down
    PL_MSG_MOUSEMOVE = 24,    // wParam PL_BUTTON_* held, lParam PL_MAKEPOINT(client x, y)
    PL_MSG_BUTTONDOWN = 25,   // wParam the PL_BUTTON_* pressed, lParam as above
    PL_MSG_BUTTONUP = 26,     // wParam the PL_BUTTON_* released, lParam as above
    PL_MSG_WHEEL = 27,        // wParam (intptr_t) notches, positive away from the user; lParam as above
    PL_MSG_COMMAND = 32,      // wParam command id | PL_CMD_* source, lParam 0
    PL_MSG_USER = 1024        // first number free for the program's own messages
};

#define PL_SIZE_RESTORED 0
#define PL_SIZE_MINIMIZED 1
#define PL_SIZE_MAXIMIZED 2

#define PL_BUTTON_LEFT 1u
#define PL_BUTTON_RIGHT 2u
#define PL_BUTTON_MIDDLE 4u

// A command message that an accelerator made carries this bit beside its id.
#define PL_CMD_ACCELERATOR 0x10000u
#define PL_CMD_ID(wParam) ((uint32_t)(wParam) & 0xffffu)

// Two signed 16-bit values in one parameter.
#define PL_MAKEPOINT(x, y) ((intptr_t)(((uint32_t)(uint16_t)(int16_t)(x)) | ((uint32_t)(uint16_t)(int16_t)(y) << 16)))
#define PL_POINTX(l) ((int)(int16_t)((uint32_t)(l) & 0xffffu))
#define PL_POINTY(l) ((int)(int16_t)(((uint32_t)(l) >> 16) & 0xffffu))

// Key messages: the toolkit's hardware key code, the PL_MOD_* bits held, and the single-byte
// character printed on the key with the Shift state (0 when none). Translation turns that into the
// character message: none while Alt is held, the control codes 1..26 for Ctrl with a letter.
#define PL_KEYINFO(code, mods, ch) ((intptr_t)(((uint32_t)(code) & 0xffffu) | (((uint32_t)(mods) & 0xffu) << 16) | (((uint32_t)(uint8_t)(ch)) << 24)))
#define PL_KEYCODE(l) ((unsigned)((uint32_t)(l) & 0xffffu))
#define PL_KEYMODS(l) ((unsigned)(((uint32_t)(l) >> 16) & 0xffu))
#define PL_KEYCHAR(l) ((unsigned)(((uint32_t)(l) >> 24) & 0xffu))

typedef enum {
    PL_WINDOW_GTK = 0,      // GTK 3, X11 backend
    PL_WINDOW_DOUBLE = 1    // scripted test double, no display needed
} plWindowBackend_t;

// Starts the window layer on a backend. 1 on success, 0 when the backend cannot start (no X
// display). Starting it again on the same backend does nothing and returns 1.
int plWindowInit(plWindowBackend_t backend);
// Destroys every window that is left (without messages) and empties the queue.
void plWindowShutdown(void);
// 1 when the GTK backend runs.
int plWindowUsesToolkit(void);

// Creates a hidden top-level window whose client area is width x height; the procedure gets
// PL_MSG_CREATE before this returns. 0 when the layer is not started, the procedure is null or
// the toolkit refuses.
plWindow_t plWindowCreate(const char *title, int width, int height, plWindowProc_t proc);

// Window styles.
#define PL_WS_OVERLAPPED 0u   // title bar and frame
#define PL_WS_POPUP 1u        // no title bar or frame
#define PL_WS_FULLSCREEN 2u   // covers the whole screen while shown
#define PL_WS_NOFOCUS 4u      // shown without taking the focus
#define PL_WS_TOPMOST 8u      // above all other windows while it has no owner
// plWindowCreate with a style.
plWindow_t plWindowCreateStyled(const char *title, int width, int height, plWindowProc_t proc,
                                unsigned style);
// Sends PL_MSG_DESTROY, then takes the window down. Messages still queued for it are dropped.
// 1 when it was a window, 0 otherwise.
int plWindowDestroy(plWindow_t window);
int plWindowIsWindow(plWindow_t window);

typedef enum { PL_SHOW_HIDDEN = 0, PL_SHOW_NORMAL = 1, PL_SHOW_MAXIMIZED = 2 } plShow_t;
int plWindowShow(plWindow_t window, plShow_t how);
int plWindowSetTitle(plWindow_t window, const char *title);
// The client area's size in pixels; 0 (and 0 x 0) when it is not a window.
int plWindowGetClientSize(plWindow_t window, int *width, int *height);

// Moves the window's outer top-left corner to (x, y) on the screen and sizes its client area,
// which is never made smaller than the minimum size. The procedure hears PL_MSG_SIZE and
// PL_MSG_MOVE as the toolkit reports them. 1, or 0 when it is not a window.
int plWindowPlace(plWindow_t window, int x, int y, int width, int height);
// The smallest client size the user can size the window to. 1, or 0 when it is not a window.
int plWindowSetMinSize(plWindow_t window, int width, int height);
// The client area's origin on the screen. 1, or 0 when it is not a window.
int plWindowGetClientOrigin(plWindow_t window, int *x, int *y);
// The outer top-left corner (the frame's) on the screen. 1, or 0 when it is not a window.
int plWindowGetOuterOrigin(plWindow_t window, int *x, int *y);
// 1 when some of the client area can be seen: shown, not minimised, of a nonzero size.
int plWindowIsDrawable(plWindow_t window);
// Brings the window to the front and gives it the focus. 1, or 0 when it is not a window.
int plWindowRaise(plWindow_t window);
// Makes the window stay above its owner's windows (0: no owner; a PL_WS_TOPMOST window is then
// above all windows again). 1, or 0 when either is not a window.
int plWindowSetOwner(plWindow_t window, plWindow_t owner);

// The display: its size and bits per pixel, and the work area (the screen less panels).
typedef struct {
    int width, height, bpp;
    int workWidth, workHeight;
} plDisplayInfo_t;
// 1, or 0 when the layer is not started.
int plDisplayGetInfo(plDisplayInfo_t *info);

// Message boxes: modal, on the main thread, over the owner (0: none). Returns the button taken.
#define PL_MB_OK 0u
#define PL_MB_YESNO 4u
#define PL_MB_ICONERROR 0x10u
#define PL_MB_ICONQUESTION 0x20u
#define PL_MB_ICONWARNING 0x30u
#define PL_MB_ICONINFORMATION 0x40u
#define PL_IDOK 1
#define PL_IDYES 6
#define PL_IDNO 7
// PL_IDOK, PL_IDYES or PL_IDNO; 0 when the layer is not started. Closing a Yes/No box is No.
int plMessageBox(plWindow_t owner, const char *text, const char *caption, unsigned flags);

// Calls the window's procedure now; 0 when it is not a window.
intptr_t plWindowSend(plWindow_t window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Puts a message at the end of the queue; safe from any thread. A window of 0 posts to the
// thread. 1 when queued, 0 when the window does not exist.
int plWindowPost(plWindow_t window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Queues the quit message with its exit code; safe from any thread. Messages behind it stay
// queued until the pump is asked again.
void plPostQuit(int exitCode);

// Takes the next message without waiting: when nothing is queued the toolkit first handles what
// it has pending (which may call window procedures and queue input). 1 with the message in *msg,
// 0 when nothing is pending.
int plPeekMessage(plMsg_t *msg);
// Key-down of a key that types a character: queues PL_MSG_CHAR for the same window so that it is
// the next message taken. 1 when a character message was queued.
int plTranslateMessage(const plMsg_t *msg);
// Hands the message to its window's procedure and returns the procedure's result; 0 for a thread
// message or a window that no longer exists.
intptr_t plDispatchMessage(const plMsg_t *msg);
// What a window procedure does with a message it does not handle: a close request destroys the
// window; everything else is ignored with 0.
intptr_t plDefWindowProc(plWindow_t window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Messages queued now (for tests and diagnostics).
int plWindowQueueLength(void);
// The main loop's rest between its runs: waits until a message is queued (from any thread), the
// toolkit has an event, plWindowWake is called or timeoutMs pass, whichever comes first, handling
// the toolkit's due work meanwhile. 1 when something came before the time-out, 0 at it. Under the
// manual clock it only looks once. Main thread.
int plWindowWait(uint32_t timeoutMs);
// Ends the plWindowWait under way, or the next one at once. Any thread.
void plWindowWake(void);

// Presentation: copies a width x height image of 32-bit X8R8G8B8 pixels (rows pitchBytes apart)
// into the client area with its top-left corner at (x, y), clipped to the client area, and lets
// the toolkit show it. Main thread; also from inside PL_MSG_PAINT. 1 on success, 0 for bad
// arguments or not a window.
int plWindowPresent(plWindow_t window, const uint32_t *pixels, int width, int height,
                    int pitchBytes, int x, int y);
// Presentation in place, for a frame drawn straight into the window: the client-sized image as rows
// of *width 32-bit pixels 0x??RRGGBB (the top byte is not shown), or null for no window. Write the
// whole image, then call plWindowImageShown, which counts it as presented and lets the toolkit show
// it. Main thread; the rows stay valid until the window is resized or destroyed, or until the next
// plWindowImageRows or plWindowPresent (the image may move into memory the toolkit shows it from).
uint32_t *plWindowImageRows(plWindow_t window, int *width, int *height);
int plWindowImageShown(plWindow_t window);
// The image as last presented, for reading only (valid as plWindowImageRows' rows), or null.
const uint32_t *plWindowImagePixels(plWindow_t window, int *width, int *height);
// A number that moves whenever the image may be written (plWindowImageRows, plWindowPresent, a write
// handed away) or is made again (a resize): a writer that keeps the image between its frames and
// finds it where its own last write left it may write only what changed since. 0 for no window.
uint64_t plWindowImageStamp(plWindow_t window);
// Presentation in place off the main thread: job(arg, rows, width, height) writes the whole image
// on the window layer's writer thread, once the toolkit has finished reading the frame before, and
// the frame counts as presented (as plWindowImageShown does) when the main thread sees the job
// done: in the next pump or wait, which the job's end wakes. Until then every use of the image on
// the main thread, a draw the toolkit asks for included, waits for the job (a draw still due for
// the frame before becomes such a draw: the window gets PL_MSG_PAINT and shows this frame). From
// inside PL_MSG_PAINT the job runs at once. arg stays the caller's and must live until the job has
// run. One job runs at a time: handing away another waits for the one before. Main thread. 1, or
// 0 when it is not a window or its image is empty.
typedef void (*plWindowImageJob_t)(void *arg, uint32_t *rows, int width, int height);
int plWindowImageWriteAway(plWindow_t window, plWindowImageJob_t job, void *arg);
// Waits until a write handed away for the window has run and counts it as presented; nothing when
// none is under way. Main thread.
void plWindowImageSettle(plWindow_t window);
// For a window that must never be seen empty (a splash shown before a long start-up that does not
// pump): handles the toolkit's work until the shown window is on the screen with its image drawn
// after it was mapped, and the display has taken the drawing. 1 then, 0 at the bound (or not a
// window). Main thread.
int plWindowWaitShown(plWindow_t window, int timeoutMs);
// The pixel last presented at client (x, y), as 0x00RRGGBB in *pixel; 1, or 0 outside the client
// area, before the first present there, or not a window.
int plWindowReadPixel(plWindow_t window, int x, int y, uint32_t *pixel);

// System cursors shown over a window's client area.
typedef enum { PL_CURSOR_ARROW = 0, PL_CURSOR_HAND = 1, PL_CURSOR_WAIT = 2 } plCursor_t;
// 1, or 0 when it is not a window (or it has no screen window yet).
int plWindowSetCursor(plWindow_t window, plCursor_t cursor);
// Looks the cursor up in the toolkit's cursor theme now, so that its first plWindowSetCursor finds
// it ready (the toolkit keeps what it has looked up for its display). What was asked of the display
// before is sent to it first, so that it works on that meanwhile. 1, or 0 without a display (1 on
// the double, which has nothing to look up). Main thread.
int plWindowLoadCursor(plCursor_t cursor);
// The cursor last set on the window (PL_CURSOR_ARROW until one is set).
plCursor_t plWindowGetCursor(plWindow_t window);
// Hides (on 0) or shows again the pointer over the window's client area; the cursor set meanwhile
// comes back with it. 1, or 0 when it is not a window.
int plWindowShowCursor(plWindow_t window, int on);
// 1 while the pointer is shown over the window (also for anything that is not a window).
int plWindowCursorShown(plWindow_t window);

// For tests: feed one event in where the toolkit's events come in, as if the user had made it.
// It is handled by the next pump, in the order made. On the double every kind works; on GTK keys
// go through the X server and the close request through the toolkit's own close path, while size,
// move and activation are asked of the toolkit. Each returns 1 when the event was fed in.
int plWindowScriptKey(plWindow_t window, plKey_t key, unsigned mods, int down);
int plWindowScriptClose(plWindow_t window);
int plWindowScriptSize(plWindow_t window, int width, int height);
int plWindowScriptMove(plWindow_t window, int x, int y);
// active 2 is an activation by a mouse click (the double only; GTK reports 1).
int plWindowScriptActivate(plWindow_t window, int active);
int plWindowScriptPaint(plWindow_t window);
// message is PL_MSG_MOUSEMOVE, _BUTTONDOWN, _BUTTONUP or _WHEEL; for the wheel, button is the
// signed count of notches.
int plWindowScriptMouse(plWindow_t window, uint32_t message, unsigned button, int x, int y);

// The double only: the display it reports, and the message boxes asked of it (each answered at
// once with the given button). The last box's texts and flags, and how many were asked.
void plWindowDoubleSetDisplay(const plDisplayInfo_t *info);
void plWindowDoubleSetMessageBoxAnswer(int button);
int plWindowDoubleMessageBoxes(void);
void plWindowDoubleLastMessageBox(const char **text, const char **caption, unsigned *flags);
