// Projected texture coordinates and the grid, box, torus and sphere builders.
#include "engine/y3dmeshbuild.h"

#include <cmath>
#include <cstring>

// Projects texture coordinates onto existing triangles and fills meshes with ready-made shapes. A
// mapping walks the list or the tree, picks the triangles of one material and writes each corner's
// coordinates from its offset to the centre; positions and planes stay as they are. A builder
// sizes the mesh, writes the vertices, points the triangles at them, gets the planes and records
// the bounds last. The order matters: triangles hold pointers into the vertex array, so it must
// not be resized once they are set, and recording the bounds also declares the planes valid.
static const double s_Pi = 3.14159265358979323846;

// ---- mapping ----

// Applies fn to every triangle of the material, in the list or in the tree.
template <typename F>
static void s_ForTree(Y3DMESHNODE *node, Y3DMATERIAL *material, F &fn)
{
    // Recurses into the front side and loops along the back side, so stack depth grows with front
    // links only.
    while (node) {
        if (node->tri.material == material)
            fn(&node->tri);
        s_ForTree(node->front, material, fn);
        node = node->back;
    }
}

template <typename F>
static void s_ForTriangles(Y3DMESH *mesh, Y3DMATERIAL *material, F fn)
{
    // triangles and root share one union slot, so this test also covers an empty tree. A null
    // material is an ordinary key here: it selects the triangles that have none.
    if (!mesh || !mesh->triangles)
        return;
    if (mesh->type == Y3D_MESH_BSP) {
        s_ForTree(mesh->root, material, fn);
        return;
    }
    for (uint32_t i = 0; i < mesh->triangleCount; i++)
        if (mesh->triangles[i].material == material)
            fn(&mesh->triangles[i]);
}

static bool s_Corner(const Y3DMESHTRI *tri, int k, const float *centre, float *d)
{
    // A triangle with a null corner makes the mapping give up on it before the position is read.
    if (!tri->v[k])
        return false;
    for (int a = 0; a < 3; a++)
        d[a] = tri->v[k]->pos[a] - (centre ? centre[a] : 0.0f);
    return true;
}

// A coordinate span over 0.8 means the triangle crosses the seam: the corners on the low side
// move on by the span rounded up.
static void s_FixSeam(Y3DMESHTRI *tri, int c)
{
    // Start values outside the expected coordinates, so the first corner replaces both;
    // coordinates are taken to lie within -100..100.
    float lo = 100.0f, hi = -100.0f;
    for (int k = 0; k < 3; k++) {
        if (tri->uv[k][c] < lo)
            lo = tri->uv[k][c];
        if (tri->uv[k][c] > hi)
            hi = tri->uv[k][c];
    }
    float span = hi - lo;
    if (span > 0.8f) {
        // Moving by a whole number keeps the same place in a repeating texture. Corners at 0.9,
        // 0.95 and 0.05 span 0.9, so 1 is added to the last one and the triangle runs from 0.9 to
        // 1.05 instead of backwards across the whole picture.
        float add = std::ceil(span);
        for (int k = 0; k < 3; k++)
            if (tri->uv[k][c] < 0.5f)
                tri->uv[k][c] += add;
    }
}

// (numerator, denominator, height) of the corner for the axis.
static void s_AxisTerms(int axis, const float *d, float *s, float *q, float *h)
{
    // s and q lie across the axis and feed s_Angle, h runs along it. For axis 2 the point (1, 0,
    // 0) gives s = -1, q = 0, h = 0.
    switch (axis) {
    case 0:
        *s = d[2], *q = -d[1], *h = d[0];
        break;
    case 1:
        *s = -d[0], *q = d[2], *h = d[1];
        break;
    default:
        *s = -d[0], *q = -d[1], *h = d[2];
        break;
    }
}

