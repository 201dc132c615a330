// The render-state cache: every render state, texture-stage state and texture binding of the
// program goes through here. Any effective change first draws the pending batch, so queued
// primitives keep the states they were queued with; a render state set to its cached value does
// nothing at all. Texture-stage states are not cached.
#pragma once
#include <cstdint>

typedef struct Y3DTEXTURE_s Y3DTEXTURE;

#define Y3D_RENDERSTATE_CACHED 96

void Y3D_SetZWrite(int on);
void Y3D_SetZFuncAlways(void);
void Y3D_SetZFuncLess(void);
void Y3D_SetZFuncLessEqual(void);
void Y3D_SetAlphaTest(int on);
uint32_t Y3D_GetAlphaTest(void);
void Y3D_SetAlphaFuncAlways(void);
void Y3D_SetAlphaFuncGreater(void);
void Y3D_SetBlendOpaque(void);
void Y3D_SetBlendReplace(void);
void Y3D_SetBlendAdd(void);
void Y3D_SetBlendAlpha(void);
void Y3D_SetBlendMultiply(void);
void Y3D_SetBlendAlphaAdd(void);
// 1 clockwise, 2 counter-clockwise, anything else none.
void Y3D_SetCullMode(int mode);
void Y3D_SetWireframe(int on);
void Y3D_SetAntialias(int on);
void Y3D_SetMipLodBias(uint32_t value);
void Y3D_SetTextureFactor(int r, int g, int b);
// Returns the previous cached value. Ids of 96 and above are sent uncached (and 0 returned).
uint32_t Y3D_SetRenderState(uint32_t state, uint32_t value);
uint32_t Y3D_GetRenderState(uint32_t state);

void Y3D_SetColorModulate(void);
void Y3D_SetLightMapModulate(void);
void Y3D_SetLightMapAdd(void);
void Y3D_SetColorDot3(void);
void Y3D_SetAlphaFromTexture(void);
void Y3D_SetAlphaFromDiffuse(void);
void Y3D_SetAlphaModulate(void);
void Y3D_SetAlphaAdd(void);
void Y3D_SetTextureWrap(int stage);
void Y3D_SetTextureClamp(int stage);
void Y3D_SetTextureFilter(int stage, int on);
void Y3D_SetFilterPoint(void);
void Y3D_RestoreFilter(void);
int Y3D_SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value);

// Stage 0 for 0, stage 1 for any other value.
void Y3D_SetTexture(int stage, Y3DTEXTURE *texture);

int Y3D_BeginTranslucent(void);
void Y3D_EndTranslucent(void);
int Y3D_IsTranslucent(void);

// Default states, device-dependent states and the capability-derived settings of a new device.
void Y3D_ResetRenderStates(void);
