// Mesh drawing on a started engine: where each kind of face goes (batch, coverage, deferred
// lists, dropped), the sphere test at the near, far and side planes with a scaled object,
// lighting per vertex in mesh space with relighting of shared vertices, face colours, the
// fixed-depth draw and the BSP walk.
#include "engine/y3dmeshrender.h"

#include <cmath>
#include <vector>

#include "engine/content/y3dlight.h"
#include "engine/y3dclip.h"
#include "engine/y3dcoverage.h"
#include "engine/y3ddefer.h"
#include "engine/y3ddraw.h"
#include "tests/engine/y3denginefixture.h"

namespace {

class MeshRender : public EngineTest {
protected:
    Y3DCAMERA *cam = nullptr;
    std::vector<Y3DMESH *> meshes;
    std::vector<Y3DMATERIAL *> materials;
    std::vector<Y3DLIGHT *> lights;
    Y3DLIST *lightList = nullptr;
    Y3DCOVERAGE *coverage = nullptr;

    void SetUp() override
    {
        open(64, 48);
        cam = Y3D_CameraCreate();
        ASSERT_NE(cam, nullptr);
        Y3D_CameraUseFloatAngles(cam, 1);
        Y3D_CameraSetProjection(cam, Y3D_PROJECTION_PERSPECTIVE);
        Y3D_CameraSetRasterSize(cam, 64, 48);
        Y3D_CameraSetViewport(cam, 0, 0, 64, 48);
        Y3D_CameraSetLens(cam, 900, 900, 1, 100);
        lookFrom(0, 0, 0, 1, 0, 0);
        lightList = Y3D_ListCreate();
        Y3D_DrawListReset();
        Y3D_FrameStats = {};
    }
    void TearDown() override
    {
        Y3D_BatchDiscard();
        Y3D_DrawListSetCoverage(nullptr);
        Y3D_DrawListReset();
        Y3D_CoverageFree(coverage);
        for (Y3DMESH *m : meshes)
            Y3D_MeshFree(m);
        for (Y3DMATERIAL *m : materials)
            Y3D_MaterialFree(m);
        for (Y3DLIGHT *l : lights)
            Y3D_LightFree(l);
        Y3D_ListFree(lightList);
        Y3D_CameraFree(cam);
    }
    void lookFrom(float x, float y, float z, float dx, float dy, float dz)
    {
        cam->position[0] = x;
        cam->position[1] = y;
        cam->position[2] = z;
        Y3D_CameraLookAlong(cam, dx, dy, dz);
    }
    Y3DMATERIAL *material(float alpha = 1.0f, uint8_t flags = 0)
    {
        Y3DMATERIAL *m = Y3D_MaterialCreate(nullptr);
        m->alpha = alpha;
        m->flags = flags;
        materials.push_back(m);
        return m;
    }
    Y3DLIGHT *light(int type, float x, float y, float z)
    {
        Y3DLIGHT *l = Y3D_LightCreate(type);
        l->position[0] = x;
        l->position[1] = y;
        l->position[2] = z;
        lights.push_back(l);
        Y3D_ListAppend(lightList, nullptr, 0, l);
        return l;
    }
    // One triangle in the plane x = at, 4 units across; facing the camera at the origin unless
    // turned away.
    Y3DMESH *triangle(Y3DMATERIAL *m, float at = 10, bool away = false)
    {
        Y3DMESH *mesh = Y3D_MeshCreate(3, 1);
        const float p[3][3] = {{at, -2, -2}, {at, -2, 2}, {at, 2, -2}};
        for (int i = 0; i < 3; i++)
            for (int k = 0; k < 3; k++)
                mesh->vertices[i].pos[k] = p[i][k];
        Y3DMESHTRI *t = &mesh->triangles[0];
        t->v[0] = &mesh->vertices[0];
        t->v[1] = &mesh->vertices[away ? 2 : 1];
        t->v[2] = &mesh->vertices[away ? 1 : 2];
        t->material = m;
        meshes.push_back(mesh);
        return mesh;
    }
    // Object matrix: uniform scale s, a half turn about z when turned, then a move by t.
    static Y3DXFORM xform(float tx = 0, float ty = 0, float tz = 0, float s = 1, bool turned = false)
    {
        Y3DXFORM x = {};
        float r = turned ? -1.0f : 1.0f;
        const float object[16] = {r * s, 0, 0, tx, 0, r * s, 0, ty, 0, 0, s, tz, 0, 0, 0, 1};
        const float inverse[12] = {r / s, 0, 0, -r * tx / s, 0, r / s, 0, -r * ty / s, 0, 0, 1 / s, -tz / s};
        for (int i = 0; i < 16; i++)
            x.object[i] = object[i];
        for (int i = 0; i < 12; i++)
            x.inverse[i] = inverse[i];
        return x;
    }
    static int pendingVertices()
    {
        int n = 0;
        Y3D_BatchPending(&n, nullptr);
        return n;
    }
    static int listLength(int kind)
    {
        int n = 0;
        for (Y3DDEFERPRIM *p = Y3D_DrawLists.lists[kind]; p; p = p->next)
            n++;
        return n;
    }
};

TEST_F(MeshRender, WhereEachFaceGoes)
{
    enum { DROPPED = -2, BATCH = -1 };
    const struct {
        const char *name;
        float alpha;
        uint8_t flags;
        bool away;
        int accepted;
        int where;   // BATCH, DROPPED or a deferred list
    } cases[] = {
        {"opaque front", 1.0f, 0, false, 1, BATCH},
        {"opaque back", 1.0f, 0, true, 0, DROPPED},
        {"two-sided back", 1.0f, Y3D_MAT_TWOSIDED, true, 1, BATCH},
        {"half alpha back", 0.5f, 0, true, 1, Y3D_DRAWLIST_TRANSLUCENT_BACK},
        {"half alpha front", 0.5f, 0, false, 1, Y3D_DRAWLIST_TRANSLUCENT_FRONT},
        {"alpha-tested front", 1.0f, Y3D_MAT_ALPHATEST, false, 1, Y3D_DRAWLIST_ALPHATEST_FRONT},
        {"alpha-tested back", 1.0f, Y3D_MAT_ALPHATEST, true, 1, Y3D_DRAWLIST_ALPHATEST_BACK},
        {"alpha 0.001 rounds to 0", 0.001f, 0, false, 1, DROPPED},
        {"alpha a little above 1 stays opaque", 1.002f, 0, false, 1, BATCH},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Y3D_FrameStats = {};
        Y3D_DrawListReset();
        Y3DMESH *mesh = triangle(material(c.alpha, c.flags), 10, c.away);
        Y3DXFORM xf = xform();
        Y3D_MeshDraw(mesh, cam, &xf, nullptr);
        EXPECT_EQ(Y3D_FrameStats.polysAccepted, (uint32_t)c.accepted);
        EXPECT_EQ(pendingVertices(), c.where == BATCH ? 3 : 0);
        EXPECT_EQ(Y3D_FrameStats.polysEmitted, c.where == BATCH ? 1u : 0u);
        for (int k = 0; k < Y3D_DRAWLIST_COUNT; k++)
            EXPECT_EQ(listLength(k), k == c.where ? 1 : 0) << "list " << k;
        if (c.where >= 0) {
            const Y3DDEFERPRIM *p = Y3D_DrawLists.lists[c.where];
            EXPECT_EQ(p->vertices[0].diffuse >> 24, (uint32_t)std::lround(c.alpha * 255));
        }
        Y3D_BatchDiscard();
    }
}

TEST_F(MeshRender, CoveragePathDrawsOnlyWhatIsNotHidden)
{
    coverage = Y3D_CoverageCreate();
    ASSERT_EQ(Y3D_CoverageResize(coverage, 64, 48), 1);
    Y3D_DrawListSetCoverage(coverage);
    Y3DMATERIAL *m = material();
    Y3DXFORM xf = xform();
    Y3D_MeshDraw(triangle(m, 10), cam, &xf, nullptr);
    EXPECT_EQ(pendingVertices(), 3);
    Y3D_MeshDraw(triangle(m, 20), cam, &xf, nullptr);   // wholly behind the first
    EXPECT_EQ(pendingVertices(), 3);
    Y3D_MeshDraw(triangle(m, 5), cam, &xf, nullptr);    // in front
    EXPECT_EQ(pendingVertices(), 6);
    EXPECT_EQ(Y3D_FrameStats.polysAccepted, 3u);
    EXPECT_EQ(Y3D_FrameStats.polysEmitted, 2u);
}

TEST_F(MeshRender, SphereTest)
{
    const struct {
        const char *name;
        float centre[3];   // mesh space
        float radius;
        float scale;       // of the object
        bool passes;
    } cases[] = {
        {"touching the near distance", {0.5f, 0, 0}, 0.5f, 1, true},
        {"just before the near distance", {0.49f, 0, 0}, 0.5f, 1, false},
        {"touching the far distance", {100.5f, 0, 0}, 0.5f, 1, true},
        {"just beyond the far distance", {100.6f, 0, 0}, 0.5f, 1, false},
        {"behind the camera", {-5, 0, 0}, 1, 1, false},
        {"outside a side plane", {10, 12, 0}, 1, 1, false},
        {"outside the top plane", {10, 0, 12}, 1, 1, false},
        // world centre (10, 12, 0) again; the doubled radius 2 reaches over the plane at 1.41
        {"scaled object reaches into view", {5, 6, 0}, 1, 2, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Y3D_FrameStats = {};
        Y3DMESH *mesh = triangle(material());
        for (int k = 0; k < 3; k++)
            mesh->centre[k] = c.centre[k];
        mesh->radius = c.radius;
        mesh->radiusSq = c.radius * c.radius;
        mesh->boundsValid = 1;
        Y3DXFORM xf = xform(0, 0, 0, c.scale);
        Y3D_MeshDraw(mesh, cam, &xf, nullptr);
        // The call, its triangles and vertices count whether or not it is seen.
        EXPECT_EQ(Y3D_FrameStats.objectDraws, 1u);
        EXPECT_EQ(Y3D_FrameStats.trisSubmitted, 1u);
        EXPECT_EQ(Y3D_FrameStats.vertsSubmitted, 3u);
        EXPECT_EQ(Y3D_FrameStats.objectsPassed, c.passes ? 1u : 0u);
        EXPECT_EQ(Y3D_FrameStats.vertsTransformed, c.passes ? 3u : 0u);
        EXPECT_EQ(mesh->stamp, c.passes ? 1u : 0u);
    }
}

// The vertex colours depend only on where camera and light stand relative to the mesh, however
// the object is turned and moved.
TEST_F(MeshRender, LightingIsDoneInMeshSpace)
{
    Y3DMATERIAL *m = material();
    m->diffuse[0] = m->diffuse[1] = m->diffuse[2] = 0.05f;
    m->specular[0] = 1.0f;
    m->specular[1] = 0.5f;
    m->shine = 0.6f;
    m->selfIllum[2] = 0.125f;
    // A grazing light, so that the specular part wins where the eye looks along its reflection.
    Y3DLIGHT *l = light(Y3D_LIGHT_DIRECTIONAL, 0, -15, 0);
    l->target[0] = 10;

    Y3DMESH *plain = triangle(m);
    Y3DXFORM xf = xform();
    lookFrom(0, 1, 0, 1, 0, 0);
    Y3D_MeshDraw(plain, cam, &xf, lightList);

    // The same mesh half turned about z and moved by (40, 30, 0); camera and light go along.
    Y3DMESH *turned = triangle(m);
    Y3DXFORM xt = xform(40, 30, 0, 1, true);
    lookFrom(40, 29, 0, -1, 0, 0);
    l->position[0] = 40;
    l->position[1] = 45;
    l->target[0] = 30;
    l->target[1] = 30;
    Y3D_MeshDraw(turned, cam, &xt, lightList);

    EXPECT_NEAR(xt.eye[0], 0, 1e-4f);
    EXPECT_NEAR(xt.eye[1], 1, 1e-4f);
    int specular = 0;
    for (int i = 0; i < 3; i++) {
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(turned->vertices[i].color[k], plain->vertices[i].color[k], 1e-4f) << i << "," << k;
        specular += plain->vertices[i].color[0] > plain->vertices[i].color[1] + 0.01f;
    }
    EXPECT_GT(specular, 0) << "the case should reach the specular part";
    EXPECT_LT(specular, 3) << "and the diffuse part";
    EXPECT_EQ(pendingVertices(), 6);
}

// Two faces of different materials share an edge: its vertices are lit again for the second
// face; a vertex of one material is transformed and lit once.
TEST_F(MeshRender, SharedVerticesOfMixedMaterialsAreLitPerFace)
{
    Y3DMATERIAL *red = material(), *blue = material();
    red->diffuse[1] = red->diffuse[2] = 0;
    blue->diffuse[0] = blue->diffuse[1] = 0;
    light(Y3D_LIGHT_DIRECTIONAL, 0, 0, 0)->target[0] = 10;   // shining along +x onto the faces
    Y3DMESH *mesh = Y3D_MeshCreate(4, 2);
    meshes.push_back(mesh);
    const float p[4][3] = {{10, -2, -2}, {10, -2, 2}, {10, 2, -2}, {10, 2, 2}};
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 3; k++)
            mesh->vertices[i].pos[k] = p[i][k];
    const int corners[2][3] = {{0, 1, 2}, {2, 1, 3}};
    for (int t = 0; t < 2; t++) {
        for (int k = 0; k < 3; k++)
            mesh->triangles[t].v[k] = &mesh->vertices[corners[t][k]];
        mesh->triangles[t].material = t ? blue : red;
    }
    Y3DXFORM xf = xform();
    Y3D_MeshDraw(mesh, cam, &xf, lightList);
    ASSERT_EQ(pendingVertices(), 6);
    EXPECT_EQ(mesh->vertices[1].materialTag, Y3D_MESH_TAG_MIXED);
    EXPECT_EQ(Y3D_FrameStats.vertsTransformed, 4u);
    const Y3DTLVERTEX *v = Y3D_BatchVertices();
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(v[i].diffuse, 0xFFFF0000u) << "red face, corner " << i;
        EXPECT_EQ(v[3 + i].diffuse, 0xFF0000FFu) << "blue face, corner " << i;
    }
}

