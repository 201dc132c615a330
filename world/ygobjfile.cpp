// Object files: the per-type operation tables, the header read and written field by field, and the
// reading of plain content files as images, texture maps and model objects. A file is read without
// the cache lock; the lock is taken only to install what was read.
#include "world/ygobjfile.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/content/y3dstage.h"
#include "engine/y3dengine.h"
#include "engine/ygimage.h"
#include "platform/kernel/plfile.h"
#include "platform/kernel/plpath.h"
#include "runtime/ybyteorder.h"
#include "runtime/yfmgr.h"
#include "runtime/ylog.h"
#include "runtime/ythread.h"
#include "world/ygmaterial.h"
#include "world/ygobjdata.h"
#include "world/ygsolid.h"
#include "world/ymactor.h"
#include "world/ymmodel.h"
#include "world/ymscene.h"

// Adapters from the typed operations to the table's shapes.
template <typename T, T *(*F)(const char *, yfFile_t *)> static void *s_Read(const char *name, yfFile_t *f)
{
    // F is a template argument, so the table holds a real function with the table's own signature;
    // calling F through a cast function pointer would be undefined behaviour.
    return F(name, f);
}
template <typename T, int (*F)(T *, yfFile_t *)> static int s_Write(void *data, yfFile_t *f)
{
    // The cast is unchecked: data must be the record type registered under the object's type code,
    // so an object's type and data have to change together.
    return F((T *)data, f);
}
template <typename T, T *(*F)(void)> static void *s_New(void)
{
    return F();
}
template <typename T, void (*F)(T *)> static void s_Free(void *data)
{
    F((T *)data);
}
template <typename T, T *(*F)(const char *)> static void *s_ReadName(const char *name)
{
    return F(name);
}
template <typename T, int (*F)(T *, T *)> static int s_Copy(void *from, void *to)
{
    return F((T *)from, (T *)to);
}

// All four operations of a type whose record is T.
template <typename T, T *(*R)(const char *, yfFile_t *), T *(*N)(void), void (*F)(T *)>
static void s_SetOps(ygObjectTypeOps_t &t, int type, ygObjectWrite_t write)
{
    t.read[type] = s_Read<T, R>;
    // The write operation comes in ready made because ygWriteImage, used by the image and texture
    // types, already has the table's shape and needs no adapter.
    t.write[type] = write;
    t.create[type] = s_New<T, N>;
    t.free[type] = s_Free<T, F>;
}

// A model type: read by name, never written.
template <typename T, T *(*R)(const char *), T *(*N)(void), void (*F)(T *)>
static void s_SetModelOps(ygObjectTypeOps_t &t, int type)
{
    // The read and write slots stay null, so s_ReadObject refuses a header that names a model type
    // and ygWriteObjectAs rejects the object.
    t.readName[type] = s_ReadName<T, R>;
    t.create[type] = s_New<T, N>;
    t.free[type] = s_Free<T, F>;
}

