// Solids: engine meshes whose faces hold material objects, read from and written to their
// file-system form, and copied for placed instances.
#include "world/ygsolid.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/ylog.h"
#include "world/ygdataio.h"
#include "world/ygmaterial.h"
#include "world/ygobjfile.h"

// ---- material references of faces ----

ygObject_t *ygGetMaterialOrDefault(const char *name)
{
    // A null or empty name skips the lookup and goes straight to the default material. The caller
    // owns one reference on the result and must be ready for null when the default cannot be had
    // either.
    ygObject_t *o = name && *name ? ygGetAnyObject(name) : nullptr;
    if (o && (o->type != YG_OBJ_MATERIAL || !o->data)) {
        // An object of another type, or a material without data, is no use to a face. Its
        // reference is given back before the default takes its place, or it would never be
        // released.
        ygReleaseObject(o);
        o = nullptr;
    }
    // The default is looked up by name rather than returned directly, so that the caller gets a
    // reference of its own to release.
    if (!o && ygDefaultMaterial && ygDefaultMaterial->name)
        o = ygGetAnyObject(ygDefaultMaterial->name);
    return o;
}

static Y3DMATERIAL *s_EngineMaterial(ygObject_t *o)
{
    return o && o->data ? ((ygMaterial_t *)o->data)->material : nullptr;
}

// One more reference on the object that owns a face's engine material.
static ygObject_t *s_HoldOwner(Y3DMATERIAL *m)
{
    // A face stores only the engine material, so the object is found through the material's owner,
    // and looking it up by name adds the reference. The result is null when there is no owner or
    // it has no name.
    ygObject_t *owner = (ygObject_t *)Y3D_MaterialGetOwner(m);
    return owner && owner->name ? ygGetAnyObject(owner->name) : nullptr;
}

static void s_ReleaseFaces(ygSolid_t *s)
{
    // Only list meshes are walked for per-face materials here.
    if (!s->mesh || s->mesh->type != Y3D_MESH_LIST)
        return;
    for (uint32_t i = 0; i < s->mesh->triangleCount; i++) {
        // Each face holds its own reference, so a material used by ten faces is released ten
        // times. Clearing the pointer afterwards keeps a later pass from releasing the same
        // reference again.
        ygReleaseObject((ygObject_t *)Y3D_MaterialGetOwner(s->mesh->triangles[i].material));
        s->mesh->triangles[i].material = nullptr;
    }
}

// ---- records ----

ygSolid_t *ygNewSolid(void)
{
    // calloc leaves materialIndex null, which suits a mesh with no faces and can be passed to free
    // as it is.
    ygSolid_t *s = (ygSolid_t *)calloc(1, sizeof *s);
    if (s && !(s->mesh = Y3D_MeshCreate(0, 0))) {
        free(s);
        s = nullptr;
    }
    return s;
}

void ygFreeSolid(ygSolid_t *s)
{
    if (!s)
        return;
    // The references are reached through the mesh's triangles, so they must be released before the
    // mesh is freed.
    s_ReleaseFaces(s);
    Y3D_MeshFree(s->mesh);
    free(s->materialIndex);
    free(s);
}

// Sizes the solid's mesh and index array; 0 when memory runs out.
static int s_Resize(ygSolid_t *s, uint32_t vertices, uint32_t faces)
{
    Y3D_MeshResize(s->mesh, vertices, faces);
    free(s->materialIndex);
    // The old indices are dropped, not carried over; the new ones start at 0 and the caller fills
    // them in.
    s->materialIndex = faces ? (int32_t *)calloc(faces, sizeof(int32_t)) : nullptr;
    // A count of 0 needs no array, so a null pointer is a failure only where something was asked
    // for.
    return (!vertices || s->mesh->vertices) && (!faces || (s->mesh->triangles && s->materialIndex));
}

void ygFreeFSSolid(ygFSSolid_t *fs)
{
    delete fs;
}

// ---- file-system form to mesh ----

