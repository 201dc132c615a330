// Mesh records: life, planes, vertex normals and material tags, bounds and whole-mesh geometry.
#include "engine/y3dmesh.h"

#include <array>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Owns a mesh for the length of a scope, so the mesh is freed even when a failed ASSERT returns
// from the test early. The conversion operator lets it be passed straight to the Y3D_Mesh
// functions. Each MeshPtr frees the pointer it holds, so one mesh must be wrapped by one MeshPtr
// only.
struct MeshPtr {
    Y3DMESH *m;
    explicit MeshPtr(Y3DMESH *mesh) : m(mesh) {}
    ~MeshPtr() { Y3D_MeshFree(m); }
    Y3DMESH *operator->() const { return m; }
    operator Y3DMESH *() const { return m; }
};

// A list mesh of the positions and corner triples given.
Y3DMESH *makeMesh(const std::vector<std::array<float, 3>> &pos, const std::vector<std::array<int, 3>> &tris,
                  const std::vector<Y3DMATERIAL *> &mats = {})
{
    Y3DMESH *m = Y3D_MeshCreate((uint32_t)pos.size(), (uint32_t)tris.size());
    for (size_t i = 0; i < pos.size(); i++)
        for (int a = 0; a < 3; a++)
            m->vertices[i].pos[a] = pos[i][a];
    for (size_t t = 0; t < tris.size(); t++) {
        // Corners are stored as addresses inside the mesh's own vertex array, not as indices. They
        // hold only while that array stays in place, so the vertices must not be resized after
        // this.
        for (int k = 0; k < 3; k++)
            m->triangles[t].v[k] = &m->vertices[tris[t][k]];
        // A material list shorter than the triangle list leaves the remaining triangles without a
        // material.
        m->triangles[t].material = t < mats.size() ? mats[t] : nullptr;
    }
    return m;
}

// Gives stand-alone material addresses; n must be 0 to 3. The tests compare only the pointers, so
// the contents stay zeroed. The array is static, so the same n gives the same address on each
// call.
Y3DMATERIAL *fakeMaterial(int n)
{
    static Y3DMATERIAL mats[4];
    return &mats[n];
}

}  // namespace

TEST(Y3DMesh, CreateGivesZeroedArraysAndDefaultsAndEmptyMeshHasNoArrays)
{
    MeshPtr empty(Y3D_MeshCreate(0, 0));
    EXPECT_EQ(nullptr, empty->vertices);
    EXPECT_EQ(nullptr, empty->triangles);
    EXPECT_EQ(0u, empty->vertexCount);

    // Zero filling alone would not satisfy these defaults: depthWrite starts at 1, while the
    // stamp, the validity flags and translucent start at 0.
    MeshPtr m(Y3D_MeshCreate(3, 2));
    EXPECT_EQ((uint32_t)Y3D_MESH_LIST, m->type);
    EXPECT_EQ(0u, m->stamp);
    EXPECT_EQ(0u, m->planesValid);
    EXPECT_EQ(0u, m->boundsValid);
    EXPECT_EQ(0u, m->translucent);
    EXPECT_EQ(1u, m->depthWrite);
    EXPECT_EQ(0, m->faceColored);
    ASSERT_NE(nullptr, m->vertices);
    ASSERT_NE(nullptr, m->triangles);
    EXPECT_EQ(0.0f, m->vertices[2].pos[0]);
    EXPECT_EQ(nullptr, m->triangles[1].v[0]);

    // Null meshes are ignored everywhere.
    Y3D_MeshFree(nullptr);
    Y3D_MeshComputeNormals(nullptr);
    Y3D_MeshComputeBounds(nullptr);
    Y3D_MeshTranslate(nullptr, 1, 1, 1);
}

TEST(Y3DMesh, ResizeReplacesArraysResetsStampAndFlags)
{
    MeshPtr m(Y3D_MeshCreate(3, 1));
    // Stamp, flags and a position are made non-zero first, so that the checks below can tell a
    // reset from a value that was never touched.
    m->stamp = 7;
    m->planesValid = m->boundsValid = 1;
    m->vertices[0].pos[0] = 5.0f;
    // Resizing does not carry old contents over: the 5.0 written to vertex 0 reads 0 afterwards,
    // though the list grew from 3 to 5. A count of 0 gives a null array, as at creation.
    Y3D_MeshResize(m, 5, 0);
    EXPECT_EQ(5u, m->vertexCount);
    EXPECT_EQ(0u, m->triangleCount);
    EXPECT_EQ(nullptr, m->triangles);
    EXPECT_EQ(0.0f, m->vertices[0].pos[0]);
    EXPECT_EQ(0u, m->stamp);
    EXPECT_EQ(0u, m->planesValid);
    EXPECT_EQ(0u, m->boundsValid);
    Y3D_MeshResizeVertices(m, 0);
    EXPECT_EQ(nullptr, m->vertices);
}

