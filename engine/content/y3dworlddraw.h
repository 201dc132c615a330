// World scene drawing: a front-to-back walk of the spatial tree culled by the camera's frustum box
// that draws opaque faces at once (light maps in one pass with two textures or in two passes,
// optional occlusion through the span buffer) and collects instances, sprites and translucent
// faces; then the instances, the sprites alpha-tested, and the translucent faces back to front.
// The per-draw state is program-wide. Main thread only.
#pragma once
#include "engine/content/y3dworld.h"

// Span modes: off, opaque faces fill the span buffer, and faces found wholly covered are skipped.
enum { Y3D_WSPAN_OFF = 0, Y3D_WSPAN_FILL = 1, Y3D_WSPAN_CULL = 2 };

// lightMaps: draw the faces' light maps (two textures in one pass when the device has two stages,
// else a second multiplying pass); outset: polygons grow by half a pixel.
void Y3D_WorldDraw(Y3DWORLD *world, Y3DCAMERA *camera, int lightMaps, int spanMode, int outset);
void Y3D_WorldDrawTree(Y3DWORLDNODE *node, Y3DCAMERA *camera);
// Only the faces of plane nodes that face the camera, front to back, each drawn at once.
void Y3D_WorldDrawTreeFaces(Y3DWORLDNODE *node, Y3DCAMERA *camera);
void Y3D_WorldDrawFace(Y3DWORLDFACE *face, Y3DCAMERA *camera, const float *viewProj, uint32_t stamp);
void Y3D_WorldDrawSprite(Y3DWORLDSPRITE *sprite, Y3DCAMERA *camera);
// The light-map mode of the last (or current) draw: 0 none, 1 two passes, 2 two textures.
int Y3D_WorldDrawLightMapMode(void);
