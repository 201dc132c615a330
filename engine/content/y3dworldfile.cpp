// World-file and light-map reader. Every field is decoded from little-endian bytes; counts are
// checked against the file's size before anything is allocated and every index against its
// array before it becomes a reference.
#include "engine/content/y3dworldfile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/y3dtexfile.h"
#include "runtime/ybyteorder.h"

// Reads up to size bytes; what the file lacks stays zero.
static std::vector<uint8_t> s_Block(YDIRFILE *f, size_t size)
{
    // Zero-filled first, so a short read leaves zeros that the callers decode as ordinary values.
    std::vector<uint8_t> b(size, 0);
    if (size)
        YDIR_FileRead(b.data(), 1, size, f);
    return b;
}

// One name line of at most 31 characters and its line end (a buffer of 33), cut at its line end,
// blanks as underscores.
static void s_Name(YDIRFILE *f, char *name)
{
    // The name starts empty and is emptied again when no line can be read, so the lookup that
    // follows gets a terminated string in either case.
    name[0] = 0;
    if (!YDIR_FileGets(name, 32, f))
        name[0] = 0;
    name[31] = 0;
    for (char *c = name; *c; c++) {
        if (*c == '\r' || *c == '\n') {
            *c = 0;
            break;
        }
        if (*c == ' ')
            *c = '_';
    }
}

static long s_FileSize(YDIRFILE *f)
{
    // Finds the size by seeking to the end, then puts the position back so the caller's next read
    // is unaffected. Gives -1 when the seek fails.
    long here = YDIR_FileTell(f);
    if (YDIR_FileSeek(f, 0, SEEK_END) != 0)
        return -1;
    long size = YDIR_FileTell(f);
    YDIR_FileSeek(f, here, SEEK_SET);
    return size;
}

void Y3D_WorldFaceMakeLightUV(Y3DWORLDFACE *face)
{
    if (!face || !face->v[0] || !face->v[1] || !face->v[2])
        return;
    // Projects the face along its largest normal axis, where it is seen least foreshortened: a
    // floor, with normal (0, 0, 1), takes u from x and v from y. On a tie x wins over y, and y
    // over z.
    float ax = std::fabs(face->normal[0]), ay = std::fabs(face->normal[1]), az = std::fabs(face->normal[2]);
    int iu, iv;
    if (ax >= ay && ax >= az) {
        iu = 1;
        iv = 2;
    } else if (ay >= az) {
        iu = 0;
        iv = 2;
    } else {
        iu = 0;
        iv = 1;
    }
    float minU = 0, minV = 0;
    for (int k = 0; k < 3; k++) {
        // One light map spans 384 world units.
        float u = face->v[k]->pos[iu] / 384.0f, v = face->v[k]->pos[iv] / 384.0f;
        face->lmuv[2 * k] = u;
        face->lmuv[2 * k + 1] = v;
        if (k == 0 || u < minU)
            minU = u;
        if (k == 0 || v < minV)
            minV = v;
    }
    // Takes off whole repeats, the same for all three vertices, so the mapping keeps its shape and
    // the smallest coordinate falls in 0..1. Positions 800 and 900 give 2.083 and 2.344, which
    // become 0.083 and 0.344.
    float su = std::floor(minU), sv = std::floor(minV);
    for (int k = 0; k < 3; k++) {
        face->lmuv[2 * k] -= su;
        face->lmuv[2 * k + 1] -= sv;
    }
}