ygSolid_t *ygFromFSSolid(const ygFSSolid_t *fs)
{
    // At least one name is required because the face loop takes the material index modulo the
    // number of names, and a count of 0 would divide by zero.
    if (!fs || fs->names.empty()) {
        ylLogWrite(1, "ygFromFSSolid: ?invalid file system object...\n");
        return nullptr;
    }
    ygSolid_t *s = ygNewSolid();
    // Positions are stored flat, three floats to a vertex.
    uint32_t v = (uint32_t)(fs->vertices.size() / 3), f = (uint32_t)fs->faces.size();
    if (!s || !s_Resize(s, v, f)) {
        ylLogWrite(1, "s_FromFSSolid: ?cannot create a new solid object...\n");
        ygFreeSolid(s);
        return nullptr;
    }
    Y3DMESH *mesh = s->mesh;
    for (uint32_t i = 0; i < v; i++)
        memcpy(mesh->vertices[i].pos, &fs->vertices[3 * i], sizeof(float) * 3);
    for (uint32_t i = 0; i < f; i++) {
        const ygFSFace_t &face = fs->faces[i];
        Y3DMESHTRI *tri = &mesh->triangles[i];
        for (int k = 0; k < 3; k++) {
            // Corners are pointers into the mesh's own vertex array, so the mesh must have its
            // final size before this loop. The indices are not checked here: s_ReadSolidBody has
            // done it for files, and another caller must pass indices within the tables.
            tri->v[k] = &mesh->vertices[face.vertex[k]];
            memcpy(tri->uv[k], &fs->uvs[2 * face.uv[k]], sizeof(float) * 2);
        }
        // An index past the names wraps round: with 3 names, index 4 picks name 1. The unwrapped
        // value is still what materialIndex keeps below.
        const std::string &name = fs->names[face.material % fs->names.size()];
        ygObject_t *material = ygGetMaterialOrDefault(name.c_str());
        if (!material) {
            ylLogWrite(1, "s_FromFSSolid: ?cannot find material \"%s\"...\n", name.c_str());
            // Faces filled so far already hold references, and ygFreeSolid gives them back along
            // with the mesh.
            ygFreeSolid(s);
            return nullptr;
        }
        // The reference from ygGetMaterialOrDefault now belongs to the face, and s_ReleaseFaces
        // finds it again through the engine material's owner.
        tri->material = s_EngineMaterial(material);
        s->materialIndex[i] = face.material;
    }
    // Normals and bounds are not part of the file form, so they are worked out once positions and
    // corners are in place.
    Y3D_MeshComputeNormals(mesh);
    Y3D_MeshComputeBounds(mesh);
    return s;
}

// ---- reading ----

// The faces, vertices and uvs after the header; 0 when short or an index leaves its table.
static int s_ReadSolidBody(yfFile_t *f, ygFSSolid_t *fs, uint16_t faces, uint16_t vertices, uint16_t uvs)
{
    // A face record is seven u16 values, 14 bytes: three vertex indices, three uv indices and the
    // material.
    std::vector<uint8_t> b((size_t)faces * 14);
    if (!ygDataRead(f, b.data(), b.size()))
        return 0;
    fs->faces.resize(faces);
    for (size_t i = 0; i < faces; i++) {
        ygFSFace_t &face = fs->faces[i];
        const uint8_t *p = &b[i * 14];
        for (int k = 0; k < 3; k++) {
            face.vertex[k] = ybGetU16(p + 2 * k);
            face.uv[k] = ybGetU16(p + 6 + 2 * k);
            // This check is what lets ygFromFSSolid index the vertex and uv tables directly. The
            // material index passes unchecked because it is wrapped there.
            if (face.vertex[k] >= vertices || face.uv[k] >= uvs)
                return 0;
        }
        face.material = ybGetU16(p + 12);
    }
    fs->vertices.resize((size_t)vertices * 3);
    fs->uvs.resize((size_t)uvs * 2);
    return ygDataReadF32s(f, fs->vertices.data(), (int)fs->vertices.size()) &&
           ygDataReadF32s(f, fs->uvs.data(), (int)fs->uvs.size());
}

// Splits the names block into count zero-ended names; 0 when it holds fewer.
static int s_SplitNames(const std::string &block, uint16_t count, std::vector<std::string> *names)
{
    // For count 2, the bytes "a", 0, "bc", 0 give "a" and "bc". Bytes after the last wanted name
    // are ignored, and a last name without its zero makes the split fail.
    size_t at = 0;
    for (uint16_t i = 0; i < count; i++) {
        size_t end = block.find('\0', at);
        if (end == std::string::npos)
            return 0;
        names->push_back(block.substr(at, end - at));
        at = end + 1;
    }
    return 1;
}

