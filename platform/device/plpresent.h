// Presenters: where the software device shows its frames. A presenter has a client area (its
// screen position and size) and keeps the last frame shown into it, after the gamma ramp. The
// headless presenter only keeps it; a window presenter's frame is its window's own image, written
// there in place. Any presenter can write it as a PNG file.
#pragma once
#include <cstdint>

#include "platform/device/plsurface.h"
#include "platform/window/plwindow.h"

// A headless presenter whose client area lies at (x, y) on the screen, width x height pixels.
plPresenter_t *plPresenterCreateHeadless(int32_t x, int32_t y, uint32_t width, uint32_t height);
// A presenter that shows its frames in a window of the window layer (main thread only). Its client
// area has the window's client size, at the origin last given (the window's PL_MSG_MOVE tells it).
plPresenter_t *plPresenterCreateForWindow(plWindow_t window);
void plPresenterDestroy(plPresenter_t *p);
void plPresenterSetClientOrigin(plPresenter_t *p, int32_t x, int32_t y);
// Shows the kept frame again (the answer to PL_MSG_PAINT). PL_ERR_NOTFOUND before the first frame.
plResult_t plPresenterRepaint(plPresenter_t *p);

// The client area on the screen. A window presenter reads it from its window each time.
void plPresenterGetClientRect(plPresenter_t *p, plRect_t *out);
// Headless only: moves or resizes the client area (the kept frame is resized with it, black).
void plPresenterSetClientRect(plPresenter_t *p, const plRect_t *r);

// The last frame as ARGB8888 rows of `width` pixels (alpha 255), or null before the first one.
const uint32_t *plPresenterLastFrame(plPresenter_t *p, uint32_t *width, uint32_t *height);
// How many frames were shown.
uint32_t plPresenterFrameCount(plPresenter_t *p);

// Writes the last frame as a PNG file. PL_OK, PL_ERR_NOTFOUND before the first frame, or
// PL_ERR_GENERIC when the file cannot be written.
plResult_t plPresenterWritePng(plPresenter_t *p, const char *path);
// Writes ARGB8888 rows as a PNG file (tests write surfaces with it). 1 or 0.
int plPngWriteArgb(const char *path, const uint32_t *argb, uint32_t width, uint32_t height, uint32_t stride);