ygObjectTypeOps_t ygObjectTypeOps = [] {
    // An operation not assigned below stays null, which s_ReadObject and ygWriteObjectAs take as
    // the sign that the type does not support it.
    ygObjectTypeOps_t t = {};
    s_SetOps<ygSolid_t, ygReadSolid, ygNewSolid, ygFreeSolid>(t, YG_OBJ_SOLID, s_Write<ygSolid_t, ygWriteSolid>);
    t.copy[YG_OBJ_SOLID] = s_Copy<ygSolid_t, ygCopySolid>;
    s_SetOps<ygMaterial_t, ygReadMaterial, ygNewMaterial, ygFreeMaterial>(t, YG_OBJ_MATERIAL,
                                                                          s_Write<ygMaterial_t, ygWriteMaterial>);
    s_SetOps<ygTextureMap_t, ygReadTextureMap, ygNewTextureMap, ygFreeTextureMap>(t, YG_OBJ_TEXTUREMAP, ygWriteImage);
    s_SetOps<ygLight_t, ygReadLight, ygNewLight, ygFreeLight>(t, YG_OBJ_LIGHT, s_Write<ygLight_t, ygWriteLight>);
    s_SetOps<ygPath_t, ygReadPath, ygNewPath, ygFreePath>(t, YG_OBJ_PATH, s_Write<ygPath_t, ygWritePath>);
    s_SetOps<ygImage, ygReadImage, ygImageNew, ygImageFree>(t, YG_OBJ_IMAGE, ygWriteImage);
    s_SetOps<ygInstance_t, ygReadInstance, ygNewInstance, ygFreeInstance>(t, YG_OBJ_INSTANCE,
                                                                          s_Write<ygInstance_t, ygWriteInstance>);
    s_SetOps<Y3DPALETTE, ygReadPalette, ygNewPalette, ygFreePalette>(t, YG_OBJ_PALETTE,
                                                                     s_Write<Y3DPALETTE, ygWritePalette>);
    s_SetOps<ygParticleSystem_t, ygReadParticleSystem, ygCreateParticleSystem, ygFreeParticleSystem>(
        t, YG_OBJ_PARTSYS, s_Write<ygParticleSystem_t, ygWriteParticleSystem>);
    t.copy[YG_OBJ_PARTSYS] = s_Copy<ygParticleSystem_t, ygCopyParticleSystemInto>;
    s_SetOps<ygSoundSource_t, ygReadSound, ygNewSoundSource, ygFreeSound>(t, YG_OBJ_SOUNDSOURCE,
                                                                          s_Write<ygSoundSource_t, ygWriteSound>);
    // Shares its record and its create, free and write operations with YG_OBJ_IMAGE; the reader is
    // the difference.
    s_SetOps<ygImage, ygReadYGImage, ygImageNew, ygImageFree>(t, YG_OBJ_YGIMAGE, ygWriteImage);
    s_SetModelOps<ymGeom_t, ymGeomRead, ymGeomNew, ymGeomFree>(t, YG_OBJ_GEOMETRY);
    s_SetModelOps<ymAnimation_t, ymAnimationRead, ymAnimationNew, ymAnimationFree>(t, YG_OBJ_ANIMATION);
    s_SetModelOps<ymTerrain_t, ymTerrainRead, ymTerrainNew, ymTerrainFree>(t, YG_OBJ_TERRAIN);
    s_SetModelOps<ymPartSys_t, ymPartSysRead, ymPartSysNew, ymPartSysFree>(t, YG_OBJ_PARTSYSFILE);
    s_SetModelOps<ymSound_t, ymSoundRead, ymSoundNew, ymSoundFree>(t, YG_OBJ_SOUNDFILE);
    // Actors and scenes get just create and free, so through this table they can be neither read
    // from an object file nor written to one.
    t.create[YG_OBJ_ACTOR] = s_New<ymActor_t, ymActorNew>;
    t.free[YG_OBJ_ACTOR] = s_Free<ymActor_t, ymActorDelete>;
    t.create[YG_OBJ_SCENE] = s_New<ymScene_t, ymSceneNew>;
    t.free[YG_OBJ_SCENE] = s_Free<ymScene_t, ymSceneDelete>;
    return t;
}();

// The names being read on this thread, outermost first: event names are read while their object
// is, and a name met again (or nesting without end) would never finish.
static thread_local std::vector<std::string> s_reading;

// Rating of an object read without one: 128 for names whose last part begins with "ad" or "bd".
static uint16_t s_DefaultRating(const char *name)
{
    // The forward slash alone splits the name: "site/ads/ad1.gif" is judged by "ad1.gif" and rates
    // 128, while "ads/logo.gif" is judged by "logo.gif" and rates 0. "addon.gif" rates 128 too,
    // since two letters are enough.
    const char *slash = strrchr(name, '/');
    const char *last = slash ? slash + 1 : name;
    return ygNameBeginsNoCase(last, "ad") || ygNameBeginsNoCase(last, "bd") ? 128 : 0;
}

// ---- reading ----

typedef struct s_Header_t {
    // The defaults matter on the failure paths: a header abandoned halfway still has a valid,
    // possibly empty, event list for the caller to release.
    uint8_t type = 0;
    std::string url, description, actualURL;
    uint32_t flags = 0;
    uint16_t rating = 0;
    listCell_t *events = nullptr;
} s_Header_t;

