// Frame and presentation: begins and ends the engine's frames around the drawing, recovers lost
// surfaces, clears, presents the back buffer by flip or by a copy into the window's client area,
// follows window moves and resizes, loads the gamma ramp and keeps the frame counters.
#pragma once
#include <cstdint>

typedef struct {
    uint32_t polysClipped;
    uint32_t trisSubmitted;
    uint32_t trisDrawn;
    uint32_t polysDrawn;
    uint32_t polysEmitted;
    uint32_t textureLoads;
    uint32_t polysAccepted;
    uint32_t vertsSubmitted;
    uint32_t objectsPassed;
    uint32_t objectDraws;
    uint32_t vertsTransformed;
    uint32_t textureSwitches;
} Y3DFRAMESTATS;

extern Y3DFRAMESTATS Y3D_FrameStats;

void Y3D_SetClearColor(float r, float g, float b);
// Recovers lost surfaces, clears the colour and/or depth buffer, begins the scene and zeroes the
// frame statistics.
void Y3D_BeginFrame(int clearColour, int clearDepth);
// Draws the pending batch, ends the scene and, when present is not 0, shows the back buffer.
void Y3D_EndFrame(int present);
// Copies the whole back buffer into the client-area rectangle (x, y, w, h).
void Y3D_PresentRect(int x, int y, int w, int h);
// Windowed only: re-reads the client area's screen origin and size.
void Y3D_UpdateClientRect(void);
// Windowed only: re-reads the client area and re-creates the device at its size.
void Y3D_ResizeContext(void);
int Y3D_SetGamma(float g);
