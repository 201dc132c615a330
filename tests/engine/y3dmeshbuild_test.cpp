// Shape builders (counts, layout, outward faces, coordinates) and projected texture mapping.
#include "engine/y3dmeshbuild.h"

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

namespace {

// Builds small shapes and compares counts, corner indices, positions, normals, UVs and bounds with
// values worked out by hand, then projects UVs onto single triangles. Corners are pointers into
// the mesh's vertex array, so the layout tests turn them into indices first. Meshes are held by a
// scope owner, except in the rebuild test, which hands the same record back to a builder and frees
// it itself. The two global materials serve as identities: the tests compare their addresses and
// never look inside.
struct MeshPtr {
    Y3DMESH *m;
    explicit MeshPtr(Y3DMESH *mesh) : m(mesh) {}
    // Runs on every exit from the scope, including the early return of a failed ASSERT. A mesh
    // must have one owner only, since a copied MeshPtr would free it a second time.
    ~MeshPtr() { Y3D_MeshFree(m); }
    Y3DMESH *operator->() const { return m; }
    operator Y3DMESH *() const { return m; }
};

long idx(const Y3DMESH *m, const Y3DMESHVERTEX *v)
{
    // Pointer subtraction counts in vertices, not bytes, and the signed result lets a corner
    // before the array show up as a negative index.
    return (long)(v - m->vertices);
}

// Every corner lies in the mesh's own array.
void expectCornersInside(const Y3DMESH *m)
{
    // A failed ASSERT returns from this helper only; the calling test carries on with its next
    // statement.
    for (uint32_t t = 0; t < m->triangleCount; t++)
        for (int k = 0; k < 3; k++) {
            long i = idx(m, m->triangles[t].v[k]);
            ASSERT_GE(i, 0);
            ASSERT_LT(i, (long)m->vertexCount);
        }
}

Y3DMATERIAL g_mat, g_other;

}  // namespace

TEST(Y3DMeshBuild, CountsTable)
{
    // The builder is stored as a callable so that each mesh is made inside the loop, under its own
    // trace name and owner.
    struct Case {
        const char *name;
        std::function<Y3DMESH *()> build;
        uint32_t vertices, triangles;
    };
    // A grid of c by r cells has (c + 1)(r + 1) vertices and 2cr triangles: 2x1 gives 6 and 4. A
    // box has 4 vertices per face, so its normals stay flat. A torus a x b is one strip of 2a(b +
    // 1) vertices and two fewer triangles: 4x6 gives 56 and 54. A sphere of n sides with k rings
    // has nk + 2 vertices and 2nk triangles; uncut, k is n / 2 - 1, so 8 sides give 3 rings, 26
    // and 48.
    const Case cases[] = {
        {"grid 2x1", [] { return Y3D_MeshBuildGrid(nullptr, &g_mat, 2, 1, 4, 2); }, 6, 4},
        {"grid 0 columns is one", [] { return Y3D_MeshBuildGrid(nullptr, &g_mat, 0, 3, 1, 1); }, 8, 6},
        {"grid negative rows is one", [] { return Y3D_MeshBuildGrid(nullptr, &g_mat, 1, -5, 1, 1); }, 4, 2},
        {"box", [] { return Y3D_MeshBuildBox(nullptr, &g_mat, 1, 2, 3); }, 24, 12},
        {"torus 3x3", [] { return Y3D_MeshBuildTorus(nullptr, &g_mat, 3, 3, 2, 0.5f); }, 24, 22},
        {"torus raised to 3x3", [] { return Y3D_MeshBuildTorus(nullptr, &g_mat, 1, 0, 2, 0.5f); }, 24, 22},
        {"torus 4x6", [] { return Y3D_MeshBuildTorus(nullptr, &g_mat, 4, 6, 2, 0.5f); }, 56, 54},
        {"sphere 8", [] { return Y3D_MeshBuildSphere(nullptr, &g_mat, 8, 1, 0, 0); }, 26, 48},
        {"sphere raised to 4", [] { return Y3D_MeshBuildSphere(nullptr, &g_mat, 1, 1, 0, 0); }, 6, 8},
        // Full spacing: 0.6 pi / (pi / 4) = 2.4, so 2 rings plus the one at the cut.
        {"cap 8 free rings", [] { return Y3D_MeshBuildSphere(nullptr, &g_mat, 8, 1, 0.4f, 0); }, 26, 48},
        {"cap 8 fixed rings", [] { return Y3D_MeshBuildSphere(nullptr, &g_mat, 8, 1, 0.5f, 1); }, 26, 48},
        // 0.75 pi / (pi / 6) = 4.5: 4 rings plus 1.
        {"cap 12 free rings", [] { return Y3D_MeshBuildSphere(nullptr, &g_mat, 12, 1, 0.25f, 0); }, 12 * 5 + 2, 2 * 5 * 12},
        // A cut that is not a number builds the full sphere rather than a count from it.
        {"cut not a number", [] { return Y3D_MeshBuildSphere(nullptr, &g_mat, 8, 1, NAN, 0); }, 26, 48},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MeshPtr m(c.build());
        EXPECT_EQ(c.vertices, m->vertexCount);
        EXPECT_EQ(c.triangles, m->triangleCount);
        // Builders deliver planes and bounds ready for use, so no separate compute call comes
        // before these checks.
        EXPECT_EQ(1u, m->planesValid);
        EXPECT_EQ(1u, m->boundsValid);
        expectCornersInside(m);
        for (uint32_t t = 0; t < m->triangleCount; t++)
            ASSERT_EQ(&g_mat, m->triangles[t].material);
    }
}

