// Object cache: every piece of world content is a typed, named object held once in a cache under
// its name (and optionally an alias), counted by the references callers hold and read from its
// file on first request. Names whose reading failed are remembered and never tried again.
//
// Thread flags (ytThreadFlag) change what the calling thread gets: 1 solids may be written, 4 reads
// also look in "Materials", "Textures" and "Logos", 8 the last release frees any object (else only
// actors), 16 texture maps are made without engine textures. All tables, lists, counts and the
// record pool are shared by every thread under the file manager's mutex (yfFMLock), which is never
// held while a file is read.
//
//     ygObject_t *o = ygGetObject("Materials\\stone", 0, nullptr);   // one reference
//     ...
//     ygReleaseObject(o);
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/ylist.h"

enum {
    YG_OBJ_ANY = 0,
    YG_OBJ_SOLID = 1,
    YG_OBJ_MATERIAL = 2,
    YG_OBJ_TEXTUREMAP = 3,
    YG_OBJ_LIGHT = 4,
    YG_OBJ_PATH = 5,
    YG_OBJ_IMAGE = 6,
    YG_OBJ_INSTANCE = 7,
    YG_OBJ_PALETTE = 9,
    YG_OBJ_PARTSYS = 10,
    YG_OBJ_SOUNDSOURCE = 12,
    YG_OBJ_YGIMAGE = 13,   // an image of the engine's own format
    YG_OBJ_GEOMETRY = 14,
    YG_OBJ_ACTOR = 15,
    YG_OBJ_SCENE = 16,
    YG_OBJ_ANIMATION = 17,
    YG_OBJ_TERRAIN = 18,
    YG_OBJ_PARTSYSFILE = 19,
    YG_OBJ_SOUNDFILE = 20,
    YG_OBJ_TYPES = 21,     // counters and tables cover 0..20
};
typedef int ygObjectType_t;

// ygObjectFlags_t: bits of an object's and an object file's flags word.
enum {
    YG_OBJF_EVENTS = 4,       // an event list follows in the file
    YG_OBJF_ACTUALURL = 8,
    YG_OBJF_RATING = 16,
    YG_OBJF_ATTRIBUTES = 32,  // an attribute record was applied
    YG_OBJF_SITEID = 64,      // siteId holds the object's site id (set by the client shell)
    YG_OBJF_NEW = 7,          // what a made object starts with
};
typedef uint32_t ygObjectFlags_t;

typedef struct ygObject_s {
    uint8_t type;
    char *name;                 // owned; first key of the cache
    char *alias;                // owned or null; second key
    void *data;                 // the type's record, made and freed through the type's operations
    char *url;
    uint8_t shared;             // url, description and actualURL belong to another object
    char *description;
    int32_t references;
    uint32_t flags;             // ygObjectFlags_t
    listCell_t *events;         // ygObject_t, each held with one reference
    char *actualURL;
    struct ygObject_s *owner;   // the instance object whose child list holds this one
    uint16_t rating;
    uint32_t siteId;
} ygObject_t;

// Getting and giving back. Every function returning an object returns null on failure.
ygObject_t *ygGetObject(const char *name, ygObjectType_t type, const char *alias);
ygObject_t *ygGetAnyObject(const char *name);
ygObject_t *ygGetGeometry(const char *name);
ygObject_t *ygGetAnimation(const char *name);
ygObject_t *ygGetTerrain(const char *name);
ygObject_t *ygGetPartSys(const char *name);
ygObject_t *ygGetSound(const char *name);
// A texture map, preferring the engine-format image of the same base name (".yif") unless the
// updates folder holds the named file itself.
ygObject_t *ygGetTextureMap(const char *name);
// By extension: ".y3c" geometry, ".yps" particle-system file, ".wav" or ".mp3" sound file.
ygObject_t *ygGetPrimitive(const char *name);
// An actor (type 15) with one reference: a name holding ".yai" is read anew as an actor-instance
// file on every call; any other name makes a new actor "<lower-cased name>-<n>" over the primitive
// of that name (null, after a log line, when there is none); a null name an actor without base.
ygObject_t *ygGetActor(const char *name);
// Reads (ygReadObject) and, on threads with flag 4, retries under "Materials" (or "Textures" for
// texture maps) and then "Logos"; the object keeps the folder path as its name. Does not touch the
// failed-name list.
ygObject_t *ygLoadObject(const char *name, ygObjectType_t type, const char *alias);
// The cached object or null; takes no reference.
ygObject_t *ygFindObject(const char *name);
// Gives back one reference. The last one frees an actor, or any object on a thread with flag 8;
// elsewhere the object stays cached without holder ("idle") for the next get, as long as it is among
// the most recently released idle objects (ygObjectCacheSetIdleLimit); the oldest beyond the limit
// is freed.
void ygReleaseObject(ygObject_t *object);
#define YG_IDLE_OBJECTS_DEFAULT 512
// The number of idle objects kept (0 keeps none); lowering it frees the oldest at once.
void ygObjectCacheSetIdleLimit(int limit);
int ygObjectCacheIdleCount(void);
// Takes one more reference on an object the caller already holds (for a second owner, such as a
// scene that will release what it is given).
void ygHoldObject(ygObject_t *object);

