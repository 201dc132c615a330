// Lights for per-vertex lighting of meshes: each draw brings its lights into the mesh's own
// coordinates once, then every vertex adds the contribution of each light to its colour.
#pragma once
#include <cstdint>

#include "engine/content/y3dmaterial.h"
#include "engine/y3dmeshrender.h"

// Light types.
enum {
    Y3D_LIGHT_DIRECTIONAL = 0,   // lights the side its direction (position - target) points to
    Y3D_LIGHT_POINT = 1,         // falls off linearly to nothing at its range
    Y3D_LIGHT_DARK = 2,          // transformed like type 0, contributes nothing
    Y3D_LIGHT_FROMORIGIN = 3,    // directional along the line from the mesh origin to its position
    Y3D_LIGHT_TWOSIDED = 4,      // directional, lights both sides of a surface alike
};

typedef struct Y3DLIGHT {
    int32_t type;
    int32_t on;
    float color[3];           // r, g, b, 0..1
    float position[3];        // world space
    float direction[3];       // kept for the owner; neither the transform nor the lighting reads it
    float target[3];          // world space
    float range;              // point lights
    // Mesh-space copies, valid for the mesh being drawn (Y3D_LightTransform).
    float meshPosition[3];
    float meshDirection[3];   // unit length, towards the light
    float meshTarget[3];
} Y3DLIGHT;

// A light of the type, switched on, white, at (0, 0, 200) aimed at the origin, range 100.
Y3DLIGHT *Y3D_LightCreate(int32_t type);
void Y3D_LightFree(Y3DLIGHT *light);
// Brings a light that is on and of a known type into the mesh space of the transform (through its
// inverse object matrix).
void Y3D_LightTransform(Y3DLIGHT *light, const Y3DXFORM *xform);
// Adds the light's contribution at one vertex to colour (r, g, b, each held at 1.0). position and
// normal are the vertex's in mesh space; eyeDirection, the unit vector from the vertex to the eye,
// may be null.
void Y3D_LightVertices(const Y3DLIGHT *light, const Y3DMATERIAL *material, const float *position,
                       const float *normal, const float *eyeDirection, float *colour);
