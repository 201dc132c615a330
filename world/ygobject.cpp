// Object cache: the record pool, the two-level name table, the failed-name and written-object
// lists, references and the per-thread behaviour of getting and releasing. Every shared structure
// here is touched only under the file manager's mutex; reading a file never happens under it.
#include "world/ygobject.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/content/y3dmaterial.h"
#include "engine/content/y3dstage.h"
#include "engine/y3dengine.h"
#include "engine/y3dscreen.h"
#include "runtime/yfmgr.h"
#include "runtime/ylog.h"
#include "runtime/ytable.h"
#include "runtime/ythread.h"
#include "world/ygmaterial.h"
#include "world/ygobjfile.h"
#include "world/ymactor.h"

#define YG_POOL_STEP 4096

ygObject_t *ygDefaultMaterial;
int ygObjectStatsOn;
uint32_t ygObjectHits[YG_OBJ_TYPES], ygObjectReads[YG_OBJ_TYPES];

static ygTable_t *s_cache[YG_TABLE_SIZE];   // ygObjectCache
// Names whose reading failed, in the order they failed, and looked up through a hash index of
// views of them (a deque keeps its strings in place as it grows and shrinks at the end). A long
// session fails many names, and every get looks here first.
static std::deque<std::string> s_failed;
static std::unordered_set<std::string_view> s_failedIndex;
// Names that failed after the mark and outlived a reset to it (ygObjectCacheKeepFailed), oldest
// first; the index above holds them too.
static std::deque<std::string> s_keptFailed;
static size_t s_keepFailed;
static listCell_t *s_written;
static bool s_defaultTried;
static int s_copyCounter;

// Objects the main thread gave back to no holder stay cached so that the next get finds them, but
// only the most recently released s_idleLimit of them: beyond that the oldest is freed (a later get
// reads it again). Without the bound every tract ever visited would stay in memory.
static std::list<ygObject_t *> s_idle;   // least recently released first
static std::unordered_map<ygObject_t *, std::list<ygObject_t *>::iterator> s_idleAt;
static int s_idleLimit = YG_IDLE_OBJECTS_DEFAULT;

// ygObjectCacheMark: what was there when the mark was set. A record freed since leaves the sets, so
// that a later object in a reused record does not pass for a kept one.
static struct {
    std::unordered_set<ygObject_t *> objects;
    std::unordered_set<ygObject_t *> written;
    size_t failed;
    bool defaultTried;
    ygObject_t *defaultMaterial;
    int copyCounter;
    uint64_t installs;   // s_installs then: no object was cached since while it still reads the same
} s_mark;
// Objects put in the cache so far (ygObjectCacheResetToMark looks for later objects only after one).
static uint64_t s_installs;

// ygObjectPool: blocks of zeroed records, the free stack used first.
static struct {
    std::vector<ygObject_t *> blocks;
    std::vector<ygObject_t *> freeStack;
    size_t used;   // never-used records handed out from the last block
} s_pool;

namespace {
// The cache lock for a scope.
struct CacheLock {
    CacheLock() { yfFMLock(); }
    ~CacheLock() { yfFMUnlock(); }
    CacheLock(const CacheLock &) = delete;
    CacheLock &operator=(const CacheLock &) = delete;
};
}   // namespace

static char *s_CopyText(const char *text)
{
    if (!text || !*text)
        return nullptr;
    return strdup(text);
}

// ---- record pool ----

ygObject_t *ygAllocObject(void)
{
    CacheLock lock;
    if (!s_pool.freeStack.empty()) {
        ygObject_t *r = s_pool.freeStack.back();
        s_pool.freeStack.pop_back();
        return r;
    }
    if (s_pool.blocks.empty() || s_pool.used == YG_POOL_STEP) {
        try {
            s_pool.blocks.reserve(s_pool.blocks.size() + 1);
            s_pool.freeStack.reserve(s_pool.blocks.size() * YG_POOL_STEP + YG_POOL_STEP);
        } catch (const std::bad_alloc &) {
            return nullptr;
        }
        ygObject_t *block = (ygObject_t *)calloc(YG_POOL_STEP, sizeof(ygObject_t));
        if (!block)
            return nullptr;
        s_pool.blocks.push_back(block);
        s_pool.used = 0;
    }
    return &s_pool.blocks.back()[s_pool.used++];
}

