// Immediate drawing in screen pixels over the 3D view: clipped rectangles with or without a
// texture, image parts, outlines, gradients, rotated images, lines between world points and camera-facing beams, with
// the GUI's image and rectangle calls on top. Every shape goes to the draw calls as a polygon of
// transformed vertices, shifted by the context's pixel-centre and texel offsets. Not reentrant.
#pragma once
#include <cstdint>

#include "engine/y3dcamera.h"
#include "engine/y3dtexture.h"
#include "runtime/ylist.h"

// The data of a texture-map object: one engine texture per image frame. The world's object cache
// makes and frees these; the GUI calls below draw them.
typedef struct {
    Y3DTEXTURE *texture;   // the first frame, null for a map made without engine textures
    listCell_t *frame;     // the current cell of frames, null for a still image
    listCell_t *frames;    // Y3DTEXTURE per frame, first frame first; null for a still image
    float delay;           // seconds per frame
} ygTextureMap_t;

typedef struct {
    int enabled;
    int left, top, right, bottom;   // right and bottom exclusive
} Y3DCLIPRECT;

extern Y3DCLIPRECT Y3D_ClipRect;

void Y3D_SetClipRect(int x, int y, int width, int height);
void Y3D_ClearClipRect(void);
// Corner uv (ua, va) at (x0, y0) and (ub, vb) at (x1, y1); colour bytes.
void Y3D_DrawQuad2D(Y3DTEXTURE *texture, float ua, float va, float ub, float vb, int x0, int y0, int x1, int y1,
                    float z, int r, int g, int b, int a);
// The source rectangle (texels) into the destination rectangle, white with the alpha.
void Y3D_DrawImagePart(Y3DTEXTURE *texture, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh,
                       int alpha);
void Y3D_FillRect2D(int x, int y, int width, int height, int r, int g, int b, int a);
// One-pixel outline of four bars.
void Y3D_DrawFrame2D(int x, int y, int width, int height, int r, int g, int b, int a);
void Y3D_FillRectGradientH(int x, int y, int width, int height, int r0, int g0, int b0, int a0, int r1, int g1,
                           int b1, int a1);
void Y3D_FillRectGradientV(int x, int y, int width, int height, int r0, int g0, int b0, int a0, int r1, int g1,
                           int b1, int a1);
// Turned by angle (tenths of a degree, counter-clockwise) about (dx, dy), which lies (cx, cy) into
// the destination box; never clipped beyond the whole-box rejection.
void Y3D_DrawImageRotated(Y3DTEXTURE *texture, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh,
                          int cx, int cy, int angle, int alpha);
// Between two world points; nothing when either end lies outside the camera's depth range.
void Y3D_DrawLine3D(const Y3DCAMERA *camera, float x0, float y0, float z0, float r0, float g0, float b0, float a0,
                    float x1, float y1, float z1, float r1, float g1, float b1, float a1);
// Screen line clipped to the camera's viewport rectangle.
void Y3D_DrawLineClipped(const Y3DCAMERA *camera, float x0, float y0, float z0, float w0, float r0, float g0,
                         float b0, float a0, float x1, float y1, float z1, float w1, float r1, float g1, float b1,
                         float a1);

// A band of half-width width along the world segment from (x0, y0, z0) to (x1, y1, z1), turned
// about it to face the camera; colours 0..255 from start to end, uv (ua, va) at the start's
// corners and (ub, vb) at the end's. Clipped to the view volume, queued as one fan.
void Y3D_DrawBeam(const Y3DCAMERA *camera, Y3DTEXTURE *texture, float width, float x0, float y0, float z0, float x1,
                  float y1, float z1, float r0, float g0, float b0, float a0, float r1, float g1, float b1, float a1,
                  float ua, float va, float ub, float vb);
// The same band from (x0, y0, z0) over length along the unit direction (dx, dy, dz).
void Y3D_DrawBeamSegment(const Y3DCAMERA *camera, Y3DTEXTURE *texture, float width, float length, float x0, float y0,
                         float z0, float dx, float dy, float dz, float r0, float g0, float b0, float a0, float r1,
                         float g1, float b1, float a1, float ua, float va, float ub, float vb);

// GUI calls. Each draw of an animated map first steps its current frame to the next (the first
// after the last) and draws that frame, so an image advances one frame per draw. 1 after logging
// when the map is missing, else 0.
int ygGUIImageDraw(ygTextureMap_t *map, int dx, int dy, int dw, int dh, int alpha, int sx, int sy, int sw, int sh);
// The image occupies (x, y, width, height) before turning by angle degrees about (px, py).
int ygGUIImageDrawRotated(ygTextureMap_t *map, int x, int y, int width, int height, int alpha, int sx, int sy,
                          int sw, int sh, int px, int py, float angle);
int ygGUIFillRect(int x, int y, int width, int height, int r, int g, int b, int a);
int ygGUISetClipRect(int x, int y, int width, int height);
int ygGUIClearClipRect(void);