TEST(Y3DMeshBuild, GridLayoutCoordinatesAndBounds)
{
    MeshPtr m(Y3D_MeshBuildGrid(nullptr, &g_mat, 2, 1, 4, 2));
    const Y3DMESHTRI &t0 = m->triangles[0], &t1 = m->triangles[1];
    // Vertices run row by row, three to a row here, so the first cell has corners 0, 1, 3 and 4.
    // It is cut along the diagonal 0-4 into (0, 3, 4) and (0, 4, 1).
    EXPECT_EQ(0, idx(m, t0.v[0]));
    EXPECT_EQ(3, idx(m, t0.v[1]));
    EXPECT_EQ(4, idx(m, t0.v[2]));
    EXPECT_EQ(0, idx(m, t1.v[0]));
    EXPECT_EQ(4, idx(m, t1.v[1]));
    EXPECT_EQ(1, idx(m, t1.v[2]));
    // Second cell's first triangle: 1, 4, 5 with u from 0.5 to 1.
    EXPECT_EQ(1, idx(m, m->triangles[2].v[0]));
    EXPECT_EQ(5, idx(m, m->triangles[2].v[2]));
    EXPECT_FLOAT_EQ(0.5f, m->triangles[2].uv[0][0]);
    EXPECT_FLOAT_EQ(1.0f, m->triangles[2].uv[2][0]);
    EXPECT_FLOAT_EQ(1.0f, m->triangles[2].uv[2][1]);
    EXPECT_FLOAT_EQ(0.0f, t1.uv[2][1]);
    // Vertex (row 1, column 2) is the far right front corner.
    const Y3DMESHVERTEX &v5 = m->vertices[5];
    EXPECT_FLOAT_EQ(2.0f, v5.pos[0]);
    EXPECT_FLOAT_EQ(0.0f, v5.pos[1]);
    EXPECT_FLOAT_EQ(-1.0f, v5.pos[2]);
    EXPECT_FLOAT_EQ(-2.0f, m->vertices[0].pos[0]);
    EXPECT_FLOAT_EQ(1.0f, m->vertices[0].pos[2]);
    EXPECT_EQ(-1.0f, v5.normal[1]);
    EXPECT_EQ(1.0f, v5.color[2]);
    // The stored plane matches the corners' geometry.
    Y3DMESHTRI copy = t0;
    // Recomputed on a copy so that the plane stored by the builder is still there for the exact
    // check below. With corners (-2, 0, 1), (-2, 0, -1) and (0, 0, -1), the cross product of the
    // edges from the first corner is (0, -4, 0), hence a normal along -y.
    Y3D_TrianglePlane(&copy);
    EXPECT_NEAR(-1.0f, copy.normal[1], 1e-4);
    EXPECT_EQ(-1.0f, t0.normal[1]);
    EXPECT_EQ(0.0f, t0.facing);
    EXPECT_FLOAT_EQ(-2.0f, m->boxMin[0]);
    EXPECT_FLOAT_EQ(1.0f, m->boxMax[2]);
    // Half sizes 2 and 1 give a radius of sqrt(4 + 1).
    EXPECT_FLOAT_EQ(std::sqrt(5.0f), m->radius);
}

