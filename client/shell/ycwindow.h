// Main window and display: the program's top-level window, the rendering context's window, the
// full-screen switch and the main window procedure.
//
// Call pattern: start-up calls ycPlatformSetupContext (window hidden, context made) and then
// ycPlatformWindowMode (placed, shown or full screen from the user record). The window procedure
// then runs from the dispatcher's pump. ycPlatformQuit leaves full screen and closes the main window.
#pragma once
#include <cstdint>

#include "engine/y3dengine.h"
#include "platform/window/plwindow.h"

// The window fields of the user record.
#define YC_WINDOW_FULLSCREEN 1u
#define YC_WINDOW_MINIMIZED 2u
#define YC_WINDOW_MAXIMIZED 4u
#define YC_WINDOW_FILEDIALOG 8u   // a file dialog is open until its answer was delivered
typedef struct {
    float x, y;              // stored outer position
    int width, height;       // stored client size
    uint32_t flags;          // YC_WINDOW_*
} ycWindowPlace_t;

// The scene switches that the diagnostic accelerators flip.
enum { YC_SCENE_WIREFRAME, YC_SCENE_DETAIL, YC_SCENE_SKY, YC_SCENE_CLOUDS, YC_SCENE_FOG, YC_SCENE_TERRAIN };

// Activity state shared with the input polls.
extern int ycMainActive;   // the main window has the activation
extern int ycLeftHeld;
extern int ycRightHeld;
// Starting folder of the open-file dialog; emptied once the rendering context exists.
extern char ycFileDialogFolder[260];

// The main window's handle, or 0 while it has not been created yet.
plWindow_t ycPlatformGetMainWindow(void);
// The wait cursor over the main window (logging in, leasing, building, a warp), or the arrow.
void ycPlatformSetWaitCursor(int on);
// The full-screen window, 0 while windowed.
plWindow_t ycPlatformGetFullScreenWindow(void);
// The description of the open rendering context.
const ygEngineContext *ycPlatformGetContext(void);

// Display query, Z-buffer choice, main window (hidden), rendering context. 0, or 1 (logged).
int ycPlatformSetupContext(void);
// The Z-buffer mode for the display: the deepest of 32, 24, 16 and 8 bits that is not deeper than
// the display and that the device has; null (logged) when none.
ygZBufferMode *ycGetDefaultZBufferMode(ygDeviceInfo *device, const ygVideoMode *display);
// Start-up step 10: full screen, placed and shown, or maximised, as the user record says.
void ycPlatformWindowMode(void);
// Enter and leave full screen: 0 for done or nothing to do, 1 for a failure (the client is then
// windowed again).
int ycPlatformFullScreen(void);
int ycPlatformWindowed(void);
// Leaves full screen if needed and asks the main window to close.
void ycPlatformQuit(void);
// Outer position and client size; 0, or 1 without a main window.
int ycPlatformRestoreWindow(int x, int y, int width, int height);
// 4 maximised, 0 shown normally, anything else hidden.
void ycPlatformShowMainWindow(int mode);
// Nonzero when some of the main window's client area can be seen.
int ycPlatformIsDrawable(void);
// Frames shown in the main and the full-screen window since they were made (repaints included).
uint32_t ycPlatformPresentCount(void);
// 0 when the main window was brought to the front, 1 otherwise.
int ycPlatformBringToFront(void);
// Screen position of the client area's origin; 0, or 1 without a main window.
int ycPlatformGetClientOrigin(float *x, float *y);
// The display's usable size (the screen less panels).
void ycPlatformGetFullScreenWorkArea(int *width, int *height);
// Prints a file of the folder with "lp": 0 when the printer command was started, 1 for a name
// with a separator or "..", a file that is not there, or no printer command.
int ycPlatformPrintFile(const char *folder, const char *fileName);

intptr_t ycMainWndProc(plWindow_t window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// After shutdown (the context is closed): destroys what is left of the windows and their
// presenters and forgets the activity state.
void ycPlatformDestroy(void);
// For tests that drive the main-loop step with a window of their own.
void ycPlatformSetMainWindow(plWindow_t window);
