// The world scene: a static level of faces organised in a spatial tree, with script objects placed
// as instances (position, heading, pitch) and upright textured sprites. Every member is linked
// into the deepest tree node whose split does not cut its box and is re-inserted from the root
// whenever it moves. Script objects drive their instances through the drive operations, which the
// world installs in the object module when it is created. Main thread only.
#pragma once
#include <cstdint>

#include "engine/content/y3dmaterial.h"
#include "engine/content/y3dobject.h"
#include "engine/content/y3dstage.h"
#include "engine/y3dcamera.h"
#include "engine/y3dspan.h"
#include "engine/y3dtexture.h"
#include "engine/ygmath.h"
#include "runtime/y3dlist.h"

// Node kinds; any other kind makes a plane node split by the plane of its face.
enum { Y3D_WNODE_X = -1, Y3D_WNODE_Y = -2, Y3D_WNODE_Z = -3 };
// Member kinds.
enum { Y3D_WMEMBER_SPRITE = -5, Y3D_WMEMBER_INSTANCE = -6 };
// Member flags: hidden members are skipped by drawing, rays and collision; the solid-less flag is
// skipped by the ellipsoid sweep only.
enum { Y3D_WMEMBER_NOCOLLIDE = 2, Y3D_WMEMBER_HIDDEN = 4 };

#define Y3D_WORLD_RECORDSIZE 108

typedef struct {
    uint32_t stamp;      // frame of the clip coordinates
    uint32_t outcode;    // Y3D_CLIP_ bits of that frame
    float pos[3];
    float clip[4];       // x, y, z, w
} Y3DWORLDVERTEX;

typedef struct {
    float boxMin[3], boxMax[3];
    Y3DWORLDVERTEX *v[3];
    float uv[6];          // texture u, v per vertex; environment mapping rewrites them
    float lmuv[6];        // light-map u, v per vertex
    float colour[9];      // r, g, b per vertex, 0..255
    float normals[9];     // x, y, z per vertex
    float normal[3];      // unit plane normal
    float d;              // n . X + d = 0 on the plane
    float facing;         // n . V0 (= -d)
    Y3DMATERIAL *material;
    Y3DTEXTURE *lightMap;
} Y3DWORLDFACE;

typedef struct Y3DWORLDMEMBER_s Y3DWORLDMEMBER;

// The start shared by nodes and members: a member's previous link points at the node's or the
// previous member's, so unlinking is the same for the first member of a chain and the others.
typedef struct {
    int32_t kind;
    Y3DWORLDMEMBER *next;   // a node's first member, a member's next one
} Y3DWORLDLINK;

typedef struct Y3DWORLDNODE_s {
    Y3DWORLDLINK link;
    float split;                        // axis kinds
    Y3DWORLDFACE *face;                 // plane nodes
    struct Y3DWORLDNODE_s *below, *above;
    float boxMin[3], boxMax[3];         // grows as members are inserted
} Y3DWORLDNODE;

struct Y3DWORLDMEMBER_s {
    Y3DWORLDLINK link;
    Y3DWORLDLINK *prev;       // null while unlinked
    Y3DWORLDMEMBER *list;     // chain of the pass that last collected the member
    uintptr_t user;
    uint32_t flags;
    float boxMin[3], boxMax[3];
    void *data;
    int32_t index;
};

typedef struct Y3DWORLDINSTANCE_s {
    Y3DWORLDMEMBER head;
    Y3DOBJECT *object;
    Y3DMATRIX matrix;         // T(position) x Rz(heading) x Ry(pitch)
    Y3DMATRIX inverse;        // rows 0..2 the inverse placement, row 3 (0, 0, 0, 1)
    float centre[3];          // the geometry's sphere centre in the world
    float pos[3];
    int32_t heading, pitch;   // tenths of a degree
    union {
        int32_t angle;
        float coord;
    } base;                   // drive base, by the object's drive mode
} Y3DWORLDINSTANCE;

typedef struct Y3DWORLDSPRITE_s {
    Y3DWORLDMEMBER head;
    float centre[3];          // z = base + height / 2
    float radius, radius2;
    float halfWidth, height;
    Y3DTEXTURE *texture;
    uint32_t colour;          // ARGB
    float base;
} Y3DWORLDSPRITE;

struct Y3DWORLD_s {
    Y3DLIST *records;         // 108-byte blocks, owned
    Y3DLIST *materials;       // in file order, not owned
    Y3DLIST *lightMaps;       // Y3DTEXTURE, owned
    Y3DLIST *sprites;         // owned
    Y3DLIST *instances;       // owned
    Y3DWORLDVERTEX *vertices;
    Y3DWORLDFACE *faces;
    Y3DWORLDNODE *nodes;      // nodes[0] is the root
    Y3DSPANBUFFER *spans;
    uint32_t frame;
    uint32_t vertexCount, faceCount, nodeCount;
    int32_t colour[3];        // object colour
};

// An empty world with one root node of box (0, 0, 0)-(1, 1, 1); null when memory runs out.
Y3DWORLD *Y3D_WorldCreate(void);
void Y3D_WorldFree(Y3DWORLD *world);
void Y3D_WorldSetObjectColor(Y3DWORLD *world, int r, int g, int b);

