// Compiled models: the model, node, vertex, face, sprite and key-frame records, the queries and
// edits of the node hierarchy, visibility and freezing, posing by key frames (whole and blended),
// branch bounds, the copy of a node into a mesh, and freeing a model.
//
// Names of the model layer, settled once for all its modules: the node draws are
// Y3D_ModelDrawNodeLit and Y3D_ModelDrawNodeFlat and the sprite draw is Y3D_SpriteDraw
// (engine/y3dmodelrender.h); the model draws are Y3D_ModelDraw and Y3D_ModelDrawFlat, both
// (model, camera, world matrix, spare switch, overlay switch), with the hierarchy step
// Y3D_ModelDrawNode and the collision and pick queries (engine/content/y3dmodeldraw.h); the file
// readers are in engine/y3dmodelfile.h.
#pragma once
#include <cstdint>

#include "engine/content/y3dmaterial.h"
#include "engine/y3dmesh.h"
#include "engine/y3dtexture.h"
#include "engine/ygmath.h"
#include "runtime/y3dlist.h"

// Node flags.
enum {
    Y3D_NODE_HIDDEN = 1,
    Y3D_NODE_UNTRANSFORMED = 2,   // the animation matrix is the identity
    Y3D_NODE_FROZEN = 4,          // key frames are not applied
};

// Sprite flags.
enum { Y3D_SPRITE_HIDDEN = 4 };

#define Y3D_NODE_NAMELEN 16

typedef struct {
    uint32_t stamp;      // the node's stamp of the last draw that transformed it
    uint32_t clip;       // outcode bits, Y3D_CLIP_FAR .. Y3D_CLIP_BOTTOM
    float pos[3];        // node space
    float view[4];       // clip-space position written by drawing
} Y3DGEOMVERTEX;

typedef struct {
    float boxMin[3], boxMax[3];
    Y3DGEOMVERTEX *corner[3];
    float uv[6];          // u, v per corner; environment mapping overwrites them
    float uv2[6];         // second coordinates, written by gloss mapping
    float normals[9];     // x, y, z per corner
    float normal[3];      // unit normal of (b - a) x (c - a)
    float d;              // -(normal . a)
    float facing;         // normal . a: an eye e sees the front when normal . e is greater
    Y3DMATERIAL *material;   // null only when the model has no DEFAULT material: not drawn
    Y3DTEXTURE *overlay;     // drawn over the face a second time, or null
} Y3DGEOMFACE;

typedef struct {
    uintptr_t user;       // free word of the owner
    uint32_t flags;       // Y3D_SPRITE_HIDDEN
    float boxMin[3], boxMax[3];
    float centre[3];      // x, y, base z + height / 2
    float radius, radius2;
    float halfWidth, height;
    Y3DTEXTURE *texture;
    uint32_t colour;      // ARGB
    intptr_t data1, data2;
} Y3DGEOMSPRITE;

typedef struct {
    uint32_t hidden;      // 1 when the file's visibility flag was 0
    Y3DMATRIX matrix;
    Y3DMATRIX inverse;
} Y3DGEOMKEY;

typedef struct {
    uint32_t frameCount;  // the largest key count of the tracks
    uint32_t rate;        // frames per second, 15 when read
    Y3DLIST *tracks;      // name = node name, key = key count, data = Y3DLIST of Y3DGEOMKEY
} Y3DKEYFRAMES;

typedef struct Y3DGEOMNODE_s {
    float boxMin[3], boxMax[3];
    float centre[3], radius, radius2;
    uint32_t vertexCount, faceCount;
    uint32_t stamp;
    Y3DGEOMVERTEX *vertices;
    Y3DGEOMFACE *faces;
    char name[Y3D_NODE_NAMELEN];
    struct Y3DGEOMNODE_s *parent;
    Y3DLIST *children;            // the nodes are not owned by the list
    Y3DMATRIX file1, file2;       // F1, F2: the file gives their top three rows
    Y3DMATRIX anim, animInverse;  // A and its inverse
    Y3DMATRIX combined;           // F1 x A x F2
    Y3DMATRIX reverse;            // F2 x inverse(A) x F1
    Y3DLIST *track;               // keys of the attached set (not owned), or null
    uint32_t flags;
} Y3DGEOMNODE;

typedef struct {
    Y3DLIST *records;     // 108-byte file records, owned
    Y3DLIST *materials;   // Y3DMATERIAL slots in file order (the stages own the materials)
    Y3DLIST *nodes;       // every node in file order, owned
    Y3DLIST *lightMaps;   // Y3DTEXTURE by file name, key = position + 1, owned
    Y3DLIST *sprites;     // Y3DGEOMSPRITE, owned
    Y3DLIST *roots;       // the nodes without a parent, in file order
    Y3DKEYFRAMES *keyFrames;   // owned from attachment on
    int32_t currentFrame;      // last whole frame set, -1 when none
} Y3DGEOM;

#define Y3D_MODEL_RECORDSIZE 108

// An empty model (six empty lists, no key frames, frame -1); null when memory runs out. The file
// reader builds models through it.
Y3DGEOM *Y3D_ModelCreate(void);
// A node with its vertex and face arrays (zeroed; none for a count of 0), flags untransformed and
// all matrices the identity; null when memory runs out. Not yet part of any model.
Y3DGEOMNODE *Y3D_ModelNodeCreate(uint32_t vertexCount, uint32_t faceCount);

