// Instances: objects placed with a matrix, with material overrides for a lone solid child.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/ylog.h"
#include "world/ygdataio.h"
#include "world/ygmaterial.h"
#include "world/ygobjfile.h"
#include "world/ygsolid.h"

// Turns instance records into live objects and back. ygReadInstance takes in the whole record and
// closes the file before looking up any name; it then gets the override materials and after them
// the children, since a lone solid is painted as it is added. ygWriteInstance gathers the record
// in memory, writes it in one go, then writes the children and replacement materials as objects of
// their own. Solids are stored under the name up to the first "-Copy", so "rock-Copy2" goes out as
// "rock". An instance owns its list cells, override table and drop-off point, and holds a
// reference on each child and override material.
std::string ygSolidSourceName(const char *name)
{
    std::string n = name ? name : "";
    size_t at = n.find("-Copy");
    return at == std::string::npos ? n : n.substr(0, at);
}

ygInstance_t *ygNewInstance(void)
{
    // Zeroed memory means no children, no overrides and no drop-off point, so ygFreeInstance can
    // take the instance at any stage of filling. The matrix is all zeros too, not identity, and
    // has to be set before use.
    return (ygInstance_t *)calloc(1, sizeof(ygInstance_t));
}

// Gives back the references of one table entry but not its memory, which belongs to the table.
// Clearing both pointers makes a second call on the same entry harmless.
void ygFreeMaterialOverride(ygMaterialOverride_t *o)
{
    if (!o)
        return;
    ygReleaseObject(o->from);
    ygReleaseObject(o->to);
    o->from = o->to = nullptr;
}

static void s_FreeOverrides(ygMaterialOverride_t *table, int count)
{
    for (int i = 0; table && i < count; i++)
        ygFreeMaterialOverride(&table[i]);
    free(table);
}

// Releases what the instance holds, then the instance itself; null is ignored. It also serves
// ygReadInstance for half-filled instances, where unfilled table entries are still null.
void ygFreeInstance(ygInstance_t *inst)
{
    if (!inst)
        return;
    // The references go first, while the cells can still be walked; listFree then gets no item
    // destructor, because the children are shared objects and not the list's to free.
    for (listCell_t *c = inst->children; c; c = c->next)
        ygReleaseObject((ygObject_t *)c->item);
    listFree(inst->children, nullptr);
    s_FreeOverrides(inst->overrides, inst->overrideCount);
    free(inst->dropOff);
    free(inst);
}

// ---- overrides ----

// A face takes the material and holds one reference on it; the reference it held goes.
static void s_PaintFace(ygSolid_t *s, uint32_t i, ygObject_t *material)
{
    Y3DMESHTRI *tri = &s->mesh->triangles[i];
    // A face stores only the engine material, so the object whose reference it holds is found
    // again through the material's owner.
    ygObject_t *had = (ygObject_t *)Y3D_MaterialGetOwner(tri->material);
    // The new reference is taken before the old one is released, so repainting a face with the
    // material it already has cannot drop that material's last reference in between. If the
    // look-up fails, the face keeps its old material and reference.
    ygObject_t *held = material && material->name ? ygGetAnyObject(material->name) : nullptr;
    if (!held)
        return;
    tri->material = ((ygMaterial_t *)held->data)->material;
    ygReleaseObject(had);
}

// Paints a solid's faces with the "to" materials of the table. Anything but a solid with a list
// mesh, and an empty table, is left untouched.
void ygApplyMaterialOverrides(ygObject_t *solid, ygMaterialOverride_t *overrides, int count)
{
    ygSolid_t *s = solid && solid->type == YG_OBJ_SOLID ? (ygSolid_t *)solid->data : nullptr;
    if (!s || !s->mesh || s->mesh->type != Y3D_MESH_LIST || !overrides || count <= 0)
        return;
    // A single override without a "from" material covers every face, whatever its material index.
    // In all other cases the face's index picks the table entry, and "from" is not consulted.
    bool paintAll = count == 1 && !overrides[0].from;
    for (uint32_t i = 0; i < s->mesh->triangleCount; i++) {
        if (paintAll) {
            s_PaintFace(s, i, overrides[0].to);
            continue;
        }
        // A negative index marks a face that keeps the material it has.
        if (s->materialIndex[i] < 0)
            continue;
        // An index past the table wraps round and is stored back wrapped: with 3 overrides, index
        // 5 becomes 2.
        if (s->materialIndex[i] >= count)
            s->materialIndex[i] %= count;
        s_PaintFace(s, i, overrides[s->materialIndex[i]].to);
    }
}

