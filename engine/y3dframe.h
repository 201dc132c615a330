// Frame and presentation: begins and ends the engine's frames around the drawing, recovers lost
// surfaces, clears, presents the back buffer by flip or by a copy into the window's client area,
// follows window moves and resizes, loads the gamma ramp and keeps the frame counters.
#pragma once
#include <atomic>
#include <cstddef>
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
// Recovers lost surfaces, sets the device's world, view and projection transforms back to identity
// (a frame sets those it draws with), clears the colour and/or depth buffer, begins the scene and
// zeroes the frame statistics.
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

// Rectangles the frame's last layer will cover with pixels of its own, whatever lies beneath
// (left, top, right, bottom in back-buffer pixels; at most Y3D_COVERED_MOST are kept). Given
// before the scene is drawn, for that frame only: Y3D_EndFrame forgets them.
// Y3D_MaskCoveredRects, called by the scene after its backdrop, sets their depth to the nearest (a
// quad at depth 0 over each, of no colour that counts) so that the scene's later draws test and
// skip those pixels rather than shade them. A caller names
// only pixels that a later draw replaces outright at depth 0 (nothing of the destination read,
// depth test passing and written), so that the frame shows what it would have shown.
#define Y3D_COVERED_MOST 32
void Y3D_SetCoveredRects(const int (*rects)[4], int count);
void Y3D_MaskCoveredRects(void);
// The rectangles given for the frame (tests); *count their number.
const int (*Y3D_CoveredRects(int *count))[4];

// Repeated frames. Every call a frame makes on the device (render and stage states, transforms,
// viewport, texture bindings, clears and draws with their vertices and indices) is folded into
// the frame's digest, with the device's whole state when the frame begins, the target's size and
// the content stamp. Two frames of one digest give the same pixels. A dry frame makes the same
// engine calls, so that states, counters and texture residency move as in a drawn one, but
// clears, draws and shows nothing: its digest tells whether drawing it would change what the
// window shows.
//
// Bumped by every change of contents the device samples outside the calls of a frame (texture
// writes and loads, vertex buffer writes, context changes) and of the gamma ramp the frames are
// shown through. Atomic: a texture may be written on a loading thread.
extern std::atomic<uint64_t> Y3D_ContentStamp;
void Y3D_DigestBytes(const void *bytes, size_t n);
void Y3D_DigestWord(uint64_t word);
// 1 while a dry frame runs (draw calls then only feed the digest).
int Y3D_FrameIsDry(void);
// The next frame is dry; Y3D_DryFrameEnd after its Y3D_EndFrame ends dry mode and gives 1 when
// the dry frame equals the last frame shown (and the back buffer still holds that frame).
void Y3D_DryFrameBegin(void);
int Y3D_DryFrameEnd(void);
// 1 when the last frame shown equals the frame shown before it.
int Y3D_FrameRepeated(void);
// Frames shown and dry frames found equal (not drawn), since the start.
void Y3D_FrameCounts(uint32_t *shown, uint32_t *repeats);
