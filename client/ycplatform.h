// Main window and display: the program's top-level window, the rendering context's window, the
// full-screen switch and the main window procedure.
#pragma once
#include "platform/window/plwindow.h"

// The main window's handle, or 0 while it has not been created yet.
plWindow_t ycPlatformGetMainWindow(void);