TEST(Y3DMeshBuild, ClosedShapesFaceOutwards)
{
    MeshPtr box(Y3D_MeshBuildBox(nullptr, &g_mat, 2, 4, 6));
    MeshPtr sphere(Y3D_MeshBuildSphere(nullptr, &g_mat, 10, 3, 0, 0));
    MeshPtr cap(Y3D_MeshBuildSphere(nullptr, &g_mat, 10, 3, 0.3f, 1));
    // Raw pointers are listed because copying the owners into the list would free each mesh more
    // than once.
    for (Y3DMESH *m : {box.m, sphere.m, cap.m}) {
        for (uint32_t t = 0; t < m->triangleCount; t++) {
            const Y3DMESHTRI &tri = m->triangles[t];
            float c[3];
            for (int a = 0; a < 3; a++)
                c[a] = (tri.v[0]->pos[a] + tri.v[1]->pos[a] + tri.v[2]->pos[a]) / 3;
            // For a convex shape around the origin, an outward normal has a positive dot product
            // with the triangle's centre. A torus would fail this on its inner side. The cap's cut
            // must stay under 0.5 too: at 0.3 its flat end lies at z = 3 cos(0.7 pi), about -1.76,
            // whereas at 0.5 it would pass through the origin and give 0.
            float along = c[0] * tri.normal[0] + c[1] * tri.normal[1] + c[2] * tri.normal[2];
            ASSERT_GT(along, 0.0f) << "triangle " << t;
        }
    }
    // Box: vertex normals are face normals, corners at the half sizes.
    EXPECT_NEAR(-1.0f, box->vertices[0].normal[1], 1e-3);
    EXPECT_FLOAT_EQ(-1.0f, box->vertices[0].pos[0]);
    EXPECT_FLOAT_EQ(3.0f, box->vertices[0].pos[2]);
    EXPECT_FLOAT_EQ(1.0f, box->triangles[0].uv[1][1]);
    EXPECT_FLOAT_EQ(1.0f, box->triangles[1].uv[2][0]);
    EXPECT_FLOAT_EQ(std::sqrt(14.0f), box->radius);
    EXPECT_FLOAT_EQ(-2.0f, box->boxMin[1]);
}

TEST(Y3DMeshBuild, SphereRingsPolesAndCoordinates)
{
    MeshPtr s(Y3D_MeshBuildSphere(nullptr, &g_mat, 8, 2, 0, 0));
    // Vertex 0 is the +z pole, ring r starts at 1 + 8(r - 1), and the other pole comes last at 1 +
    // 3 x 8 = 25. Triangles follow the same order: 8 in the top fan, two bands of 16, then the
    // bottom fan from 40.
    EXPECT_FLOAT_EQ(2.0f, s->vertices[0].pos[2]);
    EXPECT_FLOAT_EQ(-2.0f, s->vertices[25].pos[2]);
    EXPECT_FLOAT_EQ(-1.0f, s->vertices[25].normal[2]);
    // Ring 2 lies on the equator.
    EXPECT_NEAR(0.0f, s->vertices[9].pos[2], 1e-5);
    EXPECT_NEAR(2.0f, s->vertices[9].pos[0], 1e-5);
    // Top fan triangle 7 closes the ring: corners 0, 8, 1; the closing corner takes u = 1 and the
    // pole the smaller longitude index.
    const Y3DMESHTRI &t7 = s->triangles[7];
    EXPECT_EQ(0, idx(s, t7.v[0]));
    EXPECT_EQ(8, idx(s, t7.v[1]));
    EXPECT_EQ(1, idx(s, t7.v[2]));
    EXPECT_FLOAT_EQ(7.0f / 8, t7.uv[0][0]);
    // UVs belong to triangle corners, not vertices, so vertex 1 can have u = 1 here and u = 0 in
    // the first triangle without being duplicated at the seam.
    EXPECT_FLOAT_EQ(1.0f, t7.uv[2][0]);
    EXPECT_FLOAT_EQ(0.0f, t7.uv[0][1]);
    EXPECT_FLOAT_EQ(0.25f, t7.uv[1][1]);
    // Bottom fan: last vertex first, v = 2 x 4 / 8.
    const Y3DMESHTRI &tb = s->triangles[40];
    EXPECT_EQ(25, idx(s, tb.v[0]));
    EXPECT_FLOAT_EQ(1.0f, tb.uv[0][1]);

    // A cut from 1 up is taken as 0.9999: the last vertex sits at radius cos(0.0001 pi).
    MeshPtr c(Y3D_MeshBuildSphere(nullptr, &g_mat, 8, 2, 1.5f, 0));
    // Indexed from the end because the cut changes the number of rings, and with it the last
    // index.
    const Y3DMESHVERTEX &last = c->vertices[c->vertexCount - 1];
    EXPECT_NEAR(2.0 * std::cos(0.0001 * M_PI), last.pos[2], 1e-5);
    // The last ring of a cap lies at the cut.
    MeshPtr h(Y3D_MeshBuildSphere(nullptr, &g_mat, 8, 2, 0.5f, 1));
    // The last two vertices are the end of the final ring and the centre of the flat end; at a cut
    // of 0.5 both lie on z = 0.
    EXPECT_NEAR(0.0f, h->vertices[h->vertexCount - 2].pos[2], 1e-5);
    EXPECT_NEAR(0.0f, h->vertices[h->vertexCount - 1].pos[2], 1e-5);
    EXPECT_FLOAT_EQ(2.0f, h->radius);
}