static double s_Angle(float s, float q)
{
    // The angle covers one full turn from -pi/2 up to, but not including, 3 pi/2. The sign of q
    // picks the half turn, because the arctangent of a quotient cannot tell opposite directions
    // apart. With s = -1 and q = 0 the result is pi/2, which the mappings turn into u = 1 - 1/4 =
    // 0.75.
    if (q > 0.0f)
        return -std::atan((double)s / q);
    if (q < 0.0f)
        return s_Pi - std::atan((double)s / q);
    // On the axis itself no direction exists; 0 is used so that nothing is divided by zero.
    if (s == 0.0f)
        return 0.0;
    return s > 0.0f ? -s_Pi / 2 : s_Pi / 2;
}

void Y3D_MeshMapUVPlanar(Y3DMESH *mesh, Y3DMATERIAL *material, int axis, const float *centre,
                         const float *size)
{
    if (axis < 0 || axis > 2)
        return;
    const float one[3] = {1.0f, 1.0f, 1.0f};
    const float *sz = size ? size : one;
    s_ForTriangles(mesh, material, [&](Y3DMESHTRI *tri) {
        float d[3];
        for (int k = 0; k < 3; k++) {
            if (!s_Corner(tri, k, centre, d))
                return;
            float u, v;
            // The chosen axis is dropped and the other two span the picture, with the centre at
            // (0.5, 0.5) and v falling as z, or y for axis 2, grows. The two size entries used are
            // divisors and must not be zero.
            if (axis == 0) {
                u = d[1] / sz[1] + 0.5f;
                v = 0.5f - d[2] / sz[2];
            } else if (axis == 1) {
                u = d[0] / sz[0] + 0.5f;
                v = 0.5f - d[2] / sz[2];
            } else {
                u = d[0] / sz[0] + 0.5f;
                v = 0.5f - d[1] / sz[1];
            }
            tri->uv[k][0] = u;
            tri->uv[k][1] = v;
        }
        for (int c = 0; c < 2; c++) {
            float lo = 100.0f;
            for (int k = 0; k < 3; k++)
                if (tri->uv[k][c] < lo)
                    lo = tri->uv[k][c];
            // All three corners move by the same whole number, which keeps the triangle's shape in
            // the texture and brings its lowest coordinate into 0..1: 2.3, 2.6 and 2.9 become 0.3,
            // 0.6 and 0.9.
            float shift = std::floor(lo);
            for (int k = 0; k < 3; k++)
                tri->uv[k][c] -= shift;
            s_FixSeam(tri, c);
        }
    });
}

void Y3D_MeshMapUVCylinder(Y3DMESH *mesh, Y3DMATERIAL *material, int axis, const float *centre,
                           const float *size, float tiling)
{
    if (axis < 0 || axis > 2)
        return;
    const float one[3] = {1.0f, 1.0f, 1.0f};
    const float *sz = size ? size : one;
    s_ForTriangles(mesh, material, [&](Y3DMESHTRI *tri) {
        float d[3];
        for (int k = 0; k < 3; k++) {
            if (!s_Corner(tri, k, centre, d))
                return;
            float s, q, h;
            s_AxisTerms(axis, d, &s, &q, &h);
            // s_Angle yields u between 0.25 and 1.25; the fraction taken below wraps it into one
            // turn.
            float u = (float)(1.0 - s_Angle(s, q) / (2.0 * s_Pi));
            float v = 0.5f - h / sz[axis];
            // u is wrapped before it is multiplied, so the repeats count from the start of the
            // turn: with a tiling of 2, u = 0.75 becomes 1.5 and is stored as 0.5.
            if (tiling != 1.0f)
                u = Y3D_Frac(u) * tiling;
            tri->uv[k][0] = Y3D_Frac(u);
            tri->uv[k][1] = Y3D_Frac(v);
        }
    });
}