// Queries.
int Y3D_ModelGetRecordCount(Y3DGEOM *model);
void *Y3D_ModelGetRecord(Y3DGEOM *model, int n);
int Y3D_ModelGetNodeCount(Y3DGEOM *model);
Y3DGEOMNODE *Y3D_ModelGetNode(Y3DGEOM *model, int n);
int Y3D_ModelGetRootCount(Y3DGEOM *model);
Y3DGEOMNODE *Y3D_ModelGetRoot(Y3DGEOM *model, int n);
int Y3D_ModelNodeGetChildCount(Y3DGEOMNODE *node);
Y3DGEOMNODE *Y3D_ModelNodeGetChild(Y3DGEOMNODE *node, int n);
Y3DGEOMNODE *Y3D_ModelNodeGetParent(Y3DGEOMNODE *node);
const char *Y3D_ModelNodeGetName(Y3DGEOMNODE *node);
int Y3D_ModelNodeIsEmpty(Y3DGEOMNODE *node);    // 1 for null
int Y3D_ModelNodeIsHidden(Y3DGEOMNODE *node);   // 1 for null
int Y3D_ModelNodeIsFrozen(Y3DGEOMNODE *node);   // 1 for null
int Y3D_ModelNodeHasTrack(Y3DGEOMNODE *node);
// Copies A and its inverse to the outputs given; 1 when the node is untransformed.
int Y3D_ModelNodeGetTransform(Y3DGEOMNODE *node, float *anim, float *inverse);
void Y3D_ModelNodeGetFileMatrices(Y3DGEOMNODE *node, float *file1, float *file2);
// box = min x, y, z, max x, y, z; widened by every descendant's box when withChildren is set.
void Y3D_ModelNodeGetBounds(Y3DGEOMNODE *node, float *box, int withChildren);
// A leading '*' on either name is skipped; the rest compares exactly.
Y3DGEOMNODE *Y3D_ModelFindNode(Y3DGEOM *model, const char *name);
Y3DKEYFRAMES *Y3D_ModelGetKeyFrames(Y3DGEOM *model);
int Y3D_KeyFramesGetCount(Y3DKEYFRAMES *set);
int Y3D_KeyFramesGetRate(Y3DKEYFRAMES *set);

// Edits.
// Stores A and its inverse and recomputes the combined matrices; with either missing, or either
// being Y3D_IdentityMatrix itself, the node becomes untransformed.
void Y3D_ModelNodeSetTransform(Y3DGEOMNODE *node, const float *anim, const float *inverse);
void Y3D_ModelSetFrame(Y3DGEOM *model, int frame);
void Y3D_ModelSetFrameLerp(Y3DGEOM *model, float frame);
// Binds each track to the node of its name and hands the set to the model. A different set
// attached before is freed first and every node loses its old track; attaching the attached set
// again only binds again.
void Y3D_ModelAttachKeyFrames(Y3DGEOM *model, Y3DKEYFRAMES *set);
// Unbinds every node; the set stays attached and goes with the model.
void Y3D_ModelDetachKeyFrames(Y3DGEOM *model);
void Y3D_ModelNodeClearTrack(Y3DGEOMNODE *node);
Y3DKEYFRAMES *Y3D_KeyFramesCreate(void);
void Y3D_KeyFramesSetRate(Y3DKEYFRAMES *set, int rate);
void Y3D_KeyFramesFree(Y3DKEYFRAMES *set);
// The number of faces given the overlay (0 when no node has the name).
int Y3D_ModelSetNodeOverlay(Y3DGEOM *model, const char *name, Y3DTEXTURE *texture);
// A mesh of the node's vertices and faces with normals and bounds; null without vertices or faces.
Y3DMESH *Y3D_ModelNodeToMesh(Y3DGEOMNODE *node);
void Y3D_ModelNodeFree(Y3DGEOMNODE *node);
void Y3D_ModelFree(Y3DGEOM *model);

// Visibility and freezing: every node, the node of a name, the named node's branch, a given node,
// a given node's branch (the node, then each child depth first).
void Y3D_ModelHideAll(Y3DGEOM *model);
void Y3D_ModelShowAll(Y3DGEOM *model);
void Y3D_ModelFreezeAll(Y3DGEOM *model);
void Y3D_ModelUnfreezeAll(Y3DGEOM *model);
void Y3D_ModelHideNode(Y3DGEOM *model, const char *name);
void Y3D_ModelShowNode(Y3DGEOM *model, const char *name);
void Y3D_ModelFreezeNode(Y3DGEOM *model, const char *name);
void Y3D_ModelUnfreezeNode(Y3DGEOM *model, const char *name);
void Y3D_ModelHideBranch(Y3DGEOM *model, const char *name);
void Y3D_ModelShowBranch(Y3DGEOM *model, const char *name);
void Y3D_ModelFreezeBranch(Y3DGEOM *model, const char *name);
void Y3D_ModelUnfreezeBranch(Y3DGEOM *model, const char *name);
void Y3D_ModelNodeHide(Y3DGEOMNODE *node);
void Y3D_ModelNodeShow(Y3DGEOMNODE *node);
void Y3D_ModelNodeFreeze(Y3DGEOMNODE *node);
void Y3D_ModelNodeUnfreeze(Y3DGEOMNODE *node);
void Y3D_ModelNodeHideBranch(Y3DGEOMNODE *node);
void Y3D_ModelNodeShowBranch(Y3DGEOMNODE *node);
void Y3D_ModelNodeFreezeBranch(Y3DGEOMNODE *node);
void Y3D_ModelNodeUnfreezeBranch(Y3DGEOMNODE *node);
