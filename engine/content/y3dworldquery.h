// Queries of the world scene: the sweep of an upright ellipsoid with push-out from faces, edges and
// placed instances, the pick under a screen pixel, the ground below a point, line of sight and
// the triangle that touches anything. All walk the spatial tree rejecting nodes by box; the
// faces of placed instances are tested in the instance's own space. The queries keep their state
// in program-wide storage and collect members through their list link. Main thread only.
#pragma once
#include "engine/content/y3dworld.h"

// Hit flags of the pick, the ground probe and the triangle query.
enum {
    Y3D_WHIT_ANY = 1,
    Y3D_WHIT_SPRITE = 2,       // the pick's sprite result is 3
    Y3D_WHIT_INSTANCE = 4,     // a face of a placed instance
    Y3D_WHIT_STEEP = 8,        // normal z strictly between -0.1 and 0.1
    Y3D_WHIT_SLOPED = 16,
    Y3D_WHIT_UP = 32,          // normal z > 0
    Y3D_WHIT_DOWN = 64,        // normal z <= 0
};
// Results of the triangle query other than a world face's flags.
enum { Y3D_WTRI_SPRITE = 3, Y3D_WTRI_INSTANCE = 5 };

// The flags of a face normal: 8 alone for steep, 32 or 64 for level (x and y exactly 0), 16 with
// 32 or 64 for sloped.
int Y3D_WorldFaceFlags(const float *normal);

// The point-in-face rule for world faces and script-object faces: the plane of the test follows
// the normal's largest component (ties go to yz, then xz); points on an edge are inside.
int Y3D_WorldFaceContains(const Y3DWORLDFACE *face, const float *point);
int Y3D_ObjectFaceContains(const Y3DOBJFACE *face, const float *point);

// Moves an ellipsoid of the given width and height standing on foot along motion; result gets
// the foot where it ends. A zero motion pushes out at the start only; a width or height of 0 or
// less leaves the foot where it is. 1 when anything pushed the ellipsoid.
int Y3D_WorldSweepEllipsoid(Y3DWORLD *world, const float *foot, const float *motion, float *result, int width,
                            int height);
int Y3D_WorldCollideTree(Y3DWORLDNODE *node);
int Y3D_WorldCollideInstance(Y3DWORLDINSTANCE *instance);

// Hit flags (3 for a sprite); member and face are cleared first, the point and the distance are
// written only on a hit. face is a Y3DWORLDFACE, or a Y3DOBJFACE when the member is an instance.
int Y3D_WorldPick(Y3DWORLD *world, Y3DCAMERA *camera, int x, int y, Y3DWORLDMEMBER **member, void **face,
                  float *hitX, float *hitY, float *hitZ, float *distance);
void Y3D_WorldRayTree(Y3DWORLDNODE *node);
// The first world face straight below the point, at least 0.5 below it; the member is always none.
int Y3D_WorldGroundProbe(Y3DWORLD *world, float x, float y, float z, Y3DWORLDMEMBER **member, void **face,
                         float *height);
// 1 when the segment crosses no world face (also without a world), 0 when blocked.
int Y3D_WorldLineOfSight(Y3DWORLD *world, const float *a, const float *b);
int Y3D_WorldLineOfSightTree(Y3DWORLDNODE *node, const float *a, const float *b);
// 3 for a sprite whose box meets the triangle's, 5 for an instance face, a world face's hit
// flags, 0 for nothing.
int Y3D_WorldTriangleQuery(Y3DWORLD *world, const float *a, const float *b, const float *c, Y3DWORLDMEMBER **member,
                           void **face, Y3DWORLDINSTANCE *ignore);
void Y3D_WorldTriangleTree(Y3DWORLDNODE *node);
// 1 when the triangle ABC and the face share a point (touching counts).
int Y3D_FaceCrossesTriangle(const Y3DWORLDFACE *face, const float *a, const float *b, const float *c);
int Y3D_ObjectFaceCrossesTriangle(const Y3DOBJFACE *face, const float *a, const float *b, const float *c);
