// Actor-instance files: one actor tree, written and read field by field, little-endian.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/ybyteorder.h"
#include "runtime/yfmgr.h"
#include "runtime/ylog.h"
#include "world/ygdataio.h"
#include "world/ymactor.h"
#include "world/ymmodel.h"

// The smallest record: magic, type, five empty texts, the matrix and the child count.
#define YM_ACTOR_MIN_RECORD (4 + 4 + 5 * 4 + 64 + 4)

// Saves an actor and its descendants as nested records and rebuilds the tree from them. Writing
// collects the bytes in a string, recursing into the children, and hands them to the file once the
// whole tree has been accepted. Reading recurses in the same field order, and type-specific blocks
// go through the ymActorTypeOps rows. Limits and field order are shared by both directions and
// must change together. ygGetActor creates an actor from such a file or from a primitive, with
// running counters that keep the object names distinct until they are reset.
static int s_fileCounter = 0;
static int s_actorCounter = 0;

void ymActorResetCounters(void)
{
    s_fileCounter = 0;
    s_actorCounter = 0;
}

// Writes the byte length as 32 bits, then the text without a terminator. A null text is stored as
// length 0 and reads back as an empty one. The limit matches ymActorReadText: max - 1 bytes fit,
// max bytes are refused before anything is appended.
int ymActorAppendText(std::string *out, const char *text, uint32_t max, const char *field)
{
    size_t n = text ? strlen(text) : 0;
    if (n >= max) {
        ylLogWrite(1, "ymActorWrite: %s of %zu bytes does not fit the file (fewer than %u)", field, n, max);
        return 0;
    }
    ybAppendU32(*out, (uint32_t)n);
    if (n)
        out->append(text, n);
    return 1;
}

// An empty result can mean an empty text or a failure, and ok tells them apart. It is cleared on
// failure but not set on success, so a caller can set it to 1 once, read several texts and test it
// at the end.
std::string ymActorReadText(yfFile_t *f, uint32_t max, int *ok)
{
    uint32_t n = 0;
    if (!ygDataReadU32(f, &n) || n >= max) {
        *ok = 0;
        return std::string();
    }
    std::string s(n, '\0');
    if (!ygDataRead(f, s.data(), n)) {
        *ok = 0;
        return std::string();
    }
    // A text ends at its first zero, as the reader's buffer held it.
    s.resize(strlen(s.c_str()));
    return s;
}

// ---- writing ----

// The base object's object type that each actor type needs.
static int s_BaseMatches(ymActorType_t type, ygObject_t *base)
{
    switch (type) {
    case YM_ACTOR_SOUND:
        return base->type == YG_OBJ_SOUNDFILE;
    case YM_ACTOR_PSYS:
        return base->type == YG_OBJ_PARTSYSFILE;
    case YM_ACTOR_SOLID:
        return base->type == YG_OBJ_GEOMETRY;
    default:
        return 0;
    }
}

// Appends the record of o and its children; 0 after a log line when the reader would refuse any
// part of it (the caller then drops what was appended).
static int s_WriteRecord(std::string *out, ygObject_t *o, int depth)
{
    ymActor_t *a = ymActorOf(o);
    if (!a)
        return 0;
    // The root has depth 0, so YM_ACTOR_FILE_DEPTH levels of children below it are accepted, the
    // same bound as in s_Read.
    if (depth > YM_ACTOR_FILE_DEPTH) {
        ylLogWrite(1, "ymActorWrite: actors nested deeper than %d", YM_ACTOR_FILE_DEPTH);
        return 0;
    }
    if (a->type < YM_ACTOR_NONE || a->type > YM_ACTOR_EVENT) {
        ylLogWrite(1, "ymActorWrite: actor type %d has no file form", (int)a->type);
        return 0;
    }
    if (a->type >= YM_ACTOR_SOUND && a->type <= YM_ACTOR_SOLID && (!a->base || !s_BaseMatches(a->type, a->base))) {
        ylLogWrite(1, "ymActorWrite: actor type %d without its base object", (int)a->type);
        return 0;
    }
    // The second magic tells the reader that a tag follows the matrix; a record with the first
    // magic has none.
    ybAppendU32(*out, YM_ACTOR_MAGIC2);
    ybAppendU32(*out, (uint32_t)a->type);
    int ok = ymActorAppendText(out, a->base ? a->base->name : nullptr, YM_ACTOR_NAME_MAX, "base object name") &&
             ymActorAppendText(out, a->attachNode ? Y3D_ModelNodeGetName(a->attachNode) : nullptr,
                               YM_ACTOR_NAME_MAX, "node name") &&
             ymActorAppendText(out, o->url, YM_ACTOR_NAME_MAX, "URL") &&
             ymActorAppendText(out, o->actualURL, YM_ACTOR_NAME_MAX, "actual URL") &&
             ymActorAppendText(out, o->description, YM_ACTOR_NAME_MAX, "description");
    if (!ok)
        return 0;
    ygDataAppendF32s(*out, a->local, 16);
    if (!ymActorAppendText(out, a->tag, YM_ACTOR_NAME_MAX, "tag"))
        return 0;
    // A type with a read operation expects a block here, so a missing write operation refuses the
    // actor. Otherwise the reader would take the child count for the start of that block.
    if (ymActorTypeOps.read[a->type] && (!ymActorTypeOps.write[a->type] || !ymActorTypeOps.write[a->type](out, o)))
        return 0;
    ybAppendU32(*out, (uint32_t)listLength(a->children));
    for (listCell_t *c = a->children; c; c = c->next)
        if (!s_WriteRecord(out, (ygObject_t *)c->item, depth + 1))
            return 0;
    return 1;
}

