// Actors: the data of an object of type 15. An actor places one base object in the world (a model
// for a solid, a particle-system file, a sound file; none for an event) with a local matrix relative
// to its parent, keeps the derived world and inverse matrices, a world box, its child actors (each
// held with one reference, newest first) and one record of typed data. Everything that differs by
// kind of actor goes through ymActorTypeOps, indexed by the type code 0..5 (0 and 5 stay empty; an
// empty entry is skipped by every caller).
//
// Every change of a matrix refreshes the actor and its whole subtree, parents first. Main thread.
//
//     ygObject_t *a = ygGetActor("tree.y3c");   // one reference
//     ymActorSetPos(a, 10, 20, 0);
//     ...
//     ygReleaseObject(a);
//
// Actor-instance files (".yai") store one actor tree; ymActorRead and ymActorWrite below.
#pragma once
#include <cstdint>
#include <string>

#include "engine/y3dcamera.h"
#include "engine/y3dmodel.h"
#include "engine/ygmath.h"
#include "runtime/yfile.h"
#include "runtime/ylist.h"
#include "world/ygobject.h"

enum {
    YM_ACTOR_NONE = 0,
    YM_ACTOR_SOUND = 1,
    YM_ACTOR_PSYS = 2,
    YM_ACTOR_SOLID = 3,
    YM_ACTOR_EVENT = 4,
    YM_ACTOR_TYPES = 6,   // table width: codes 0..5
};
typedef int32_t ymActorType_t;

#define YM_ACTOR_TAG_MAX 31

struct ymScene_s;

typedef struct ymActor_s {
    ygObject_t *base;            // held with one reference, or null
    ygObject_t *parent;          // the parent actor's object, or null for a root
    struct ymScene_s *scene;     // set and cleared by the scene
    Y3DGEOMNODE *attachNode;     // node of the parent's model this child hangs on, or null
    listCell_t *children;        // ygObject_t actors, newest first, each held
    uint8_t lightColor[3];
    float lightDir[3];
    Y3DMATRIX world;
    Y3DMATRIX inverse;
    Y3DMATRIX local;
    const float *parentMatrix;   // the parent's world matrix, or null (identity)
    uint8_t valid;               // set by every refresh, cleared by the scene
    uint8_t persistent;
    float stageArea[6];
    float boxMin[3], boxMax[3];
    // Scene bookkeeping, owned by the scene.
    float treeBox[6];
    int32_t treeNodes;
    uint32_t pickStamp;
    ymActorType_t type;
    void *typeData;
    char *tag;                   // owned, at most 31 characters, or null
} ymActor_t;

// The ten rows of per-type operations. The write row appends the type block to out and gives 1, or
// 0 after a log line when the block holds what the read row would refuse; the read row gives 1 when
// the type block was read.
typedef struct {
    void *(*typeNew[YM_ACTOR_TYPES])(ygObject_t *base);
    void (*typeFree[YM_ACTOR_TYPES])(void *data);
    void (*refreshWorld[YM_ACTOR_TYPES])(ygObject_t *actor);
    void (*refreshBounds[YM_ACTOR_TYPES])(ygObject_t *actor);
    void (*refreshPosition[YM_ACTOR_TYPES])(ygObject_t *actor);
    void (*update[YM_ACTOR_TYPES])(ygObject_t *actor, Y3DCAMERA *view, Y3DCAMERA *position, float dt);
    void (*draw[YM_ACTOR_TYPES])(ygObject_t *actor, Y3DCAMERA *camera);
    void (*setParam[YM_ACTOR_TYPES])(ygObject_t *actor, const char *keyword, const char *value);
    int (*write[YM_ACTOR_TYPES])(std::string *out, ygObject_t *actor);
    int (*read[YM_ACTOR_TYPES])(ygObject_t *actor, yfFile_t *file);
} ymActorTypeOps_t;

// Rows 1..4 are filled by the sound, particle-system, solid and event modules.
extern ymActorTypeOps_t ymActorTypeOps;

// The actor record of an object of type 15, or null.
ymActor_t *ymActorOf(ygObject_t *object);
// The type data when ymActorIsType (object, type) holds; else null, after "<caller>: invalid actor"
// when a caller is named.
void *ymActorTypeData(ygObject_t *object, ymActorType_t type, const char *caller);
// The play mode of a MODE text parameter: "PLAY" 2, "STOP" 0, "LOOP" 1 (exact case) into *mode;
// 0 and *mode untouched for anything else.
int ymActorParamPlayMode(const char *value, int32_t *mode);