static bool s_Read(yfFile_t *f, void *buf, size_t n)
{
    // A short read counts as failure. Zero bytes succeed without a call to the file layer, which
    // is how empty texts pass.
    return n == 0 || yfFileIORead(f, buf, n) == (long)n;
}

static bool s_ReadText(yfFile_t *f, std::string *out, size_t n)
{
    // The buffer is sized before the read, so callers must bound n first: 255 for most texts, 2048
    // for the actual URL. Zero bytes inside the text stay in the string at this point.
    out->assign(n, '\0');
    return s_Read(f, out->data(), n);
}

static void s_ReleaseEvents(listCell_t *events)
{
    for (listCell_t *c = events; c; c = c->next)
        ygReleaseObject((ygObject_t *)c->item);
    listFree(events, nullptr);
}

// Reads the header up to the type data. 0 after one log line when it is damaged or refused.
static int s_ReadHeader(const char *name, yfFile_t *f, s_Header_t *h)
{
    uint8_t b[4];
    if (!s_Read(f, b, 2)) {
        ylLogWrite(1, "ygReadObject: \"%s\": ?error reading object header...\n", name);
        return 0;
    }
    h->type = b[0];
    // The type and the URL length arrive together in b, which is reused for the next field, so the
    // length has to be consumed before the next read into it.
    if (!s_ReadText(f, &h->url, b[1])) {
        ylLogWrite(1, "ygReadObject: \"%s\": ?error reading URL...\n", name);
        return 0;
    }
    if (!s_Read(f, b, 1)) {
        ylLogWrite(1, "ygReadObject: \"%s\": ?error reading description length...\n", name);
        return 0;
    }
    if (!s_ReadText(f, &h->description, b[0])) {
        ylLogWrite(1, "ygReadObject: \"%s\": ?error reading description...\n", name);
        return 0;
    }
    if (!s_Read(f, b, 4)) {
        ylLogWrite(1, "ygReadObject: \"%s\": ?error reading data flag...\n", name);
        return 0;
    }
    h->flags = ybGetU32(b);
    // The optional parts follow in a fixed order: events, actual URL, rating. Nothing but the
    // flags tells which are there, so this order must stay the same as in s_WriteHeader.
    if (h->flags & YG_OBJF_EVENTS) {
        if (!s_Read(f, b, 2)) {
            ylLogWrite(1, "ygReadObject: \"%s\": ?error reading event list...\n", name);
            return 0;
        }
        for (uint16_t count = ybGetU16(b), i = 0; i < count; i++) {
            std::string event;
            if (!s_Read(f, b, 2)) {
                ylLogWrite(1, "ygReadObject: \"%s\": ?error reading event list...\n", name);
                return 0;
            }
            uint16_t k = ybGetU16(b);
            // The length field could say up to 65535, but s_WriteHeader cuts names at 255, so a
            // greater length means a damaged file.
            if (k > YG_OBJ_TEXT_MAX) {
                ylLogWrite(1, "ygReadObject: \"%s\": ?event name longer than %d...\n", name, YG_OBJ_TEXT_MAX);
                return 0;
            }
            if (!s_ReadText(f, &event, k)) {
                ylLogWrite(1, "ygReadObject: \"%s\": ?error reading event list...\n", name);
                return 0;
            }
            // Getting the event may read its file and so re-enter ygReadObject while this header
            // is half read. The state of this read lives in locals, so the nested one does not
            // disturb it.
            ygObject_t *e = ygGetAnyObject(event.c_str());
            listCell_t *head = e ? listCons(e, h->events) : nullptr;
            // Either the object could not be got or its cell could not be allocated. In the second
            // case e is on no list and its reference is given back here; events listed earlier are
            // left for the caller to release.
            if (!head) {
                ylLogWrite(1, "ygReadObject: unable to get event %s\n", event.c_str());
                ygReleaseObject(e);
                return 0;
            }
            // Prepending reverses the order: events A, B, C in the file become the list C, B, A.
            h->events = head;
        }
    }
    if (h->flags & YG_OBJF_ACTUALURL) {
        if (!s_Read(f, b, 2)) {
            ylLogWrite(1, "ygReadObject: \"%s\": ?error reading actual URL length...\n", name);
            return 0;
        }
        uint16_t a = ybGetU16(b);
        // The stored length includes the terminating zero, so 2048 is accepted and 2049 refused.
        if (a > YG_OBJ_ACTUALURL_MAX + 1) {
            ylLogWrite(1, "ygReadObject: \"%s\": ?actual URL longer than %d...\n", name, YG_OBJ_ACTUALURL_MAX);
            return 0;
        }
        if (!s_ReadText(f, &h->actualURL, a)) {
            ylLogWrite(1, "ygReadObject: \"%s\": ?error reading actual URL...\n", name);
            return 0;
        }
        // Cuts the text at its first zero byte: "abc" is stored with length 4, read as 4 bytes and
        // becomes 3 long here. A text without a zero keeps its length.
        h->actualURL.resize(strnlen(h->actualURL.c_str(), h->actualURL.size()));
    }
    if (h->flags & YG_OBJF_RATING) {
        if (!s_Read(f, b, 2)) {
            ylLogWrite(1, "ygReadObject: \"%s\": ?error reading site rating...\n", name);
            return 0;
        }
        h->rating = ybGetU16(b);
    } else {
        h->rating = s_DefaultRating(name);
    }
    return 1;
}