// The maps of an "LMAP" file, each 256 x 256 packed from r, g, b with alpha 255. Only maps that
// the file holds whole are made. Returns 1 when the file opened.
static int s_ReadLightMaps(Y3DWORLD *w, YDIR *dir, const char *name, Y3DPIXELFORMAT *pf)
{
    std::string lname(name);
    if (lname.empty())
        return 0;
    // The companion file has the world's name with its last character replaced by L, so "town.abc"
    // looks for "town.abL".
    lname.back() = 'L';
    YDIRFILE *f = YDIR_FileOpen(dir, lname.c_str(), "rb");
    if (!f)
        return 0;
    uint8_t head[8] = {0};
    long size = s_FileSize(f);
    if (YDIR_FileRead(head, 1, 8, f) == 8 && std::memcmp(head, Y3D_LMAP_MAGIC, 4) == 0) {
        uint32_t count = ybGetU32(head + 4);
        // Maps that fit after the 8-byte head; the count in the file is held to this, so a wrong
        // count cannot cause a long run of allocations.
        uint32_t whole = size > 8 ? (uint32_t)((size - 8) / Y3D_LMAP_BYTES) : 0;
        if (count > whole)
            count = whole;
        std::vector<uint8_t> row(Y3D_LMAP_SIZE * 3);
        for (uint32_t m = 0; m < count; m++) {
            Y3DTEXTURE *t = Y3D_TextureCreate(pf, 0);
            // Stops instead of skipping: faces refer to maps by position in the list, and a gap
            // would shift the later ones.
            if (!t)
                break;
            void *pixels = nullptr;
            int pitch = 0;
            if (!Y3D_TextureSetSize(t, Y3D_LMAP_SIZE, Y3D_LMAP_SIZE, 1) || !Y3D_TextureLockWrite(t, 0, &pixels, &pitch)) {
                Y3D_TextureFree(t);
                break;
            }
            uint32_t bpp = t->pixelFormat.bytesPerPixel;
            for (int y = 0; y < Y3D_LMAP_SIZE; y++) {
                // A row that cannot be read whole becomes black.
                if (YDIR_FileRead(row.data(), 1, row.size(), f) != row.size())
                    std::memset(row.data(), 0, row.size());
                // Steps by the locked surface's pitch, which may be wider than the row's pixels.
                uint8_t *dst = (uint8_t *)pixels + (size_t)y * pitch;
                for (int x = 0; x < Y3D_LMAP_SIZE; x++) {
                    const uint8_t *s = &row[3 * x];
                    uint32_t px = Y3D_PixelPack(&t->pixelFormat.channels, s[0], s[1], s[2], 255);
                    // Writes the packed pixel low byte first, for as many bytes as the format has,
                    // up to four.
                    for (uint32_t b = 0; b < bpp && b < 4; b++)
                        dst[x * bpp + b] = (uint8_t)(px >> (8 * b));
                }
            }
            Y3D_TextureUnlock(t, 0);
            Y3D_ListAppend(w->lightMaps, nullptr, 0, t);
        }
    }
    YDIR_FileClose(f);
    return 1;
}

// The exact name is tried in both stages before DEFAULT is tried in either, with the world's own
// stage ahead of the shared one. The result may still be null.
static Y3DMATERIAL *s_FindMaterial(Y3DSTAGE *stage, Y3DSTAGE *shared, const char *name)
{
    Y3DMATERIAL *m = Y3D_StageFindMaterial(stage, name);
    if (!m)
        m = Y3D_StageFindMaterial(shared, name);
    if (!m)
        m = Y3D_StageFindMaterial(stage, "DEFAULT");
    if (!m)
        m = Y3D_StageFindMaterial(shared, "DEFAULT");
    return m;
}

static void *s_Nth(Y3DLIST *list, uint32_t i)
{
    // Indices from the file come through here, so one beyond the list gives null rather than a bad
    // access.
    if (!list || i >= (uint32_t)list->count)
        return nullptr;
    void *data = nullptr;
    Y3D_ListNth(list, nullptr, &data, (int)i);
    return data;
}