// ---- creation ----
ymActor_t *ymActorNew(void);              // the cache's constructor for type 15
void ymActorDelete(ymActor_t *actor);     // the cache's destructor
// With a base object the type follows from its object type (14 solid, 19 particle system, 20
// sound); the caller's reference to the base passes to the actor (a base of another object type is
// released and the actor stays without base and of type 0). Then the type data is made, a model's
// instance blocks become children and the actor is refreshed.
void ymActorSetType(ygObject_t *actor, ygObject_t *base, ymActorType_t type);
ymActorType_t ymActorGetType(ygObject_t *actor);
// 1 when the object is an actor of the type: types 1..3 also need type data and a base object,
// type 4 type data.
int ymActorIsType(ygObject_t *object, ymActorType_t type);

// ---- hierarchy and placement ----
// The caller's reference to child passes to the parent.
void ymActorAddChild(ygObject_t *parent, ygObject_t *child);
void ymActorSetParentMatrix(ygObject_t *actor, const float *matrix);
void ymActorSetMatrix(ygObject_t *actor, const float *matrix);
void ymActorGetMatrix(float *out, ygObject_t *actor);
// World position: the local translation becomes the position minus the parent's translation.
void ymActorSetPos(ygObject_t *actor, float x, float y, float z);
void ymActorGetPos(float *x, float *y, float *z, ygObject_t *actor);
void ymActorRefresh(ygObject_t *actor);
void ymActorRefreshPlainMatrix(ygObject_t *actor);
void ymActorRefreshPointBounds(ygObject_t *actor);
// Move the world matrix, its inverse and the box by d (and the box back), for drawing in a shifted tract.
void ymActorTranslate(ygObject_t *actor, float dx, float dy, float dz);
void ymActorUntranslateBox(ygObject_t *actor, float dx, float dy, float dz);
ygObject_t *ymActorGetRoot(ygObject_t *actor);
void ymActorSetStageArea(ygObject_t *actor, const float *box);

// ---- frame and properties ----
// The type's update, then each child's, in list order.
void ymActorUpdate(ygObject_t *actor, Y3DCAMERA *view, Y3DCAMERA *position, float dt);
// Draws this one actor; the scene draws children as actors of their own.
void ymActorDraw(ygObject_t *actor, Y3DCAMERA *camera);
void ymActorSetLightDir(ygObject_t *actor, float x, float y, float z);
void ymActorSetPersistent(ygObject_t *actor, int persistent);
void ymActorSetTag(ygObject_t *actor, const char *tag);   // 32 characters or more are refused
const char *ymActorGetTag(ygObject_t *actor);
// Recursive: particle systems are enabled or disabled, solids shown or hidden.
void ymActorSetVisible(ygObject_t *actor, int on);
void ymActorSetCollide(ygObject_t *actor, int on);
// Performs the action of every direct child that is an event with trigger PICK, in list order.
void ymActorFirePickEvents(ygObject_t *actor);
// Hands a text parameter to the type's setParam row.
void ymActorSetParam(ygObject_t *actor, const char *keyword, const char *value);

// ---- actor-instance files ----
// Little-endian: magic "Y002" (bytes '2' '0' '0' 'Y'), type, base name, node name, URL, actual URL,
// description (each a u32 length and the bytes), 16 f32 local matrix, tag (version 2 only), the
// type block, child count and the children. Names of 128 bytes or more, types outside 0..4, a base
// whose object type does not match the actor type, nesting deeper than YM_ACTOR_FILE_DEPTH and
// child counts the rest of the file cannot hold refuse the whole file.
#define YM_ACTOR_MAGIC1 0x59303031u   // "Y001"
#define YM_ACTOR_MAGIC2 0x59303032u   // "Y002"
#define YM_ACTOR_NAME_MAX 128         // names hold fewer bytes than this
#define YM_ACTOR_FILE_DEPTH 32
// Record of the actor and its children, newest child first. 1 written, 0 failed. A tree the reader
// would refuse (a text at or over its limit, a type the reader does not know, a sound, particle or
// solid actor without its base, nesting deeper than YM_ACTOR_FILE_DEPTH) is not written: 0 after a
// log line naming what does not fit.
int ymActorWrite(yfFile_t *file, ygObject_t *actor);
// The same into a buffer: 1 appended, 0 refused with nothing appended.
int ymActorWriteBytes(std::string *out, ygObject_t *actor);
// A new actor tree named "yai-%d" (counted over the run), one reference for the caller; null on failure.
ygObject_t *ymActorRead(ygObject_t *parent, yfFile_t *file);
// For tests: restarts the "yai-%d" counter and the counter of ygGetActor names.
void ymActorResetCounters(void);

// Helpers for the type blocks: a length-prefixed text (null for length 0), 0 after a log line naming
// the field when it has max bytes or more, which its reader refuses; and its reading (*ok cleared
// when the text is missing or max bytes or longer).
int ymActorAppendText(std::string *out, const char *text, uint32_t max, const char *field);
std::string ymActorReadText(yfFile_t *file, uint32_t max, int *ok);
