// The engine camera: lens and projection, the view from heading, pitch and roll (or from a
// direction), the combined view-projection matrix, the viewport mapping to pixels, the frustum
// planes for culling and the frustum corners. Angles are tenths of a degree; z is up.
#pragma once
#include <cstdint>

#include "engine/ygmath.h"

#define Y3D_PROJECTION_PARALLEL 1
#define Y3D_PROJECTION_PERSPECTIVE 2

// Frustum planes in the camera record, each {normal x, y, z, d, e}: a point q is inside when
// normal . q + d <= 0 (normals point out of the volume); e is the d of the reversed plane.
enum {
    Y3D_PLANE_EYE = 0,
    Y3D_PLANE_FAR = 1,
    Y3D_PLANE_LEFT = 2,
    Y3D_PLANE_RIGHT = 3,
    Y3D_PLANE_BOTTOM = 4,
    Y3D_PLANE_TOP = 5
};

typedef struct Y3DCAMERA {
    int fovH, fovV;                     // fields of view, tenths of a degree
    int rasterWidth, rasterHeight;      // pixels
    int rasterMaxX, rasterMaxY;         // (size - 1) in 16.16 fixed point
    float rasterMaxXf, rasterMaxYf;     // size - 0.5
    int projection;                     // Y3D_PROJECTION_PARALLEL or _PERSPECTIVE
    int viewRect[4];                    // kept for callers; read by no camera operation
    int angleSource;                    // nonzero: whole angles through the sine table
    float position[3];
    float angles[3];                    // heading, pitch, roll (float source)
    int iangles[3];                     // heading, pitch, roll (table source)
    float forward[3];
    float up[3];
    float headingCos, headingSin;
    float spare;
    Y3DMATRIX view, proj, viewProj;     // column vectors
    float centerX, halfWidth, centerY, halfHeight;
    float depthOffset, depthScale;      // screen z = (clip z / w) x scale + offset
    float halfFovH, sinHalfFovH, cosHalfFovH;  // radians
    float halfFovV, sinHalfFovV, cosHalfFovV;
    float vpLeft, vpTop, vpRight, vpBottom;
    float nearDist, farDist, spareFar, invFar;
    float planes[6][5];                 // Y3D_PLANE_EYE .. Y3D_PLANE_TOP
    float viewCorners[8][3];            // near (-x,+y) (+x,+y) (+x,-y) (-x,-y), then far
    float worldCorners[8][3];
} Y3DCAMERA;

// A new camera (900 x 900 tenths, near 5, far 1024, parallel, table angles, looking along +x
// with +z up, identity matrices); none when memory is exhausted.
Y3DCAMERA *Y3D_CameraCreate(void);
void Y3D_CameraFree(Y3DCAMERA *camera);
// on nonzero: float angles through the C library; 0: whole angles through the sine table.
void Y3D_CameraUseFloatAngles(Y3DCAMERA *camera, int on);
// Kind 1 or 2; takes effect at the next lens or view update. Other kinds are ignored.
void Y3D_CameraSetProjection(Y3DCAMERA *camera, int kind);
void Y3D_CameraSetRasterSize(Y3DCAMERA *camera, int width, int height);
void Y3D_CameraSetViewport(Y3DCAMERA *camera, float x, float y, float width, float height);
void Y3D_CameraSetViewRect(Y3DCAMERA *camera, int left, int top, int right, int bottom);
// Fields of view in tenths of a degree. Builds the view-space corners and the projection; the
// view-projection matrix follows at the next view update.
void Y3D_CameraSetLens(Y3DCAMERA *camera, float fovH, float fovV, float nearDist, float farDist);
void Y3D_CameraSetFrustum(Y3DCAMERA *camera, float left, float right, float bottom, float top,
                          float nearDist, float farDist);
// Rebuilds view, forward and up, heading cosine and sine, view-projection, planes and world
// corners from the position and the angles.
void Y3D_CameraUpdateView(Y3DCAMERA *camera);
// Rebuilds only the view matrix from the stored forward and up vectors and the position.
void Y3D_CameraUpdatePosition(Y3DCAMERA *camera);
// Sets the angles from a direction and rebuilds as Y3D_CameraUpdateView; a zero direction
// changes nothing.
void Y3D_CameraLookAlong(Y3DCAMERA *camera, float dx, float dy, float dz);
// Rebuilds view, view-projection, planes and corners from the stored forward and up vectors.
void Y3D_CameraUpdateFromVectors(Y3DCAMERA *camera);
// Fills the viewport rectangle with an opaque colour at the back of the depth range, whatever
// the depth buffer holds.
void Y3D_CameraFillViewport(Y3DCAMERA *camera, uint8_t r, uint8_t g, uint8_t b);
