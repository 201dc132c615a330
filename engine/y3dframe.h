// Frame and presentation: begins and ends the engine's frames around the drawing, clears and
// presents the back buffer. Declared here for the client camera; the bodies come with the
// rendering context.
#pragma once

// Recovers lost surfaces, clears the colour and/or depth buffer, begins the scene and zeroes the
// frame statistics.
void Y3D_BeginFrame(int clearColour, int clearDepth);
// Draws the pending batch, ends the scene and, when present is not 0, shows the back buffer.
void Y3D_EndFrame(int present);
// Copies the whole back buffer into the client-area rectangle (x, y, w, h).
void Y3D_PresentRect(int x, int y, int w, int h);
