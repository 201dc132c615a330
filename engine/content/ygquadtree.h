// The placed-object quadtree: a square of the world whose objects are linked into every leaf
// their world box overlaps, with node boxes that grow to cover what lies below them (in z too).
// It draws its objects front to back with frustum and coverage-buffer culling, hides whole nodes
// below a screen row, picks the object face under a pixel or along a segment (down to the texel
// of alpha-tested faces), answers line-of-sight questions and slides an upright ellipsoid
// through solid objects. The tree owns inserted objects. Main thread only: the pass state is
// global.
#pragma once
#include <cstdint>

#include "engine/content/ygplacedobject.h"
#include "engine/y3dcamera.h"
#include "engine/y3dcoverage.h"
#include "engine/y3dmesh.h"
#include "runtime/y3dpool.h"

// A leaf splits when it holds this many objects and its edge is longer than the smallest.
#define YG_QUAD_SPLIT_COUNT 11
#define YG_QUAD_MIN_EDGE 32.0f

typedef struct ygQuadLink_s {
    ygPlacedObject_t *object;
    struct ygQuadLink_s *next;
} ygQuadLink_t;

typedef struct ygQuadNode_s {
    uint32_t count;                  // objects linked while the node is a leaf
    float boxMin[3], boxMax[3];      // only grow; empty is 1e38 .. -1e38
    ygQuadLink_t *links;
    // 0 at the minimum corner, 1 toward +x, 2 toward +y, 3 toward +x and +y; null in a leaf.
    struct ygQuadNode_s *children[4];
    uint32_t stamp;                  // the draw that equals it skips the node and its subtree
} ygQuadNode_t;

typedef struct {
    float minX, minY, size;          // the square
    ygQuadNode_t root;
    Y3DPOOL *nodePool;               // 256 nodes per block
    Y3DPOOL *linkPool;               // 1024 links per block
    Y3DCOVERAGE *coverage;
    uint32_t frameCounter;           // grows by one per draw and per query pass
} ygQuadTree_t;

// Null when memory runs out.
ygQuadTree_t *ygQuadTreeCreate(float minX, float minY, float size);
// Objects whose last link goes are freed with the tree.
void ygQuadTreeFree(ygQuadTree_t *tree);
// Updates a dirty object and links it into every leaf its world box overlaps.
void ygQuadTreeInsert(ygQuadTree_t *tree, ygPlacedObject_t *object);
// Unlinks the object everywhere and hands it back to the caller (it is not freed).
void ygQuadTreeRemove(ygQuadTree_t *tree, ygPlacedObject_t *object);
// Draws the visible objects once each, front to back; useCoverage culls nodes hidden behind what
// was drawn before them.
void ygQuadTreeDraw(ygQuadTree_t *tree, Y3DCAMERA *camera, int32_t useCoverage);
// For the next draw only: hides whole nodes inside the rectangle (x and y) whose every box corner
// appears below the screen row.
void ygQuadTreeHideBelow(ygQuadTree_t *tree, Y3DCAMERA *camera, float minX, float minY, float maxX, float maxY,
                         int32_t screenRow);
// 1 with the nearest face of a solid mesh object on the view ray through the pixel, the hit
// point and its distance; 0 otherwise (the object output is set to null first). Any output
// pointer may be null.
int ygQuadTreePick(ygQuadTree_t *tree, Y3DCAMERA *camera, int32_t screenX, int32_t screenY,
                   ygPlacedObject_t **outObject, float *outX, float *outY, float *outZ, float *outDistance);
// The same along the segment from `from` to `to`: 1 when the nearest face hit lies within it.
int ygQuadTreeIntersectSegment(ygQuadTree_t *tree, const float *from, const float *to, ygPlacedObject_t **outObject,
                               float *outX, float *outY, float *outZ, float *outDistance);
// Nonzero when a face of a solid object lies on the segment (the view is blocked); 0 for a clear
// line and for two equal points.
int ygQuadTreeLineOfSight(ygQuadTree_t *tree, const float *from, const float *to);
// Moves an upright ellipsoid of the width and height standing on `from` along the motion,
// sliding it out of solid faces; out gets the foot point where it ends. 1 when it touched any.
int ygQuadTreeMoveEllipsoid(ygQuadTree_t *tree, const float *from, const float *motion, float *out, int32_t width,
                            int32_t height);
// Nonzero when the point, taken to lie on the face's plane, is inside the triangle (points on an
// edge count).
int ygFacePointInside(const Y3DMESHTRI *face, const float *point);