void Y3D_MeshMapUVSphere(Y3DMESH *mesh, Y3DMATERIAL *material, int axis, const float *centre,
                         float uScale, float vScale)
{
    if (axis < 0 || axis > 2)
        return;
    s_ForTriangles(mesh, material, [&](Y3DMESHTRI *tri) {
        float d[3];
        for (int k = 0; k < 3; k++) {
            if (!s_Corner(tri, k, centre, d))
                return;
            float s, q, h;
            s_AxisTerms(axis, d, &s, &q, &h);
            float r2 = s * s + q * q;
            double lat;
            // A corner on the axis would divide by zero below, so it gets its latitude directly: a
            // quarter turn up or down by the sign of h, or 0 at the centre.
            if (r2 == 0.0f)
                lat = h == 0.0f ? 0.0 : (h > 0.0f ? s_Pi / 2 : -s_Pi / 2);
            else
                lat = std::atan((double)h / ygFastSqrt(r2));
            tri->uv[k][0] = (float)(1.0 - s_Angle(s, q) / (2.0 * s_Pi));
            // v is 0 at the pole on the positive side of the axis, 0.5 at the equator and 1 at the
            // opposite pole.
            tri->uv[k][1] = (float)(0.5 - lat / s_Pi);
        }
        // The seam must be mended before scaling, since its limits of 0.8 and 0.5 are meant for
        // coordinates that cover the picture once.
        s_FixSeam(tri, 0);
        s_FixSeam(tri, 1);
        for (int k = 0; k < 3; k++) {
            tri->uv[k][0] *= uScale;
            tri->uv[k][1] *= vScale;
        }
    });
}

// ---- builders ----

static Y3DMESH *s_Prepare(Y3DMESH *mesh, uint32_t vertexCount, uint32_t triangleCount)
{
    if (!mesh)
        return Y3D_MeshCreate(vertexCount, triangleCount);
    // Resizing also turns a tree mesh into a list, so the builders can write to mesh->triangles
    // afterwards whatever kind they were given.
    Y3D_MeshResizeVertices(mesh, vertexCount);
    Y3D_MeshResizeTriangles(mesh, triangleCount);
    return mesh;
}

static void s_SetTri(Y3DMESH *mesh, uint32_t t, Y3DMATERIAL *material, uint32_t a, uint32_t b, uint32_t c)
{
    // Only the corners and the material are set here; the caller still has to supply coordinates
    // and plane before s_SetBounds marks the planes valid.
    Y3DMESHTRI *tri = &mesh->triangles[t];
    tri->v[0] = &mesh->vertices[a];
    tri->v[1] = &mesh->vertices[b];
    tri->v[2] = &mesh->vertices[c];
    tri->material = material;
}

static void s_SetUV(Y3DMESHTRI *tri, int k, float u, float v)
{
    tri->uv[k][0] = u;
    tri->uv[k][1] = v;
}

static void s_SetBounds(Y3DMESH *mesh, float hx, float hy, float hz, float minY, float radius)
{
    // x and z are symmetric half extents, while y takes its lower limit separately. The centre is
    // fixed at the origin, so only shapes built around the origin may use this.
    mesh->boxMin[0] = -hx;
    mesh->boxMin[1] = minY;
    mesh->boxMin[2] = -hz;
    mesh->boxMax[0] = hx;
    mesh->boxMax[1] = hy;
    mesh->boxMax[2] = hz;
    mesh->centre[0] = mesh->centre[1] = mesh->centre[2] = 0.0f;
    mesh->radius = radius;
    mesh->radiusSq = radius * radius;
    // Declares the planes current without computing them: call this after they have been written.
    mesh->planesValid = 1;
    mesh->boundsValid = 1;
}

static void s_SetVertex(Y3DMESHVERTEX *v, double x, double y, double z, double nx, double ny, double nz)
{
    v->pos[0] = (float)x;
    v->pos[1] = (float)y;
    v->pos[2] = (float)z;
    v->normal[0] = (float)nx;
    v->normal[1] = (float)ny;
    v->normal[2] = (float)nz;
}

