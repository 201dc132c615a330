// Mesh records: creation, resizing and release, planes, vertex normals with material tags,
// bounding box and sphere, texture-coordinate scaling and whole-mesh geometry.
#include "engine/y3dmesh.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

static inline float s_Dot(const float *a, const float *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

static inline float s_DistSq(const float *a, const float *b)
{
    float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// The fast root is not exactly 0 for 0; a sphere of one point keeps radius 0.
static inline float s_Root(float x)
{
    return x > 0.0f ? ygFastSqrt(x) : 0.0f;
}

// Gate for the operations that walk the triangle array or move vertices: a null mesh or a BSP mesh
// fails it, and those functions then return without changing anything or reporting it.
static bool s_IsList(const Y3DMESH *mesh)
{
    return mesh && mesh->type == Y3D_MESH_LIST;
}

// A BSP mesh becomes an empty list before its arrays are replaced: the nodes point into the
// vertex array and the tree is not an array.
static void s_DropTree(Y3DMESH *mesh)
{
    if (mesh->type != Y3D_MESH_BSP)
        return;
    if (mesh->root) {
        Y3D_MeshFreeTree(mesh->root->front);
        Y3D_MeshFreeTree(mesh->root->back);
        free(mesh->root);
    }
    mesh->root = nullptr;
    mesh->triangleCount = 0;
    mesh->type = Y3D_MESH_LIST;
}

// Both arrays come back zeroed, so each triangle has null corners until the caller points them
// into the vertex array; Y3D_TrianglePlane skips such triangles. A count of 0 leaves its array
// pointer null, which the other functions test before they loop.
Y3DMESH *Y3D_MeshCreate(uint32_t vertexCount, uint32_t triangleCount)
{
    Y3DMESH *mesh = (Y3DMESH *)calloc(1, sizeof(Y3DMESH));
    mesh->type = Y3D_MESH_LIST;
    mesh->depthWrite = 1;
    mesh->vertexCount = vertexCount;
    mesh->triangleCount = triangleCount;
    if (vertexCount)
        mesh->vertices = (Y3DMESHVERTEX *)calloc(vertexCount, sizeof(Y3DMESHVERTEX));
    if (triangleCount)
        mesh->triangles = (Y3DMESHTRI *)calloc(triangleCount, sizeof(Y3DMESHTRI));
    return mesh;
}

// Recurses only into front children and loops along back links, so stack depth grows with the
// front links on a path and not with long back chains. The back link has to be read before the
// node is freed.
void Y3D_MeshFreeTree(Y3DMESHNODE *node)
{
    while (node) {
        Y3D_MeshFreeTree(node->front);
        Y3DMESHNODE *back = node->back;
        free(node);
        node = back;
    }
}

void Y3D_MeshFree(Y3DMESH *mesh)
{
    if (!mesh)
        return;
    // The vertices can go before the tree because freeing nodes follows only their front and back
    // links and never reads a corner.
    free(mesh->vertices);
    if (mesh->type == Y3D_MESH_BSP)
        s_DropTree(mesh);
    else
        free(mesh->triangles);
    free(mesh);
}

// Old contents are not carried over: the new vertices are all zero. A BSP mesh loses its tree here
// and stays an empty list, even when n equals the old count.
void Y3D_MeshResizeVertices(Y3DMESH *mesh, uint32_t n)
{
    if (!mesh)
        return;
    s_DropTree(mesh);
    free(mesh->vertices);
    mesh->vertices = n ? (Y3DMESHVERTEX *)calloc(n, sizeof(Y3DMESHVERTEX)) : nullptr;
    mesh->vertexCount = n;
    mesh->stamp = 0;
    mesh->planesValid = 0;
    mesh->boundsValid = 0;
}

// As with the vertices, nothing is copied from the old array. The new triangles have null corners,
// a null material and zero planes, so both valid flags are cleared.
void Y3D_MeshResizeTriangles(Y3DMESH *mesh, uint32_t n)
{
    if (!mesh)
        return;
    s_DropTree(mesh);
    free(mesh->triangles);
    mesh->triangles = n ? (Y3DMESHTRI *)calloc(n, sizeof(Y3DMESHTRI)) : nullptr;
    mesh->triangleCount = n;
    mesh->planesValid = 0;
    mesh->boundsValid = 0;
}

void Y3D_MeshResize(Y3DMESH *mesh, uint32_t vertexCount, uint32_t triangleCount)
{
    Y3D_MeshResizeVertices(mesh, vertexCount);
    Y3D_MeshResizeTriangles(mesh, triangleCount);
}

// Nodes are allocated one by one because Y3D_MeshFreeTree and s_DropTree give each back with its
// own free.
Y3DMESHNODE *Y3D_MeshAllocNode(void)
{
    return (Y3DMESHNODE *)calloc(1, sizeof(Y3DMESHNODE));
}

Y3DMESHTRI *Y3D_MeshAllocTriangle(void)
{
    return (Y3DMESHTRI *)calloc(1, sizeof(Y3DMESHTRI));
}

// Releases this one block only; children of a node and the vertices its triangle points to are
// left alone.
void Y3D_MeshFreeTriangle(void *triangleOrNode)
{
    free(triangleOrNode);
}

// ---- triangles ----

static Y3DMESHTRI *s_Tri(Y3DMESH *mesh, int index)
{
    // The negative test comes first because the cast would turn -1 into a huge unsigned value.
    // Callers pass the null result straight on, since the Y3D_Triangle functions accept null and
    // do nothing.
    if (!s_IsList(mesh) || !mesh->triangles || index < 0 || (uint32_t)index >= mesh->triangleCount)
        return nullptr;
    return &mesh->triangles[index];
}

// Builds the plane from the corner positions: the normal is the normalised cross product of the
// edges v0-v1 and v0-v2, so the order of the corners decides which way it points. Corners (0,0,2),
// (1,0,2), (0,1,2) give normal (0,0,1), facing 2 and offset -2.
void Y3D_TrianglePlane(Y3DMESHTRI *tri)
{
    if (!tri || !tri->v[0] || !tri->v[1] || !tri->v[2])
        return;
    const float *a = tri->v[0]->pos, *b = tri->v[1]->pos, *c = tri->v[2]->pos;
    float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    tri->normal[0] = e1[1] * e2[2] - e1[2] * e2[1];
    tri->normal[1] = e1[2] * e2[0] - e1[0] * e2[2];
    tri->normal[2] = e1[0] * e2[1] - e1[1] * e2[0];
    Y3D_Vec3Normalize(tri->normal);
    tri->facing = s_Dot(tri->normal, a);
    // Offset is kept as the exact negative of facing, so a point p on the plane satisfies normal .
    // p + offset = 0. Y3D_TriangleFlipPlane relies on this pairing.
    tri->offset = -tri->facing;
}

void Y3D_MeshTrianglePlane(Y3DMESH *mesh, int index)
{
    Y3D_TrianglePlane(s_Tri(mesh, index));
}

void Y3D_TriangleSetMaterial(Y3DMESHTRI *tri, Y3DMATERIAL *material)
{
    if (tri)
        tri->material = material;
}

void Y3D_MeshTriangleSetMaterial(Y3DMESH *mesh, int index, Y3DMATERIAL *material)
{
    Y3D_TriangleSetMaterial(s_Tri(mesh, index), material);
}

// The scale is applied before the offset: u = 0.5 with su = 2 and ou = 0.25 becomes 1.25. Repeated
// calls accumulate, as the result replaces the stored coordinates.
void Y3D_TriangleScaleUV(Y3DMESHTRI *tri, float su, float ou, float sv, float ov)
{
    if (!tri)
        return;
    for (int k = 0; k < 3; k++) {
        tri->uv[k][0] = su * tri->uv[k][0] + ou;
        tri->uv[k][1] = sv * tri->uv[k][1] + ov;
    }
}

void Y3D_MeshTriangleScaleUV(Y3DMESH *mesh, int index, float su, float ou, float sv, float ov)
{
    Y3D_TriangleScaleUV(s_Tri(mesh, index), su, ou, sv, ov);
}

void Y3D_TriangleFlipPlane(Y3DMESHTRI *tri)
{
    if (!tri)
        return;
    for (int k = 0; k < 3; k++)
        tri->normal[k] = -tri->normal[k];
    float offset = tri->offset;
    // Negating the normal negates both distances, and as each is the other's negative this amounts
    // to a swap: facing 5 and offset -5 become -5 and 5.
    tri->facing = offset;
    tri->offset = -offset;
    // Corners 1 and 2 change places so that the winding agrees with the negated normal; otherwise
    // the next Y3D_TrianglePlane would turn the plane back.
    Y3DMESHVERTEX *v = tri->v[1];
    tri->v[1] = tri->v[2];
    tri->v[2] = v;
    // Texture coordinates and colours are stored per corner in the triangle, so they must move
    // with the swapped vertices to stay attached to the same points.
    float uv[2], col[3];
    memcpy(uv, tri->uv[1], sizeof uv);
    memcpy(tri->uv[1], tri->uv[2], sizeof uv);
    memcpy(tri->uv[2], uv, sizeof uv);
    memcpy(col, tri->color[1], sizeof col);
    memcpy(tri->color[1], tri->color[2], sizeof col);
    memcpy(tri->color[2], col, sizeof col);
}

void Y3D_MeshTriangleFlipPlane(Y3DMESH *mesh, int index)
{
    Y3D_TriangleFlipPlane(s_Tri(mesh, index));
}

float Y3D_Frac(float x)
{
    // Floor rounds down rather than toward zero, so negative input wraps upward: -1.25 gives 0.75.
    return x - std::floor(x);
}

// ---- whole mesh ----

void Y3D_MeshComputePlanes(Y3DMESH *mesh)
{
    if (!s_IsList(mesh) || !mesh->triangles)
        return;
    for (uint32_t i = 0; i < mesh->triangleCount; i++)
        Y3D_TrianglePlane(&mesh->triangles[i]);
}

// Sums the stored normals of the triangles around each vertex and normalises the sum. The planes
// must be current beforehand. As those normals are already normalised, a large triangle weighs no
// more than a small one.
void Y3D_MeshComputeVertexNormals(Y3DMESH *mesh)
{
    if (!s_IsList(mesh) || !mesh->vertices)
        return;
    for (uint32_t i = 0; i < mesh->vertexCount; i++) {
        Y3DMESHVERTEX *v = &mesh->vertices[i];
        v->normal[0] = v->normal[1] = v->normal[2] = 0.0f;
        v->materialTag = Y3D_MESH_TAG_NONE;
    }
    for (uint32_t t = 0; mesh->triangles && t < mesh->triangleCount; t++) {
        const Y3DMESHTRI *tri = &mesh->triangles[t];
        uintptr_t tag = (uintptr_t)tri->material;
        for (int k = 0; k < 3; k++) {
            Y3DMESHVERTEX *v = tri->v[k];
            if (!v)
                continue;
            v->normal[0] += tri->normal[0];
            v->normal[1] += tri->normal[1];
            v->normal[2] += tri->normal[2];
            // The tag records whether the triangles sharing a vertex agree on a material: the
            // first one sets it, and a different one turns it to mixed, where it stays for the
            // rest of the pass.
            if (v->materialTag == Y3D_MESH_TAG_NONE)
                v->materialTag = tag;
            else if (v->materialTag != tag)
                v->materialTag = Y3D_MESH_TAG_MIXED;
        }
    }
    for (uint32_t i = 0; i < mesh->vertexCount; i++)
        Y3D_Vec3Normalize(mesh->vertices[i].normal);
}

// Planes go first because the vertex normals are summed from them. The valid flag is set here, not
// in Y3D_MeshComputePlanes, so calling that alone leaves the flag as it was.
void Y3D_MeshComputeNormals(Y3DMESH *mesh)
{
    if (!s_IsList(mesh))
        return;
    Y3D_MeshComputePlanes(mesh);
    Y3D_MeshComputeVertexNormals(mesh);
    mesh->planesValid = 1;
}

// Finds the box exactly and the sphere in two passes: a first guess from extreme vertices, then
// growth over every vertex outside it. The sphere encloses the vertices, up to rounding, but need
// not be the smallest one. Only vertices are read, so BSP meshes work too.
void Y3D_MeshComputeBounds(Y3DMESH *mesh)
{
    if (!mesh || !mesh->vertices || mesh->vertexCount == 0)
        return;
    const Y3DMESHVERTEX *vs = mesh->vertices;
    const float *lo[3], *hi[3];
    float bmin[3], bmax[3];
    for (int a = 0; a < 3; a++) {
        // For each axis, lo and hi keep the whole vertex that reaches the extreme, not just its
        // coordinate, because the first sphere is built from real points.
        lo[a] = hi[a] = vs[0].pos;
        bmin[a] = bmax[a] = vs[0].pos[a];
    }
    for (uint32_t i = 1; i < mesh->vertexCount; i++) {
        const float *p = vs[i].pos;
        for (int a = 0; a < 3; a++) {
            if (p[a] < bmin[a]) {
                bmin[a] = p[a];
                lo[a] = p;
            }
            if (p[a] > bmax[a]) {
                bmax[a] = p[a];
                hi[a] = p;
            }
        }
    }
    // Of the three extreme pairs, the one farthest apart in full 3D distance becomes the first
    // diameter, which leaves less growing to do.
    int best = 0;
    float bestSq = s_DistSq(lo[0], hi[0]);
    for (int a = 1; a < 3; a++) {
        float d = s_DistSq(lo[a], hi[a]);
        if (d > bestSq) {
            bestSq = d;
            best = a;
        }
    }
    float c[3];
    for (int a = 0; a < 3; a++)
        c[a] = (lo[best][a] + hi[best][a]) * 0.5f;
    float r2 = s_DistSq(c, hi[best]);
    float r = s_Root(r2);
    for (uint32_t i = 0; i < mesh->vertexCount; i++) {
        const float *p = vs[i].pos;
        float d2 = s_DistSq(p, c);
        // Comparing squares spares a root for each vertex already inside. Getting past this test
        // also means d2 is above 0, so the division by d below has a nonzero divisor.
        if (d2 > r2) {
            float d = s_Root(d2);
            // The new sphere touches the far side of the old one and the outlying point, so it
            // still holds everything covered so far. With centre 0, radius 1 and a point at 3, nr
            // is 2 and the centre moves to 1, spanning -1 to 3.
            float nr = (r + d) * 0.5f;
            for (int a = 0; a < 3; a++)
                c[a] = ((d - nr) * p[a] + nr * c[a]) / d;
            r = nr;
            r2 = nr * nr;
        }
    }
    memcpy(mesh->boxMin, bmin, sizeof bmin);
    memcpy(mesh->boxMax, bmax, sizeof bmax);
    memcpy(mesh->centre, c, sizeof c);
    mesh->radius = r;
    mesh->radiusSq = r2;
    mesh->boundsValid = 1;
}

void Y3D_MeshFlipVertexNormals(Y3DMESH *mesh)
{
    if (!mesh || !mesh->vertices)
        return;
    for (uint32_t i = 0; i < mesh->vertexCount; i++)
        for (int k = 0; k < 3; k++)
            mesh->vertices[i].normal[k] = -mesh->vertices[i].normal[k];
}

static void s_FlipTree(Y3DMESHNODE *node)
{
    while (node) {
        Y3D_TriangleFlipPlane(&node->tri);
        s_FlipTree(node->front);
        node = node->back;
    }
}

// Works on both mesh types. Positions do not move and each plane is negated in place, so the valid
// flags and bounds can stay.
void Y3D_MeshFlipPlanes(Y3DMESH *mesh)
{
    if (!mesh)
        return;
    if (mesh->type == Y3D_MESH_BSP) {
        s_FlipTree(mesh->root);
        return;
    }
    for (uint32_t i = 0; mesh->triangles && i < mesh->triangleCount; i++)
        Y3D_TriangleFlipPlane(&mesh->triangles[i]);
}

void Y3D_MeshFlip(Y3DMESH *mesh)
{
    Y3D_MeshFlipPlanes(mesh);
    Y3D_MeshFlipVertexNormals(mesh);
}

void Y3D_MeshSetVertexColor(Y3DMESH *mesh, float r, float g, float b)
{
    if (!mesh || !mesh->vertices)
        return;
    for (uint32_t i = 0; i < mesh->vertexCount; i++) {
        mesh->vertices[i].color[0] = r;
        mesh->vertices[i].color[1] = g;
        mesh->vertices[i].color[2] = b;
    }
}

// Changes the triangles only; the vertices' material tags keep their values until
// Y3D_MeshComputeVertexNormals runs again.
void Y3D_MeshSetMaterial(Y3DMESH *mesh, Y3DMATERIAL *material)
{
    if (!s_IsList(mesh) || !mesh->triangles)
        return;
    for (uint32_t i = 0; i < mesh->triangleCount; i++)
        mesh->triangles[i].material = material;
}

void Y3D_MeshScaleUV(Y3DMESH *mesh, float su, float ou, float sv, float ov)
{
    if (!s_IsList(mesh) || !mesh->triangles)
        return;
    for (uint32_t i = 0; i < mesh->triangleCount; i++)
        Y3D_TriangleScaleUV(&mesh->triangles[i], su, ou, sv, ov);
}

void Y3D_MeshTranslate(Y3DMESH *mesh, float dx, float dy, float dz)
{
    if (!s_IsList(mesh) || !mesh->vertices)
        return;
    const float d[3] = {dx, dy, dz};
    for (uint32_t i = 0; i < mesh->vertexCount; i++)
        for (int a = 0; a < 3; a++)
            mesh->vertices[i].pos[a] += d[a];
    // A shift moves the box and centre but keeps the radius, so valid bounds are updated instead
    // of being thrown away.
    if (mesh->boundsValid) {
        for (int a = 0; a < 3; a++) {
            mesh->boxMin[a] += d[a];
            mesh->boxMax[a] += d[a];
            mesh->centre[a] += d[a];
        }
    }
    // Normals survive a move, but each plane's facing and offset depend on position.
    mesh->planesValid = 0;
}

void Y3D_MeshScale(Y3DMESH *mesh, float sx, float sy, float sz)
{
    Y3D_MeshScaleOffset(mesh, sx, sy, sz, 0.0f, 0.0f, 0.0f);
}

void Y3D_MeshScaleOffset(Y3DMESH *mesh, float sx, float sy, float sz, float ox, float oy, float oz)
{
    if (!s_IsList(mesh) || !mesh->vertices)
        return;
    for (uint32_t i = 0; i < mesh->vertexCount; i++) {
        float *p = mesh->vertices[i].pos;
        p[0] = sx * p[0] + ox;
        p[1] = sy * p[1] + oy;
        p[2] = sz * p[2] + oz;
    }
    mesh->planesValid = 0;
    mesh->boundsValid = 0;
}

// Centres the box on the origin and scales all axes alike, so that the longest side becomes 2 and
// proportions are kept.
void Y3D_MeshNormalizeSize(Y3DMESH *mesh)
{
    if (!s_IsList(mesh) || !mesh->vertices || mesh->vertexCount == 0)
        return;
    float bmin[3], bmax[3];
    for (int a = 0; a < 3; a++)
        bmin[a] = bmax[a] = mesh->vertices[0].pos[a];
    for (uint32_t i = 1; i < mesh->vertexCount; i++)
        for (int a = 0; a < 3; a++) {
            float x = mesh->vertices[i].pos[a];
            if (x < bmin[a])
                bmin[a] = x;
            if (x > bmax[a])
                bmax[a] = x;
        }
    float ext[3], m = 0.0f;
    for (int a = 0; a < 3; a++) {
        ext[a] = bmax[a] - bmin[a];
        if (ext[a] > m)
            m = ext[a];
    }
    // All vertices in one point: no scale exists, so only centre.
    float k = m > 0.0f ? 2.0f / m : 0.0f;
    for (uint32_t i = 0; i < mesh->vertexCount; i++)
        for (int a = 0; a < 3; a++) {
            float *p = mesh->vertices[i].pos;
            // With x from 2 to 6, ext is 4 and k is 0.5 when that is the longest side: 2 goes to
            // -1 and 6 to 1. An axis of extent 2 then spans -0.5 to 0.5.
            p[a] = (p[a] - bmin[a]) * k - k * ext[a] * 0.5f;
        }
    mesh->planesValid = 0;
    mesh->boundsValid = 0;
}

// Projects each vertex onto an ellipsoid around the origin, keeping only its direction as two
// angles: t around the z axis and f down from +z. The distance from the origin is lost.
void Y3D_MeshSpherize(Y3DMESH *mesh, float rx, float ry, float rz)
{
    if (!s_IsList(mesh) || !mesh->vertices)
        return;
    for (uint32_t i = 0; i < mesh->vertexCount; i++) {
        float *p = mesh->vertices[i].pos;
        double len = std::sqrt((double)p[0] * p[0] + (double)p[1] * p[1] + (double)p[2] * p[2]);
        double t = std::atan2((double)p[1], (double)p[0]);
        // A vertex at the origin has no direction and is sent to the +z pole, (0, 0, rz). The
        // clamps keep rounding from pushing c outside the range acos accepts, which would give
        // NaN.
        double c = len > 0.0 ? p[2] / len : 1.0;
        if (c > 1.0)
            c = 1.0;
        if (c < -1.0)
            c = -1.0;
        double f = std::acos(c);
        p[0] = (float)(rx * std::sin(f) * std::cos(t));
        p[1] = (float)(ry * std::sin(f) * std::sin(t));
        p[2] = (float)(rz * std::cos(f));
    }
    // The bounds are those of the full ellipsoid, not measured from the vertices, so a sparse mesh
    // may not reach them. The sphere takes the largest of the three radii.
    mesh->boxMin[0] = -rx;
    mesh->boxMin[1] = -ry;
    mesh->boxMin[2] = -rz;
    mesh->boxMax[0] = rx;
    mesh->boxMax[1] = ry;
    mesh->boxMax[2] = rz;
    mesh->centre[0] = mesh->centre[1] = mesh->centre[2] = 0.0f;
    float r = rx;
    if (ry > r)
        r = ry;
    if (rz > r)
        r = rz;
    mesh->radius = r;
    mesh->radiusSq = r * r;
    mesh->boundsValid = 1;
    mesh->planesValid = 0;
}

// Treats m as rows applied to a column point, with the translation in elements 3, 7 and 11; the
// last row is not read, so there is no perspective divide. Vertex normals are left as they were.
void Y3D_MeshTransform(Y3DMESH *mesh, const Y3DMATRIX m)
{
    if (!s_IsList(mesh) || !mesh->vertices || !m)
        return;
    for (uint32_t i = 0; i < mesh->vertexCount; i++) {
        float *p = mesh->vertices[i].pos;
        // The old coordinates are copied first because every output row needs all three while p is
        // being overwritten.
        float x = p[0], y = p[1], z = p[2];
        p[0] = m[0] * x + m[1] * y + m[2] * z + m[3];
        p[1] = m[4] * x + m[5] * y + m[6] * z + m[7];
        p[2] = m[8] * x + m[9] * y + m[10] * z + m[11];
    }
    mesh->planesValid = 0;
    mesh->boundsValid = 0;
}
