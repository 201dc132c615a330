// The rendering context: the one open drawing target of the engine. Declared here for the client
// camera; the body comes with the rendering context.
#pragma once

// Width and height in pixels of the open context's back buffer (0, 0 while none is open).
void Y3D_GetContextSize(int *width, int *height);