Y3DMESH *Y3D_MeshBuildGrid(Y3DMESH *mesh, Y3DMATERIAL *material, int columns, int rows, float width,
                           float depth)
{
    uint32_t c = columns < 1 ? 1 : (uint32_t)columns;
    uint32_t r = rows < 1 ? 1 : (uint32_t)rows;
    mesh = s_Prepare(mesh, (c + 1) * (r + 1), 2 * c * r);
    for (uint32_t j = 0; j <= r; j++)
        for (uint32_t i = 0; i <= c; i++) {
            // Row 0 lies at z = +depth / 2 and later rows go towards -z. Neighbouring cells share
            // these vertices.
            Y3DMESHVERTEX *v = &mesh->vertices[j * (c + 1) + i];
            s_SetVertex(v, ((float)i / c - 0.5f) * width, 0.0, (0.5f - (float)j / r) * depth, 0.0, -1.0, 0.0);
            v->color[0] = v->color[1] = v->color[2] = 1.0f;
        }
    uint32_t t = 0;
    for (uint32_t j = 0; j < r; j++)
        for (uint32_t i = 0; i < c; i++) {
            // With 2 columns and 1 row a row holds 3 vertices, so cell 1 has top = 1 and bottom =
            // 4 and uses vertices 1, 2, 4 and 5.
            uint32_t top = j * (c + 1) + i, bottom = (j + 1) * (c + 1) + i;
            float u0 = (float)i / c, u1 = (float)(i + 1) / c;
            float v0 = (float)j / r, v1 = (float)(j + 1) / r;
            for (int half = 0; half < 2; half++, t++) {
                Y3DMESHTRI *tri = &mesh->triangles[t];
                if (half == 0) {
                    // This corner order makes (b - a) x (c - a) point to -y, in agreement with the
                    // plane written below; exchanging two corners would turn the face over.
                    s_SetTri(mesh, t, material, top, bottom, bottom + 1);
                    s_SetUV(tri, 0, u0, v0);
                    s_SetUV(tri, 1, u0, v1);
                    s_SetUV(tri, 2, u1, v1);
                } else {
                    s_SetTri(mesh, t, material, top, bottom + 1, top + 1);
                    s_SetUV(tri, 0, u0, v0);
                    s_SetUV(tri, 1, u1, v1);
                    s_SetUV(tri, 2, u1, v0);
                }
                // The plane passes through the origin, so offset and facing are both 0 and no
                // general plane computation is needed.
                tri->normal[0] = 0.0f;
                tri->normal[1] = -1.0f;
                tri->normal[2] = 0.0f;
                tri->offset = 0.0f;
                tri->facing = 0.0f;
            }
        }
    float hx = width * 0.5f, hz = depth * 0.5f;
    s_SetBounds(mesh, hx, 0.0f, hz, 0.0f, std::sqrt(hx * hx + hz * hz));
    return mesh;
}

Y3DMESH *Y3D_MeshBuildBox(Y3DMESH *mesh, Y3DMATERIAL *material, float width, float height, float depth)
{
    // Signs of x, y, z of the four corners of each face, in corner order.
    static const signed char faces[6][4][3] = {
        {{-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}},
        {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}},
        {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}},
        {{1, 1, 1}, {1, 1, -1}, {-1, 1, -1}, {-1, 1, 1}},
        {{-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}},
        {{-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}},
    };
    float h[3] = {width * 0.5f, height * 0.5f, depth * 0.5f};
    // Corners are not shared between faces, because a shared vertex could hold only one normal for
    // three directions.
    mesh = s_Prepare(mesh, 24, 12);
    for (uint32_t f = 0; f < 6; f++) {
        for (int k = 0; k < 4; k++)
            for (int a = 0; a < 3; a++)
                mesh->vertices[f * 4 + k].pos[a] = faces[f][k][a] * h[a];
        uint32_t base = f * 4;
        Y3DMESHTRI *ta = &mesh->triangles[f * 2], *tb = &mesh->triangles[f * 2 + 1];
        // The two triangles are a fan around the face's first corner, (0, 1, 2) and (0, 2, 3), and
        // the order in the table makes both face outwards.
        s_SetTri(mesh, f * 2, material, base, base + 1, base + 2);
        s_SetUV(ta, 0, 0.0f, 0.0f);
        s_SetUV(ta, 1, 0.0f, 1.0f);
        s_SetUV(ta, 2, 1.0f, 1.0f);
        s_SetTri(mesh, f * 2 + 1, material, base, base + 2, base + 3);
        s_SetUV(tb, 0, 0.0f, 0.0f);
        s_SetUV(tb, 1, 1.0f, 1.0f);
        s_SetUV(tb, 2, 1.0f, 0.0f);
    }
    // Needs the positions and corner pointers set above. Both triangles on a vertex belong to one
    // flat face, so its normal is that of the face.
    Y3D_MeshComputeNormals(mesh);
    // The sphere reaches the corners, so its radius is half the diagonal: about 1.732 for a 2 x 2
    // x 2 box.
    s_SetBounds(mesh, h[0], h[1], h[2], -h[1], std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]));
    return mesh;
}