TEST(Y3DMeshBuild, TorusPairsStripAndBounds)
{
    MeshPtr t(Y3D_MeshBuildTorus(nullptr, &g_mat, 4, 3, 2, 0.5f));
    // Pair (i = 1, j = 0): first vertex at angle pi/2, second at pi; outer rim.
    const Y3DMESHVERTEX &a = t->vertices[2 * (1 * 4 + 0)], &b = t->vertices[2 * (1 * 4 + 0) + 1];
    EXPECT_NEAR(2.5f, a.pos[1], 1e-5);
    EXPECT_NEAR(-2.5f, b.pos[0], 1e-5);
    EXPECT_NEAR(-1.0f, b.normal[0], 1e-5);
    const Y3DMESHTRI &t8 = t->triangles[8], &t9 = t->triangles[9];   // k = 4
    // Pair k holds vertices 2k and 2k + 1. The odd triangle goes 9, 11 rather than 9, 10, because
    // every second triangle of a strip must swap two corners to keep its winding.
    EXPECT_EQ(8, idx(t, t8.v[0]));
    EXPECT_EQ(10, idx(t, t8.v[2]));
    EXPECT_EQ(9, idx(t, t9.v[0]));
    EXPECT_EQ(11, idx(t, t9.v[1]));
    EXPECT_FLOAT_EQ(0.25f, t8.uv[0][0]);
    EXPECT_FLOAT_EQ(0.5f, t8.uv[1][0]);
    EXPECT_FLOAT_EQ(1.0f / 3, t8.uv[2][1]);
    EXPECT_FLOAT_EQ(2.5f, t->radius);
    // This is the full tube radius, not the extent of the vertices: three even sides starting at
    // the outer rim reach only 0.5 sin(120 degrees), about 0.433.
    EXPECT_FLOAT_EQ(-0.5f, t->boxMin[2]);
    EXPECT_FLOAT_EQ(-2.5f, t->boxMin[1]);
}

TEST(Y3DMeshBuild, RebuildingKeepsTheRecordAndItsSettings)
{
    Y3DMESH *m = Y3D_MeshBuildSphere(nullptr, &g_mat, 16, 1, 0, 0);
    m->translucent = 1;
    m->depthWrite = 0;
    // A nonzero stamp makes the reset visible: rebuilding clears it, while the translucency and
    // depth settings survive.
    m->stamp = 9;
    Y3DMESH *same = Y3D_MeshBuildGrid(m, &g_other, 3, 3, 1, 1);
    EXPECT_EQ(m, same);
    EXPECT_EQ(16u, m->vertexCount);
    EXPECT_EQ(18u, m->triangleCount);
    EXPECT_EQ(0u, m->stamp);
    EXPECT_EQ(1u, m->translucent);
    EXPECT_EQ(0u, m->depthWrite);
    EXPECT_EQ(&g_other, m->triangles[17].material);
    // The rebuild replaces a larger sphere, so this also catches corners still pointing into the
    // sphere's old vertices.
    expectCornersInside(m);
    Y3D_MeshFree(m);
}