static bool s_IsModelType(ygObjectType_t type)
{
    return type == YG_OBJ_GEOMETRY || (type >= YG_OBJ_ANIMATION && type <= YG_OBJ_SOUNDFILE);
}

static char *s_CopyText(const std::string &text, const char *name, const char *what, bool *ok)
{
    // An empty text becomes a null pointer and is no failure; s_WriteHeader writes a null URL or
    // description back as length 0.
    if (text.empty())
        return nullptr;
    char *copy = strdup(text.c_str());
    // The flag is cleared but never set again, so the caller can make several copies in a row and
    // test once at the end.
    if (!copy) {
        ylLogWrite(1, "ygReadObject: \"%s\": ?error copying %s...\n", name, what);
        *ok = false;
    }
    return copy;
}

// The read itself, once the name is known not to be in progress on this thread.
static ygObject_t *s_ReadObject(const char *name, ygObjectType_t type, const char *alias)
{
    bool url = ygNameBeginsNoCase(name, "http://");
    yfFile_t *f = nullptr;
    if (!((type == YG_OBJ_TEXTUREMAP || type == YG_OBJ_IMAGE) && url) && !s_IsModelType(type)) {
        f = yfFMOpen(name);
        if (!f) {
            ylLogWrite(1, "ygReadObject: ?cannot open \"%s\"...\n", name);
            return nullptr;
        }
    }
    ygObject_t *o = ygAllocObject();
    if (!o) {
        ylLogWrite(1, "ygReadObject: \"%s\": ?cannot create a new object...\n", name);
        yfFileClose(f);
        return nullptr;
    }
    o->name = strdup(name);
    if (!o->name) {
        ylLogWrite(1, "ygReadObject: \"%s\": ?error copying name...\n", name);
        yfFileClose(f);
        ygFreeObjectRecord(o);
        return nullptr;
    }
    s_Header_t h;
    void *data = nullptr;
    bool header = type == YG_OBJ_ANY;
    if (header) {
        // Until the type's reader is called the file belongs to this function, so failures up to
        // that point close it and also release the events gathered in h.
        if (!s_ReadHeader(name, f, &h)) {
            yfFileClose(f);
            s_ReleaseEvents(h.events);
            ygFreeObject(o);
            return nullptr;
        }
        ygCountObjectStat(YG_STAT_READ, h.type);
        // A type with no read slot, such as an actor, a scene or a model type, ends here although
        // its code is in range.
        if (h.type < 1 || h.type > 20 || !ygObjectTypeOps.read[h.type]) {
            ylLogWrite(1, "ygReadObject: \"%s\": ?unknown object type (%u)...\n", name, (unsigned)h.type);
            yfFileClose(f);
            s_ReleaseEvents(h.events);
            ygFreeObject(o);
            return nullptr;
        }
        // From this call on the file is the reader's to close, whether it succeeds or not; closing
        // it again on the failure path below would be a double close.
        data = ygObjectTypeOps.read[h.type](name, f);
        if (!data) {
            ylLogWrite(1, "ygReadObject: \"%s\": ?error reading type-specific data...\n", name);
            s_ReleaseEvents(h.events);
            ygFreeObject(o);
            return nullptr;
        }
        o->type = h.type;
    } else if (type == YG_OBJ_IMAGE || type == YG_OBJ_TEXTUREMAP) {
        ygCountObjectStat(YG_STAT_READ, type);
        data = ygObjectTypeOps.read[type](name, f);
        if (!data) {
            if (type == YG_OBJ_IMAGE)
                ylLogWrite(1, "ygReadImageObject: \"%s\": ?error reading image data...\n", name);
            else
                ylLogWrite(1, "ygReadTextureObject: \"%s\": ?error reading texture data...\n", name);
            ygFreeObject(o);
            return nullptr;
        }
        o->type = (uint8_t)type;
    } else if (s_IsModelType(type) && ygObjectTypeOps.readName[type]) {
        data = ygObjectTypeOps.readName[type](name);
        if (!data) {
            ylLogWrite(1, "s_ReadObject: failed to read type specific data for %s", name);
            ygFreeObject(o);
            return nullptr;
        }
        o->type = (uint8_t)type;
    } else {
        // Also reached when a caller asks for a specific type such as a solid, which can be read
        // just through YG_OBJ_ANY with the type taken from the header. The file is open in that
        // case.
        if (s_IsModelType(type))   // a model type whose reader is not there
            ylLogWrite(1, "ygReadObject: \"%s\": ?unknown object type (%u)...\n", name, (unsigned)type);
        else
            ylLogWrite(1, "s_ReadObject: ?no type-specific path for \"%s\"...\n", name);
        yfFileClose(f);
        ygFreeObject(o);
        return nullptr;
    }
    o->data = data;
    o->flags = header ? h.flags : 0;
    // Content without a header rates 128 whatever its name; s_DefaultRating applies to files that
    // have a header but no rating in it.
    o->rating = header ? h.rating : 128;
    // The event list passes from h to o here. Failures before this line release h.events, failures
    // after it o->events.
    o->events = h.events;
    bool ok = true;
    o->url = s_CopyText(h.url, name, "URL", &ok);
    o->description = s_CopyText(h.description, name, "description", &ok);
    o->actualURL = s_CopyText(h.actualURL, name, "actual URL", &ok);
    if (alias && *alias) {
        o->alias = strdup(alias);
        ok = ok && o->alias;
    }
    if (!ok) {
        // The events are released and the field cleared first, so that ygFreeObject does not meet
        // a list that is already freed.
        s_ReleaseEvents(o->events);
        o->events = nullptr;
        ygFreeObject(o);
        return nullptr;
    }
    // An instance owns its children.
    if (o->type == YG_OBJ_INSTANCE)
        for (listCell_t *c = ((ygInstance_t *)o->data)->children; c; c = c->next)
            ygSetObjectOwner((ygObject_t *)c->item, o);
    // Other threads can find the object through the cache from here on, so it must be complete,
    // owners of children included. The call may return a different object, which is then the
    // result, and o is not touched again.
    ygObject_t *installed = ygInstallObject(o);
    // A read whose own object was not the one installed adds nothing to the stage. The alias, when
    // set, is the name the stage gets.
    if (installed == o && o->type == YG_OBJ_TEXTUREMAP && ygEngine.defaultStage)
        Y3D_StageAddTexture(ygEngine.defaultStage, ((ygTextureMap_t *)o->data)->texture, o->alias ? o->alias : name);
    return installed;
}

