// Model file readers: compiled models with light maps, material slots, nodes and sprites; binary
// and text key-frame files; material name lists. All fields little-endian, read field by field.
#include "engine/y3dmodelfile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "engine/y3dmodelrender.h"
#include "engine/y3dtexfile.h"
#include "runtime/ybyteorder.h"

static char s_suffix[32];

void Y3D_ModelSetMaterialSuffix(const char *suffix)
{
    s_suffix[0] = 0;
    if (suffix)
        snprintf(s_suffix, sizeof s_suffix, "%s", suffix);
}

// Bytes from the current position to the end of the file.
static long s_Remaining(YDIRFILE *f)
{
    long pos = YDIR_FileTell(f);
    if (pos < 0 || YDIR_FileSeek(f, 0, SEEK_END) != 0)
        return 0;
    long end = YDIR_FileTell(f);
    YDIR_FileSeek(f, pos, SEEK_SET);
    return end > pos ? end - pos : 0;
}

static bool s_Read(YDIRFILE *f, void *buffer, size_t n)
{
    return YDIR_FileRead(buffer, 1, n, f) == n;
}

// The header check shared by the model reader and the name lister.
static bool s_ReadHeader(YDIRFILE *f, uint32_t *flags)
{
    uint8_t h[12];
    if (!s_Read(f, h, sizeof h) || std::memcmp(h, "Y3CF", 4) != 0 || ybGetU32(h + 4) != Y3D_MODEL_VERSION)
        return false;
    *flags = ybGetU32(h + 8);
    return true;
}

// Cuts the line at every carriage return and line feed.
static void s_CutLine(char *line)
{
    for (char *p = line; *p; p++)
        if (*p == '\r' || *p == '\n') {
            *p = 0;
            break;
        }
}

// The slot-count line: a decimal count that the file can hold (each slot is at least one byte).
static bool s_ReadSlotCount(YDIRFILE *f, int *count)
{
    char line[80];
    if (!YDIR_FileGets(line, sizeof line - 1, f))
        return false;
    char *end = nullptr;
    long n = std::strtol(line, &end, 10);
    if (end == line || n < 0 || n > s_Remaining(f))
        return false;
    *count = (int)n;
    return true;
}

// One slot line as it is matched (a buffer of 33: 31 characters and the line end come whole): cut
// at the line end, spaces made '_'. Empty slots keep "[NULL]". False at the end.
static bool s_ReadSlotLine(YDIRFILE *f, char *line)
{
    if (!YDIR_FileGets(line, 32, f) || !line[0])
        return false;
    s_CutLine(line);
    if (std::strncmp(line, "[NULL]", 6) != 0)
        for (char *p = line; *p; p++)
            if (*p == ' ')
                *p = '_';
    return true;
}

static Y3DMATERIAL *s_FindMaterial(Y3DSTAGE *stage, Y3DSTAGE *shared, const char *name)
{
    Y3DMATERIAL *m = Y3D_StageFindMaterial(stage, name);
    return m ? m : Y3D_StageFindMaterial(shared, name);
}

// light000.ppm, light001.ppm, ... up to the first that is missing or does not load; each is loaded
// from the directory it was found in.
static void s_ReadLightMaps(Y3DGEOM *model, YDIR *dir, Y3DSTAGE *stage)
{
    if (!stage || !stage->rgb)
        return;
    for (int i = 0; i < 1000; i++) {
        char name[16];
        snprintf(name, sizeof name, "light%03d.ppm", i);
        YDIRFILE *probe = YDIR_FileOpen(dir, name, "rb");
        if (!probe)
            return;
        YDIR_FileClose(probe);
        Y3DTEXTURE *t = Y3D_TextureCreate(stage->rgb, 1);
        if (!t)
            return;
        if (Y3D_TextureLoad(t, dir, name) != 0 || !Y3D_ListAppend(model->lightMaps, name, i + 1, t)) {
            Y3D_TextureFree(t);
            return;
        }
    }
}

