// ASCII mesh reader (accepted and refused texts) and the BSP build over the text fixtures.
#include "engine/y3dmeshimport.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ytestsupport.h"

namespace {

Y3DMATERIAL g_mat;

// Serves texts from memory through a directory, as the engine's readers are served.
struct MemDir {
    YDIR *dir = YDIR_CreateMemory(8);
    std::vector<std::string> texts;
    MemDir() { texts.reserve(8); }
    ~MemDir() { YDIR_Close(dir); }
    void add(const char *name, const std::string &text)
    {
        texts.push_back(text);
        YDIR_AddMemoryFile(dir, name, texts.back().data(), (uint32_t)texts.back().size());
    }
};

// The text fixtures sit next to this file's folder. The compiler may name this file relative to
// the build folder, which is the parent of the test program's folder.
std::string fixture(const char *name)
{
    namespace fs = std::filesystem;
    fs::path here = __FILE__;
    if (here.is_relative())
        here = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / here;
    fs::path path = here.parent_path().parent_path() / "fixtures" / name;
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_FALSE(s.str().empty()) << path;
    return s.str();
}

Y3DMESH *read(const std::string &text)
{
    MemDir d;
    d.add("m.asc", text);
    return Y3D_MeshReadASCII(&g_mat, d.dir, "m.asc");
}

long idx(const Y3DMESH *m, const Y3DMESHVERTEX *v)
{
    return (long)(v - m->vertices);
}

const char *kTriangle = "Tri-mesh, Vertices: 3     Faces: 1\n"
                        "Vertex 0:  X: 1.5   Y: -2    Z: 3\n"
                        "Vertex 1:  X: 0     Y: 1     Z: 0\n"
                        "Vertex 2:  X: 1     Y: 0     Z: 0\n";

}  // namespace