ygObject_t *ygReadObject(const char *name, const char *, ygObjectType_t type, const char *alias)
{
    if (!name || !*name)
        return nullptr;
    ygGetDefaultMaterial();
    // The comparison is exact, case included. If A lists B as an event and B lists A, the inner
    // read of A is refused here; an event that cannot be got in turn fails the header that names
    // it.
    for (const std::string &n : s_reading)
        if (n == name) {
            ylLogWrite(1, "ygReadObject: \"%s\": ?names itself among its events...\n", name);
            return nullptr;
        }
    // Sixteen names can be in progress and the seventeenth is refused, which bounds the recursion
    // for long chains that contain no cycle.
    if (s_reading.size() >= YG_OBJ_EVENT_DEPTH) {
        ylLogWrite(1, "ygReadObject: \"%s\": ?events nest deeper than %d...\n", name, YG_OBJ_EVENT_DEPTH);
        return nullptr;
    }
    // Push and pop must stay paired around the call: a name left behind would make later reads of
    // it on this thread fail.
    s_reading.push_back(name);
    ygObject_t *o = s_ReadObject(name, type, alias);
    s_reading.pop_back();
    return o;
}

// ---- writing ----

typedef struct s_Writer_t {
    yfFile_t *f;
    const char *name;
    bool ok = true;
} s_Writer_t;