// ---- reading ----

typedef struct s_Reader_t {
    const char *name;   // of the instance, for messages
    yfFile_t *f;
    // Once false it stays false, and the reads that follow are skipped.
    bool ok = true;
} s_Reader_t;

// Logs only the first failure, so one bad record gives one message. The line must hold exactly one
// %s, for the instance's name.
static void s_Fail(s_Reader_t *r, const char *line)
{
    if (r->ok)
        ylLogWrite(1, line, r->name);
    r->ok = false;
}

// A u8-prefixed name whose length counts its zero; a length of 0 or a missing zero still gives a
// zero-ended text.
static std::string s_ReadName(s_Reader_t *r, const char *lengthLine, const char *nameLine)
{
    uint8_t n = 0;
    // A u8 length is at most 255, so the buffer holds the longest name there can be.
    char buf[256];
    if (r->ok && !ygDataReadU8(r->f, &n))
        s_Fail(r, lengthLine);
    if (r->ok && !ygDataRead(r->f, buf, n))
        s_Fail(r, nameLine);
    // strnlen stops at the name's zero or at n, whichever comes first: length 5 with "rock" and
    // its zero gives the 4 letters.
    return r->ok ? std::string(buf, strnlen(buf, n)) : std::string();
}

// Gets the children named in file order, copying solids and particle systems.
static int s_GetChildren(const char *name, ygInstance_t *inst, const std::vector<std::string> &names)
{
    for (const std::string &childName : names) {
        ygObject_t *child = ygGetAnyObject(childName.c_str());
        if (!child) {
            ylLogWrite(1, "ygReadInstance: ?cannot find \"%s\" for \"%s\"...\n", childName.c_str(), name);
            // Children added so far stay in inst; the caller drops them with ygFreeInstance.
            return 0;
        }
        if (child->type == YG_OBJ_SOLID || child->type == YG_OBJ_PARTSYS) {
            ygObject_t *copy = ygCopyObject(child);
            // The original was needed only as the source of the copy, so its reference goes
            // whether or not the copy was made.
            ygReleaseObject(child);
            if (!copy) {
                ylLogWrite(1, "ygReadInstance: ?cannot copy \"%s\" for \"%s\"...\n", childName.c_str(), name);
                return 0;
            }
            child = copy;
            // Overrides apply only when the record names exactly one child and it is a solid; with
            // more children the table is kept for writing but paints nothing here.
            if (names.size() == 1 && child->type == YG_OBJ_SOLID && inst->overrideCount > 0)
                ygApplyMaterialOverrides(child, inst->overrides, inst->overrideCount);
        }
        listCell_t *head = listAppend(child, inst->children);
        if (!head) {
            ylLogWrite(1, "ygReadInstance: ?cannot create a new reference for \"%s\"...\n", name);
            // The child is not in the list yet, so ygFreeInstance would miss it and its reference
            // must go here.
            ygReleaseObject(child);
            return 0;
        }
        inst->children = head;
    }
    return 1;
}

// The two materials of each override; 0 after a log line when one cannot be had.
static int s_GetOverrides(const char *name, ygMaterialOverride_t *table,
                          const std::vector<std::pair<std::string, std::string>> &names)
{
    for (size_t i = 0; i < names.size(); i++) {
        // An empty first name leaves "from" null, which is how a paint-everything override is
        // stored.
        if (!names[i].first.empty())
            table[i].from = ygGetMaterialOrDefault(names[i].first.c_str());
        table[i].to = ygGetMaterialOrDefault(names[i].second.c_str());
        if ((!names[i].first.empty() && !table[i].from) || !table[i].to) {
            ylLogWrite(1, "ygReadInstance: ?cannot find material(s) for \"%s\"...\n", name);
            return 0;
        }
    }
    return 1;
}