TEST(Y3DMeshImport, ReadsVerticesFacesAndCoordinates)
{
    struct Case {
        const char *name;
        std::string text;
        int a, b, c;
        float uv[6];
    };
    const Case cases[] = {
        {"faces before any UV line get 0",
         std::string(kTriangle) + "Face 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\nUV 1 1 1 1 1 1\n", 0, 1, 2, {0, 0, 0, 0, 0, 0}},
        {"first A:, B:, C: of the line",
         std::string(kTriangle) + "Face 0:    A:2 B:0 C:1 AB:1 BC:1 CA:1\n", 2, 0, 1, {0, 0, 0, 0, 0, 0}},
        {"last UV line applies",
         std::string(kTriangle) + "UV 9 9 9 9 9 9\nUV 0.5 0.25 1 0 0 1\nFace 0:    A:1 B:2 C:0 AB:1 BC:1 CA:1\n", 1, 2, 0,
         {0.5f, 0.25f, 1, 0, 0, 1}},
        {"lines before the mesh and beyond the counts are ignored",
         "Vertex 7:  X: 5 Y: 5 Z: 5\nFace 0:    A:0 B:0 C:0 AB:1\nVertex list:\n" + std::string(kTriangle) +
             "Vertex 3:  X: 8 Y: 8 Z: 8\nTri-mesh, Vertices: 99 Faces: 99\nFace 0:    A:0 B:2 C:1 AB:1 BC:1 CA:1\n"
             "Face 1:    A:0 B:0 C:9 AB:1\n",
         0, 2, 1, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Y3DMESH *m = read(c.text);
        ASSERT_NE(nullptr, m);
        EXPECT_EQ(3u, m->vertexCount);
        EXPECT_EQ(1u, m->triangleCount);
        EXPECT_EQ(0u, m->planesValid);
        EXPECT_EQ(0u, m->boundsValid);
        EXPECT_FLOAT_EQ(1.5f, m->vertices[0].pos[0]);
        EXPECT_FLOAT_EQ(-2.0f, m->vertices[0].pos[1]);
        EXPECT_FLOAT_EQ(3.0f, m->vertices[0].pos[2]);
        const Y3DMESHTRI &t = m->triangles[0];
        EXPECT_EQ(c.a, idx(m, t.v[0]));
        EXPECT_EQ(c.b, idx(m, t.v[1]));
        EXPECT_EQ(c.c, idx(m, t.v[2]));
        EXPECT_EQ(&g_mat, t.material);
        for (int k = 0; k < 6; k++)
            EXPECT_FLOAT_EQ(c.uv[k], t.uv[k / 2][k % 2]);
        Y3D_MeshFree(m);
    }
}

TEST(Y3DMeshImport, RefusesDamagedTexts)
{
    struct Case {
        const char *name;
        std::string text;
    };
    const Case cases[] = {
        {"corner beyond the vertices", std::string(kTriangle) + "Face 0:    A:0 B:1 C:3 AB:1 BC:1 CA:1\n"},
        {"negative corner", std::string(kTriangle) + "Face 0:    A:-1 B:1 C:2 AB:1 BC:1 CA:1\n"},
        {"face line without C:", std::string(kTriangle) + "Face 0:    A:0 B:1 AB:1\n"},
        {"ends before the declared faces",
         "Tri-mesh, Vertices: 3     Faces: 2\nVertex 0:  X: 0 Y: 0 Z: 0\nVertex 1:  X: 1 Y: 0 Z: 0\n"
         "Vertex 2:  X: 0 Y: 1 Z: 0\nFace 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\n"},
        {"fewer vertex lines than declared",
         "Tri-mesh, Vertices: 4     Faces: 1\nVertex 0:  X: 0 Y: 0 Z: 0\nVertex 1:  X: 1 Y: 0 Z: 0\n"
         "Vertex 2:  X: 0 Y: 1 Z: 0\nFace 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\n"},
        {"no mesh line", "Vertex 0:  X: 0 Y: 0 Z: 0\n"},
        {"empty file", ""},
        {"counts beyond the file", "Tri-mesh, Vertices: 2000000000     Faces: 2000000000\n"},
        {"negative count", "Tri-mesh, Vertices: -3     Faces: 1\n"},
        // Read to the member's end: a last line of its own, and one longer than a line piece.
        {"ends in a line without line end", std::string(kTriangle) + "Face 0:    A:0 B:1"},
        {"ends inside a long line", std::string(kTriangle) + std::string(450, 'z')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nullptr, read(c.text));
    }
    ScratchDir scratch;
    EXPECT_EQ(nullptr, Y3D_MeshReadASCII(&g_mat, nullptr, "missing.asc"));
}

TEST(Y3DMeshImport, LongLinesAreSkippedWholeUpToTheMembersEnd)
{
    // A line of exactly one piece (200 bytes with its line end), and longer ones whose tails
    // look like face lines: only the real face counts, found in the member's last line.
    std::string piece = "Vertex 9:" + std::string(190, ' ') + "\n";
    ASSERT_EQ(piece.size(), 200u);
    std::string tail = std::string(390, '#') + "Face 0:    A:2 B:2 C:2 AB:1 BC:1 CA:1\n";
    Y3DMESH *m = read(std::string(kTriangle) + piece + tail + tail + "Face 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(idx(m, m->triangles[0].v[2]), 2);
    EXPECT_EQ(idx(m, m->triangles[0].v[0]), 0);
    Y3D_MeshFree(m);
}

TEST(Y3DMeshImport, ReadsAFileFromTheDisk)
{
    ScratchDir scratch;
    scratch.write("layers.asc", fixture("mesh_bsp_layers.txt"));
    Y3DMESH *m = Y3D_MeshReadASCII(&g_mat, nullptr, "layers.asc");
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(9u, m->vertexCount);
    EXPECT_EQ(5u, m->triangleCount);
    // The UV line follows face 0: face 0 keeps zeros, face 1 takes it.
    EXPECT_EQ(0.0f, m->triangles[0].uv[1][0]);
    EXPECT_EQ(1.0f, m->triangles[1].uv[1][0]);
    EXPECT_EQ(1.0f, m->triangles[4].uv[2][1]);
    Y3D_MeshFree(m);
}

TEST(Y3DMeshImport, BspWithoutSplitsKeepsVerticesAndSortsByBandAndFacing)
{
    MemDir d;
    d.add("layers.asc", fixture("mesh_bsp_layers.txt"));
    Y3DMESH *m = Y3D_MeshReadASCII(&g_mat, d.dir, "layers.asc");
    ASSERT_NE(nullptr, m);
    std::vector<Y3DMESHVERTEX> before(m->vertices, m->vertices + m->vertexCount);
    Y3D_MeshBuildBSP(m);
    ASSERT_EQ((uint32_t)Y3D_MESH_BSP, m->type);
    EXPECT_EQ(5u, m->triangleCount);
    ASSERT_EQ(9u, m->vertexCount);
    for (uint32_t i = 0; i < 9; i++)
        for (int a = 0; a < 3; a++)
            ASSERT_EQ(before[i].pos[a], m->vertices[i].pos[a]) << "vertex " << i;

    // Root: face 0 (z = 0, facing +z).
    //   face 1 (z = 0.2, +z): within the band, same facing -> front.
    //   face 2 (z = 0, -z): on the plane, opposite facing -> back.
    //   face 3 (z = 0.3, -z): beyond the band -> front; at 0.1 from face 1, opposite -> its back.
    //   face 4 (z = 0.2, -z): within the band, opposite -> back; face 2's plane, same facing -> its front.
    struct Expect {
        const Y3DMESHNODE *node;
        int a, b, c;
    };
    const Y3DMESHNODE *root = m->root;
    ASSERT_NE(nullptr, root);
    ASSERT_NE(nullptr, root->front);
    ASSERT_NE(nullptr, root->back);
    ASSERT_NE(nullptr, root->front->back);
    ASSERT_NE(nullptr, root->back->front);
    const Expect nodes[] = {
        {root, 0, 1, 2},
        {root->front, 3, 4, 5},
        {root->back, 0, 2, 1},
        {root->front->back, 6, 7, 8},
        {root->back->front, 3, 5, 4},
    };
    for (const Expect &e : nodes) {
        EXPECT_EQ(e.a, idx(m, e.node->tri.v[0]));
        EXPECT_EQ(e.b, idx(m, e.node->tri.v[1]));
        EXPECT_EQ(e.c, idx(m, e.node->tri.v[2]));
        EXPECT_EQ(&g_mat, e.node->tri.material);
    }
    EXPECT_EQ(nullptr, root->front->front);
    EXPECT_EQ(nullptr, root->back->back);
    EXPECT_NEAR(1.0f, root->tri.normal[2], 1e-3);
    EXPECT_NEAR(-1.0f, root->back->tri.normal[2], 1e-3);
    EXPECT_EQ(1.0f, root->front->tri.uv[1][0]);

    // Built once: a second build and list-only operations leave the tree alone.
    Y3D_MeshBuildBSP(m);
    Y3D_MeshSetMaterial(m, nullptr);
    EXPECT_EQ(root, m->root);
    EXPECT_EQ(&g_mat, root->tri.material);
    Y3D_MeshComputeBounds(m);
    EXPECT_EQ(1u, m->boundsValid);
    Y3D_MeshFree(m);
}

TEST(Y3DMeshImport, BspSplitsAStraddlingTriangleIntoBothSubtrees)
{
    MemDir d;
    d.add("split.asc", fixture("mesh_bsp_split.txt"));
    Y3DMESH *m = Y3D_MeshReadASCII(&g_mat, d.dir, "split.asc");
    ASSERT_NE(nullptr, m);
    m->stamp = 5;
    m->vertices[0].stamp = 5;
    Y3D_MeshBuildBSP(m);
    ASSERT_EQ((uint32_t)Y3D_MESH_BSP, m->type);
    EXPECT_EQ(2u, m->triangleCount);
    // Two vertices made on the cut edges (c, a) then (a, b), at the plane z = 0.
    ASSERT_EQ(8u, m->vertexCount);
    const Y3DMESHVERTEX &n6 = m->vertices[6], &n7 = m->vertices[7];
    EXPECT_FLOAT_EQ(0.0f, n6.pos[0]);
    EXPECT_FLOAT_EQ(0.5f, n6.pos[1]);
    EXPECT_FLOAT_EQ(0.0f, n6.pos[2]);
    EXPECT_FLOAT_EQ(0.5f, n7.pos[0]);
    EXPECT_FLOAT_EQ(0.0f, n7.pos[2]);
    EXPECT_NEAR(1.0f, std::sqrt(n6.normal[0] * n6.normal[0] + n6.normal[1] * n6.normal[1] + n6.normal[2] * n6.normal[2]),
                1e-3);
    EXPECT_EQ(Y3D_MESH_TAG_NONE, n6.materialTag);
    // The new array starts undrawn.
    EXPECT_EQ(0u, m->stamp);
    EXPECT_EQ(0u, m->vertices[0].stamp);

    // Front polygon (6, 7, b, c) as the fan (6, 7, 4), (6, 4, 5); back polygon (6, a, 7).
    const Y3DMESHNODE *root = m->root;
    ASSERT_NE(nullptr, root->front);
    ASSERT_NE(nullptr, root->back);
    ASSERT_NE(nullptr, root->front->front);
    struct Expect {
        const Y3DMESHNODE *node;
        int a, b, c;
        float uv[6];
    };
    const Expect pieces[] = {
        {root->front, 6, 7, 4, {0, 0.5f, 0.5f, 0, 1, 0}},
        {root->front->front, 6, 4, 5, {0, 0.5f, 1, 0, 0, 1}},
        {root->back, 6, 3, 7, {0, 0.5f, 0, 0, 0.5f, 0}},
    };
    for (const Expect &e : pieces) {
        EXPECT_EQ(e.a, idx(m, e.node->tri.v[0]));
        EXPECT_EQ(e.b, idx(m, e.node->tri.v[1]));
        EXPECT_EQ(e.c, idx(m, e.node->tri.v[2]));
        for (int k = 0; k < 6; k++)
            EXPECT_FLOAT_EQ(e.uv[k], e.node->tri.uv[k / 2][k % 2]);
        // Pieces keep the plane of the triangle they came from.
        const float *n = e.node->tri.normal;
        const float *p = e.node->tri.v[2]->pos;
        EXPECT_NEAR(0.0f, n[0] * p[0] + n[1] * p[1] + n[2] * p[2] + e.node->tri.offset, 1e-4);
        EXPECT_EQ(&g_mat, e.node->tri.material);
    }
    EXPECT_EQ(nullptr, root->back->front);
    EXPECT_EQ(nullptr, root->back->back);
    Y3D_MeshFree(m);
}

TEST(Y3DMeshImport, BspIgnoresMeshesItCannotBuild)
{
    Y3D_MeshBuildBSP(nullptr);
    Y3DMESH *noTriangles = Y3D_MeshCreate(3, 0);
    Y3D_MeshBuildBSP(noTriangles);
    EXPECT_EQ((uint32_t)Y3D_MESH_LIST, noTriangles->type);
    Y3D_MeshFree(noTriangles);
}