// Grows the nodes' boxes on the way down and links the member into the deepest node whose split
// leaves its box on one side.
void Y3D_WorldTreeInsert(Y3DWORLDNODE *root, Y3DWORLDMEMBER *member);
// Takes the member out of its node chain (nothing when it is not linked).
void Y3D_WorldUnlink(Y3DWORLDMEMBER *member);

Y3DWORLDINSTANCE *Y3D_WorldAddInstance(Y3DWORLD *world, uintptr_t user, uint32_t flags, Y3DOBJECT *object,
                                       const float *pos, int heading, int pitch);
void Y3D_WorldPlaceInstance(Y3DWORLD *world, Y3DWORLDINSTANCE *instance, const float *pos, int heading, int pitch);
void Y3D_WorldUpdateInstance(Y3DWORLD *world, Y3DWORLDINSTANCE *instance);
void Y3D_WorldRemoveInstance(Y3DWORLD *world, Y3DWORLDINSTANCE *instance);
void Y3D_WorldDrawInstance(Y3DWORLDINSTANCE *instance, Y3DCAMERA *camera);

// Drive operations: angles become (base + value) wrapped into 0..3599, coordinates base + value;
// the instance is re-inserted only when the value changes.
void Y3D_WorldDriveHeading(Y3DWORLD *world, Y3DWORLDINSTANCE *instance, int value);
void Y3D_WorldDrivePitch(Y3DWORLD *world, Y3DWORLDINSTANCE *instance, int value);
void Y3D_WorldDriveX(Y3DWORLD *world, Y3DWORLDINSTANCE *instance, float value);
void Y3D_WorldDriveY(Y3DWORLD *world, Y3DWORLDINSTANCE *instance, float value);
void Y3D_WorldDriveZ(Y3DWORLD *world, Y3DWORLDINSTANCE *instance, float value);

Y3DWORLDSPRITE *Y3D_WorldAddSprite(Y3DWORLD *world, uintptr_t user, uint32_t flags, float x, float y, float z,
                                   float width, float height, Y3DTEXTURE *texture);
void Y3D_WorldUpdateSprite(Y3DWORLD *world, Y3DWORLDSPRITE *sprite);
void Y3D_WorldPlaceSprite(Y3DWORLD *world, Y3DWORLDSPRITE *sprite, float x, float y, float z);
void Y3D_WorldSizeSprite(Y3DWORLD *world, Y3DWORLDSPRITE *sprite, float width, float height);
void Y3D_WorldRemoveSprite(Y3DWORLD *world, Y3DWORLDSPRITE *sprite);

// Accessors: nothing, or 0, for a null member; the index getters give -1 for one.
void Y3D_WorldInstanceSetUser(Y3DWORLDINSTANCE *instance, uintptr_t user);
uintptr_t Y3D_WorldInstanceGetUser(Y3DWORLDINSTANCE *instance);
void Y3D_WorldInstanceSetData(Y3DWORLDINSTANCE *instance, void *data);
void *Y3D_WorldInstanceGetData(Y3DWORLDINSTANCE *instance);
void Y3D_WorldInstanceSetIndex(Y3DWORLDINSTANCE *instance, int index);
int Y3D_WorldInstanceGetIndex(Y3DWORLDINSTANCE *instance);
uint32_t Y3D_WorldInstanceGetFlags(Y3DWORLDINSTANCE *instance);
void Y3D_WorldInstanceSetFlags(Y3DWORLDINSTANCE *instance, uint32_t bits);
void Y3D_WorldInstanceClearFlags(Y3DWORLDINSTANCE *instance, uint32_t bits);
void Y3D_WorldInstanceSetHidden(Y3DWORLDINSTANCE *instance, int hidden);
void Y3D_WorldSpriteSetUser(Y3DWORLDSPRITE *sprite, uintptr_t user);
uintptr_t Y3D_WorldSpriteGetUser(Y3DWORLDSPRITE *sprite);
void Y3D_WorldSpriteSetData(Y3DWORLDSPRITE *sprite, void *data);
void *Y3D_WorldSpriteGetData(Y3DWORLDSPRITE *sprite);
void Y3D_WorldSpriteSetIndex(Y3DWORLDSPRITE *sprite, int index);
int Y3D_WorldSpriteGetIndex(Y3DWORLDSPRITE *sprite);
uint32_t Y3D_WorldSpriteGetFlags(Y3DWORLDSPRITE *sprite);
void Y3D_WorldSpriteSetFlags(Y3DWORLDSPRITE *sprite, uint32_t bits);
void Y3D_WorldSpriteClearFlags(Y3DWORLDSPRITE *sprite, uint32_t bits);
void Y3D_WorldSpriteSetHidden(Y3DWORLDSPRITE *sprite, int hidden);
void Y3D_WorldSpriteSetTexture(Y3DWORLDSPRITE *sprite, Y3DTEXTURE *texture);
void Y3D_WorldSpriteSetColor(Y3DWORLDSPRITE *sprite, int r, int g, int b, int a);
