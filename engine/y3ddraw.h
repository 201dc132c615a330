// The draw calls of the engine's lower layer: convex polygons of screen-space vertices with one or
// two textures, points and lines, line lists, an immediate triangle fan and indexed lists of world
// vertices that the device transforms. On the way polygons get vertex fog, colour tint and
// polygon expansion.
#pragma once
#include <cstdint>

#include "engine/y3dbatch.h"

typedef struct {
    float r, g, b;
    float startDist, endDist, distScale;   // view-space distances
    float startDepth, endDepth, depthScale;   // depth-buffer values of the two distances
} Y3DFOGSTATE;

extern Y3DFOGSTATE Y3D_FogState;

void Y3D_DrawPolygon(Y3DTEXTURE *texture, const Y3DTLVERTEX *vertices, int n);
void Y3D_DrawPolygon2(Y3DTEXTURE *texture0, Y3DTEXTURE *texture1, const Y3DTLVERTEX2 *vertices, int n);
void Y3D_DrawPoint(float x, float y, float z, float w, float r, float g, float b, float a);
void Y3D_DrawLine(float x1, float y1, float z1, float w1, float r1, float g1, float b1, float a1, float x2, float y2,
                  float z2, float w2, float r2, float g2, float b2, float a2);
void Y3D_DrawLines(Y3DTEXTURE *texture, const Y3DTLVERTEX *vertices, int n);
void Y3D_DrawIndexed(Y3DTEXTURE *texture, const Y3DVERTEX *vertices, int vertexCount, const uint16_t *indices,
                     int indexCount);
void Y3D_DrawIndexed2(Y3DTEXTURE *texture0, Y3DTEXTURE *texture1, const Y3DVERTEX2 *vertices, int vertexCount,
                      const uint16_t *indices, int indexCount);

void Y3D_FanBegin(Y3DTEXTURE *texture);
// Vertices past the 32nd of a fan are ignored.
void Y3D_FanVertex(float x, float y, float z, float w, float tu, float tv, float r, float g, float b, float a);
void Y3D_FanEnd(void);

// 1 when fog was set; 0 without a device, without vertex fog, or for end <= start (fog then off).
int Y3D_SetFog(float r, float g, float b, float start, float end, float nearDist, float farDist);
void Y3D_FogOff(void);
// The fog factor (255 clear .. 0 full fog) of a depth-buffer value under the current fog window.
uint32_t Y3D_FogFactor(float z);

void Y3D_SetColorTint(float r, float g, float b);
void Y3D_ColorTintOff(void);
int Y3D_GetColorTint(float *r, float *g, float *b);
void Y3D_SetPolygonExpand(int on, float pixels);
