// The drawing side of compiled models: the global model light and switches, one face (transform,
// reflection mapping, clipping, projection, direct or deferred output), a node's faces lit by the
// model light, the three deferred model face lists and their flush, and the model's sprites
// (camera-facing textured quads). Callers bracket model drawing with Y3D_ModelDrawListReset before
// and Y3D_ModelDrawListFlush after. Main thread only.
#pragma once
#include <cstdint>

#include "engine/y3dcamera.h"
#include "engine/y3dmodel.h"

// At most this many vertices of a clipped polygon are kept when it is deferred.
#define Y3D_MODEL_DEFERRED_MAXVERTS 9

int Y3D_ModelSetAlphaBlend(int on);   // returns on
int Y3D_ModelGetAlphaBlend(void);
void Y3D_ModelSetLightDirection(float x, float y, float z);
void Y3D_ModelGetLightDirection(float *x, float *y, float *z);
// Each channel clamped to 0..255.
void Y3D_ModelSetLightColor(int r, int g, int b);
void Y3D_ModelGetLightColor(int *r, int *g, int *b);

// The overlay switch, set by the model draws from their last argument.
void Y3D_ModelSetOverlay(int on);
int Y3D_ModelGetOverlay(void);
// Puts the texture stages back to single-texture colour modulation when a face left the light-map
// stage on; the model draws call it before and after a model.
void Y3D_ModelRestoreColorModulate(void);

void Y3D_ModelDrawListReset(void);
void Y3D_ModelDrawListFlush(void);
// The number of primitives on the alpha-tested, translucent and additive lists.
void Y3D_ModelDrawListCounts(int *alphaTested, int *translucent, int *additive);

// C takes node space to clip space, R node space to view space (reflection mapping).
void Y3D_ModelDrawFace(Y3DGEOMFACE *face, Y3DCAMERA *camera, const float *clip, const float *env, uint32_t stamp);
// M takes node space to world space (sphere test), L world space to node space (the light and the
// camera's direction), eye is the camera position in node space.
void Y3D_ModelDrawNodeLit(Y3DGEOMNODE *node, Y3DCAMERA *camera, const float *nodeMatrix, const float *clip,
                          const float *light, const float *eye, const float *env);
// The same without the model light: faces are drawn in their texture's own colours.
void Y3D_ModelDrawNodeFlat(Y3DGEOMNODE *node, Y3DCAMERA *camera, const float *nodeMatrix, const float *clip,
                           const float *eye);

// Sprites.
Y3DGEOMSPRITE *Y3D_ModelAddSprite(Y3DGEOM *model, uintptr_t user, uint32_t flags, float x, float y, float baseZ,
                                  float width, float height, Y3DTEXTURE *texture);
void Y3D_ModelRemoveSprite(Y3DGEOM *model, Y3DGEOMSPRITE *sprite);
Y3DGEOMSPRITE *Y3D_SpriteSetPosition(Y3DGEOM *model, Y3DGEOMSPRITE *sprite, float x, float y, float baseZ);
Y3DGEOMSPRITE *Y3D_SpriteSetSize(Y3DGEOM *model, Y3DGEOMSPRITE *sprite, float width, float height);
Y3DGEOMSPRITE *Y3D_SpriteSetColor(Y3DGEOMSPRITE *sprite, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
Y3DGEOMSPRITE *Y3D_SpriteSetTexture(Y3DGEOMSPRITE *sprite, Y3DTEXTURE *texture);
uintptr_t Y3D_SpriteGetUserData(Y3DGEOMSPRITE *sprite);
Y3DGEOMSPRITE *Y3D_SpriteSetUserData(Y3DGEOMSPRITE *sprite, uintptr_t value);
intptr_t Y3D_SpriteGetData1(Y3DGEOMSPRITE *sprite);   // 0 for null
Y3DGEOMSPRITE *Y3D_SpriteSetData1(Y3DGEOMSPRITE *sprite, intptr_t value);
intptr_t Y3D_SpriteGetData2(Y3DGEOMSPRITE *sprite);   // -1 for null
Y3DGEOMSPRITE *Y3D_SpriteSetData2(Y3DGEOMSPRITE *sprite, intptr_t value);
uint32_t Y3D_SpriteGetFlags(Y3DGEOMSPRITE *sprite);
Y3DGEOMSPRITE *Y3D_SpriteSetFlags(Y3DGEOMSPRITE *sprite, uint32_t bits);
Y3DGEOMSPRITE *Y3D_SpriteClearFlags(Y3DGEOMSPRITE *sprite, uint32_t bits);
Y3DGEOMSPRITE *Y3D_SpriteSetHidden(Y3DGEOMSPRITE *sprite, int hidden);
void Y3D_SpriteDraw(Y3DGEOMSPRITE *sprite, Y3DCAMERA *camera);