TEST_F(MeshRender, FaceColouredMeshIgnoresLights)
{
    light(Y3D_LIGHT_DIRECTIONAL, 0, 0, 0)->target[0] = 10;
    Y3DMESH *mesh = triangle(material());
    mesh->faceColored = 1;
    const float colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int k = 0; k < 3; k++)
        for (int c = 0; c < 3; c++)
            mesh->triangles[0].color[k][c] = colours[k][c];
    Y3DXFORM xf = xform();
    Y3D_MeshDraw(mesh, cam, &xf, lightList);
    ASSERT_EQ(pendingVertices(), 3);
    const Y3DTLVERTEX *v = Y3D_BatchVertices();
    EXPECT_EQ(v[0].diffuse, 0xFFFF0000u);
    EXPECT_EQ(v[1].diffuse, 0xFF00FF00u);
    EXPECT_EQ(v[2].diffuse, 0xFF0000FFu);
    EXPECT_EQ(lights[0]->meshDirection[0], 0.0f) << "lights are not even transformed";
}

// A corner that is not a number (as a damaged model file can give) reaches the batch unfogged
// instead of through an out-of-range conversion of its fog factor.
TEST_F(MeshRender, FaceColouredCornerThatIsNotANumberIsNotFogged)
{
    Y3D_FogState.startDepth = 0.2f;
    Y3D_FogState.endDepth = 0.6f;
    Y3D_FogState.depthScale = 255.0f / 0.4f;
    Y3DMESH *mesh = triangle(material());
    mesh->faceColored = 1;
    Y3D_MeshComputeNormals(mesh);   // the plane from the sound corners, so the face is drawn
    mesh->vertices[2].pos[1] = NAN;
    mesh->centre[0] = 10;
    mesh->radius = 4;
    mesh->boundsValid = 1;
    Y3DXFORM xf = xform();
    Y3D_MeshDraw(mesh, cam, &xf, nullptr);
    Y3D_FogState = {};
    ASSERT_EQ(pendingVertices(), 3);
    EXPECT_EQ(Y3D_BatchVertices()[2].specular >> 24, 255u);
}

