// Texture coordinates by projection (planar, cylindrical, spherical) and builders of ready-made
// meshes: a flat grid, a box, a torus and a sphere or spherical cap.
#pragma once
#include "engine/y3dmesh.h"

// The mappings change only the texture coordinates of the triangles (or tree nodes) whose
// material is the given one. They work on d = position - centre, with centre (0, 0, 0) and size
// (1, 1, 1) when null; axis is 0 (x), 1 (y) or 2 (z), anything else does nothing.
void Y3D_MeshMapUVPlanar(Y3DMESH *mesh, Y3DMATERIAL *material, int axis, const float *centre,
                         const float *size);
// u wraps once round the axis and v runs along it; a tiling other than exactly 1 repeats u.
void Y3D_MeshMapUVCylinder(Y3DMESH *mesh, Y3DMATERIAL *material, int axis, const float *centre,
                           const float *size, float tiling);
// u by longitude about the axis and v by latitude, scaled by uScale and vScale.
void Y3D_MeshMapUVSphere(Y3DMESH *mesh, Y3DMATERIAL *material, int axis, const float *centre,
                         float uScale, float vScale);

// Builders rebuild the mesh given (its arrays replaced, its other settings kept) or create one
// when it is null, and return it with planes and bounds valid. Every triangle takes the material.

// Columns x rows cells (each raised to at least 1) in the y = 0 plane, facing -y, centred on the
// origin; (columns + 1) x (rows + 1) vertices row by row and 2 triangles per cell.
Y3DMESH *Y3D_MeshBuildGrid(Y3DMESH *mesh, Y3DMATERIAL *material, int columns, int rows, float width,
                           float depth);
// Centred on the origin: 24 vertices (four per face) and 12 triangles facing outwards.
Y3DMESH *Y3D_MeshBuildBox(Y3DMESH *mesh, Y3DMATERIAL *material, float width, float height,
                          float depth);
// About the z axis: one triangle strip over 2 (tube + 1) x ring vertices (segments at least 3).
Y3DMESH *Y3D_MeshBuildTorus(Y3DMESH *mesh, Y3DMATERIAL *material, int ringSegments,
                            int tubeSegments, float ringRadius, float tubeRadius);
// From the +z pole down: a full sphere for a cut below 0.00001, else a cap whose polar extent is
// (1 - cut) x pi (cut at most 0.9999). With fixedRings set a cap keeps segments / 2 - 1 rings
// spread over its extent; otherwise its rings keep the full sphere's spacing.
Y3DMESH *Y3D_MeshBuildSphere(Y3DMESH *mesh, Y3DMATERIAL *material, int segments, float radius,
                             float cut, int fixedRings);
