// ASCII triangle-mesh reader and the build of a BSP tree from a triangle-list mesh.
#include "engine/y3dmeshimport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/ylog.h"

// ---- ASCII reader ----

#define S_LINE 200   // lines read in pieces of at most 200 bytes; buffers hold S_LINE + 1

// Reads one line into a buffer of S_LINE + 1; the rest of a longer line is skipped so that it
// cannot pass for a line of its own. Null at the end.
static char *s_ReadLine(char *buf, YDIRFILE *f)
{
    // An empty string also counts as the end, which keeps the look at buf[n - 1] inside the
    // buffer.
    if (!YDIR_FileGets(buf, S_LINE, f) || !buf[0])
        return nullptr;
    size_t n = strlen(buf);
    // Without a newline the line is either longer than the buffer or the last of the file; the
    // loop drops the remainder in pieces and stops at the newline or the end.
    if (buf[n - 1] != '\n') {
        char rest[S_LINE + 1];
        while (!YDIR_FileEof(f) && YDIR_FileGets(rest, S_LINE, f) && rest[0]) {
            size_t k = strlen(rest);
            if (rest[k - 1] == '\n')
                break;
        }
    }
    return buf;
}

// The number after the first occurrence of key; false when the key or the number is missing.
static bool s_IntAfter(const char *line, const char *key, int *out)
{
    // The first occurrence counts. On a face line A:, B: and C: must therefore stand before AB:,
    // BC: and CA:, which contain the same letters.
    const char *p = strstr(line, key);
    return p && sscanf(p + strlen(key), "%d", out) == 1;
}

static void s_FloatAfter(const char *line, const char *key, float *out)
{
    // A missing key or number leaves *out as it was.
    const char *p = strstr(line, key);
    if (p)
        sscanf(p + strlen(key), "%f", out);
}

static Y3DMESH *s_Refuse(Y3DMESH *mesh, YDIRFILE *f, const char *name, const char *why)
{
    // The shared way out for damaged input: it releases the mesh and closes the file, so the
    // caller must return at once and touch neither. mesh may be null when none has been created
    // yet.
    ylLogWrite(YL_ERROR, "Y3D_MeshReadASCII: \"%s\" refused: %s\n", name, why);
    Y3D_MeshFree(mesh);
    YDIR_FileClose(f);
    return nullptr;
}

Y3DMESH *Y3D_MeshReadASCII(Y3DMATERIAL *material, YDIR *dir, const char *name)
{
    YDIRFILE *f = YDIR_FileOpen(dir, name, "r");
    if (!f)
        return nullptr;
    // Every declared vertex and face needs a line of its own, so counts beyond the file's size
    // are damage and must not size an allocation.
    long size = -1;
    // If the seek fails, size stays -1 and the check of the counts against it is skipped.
    if (YDIR_FileSeek(f, 0, 2) == 0)
        size = YDIR_FileTell(f);
    // Reading has to start over from the beginning after the size was taken.
    YDIR_FileSeek(f, 0, 0);

    Y3DMESH *mesh = nullptr;
    uint32_t vertexCursor = 0, faceCursor = 0;
    float uv[6] = {0, 0, 0, 0, 0, 0};
    char line[S_LINE + 1];
    while (s_ReadLine(line, f)) {
        if (strncmp(line, "Tri-mesh", 8) == 0) {
            int nv, nf;
            // The first line with both counts creates the mesh; later ones are passed over, since
            // replacing the mesh would leave the cursors out of step.
            if (mesh || !s_IntAfter(line, "Vertices: ", &nv) || !s_IntAfter(line, "Faces: ", &nf))
                continue;
            if (nv < 0 || nf < 0)
                return s_Refuse(nullptr, f, name, "negative vertex or face count");
            // Added as long long because two large int counts could overflow. A file of 1000 bytes
            // that declares 2000 vertices is refused here.
            if (size >= 0 && (long long)nv + nf > size)
                return s_Refuse(nullptr, f, name, "counts larger than the file");
            mesh = Y3D_MeshCreate((uint32_t)nv, (uint32_t)nf);
        } else if (strncmp(line, "Vertex ", 7) == 0 && strstr(line, "X: ")) {
            // The test for "X: " keeps out lines that merely begin with the word Vertex. Vertices
            // are numbered by their order in the file, not by the number printed, and those beyond
            // the declared count are ignored.
            if (!mesh || vertexCursor >= mesh->vertexCount)
                continue;
            float *p = mesh->vertices[vertexCursor++].pos;
            s_FloatAfter(line, "X: ", &p[0]);
            s_FloatAfter(line, "Y: ", &p[1]);
            s_FloatAfter(line, "Z: ", &p[2]);
        } else if (strncmp(line, "UV ", 3) == 0) {
            // Numbers missing from the line become 0 instead of keeping those of the previous UV
            // line. The six values then apply to the faces that follow until another UV line
            // comes.
            float t[6] = {0, 0, 0, 0, 0, 0};
            sscanf(line + 3, "%f %f %f %f %f %f", &t[0], &t[1], &t[2], &t[3], &t[4], &t[5]);
            memcpy(uv, t, sizeof uv);
        } else if (strncmp(line, "Face ", 5) == 0 && strstr(line, "AB:")) {
            if (!mesh || faceCursor >= mesh->triangleCount)
                continue;
            int c[3];
            if (!s_IntAfter(line, "A:", &c[0]) || !s_IntAfter(line, "B:", &c[1]) || !s_IntAfter(line, "C:", &c[2]))
                return s_Refuse(mesh, f, name, "face line without its corners");
            Y3DMESHTRI *tri = &mesh->triangles[faceCursor];
            for (int k = 0; k < 3; k++) {
                // Checked before the pointer is formed, so each stored corner lies within the
                // vertex array, as the BSP build expects.
                if (c[k] < 0 || (uint32_t)c[k] >= mesh->vertexCount)
                    return s_Refuse(mesh, f, name, "face corner outside the vertices");
                tri->v[k] = &mesh->vertices[c[k]];
                tri->uv[k][0] = uv[2 * k];
                tri->uv[k][1] = uv[2 * k + 1];
            }
            tri->material = material;
            // Reading ends with the last declared face, so all vertex lines must come before it;
            // otherwise the count check below refuses the mesh.
            if (++faceCursor == mesh->triangleCount)
                break;
        }
    }
    if (!mesh)
        return s_Refuse(nullptr, f, name, "no Tri-mesh line");
    if (vertexCursor < mesh->vertexCount || faceCursor < mesh->triangleCount)
        return s_Refuse(mesh, f, name, "fewer vertex or face lines than declared");
    YDIR_FileClose(f);
    // Only positions, corners and coordinates were read; these flags make later code compute
    // planes and bounds before relying on them.
    mesh->planesValid = 0;
    mesh->boundsValid = 0;
    return mesh;
}

