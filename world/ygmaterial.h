// Materials and texture maps. A material object (type 2) is an engine material and the texture-map
// object it shows; a texture-map object (type 3) is one engine texture per frame of an image, read
// from image files, image URLs or engine-format images. Materials whose texture animates or whose
// texture coordinates slide join the animated list, which the frame update advances.
//
// Material data in an object file, little-endian: diffuse, specular and self-illumination (3 x f32
// each), shine (f32), alpha (f32, 0..255), flags (u32), then the uv rates (2 x f32) with 0x10000 or
// 0x20000, the uv offsets (2 x f32) with 0x40000, the angle (f32) with 0x80000, and the texture-map
// name: a u8 length that counts its zero (0 for none) and the name with its zero.
#pragma once
#include <cstdint>

#include "engine/content/y3dmaterial.h"
#include "engine/y3dscreen.h"
#include "engine/ygimage.h"
#include "runtime/yfile.h"
#include "world/ygobject.h"

enum {
    YG_MATF_SLIDE = 0x10000,    // the uv offsets advance by the rates each second
    YG_MATF_RATES = 0x20000,    // the rates are stored without sliding
    YG_MATF_OFFSET = 0x40000,
    YG_MATF_ANGLE = 0x80000,
};

typedef struct {
    // The engine material; its flags byte holds the low eight bits of flags, its alpha 0..1.
    Y3DMATERIAL *material;
    ygObject_t *textureMap;     // type 3, held with one reference, or null
    uint32_t flags;             // the whole flags word as read and written
    float angle;
} ygMaterial_t;

ygMaterial_t *ygNewMaterial(void);
// Leaves the animated list, releases the texture map and frees the material.
void ygFreeMaterial(ygMaterial_t *material);
ygMaterial_t *ygReadMaterial(const char *name, yfFile_t *file);
int ygWriteMaterial(ygMaterial_t *material, yfFile_t *file);
// The values come by pointer (alpha 0..255); 1, or 0 for a null material or pointer.
int ygMaterialSetDiffuse(ygMaterial_t *material, const float *rgb);
int ygMaterialSetSpecular(ygMaterial_t *material, const float *rgb);
int ygMaterialSetSelfIllum(ygMaterial_t *material, const float *rgb);
int ygMaterialSetAlpha(ygMaterial_t *material, const float *alpha);
int ygMaterialSetShine(ygMaterial_t *material, const float *shine);
// Advances every animated material; once per frame on the main thread.
void ygAnimateMaterials(float seconds);
// 1 when the material is on the animated list.
int ygMaterialIsAnimated(ygMaterial_t *material);

ygTextureMap_t *ygNewTextureMap(void);
// Frees every engine texture and the record.
void ygFreeTextureMap(ygTextureMap_t *map);
// Without a file only an "http://" name can be read; on a thread with flag 16 the map is empty.
ygTextureMap_t *ygReadTextureMap(const char *name, yfFile_t *file);
// One texture per frame of the image in the context's 5551, 565 or RGBA format by the frame's
// format code; empty on a thread with flag 16 or without an image, null without a context.
ygTextureMap_t *ygCreateTextureFromImage(ygImage *image);
// Mip levels (0..8) the frame carries that halve its size step by step, for a square frame.
int ygImageMipCount(const ygImage *frame);
// Set while images are copied into textures when one of them has transparent pixels; cleared by
// each material read before its own texture-map look-up. Per thread.
extern thread_local int ygTextureHasAlpha;