TEST_F(MeshRender, FixedDepthKeepsTheDepthAndIgnoresTheFarPlane)
{
    Y3DMESH *mesh = triangle(material(), 150);   // beyond the far distance of 100
    mesh->centre[0] = 50;                       // a sphere that passes, as for a sky far away
    mesh->radius = 200;
    mesh->boundsValid = 1;
    Y3D_MeshSetVertexColor(mesh, 0.5f, 0.25f, 1.0f);
    Y3DXFORM xf = xform();
    Y3D_MeshDrawFixedDepth(mesh, cam, &xf, 0.75f, 0.5f);
    ASSERT_EQ(pendingVertices(), 3);
    const Y3DTLVERTEX *v = Y3D_BatchVertices();
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(v[i].z, 0.75f);
        EXPECT_EQ(v[i].diffuse, 0x80804000u | 0xFFu);
        EXPECT_EQ(mesh->vertices[i].clip & Y3D_CLIP_FAR, 0u);
    }
    Y3D_BatchDiscard();
    // Back faces are never drawn, not even two-sided ones.
    Y3DMESH *back = triangle(material(1, Y3D_MAT_TWOSIDED), 10, true);
    Y3D_MeshDrawFixedDepth(back, cam, &xf, 0.75f, 1.0f);
    EXPECT_EQ(pendingVertices(), 0);
}