// ---- BSP build ----

#define S_BAND 0.25f   // distance within which a corner counts as on a node's plane

static inline uintptr_t s_Index(const Y3DMESHVERTEX *v)
{
    // During a BSP build the corner pointers of a triangle hold vertex numbers instead of
    // addresses. Such a corner must go through s_Vertex and must not be dereferenced until
    // Y3D_BSPRelocate has turned it back.
    return (uintptr_t)v;
}

static inline Y3DMESHVERTEX *s_AsRef(uintptr_t index)
{
    return (Y3DMESHVERTEX *)index;
}

static Y3DMESHVERTEX *s_Vertex(const Y3DBSPCONTEXT *ctx, uintptr_t index)
{
    // The table is needed because the vertices live in separate blocks while the tree grows, some
    // in the mesh's array and some allocated singly.
    return ctx->lookup[index];
}

static uintptr_t s_AddVertex(Y3DBSPCONTEXT *ctx, Y3DMESHVERTEX *v, int32_t key)
{
    // The number is taken before the append, so it equals the vertex's position in the list; the
    // final copy depends on that.
    uint32_t n = (uint32_t)ctx->vertices->count;
    if (n == ctx->lookupCap) {
        // Grows from 64 entries by doubling. Only the table of pointers may move, so vertex
        // addresses obtained earlier remain usable.
        ctx->lookupCap = ctx->lookupCap ? ctx->lookupCap * 2 : 64;
        ctx->lookup = (Y3DMESHVERTEX **)realloc(ctx->lookup, ctx->lookupCap * sizeof(Y3DMESHVERTEX *));
    }
    ctx->lookup[n] = v;
    // The key records ownership: 1 for a vertex made by a split, which is freed after copying, 0
    // for one inside the mesh's array.
    Y3D_ListAppend(ctx->vertices, nullptr, key, v);
    return n;
}

static float s_Distance(const Y3DBSPCONTEXT *ctx, const Y3DMESHTRI *plane, uintptr_t index)
{
    const float *p = s_Vertex(ctx, index)->pos;
    // Positive on the side the normal points to. It is a true distance because the normal has unit
    // length, so it can be compared with S_BAND.
    return plane->normal[0] * p[0] + plane->normal[1] * p[1] + plane->normal[2] * p[2] + plane->offset;
}

