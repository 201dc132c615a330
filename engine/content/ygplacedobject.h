// Placed objects: a mesh with levels of detail, or a compiled model, put into the world with a
// position and three angles. The world matrix, its inverse, the world box and the ground point
// are kept up to date lazily: setters mark the object dirty and the next update (which drawing
// and quadtree insertion trigger) recomputes them. Every function ignores a null object.
// Main thread only.
#pragma once
#include <cstdint>

#include "engine/content/y3dlight.h"
#include "engine/content/y3dmaterial.h"
#include "engine/y3dcamera.h"
#include "engine/y3dmesh.h"
#include "engine/y3dmeshrender.h"
#include "engine/y3dmodel.h"
#include "runtime/y3dlist.h"

// Object types; other values are kept but never drawn.
enum {
    YG_PLACED_MESH = 0,    // levels of detail over meshes
    YG_PLACED_MODEL = 1,   // a compiled model in world coordinates
};

// Rotation orders 0..5 name the order in which the three angle rotations are applied (first
// named first); 6 turns about z and then faces the camera; 7 keeps the matrix given.
enum {
    YG_PLACED_ORDER_XYZ = 0,
    YG_PLACED_ORDER_XZY = 1,
    YG_PLACED_ORDER_YXZ = 2,
    YG_PLACED_ORDER_YZX = 3,
    YG_PLACED_ORDER_ZXY = 4,   // the default
    YG_PLACED_ORDER_ZYX = 5,
    YG_PLACED_ORDER_BILLBOARD = 6,
    YG_PLACED_ORDER_MATRIX = 7,
};

// Flag bits.
enum { YG_PLACED_SOLID = 1 };   // takes part in the quadtree's picks and collisions

// Kinds handed to the draw callback.
enum { YG_PLACED_DRAW_MESH = 0, YG_PLACED_DRAW_MODEL = 1 };

typedef struct ygPlacedObject_s ygPlacedObject_t;

// Called before drawing with the object, the kind and the mesh (Y3DMESH) or model (Y3DGEOM).
typedef void (*ygPlacedDrawCB_t)(ygPlacedObject_t *object, int kind, void *meshOrModel);

// One level of detail: the mesh (not owned) drawn while near <= distance < far.
typedef struct {
    Y3DMESH *mesh;
    float nearDist;
    float farDist;
} ygPlacedLevel_t;

struct ygPlacedObject_s {
    uint32_t type;             // YG_PLACED_MESH, YG_PLACED_MODEL or any other value
    float position[3];         // world units
    float angles[3];           // about x, y, z, tenths of a degree in 0 .. 3600
    float xAxis[3];            // world direction of the object's local x axis
    Y3DLIST *lights;           // Y3DLIGHT pointers, not owned; handed to mesh drawing
    Y3DLIST *levels;           // mesh objects: owned ygPlacedLevel_t records in the order added
    Y3DGEOM *model;            // model objects: not owned
    uint32_t rotationOrder;    // YG_PLACED_ORDER_*
    Y3DXFORM xform;            // world matrix, top rows of its inverse and what mesh drawing writes
    float inverseRow[4];       // last row of the inverse (0, 0, 0, 1), so the whole inverse is kept
    Y3DMATERIAL *overrideMaterial;   // when set, drawing makes its texture the override texture
    Y3DTEXTURE *overrideTexture;
    float boxMin[3], boxMax[3];      // world box, grown by 0.1 on every side
    uint32_t dirty;            // matrices and box must be recomputed
    uintptr_t userData;        // a word for the owner
    uint32_t linkCount;        // quadtree leaves that hold the object
    uint32_t stamp;            // the last quadtree pass that visited the object
    ygPlacedDrawCB_t drawCallback;   // or null
    float groundPoint[3];      // centre x, centre y and minimum z of the unpadded world box
    uint32_t flags;            // YG_PLACED_SOLID
};

// A new object of the type: placed at the origin with angles 0, rotation order 4 and dirty.
ygPlacedObject_t *ygPlacedObjectCreate(uint32_t type);
// Frees the level records and both lists (not the meshes, lights or model) and the object.
void ygPlacedObjectFree(ygPlacedObject_t *object);
ygPlacedObject_t *ygPlacedObjectSetUserData(ygPlacedObject_t *object, uintptr_t word);
uintptr_t ygPlacedObjectGetUserData(const ygPlacedObject_t *object);
// Mesh objects only: appends a level.
void ygPlacedObjectAddLevel(ygPlacedObject_t *object, Y3DMESH *mesh, float nearDist, float farDist);
// Model objects only.
ygPlacedObject_t *ygPlacedObjectSetModel(ygPlacedObject_t *object, Y3DGEOM *model);
// The list's append result (the new node), or null.
Y3DLISTNODE *ygPlacedObjectAddLight(ygPlacedObject_t *object, Y3DLIGHT *light);
// Angles are brought into 0 .. 3600 (3600 itself becomes 0); a value that is not a number is 0.
void ygPlacedObjectSetAngles(ygPlacedObject_t *object, float x, float y, float z);
void ygPlacedObjectRotate(ygPlacedObject_t *object, const float *delta);
ygPlacedObject_t *ygPlacedObjectSetPosition(ygPlacedObject_t *object, float x, float y, float z);
ygPlacedObject_t *ygPlacedObjectMove(ygPlacedObject_t *object, float dx, float dy, float dz);
// Sixteen floats row by row; kept only with rotation order 7.
void ygPlacedObjectSetMatrix(ygPlacedObject_t *object, const float *matrix);
// Recomputes matrices, box and ground point and clears dirty; the camera (may be null) turns a
// billboard towards it.
void ygPlacedObjectUpdate(ygPlacedObject_t *object, Y3DCAMERA *camera);
// Draws the level chosen by the ground point's depth in view, or the model.
void ygPlacedObjectDraw(ygPlacedObject_t *object, Y3DCAMERA *camera);
// Mesh objects only: the level chosen at the object's position, at a fixed screen depth with a
// constant alpha, without callback or lights.
void ygPlacedObjectDrawFixedDepth(ygPlacedObject_t *object, Y3DCAMERA *camera, float depth, float alpha);
