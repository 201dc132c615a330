// User clip planes: an engine-wide table of 64 planes in clip space and one clipper per stream
// set of the clip workspace, each cutting the workspace's polygon against one plane. They read
// whichever arrays hold the polygon and leave the result in the other ones, so they can follow
// each other or a frustum clip.
#pragma once
#include "engine/y3dclip.h"

#define Y3D_CLIP_MAXPLANES 64

// Planes A, B, C, D: the signed distance of (x, y, z, w) is A x + B y + C z + D w; a vertex is
// kept when it is at least -0.0008.
extern float Y3D_ClipPlanes[Y3D_CLIP_MAXPLANES][4];

// Copies the four floats at plane into entry index; an index outside 0..63 stores nothing.
void Y3D_ClipSetUserPlane(int index, const float *plane);

// Each takes a plane index 0..63 (trusted) and the vertex count, and returns the count of the
// clipped polygon.
int Y3D_ClipUserPlanePlain(int plane, int n);     // pos
int Y3D_ClipUserPlaneColor(int plane, int n);     // pos, diffuse
int Y3D_ClipUserPlaneTextured(int plane, int n);  // pos, tex
int Y3D_ClipUserPlane(int plane, int n);          // pos, tex, diffuse
int Y3D_ClipUserPlaneTerrain(int plane, int n);   // pos, tex, tex2
int Y3D_ClipUserPlaneWorld(int plane, int n);     // pos, tex, tex2, diffuse
int Y3D_ClipUserPlaneModel(int plane, int n);     // pos, tex, tex2, diffuse, specular
