// The engine's general triangle mesh: a vertex array and either a triangle list or a BSP tree of
// triangle nodes, with per-triangle planes, per-vertex normals, bounds and whole-mesh geometry.
// Every function takes the mesh first and does nothing (or returns null) for a null mesh.
#pragma once
#include <cstdint>

#include "engine/content/y3dmaterial.h"
#include "engine/ygmath.h"

enum {
    Y3D_MESH_LIST = 0,
    Y3D_MESH_BSP = 1,
};

// Vertex material tags: no triangle seen yet, or triangles of different materials share the
// vertex (so drawing lights it again per triangle). Any other value is the Y3DMATERIAL pointer.
#define Y3D_MESH_TAG_NONE ((uintptr_t)0)
#define Y3D_MESH_TAG_MIXED (~(uintptr_t)0)

typedef struct Y3DMESHVERTEX {
    uint32_t stamp;        // draw stamp of the last draw that transformed this vertex
    uint32_t clip;         // outcode (Y3D_CLIP_FAR .. Y3D_CLIP_BOTTOM) of the transformed vertex
    float pos[3];          // mesh space
    float view[4];         // clip-space x, y, z, w written by drawing
    float normal[3];
    float color[3];        // r, g, b 0..1, lit or assigned
    uintptr_t materialTag; // Y3D_MESH_TAG_NONE, a Y3DMATERIAL pointer or Y3D_MESH_TAG_MIXED
} Y3DMESHVERTEX;

typedef struct Y3DMESHTRI {
    Y3DMESHVERTEX *v[3];   // corners a, b, c in the mesh's vertex array
    float uv[3][2];        // u, v of corners a, b, c
    float normal[3];       // unit normal of (b - a) x (c - a)
    float offset;          // -(normal . a)
    float facing;          // normal . a: a point p sees the front when normal . p > facing
    Y3DMATERIAL *material; // not owned
    float color[3][3];     // r, g, b of corners a, b, c for face-coloured meshes
} Y3DMESHTRI;

// A triangle first, so a node can be passed wherever a triangle is taken.
typedef struct Y3DMESHNODE {
    Y3DMESHTRI tri;
    struct Y3DMESHNODE *front;   // triangles on the side the normal points to
    struct Y3DMESHNODE *back;
} Y3DMESHNODE;

typedef struct Y3DMESH {
    uint32_t stamp;          // increased by every draw
    uint32_t type;           // Y3D_MESH_LIST or Y3D_MESH_BSP
    uint32_t vertexCount;
    uint32_t triangleCount;  // of the list; a BSP build leaves it as it was
    Y3DMESHVERTEX *vertices; // owned; null when vertexCount is 0
    union {
        Y3DMESHTRI *triangles;   // list: owned array, null when triangleCount is 0
        Y3DMESHNODE *root;       // BSP: owned tree
    };
    float boxMin[3];
    float boxMax[3];
    float centre[3];
    float radius;
    float radiusSq;
    uint32_t planesValid;    // every triangle plane and vertex normal is current
    uint32_t boundsValid;    // box and sphere are current
    uint32_t translucent;    // drawn with translucency switched on
    uint32_t depthWrite;     // depth-write setting the mesh is drawn with
    uint8_t faceColored;     // faces carry corner colours and are drawn unlit
} Y3DMESH;

// Record life. Resizing a BSP mesh first drops its tree and makes it an empty list.
Y3DMESH *Y3D_MeshCreate(uint32_t vertexCount, uint32_t triangleCount);
void Y3D_MeshFree(Y3DMESH *mesh);
void Y3D_MeshFreeTree(Y3DMESHNODE *node);
void Y3D_MeshResizeVertices(Y3DMESH *mesh, uint32_t n);
void Y3D_MeshResizeTriangles(Y3DMESH *mesh, uint32_t n);
void Y3D_MeshResize(Y3DMESH *mesh, uint32_t vertexCount, uint32_t triangleCount);
Y3DMESHNODE *Y3D_MeshAllocNode(void);
Y3DMESHTRI *Y3D_MeshAllocTriangle(void);
// Takes a triangle or a node (alone, not its subtrees).
void Y3D_MeshFreeTriangle(void *triangleOrNode);

// Triangles. The mesh forms do nothing for an index outside the list.
void Y3D_TrianglePlane(Y3DMESHTRI *tri);
void Y3D_MeshTrianglePlane(Y3DMESH *mesh, int index);
void Y3D_TriangleSetMaterial(Y3DMESHTRI *tri, Y3DMATERIAL *material);
void Y3D_MeshTriangleSetMaterial(Y3DMESH *mesh, int index, Y3DMATERIAL *material);
// u = su u + ou, v = sv v + ov at the three corners.
void Y3D_TriangleScaleUV(Y3DMESHTRI *tri, float su, float ou, float sv, float ov);
void Y3D_MeshTriangleScaleUV(Y3DMESH *mesh, int index, float su, float ou, float sv, float ov);
// Turns the face around: negated normal, facing threshold and offset swapped accordingly, and
// corners b and c (with their coordinates and colours) exchanged, so that the plane computed
// again from the corners is the flipped one.
void Y3D_TriangleFlipPlane(Y3DMESHTRI *tri);
void Y3D_MeshTriangleFlipPlane(Y3DMESH *mesh, int index);
// x - floor(x).
float Y3D_Frac(float x);

// Whole mesh. The list operations do nothing for a BSP mesh.
void Y3D_MeshComputePlanes(Y3DMESH *mesh);
void Y3D_MeshComputeVertexNormals(Y3DMESH *mesh);
void Y3D_MeshComputeNormals(Y3DMESH *mesh);
// Needs at least one vertex; works for both kinds.
void Y3D_MeshComputeBounds(Y3DMESH *mesh);
void Y3D_MeshFlipVertexNormals(Y3DMESH *mesh);
// Every triangle, or every node of a tree, turned around; Y3D_MeshFlip also negates the vertex
// normals.
void Y3D_MeshFlipPlanes(Y3DMESH *mesh);
void Y3D_MeshFlip(Y3DMESH *mesh);
void Y3D_MeshSetVertexColor(Y3DMESH *mesh, float r, float g, float b);
void Y3D_MeshSetMaterial(Y3DMESH *mesh, Y3DMATERIAL *material);
void Y3D_MeshScaleUV(Y3DMESH *mesh, float su, float ou, float sv, float ov);
void Y3D_MeshTranslate(Y3DMESH *mesh, float dx, float dy, float dz);
void Y3D_MeshScale(Y3DMESH *mesh, float sx, float sy, float sz);
void Y3D_MeshScaleOffset(Y3DMESH *mesh, float sx, float sy, float sz, float ox, float oy, float oz);
// Centres the mesh on the origin with its largest axis spanning -1..1; a mesh whose vertices all
// coincide is moved to the origin.
void Y3D_MeshNormalizeSize(Y3DMESH *mesh);
// Puts every vertex on the ellipsoid of radii rx, ry, rz along its direction from the origin (a
// vertex at the origin goes to the +z pole).
void Y3D_MeshSpherize(Y3DMESH *mesh, float rx, float ry, float rz);
// p' = top three rows of m applied to (p, 1).
void Y3D_MeshTransform(Y3DMESH *mesh, const Y3DMATRIX m);