static Y3DMATERIAL *s_Slot(const std::vector<Y3DMATERIAL *> &slots, uint32_t index, Y3DMATERIAL *fallback)
{
    return index < slots.size() ? slots[index] : fallback;
}

// Sprite record after its kind byte.
static bool s_ReadSprite(YDIRFILE *f, Y3DGEOM *model, const std::vector<Y3DMATERIAL *> &slots, Y3DMATERIAL *def)
{
    uint8_t r[32];
    if (!s_Read(f, r, sizeof r))
        return false;
    Y3DMATERIAL *m = s_Slot(slots, ybGetU32(r + 28), def);
    return Y3D_ModelAddSprite(model, 0, ybGetU32(r), ybGetF32(r + 4), ybGetF32(r + 8), ybGetF32(r + 12),
                              ybGetF32(r + 16), ybGetF32(r + 20), m ? m->texture : nullptr) != nullptr;
}

enum { NODE_DONE, NODE_OK, NODE_BAD };

// Node record after its kind byte. A head cut short by the end of the file ends the items; a node
// whose counts, indices or body do not fit the file makes the whole file bad.
static int s_ReadNode(YDIRFILE *f, Y3DGEOM *model, const std::vector<Y3DMATERIAL *> &slots, Y3DMATERIAL *def)
{
    uint8_t h[56];
    if (!s_Read(f, h, sizeof h))
        return NODE_DONE;
    long left = s_Remaining(f);
    if (left == 0)
        return NODE_DONE;
    uint64_t v = ybGetU32(h + 44), nf = ybGetU32(h + 48);
    if (32 + 96 + v * 12 + nf * 76 > (uint64_t)left)
        return NODE_BAD;
    Y3DGEOMNODE *n = Y3D_ModelNodeCreate((uint32_t)v, (uint32_t)nf);
    if (!n)
        return NODE_BAD;
    ybGetF32s(h, n->boxMin, 3);
    ybGetF32s(h + 12, n->boxMax, 3);
    ybGetF32s(h + 24, n->centre, 3);
    n->radius = ybGetF32(h + 36);
    n->radius2 = ybGetF32(h + 40);

    uint8_t names[32], mats[96];
    if (!s_Read(f, names, sizeof names) || !s_Read(f, mats, sizeof mats)) {
        Y3D_ModelNodeFree(n);
        return NODE_BAD;
    }
    std::memcpy(n->name, names, Y3D_NODE_NAMELEN);
    n->name[Y3D_NODE_NAMELEN - 1] = 0;
    char parentName[Y3D_NODE_NAMELEN];
    std::memcpy(parentName, names + 16, sizeof parentName);
    parentName[Y3D_NODE_NAMELEN - 1] = 0;
    ybGetF32s(mats, n->file1, 12);
    ybGetF32s(mats + 48, n->file2, 12);

    // The parent is searched among the nodes before this one, so no node is its own parent and
    // the hierarchy has no cycles.
    const char *pn = parentName[0] == '*' ? parentName + 1 : parentName;
    Y3DGEOMNODE *parent = *pn ? Y3D_ModelFindNode(model, pn) : nullptr;
    int depth = 1;
    for (Y3DGEOMNODE *p = parent; p && depth <= Y3D_MODEL_MAXDEPTH; p = p->parent)
        depth++;
    if (depth > Y3D_MODEL_MAXDEPTH || !Y3D_ListAppend(model->nodes, nullptr, 0, n)) {
        Y3D_ModelNodeFree(n);
        return NODE_BAD;
    }
    n->parent = parent;
    if (!Y3D_ListAppend(parent ? parent->children : model->roots, nullptr, 0, n))
        return NODE_BAD;

    for (uint32_t i = 0; i < n->vertexCount; i++) {
        uint8_t r[12];
        if (!s_Read(f, r, sizeof r))
            return NODE_BAD;
        ybGetF32s(r, n->vertices[i].pos, 3);
    }
    for (uint32_t i = 0; i < n->faceCount; i++) {
        uint8_t r[76];
        if (!s_Read(f, r, sizeof r))
            return NODE_BAD;
        Y3DGEOMFACE *face = &n->faces[i];
        for (int k = 0; k < 3; k++) {
            uint32_t idx = ybGetU32(r + 4 * k);
            if (idx >= n->vertexCount)
                return NODE_BAD;
            face->corner[k] = &n->vertices[idx];
        }
        const float *a = face->corner[0]->pos, *b = face->corner[1]->pos, *c = face->corner[2]->pos;
        for (int k = 0; k < 3; k++) {
            face->boxMin[k] = face->boxMax[k] = a[k];
            for (const float *p : {b, c}) {
                if (p[k] < face->boxMin[k])
                    face->boxMin[k] = p[k];
                if (p[k] > face->boxMax[k])
                    face->boxMax[k] = p[k];
            }
        }
        ybGetF32s(r + 12, face->uv, 6);
        ybGetF32s(r + 36, face->normals, 9);
        double e1[3] = {(double)b[0] - a[0], (double)b[1] - a[1], (double)b[2] - a[2]};
        double e2[3] = {(double)c[0] - a[0], (double)c[1] - a[1], (double)c[2] - a[2]};
        double nx = e1[1] * e2[2] - e1[2] * e2[1];
        double ny = e1[2] * e2[0] - e1[0] * e2[2];
        double nz = e1[0] * e2[1] - e1[1] * e2[0];
        double len = std::sqrt(nx * nx + ny * ny + nz * nz);
        // A degenerate face keeps a zero normal rather than a division by zero.
        if (len > 0) {
            face->normal[0] = (float)(nx / len);
            face->normal[1] = (float)(ny / len);
            face->normal[2] = (float)(nz / len);
        }
        face->facing = face->normal[0] * a[0] + face->normal[1] * a[1] + face->normal[2] * a[2];
        face->d = -face->facing;
        face->material = s_Slot(slots, ybGetU32(r + 72), def);
    }
    return NODE_OK;
}