void Y3D_BSPSplitTriangle(Y3DBSPCONTEXT *ctx, const Y3DMESHTRI *tri, const Y3DMESHTRI *plane, Y3DBSPPOLY *front,
                          Y3DBSPPOLY *back)
{
    front->count = back->count = 0;
    float d[3];
    for (int k = 0; k < 3; k++)
        d[k] = s_Distance(ctx, plane, s_Index(tri->v[k]));
    // A plane can cut a triangle into at most a triangle and a quadrilateral, so four places are
    // enough.
    auto put = [](Y3DBSPPOLY *poly, uintptr_t index, const float *uv) {
        if (poly->count >= 4)
            return;
        poly->index[poly->count] = index;
        poly->uv[poly->count][0] = uv[0];
        poly->uv[poly->count][1] = uv[1];
        poly->count++;
    };
    // Edges (c, a), (a, b), (b, c).
    for (int to = 0; to < 3; to++) {
        int from = (to + 2) % 3;
        // The cut is made at distance 0 exactly, not at the edge of the band; a corner on the
        // plane belongs to the front.
        bool fromFront = d[from] >= 0.0f, toFront = d[to] >= 0.0f;
        if (fromFront != toFront) {
            float df = d[from] < 0 ? -d[from] : d[from], dt = d[to] < 0 ? -d[to] : d[to];
            // The signs differ and one distance is strictly negative, so the sum is above zero.
            // Distances 1 and -3 give t = 0.25, a quarter of the way from the first corner.
            float t = df / (df + dt);
            const Y3DMESHVERTEX *a = s_Vertex(ctx, s_Index(tri->v[from]));
            const Y3DMESHVERTEX *b = s_Vertex(ctx, s_Index(tri->v[to]));
            Y3DMESHVERTEX *v = (Y3DMESHVERTEX *)calloc(1, sizeof(Y3DMESHVERTEX));
            for (int c = 0; c < 3; c++) {
                v->pos[c] = a->pos[c] + t * (b->pos[c] - a->pos[c]);
                v->normal[c] = a->normal[c] + t * (b->normal[c] - a->normal[c]);
            }
            Y3D_Vec3Normalize(v->normal);
            float uv[2];
            for (int c = 0; c < 2; c++)
                uv[c] = tri->uv[from][c] + t * (tri->uv[to][c] - tri->uv[from][c]);
            // Both halves refer to the same new vertex. A neighbour triangle that is cut on the
            // same edge makes its own, so the vertex count grows with each cut.
            uintptr_t index = s_AddVertex(ctx, v, 1);
            put(front, index, uv);
            put(back, index, uv);
        }
        // The cut point goes in before the end corner, which keeps the corner order of the
        // triangle in both halves. With a in front and b, c behind, the front gets cut, a, cut and
        // the back gets cut, cut, b, c.
        put(toFront ? front : back, s_Index(tri->v[to]), tri->uv[to]);
    }
    // Fewer than three corners make no area; a count of 0 tells the caller to insert nothing on
    // that side.
    if (front->count < 3)
        front->count = 0;
    if (back->count < 3)
        back->count = 0;
}

// Inserts the polygon as a fan of owned triangles that keep the plane and material of `from`.
static void s_InsertPolygon(Y3DBSPCONTEXT *ctx, Y3DMESHNODE **slot, const Y3DBSPPOLY *poly, const Y3DMESHTRI *from)
{
    // A quadrilateral gives the triangles (0, 1, 2) and (0, 2, 3); an empty polygon gives none.
    for (int k = 1; k + 1 < poly->count; k++) {
        Y3DMESHTRI *piece = Y3D_MeshAllocTriangle();
        *piece = *from;
        const int corner[3] = {0, k, k + 1};
        for (int c = 0; c < 3; c++) {
            piece->v[c] = s_AsRef(poly->index[corner[c]]);
            piece->uv[c][0] = poly->uv[corner[c]][0];
            piece->uv[c][1] = poly->uv[corner[c]][1];
        }
        // *slot is read afresh for each piece, because the piece before may have become the node
        // there. The insertion takes over the piece and frees it.
        Y3D_BSPInsert(ctx, slot, *slot, piece, 1);
    }
}