// One field; the first failure logs its line and the rest are skipped.
static void s_Put(s_Writer_t *w, const void *bytes, size_t n, const char *failure)
{
    // A zero length returns before bytes is looked at, so a null URL or description may be passed
    // with it.
    if (!w->ok || n == 0)
        return;
    if (yfFileWrite(w->f, bytes, n) != (long)n) {
        // The failure text is itself the format, with the object's name as its argument; texts
        // without a placeholder leave the name unused.
        ylLogWrite(1, failure, w->name);
        w->ok = false;
    }
}

static void s_PutU16(s_Writer_t *w, uint16_t v, const char *failure)
{
    uint8_t b[2];
    ybPutU16(b, v);
    s_Put(w, b, 2, failure);
}

static int s_WriteHeader(ygObject_t *o, const char *name, yfFile_t *f)
{
    s_Writer_t w{f, name};
    // A text longer than its length byte can say is cut at 255 bytes, so the file stays readable.
    size_t urlLen = o->url ? strnlen(o->url, YG_OBJ_TEXT_MAX) : 0;
    size_t descLen = o->description ? strnlen(o->description, YG_OBJ_TEXT_MAX) : 0;
    uint8_t b[4] = {o->type, (uint8_t)urlLen};
    s_Put(&w, b, 2, "ygWriteObject: \"%s\": ?error writing object header...\n");
    s_Put(&w, o->url, urlLen, "ygWriteObject: \"%s\": ?error writing URL...\n");
    b[0] = (uint8_t)descLen;
    s_Put(&w, b, 1, "ygWriteObject: \"%s\": ?error writing description length...\n");
    s_Put(&w, o->description, descLen, "ygWriteObject: \"%s\": ?error writing description...\n");
    // Set here but not cleared: an object that carries the flag without events gets a count of 0,
    // which the reader accepts.
    if (o->events)
        o->flags |= YG_OBJF_EVENTS;
    if (o->actualURL && *o->actualURL)
        o->flags |= YG_OBJF_ACTUALURL;
    else
        o->flags &= ~(uint32_t)YG_OBJF_ACTUALURL;
    // A rating of 0 is not stored; on reading, a file without one is rated from its name by
    // s_DefaultRating.
    if (o->rating)
        o->flags |= YG_OBJF_RATING;
    else
        o->flags &= ~(uint32_t)YG_OBJF_RATING;
    // The flags must be final before they go out, since they tell the reader which parts follow.
    // They are updated in the object itself, so writing changes o.
    ybPutU32(b, o->flags);
    s_Put(&w, b, 4, "ygWriteObject: \"%s\": ?error writing data flag...\n");
    if (o->flags & YG_OBJF_EVENTS) {
        s_PutU16(&w, (uint16_t)listLength(o->events), "ygWriteObject: \"%s\": ?error writing data flag...\n");
        // The list holds the events in reverse file order: they go back in the order they came.
        std::vector<const char *> names;
        for (listCell_t *c = o->events; c; c = c->next)
            names.insert(names.begin(), ((ygObject_t *)c->item)->name);
        for (const char *en : names) {
            size_t k = strnlen(en, YG_OBJ_TEXT_MAX);
            s_PutU16(&w, (uint16_t)k, "ygWriteObject: \"%s\": ?error writing data flag...\n");
            s_Put(&w, en, k, "ygWriteObject: \"%s\": ?error writing data flag...\n");
        }
    }
    if (o->flags & YG_OBJF_ACTUALURL) {
        // The length counts the zero and is at most 2048, the reader's limit. The copy in text
        // guarantees a zero at the cut: a URL of 3000 characters is stored as 2047 characters and
        // a zero.
        size_t a = strnlen(o->actualURL, YG_OBJ_ACTUALURL_MAX) + 1;
        std::string text(o->actualURL, a - 1);
        s_PutU16(&w, (uint16_t)a, "ygWriteObject: ?error writing actual URL length...\n");
        s_Put(&w, text.c_str(), a, "ygWriteObject: ?error writing actual URL...\n");
    }
    if (o->flags & YG_OBJF_RATING)
        s_PutU16(&w, o->rating, "ygWriteObject: ?error writing actual site ratine...\n");
    return w.ok;
}