void ygFreeObjectRecord(ygObject_t *record)
{
    if (!record)
        return;
    memset(record, 0, sizeof *record);
    CacheLock lock;
    if (!s_mark.objects.empty()) {
        s_mark.objects.erase(record);
        s_mark.written.erase(record);
    }
    // Room for every record was reserved when its block was made.
    s_pool.freeStack.push_back(record);
}

// ---- statistics ----

void ygResetObjectStats(void)
{
    CacheLock lock;
    memset(ygObjectHits, 0, sizeof ygObjectHits);
    memset(ygObjectReads, 0, sizeof ygObjectReads);
}

void ygCountObjectStat(int kind, int type)
{
    if (!ygObjectStatsOn || type < 0 || type >= YG_OBJ_TYPES)
        return;
    CacheLock lock;   // readers count without holding it; the mutex nests for the rest
    if (kind == YG_STAT_HIT)
        ygObjectHits[type]++;
    else if (kind == YG_STAT_READ)
        ygObjectReads[type]++;
}

// ---- table, failed names, written objects (callers hold the lock) ----

static ygObject_t *s_Lookup(const char *name)
{
    return name && *name ? (ygObject_t *)ygTable2Lookup(name, s_cache) : nullptr;
}

static bool s_HasFailed(const char *name)
{
    return s_failedIndex.count(name) != 0;
}

static void s_AddFailed(const char *name)
{
    if (s_HasFailed(name))
        return;
    try {
        s_failed.push_back(name);
        try {
            s_failedIndex.insert(s_failed.back());
        } catch (const std::bad_alloc &) {
            s_failed.pop_back();
            throw;
        }
    } catch (const std::bad_alloc &) {
        ylLogWrite(1, "ygGetObject: ?cannot remember failed name \"%s\"...\n", name);
    }
}

// The key of an entry: the object's own name or alias text, which lives as long as the entry.
static const char *s_KeyOf(ygObject_t *o, const char *key)
{
    return o->name && strcmp(o->name, key) == 0 ? o->name : o->alias;
}

// Removes the entry of this object under the key. Entries of other objects that shadow it are
// taken off and put back in their order, so only this object's entry goes.
static void s_Unkey(ygObject_t *o, const char *key)
{
    if (!key)
        return;
    std::vector<ygObject_t *> above;
    for (;;) {
        ygObject_t *top = s_Lookup(key);
        if (!top)
            break;
        ygTable2Delete(key, s_cache, nullptr);
        if (top == o)
            break;
        above.push_back(top);
    }
    for (size_t i = above.size(); i-- > 0;)
        ygTable2Install(s_KeyOf(above[i], key), above[i], s_cache);
}

static int s_Install(ygObject_t *o)
{
    s_installs++;
    if (!ygTable2Install(o->name, o, s_cache))
        return 0;
    if (o->alias && !ygTable2Install(o->alias, o, s_cache)) {
        s_Unkey(o, o->name);
        return 0;
    }
    return 1;
}

// An object that has a holder again, or goes, is no longer idle.
static void s_Unidle(ygObject_t *o)
{
    auto at = s_idleAt.find(o);
    if (at == s_idleAt.end())
        return;
    s_idle.erase(at->second);
    s_idleAt.erase(at);
}

// Takes the oldest idle objects beyond the limit out of the cache; the caller frees them once the
// lock is given up (freeing releases what they hold, which may make more objects idle).
static void s_TrimIdle(std::vector<ygObject_t *> *victims)
{
    while ((int)s_idle.size() > s_idleLimit) {
        ygObject_t *o = s_idle.front();
        s_idle.pop_front();
        s_idleAt.erase(o);
        s_Unkey(o, o->name);
        s_Unkey(o, o->alias);
        s_written = listRemove(o, s_written, nullptr, nullptr);
        victims->push_back(o);
    }
}