ygSolid_t *ygReadSolid(const char *name, yfFile_t *f)
{
    if (!f) {
        ylLogWrite(1, "ygReadSolid: \"%s\": ?invalid input file...\n", name);
        return nullptr;
    }
    ygFSSolid_t *fs = new (std::nothrow) ygFSSolid_t;
    uint8_t h[28];
    std::string block;
    // Each step of the chain stores its result in ok, so the first failure logs its own line and
    // skips the rest, while the clean-up at the end still runs.
    int ok = fs != nullptr;
    if (!ok)
        ylLogWrite(1, "ygReadSolid: \"%s\": ?cannot create solid properties...\n", name);
    else if (!(ok = ygDataRead(f, h, sizeof h)))
        ylLogWrite(1, "ygReadSolid: ?error reading header for \"%s\"...\n", name);
    else if (!(ok = s_ReadSolidBody(f, fs, ybGetU16(h), ybGetU16(h + 2), ybGetU16(h + 4))))
        ylLogWrite(1, "ygReadSolid: ?error reading data for \"%s\"...\n", name);
    if (ok) {
        // The names have no stored length: they take up everything from here to the end of the
        // file, so nothing else can follow them.
        int64_t rest = yfFileGetSize(f) - yfFileTell(f);
        block.assign(rest > 0 ? (size_t)rest : 0, '\0');
        if (!(ok = ygDataRead(f, block.data(), block.size())))
            ylLogWrite(1, "ygReadSolid: ?error reading material names for \"%s\"...\n", name);
        else if (!(ok = ybGetU16(h + 6) != 0 && !block.empty()))
            ylLogWrite(1, "ygReadSolid: ?no materials for \"%s\"...\n", name);
        else if (!(ok = s_SplitNames(block, ybGetU16(h + 6), &fs->names)))
            ylLogWrite(1, "ygReadSolid: ?error reading material names for \"%s\"...\n", name);
    }
    // The file is closed here whether or not reading worked, so the caller must not use or close
    // it after passing it in.
    yfFileClose(f);
    ygSolid_t *s = nullptr;
    if (ok && !(s = ygFromFSSolid(fs)))
        ylLogWrite(1, "ygReadSolid: ?error creating internal representation of \"%s\"...\n", name);
    // The mesh has its own copies of positions and uvs by now, so the file form can go. After a
    // failed allocation this deletes null, which does nothing.
    ygFreeFSSolid(fs);
    return s;
}

// ---- mesh to file-system form ----

int s_FindVertexIndex(const Y3DMESHVERTEX *vertices, uint32_t count, const Y3DMESHVERTEX *vertex)
{
    // The addresses are compared as integers because the vertex may not belong to this array at
    // all. A place before the array, past its end or between two elements gives
    // YG_SOLID_NO_VERTEX; two element sizes past the start gives 2.
    uintptr_t first = (uintptr_t)vertices, at = (uintptr_t)vertex;
    if (!vertices || at < first || (at - first) % sizeof *vertices != 0)
        return YG_SOLID_NO_VERTEX;
    uintptr_t index = (at - first) / sizeof *vertices;
    return index < count && index < YG_SOLID_NO_VERTEX ? (int)index : YG_SOLID_NO_VERTEX;
}

// The material slots of the faces: owner objects by index, gaps filled from the nearest slot below
// (else above). 0 after a log line when a face has no owner, a bad index or there is no material.
static int s_MaterialSlots(ygSolid_t *s, std::vector<ygObject_t *> *slots)
{
    // These are borrowed pointers with no references taken; the faces keep the objects alive.
    ygObject_t *byIndex[256] = {};
    int count = 0;
    for (uint32_t i = 0; i < s->mesh->triangleCount; i++) {
        ygObject_t *owner = (ygObject_t *)Y3D_MaterialGetOwner(s->mesh->triangles[i].material);
        if (!owner || !owner->name) {
            ylLogWrite(1, "s_ToFSSolid: ?cannot find material...\n");
            return 0;
        }
        if (s->materialIndex[i] > 255) {
            ylLogWrite(1, "s_ToFSSolid: ?maximum number of materials exceeded...\n");
            // The lowered index is written back into the solid because ygToFSSolid later copies
            // materialIndex into the file faces, and the two must agree.
            s->materialIndex[i] = 255;
        }
        if (s->materialIndex[i] < 0) {
            ylLogWrite(1, "s_ToFSSolid: ?bad material index...\n");
            return 0;
        }
        // When faces with the same index have different owners, the last one decides the slot.
        byIndex[s->materialIndex[i]] = owner;
        if (s->materialIndex[i] + 1 > count)
            count = s->materialIndex[i] + 1;
    }
    for (int i = 0; i < count; i++) {
        ygObject_t *o = byIndex[i];
        // If only indices 1 and 3 are used, count is 4: slot 0 takes the material of 1 from above,
        // and slot 2 takes that of 1 from below. The highest slot is always in use, so no slot
        // stays null and the names can be read without a check.
        for (int j = i - 1; !o && j >= 0; j--)
            o = byIndex[j];
        for (int j = i + 1; !o && j < count; j++)
            o = byIndex[j];
        slots->push_back(o);
    }
    // Slots come only from faces, so this is the case of a mesh without any, which cannot be
    // converted.
    if (slots->empty()) {
        ylLogWrite(1, "s_ToFSSolid: ?no materials...\n");
        return 0;
    }
    return 1;
}