int ygWriteObjectAs(ygObject_t *o, const char *name)
{
    // Actors, scenes and model types have no write slot and fail here with the same log line as a
    // null object.
    if (!o || !name || !*name || !o->data || o->type < 1 || o->type > 20 ||
        !ygObjectTypeOps.write[o->type]) {
        ylLogWrite(1, "ygWriteObject: ?invalid object data...\n");
        return 0;
    }
    if (o->type == YG_OBJ_TEXTUREMAP || o->type == YG_OBJ_IMAGE || o->type == YG_OBJ_YGIMAGE)
        return 1;
    if (o->type == YG_OBJ_SOLID && !ytThreadFlag(1, 2))
        return 1;
    // The name becomes part of a path below, so it is checked before a folder or file is created.
    if (!plPathStaysInside(name)) {
        ylLogWrite(1, "ygWriteObject: refused name %s\n", name);
        return 0;
    }
    // The mark is set before the work and taken back on the failures after it. A new early return
    // that skipped ygUnmarkObjectWritten would make later calls report success for a file that was
    // never written.
    if (ygMarkObjectWritten(o))
        return 1;
    // Below the updates folder, where the file manager looks first; through a temp file beside it
    // so that a failed write never leaves half a file.
    std::string path = std::string(yfGetBasePath()) + "updates\\" + name;
    // The fixed "updates\" part guarantees that a separator is found: for the name "a/b" the
    // folder ends in "updates\a".
    std::string folder = path.substr(0, path.find_last_of("\\/"));
    yfPathCreate(folder.c_str());
    std::string tmp;
    plFile_t fd = plFileTempCreate(folder.c_str(), &tmp);
    // The allocation does not throw, so a failure shows as a null f and the block below closes the
    // descriptor and deletes the temp file itself.
    yfFile_t *f = fd == PL_FILE_NONE ? nullptr : new (std::nothrow) yfFile_t{fd, nullptr, nullptr, 0, 0, 0};
    if (!f) {
        if (fd != PL_FILE_NONE) {
            plFileClose(fd);
            plFileDelete(tmp.c_str());
        }
        ylLogWrite(1, "ygWriteObject: ?cannot open \"%s\"...\n", name);
        ygUnmarkObjectWritten(o);
        return 0;
    }
    int ok = s_WriteHeader(o, name, f);
    // After a failed header the file is still open and is closed here; otherwise the type's writer
    // closes it whatever its result. Both ways it is closed before the temp file is renamed or
    // deleted.
    if (!ok)
        yfFileClose(f);
    else if (!ygObjectTypeOps.write[o->type](o->data, f)) {
        ylLogWrite(1, "ygWriteObject: \"%s\": ?error writing type-specific data...\n", name);
        ok = 0;
    } else if (plFileRename(tmp.c_str(), path.c_str()) != 0) {
        ylLogWrite(1, "ygWriteObject: ?cannot open \"%s\"...\n", name);
        ok = 0;
    }
    if (!ok) {
        // Not written: a later call tries again instead of reporting success.
        plFileDelete(tmp.c_str());
        ygUnmarkObjectWritten(o);
    }
    return ok;
}

int ygWriteObject(ygObject_t *o)
{
    // A null object is passed on with a null name, so it is logged and refused like other invalid
    // input.
    return ygWriteObjectAs(o, o ? o->name : nullptr);
}