int ymActorWriteBytes(std::string *out, ygObject_t *o)
{
    if (!out || !ymActorOf(o))
        return 0;
    // The length is remembered so that a refusal deep in the tree cuts off just this actor's bytes
    // and keeps what the caller had collected before.
    size_t before = out->size();
    if (!s_WriteRecord(out, o, 0)) {
        ylLogWrite(1, "ymActorWrite: %s not written", o->name ? o->name : "actor");
        out->resize(before);
        return 0;
    }
    return 1;
}

int ymActorWrite(yfFile_t *f, ygObject_t *o)
{
    if (!f || !ymActorOf(o))
        return 0;
    // The tree is built in memory first, so a refused actor leaves no partial record in the file.
    std::string bytes;
    if (!ymActorWriteBytes(&bytes, o))
        return 0;
    return ygDataFlush(f, bytes);
}

// ---- reading ----

static ygObject_t *s_Read(ygObject_t *parent, yfFile_t *f, int depth);

// Reads the record after its magic into the new actor o. 0 after a log line when it is refused.
static int s_ReadBody(ygObject_t *parent, yfFile_t *f, ygObject_t *o, uint32_t magic, int depth)
{
    ymActor_t *a = ymActorOf(o);
    uint32_t type = 0;
    int ok = 1;
    if (!ygDataReadU32(f, &type)) {
        ylLogWrite(1, "ymActorRead: failed reading actor type");
        return 0;
    }
    if (type > YM_ACTOR_EVENT) {
        ylLogWrite(1, "ymActorRead: unknown actor type %u", type);
        return 0;
    }
    a->type = (ymActorType_t)type;
    std::string base = ymActorReadText(f, YM_ACTOR_NAME_MAX, &ok);
    if (!ok) {
        ylLogWrite(1, "ymActorRead: bad base object name");
        return 0;
    }
    if (!base.empty()) {
        a->base = ygGetPrimitive(base.c_str());
        if (!a->base) {
            ylLogWrite(1, "ymActorRead:  failed reading baseobj %s", base.c_str());
            return 0;
        }
    }
    // A block of one type over the base of another would be read as the wrong record; types 1..3
    // cannot do without their base.
    if (type >= YM_ACTOR_SOUND && type <= YM_ACTOR_SOLID && (!a->base || !s_BaseMatches(a->type, a->base))) {
        ylLogWrite(1, "ymActorRead: base object %s does not fit actor type %u", base.c_str(), type);
        return 0;
    }
    // The type data must exist before the type's read operation runs further down, since that
    // operation fills it in.
    if (ymActorTypeOps.typeNew[type]) {
        a->typeData = ymActorTypeOps.typeNew[type](a->base);
        if (!a->typeData)
            return 0;
    }
    std::string node = ymActorReadText(f, YM_ACTOR_NAME_MAX, &ok);
    std::string url = ymActorReadText(f, YM_ACTOR_NAME_MAX, &ok);
    std::string actualURL = ymActorReadText(f, YM_ACTOR_NAME_MAX, &ok);
    std::string description = ymActorReadText(f, YM_ACTOR_NAME_MAX, &ok);
    if (!ok) {
        ylLogWrite(1, "ymActorRead: bad name or text");
        return 0;
    }
    // The node name is looked up in the parent's model, so it has an effect only under a parent
    // with geometry. For a root actor, or when the model lacks the node, the name is dropped
    // without an error.
    ymActor_t *p = ymActorOf(parent);
    if (!node.empty() && p && p->base && p->base->type == YG_OBJ_GEOMETRY) {
        ymGeom_t *g = (ymGeom_t *)p->base->data;
        if (g && g->model)
            a->attachNode = Y3D_ModelFindNode(g->model, node.c_str());
    }
    ygSetObjectURL(o, url.c_str());
    ygSetObjectActualURL(o, actualURL.c_str());
    ygSetObjectDescription(o, description.c_str());
    if (!ygDataReadF32s(f, a->local, 16)) {
        ylLogWrite(1, "ymActorRead: failed reading matrix");
        return 0;
    }
    if (magic == YM_ACTOR_MAGIC2) {
        std::string tag = ymActorReadText(f, YM_ACTOR_NAME_MAX, &ok);
        if (!ok) {
            ylLogWrite(1, "ymActorRead: bad tag");
            return 0;
        }
        if (!tag.empty())
            ymActorSetTag(o, tag.c_str());
    }
    if (ymActorTypeOps.read[type] && !ymActorTypeOps.read[type](o, f)) {
        ylLogWrite(1, "ymActorRead: failed reading type data");
        return 0;
    }
    uint32_t children = 0;
    if (!ygDataReadU32(f, &children)) {
        ylLogWrite(1, "ymActorRead: failed reading child count");
        return 0;
    }
    // A child takes at least 96 bytes, so the count is held against the bytes left before the loop
    // starts. With 200 bytes left, a count of 2 needs 192 and passes, while 3 needs 288 and is
    // refused. The product is formed in 64 bits so that a huge count cannot wrap to a small one.
    int64_t left = yfFileGetSize(f) - yfFileTell(f);
    if (left < 0 || (uint64_t)children * YM_ACTOR_MIN_RECORD > (uint64_t)left) {
        ylLogWrite(1, "ymActorRead: child count %u beyond the file", children);
        return 0;
    }
    for (uint32_t i = 0; i < children; i++) {
        ygObject_t *child = s_Read(o, f, depth + 1);
        if (!child) {
            ylLogWrite(1, "ymActorRead:  failed to read child");
            return 0;
        }
        ymActorAddChild(o, child);
    }
    // An attached actor is placed by its node, so the node's first file matrix is set in place of
    // the matrix from the record.
    if (a->attachNode) {
        float file1[16], file2[16];
        Y3D_ModelNodeGetFileMatrices(a->attachNode, file1, file2);
        ymActorSetMatrix(o, file1);
    }
    ymActorRefresh(o);
    return 1;
}