Y3DMESH *Y3D_MeshBuildTorus(Y3DMESH *mesh, Y3DMATERIAL *material, int ringSegments, int tubeSegments,
                            float ringRadius, float tubeRadius)
{
    uint32_t n = ringSegments < 3 ? 3 : (uint32_t)ringSegments;
    uint32_t m = tubeSegments < 3 ? 3 : (uint32_t)tubeSegments;
    // Each ring segment has m + 1 pairs of vertices; the extra pair closes the tube at the same
    // place as the first but with v = 1. For n = m = 3 that makes 12 pairs, 24 vertices and 22
    // triangles.
    uint32_t pairs = (m + 1) * n;
    mesh = s_Prepare(mesh, 2 * pairs, 2 * pairs - 2);
    // Texture coordinates belong to the vertices here; the triangles copy them per corner.
    float (*uv)[2] = new float[2 * pairs][2];
    double R = ringRadius, r = tubeRadius;
    for (uint32_t i = 0; i < n; i++)
        for (uint32_t j = 0; j <= m; j++) {
            double b = j * 2.0 * s_Pi / m;
            for (uint32_t side = 0; side < 2; side++) {
                // The two vertices of a pair lie on the two borders of the segment, at ring steps
                // i and i + 1.
                double x = (i + side) * 2.0 * s_Pi / n;
                uint32_t k = 2 * (i * (m + 1) + j) + side;
                double ring = R + r * std::cos(b);
                s_SetVertex(&mesh->vertices[k], ring * std::cos(x), ring * std::sin(x), r * std::sin(b),
                            std::cos(b) * std::cos(x), std::cos(b) * std::sin(x), std::sin(b));
                // Not wrapped, so the last segment ends at u = 1 rather than running back to 0.
                uv[k][0] = (float)(i + side) / n;
                uv[k][1] = (float)j / m;
            }
        }
    // The strip runs through all segments without a break. Between the last pair of one and the
    // first pair of the next, two vertices coincide, so the two triangles there have no area and
    // merely join the segments.
    for (uint32_t k = 0; k + 1 < pairs; k++) {
        // The second triple reverses the strip order so that both triangles of a step face
        // outwards.
        const uint32_t corners[2][3] = {{2 * k, 2 * k + 1, 2 * k + 2}, {2 * k + 1, 2 * k + 3, 2 * k + 2}};
        for (int half = 0; half < 2; half++) {
            uint32_t t = 2 * k + half;
            s_SetTri(mesh, t, material, corners[half][0], corners[half][1], corners[half][2]);
            for (int c = 0; c < 3; c++)
                s_SetUV(&mesh->triangles[t], c, uv[corners[half][c]][0], uv[corners[half][c]][1]);
        }
    }
    delete[] uv;
    // The vertex normals were already written from the exact surface; only the triangle planes are
    // left to compute.
    Y3D_MeshComputePlanes(mesh);
    float out = ringRadius + tubeRadius;
    s_SetBounds(mesh, out, out, tubeRadius, -out, out);
    return mesh;
}