ygFSSolid_t *ygToFSSolid(ygSolid_t *s)
{
    if (!s || !s->mesh || s->mesh->type != Y3D_MESH_LIST || (s->mesh->triangleCount && !s->materialIndex)) {
        ylLogWrite(1, "ygToFSSolid: ?invalid file system object...\n");
        return nullptr;
    }
    const Y3DMESH *mesh = s->mesh;
    // Every count is a u16 of the file, uvs three per face.
    if (mesh->vertexCount > 65535 || mesh->triangleCount * 3 > 65535) {
        // For faces the limit is 21845, since 21845 * 3 is exactly 65535.
        ylLogWrite(1, "s_ToFSSolid: ?cannot create elements of solid object...\n");
        return nullptr;
    }
    std::vector<ygObject_t *> slots;
    // This has to come before the faces are copied, as it may lower material indices that the copy
    // then reads.
    if (!s_MaterialSlots(s, &slots))
        return nullptr;
    ygFSSolid_t *fs = new (std::nothrow) ygFSSolid_t;
    if (!fs) {
        ylLogWrite(1, "s_ToFSSolid: ?cannot create a new file system solid object...\n");
        return nullptr;
    }
    for (ygObject_t *o : slots)
        fs->names.push_back(o->name);
    for (uint32_t i = 0; i < mesh->vertexCount; i++)
        fs->vertices.insert(fs->vertices.end(), mesh->vertices[i].pos, mesh->vertices[i].pos + 3);
    for (uint32_t i = 0; i < mesh->triangleCount; i++) {
        const Y3DMESHTRI *tri = &mesh->triangles[i];
        ygFSFace_t face;
        for (int k = 0; k < 3; k++) {
            face.vertex[k] = (uint16_t)s_FindVertexIndex(mesh->vertices, mesh->vertexCount, tri->v[k]);
            // Uvs are not shared between corners: each gets its own entry, pushed in the same
            // order as it is numbered. Corner 1 of face 2 has uv 7.
            face.uv[k] = (uint16_t)(3 * i + k);
            fs->uvs.push_back(tri->uv[k][0]);
            fs->uvs.push_back(tri->uv[k][1]);
        }
        // s_MaterialSlots has left each index between 0 and 255, so the narrower type loses
        // nothing.
        face.material = (uint16_t)s->materialIndex[i];
        fs->faces.push_back(face);
    }
    return fs;
}

// ---- writing ----

