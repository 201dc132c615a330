// Start-up splash and About box: one undecorated window at the middle of the screen showing the
// picture "Startup.bmp" of the program folder with the version text. The splash stays above all
// windows until the main window exists, then above the main window; it never takes the focus.
// The About box is the same window with an OK button, closed by OK, any key or a close request.
// Only one of the two exists at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/window/plwindow.h"

#define YC_SPLASH_FILE "Startup.bmp"
#define YC_VERSION_X 160
#define YC_VERSION_Y 232

// Starts reading the splash's picture and drawing its version text on a helper, so that the
// splash shown later finds it read: the toolkit need not have started. Nothing when the folder has
// no usable picture or a read is under way. A read nobody showed ends with ycSplashClose.
void ycSplashRead(void);
// Shows the splash (closing a splash or About box first); owner 0 for none.
void ycSplashShow(plWindow_t owner);
// The main window exists: the splash now stays above it.
void ycSplashSetOwner(plWindow_t owner);
// Closes the splash or About box, and waits for a read ycSplashRead began.
void ycSplashClose(void);
// Opens the About box over the main window.
void ycShowAboutBox(void);

// The splash or About box window, 0 when none is shown or the picture could not be used.
plWindow_t ycSplashWindow(void);
// 1 while the About box (not the splash) is the open one.
int ycSplashIsAbout(void);
// "v1.2.0".
const char *ycVersionText(void);
// Checks a picture file's headers: "BM", then an information header of 40 bytes. 1 with the
// picture's width and height, 0 when it is not to be used.
int ycSplashCheckBitmap(const char *fileName, int *width, int *height);
// The pixels (X8R8G8B8, top row first) of an uncompressed bitmap of 24 or 32 bits per pixel, read
// without the image library, whose start would cost the splash more than the picture does. 1 with
// the pixels, 0 for any other kind of file (or a damaged one), which is left to the image library.
int ycSplashDecodePlainBitmap(const uint8_t *bytes, size_t size, std::vector<uint32_t> *pixels);