void Y3D_BSPInsert(Y3DBSPCONTEXT *ctx, Y3DMESHNODE **slot, Y3DMESHNODE *node, Y3DMESHTRI *tri, int owned)
{
    // node must be what *slot holds. The loop goes down one side at a time until it meets an empty
    // slot, where the triangle is hung.
    while (node) {
        bool anyFront = false, anyBack = false;
        for (int k = 0; k < 3; k++) {
            // A corner within the band votes for neither side, which avoids cutting slivers.
            // Distances 0.6, 0.1 and -0.2 go to the front whole, while 0.6, 0.1 and -0.5 cause a
            // split.
            float d = s_Distance(ctx, &node->tri, s_Index(tri->v[k]));
            if (d > S_BAND)
                anyFront = true;
            else if (d < -S_BAND)
                anyBack = true;
        }
        if (anyFront && anyBack) {
            Y3DBSPPOLY front, back;
            Y3D_BSPSplitTriangle(ctx, tri, &node->tri, &front, &back);
            s_InsertPolygon(ctx, &node->front, &front, tri);
            s_InsertPolygon(ctx, &node->back, &back, tri);
            // Released only after both halves are inserted, since the pieces copy their plane and
            // material from it.
            if (owned)
                Y3D_MeshFreeTriangle(tri);
            return;
        }
        if (anyFront)
            slot = &node->front;
        else if (anyBack)
            slot = &node->back;
        else {
            // All corners lie within the band, so position cannot decide: a triangle facing the
            // same way goes to the front, an opposite or perpendicular one to the back.
            const float *n = node->tri.normal, *m = tri->normal;
            slot = n[0] * m[0] + n[1] * m[1] + n[2] * m[2] > 0.0f ? &node->front : &node->back;
        }
        node = *slot;
    }
    Y3DMESHNODE *made = Y3D_MeshAllocNode();
    // The node holds a copy, which is why an owned triangle can be freed right after.
    made->tri = *tri;
    *slot = made;
    if (owned)
        Y3D_MeshFreeTriangle(tri);
}

void Y3D_BSPRelocate(Y3DMESHNODE *node, Y3DMESHVERTEX *array)
{
    while (node) {
        // Turns a number back into an address, so it must run exactly once per node, after the
        // final array exists.
        for (int k = 0; k < 3; k++)
            node->tri.v[k] = &array[s_Index(node->tri.v[k])];
        Y3D_BSPRelocate(node->front, array);
        node = node->back;
    }
}

void Y3D_MeshBuildBSP(Y3DMESH *mesh)
{
    if (!mesh || mesh->type != Y3D_MESH_LIST || !mesh->vertices || !mesh->triangles)
        return;
    // Has to happen while the corners are still real pointers; the planes then decide each side
    // test of the build.
    if (!mesh->planesValid)
        Y3D_MeshComputeNormals(mesh);
    // The bounds stay right afterwards, because split vertices lie on existing edges and cannot
    // reach beyond them.
    if (!mesh->boundsValid)
        Y3D_MeshComputeBounds(mesh);

    Y3DBSPCONTEXT ctx = {};
    ctx.mesh = mesh;
    ctx.vertices = Y3D_ListCreate();
    // Added first and in order, so number i stands for vertex i of the mesh and split vertices get
    // the numbers after them.
    for (uint32_t i = 0; i < mesh->vertexCount; i++)
        s_AddVertex(&ctx, &mesh->vertices[i], 0);

    // The first triangle placed becomes the root, so the order of the list shapes the tree and
    // decides which triangles are cut.
    for (uint32_t t = 0; t < mesh->triangleCount; t++) {
        Y3DMESHTRI *tri = &mesh->triangles[t];
        bool inside = true;
        for (int k = 0; k < 3; k++)
            inside = inside && tri->v[k] >= mesh->vertices && tri->v[k] < mesh->vertices + mesh->vertexCount;
        if (!inside)
            continue;   // a corner that is not one of the mesh's vertices cannot be placed
        // The corners are overwritten in place, the fifth vertex becoming 4; the triangle array is
        // freed at the end, so nothing has to be restored.
        for (int k = 0; k < 3; k++)
            tri->v[k] = s_AsRef((uintptr_t)(tri->v[k] - mesh->vertices));
        // Not owned: the triangle is part of the mesh's array and must not be freed singly.
        Y3D_BSPInsert(&ctx, &ctx.root, ctx.root, tri, 0);
    }

    uint32_t count = (uint32_t)ctx.vertices->count;
    Y3DMESHVERTEX *array = (Y3DMESHVERTEX *)calloc(count, sizeof(Y3DMESHVERTEX));
    Y3D_ListRewind(ctx.vertices);
    int32_t key;
    void *data;
    // The list is walked in the order of appending, so array[i] receives vertex number i, as the
    // corners in the tree expect.
    for (uint32_t i = 0; Y3D_ListNext(ctx.vertices, &key, &data); i++) {
        array[i] = *(Y3DMESHVERTEX *)data;
        // The array is new: no vertex counts as transformed by an earlier draw.
        array[i].stamp = 0;
        if (key == 1)
            free(data);
    }
    Y3D_ListFree(ctx.vertices);
    free(ctx.lookup);

    // Only now may the old array go, since the list entries with key 0 pointed into it until they
    // were copied.
    free(mesh->vertices);
    mesh->vertices = array;
    mesh->vertexCount = count;
    // Reset together with the vertex stamps, so that the counting of draws starts anew for both.
    mesh->stamp = 0;
    // Must come before root is assigned: both share the union, and the address of the array would
    // be lost.
    free(mesh->triangles);
    mesh->root = ctx.root;
    Y3D_BSPRelocate(mesh->root, array);
    mesh->type = Y3D_MESH_BSP;
}