// A tree of three parallel faces at x = 15 (back child), 10 (root) and 5 (front child), all
// facing -x and two-sided.
TEST_F(MeshRender, TreeDrawsBackToFrontAndOnlyFacesSeenFromTheFront)
{
    Y3DMATERIAL *m = material(1, Y3D_MAT_TWOSIDED);
    Y3DMESH *mesh = Y3D_MeshCreate(9, 0);
    meshes.push_back(mesh);
    Y3DMESHNODE *nodes[3];
    const float at[3] = {10, 5, 15};
    for (int n = 0; n < 3; n++) {
        nodes[n] = Y3D_MeshAllocNode();
        const float p[3][3] = {{at[n], -2, -2}, {at[n], -2, 2}, {at[n], 2, -2}};
        for (int i = 0; i < 3; i++) {
            for (int k = 0; k < 3; k++)
                mesh->vertices[3 * n + i].pos[k] = p[i][k];
            nodes[n]->tri.v[i] = &mesh->vertices[3 * n + i];
        }
        nodes[n]->tri.material = m;
        Y3D_TrianglePlane(&nodes[n]->tri);
    }
    nodes[0]->front = nodes[1];
    nodes[0]->back = nodes[2];
    mesh->type = Y3D_MESH_BSP;
    mesh->root = nodes[0];
    mesh->planesValid = 1;
    Y3D_MeshComputeBounds(mesh);
    Y3DXFORM xf = xform();

    Y3D_MeshDraw(mesh, cam, &xf, nullptr);
    ASSERT_EQ(pendingVertices(), 9);
    const Y3DTLVERTEX *v = Y3D_BatchVertices();
    EXPECT_GT(v[0].z, v[3].z) << "x = 15 before x = 10";
    EXPECT_GT(v[3].z, v[6].z) << "x = 10 before x = 5";
    Y3D_BatchDiscard();

    // From x = 20 looking back, every face is seen from behind: none is drawn.
    lookFrom(20, 0, 0, -1, 0, 0);
    Y3D_MeshDraw(mesh, cam, &xf, nullptr);
    EXPECT_EQ(pendingVertices(), 0);
    // Between the root and the back child: only the back child faces the eye.
    lookFrom(12, 0, 0, 1, 0, 0);
    Y3D_MeshDraw(mesh, cam, &xf, nullptr);
    EXPECT_EQ(pendingVertices(), 3);
}

TEST_F(MeshRender, NothingToDrawChangesNothing)
{
    Y3DXFORM xf = xform();
    Y3DMESH *empty = Y3D_MeshCreate(0, 0);
    meshes.push_back(empty);
    Y3D_MeshDraw(empty, cam, &xf, lightList);
    Y3D_MeshDraw(nullptr, cam, &xf, lightList);
    Y3D_MeshDraw(triangle(material()), nullptr, &xf, lightList);
    Y3D_MeshDrawFixedDepth(empty, cam, &xf, 0.5f, 1);
    Y3D_MeshDrawFaceTransformed(nullptr, cam);
    EXPECT_EQ(Y3D_FrameStats.objectDraws, 0u);
    EXPECT_EQ(pendingVertices(), 0);
}

}   // namespace
