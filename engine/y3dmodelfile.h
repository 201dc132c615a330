// Model file readers: the compiled model file (".y3c") with its light maps, material slots, node
// hierarchy and sprites, the binary and text key-frame files found beside it, the list of a model
// file's material names, and the suffix appended to material names before they are looked up.
//
// Every count, index and size in a file is checked against what the file holds: a model or
// key-frame file that lies about them is refused whole (null), nothing is read past its end.
#pragma once
#include "engine/content/y3dstage.h"
#include "engine/content/ydir.h"
#include "engine/y3dmodel.h"
#include "runtime/y3dlist.h"

#define Y3D_MODEL_VERSION 4
#define Y3D_MODEL_FLAG_LIGHTMAPS 1
// Drawing, bounds and the branch edits recurse down the node hierarchy: a file whose nodes nest
// deeper than this is refused rather than let them run out of stack.
#define Y3D_MODEL_MAXDEPTH 256

// A new model, or null when the file does not open, has the wrong magic or version, or is damaged.
// Light maps "light%03d.ppm" are looked up and loaded in dir; key frames come from the file of the
// same name with its last character replaced by 'B' (binary), else 'A' (text).
Y3DGEOM *Y3D_ModelRead(YDIR *dir, const char *name, Y3DSTAGE *stage, Y3DSTAGE *sharedStage);
// A key-frame set, or null when the file does not open or is damaged.
Y3DKEYFRAMES *Y3D_KeyFramesRead(YDIR *dir, const char *name);
Y3DKEYFRAMES *Y3D_KeyFramesReadText(YDIR *dir, const char *name);
// The names of the file's non-empty material slots (key 0, no data), spaces turned into '_', no
// suffix; null when the file does not open or its header or material section is bad. The caller
// frees the list.
Y3DLIST *Y3D_ModelReadMaterialNames(YDIR *dir, const char *name);
// At most 31 characters are kept; null clears the suffix.
void Y3D_ModelSetMaterialSuffix(const char *suffix);
