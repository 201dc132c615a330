// The world-file reader: a level's vertices, faces, spatial tree, records, sprites and placed
// instances from a "Y3DF" file, with the light maps of its companion "LMAP" file (or one map from
// "lmap.mip" and light-map coordinates generated from the faces' positions).
#pragma once
#include "engine/content/y3dworld.h"
#include "engine/content/ydir.h"

#define Y3D_WORLD_MAGIC "Y3DF"
#define Y3D_WORLD_VERSION 8
#define Y3D_WORLD_HEADERSIZE 44
#define Y3D_WORLD_FACESIZE 184
#define Y3D_WORLD_NODESIZE 48
#define Y3D_WORLD_SPRITESIZE 32
#define Y3D_WORLD_INSTANCESIZE 20
#define Y3D_WORLD_NONE 0xFFFFFFFFu
// The walks recurse along the tree: deeper trees are refused.
#define Y3D_WORLD_MAXDEPTH 1024
#define Y3D_LMAP_MAGIC "LMAP"
#define Y3D_LMAP_SIZE 256
#define Y3D_LMAP_BYTES (256 * 256 * 3)

// Null when both stages are missing, the file cannot be opened, its magic or version is wrong,
// its counts do not fit the file, or a vertex, face or node index lies outside its array (a
// child index must also come after its parent and be used once, so that the tree has no loop, and the tree may be at most
// Y3D_WORLD_MAXDEPTH deep).
Y3DWORLD *Y3D_WorldRead(YDIR *dir, const char *name, Y3DSTAGE *stage, Y3DSTAGE *shared);
// The generated light-map coordinates of a face: u and v from the two axes across the largest
// component of its normal (ties go to x, then y), divided by 384 and shifted so that the
// smallest of each lies in [0, 1).
void Y3D_WorldFaceMakeLightUV(Y3DWORLDFACE *face);
