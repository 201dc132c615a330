// Mesh drawing: sphere rejection, per-draw vertex transformation and lighting, back-face culling,
// frustum clipping and projection, with faces routed to the primitive batch, the coverage buffer
// or the deferred alpha-tested and translucent lists; and a fixed-depth draw for backgrounds.
#pragma once

#include "engine/ygmath.h"

// The object transform a caller keeps per drawn object.
typedef struct Y3DXFORM {
    Y3DMATRIX viewObject;   // written by the draw: view-projection x object, mesh space to clip space
    Y3DMATRIX object;       // mesh space to world space; the draw reads its top three rows
    float eye[3];           // written by the draw: the camera position in mesh space
    float inverse[12];      // top three rows of the inverse object matrix, world to mesh space
} Y3DXFORM;