// Builds the world from the open file; false when the file breaks its own counts or indices.
static bool s_Read(Y3DWORLD *w, YDIRFILE *f, const uint32_t *c, long fileSize, YDIR *dir, const char *name,
                   Y3DSTAGE *stage, Y3DSTAGE *shared)
{
    // Sections are read strictly in file order, as each read starts where the last one ended. On
    // false the partly built world is left to the caller, which frees it.
    uint32_t nMat = c[0], nVert = c[1], nFace = c[2], nNode = c[3], nRec = c[4], nSpr = c[5], nObj = c[6],
             nInst = c[7];
    // The fixed-size sections must fit in what follows the header; each name line takes at least
    // one byte. A tree needs its root.
    uint64_t need = (uint64_t)nVert * 12 + (uint64_t)nFace * Y3D_WORLD_FACESIZE + (uint64_t)nNode * Y3D_WORLD_NODESIZE +
                    (uint64_t)nRec * Y3D_WORLD_RECORDSIZE + (uint64_t)nSpr * Y3D_WORLD_SPRITESIZE +
                    (uint64_t)nInst * Y3D_WORLD_INSTANCESIZE + nMat + nObj;
    // The sum is made in 64 bits, so large counts cannot wrap it. The caller has already read a
    // full header, so the subtraction does not go below zero.
    if (nNode == 0 || fileSize < 0 || need > (uint64_t)fileSize - Y3D_WORLD_HEADERSIZE)
        return false;

    // Light maps: from the companion file, or one map from "lmap.mip" under the program folder
    // with coordinates generated per face.
    bool haveMapFile = false, generated = false;
    // A companion file that opens but holds no usable maps still counts as found: the single-map
    // fallback is not tried, and its faces get a null light map.
    if (shared && shared->rgb) {
        if (s_ReadLightMaps(w, dir, name, shared->rgb))
            haveMapFile = true;
        else {
            Y3DTEXTURE *t = Y3D_TextureCreate(shared->rgb, 0);
            if (t && Y3D_TextureLoad(t, nullptr, "lmap.mip") == Y3D_OK)
                Y3D_ListAppend(w->lightMaps, nullptr, 0, t);
            else if (t)
                Y3D_TextureFree(t);
            generated = true;
        }
    }

    char text[33];
    for (uint32_t i = 0; i < nMat; i++) {
        s_Name(f, text);
        // A material that was not found is appended as null, so the indices in faces and sprites
        // keep matching the file's order.
        Y3D_ListAppend(w->materials, nullptr, 0, s_FindMaterial(stage, shared, text));
    }

    // At least one element is asked for, because calloc of zero may return null and would look
    // like a lack of memory.
    w->vertices = (Y3DWORLDVERTEX *)std::calloc(nVert ? nVert : 1, sizeof(Y3DWORLDVERTEX));
    w->faces = (Y3DWORLDFACE *)std::calloc(nFace ? nFace : 1, sizeof(Y3DWORLDFACE));
    Y3DWORLDNODE *nodes = (Y3DWORLDNODE *)std::calloc(nNode, sizeof(Y3DWORLDNODE));
    if (!w->vertices || !w->faces || !nodes) {
        // The node array is not yet attached to the world, so it is freed here; vertices and faces
        // already belong to the world.
        std::free(nodes);
        return false;
    }
    // Replaces the root made by Y3D_WorldCreate. This must come before any sprite or instance is
    // added, since linked members point into the node array.
    std::free(w->nodes);
    w->nodes = nodes;
    w->vertexCount = nVert;
    w->faceCount = nFace;
    w->nodeCount = nNode;

    std::vector<uint8_t> b = s_Block(f, (size_t)nVert * 12);
    for (uint32_t i = 0; i < nVert; i++)
        ybGetF32s(&b[i * 12], w->vertices[i].pos, 3);

    Y3DMATERIAL *firstMat = (Y3DMATERIAL *)s_Nth(w->materials, 0);
    b = s_Block(f, (size_t)nFace * Y3D_WORLD_FACESIZE);
    for (uint32_t i = 0; i < nFace; i++) {
        const uint8_t *p = &b[(size_t)i * Y3D_WORLD_FACESIZE];
        Y3DWORLDFACE *face = &w->faces[i];
        ybGetF32s(p, face->boxMin, 3);
        ybGetF32s(p + 12, face->boxMax, 3);
        for (int k = 0; k < 3; k++) {
            // A bad vertex index rejects the file, because drawing follows these pointers without
            // a check.
            uint32_t vi = ybGetU32(p + 24 + 4 * k);
            if (vi >= nVert)
                return false;
            face->v[k] = &w->vertices[vi];
        }
        ybGetF32s(p + 36, face->uv, 6);
        ybGetF32s(p + 60, face->lmuv, 6);
        ybGetF32s(p + 84, face->colour, 9);
        ybGetF32s(p + 120, face->normals, 9);
        ybGetF32s(p + 156, face->normal, 3);
        face->d = ybGetF32(p + 168);
        face->facing = ybGetF32(p + 172);
        uint32_t mi = ybGetU32(p + 176);
        // An index outside the list falls back to the first material instead of failing the load;
        // this may be null, and such a face is not drawn.
        face->material = mi < (uint32_t)w->materials->count ? (Y3DMATERIAL *)s_Nth(w->materials, mi) : firstMat;
        // With a companion file the stored light-map coordinates are kept and the face's own index
        // picks the map. With the fallback all faces share map 0, and coordinates are made from
        // their positions.
        if (haveMapFile)
            face->lightMap = (Y3DTEXTURE *)s_Nth(w->lightMaps, ybGetU32(p + 180));
        else if (generated) {
            face->lightMap = (Y3DTEXTURE *)s_Nth(w->lightMaps, 0);
            Y3D_WorldFaceMakeLightUV(face);
        }
    }

    b = s_Block(f, (size_t)nNode * Y3D_WORLD_NODESIZE);
    // Marks nodes that already have a parent, and holds each node's distance from the top of its
    // branch.
    std::vector<uint8_t> used(nNode, 0);
    std::vector<uint32_t> depth(nNode, 0);
    for (uint32_t i = 0; i < nNode; i++) {
        const uint8_t *p = &b[(size_t)i * Y3D_WORLD_NODESIZE];
        Y3DWORLDNODE *n = &nodes[i];
        n->link.kind = (int32_t)ybGetU32(p);
        n->split = ybGetF32(p + 8);
        uint32_t fi = ybGetU32(p + 12), bi = ybGetU32(p + 16), ai = ybGetU32(p + 20);
        if (fi != Y3D_WORLD_NONE) {
            if (fi >= nFace)
                return false;
            n->face = &w->faces[fi];
        }
        for (uint32_t ci : {bi, ai}) {
            if (ci == Y3D_WORLD_NONE)
                continue;
            // A child must come after its parent and have no other parent, so the links cannot
            // form a loop or share a branch, and node 0 is nobody's child. A node naming one child
            // twice fails too, as the first use marks it. As parents come first, depth[i] is final
            // here, and its limit bounds the recursion of the tree walks.
            if (ci >= nNode || ci <= i || used[ci] || depth[i] >= Y3D_WORLD_MAXDEPTH)
                return false;
            used[ci] = 1;
            depth[ci] = depth[i] + 1;
        }
        n->below = bi == Y3D_WORLD_NONE ? nullptr : &nodes[bi];
        n->above = ai == Y3D_WORLD_NONE ? nullptr : &nodes[ai];
        ybGetF32s(p + 24, n->boxMin, 3);
        ybGetF32s(p + 36, n->boxMax, 3);
    }

    for (uint32_t i = 0; i < nRec; i++) {
        // Zeroed so that a short read leaves the rest of the block defined; the world's list owns
        // it from the append on.
        void *rec = std::calloc(1, Y3D_WORLD_RECORDSIZE);
        if (!rec)
            return false;
        YDIR_FileRead(rec, 1, Y3D_WORLD_RECORDSIZE, f);
        Y3D_ListAppend(w->records, nullptr, 0, rec);
    }

    b = s_Block(f, (size_t)nSpr * Y3D_WORLD_SPRITESIZE);
    for (uint32_t i = 0; i < nSpr; i++) {
        const uint8_t *p = &b[(size_t)i * Y3D_WORLD_SPRITESIZE];
        // The sprite uses only the texture of its material; an index out of range or a missing
        // material leaves it without one.
        Y3DMATERIAL *m = (Y3DMATERIAL *)s_Nth(w->materials, ybGetU32(p + 24));
        Y3D_WorldAddSprite(w, 0, ybGetU32(p), ybGetF32(p + 4), ybGetF32(p + 8), ybGetF32(p + 12), ybGetF32(p + 16), ybGetF32(p + 20),
                           m ? m->texture : nullptr);
    }

    std::vector<Y3DOBJECT *> objects(nObj, nullptr);
    for (uint32_t i = 0; i < nObj; i++) {
        s_Name(f, text);
        // The world's own stage comes first, then the shared one. A name found in neither keeps
        // its null entry, so later indices still match.
        objects[i] = Y3D_StageFindObject(stage, text);
        if (!objects[i])
            objects[i] = Y3D_StageFindObject(shared, text);
    }

    b = s_Block(f, (size_t)nInst * Y3D_WORLD_INSTANCESIZE);
    for (uint32_t i = 0; i < nInst; i++) {
        const uint8_t *p = &b[(size_t)i * Y3D_WORLD_INSTANCESIZE];
        uint32_t oi = ybGetU32(p + 16);
        // An instance whose object is missing is left out, and the rest of the world still loads.
        if (oi >= nObj || !objects[oi])
            continue;
        float pos[3];
        ybGetF32s(p, pos, 3);
        // The file gives a position and a heading only; pitch, flags and user value start at 0.
        // Adding an instance inserts it into the tree, so the nodes must be complete by now.
        Y3D_WorldAddInstance(w, 0, 0, objects[oi], pos, (int32_t)ybGetU32(p + 12), 0);
    }
    return true;
}