TEST(Y3DMeshBuild, MappingTable)
{
    struct Case {
        const char *name;
        // Stored by axis: corner k is (x[k], y[k], z[k]).
        float x[3], y[3], z[3];   // corner positions
        std::function<void(Y3DMESH *)> map;
        float u[3], v[3];
    };
    const float centre[3] = {0, 0, 0}, size[3] = {1, 1, 1};
    // Planar: 1.6 + 0.5 = 2.1 loses its whole part, leaving 0.1; on axis 0, u = 0.5 + y / 4 and v
    // = 0.5 - z / 2, so y = 0.5 gives 0.625. Cylinder: the angle runs from -y towards +x and u = 1
    // - angle / 2 pi, multiplied by the tiling before wrapping: 0.875 x 2 = 1.75 becomes 0.75. The
    // sphere case keeps its whole part: angle 0 with scale 2 stays at u = 2.
    const Case cases[] = {
        // u 0.1, 0.95, 0.5: the span 0.85 is over 0.8, so 1 is added below 0.5.
        {"planar seam", {-0.4f, 0.45f, 0}, {0, 0, 0}, {0, 0, 0},
         [](Y3DMESH *m) { Y3D_MeshMapUVPlanar(m, &g_mat, 2, nullptr, nullptr); }, {1.1f, 0.95f, 0.5f}, {0.5f, 0.5f, 0.5f}},
        {"planar floor shift", {1.6f, 1.7f, 1.8f}, {-2.0f, -2.0f, -2.0f}, {0, 0, 0},
         [&](Y3DMESH *m) { Y3D_MeshMapUVPlanar(m, &g_mat, 2, centre, size); }, {0.1f, 0.2f, 0.3f}, {0.5f, 0.5f, 0.5f}},
        {"planar axis 0 with size", {0, 0, 0}, {0.5f, 1, 0}, {0, 0.25f, -0.25f},
         [](Y3DMESH *m) { const float s[3] = {1, 4, 2}; Y3D_MeshMapUVPlanar(m, &g_mat, 0, nullptr, s); },
         {0.625f, 0.75f, 0.5f}, {0.5f, 0.375f, 0.625f}},
        // Angles 0 (u 1 wraps to 0), pi/4 (u 0.875), -pi/2 (u 1.25 wraps to 0.25); the second
        // corner lies on the axis: angle 0.
        {"cylinder tiling 1", {0, 0, -1}, {-1, 0, 0}, {0, 0.25f, 0},
         [](Y3DMESH *m) { Y3D_MeshMapUVCylinder(m, &g_mat, 2, nullptr, nullptr, 1.0f); }, {0, 0, 0.25f}, {0.5f, 0.25f, 0.5f}},
        {"cylinder pi/4 tiling 1", {1, 0, 0}, {-1, -1, -1}, {0, 0, 0},
         [](Y3DMESH *m) { Y3D_MeshMapUVCylinder(m, &g_mat, 2, nullptr, nullptr, 1.0f); }, {0.875f, 0, 0}, {0.5f, 0.5f, 0.5f}},
        {"cylinder pi/4 tiling 2", {1, 0, 0}, {-1, -1, -1}, {0, 0, 0},
         [](Y3DMESH *m) { Y3D_MeshMapUVCylinder(m, &g_mat, 2, nullptr, nullptr, 2.0f); }, {0.75f, 0, 0}, {0.5f, 0.5f, 0.5f}},
        // Pole: r = 0 and height > 0 gives latitude pi/2; scaled by 2 and 3.
        {"sphere", {0, 0, 1}, {0, -1, -1}, {1, 0, 0},
         [](Y3DMESH *m) { Y3D_MeshMapUVSphere(m, &g_mat, 2, nullptr, 2, 3); }, {2, 2, 1.75f}, {0, 1.5f, 1.5f}},
        {"other material untouched", {1, 0, 0}, {-1, -1, -1}, {0, 0, 0},
         [](Y3DMESH *m) { Y3D_MeshMapUVCylinder(m, &g_other, 2, nullptr, nullptr, 1.0f); }, {7, 7, 7}, {7, 7, 7}},
        {"bad axis", {1, 0, 0}, {-1, -1, -1}, {0, 0, 0},
         [](Y3DMESH *m) { Y3D_MeshMapUVPlanar(m, &g_mat, 3, nullptr, nullptr); }, {7, 7, 7}, {7, 7, 7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MeshPtr m(Y3D_MeshCreate(3, 1));
        for (int k = 0; k < 3; k++) {
            m->vertices[k].pos[0] = c.x[k];
            m->vertices[k].pos[1] = c.y[k];
            m->vertices[k].pos[2] = c.z[k];
            m->triangles[0].v[k] = &m->vertices[k];
            // None of the mapped cases yields 7, so a 7 left afterwards proves that the call
            // skipped the triangle.
            m->triangles[0].uv[k][0] = m->triangles[0].uv[k][1] = 7;
        }
        // Set before mapping, since only triangles carrying the material passed to the call are
        // changed.
        m->triangles[0].material = &g_mat;
        c.map(m);
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(c.u[k], m->triangles[0].uv[k][0], 1e-5) << "corner " << k;
            EXPECT_NEAR(c.v[k], m->triangles[0].uv[k][1], 1e-5) << "corner " << k;
        }
    }
    // Null meshes and meshes without triangles are ignored.
    Y3D_MeshMapUVSphere(nullptr, &g_mat, 0, nullptr, 1, 1);
    MeshPtr empty(Y3D_MeshCreate(3, 0));
    Y3D_MeshMapUVPlanar(empty, &g_mat, 0, nullptr, nullptr);
}
