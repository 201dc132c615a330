// Shared between the window layer's core and its two backends only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/plwindow.h"

struct plWindowRec_t {
    plWindow_t handle = 0;
    plWindowProc_t proc = nullptr;
    std::string title;
    int width = 0, height = 0;   // client area
    int x = 0, y = 0;            // client origin on the screen
    int sizeState = PL_SIZE_RESTORED;
    bool visible = false;
    // What was presented, client sized, 0xFFRRGGBB, rows imageWidth apart; `painted` marks pixels
    // presented at least once (empty: none yet), unless `paintedAll` says every one was (a whole
    // frame written in place, without marks). The rows are `imageOwn` or the backend's store
    // (`imageStore`): memory the toolkit shows from without copying it first. They are made when
    // first written or read (null until then, the image black all over).
    uint32_t *image = nullptr;
    std::vector<uint32_t> imageOwn;
    void *imageStore = nullptr;
    bool tryStore = false;   // the backend tried to give a store for this size
    std::vector<uint8_t> painted;
    bool paintedAll = false;
    int imageWidth = 0, imageHeight = 0;
    bool inPaint = false;
    // A present asked for the paint that is due: the image holds the frame already, so that paint
    // does not ask the procedure to present it once more.
    bool presentPending = false;
    // Moves at every write of the image begun and every resize (plWindowImageStamp).
    uint64_t imageStamp = 1;
    // Something was written into the image; until then it is black all over.
    bool written = false;
    // The image is the writer thread's until its job has run (plWindowImageWriteAway).
    bool away = false;
    bool destroying = false;
    unsigned style = 0;               // PL_WS_*
    int minWidth = 0, minHeight = 0;  // smallest client size the user may size it to
    plWindow_t owner = 0;
    plCursor_t cursor = PL_CURSOR_ARROW;
    int cursorHidden = 0;
    int outerX = 0, outerY = 0;       // last position asked of plWindowPlace
    void *toolkit = nullptr;   // the backend's own record
};

// What a backend does for the core. Every function runs on the main thread.
struct plWindowBackendOps_t {
    int (*create)(plWindowRec_t *rec);
    void (*destroy)(plWindowRec_t *rec);
    void (*show)(plWindowRec_t *rec, plShow_t how);
    void (*setTitle)(plWindowRec_t *rec);
    // Handle what the toolkit has pending, without waiting.
    void (*pump)(void);
    // The image changed: show it (not called while the window paints).
    void (*invalidate)(plWindowRec_t *rec);
    int (*scriptKey)(plWindowRec_t *rec, plKey_t key, unsigned mods, int down);
    int (*scriptClose)(plWindowRec_t *rec);
    int (*scriptSize)(plWindowRec_t *rec, int width, int height);
    int (*scriptMove)(plWindowRec_t *rec, int x, int y);
    int (*scriptActivate)(plWindowRec_t *rec, int active);
    int (*scriptPaint)(plWindowRec_t *rec);
    int (*scriptMouse)(plWindowRec_t *rec, uint32_t message, unsigned button, int x, int y);
    void (*shutdown)(void);
    // Outer position and client size (already clamped to the minimum).
    int (*place)(plWindowRec_t *rec, int x, int y, int width, int height);
    void (*setMinSize)(plWindowRec_t *rec);
    int (*isDrawable)(plWindowRec_t *rec);
    int (*raise)(plWindowRec_t *rec);
    void (*setOwner)(plWindowRec_t *rec, plWindowRec_t *owner);
    int (*messageBox)(plWindowRec_t *owner, const char *text, const char *caption, unsigned flags);
    int (*display)(plDisplayInfo_t *info);
    void (*outerOrigin)(plWindowRec_t *rec, int *x, int *y);
    // 1 once the window is on the screen with its image drawn since it was mapped; 0 at the bound.
    int (*waitShown)(plWindow_t window, int timeoutMs);
    // The image is about to be written: the backend may move it into a store of its own (keeping
    // its pixels, or black all over when the image is not made yet) and waits there until the
    // toolkit has finished reading the last frame. Optional.
    void (*imageWrite)(plWindowRec_t *rec);
    // Moves the image back into imageOwn (keeping its pixels) and frees the backend's store.
    // Optional; called before a resize and before destroy.
    void (*imageRelease)(plWindowRec_t *rec);
};

const plWindowBackendOps_t *plWindowGtkOps(void);
// The GTK backend's rest: one turn of the toolkit's loop that may block up to timeoutMs (less when
// a toolkit source is due sooner); 1 when something woke it before then, -1 without waiting when
// another thread runs the toolkit's loop. Main thread.
int plWindowGtkWait(uint32_t timeoutMs);
// Makes a plWindowGtkWait under way return. Any thread.
void plWindowGtkWake(void);
const plWindowBackendOps_t *plWindowDoubleOps(void);
int plWindowGtkStart(void);
// The GtkWindow (as a GtkWidget) of a window on the GTK backend, or null.
void *plWindowGtkToplevel(plWindow_t window);
// Runs a modal GtkDialog until it is answered (gtk_dialog_run), or hands it to the tests' modal
// script (plPanelScriptModal) once laid out, as a panel of the given controls (ids PL_MODAL_*,
// GtkWidgets; a null widget is left out). The response: the script's answer is GTK_RESPONSE_OK or
// GTK_RESPONSE_CANCEL.
int plPanelGtkRunModal(void *dialog, const char *caption, const int *ids, void *const *widgets, int count);

// The record of a live window, or null.
plWindowRec_t *plWindowFind(plWindow_t window);
// Every live window, in creation order.
std::vector<plWindow_t> plWindowAll(void);
// A toolkit event that the procedure gets at once. PL_MSG_SIZE and PL_MSG_MOVE update the
// record first (and the image keeps what fits the new size).
intptr_t plWindowDeliver(plWindow_t window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// A toolkit input event that goes through the posted queue, stamped with the tick (plClockTickMs) at
// which it happened.
void plWindowQueueInputAt(plWindow_t window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                          uint32_t tick);
// The program as a whole became active (1) or inactive (0): on a change every window gets
// PL_MSG_ACTIVATEAPP at once. Backends call it after the window activation messages.
void plWindowAppActive(int active);
// The character a key prints on a US keyboard with or without Shift, 0 for none (the double's
// keyboard, and the fallback when the toolkit has no character for a key).
unsigned plKeyUSChar(plKey_t key, int shift);

// The GTK backend's pointer, cursors, clipboard and file choosers (plinput, plclipboard and
// plchooser switch between these and the double's own).
struct plFileFilter_t;
int plWindowGtkPointer(plWindow_t window, int *clientX, int *clientY, int *screenX, int *screenY);
int plWindowGtkConfine(plWindow_t window, int on);
int plWindowGtkSetCursor(plWindow_t window, plCursor_t cursor);
int plWindowGtkLoadCursor(plCursor_t cursor);
// The cursor again, or none while hidden.
int plWindowGtkShowCursor(plWindow_t window, plCursor_t cursor, int hidden);
int plWindowGtkClipboardPut(const char *text);
int plWindowGtkClipboardGet(std::string *text);
int plWindowGtkChooserStart(plWindow_t owner, int save, const char *title, const char *folder,
                            const char *name, const plFileFilter_t *filters, int filterCount);
int plWindowGtkChooserPoll(std::string *path);
int plWindowGtkChooserShown(void);
int plWindowGtkChooserAnswer(const char *path);