// Gives a world the caller must release with Y3D_WorldFree, or null when the file cannot be
// opened, its header does not match, or its contents break their own counts. One of the two stages
// may be null, but not both.
Y3DWORLD *Y3D_WorldRead(YDIR *dir, const char *name, Y3DSTAGE *stage, Y3DSTAGE *shared)
{
    if ((!stage && !shared) || !name)
        return nullptr;
    YDIRFILE *f = YDIR_FileOpen(dir, name, "rb");
    if (!f)
        return nullptr;
    uint8_t head[Y3D_WORLD_HEADERSIZE];
    long fileSize = s_FileSize(f);
    if (YDIR_FileRead(head, 1, sizeof head, f) != sizeof head || std::memcmp(head, Y3D_WORLD_MAGIC, 4) != 0 ||
        ybGetU32(head + 4) != Y3D_WORLD_VERSION) {
        YDIR_FileClose(f);
        return nullptr;
    }
    uint32_t counts[8];
    // The eight counts start at byte 12, after the magic, the version and a field that is not
    // read.
    for (int i = 0; i < 8; i++)
        counts[i] = ybGetU32(head + 12 + 4 * i);
    Y3DWORLD *w = Y3D_WorldCreate();
    if (w && !s_Read(w, f, counts, fileSize, dir, name, stage, shared)) {
        Y3D_WorldFree(w);
        w = nullptr;
    }
    YDIR_FileClose(f);
    // Vertex stamps are 0 from calloc and a draw raises the frame before using it, so the first
    // draw has stamp 1 and transforms every vertex it meets.
    if (w)
        w->frame = 0;
    return w;
}
