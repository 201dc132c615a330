// Preparation tools for meshes: the reader of ASCII triangle-mesh exports and the conversion of
// a triangle list into a BSP tree that drawing walks back to front.
#pragma once
#include "engine/content/ydir.h"
#include "engine/y3dmesh.h"
#include "runtime/y3dlist.h"

// Reads the text file `name` through the directory (or the disk) into a new list mesh whose
// triangles all take the material. Planes and bounds are left for their users. Null when the
// file does not open or is damaged (no mesh block, fewer vertex or face lines than declared, a
// face corner outside the vertices); the damage is logged. Lines beyond the declared counts are
// ignored.
Y3DMESH *Y3D_MeshReadASCII(Y3DMATERIAL *material, YDIR *dir, const char *name);

// Turns a list mesh into a BSP mesh in place: the triangle array becomes the tree and the vertex
// array grows by the vertices that splits make. Meshes that are not lists or lack an array are
// left alone. The triangle count stays as it was.
void Y3D_MeshBuildBSP(Y3DMESH *mesh);

// Build state. During the build a triangle's corners hold vertex indices (positions in the
// list), turned back into references by Y3D_BSPRelocate.
typedef struct Y3DBSPCONTEXT {
    Y3DMESHNODE *root;
    Y3DMESH *mesh;
    Y3DLIST *vertices;       // vertex pointers; key 0 of the mesh's array, 1 made by a split (owned)
    Y3DMESHVERTEX **lookup;  // the same pointers by index, for constant-time fetches
    uint32_t lookupCap;
} Y3DBSPCONTEXT;

// One side of a split triangle: up to four corners (vertex indices) with their coordinates.
typedef struct Y3DBSPPOLY {
    int count;
    uintptr_t index[4];
    float uv[4][2];
} Y3DBSPPOLY;

// Walks down from node (the content of *slot) and stores a copy of the triangle in the first
// empty slot reached; a triangle straddling a node's plane is split there and its pieces go on
// into both subtrees. An owned triangle is freed once it has been copied or split.
void Y3D_BSPInsert(Y3DBSPCONTEXT *ctx, Y3DMESHNODE **slot, Y3DMESHNODE *node, Y3DMESHTRI *tri,
                   int owned);
// Cuts the triangle by the plane of `plane` into the polygon in front and the one behind (each
// emptied when it has fewer than 3 corners), appending the vertices made on the cut edges.
void Y3D_BSPSplitTriangle(Y3DBSPCONTEXT *ctx, const Y3DMESHTRI *tri, const Y3DMESHTRI *plane,
                          Y3DBSPPOLY *front, Y3DBSPPOLY *back);
// Turns the corner indices of every node of the tree into references into the array.
void Y3D_BSPRelocate(Y3DMESHNODE *node, Y3DMESHVERTEX *array);