static void s_MakeIdle(ygObject_t *o)
{
    if (s_idleAt.count(o))
        return;
    try {
        s_idleAt[o] = s_idle.insert(s_idle.end(), o);
    } catch (const std::bad_alloc &) {
        s_idleAt.erase(o);   // not tracked: it stays cached, as it would without the bound
    }
}

int ygMarkObjectWritten(ygObject_t *object)
{
    CacheLock lock;
    if (listFind(object, s_written, nullptr))
        return 1;
    listCell_t *head = listCons(object, s_written);
    if (head)
        s_written = head;
    return 0;
}

void ygUnmarkObjectWritten(ygObject_t *object)
{
    CacheLock lock;
    s_written = listRemove(object, s_written, nullptr, nullptr);
}

// ---- freeing ----

void ygFreeObject(ygObject_t *o)
{
    if (!o)
        return;
    // Maps made without engine textures (site-update thread) never entered the shared stage.
    Y3DTEXTURE *first = o->type == YG_OBJ_TEXTUREMAP && o->data ? ((ygTextureMap_t *)o->data)->texture : nullptr;
    if (first && ygEngine.defaultStage)
        Y3D_StageRemoveTexture(ygEngine.defaultStage, first);
    free(o->name);
    free(o->alias);
    if (!o->shared) {
        free(o->url);
        free(o->description);
        free(o->actualURL);
    }
    listFree(o->events, nullptr);
    if (o->data && o->type >= 1 && o->type <= 20 && ygObjectTypeOps.free[o->type])
        ygObjectTypeOps.free[o->type](o->data);
    ygFreeObjectRecord(o);
}

ygObject_t *ygInstallObject(ygObject_t *object)
{
    ygObject_t *had;
    {
        CacheLock lock;
        had = s_Lookup(object->name);
        if (!had) {
            if (s_Install(object))
                return object;
            ylLogWrite(1, "ygReadObject: \"%s\": ?cannot cache object...\n", object->name);
        }
    }
    ygFreeObject(object);
    return had;
}

// ---- getting ----

ygObject_t *ygFindObject(const char *name)
{
    CacheLock lock;
    ygObject_t *o = s_Lookup(name);
    if (o)
        ygCountObjectStat(YG_STAT_HIT, o->type);
    return o;
}

// Called under the lock for every reference handed out.
static void s_TakeReference(ygObject_t *o)
{
    if (o->references <= 0)
        s_Unidle(o);
    o->references++;
    if (o->type == YG_OBJ_MATERIAL && o->data)
        Y3D_MaterialSetOwner(((ygMaterial_t *)o->data)->material, o);
}

ygObject_t *ygGetObject(const char *name, ygObjectType_t type, const char *alias)
{
    if (!name || !*name)
        return nullptr;
    {
        CacheLock lock;
        if (s_HasFailed(name))
            return nullptr;
        ygObject_t *o = s_Lookup(name);
        if (o) {
            ygCountObjectStat(YG_STAT_HIT, o->type);
            s_TakeReference(o);
            return o;
        }
    }
    ygObject_t *o = ygLoadObject(name, type, alias);
    CacheLock lock;
    if (!o) {
        s_AddFailed(name);
        return nullptr;
    }
    s_TakeReference(o);
    return o;
}

ygObject_t *ygGetAnyObject(const char *name)
{
    return ygGetObject(name, YG_OBJ_ANY, nullptr);
}

ygObject_t *ygGetGeometry(const char *name)
{
    return ygGetObject(name, YG_OBJ_GEOMETRY, nullptr);
}

ygObject_t *ygGetAnimation(const char *name)
{
    return ygGetObject(name, YG_OBJ_ANIMATION, nullptr);
}

ygObject_t *ygGetTerrain(const char *name)
{
    return ygGetObject(name, YG_OBJ_TERRAIN, nullptr);
}

ygObject_t *ygGetPartSys(const char *name)
{
    return ygGetObject(name, YG_OBJ_PARTSYSFILE, nullptr);
}

ygObject_t *ygGetSound(const char *name)
{
    return ygGetObject(name, YG_OBJ_SOUNDFILE, nullptr);
}