// The key-frame file's name: the model file's name with its last character replaced.
static Y3DKEYFRAMES *s_ReadCompanionKeyFrames(YDIR *dir, const char *name)
{
    size_t len = std::strlen(name);
    if (len == 0)
        return nullptr;
    std::vector<char> kf(name, name + len + 1);
    kf[len - 1] = 'B';
    Y3DKEYFRAMES *set = Y3D_KeyFramesRead(dir, kf.data());
    if (set)
        return set;
    kf[len - 1] = 'A';
    return Y3D_KeyFramesReadText(dir, kf.data());
}

Y3DGEOM *Y3D_ModelRead(YDIR *dir, const char *name, Y3DSTAGE *stage, Y3DSTAGE *sharedStage)
{
    YDIRFILE *f = YDIR_FileOpen(dir, name, "rb");
    if (!f)
        return nullptr;
    uint32_t flags = 0;
    Y3DGEOM *model = nullptr;
    bool ok = s_ReadHeader(f, &flags) && (model = Y3D_ModelCreate()) != nullptr;
    if (ok && (flags & Y3D_MODEL_FLAG_LIGHTMAPS))
        s_ReadLightMaps(model, dir, stage);

    // Records.
    uint8_t word[4];
    if (ok)
        ok = s_Read(f, word, 4) && (uint64_t)ybGetU32(word) * Y3D_MODEL_RECORDSIZE <= (uint64_t)s_Remaining(f);
    for (uint32_t i = 0, n = ok ? ybGetU32(word) : 0; ok && i < n; i++) {
        void *rec = malloc(Y3D_MODEL_RECORDSIZE);
        ok = rec && s_Read(f, rec, Y3D_MODEL_RECORDSIZE) && Y3D_ListAppend(model->records, nullptr, 0, rec);
        if (!ok)
            free(rec);
    }

    // Material slots.
    Y3DMATERIAL *def = s_FindMaterial(stage, sharedStage, "DEFAULT");
    std::vector<Y3DMATERIAL *> slots;
    int slotCount = 0;
    if (ok)
        ok = s_ReadSlotCount(f, &slotCount);
    for (int i = 0; ok && i < slotCount; i++) {
        char line[33], full[64];
        ok = s_ReadSlotLine(f, line);
        if (!ok)
            break;
        Y3DMATERIAL *m = def;
        if (std::strncmp(line, "[NULL]", 6) != 0) {
            snprintf(full, sizeof full, "%s%s", line, s_suffix);
            Y3DMATERIAL *found = s_FindMaterial(stage, sharedStage, full);
            if (found)
                m = found;
        }
        slots.push_back(m);
        ok = Y3D_ListAppend(model->materials, nullptr, 0, m) != nullptr;
    }

    // Items.
    while (ok && !YDIR_FileEof(f)) {
        uint8_t kind;
        if (!s_Read(f, &kind, 1))
            break;
        if (kind == 1) {
            ok = s_ReadSprite(f, model, slots, def);
            continue;
        }
        int r = s_ReadNode(f, model, slots, def);
        ok = r != NODE_BAD;
        if (r == NODE_DONE)
            break;
    }
    YDIR_FileClose(f);
    if (!ok) {
        Y3D_ModelFree(model);
        return nullptr;
    }

    Y3DKEYFRAMES *set = s_ReadCompanionKeyFrames(dir, name);
    if (set)
        Y3D_ModelAttachKeyFrames(model, set);
    return model;
}