Y3DMESH *Y3D_MeshBuildSphere(Y3DMESH *mesh, Y3DMATERIAL *material, int segments, float radius, float cut,
                             int fixedRings)
{
    uint32_t n = segments < 4 ? 4 : (uint32_t)segments;
    // A cut that is not a number builds the full sphere: no ring count can be taken from it.
    double f = !(cut >= 0.00001f) ? 0.0 : (cut >= 1.0f ? 0.9999 : (double)cut);
    bool full = f == 0.0;
    double X = (1.0 - f) * s_Pi;
    // A fixed ring count divides the cap's own extent. n is at least 4, so n - 2 cannot be zero.
    double step = (full || !fixedRings) ? 2.0 * s_Pi / n : 2.0 * X / (n - 2);
    // For 8 segments the full sphere has 3 rings, at 45, 90 and 135 degrees. A cut of 0.4 leaves
    // an extent of 108 degrees: with fixedRings the rings lie at 36, 72 and 108, otherwise at 45,
    // 90 and 108.
    uint32_t rings = (full || fixedRings) ? n / 2 - 1 : (uint32_t)(X / step) + 1;
    uint32_t last = rings * n + 1;
    mesh = s_Prepare(mesh, rings * n + 2, 2 * rings * n);

    s_SetVertex(&mesh->vertices[0], 0.0, 0.0, radius, 0.0, 0.0, 1.0);
    for (uint32_t k = 1; k <= rings; k++) {
        // The last ring of a cap is placed exactly on its edge, even where that is not a whole
        // number of steps.
        double p = (!full && k == rings) ? X : k * step;
        for (uint32_t l = 0; l < n; l++) {
            double g = l * 2.0 * s_Pi / n;
            double ux = std::sin(p) * std::cos(g), uy = std::sin(p) * std::sin(g), uz = std::cos(p);
            s_SetVertex(&mesh->vertices[1 + (k - 1) * n + l], radius * ux, radius * uy, radius * uz, ux, uy, uz);
        }
    }
    // The last vertex is the lower pole of a full sphere; for a cap it is the middle of the flat
    // disc that closes the edge.
    if (full)
        s_SetVertex(&mesh->vertices[last], 0.0, 0.0, -radius, 0.0, 0.0, -1.0);
    else
        s_SetVertex(&mesh->vertices[last], 0.0, 0.0, radius * std::cos(X), 0.0, 0.0, std::cos(X));

    // Corner (row, longitude index); the closing corner of a ring has index n.
    uint32_t t = 0;
    // Appends one triangle at t without a range check; the loops below must emit exactly the 2 *
    // rings * n triangles the mesh was sized for.
    auto tri = [&](uint32_t r0, uint32_t l0, uint32_t r1, uint32_t l1, uint32_t r2, uint32_t l2) {
        const uint32_t row[3] = {r0, r1, r2}, lon[3] = {l0, l1, l2};
        uint32_t idx[3];
        // The longitude wraps for the vertex but not for its u: with 8 segments index 8 uses the
        // vertex of index 0 yet gets u = 1. Rows 0 and rings + 1 are single points, so their
        // longitude affects only u.
        for (int c = 0; c < 3; c++)
            idx[c] = row[c] == 0 ? 0 : (row[c] == rings + 1 ? last : 1 + (row[c] - 1) * n + lon[c] % n);
        s_SetTri(mesh, t, material, idx[0], idx[1], idx[2]);
        for (int c = 0; c < 3; c++)
            s_SetUV(&mesh->triangles[t], c, (float)lon[c] / n, 2.0f * row[c] / n);
        t++;
    };
    for (uint32_t l = 0; l < n; l++)
        tri(0, l, 1, l, 1, l + 1);
    for (uint32_t k = 1; k < rings; k++)
        for (uint32_t l = 0; l < n; l++) {
            tri(k, l, k + 1, l, k + 1, l + 1);
            tri(k, l, k + 1, l + 1, k, l + 1);
        }
    // The lower fan takes its ring corners in reverse, so that it faces away from the body like
    // the upper one.
    for (uint32_t l = 0; l < n; l++)
        tri(rings + 1, l, rings, l + 1, rings, l);

    Y3D_MeshComputePlanes(mesh);
    // A cap gets the whole sphere's bounds too; they enclose it without being tight.
    s_SetBounds(mesh, radius, radius, radius, -radius, radius);
    return mesh;
}
