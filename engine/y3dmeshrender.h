// Mesh drawing: sphere rejection, per-draw vertex transformation and lighting, back-face culling,
// frustum clipping and projection, with faces routed to the primitive batch, the coverage buffer
// or the deferred alpha-tested and translucent lists; and a fixed-depth draw for backgrounds.
#pragma once
#include <cstdint>

#include "engine/y3dcamera.h"
#include "engine/y3dmesh.h"
#include "engine/ygmath.h"
#include "runtime/y3dlist.h"

// The object transform a caller keeps per drawn object.
typedef struct Y3DXFORM {
    Y3DMATRIX viewObject;   // written by the draw: view-projection x object, mesh space to clip space
    Y3DMATRIX object;       // mesh space to world space; the draw reads its top three rows
    float eye[3];           // written by the draw: the camera position in mesh space
    float inverse[12];      // top three rows of the inverse object matrix, world to mesh space
} Y3DXFORM;

// Draws a mesh lit by a list of Y3DLIGHT (or none: vertices keep their colours). Faces of a
// face-coloured mesh take their corner colours and no light.
void Y3D_MeshDraw(Y3DMESH *mesh, Y3DCAMERA *camera, Y3DXFORM *xform, Y3DLIST *lights);
// Draws a mesh unlit with every screen vertex at the given depth and the given alpha (0..1);
// nothing is cut at the far plane.
void Y3D_MeshDrawFixedDepth(Y3DMESH *mesh, Y3DCAMERA *camera, Y3DXFORM *xform, float depth, float alpha);

// Inner steps of the two draws; stamp is the mesh's draw stamp of the current draw, and the
// transform must hold the eye and view-object matrix of that draw.
void Y3D_MeshDrawFaceLit(Y3DMESHTRI *tri, Y3DCAMERA *camera, Y3DXFORM *xform, Y3DLIST *lights, uint32_t stamp);
void Y3D_MeshDrawFaceColored(Y3DMESHTRI *tri, Y3DCAMERA *camera, Y3DXFORM *xform, uint32_t stamp);
void Y3D_MeshDrawFaceFixedDepth(Y3DMESHTRI *tri, Y3DCAMERA *camera, Y3DXFORM *xform, uint32_t stamp, float depth,
                                float alpha);
// Back to front through a BSP tree; a node's face is drawn only when the eye is in front of it.
void Y3D_MeshDrawTree(Y3DMESHNODE *node, Y3DCAMERA *camera, Y3DXFORM *xform, Y3DLIST *lights, uint32_t stamp);
void Y3D_MeshDrawTreeFixedDepth(Y3DMESHNODE *node, Y3DCAMERA *camera, Y3DXFORM *xform, uint32_t stamp, float depth,
                                float alpha);
// Draws a world-space triangle whose vertices already hold their clip-space positions and codes.
void Y3D_MeshDrawFaceTransformed(Y3DMESHTRI *tri, Y3DCAMERA *camera);