int ygWriteSolid(ygSolid_t *s, yfFile_t *f)
{
    if (!f) {
        ylLogWrite(1, "ygWriteSolid: ?invalid output file...\n");
        return 0;
    }
    ygFSSolid_t *fs = ygToFSSolid(s);
    if (!fs) {
        ylLogWrite(1, "ygWriteSolid: ?error converting to file system format...\n");
        // As in ygReadSolid, the file is closed on every way out once it is known not to be null.
        yfFileClose(f);
        return 0;
    }
    std::string out;
    // The casts lose nothing because ygToFSSolid turns down meshes whose counts do not fit a u16.
    ybAppendU16(out, (uint16_t)fs->faces.size());
    ybAppendU16(out, (uint16_t)(fs->vertices.size() / 3));
    ybAppendU16(out, (uint16_t)(fs->uvs.size() / 2));
    ybAppendU16(out, (uint16_t)fs->names.size());
    // Four u16 counts and 20 zero bytes make up the 28-byte header that ygReadSolid reads.
    out.append(20, '\0');
    int ok = ygDataFlush(f, out);
    if (!ok)
        ylLogWrite(1, "ygWriteSolid: ?error writing header...\n");
    out.clear();
    // The order must match s_ReadSolidBody: vertices, uvs, then the material for each face,
    // followed by all positions and all uvs.
    for (const ygFSFace_t &face : fs->faces)
        for (uint16_t v :
             {face.vertex[0], face.vertex[1], face.vertex[2], face.uv[0], face.uv[1], face.uv[2], face.material})
            ybAppendU16(out, v);
    ygDataAppendF32s(out, fs->vertices.data(), (int)fs->vertices.size());
    ygDataAppendF32s(out, fs->uvs.data(), (int)fs->uvs.size());
    if (ok && !(ok = ygDataFlush(f, out)))
        ylLogWrite(1, "ygWriteSolid: ?error writing data...\n");
    out.clear();
    for (const std::string &name : fs->names) {
        if (ok) {
            // The solid's file holds only names, so each material is written out as an object of
            // its own. Trouble with one is logged but leaves ok as it was, and its name still goes
            // into the block.
            ygObject_t *m = ygFindObject(name.c_str());
            if (!m)
                ylLogWrite(1, "ygWriteObject: ?cannot find the material \"%s\"...\n", name.c_str());
            else if (!ygWriteObject(m))
                ylLogWrite(1, "ygWriteSolid: ?error writing material \"%s\"...\n", name.c_str());
        }
        // The extra byte is the string's closing zero, which s_SplitNames needs to find the end of
        // each name.
        out.append(name.c_str(), name.size() + 1);
    }
    if (ok && !(ok = ygDataFlush(f, out)))
        ylLogWrite(1, "ygWriteSolid: ?error writing material names...\n");
    yfFileClose(f);
    ygFreeFSSolid(fs);
    return ok;
}

// ---- copying ----

int ygCopySolid(ygSolid_t *from, ygSolid_t *to)
{
    if (!from || !to || !from->mesh || !to->mesh || from->mesh->type != Y3D_MESH_LIST ||
        (from->mesh->triangleCount && !from->materialIndex)) {
        ylLogWrite(1, "ygCopySolid: ?invalid source or target solid...\n");
        return 0;
    }
    const Y3DMESH *src = from->mesh;
    // The target's old references go while its triangles still hold them, before the resize.
    // Source and target must be different solids, since the source's materials are read only after
    // this, and a later failure does not bring the old contents back.
    s_ReleaseFaces(to);
    if (!s_Resize(to, src->vertexCount, src->triangleCount)) {
        ylLogWrite(1, "ygCopySolid: ?invalid source or target solid...\n");
        return 0;
    }
    Y3DMESH *dst = to->mesh;
    for (uint32_t i = 0; i < src->vertexCount; i++)
        memcpy(dst->vertices[i].pos, src->vertices[i].pos, sizeof(float) * 3);
    for (uint32_t i = 0; i < src->triangleCount; i++) {
        const Y3DMESHTRI *a = &src->triangles[i];
        Y3DMESHTRI *b = &dst->triangles[i];
        for (int k = 0; k < 3; k++) {
            // A corner of the source points into the source's array, so it is turned into an index
            // and then into the same place in the target's array. Copying the pointer would tie
            // the new mesh to the old one's memory.
            int at = s_FindVertexIndex(src->vertices, src->vertexCount, a->v[k]);
            if (at == YG_SOLID_NO_VERTEX) {
                ylLogWrite(1, "ygCopySolid: ?invalid source or target solid...\n");
                return 0;
            }
            b->v[k] = &dst->vertices[at];
        }
        memcpy(b->uv, a->uv, sizeof b->uv);
        // The engine material is shared, not duplicated. The new face takes a reference of its
        // own, so either solid can be freed first; without an owner to hold, the material is not
        // set.
        if (s_HoldOwner(a->material))
            b->material = a->material;
        to->materialIndex[i] = from->materialIndex[i];
    }
    // Only positions were copied to the vertices, so the target's normals and bounds are computed
    // afresh.
    Y3D_MeshComputeNormals(dst);
    Y3D_MeshComputeBounds(dst);
    return 1;
}