TEST(Y3DMesh, ResizingABspMeshDropsItsTreeAndMakesAList)
{
    MeshPtr m(Y3D_MeshCreate(3, 0));
    // The BSP mesh is put together by hand. The nodes lie three levels deep, with a grandchild on
    // the back side only, so the tree is uneven.
    m->type = Y3D_MESH_BSP;
    m->root = Y3D_MeshAllocNode();
    m->root->front = Y3D_MeshAllocNode();
    m->root->back = Y3D_MeshAllocNode();
    m->root->back->front = Y3D_MeshAllocNode();
    // The count is set without an array behind it; triangles is still null from the creation with
    // 0. The resize has to allocate by the new count, 2, and not rely on the old one.
    m->triangleCount = 4;
    Y3D_MeshResizeTriangles(m, 2);
    EXPECT_EQ((uint32_t)Y3D_MESH_LIST, m->type);
    EXPECT_EQ(2u, m->triangleCount);
    ASSERT_NE(nullptr, m->triangles);
    EXPECT_EQ(nullptr, m->triangles[1].v[0]);
}

TEST(Y3DMesh, TrianglePlaneNormalOffsetAndFacing)
{
    // The edges from corner 0 are (1, 0, 0) and (0, 1, 0), and their cross product is +z. Facing
    // is the normal's dot product with a corner, 1 * 2 = 2, and offset is its negative, -2.
    MeshPtr m(makeMesh({{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, {{0, 1, 2}}));
    Y3D_MeshTrianglePlane(m, 0);
    const Y3DMESHTRI &t = m->triangles[0];
    EXPECT_NEAR(0.0f, t.normal[0], 1e-5);
    EXPECT_NEAR(0.0f, t.normal[1], 1e-5);
    EXPECT_NEAR(1.0f, t.normal[2], 1e-3);
    EXPECT_NEAR(2.0f, t.facing, 1e-3);
    EXPECT_NEAR(-2.0f, t.offset, 1e-3);
    // Indices outside the list are ignored.
    Y3D_MeshTrianglePlane(m, 1);
    // With one triangle, index 1 is the first one past the end; negative indices are refused as
    // well.
    Y3D_MeshTrianglePlane(m, -1);
    Y3D_MeshTriangleScaleUV(m, 5, 1, 1, 1, 1);
}

TEST(Y3DMesh, VertexNormalsAndMaterialTags)
{
    // Two triangles of different planes share the edge 1-2; vertex 4 is used by nobody.
    struct Case {
        const char *name;
        Y3DMATERIAL *m0, *m1;
        // The expected tag is the material's address where all triangles at a vertex agree, MIXED
        // where they differ, and NONE where no triangle uses the vertex.
        uintptr_t tag0, tagShared, tag3, tagUnused;
    };
    Y3DMATERIAL *a = fakeMaterial(0), *b = fakeMaterial(1);
    const Case cases[] = {
        {"one material", a, a, (uintptr_t)a, (uintptr_t)a, (uintptr_t)a, Y3D_MESH_TAG_NONE},
        {"two materials", a, b, (uintptr_t)a, Y3D_MESH_TAG_MIXED, (uintptr_t)b, Y3D_MESH_TAG_NONE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MeshPtr m(makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {9, 9, 9}},
                           {{0, 1, 2}, {1, 3, 2}}, {c.m0, c.m1}));
        m->vertices[4].materialTag = 12345;   // stale values are reset
        Y3D_MeshComputeNormals(m);
        EXPECT_EQ(1u, m->planesValid);
        EXPECT_EQ(c.tag0, m->vertices[0].materialTag);
        EXPECT_EQ(c.tagShared, m->vertices[1].materialTag);
        EXPECT_EQ(c.tagShared, m->vertices[2].materialTag);
        EXPECT_EQ(c.tag3, m->vertices[3].materialTag);
        EXPECT_EQ(c.tagUnused, m->vertices[4].materialTag);
        EXPECT_EQ(0.0f, m->vertices[4].normal[0]);
        EXPECT_EQ(0.0f, m->vertices[4].normal[1]);
        EXPECT_EQ(0.0f, m->vertices[4].normal[2]);
        // The shared normal is the normalised plain sum of both plane normals.
        const float *n0 = m->triangles[0].normal, *n1 = m->triangles[1].normal;
        // Triangle 0 has the normal (0, 0, 1) and triangle 1 has (1, 1, -1) / sqrt(3), about
        // (0.577, 0.577, -0.577). Their sum normalises to about (0.628, 0.628, 0.460). Weighting
        // by area would give (0.707, 0.707, 0) instead, so this check tells the two methods apart.
        float sum[3] = {n0[0] + n1[0], n0[1] + n1[1], n0[2] + n1[2]};
        float len = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(sum[k] / len, m->vertices[1].normal[k], 2e-3);
    }
}

TEST(Y3DMesh, MixedTagStaysMixedWhenAThirdTriangleMatchesAgain)
{
    Y3DMATERIAL *a = fakeMaterial(0), *b = fakeMaterial(1);
    // Vertex 0 meets the materials a, b, a in that order. Once b has made the tag mixed, the later
    // a must not turn it back into a plain material tag. Vertex 1 belongs to the first triangle
    // only and keeps a.
    MeshPtr m(makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}},
                       {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}, {a, b, a}));
    Y3D_MeshComputeVertexNormals(m);
    EXPECT_EQ(Y3D_MESH_TAG_MIXED, m->vertices[0].materialTag);
    EXPECT_EQ((uintptr_t)a, m->vertices[1].materialTag);
}

