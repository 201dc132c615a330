// Drawing a compiled model through its node hierarchy (and flat, with its sprites), and the
// model's geometric queries: point in face, the sweep of an upright ellipsoid with push-out from
// faces and edges, the pick of the face or sprite under a screen pixel, and the ray and triangle
// test. The queries work on the stored coordinates: positions, motions and the camera are taken
// in the model's own space. Main thread only.
#pragma once
#include "engine/y3dcamera.h"
#include "engine/y3dmodel.h"

// Pick results.
enum {
    Y3D_PICK_NONE = 0,
    Y3D_PICK_SPRITE = 1,      // a sprite texel that is not black
    Y3D_PICK_STEEP = 2,       // normal z strictly between -0.1 and 0.1
    Y3D_PICK_LEVEL_UP = 3,    // normal x and y 0, z positive
    Y3D_PICK_LEVEL_DOWN = 4,  // normal x and y 0, z not positive
    Y3D_PICK_SLOPE_UP = 5,
    Y3D_PICK_SLOPE_DOWN = 6,
};

// The spare switch has no effect; the overlay switch lets faces with an overlay texture draw it.
// The world matrix (null for the identity) places the model; each node is lit and drawn through
// Y3D_ModelDrawNodeLit, translucent faces going to the deferred model face lists.
void Y3D_ModelDraw(Y3DGEOM *model, Y3DCAMERA *camera, const float *world, int spare, int overlay);
// Every node placed directly by the world matrix, unlit (Y3D_ModelDrawNodeFlat), then the sprites
// that are not hidden, alpha-tested.
void Y3D_ModelDrawFlat(Y3DGEOM *model, Y3DCAMERA *camera, const float *world, int spare, int overlay);
// One step of the walk: W the parent's world matrix, V and VP the camera's matrices, N the inverse
// of W, nodeVP = VP x W, nodeV = V x W, eye the camera position in the parent's space.
void Y3D_ModelDrawNode(Y3DGEOMNODE *node, Y3DCAMERA *camera, const float *W, const float *V, const float *VP,
                       const float *N, const float *nodeVP, const float *nodeV, const float *eye);

// 1 inside (points on an edge count), 0 outside; the plane of the test follows the face normal's
// largest component, ties going to xz, then yz.
int Y3D_FaceContainsPoint(const Y3DGEOMFACE *face, const float *point);
// The same test for any triangle given by its corners, unit normal and box (world and
// script-object faces use it too).
int Y3D_TriangleContainsPoint(const float *const corner[3], const float *normal, const float *boxMin,
                              const float *boxMax, const float *point);
int Y3D_FaceContainsXY(const Y3DGEOMFACE *face, float x, float y);
int Y3D_FaceContainsXZ(const Y3DGEOMFACE *face, float x, float z);
int Y3D_FaceContainsYZ(const Y3DGEOMFACE *face, float y, float z);

// The ellipsoid of the sweeps (here and in the world scene): centre, horizontal radius r,
// vertical half axis h and its box.
typedef struct Y3DELLIPSOID {
    float c[3];
    float r, h;
    float min[3], max[3];
} Y3DELLIPSOID;
void Y3D_EllipsoidBox(Y3DELLIPSOID *e);
// Pushes the ellipsoid out of a triangle (unit normal, corner positions), measuring in the space
// where it is a sphere; contains(face, point) says whether the plane's foot point lies inside the
// face. When it does not, the ellipsoid is pushed out of the nearest edges. True when it touched.
bool Y3D_EllipsoidPushFromTriangle(Y3DELLIPSOID *e, const float *normal, const float *const corner[3],
                                   int (*contains)(const void *face, const float *point), const void *face);

// Unit direction from the camera position through pixel (x, y) of the raster, between the far
// corners of the view; 0 when it has no length. Shared by the model and world picks.
int Y3D_CameraPickRay(const Y3DCAMERA *camera, int x, int y, float *dir);

// Moves an ellipsoid of the given width and height, standing on foot, along motion; result gets
// the foot where it ends (the start for a zero motion or a width or height of 0 or less). 1 when
// it touched a face or an edge on the way.
int Y3D_ModelSweepEllipsoid(Y3DGEOM *model, const float *foot, const float *motion, float *result, int width,
                            int height);
// The pick result; the face (Y3DGEOMFACE) or sprite (Y3DGEOMSPRITE), hit point and distance are
// written only for a hit. Sprites behind the camera are not picked.
int Y3D_ModelPick(Y3DGEOM *model, Y3DCAMERA *camera, int x, int y, void **hit, float *hitX, float *hitY,
                  float *hitZ, float *distance);
// Both sides; u and v are written even for a miss, the distance (possibly negative) for a hit.
int Y3D_RayTriangle(const float *origin, const float *dir, const float *v0, const float *v1, const float *v2,
                    float *distance, float *u, float *v);