// Making objects.
ygObject_t *ygMakeObject(const char *name, ygObjectType_t type);     // not cached
ygObject_t *ygCreateObject(const char *name, ygObjectType_t type);   // cached, one reference
ygObject_t *ygCopyObject(ygObject_t *object);                        // solids and particle systems

// Texts: a copy replaces the old text; null or "" leaves none. The old text is freed unless shared.
void ygSetObjectURL(ygObject_t *object, const char *text);
void ygSetObjectActualURL(ygObject_t *object, const char *text);
void ygSetObjectDescription(ygObject_t *object, const char *text);
ygObject_t *ygGetObjectOwner(ygObject_t *object);
void ygSetObjectOwner(ygObject_t *object, ygObject_t *instance);

// The record pool: records come zeroed; null when the pool cannot grow.
ygObject_t *ygAllocObject(void);
void ygFreeObjectRecord(ygObject_t *record);

// Statistics: counted only while ygObjectStatsOn is set, which nothing in the client does.
enum { YG_STAT_HIT = 1, YG_STAT_READ = 2 };
extern int ygObjectStatsOn;
extern uint32_t ygObjectHits[YG_OBJ_TYPES], ygObjectReads[YG_OBJ_TYPES];
void ygResetObjectStats(void);
// Empties the object cache's tables without releasing anything (start-up, before any object exists).
void ygObjectCacheClear(void);
void ygCountObjectStat(int kind, int type);

// Installs an object that a reader made under its name and alias, unless another thread installed
// one under that name first: then the new one is freed and the installed one returned. For the
// object-file reader.
ygObject_t *ygInstallObject(ygObject_t *object);
// The default material ("Materials\default"), got the first time any object is read; may be null.
extern ygObject_t *ygDefaultMaterial;
void ygGetDefaultMaterial(void);
// The written-object list: 1 when the object was written before, else adds it and gives 0.
int ygMarkObjectWritten(ygObject_t *object);
void ygUnmarkObjectWritten(ygObject_t *object);
// Frees the record's texts, events and data and returns it to the pool (no cache change).
void ygFreeObject(ygObject_t *object);

// 1 when text begins with prefix, ASCII letters compared without case.
int ygNameBeginsNoCase(const char *text, const char *prefix);
// The name of the engine-format image for a picture name: its extension (after the last '.')
// replaced by "yif", or ".yif" appended when it has none.
std::string ygEngineImageName(const char *name);

// For tests: frees every cached object and the record pool and forgets failed names, written objects, the default
// material, the counters and the name counters. No record may be held.
void ygObjectCacheReset(void);
// For tests and fuzz targets that load a fixed set once and then run many cases over it: the mark
// remembers what is cached now (objects, failed names, written objects, the default material, the
// copy counter); resetting to it frees every object cached since and forgets what failed or was
// written since, and leaves the objects from before cached as they are, their references given
// back by the later objects that held them. Objects from before the mark that were freed since are
// not read again. ygObjectCacheReset drops the mark. No record cached since the mark may be held
// outside the cache.
void ygObjectCacheMark(void);
void ygObjectCacheResetToMark(void);
// For such runs where the files cannot change between cases: the resets keep up to count of the
// names that failed since the mark (the oldest forgotten first), so that a case does not look again
// for what an earlier one looked for in vain. 0, the default, forgets them all; ygObjectCacheReset
// sets it back to 0.
void ygObjectCacheKeepFailed(size_t count);