// Reads the record in file order: 16 matrix floats, flags, the drop-off point if flagged, a u16
// child count with names, then a u8 override count with name pairs. The file is closed on success
// and failure alike. Returns null after a log line when the record is short or an object cannot be
// had.
ygInstance_t *ygReadInstance(const char *name, yfFile_t *f)
{
    if (!f) {
        ylLogWrite(1, "ygReadInstance: \"%s\": ?invalid input file...\n", name);
        return nullptr;
    }
    s_Reader_t r{name, f};
    float matrix[16], dropOff[3];
    uint8_t flags = 0, overrideCount = 0;
    uint16_t childCount = 0;
    std::vector<std::string> children;
    std::vector<std::pair<std::string, std::string>> overrides;
    if (!ygDataReadF32s(f, matrix, 16))
        s_Fail(&r, "ygReadInstance: ?error reading matrix for \"%s\"...\n");
    if (r.ok && !ygDataReadU8(f, &flags))
        s_Fail(&r, "ygReadInstance: ?error reading scaling flag for \"%s\"...\n");
    if (r.ok && (flags & YG_INSTF_DROPOFF) && !ygDataReadF32s(f, dropOff, 3))
        s_Fail(&r, "ygReadInstance: ?error reading drop-off point for \"%s\"...\n");
    if (r.ok && !ygDataReadU16(f, &childCount))
        s_Fail(&r, "ygReadInstance: ?error reading number of children for \"%s\"...\n");
    for (uint16_t i = 0; r.ok && i < childCount; i++)
        children.push_back(s_ReadName(&r, "ygReadInstance: ?error reading name length for \"%s\"...\n",
                                      "ygReadInstance: ?error reading name for \"%s\"...\n"));
    if (r.ok && !ygDataReadU8(f, &overrideCount))
        s_Fail(&r, "ygReadInstance: ?error reading number of materials for \"%s\"...\n");
    for (uint8_t i = 0; r.ok && i < overrideCount; i++) {
        std::string from = s_ReadName(&r, "ygReadInstance: ?error reading material name length for \"%s\"...\n",
                                      "ygReadInstance: ?error reading material name for \"%s\"...\n");
        std::string to = s_ReadName(&r, "ygReadInstance: ?error reading new material name length for \"%s\"...\n",
                                    "ygReadInstance: ?error reading new material name for \"%s\"...\n");
        overrides.emplace_back(from, to);
    }
    yfFileClose(f);
    if (!r.ok)
        return nullptr;

    ygInstance_t *inst = ygNewInstance();
    // Zeroed so that a table filled only in part can still be freed entry by entry.
    ygMaterialOverride_t *table =
        overrideCount ? (ygMaterialOverride_t *)calloc(overrideCount, sizeof(ygMaterialOverride_t)) : nullptr;
    float *point = (flags & YG_INSTF_DROPOFF) ? (float *)malloc(sizeof dropOff) : nullptr;
    if (!inst || (overrideCount && !table) || ((flags & YG_INSTF_DROPOFF) && !point)) {
        ylLogWrite(1, "ygReadInstance: ?cannot create a new instance for \"%s\"...\n", name);
        // Nothing refers to other objects yet, so plain free is enough here.
        free(inst);
        free(table);
        free(point);
        return nullptr;
    }
    memcpy(inst->matrix, matrix, sizeof matrix);
    // In memory the dropOff pointer alone tells whether there is a point; the flag is taken out
    // here and put back by ygWriteInstance.
    inst->flags = flags & ~YG_INSTF_DROPOFF;
    if (point) {
        memcpy(point, dropOff, sizeof dropOff);
        inst->dropOff = point;
    }
    inst->overrides = table;
    inst->overrideCount = overrideCount;
    // The order matters: s_GetChildren paints with the materials s_GetOverrides fetches. The table
    // already hangs on inst, so ygFreeInstance also returns references gained before a failure.
    if (!s_GetOverrides(name, table, overrides) || !s_GetChildren(name, inst, children)) {
        ygFreeInstance(inst);
        return nullptr;
    }
    return inst;
}