// A key: hidden mark, the three matrix rows, bottom row (0, 0, 0, 1), inverse.
static Y3DGEOMKEY *s_NewKey(int visible, const float rows[12])
{
    Y3DGEOMKEY *k = (Y3DGEOMKEY *)calloc(1, sizeof *k);
    if (!k)
        return nullptr;
    k->hidden = visible == 0;
    std::memcpy(k->matrix, rows, 12 * sizeof(float));
    k->matrix[15] = 1.0f;
    ygMatrixInverse(k->matrix, k->inverse);
    return k;
}

// A new track of the set; null when memory runs out.
static Y3DLIST *s_AddTrack(Y3DKEYFRAMES *set, const char *name, uint32_t keys)
{
    Y3DLIST *track = Y3D_ListCreate();
    if (!track)
        return nullptr;
    if (!Y3D_ListAppend(set->tracks, name, (int32_t)keys, track)) {
        Y3D_ListFree(track);
        return nullptr;
    }
    if (keys > set->frameCount)
        set->frameCount = keys;
    return track;
}

Y3DKEYFRAMES *Y3D_KeyFramesRead(YDIR *dir, const char *name)
{
    YDIRFILE *f = YDIR_FileOpen(dir, name, "rb");
    if (!f)
        return nullptr;
    Y3DKEYFRAMES *set = Y3D_KeyFramesCreate();
    bool ok = set != nullptr;
    while (ok && !YDIR_FileEof(f)) {
        char trackName[32];
        size_t got = YDIR_FileRead(trackName, 1, sizeof trackName, f);
        if (got == 0)
            break;
        trackName[31] = 0;
        uint8_t word[4];
        ok = got == sizeof trackName && s_Read(f, word, 4);
        uint32_t count = ok ? ybGetU32(word) : 0;
        ok = ok && (uint64_t)count * 49 <= (uint64_t)s_Remaining(f);
        Y3DLIST *track = ok ? s_AddTrack(set, trackName, count) : nullptr;
        ok = track != nullptr;
        for (uint32_t i = 0; ok && i < count; i++) {
            uint8_t r[49];
            float rows[12];
            ok = s_Read(f, r, sizeof r);
            if (!ok)
                break;
            ybGetF32s(r + 1, rows, 12);
            Y3DGEOMKEY *k = s_NewKey(r[0], rows);
            ok = k && Y3D_ListAppend(track, nullptr, 0, k);
            if (!ok)
                free(k);
        }
    }
    YDIR_FileClose(f);
    if (!ok) {
        Y3D_KeyFramesFree(set);
        return nullptr;
    }
    return set;
}

