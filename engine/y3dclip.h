// Frustum clipping in homogeneous clip space over one engine-wide workspace. A caller resets the
// workspace, stores pointers to its own vertex attribute records, calls the clipper for its
// vertex layout and reads the clipped polygon back through the streams' `in` arrays. Kept
// vertices stay pointers to the caller's records; vertices made on an edge come from the
// workspace's pools. Not re-entrant: render thread only.
#pragma once
#include <cstdint>

// Outcode bits, computed by the callers: a vertex on a plane counts as outside it.
#define Y3D_CLIP_FAR 1      // z >= w
#define Y3D_CLIP_NEAR 2     // z <= -w
#define Y3D_CLIP_RIGHT 4    // x >= w
#define Y3D_CLIP_LEFT 8     // x <= -w
#define Y3D_CLIP_TOP 16     // y >= w
#define Y3D_CLIP_BOTTOM 32  // y <= -w
// Start value of the AND of a polygon's outcodes.
#define Y3D_CLIP_ALL 0x3FFF

// Outcode of a clip-space point (x, y, z, w).
inline uint32_t Y3D_ClipOutcode(const float *q)
{
    uint32_t oc = 0;
    if (q[2] >= q[3])
        oc |= Y3D_CLIP_FAR;
    if (q[2] <= -q[3])
        oc |= Y3D_CLIP_NEAR;
    if (q[0] >= q[3])
        oc |= Y3D_CLIP_RIGHT;
    if (q[0] <= -q[3])
        oc |= Y3D_CLIP_LEFT;
    if (q[1] >= q[3])
        oc |= Y3D_CLIP_TOP;
    if (q[1] <= -q[3])
        oc |= Y3D_CLIP_BOTTOM;
    return oc;
}

// Capacity of every stream's arrays and pool. Nothing checks it: callers clip convex polygons of
// a few vertices (a convex polygon grows by at most one vertex and two pool records per plane).
#define Y3D_CLIP_MAXVERTS 256

// One attribute stream whose records are N consecutive floats.
template <int N>
struct Y3DCLIPSTREAM {
    float *a[Y3D_CLIP_MAXVERTS];          // primary array
    float *b[Y3D_CLIP_MAXVERTS];          // alternate array
    float **in;                           // the array holding the current polygon
    float **out;                          // append cursor into the other array
    float pool[Y3D_CLIP_MAXVERTS][N];     // records of vertices made by clipping
    float *next;                          // next free pool record
};

typedef struct Y3DCLIPWORK {
    Y3DCLIPSTREAM<4> pos;       // x, y, z, w in clip space
    Y3DCLIPSTREAM<2> tex;       // u, v
    Y3DCLIPSTREAM<2> tex2;      // u, v of the second stage
    Y3DCLIPSTREAM<3> diffuse;   // r, g, b
    Y3DCLIPSTREAM<3> specular;  // r, g, b
} Y3DCLIPWORK;

extern Y3DCLIPWORK Y3D_ClipWork;

// The callers' set-up before each polygon, for all five streams: `in` = `a`, `out` at the start
// of `b`, `next` at the start of the pool.
void Y3D_ClipWorkReset(void);

// Each takes the vertex count of the polygon in the workspace and returns the count of the
// clipped one (0 when nothing is left or n < 3). Planes in the order right, left, top, bottom,
// far, near; the result lies in the `a` arrays (the `b` arrays for Y3D_ClipPolygonNoFar, which
// has no far plane).
int Y3D_ClipPolygonPlain(int n);     // pos
int Y3D_ClipPolygonColor(int n);     // pos, diffuse
int Y3D_ClipPolygonTextured(int n);  // pos, tex
int Y3D_ClipPolygon(int n);          // pos, tex, diffuse
int Y3D_ClipPolygonNoFar(int n);     // pos, tex, diffuse
int Y3D_ClipPolygonTerrain(int n);   // pos, tex, tex2
int Y3D_ClipPolygonWorld(int n);     // pos, tex, tex2, diffuse
int Y3D_ClipPolygonSprite(int n);    // pos, tex (upright sprites of the world scene)
int Y3D_ClipPolygonModel(int n);     // pos, tex, tex2, diffuse, specular