// ---- writing ----

// A u8 length that counts the zero, then the name with its zero; 0 for a name that cannot fit.
static int s_AppendName(std::string &out, const std::string &name)
{
    // The length byte counts the zero, so the longest name that fits has 254 characters.
    if (name.size() + 1 > 255)
        return 0;
    out.push_back((char)(name.size() + 1));
    out.append(name.c_str(), name.size() + 1);
    return 1;
}

static std::string s_StoredName(ygObject_t *child)
{
    return child->type == YG_OBJ_SOLID ? ygSolidSourceName(child->name) : std::string(child->name);
}

// Returns 1 only when the record, every child and every replacement material went out. The file is
// closed on every path once it is known to be valid.
int ygWriteInstance(ygInstance_t *inst, yfFile_t *f)
{
    if (!f) {
        ylLogWrite(1, "ygWriteInstance: ?invalid output file...\n");
        return 0;
    }
    int count = inst ? listLength(inst->children) : 0;
    // The limits are those of the record's fields: a u16 child count and a u8 override count. An
    // instance without children is refused.
    if (!inst || count == 0 || count > 65535 || inst->overrideCount > 255) {
        ylLogWrite(1, "ygWriteInstance: ?invalid instance...\n");
        yfFileClose(f);
        return 0;
    }
    std::string out;
    ygDataAppendF32s(out, inst->matrix, 16);
    out.push_back((char)(inst->dropOff ? inst->flags | YG_INSTF_DROPOFF : inst->flags & ~YG_INSTF_DROPOFF));
    if (inst->dropOff)
        ygDataAppendF32s(out, inst->dropOff, 3);
    ybAppendU16(out, (uint16_t)count);
    int ok = 1;
    for (listCell_t *c = inst->children; ok && c; c = c->next)
        if (!(ok = s_AppendName(out, s_StoredName((ygObject_t *)c->item))))
            ylLogWrite(1, "ygWriteInstance: ?error writing name length...\n");
    out.push_back((char)inst->overrideCount);
    for (int i = 0; ok && i < inst->overrideCount; i++) {
        const ygMaterialOverride_t &o = inst->overrides[i];
        // A lone zero length byte stands for a missing "from"; ygReadInstance reads it back as an
        // empty name and leaves the pointer null.
        if (!o.from)
            out.push_back('\0');
        else if (!(ok = o.from->name && s_AppendName(out, o.from->name)))
            ylLogWrite(1, "ygWriteInstance: ?error writing material name length...\n");
        if (ok && !(ok = o.to && o.to->name && s_AppendName(out, o.to->name)))
            ylLogWrite(1, "ygWriteInstance: ?error writing new material name length...\n");
    }
    // The bytes reach the file only if every name fitted, so an overlong name leaves no partial
    // record.
    if (ok && !(ok = ygDataFlush(f, out)))
        ylLogWrite(1, "ygWriteInstance: ?error writing instance data...\n");
    yfFileClose(f);
    for (listCell_t *c = inst->children; ok && c; c = c->next) {
        ygObject_t *child = (ygObject_t *)c->item;
        std::string stored = s_StoredName(child);
        if (!(ok = ygWriteObjectAs(child, stored.c_str())))
            ylLogWrite(1, "ygWriteInstance: ?error writing \"%s\"...\n", stored.c_str());
    }
    // Only the replacement materials are written as objects; a "from" material appears in the
    // record by name alone.
    for (int i = 0; ok && i < inst->overrideCount; i++)
        if (!(ok = ygWriteObject(inst->overrides[i].to)))
            ylLogWrite(1, "ygWriteInstance: ?error writing \"%s\"...\n", inst->overrides[i].to->name);
    return ok;
}