// One numeric line of the text form.
static bool s_TextLine(YDIRFILE *f, char *line)
{
    return YDIR_FileGets(line, 79, f) != nullptr;
}

Y3DKEYFRAMES *Y3D_KeyFramesReadText(YDIR *dir, const char *name)
{
    YDIRFILE *f = YDIR_FileOpen(dir, name, "rb");
    if (!f)
        return nullptr;
    Y3DKEYFRAMES *set = Y3D_KeyFramesCreate();
    bool ok = set != nullptr;
    while (ok && !YDIR_FileEof(f)) {
        char trackName[32];
        if (!YDIR_FileGets(trackName, 31, f))
            break;
        size_t len = std::strlen(trackName);
        while (len && (trackName[len - 1] == '\n' || trackName[len - 1] == '\r'))
            trackName[--len] = 0;
        if (YDIR_FileEof(f))
            break;
        if (len == 0)   // blank lines between tracks
            continue;
        char line[80];
        char *end = nullptr;
        long count = 0;
        ok = s_TextLine(f, line);
        if (ok) {
            count = std::strtol(line, &end, 10);
            // Every key takes at least five lines.
            ok = end != line && count >= 0 && count <= s_Remaining(f) / 5 + 1;
        }
        Y3DLIST *track = ok ? s_AddTrack(set, trackName, (uint32_t)count) : nullptr;
        ok = track != nullptr;
        for (long i = 0; ok && i < count; i++) {
            int visible = 0;
            float m[16] = {0};
            ok = s_TextLine(f, line) && sscanf(line, "%d", &visible) == 1;
            // Lines one to three are the columns of the 3x3 part, the fourth the translation.
            for (int c = 0; ok && c < 4; c++)
                ok = s_TextLine(f, line) && sscanf(line, "%f %f %f", &m[c], &m[4 + c], &m[8 + c]) == 3;
            if (!ok)
                break;
            Y3DGEOMKEY *k = s_NewKey(visible, m);
            ok = k && Y3D_ListAppend(track, nullptr, 0, k);
            if (!ok)
                free(k);
        }
    }
    YDIR_FileClose(f);
    if (!ok) {
        Y3D_KeyFramesFree(set);
        return nullptr;
    }
    return set;
}

Y3DLIST *Y3D_ModelReadMaterialNames(YDIR *dir, const char *name)
{
    YDIRFILE *f = YDIR_FileOpen(dir, name, "rb");
    if (!f)
        return nullptr;
    uint32_t flags = 0;
    uint8_t word[4];
    int count = 0;
    bool ok = s_ReadHeader(f, &flags) && s_Read(f, word, 4);
    if (ok) {
        uint64_t skip = (uint64_t)ybGetU32(word) * Y3D_MODEL_RECORDSIZE;
        ok = skip <= (uint64_t)s_Remaining(f) && YDIR_FileSeek(f, (long)skip, SEEK_CUR) == 0 &&
             s_ReadSlotCount(f, &count);
    }
    Y3DLIST *list = ok ? Y3D_ListCreate() : nullptr;
    ok = list != nullptr;
    for (int i = 0; ok && i < count; i++) {
        char line[33];
        ok = s_ReadSlotLine(f, line);
        if (ok && std::strncmp(line, "[NULL]", 6) != 0)
            ok = Y3D_ListAppend(list, line, 0, nullptr) != nullptr;
    }
    YDIR_FileClose(f);
    if (!ok) {
        Y3D_ListFree(list);
        return nullptr;
    }
    return list;
}