static int s_Lower(int c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

int ygNameBeginsNoCase(const char *text, const char *prefix)
{
    for (; *prefix; text++, prefix++)
        if (!*text || s_Lower((unsigned char)*text) != s_Lower((unsigned char)*prefix))
            return 0;
    return 1;
}

std::string ygEngineImageName(const char *name)
{
    const char *dot = strrchr(name, '.');
    return (dot ? std::string(name, (size_t)(dot - name)) : std::string(name)) + ".yif";
}

static bool s_EqualNoCase(const char *a, const char *b)
{
    return strlen(a) == strlen(b) && ygNameBeginsNoCase(a, b);
}

// Whether the engine-format twin of a picture is worth asking for: it is cached already, or the
// file manager has it, or this thread reads from the fixed folders too (the site-update thread
// finds it there). Picture files without a twin (a gallery's GIFs, a labelled board) are then read
// at once, with no failed read of the twin logged as an error nor remembered as a failed name.
static bool s_TwinAvailable(const std::string &yif)
{
    {
        CacheLock lock;
        if (s_Lookup(yif.c_str()))
            return true;
        if (s_HasFailed(yif.c_str()))
            return false;
    }
    if (ytThreadFlag(4, 2))
        return true;
    yfFile_t *f = yfFMOpen(yif.c_str());
    if (!f)
        return false;
    yfFileClose(f);
    return true;
}

ygObject_t *ygGetTextureMap(const char *name)
{
    if (!name || !*name)
        return nullptr;
    const char *dot = strrchr(name, '.');
    if (ygNameBeginsNoCase(name, "http://") || (dot && s_EqualNoCase(dot + 1, "yif")))
        return ygGetObject(name, YG_OBJ_TEXTUREMAP, nullptr);
    std::string yif = ygEngineImageName(name);
    bool cached;
    {
        // What the cache already knows of both names can settle it without a look at the disk:
        // both failed, or the name stands for the one object either way.
        CacheLock lock;
        if (s_HasFailed(yif.c_str()) && s_HasFailed(name))
            return nullptr;
        ygObject_t *o = s_HasFailed(name) ? nullptr : s_Lookup(name);
        if (o && (s_HasFailed(yif.c_str()) || s_Lookup(yif.c_str()) == o)) {
            ygCountObjectStat(YG_STAT_HIT, o->type);
            s_TakeReference(o);
            return o;
        }
        cached = o != nullptr;   // the twin under its alias, or the picture itself
    }
    if (!cached && !yfFMUpdateExists(name) && s_TwinAvailable(yif)) {
        ygObject_t *o = ygGetObject(yif.c_str(), YG_OBJ_TEXTUREMAP, name);
        if (o)
            return o;
    }
    return ygGetObject(name, YG_OBJ_TEXTUREMAP, nullptr);
}

ygObject_t *ygGetPrimitive(const char *name)
{
    if (!name)
        return nullptr;
    if (strstr(name, ".y3c"))
        return ygGetGeometry(name);
    if (strstr(name, ".yps"))
        return ygGetPartSys(name);
    if (strstr(name, ".wav") || strstr(name, ".mp3"))
        return ygGetSound(name);
    return nullptr;
}

static ygObject_t *s_ReadIn(const char *folder, const char *name, ygObjectType_t type, const char *alias)
{
    std::string path = std::string(folder) + '\\' + name;
    return ygReadObject(path.c_str(), nullptr, type, alias);
}

ygObject_t *ygLoadObject(const char *name, ygObjectType_t type, const char *alias)
{
    ygObject_t *o = ygReadObject(name, nullptr, type, alias);
    if (o || !ytThreadFlag(4, 2))
        return o;
    o = s_ReadIn(type == YG_OBJ_TEXTUREMAP ? "Textures" : "Materials", name, type, alias);
    if (!o && type == YG_OBJ_TEXTUREMAP)
        o = s_ReadIn("Logos", name, type, alias);
    return o;
}

void ygGetDefaultMaterial(void)
{
    {
        CacheLock lock;
        if (s_defaultTried)
            return;
        s_defaultTried = true;
    }
    char name[64];
    snprintf(name, sizeof name, "%s%c%s", "Materials", '\\', "default");
    ygObject_t *m = ygGetAnyObject(name);
    CacheLock lock;
    ygDefaultMaterial = m;
}

// ---- releasing ----

void ygHoldObject(ygObject_t *o)
{
    if (!o)
        return;
    CacheLock lock;
    s_TakeReference(o);
}

void ygReleaseObject(ygObject_t *o)
{
    if (!o)
        return;
    std::vector<ygObject_t *> victims;
    {
        CacheLock lock;
        if (o->references > 1) {
            o->references--;
            return;
        }
        o->references--;
        if (o->type != YG_OBJ_ACTOR && !ytThreadFlag(8, 2)) {
            // Kept for the next get while it is among the most recently released; an object
            // outside the cache (made, not created) is its maker's to free.
            if (s_Lookup(o->name) == o) {
                s_MakeIdle(o);
                s_TrimIdle(&victims);
            }
        } else {
            s_Unidle(o);
            s_Unkey(o, o->name);
            s_Unkey(o, o->alias);
            // A reused record must not pass for one written before.
            s_written = listRemove(o, s_written, nullptr, nullptr);
            victims.push_back(o);
        }
    }
    for (ygObject_t *v : victims)
        ygFreeObject(v);
}

void ygObjectCacheSetIdleLimit(int limit)
{
    std::vector<ygObject_t *> victims;
    {
        CacheLock lock;
        s_idleLimit = limit < 0 ? 0 : limit;
        s_TrimIdle(&victims);
    }
    for (ygObject_t *v : victims)
        ygFreeObject(v);
}

int ygObjectCacheIdleCount(void)
{
    CacheLock lock;
    return (int)s_idle.size();
}

// ---- making ----

ygObject_t *ygMakeObject(const char *name, ygObjectType_t type)
{
    if (!name || !*name) {
        ylLogWrite(1, "ygMakeObject: ?invalid object data...\n");
        return nullptr;
    }
    ygObject_t *o = ygAllocObject();
    if (!o) {
        ylLogWrite(1, "ygMakeObject: ?cannot create a new object...\n");
        return nullptr;
    }
    o->type = (uint8_t)type;
    o->name = strdup(name);
    if (!o->name) {
        ylLogWrite(1, "ygMakeObject: ?error copying name...\n");
        ygFreeObjectRecord(o);
        return nullptr;
    }
    o->flags = YG_OBJF_NEW;
    if (type >= 1 && type <= 20 && ygObjectTypeOps.create[type]) {
        o->data = ygObjectTypeOps.create[type]();
        if (!o->data) {
            ylLogWrite(1, "ygMakeObject: ?create function failed...\n");
            free(o->name);
            ygFreeObjectRecord(o);
            return nullptr;
        }
    }
    return o;
}

ygObject_t *ygCreateObject(const char *name, ygObjectType_t type)
{
    ygObject_t *o = ygMakeObject(name, type);
    if (!o)
        return nullptr;
    int installed;
    {
        CacheLock lock;
        installed = s_Install(o);
        if (installed)
            o->references = 1;
    }
    if (!installed) {
        ylLogWrite(1, "ygMakeObject: ?cannot create a new object...\n");
        ygFreeObject(o);
        return nullptr;
    }
    return o;
}

ygObject_t *ygCopyObject(ygObject_t *src)
{
    if (!src || !src->name) {
        ylLogWrite(1, "ygCopyObject: ?invalid source object...\n");
        return nullptr;
    }
    if (src->type != YG_OBJ_SOLID && src->type != YG_OBJ_PARTSYS) {
        ylLogWrite(1, "ygCopyObject: \"%s\": ?not a copiable object...\n", src->name);
        return nullptr;
    }
    int n;
    {
        CacheLock lock;
        n = s_copyCounter++;
    }
    char name[512];
    snprintf(name, sizeof name, "%s-Copy%d", src->name, n);
    ygObject_t *copy = ygCreateObject(name, src->type);
    if (!copy) {
        ylLogWrite(1, "ygCopyObject: \"%s\": ?cannot create a new object...\n", src->name);
        return nullptr;
    }
    copy->url = src->url;
    copy->actualURL = src->actualURL;
    copy->description = src->description;
    copy->shared = 1;
    copy->flags = src->flags;
    ygObjectCopy_t op = ygObjectTypeOps.copy[src->type];
    if (!op || !src->data || !copy->data || !op(src->data, copy->data)) {
        if (src->type == YG_OBJ_SOLID)
            ylLogWrite(1, "ygCopyObject: \"%s\": ?error copying solid object data...\n", src->name);
        else
            ylLogWrite(1, "ygCopyObject: couldn't copy partsys data for %s\n", src->name);
        // The copy goes again whatever the thread's flags.
        {
            CacheLock lock;
            s_Unkey(copy, copy->name);
        }
        ygFreeObject(copy);
        return nullptr;
    }
    return copy;
}

// ---- texts and owner ----

static void s_SetText(ygObject_t *o, char **field, const char *text)
{
    if (!o)
        return;
    char *copy = s_CopyText(text);
    if (o->shared) {
        // The texts are borrowed from the source as a set: once one changes, the object takes
        // copies of the others and owns all three, so none is left without an owner.
        char *url = o->url ? strdup(o->url) : nullptr;
        char *description = o->description ? strdup(o->description) : nullptr;
        char *actual = o->actualURL ? strdup(o->actualURL) : nullptr;
        o->url = url;
        o->description = description;
        o->actualURL = actual;
        o->shared = 0;
    }
    free(*field);
    *field = copy;
}

void ygSetObjectURL(ygObject_t *object, const char *text)
{
    if (object)
        s_SetText(object, &object->url, text);
}

void ygSetObjectActualURL(ygObject_t *object, const char *text)
{
    if (object)
        s_SetText(object, &object->actualURL, text);
}

void ygSetObjectDescription(ygObject_t *object, const char *text)
{
    if (object)
        s_SetText(object, &object->description, text);
}

ygObject_t *ygGetObjectOwner(ygObject_t *object)
{
    return object ? object->owner : nullptr;
}

void ygSetObjectOwner(ygObject_t *object, ygObject_t *instance)
{
    if (object)
        object->owner = instance;
}

// ---- tests ----

// The objects of the cache's tables, each once (an object under a name and an alias is listed
// twice). Called under the lock.
static std::vector<ygObject_t *> s_CachedObjects(void)
{
    std::vector<ygObject_t *> all;
    std::unordered_set<ygObject_t *> seen;
    for (int i = 0; i < YG_TABLE_SIZE; i++) {
        if (!s_cache[i])
            continue;
        for (int b = 0; b < YG_TABLE_SIZE; b++)
            for (listCell_t *c = s_cache[i]->buckets[b]; c; c = c->next) {
                ygObject_t *o = (ygObject_t *)((ygTableEntry_t *)c->item)->value;
                if (seen.insert(o).second)
                    all.push_back(o);
            }
    }
    return all;
}

// Frees objects already out of the cache. Objects release the objects they hold while they go:
// those releases must only count down, and the held go after their holders (instances, then
// solids and the like, then materials and palettes, then texture maps).
static void s_FreeUncached(const std::vector<ygObject_t *> &all)
{
    int freeing = ytThreadFlag(8, 2);
    ytThreadFlag(8, 1);
    auto rank = [](const ygObject_t *o) {
        switch (o->type) {
        case YG_OBJ_INSTANCE:
            return 0;
        case YG_OBJ_MATERIAL:
        case YG_OBJ_PALETTE:
            return 2;
        case YG_OBJ_TEXTUREMAP:
            return 3;
        default:
            return 1;
        }
    };
    for (int pass = 0; pass < 4; pass++)
        for (ygObject_t *o : all)
            if (rank(o) == pass)
                ygFreeObject(o);
    if (freeing)
        ytThreadFlag(8, 0);
}

void ygObjectCacheReset(void)
{
    std::vector<ygObject_t *> all;
    {
        CacheLock lock;
        all = s_CachedObjects();
        for (int i = 0; i < YG_TABLE_SIZE; i++)
            if (s_cache[i])
                ygTableFree(s_cache[i], nullptr);
        memset(s_cache, 0, sizeof s_cache);
        s_written = listFree(s_written, nullptr);
        s_idle.clear();
        s_idleAt.clear();
        s_idleLimit = YG_IDLE_OBJECTS_DEFAULT;
        s_mark.objects.clear();
        s_mark.written.clear();
        s_mark.failed = 0;
        s_mark.defaultTried = false;
        s_mark.defaultMaterial = nullptr;
        s_mark.copyCounter = 0;
        s_mark.installs = s_installs;
    }
    s_FreeUncached(all);
    CacheLock lock;
    for (ygObject_t *block : s_pool.blocks)
        free(block);
    s_pool.blocks.clear();
    s_pool.freeStack.clear();
    s_pool.used = 0;
    s_failedIndex.clear();
    s_failed.clear();
    s_keptFailed.clear();
    s_keepFailed = 0;
    s_defaultTried = false;
    ygDefaultMaterial = nullptr;
    s_copyCounter = 0;
    ymActorResetCounters();
    memset(ygObjectHits, 0, sizeof ygObjectHits);
    memset(ygObjectReads, 0, sizeof ygObjectReads);
}

// Carries one name that failed after the mark over a reset (its index entry already taken out).
// Under the lock.
static void s_KeepFailed(std::string &&name)
{
    try {
        s_keptFailed.push_back(std::move(name));
        try {
            s_failedIndex.insert(s_keptFailed.back());
        } catch (const std::bad_alloc &) {
            s_keptFailed.pop_back();
        }
    } catch (const std::bad_alloc &) {
        // Forgotten: the next case looks for it again.
    }
}

void ygObjectCacheKeepFailed(size_t count)
{
    CacheLock lock;
    s_keepFailed = count;
    while (s_keptFailed.size() > s_keepFailed) {
        s_failedIndex.erase(s_keptFailed.front());
        s_keptFailed.pop_front();
    }
}

void ygObjectCacheMark(void)
{
    CacheLock lock;
    std::vector<ygObject_t *> all = s_CachedObjects();
    s_mark.objects = std::unordered_set<ygObject_t *>(all.begin(), all.end());
    s_mark.written.clear();
    for (listCell_t *c = s_written; c; c = c->next)
        s_mark.written.insert((ygObject_t *)c->item);
    s_mark.failed = s_failed.size();
    s_mark.defaultTried = s_defaultTried;
    s_mark.defaultMaterial = ygDefaultMaterial;
    s_mark.copyCounter = s_copyCounter;
    s_mark.installs = s_installs;
}

void ygObjectCacheResetToMark(void)
{
    std::vector<ygObject_t *> later;
    {
        CacheLock lock;
        if (s_installs != s_mark.installs)
            for (ygObject_t *o : s_CachedObjects())
                if (!s_mark.objects.count(o))
                    later.push_back(o);
        s_mark.installs = s_installs;
        for (ygObject_t *o : later) {
            s_Unidle(o);
            s_Unkey(o, o->name);
            s_Unkey(o, o->alias);
        }
        for (listCell_t *c = s_written; c;) {
            ygObject_t *o = (ygObject_t *)c->item;
            c = c->next;
            if (!s_mark.written.count(o))
                s_written = listRemove(o, s_written, nullptr, nullptr);
        }
        for (size_t i = s_mark.failed; i < s_failed.size(); i++) {
            s_failedIndex.erase(s_failed[i]);
            if (s_keepFailed)
                s_KeepFailed(std::move(s_failed[i]));
        }
        if (s_failed.size() > s_mark.failed)
            s_failed.resize(s_mark.failed);
        while (s_keptFailed.size() > s_keepFailed) {
            s_failedIndex.erase(s_keptFailed.front());
            s_keptFailed.pop_front();
        }
        s_defaultTried = s_mark.defaultTried;
        ygDefaultMaterial = s_mark.objects.count(s_mark.defaultMaterial) ? s_mark.defaultMaterial : nullptr;
        s_copyCounter = s_mark.copyCounter;
    }
    // A kept object held by a later one gets its reference back here and is idle again.
    s_FreeUncached(later);
}

void ygObjectCacheClear(void)
{
    for (ygTable_t *t : s_cache)
        if (t)
            ygTableClear(t);
}