TEST(Y3DMesh, BoundsTable)
{
    struct Case {
        const char *name;
        std::vector<std::array<float, 3>> pos;
        float centre[3];
        float radius;
    };
    // The sphere starts on the widest of the three axis pairs and grows for vertices outside it.
    // In the last case the y pair is (-1, 0, 0) and (0, 3, 0): centre (-0.5, 1.5, 0), radius
    // 1.581. Vertex (1, 0, 0) is 2.121 away, so the radius becomes (1.581 + 2.121) / 2 = 1.851 and
    // the centre moves 0.270 toward it. Keeping the later vertex with y = 0 would mirror the
    // centre to x = +0.309.
    const Case cases[] = {
        {"single vertex", {{3, -2, 5}}, {3, -2, 5}, 0.0f},
        {"x pair widest", {{-4, 0, 0}, {4, 0, 0}, {0, 1, 0}}, {0, 0, 0}, 4.0f},
        // The z pair is strictly farther apart than x and y.
        {"z pair widest", {{-1, 0, 0}, {1, 0, 0}, {0, 0, -3}, {0, 0, 3}}, {0, 0, 0}, 3.0f},
        // (0, 3, 0) lies outside the sphere of the x pair: r' = (2 + 3) / 2, centre 0.5 toward it.
        {"grown by an outlier", {{-2, 0, 0}, {2, 0, 0}, {0, 3, 0}}, {0, 0.5f, 0}, 2.5f},
        // The y pair keeps the first of the vertices with y = 0 and beats the x pair.
        {"first extreme kept", {{-1, 0, 0}, {1, 0, 0}, {0, 3, 0}}, {-0.309017f, 1.309017f, 0}, 1.851229f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Bounds depend on positions alone, so the meshes need no triangles.
        MeshPtr m(makeMesh(c.pos, {}));
        Y3D_MeshComputeBounds(m);
        EXPECT_EQ(1u, m->boundsValid);
        for (int a = 0; a < 3; a++)
            EXPECT_NEAR(c.centre[a], m->centre[a], 2e-3);
        EXPECT_NEAR(c.radius, m->radius, 2e-3);
        EXPECT_NEAR(m->radius * m->radius, m->radiusSq, 1e-3);
        for (auto &p : c.pos)
            for (int a = 0; a < 3; a++) {
                EXPECT_LE(m->boxMin[a], p[a]);
                EXPECT_GE(m->boxMax[a], p[a]);
            }
    }
    // A mesh without vertices keeps its bounds invalid.
    MeshPtr empty(Y3D_MeshCreate(0, 0));
    Y3D_MeshComputeBounds(empty);
    EXPECT_EQ(0u, empty->boundsValid);
}

TEST(Y3DMesh, GeometryOperationsMovePositionsAndClearFlags)
{
    MeshPtr m(makeMesh({{0, 0, 0}, {2, 0, 0}, {0, 4, 0}}, {{0, 1, 2}}));
    Y3D_MeshComputeNormals(m);
    Y3D_MeshComputeBounds(m);
    // Copied because translating changes the centre in place.
    float oldCentre[3] = {m->centre[0], m->centre[1], m->centre[2]};

    // Translating keeps valid bounds valid and shifts them with the mesh; planes must be redone.
    Y3D_MeshTranslate(m, 1, 2, 3);
    EXPECT_EQ(1u, m->boundsValid);
    EXPECT_EQ(0u, m->planesValid);
    EXPECT_FLOAT_EQ(oldCentre[1] + 2, m->centre[1]);
    EXPECT_FLOAT_EQ(3.0f, m->boxMin[2]);
    EXPECT_FLOAT_EQ(1.0f, m->vertices[2].pos[0]);   // (0, 4, 0) + (1, 2, 3)
    EXPECT_FLOAT_EQ(6.0f, m->vertices[2].pos[1]);
    EXPECT_FLOAT_EQ(3.0f, m->vertices[2].pos[2]);

    // Translating with invalid bounds leaves the stale box alone.
    m->boundsValid = 0;
    // 42 is a marker: shifting the box by this move would make it 43, and computing it again would
    // replace it.
    m->boxMin[0] = 42;
    Y3D_MeshTranslate(m, 1, 0, 0);
    EXPECT_EQ(42.0f, m->boxMin[0]);

    struct Op {
        const char *name;
        void (*apply)(Y3DMESH *);
        float x, y, z;   // vertex 1 afterwards, starting from (2, 0, 0)
    };
    // Scale offset multiplies before it adds: x = 2 * 2 + 1 = 5, and y and z are 0 + 1. The matrix
    // is written row by row with the translation last in each row, so (2, 0, 0) gives x = 0 * 2 +
    // 10, y = 1 * 2 + 20 and z = 30.
    const Op ops[] = {
        {"scale", [](Y3DMESH *mm) { Y3D_MeshScale(mm, 2, 3, 4); }, 4, 0, 0},
        {"scale offset", [](Y3DMESH *mm) { Y3D_MeshScaleOffset(mm, 2, 3, 4, 1, 1, 1); }, 5, 1, 1},
        {"transform", [](Y3DMESH *mm) {
             Y3DMATRIX t = {0, -1, 0, 10, 1, 0, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1};
             Y3D_MeshTransform(mm, t);
         }, 10, 22, 30},
    };
    for (const Op &op : ops) {
        SCOPED_TRACE(op.name);
        MeshPtr n(makeMesh({{0, 0, 0}, {2, 0, 0}, {0, 4, 0}}, {{0, 1, 2}}));
        // Set by hand, without computing anything, so that the operation's clearing of both flags
        // can be seen. Unlike a translation, these operations do not keep the bounds valid.
        n->planesValid = n->boundsValid = 1;
        op.apply(n);
        EXPECT_FLOAT_EQ(op.x, n->vertices[1].pos[0]);
        EXPECT_FLOAT_EQ(op.y, n->vertices[1].pos[1]);
        EXPECT_FLOAT_EQ(op.z, n->vertices[1].pos[2]);
        EXPECT_EQ(0u, n->planesValid);
        EXPECT_EQ(0u, n->boundsValid);
    }
}

TEST(Y3DMesh, NormalizeSizeCentresAndSpansLargestAxisToOne)
{
    // The box centre is (12, 1, 5.5). The longest axis ends up running from -1 to 1, and the
    // others shrink by the same factor, which keeps the proportions: z = (5 - 5.5) * 0.5 = -0.25.
    MeshPtr m(makeMesh({{10, 0, 5}, {14, 1, 5}, {12, 2, 6}}, {}));
    Y3D_MeshNormalizeSize(m);
    // Largest extent 4 along x: k = 0.5.
    EXPECT_FLOAT_EQ(-1.0f, m->vertices[0].pos[0]);
    EXPECT_FLOAT_EQ(1.0f, m->vertices[1].pos[0]);
    EXPECT_FLOAT_EQ(-0.5f, m->vertices[0].pos[1]);
    EXPECT_FLOAT_EQ(0.5f, m->vertices[2].pos[1]);
    EXPECT_FLOAT_EQ(-0.25f, m->vertices[0].pos[2]);

    // All vertices in one point: moved to the origin, no division by zero.
    MeshPtr p(makeMesh({{3, 3, 3}, {3, 3, 3}}, {}));
    Y3D_MeshNormalizeSize(p);
    for (int a = 0; a < 3; a++)
        EXPECT_EQ(0.0f, p->vertices[1].pos[a]);
}

TEST(Y3DMesh, SpherizePutsVerticesOnTheEllipsoidAndSetsBounds)
{
    MeshPtr m(makeMesh({{5, 0, 0}, {0, 0, -0.5f}, {1, 1, 0}, {0, 0, 0}}, {}));
    // Each vertex is reduced to its direction from the origin and then multiplied by the
    // semi-axes. (1, 1, 0) becomes (0.707, 0.707, 0) and then (1.414, 2.121, 0); the original
    // distance, 5 or 0.5, does not matter.
    Y3D_MeshSpherize(m, 2, 3, 4);
    EXPECT_NEAR(2.0f, m->vertices[0].pos[0], 1e-5);
    EXPECT_NEAR(-4.0f, m->vertices[1].pos[2], 1e-5);
    EXPECT_NEAR(2.0f * std::sqrt(0.5f), m->vertices[2].pos[0], 1e-5);
    EXPECT_NEAR(3.0f * std::sqrt(0.5f), m->vertices[2].pos[1], 1e-5);
    // A vertex at the origin goes to the +z pole instead of becoming NaN.
    EXPECT_NEAR(4.0f, m->vertices[3].pos[2], 1e-5);
    EXPECT_NEAR(0.0f, m->vertices[3].pos[0], 1e-5);
    EXPECT_EQ(1u, m->boundsValid);
    EXPECT_EQ(0u, m->planesValid);
    // The bounds describe the whole ellipsoid, not the vertices present: the radius is the largest
    // semi-axis, and boxMin[1] is -3 although no vertex has a negative y.
    EXPECT_EQ(4.0f, m->radius);
    EXPECT_EQ(-3.0f, m->boxMin[1]);
}

TEST(Y3DMesh, FlipTurnsFaceAroundConsistentlyWithItsCorners)
{
    MeshPtr m(makeMesh({{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, {{0, 1, 2}}));
    m->triangles[0].uv[1][0] = 0.25f;
    m->triangles[0].color[2][1] = 0.75f;
    Y3D_MeshComputeNormals(m);
    Y3D_MeshFlip(m);
    // A copy, because the plane is computed again in the mesh below and then compared with the
    // flipped values.
    Y3DMESHTRI t = m->triangles[0];
    EXPECT_NEAR(-1.0f, t.normal[2], 1e-3);
    EXPECT_NEAR(-2.0f, t.facing, 1e-3);
    EXPECT_NEAR(2.0f, t.offset, 1e-3);
    EXPECT_NEAR(-1.0f, m->vertices[0].normal[2], 1e-3);
    // Corners 1 and 2 change places, and their texture coordinates and colours must go with them:
    // uv[1] is found at 2 and color[2] at 1.
    EXPECT_EQ(&m->vertices[2], t.v[1]);
    EXPECT_EQ(0.25f, t.uv[2][0]);
    EXPECT_EQ(0.75f, t.color[1][1]);
    // The plane computed again from the reordered corners is the flipped one.
    Y3D_MeshTrianglePlane(m, 0);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(t.normal[k], m->triangles[0].normal[k], 1e-4);
    EXPECT_NEAR(t.facing, m->triangles[0].facing, 1e-4);
    // A point on the +z side no longer sees the front.
    float eye[3] = {0, 0, 10};
    // A point sees the front when its dot product with the normal exceeds facing. Here -10 > -2 is
    // false; before the flip, 10 > 2 was true.
    EXPECT_FALSE(t.normal[0] * eye[0] + t.normal[1] * eye[1] + t.normal[2] * eye[2] > t.facing);
}

TEST(Y3DMesh, ScaleUvColourMaterialAndFrac)
{
    MeshPtr m(makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 1}}));
    m->triangles[1].uv[2][0] = 0.5f;
    m->triangles[1].uv[2][1] = 0.25f;
    // The arguments run scale u, offset u, scale v, offset v: 0.5 * 2 + 1 = 2 and 0.25 * 4 - 1 =
    // 0.
    Y3D_MeshScaleUV(m, 2, 1, 4, -1);
    EXPECT_EQ(2.0f, m->triangles[1].uv[2][0]);
    EXPECT_EQ(0.0f, m->triangles[1].uv[2][1]);
    EXPECT_EQ(1.0f, m->triangles[0].uv[0][0]);
    Y3D_MeshSetMaterial(m, fakeMaterial(2));
    EXPECT_EQ(fakeMaterial(2), m->triangles[1].material);
    Y3D_MeshSetVertexColor(m, 0.5f, 0.25f, 1.0f);
    EXPECT_EQ(0.25f, m->vertices[2].color[1]);

    EXPECT_FLOAT_EQ(0.25f, Y3D_Frac(2.25f));
    // The fraction is measured up from the next lower whole number, so -0.25 gives -0.25 - (-1) =
    // 0.75, and a negative whole number gives 0, not 1.
    EXPECT_FLOAT_EQ(0.75f, Y3D_Frac(-0.25f));
    EXPECT_EQ(0.0f, Y3D_Frac(-3.0f));
}