static ygObject_t *s_Read(ygObject_t *parent, yfFile_t *f, int depth)
{
    uint32_t magic = 0;
    if (!ygDataReadU32(f, &magic)) {
        ylLogWrite(1, "ymActorRead: File Empty");
        return nullptr;
    }
    if (magic != YM_ACTOR_MAGIC1 && magic != YM_ACTOR_MAGIC2)
        return nullptr;
    if (depth > YM_ACTOR_FILE_DEPTH) {
        ylLogWrite(1, "ymActorRead: actors nested deeper than %d", YM_ACTOR_FILE_DEPTH);
        return nullptr;
    }
    char name[32];
    snprintf(name, sizeof name, "yai-%d", s_fileCounter++);
    ygObject_t *o = ygCreateObject(name, YG_OBJ_ACTOR);
    if (!o || !ymActorOf(o)) {
        ygReleaseObject(o);
        return nullptr;
    }
    // s_ReadBody can fail with the actor half filled and leaves the clean-up to this one release.
    if (!s_ReadBody(parent, f, o, magic, depth)) {
        ygReleaseObject(o);
        return nullptr;
    }
    return o;
}

ygObject_t *ymActorRead(ygObject_t *parent, yfFile_t *f)
{
    if (!f) {
        ylLogWrite(1, "ymActorRead: NULL file pointer");
        return nullptr;
    }
    return s_Read(parent, f, 0);
}

// ---- getting actors by name ----

ygObject_t *ygGetActor(const char *name)
{
    // A name with .yai anywhere in it, in upper or lower case, is opened as an actor file under
    // its original spelling. Other names are looked up as primitives in lower case, and a null
    // name gives an actor of type NONE without a base.
    std::string lower = name ? name : "unknown";
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    if (lower.find(".yai") != std::string::npos) {
        yfFile_t *f = yfFMOpen(name);
        if (!f) {
            ylLogWrite(1, "ygGetActor: unable to open %s", name);
            return nullptr;
        }
        ygObject_t *o = ymActorRead(nullptr, f);
        yfFileClose(f);
        return o;
    }
    char counted[32];
    // When the counter is 4, Tree.geo becomes tree.geo-4, so several actors of one primitive get
    // different object names.
    snprintf(counted, sizeof counted, "-%d", s_actorCounter++);
    ygObject_t *o = ygCreateObject((lower + counted).c_str(), YG_OBJ_ACTOR);
    if (!o)
        return nullptr;
    if (!name) {
        ymActorSetType(o, nullptr, YM_ACTOR_NONE);
        return o;
    }
    ygObject_t *base = ygGetPrimitive(lower.c_str());
    if (!base) {
        ylLogWrite(1, "ygGetActor: failed to get primitive %s", name);
        ygReleaseObject(o);
        return nullptr;
    }
    ymActorSetType(o, base, YM_ACTOR_NONE);
    return o;
}
