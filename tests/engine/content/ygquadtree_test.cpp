// The placed-object quadtree: splitting, straddling objects drawn once, frustum and coverage
// culling, hiding below a row, removal, picks down to the texel, segments, line of sight, the
// ellipsoid slide and the point-in-triangle test.
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "engine/content/ygquadtree.h"
#include "engine/y3dmeshbuild.h"
#include "tests/engine/y3denginefixture.h"

namespace {

class QuadTreeTest : public EngineTest {
protected:
    ygQuadTree_t *tree = nullptr;
    std::vector<Y3DMESH *> meshes;
    std::vector<Y3DMATERIAL *> materials;
    std::vector<Y3DTEXTURE *> textures;
    Y3DCAMERA *cam = nullptr;
    static std::map<ygPlacedObject_t *, int> drawn;
    static void count(ygPlacedObject_t *o, int, void *) { drawn[o]++; }

    void SetUp() override
    {
        open(64, 48);
        ygSineTableInit();
        drawn.clear();
    }
    void TearDown() override
    {
        ygQuadTreeFree(tree);
        for (auto *m : meshes)
            Y3D_MeshFree(m);
        for (auto *m : materials)
            Y3D_MaterialFree(m);
        for (auto *t : textures)
            Y3D_TextureFree(t);
        Y3D_CameraFree(cam);
        ygSineTableRelease();
    }
    Y3DMATERIAL *material(Y3DTEXTURE *texture = nullptr)
    {
        materials.push_back(Y3D_MaterialCreate(texture));
        return materials.back();
    }
    // A solid box object of the size centred at (x, y, z).
    ygPlacedObject_t *box(float x, float y, float z, float w, float d, float h, bool solid = true)
    {
        meshes.push_back(Y3D_MeshBuildBox(nullptr, material(), w, d, h));
        ygPlacedObject_t *o = ygPlacedObjectCreate(YG_PLACED_MESH);
        ygPlacedObjectAddLevel(o, meshes.back(), 0, 100000);
        ygPlacedObjectSetPosition(o, x, y, z);
        o->flags = solid ? YG_PLACED_SOLID : 0;
        o->drawCallback = count;
        return o;
    }
    // A one-sided square in the z = 0 plane facing +z, 2h on a side, u running 0..uTiles along x.
    Y3DMESH *quad(float h, Y3DMATERIAL *m, float uTiles = 1)
    {
        Y3DMESH *q = Y3D_MeshCreate(4, 2);
        const float p[4][3] = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
        const float uv[4][2] = {{0, 0}, {uTiles, 0}, {uTiles, 1}, {0, 1}};
        for (int i = 0; i < 4; i++)
            std::memcpy(q->vertices[i].pos, p[i], sizeof p[i]);
        const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (int t = 0; t < 2; t++)
            for (int k = 0; k < 3; k++) {
                q->triangles[t].v[k] = &q->vertices[tris[t][k]];
                q->triangles[t].uv[k][0] = uv[tris[t][k]][0];
                q->triangles[t].uv[k][1] = uv[tris[t][k]][1];
                q->triangles[t].material = m;
            }
        Y3D_MeshComputeNormals(q);
        Y3D_MeshComputeBounds(q);
        meshes.push_back(q);
        return q;
    }
    ygPlacedObject_t *placed(Y3DMESH *mesh, float x, float y, float z)
    {
        ygPlacedObject_t *o = ygPlacedObjectCreate(YG_PLACED_MESH);
        ygPlacedObjectAddLevel(o, mesh, 0, 100000);
        ygPlacedObjectSetPosition(o, x, y, z);
        o->flags = YG_PLACED_SOLID;
        return o;
    }
    // A perspective camera over the 64 x 48 raster.
    void look(float x, float y, float z, float dx, float dy, float dz)
    {
        if (!cam)
            cam = Y3D_CameraCreate();
        Y3D_CameraUseFloatAngles(cam, 1);
        Y3D_CameraSetProjection(cam, Y3D_PROJECTION_PERSPECTIVE);
        Y3D_CameraSetRasterSize(cam, 64, 48);
        Y3D_CameraSetViewport(cam, 0, 0, 64, 48);
        Y3D_CameraSetLens(cam, 900, 675, 1, 2000);
        cam->position[0] = x;
        cam->position[1] = y;
        cam->position[2] = z;
        Y3D_CameraLookAlong(cam, dx, dy, dz);
    }
    void draw(int coverage)
    {
        Y3D_BeginFrame(1, 1);
        ygQuadTreeDraw(tree, cam, coverage);
        Y3D_EndFrame(0);
    }
    static bool linked(const ygQuadNode_t *n, const ygPlacedObject_t *o)
    {
        if (!n)
            return false;
        for (const ygQuadLink_t *l = n->links; l; l = l->next)
            if (l->object == o)
                return true;
        for (auto *c : n->children)
            if (linked(c, o))
                return true;
        return false;
    }
};
std::map<ygPlacedObject_t *, int> QuadTreeTest::drawn;

TEST_F(QuadTreeTest, LeafSplitsAtElevenObjectsWhileItsEdgeIsAboveThirtyTwo)
{
    for (float edge : {64.0f, 32.0f}) {
        ygQuadTreeFree(tree);
        tree = ygQuadTreeCreate(0, 0, edge);
        ASSERT_NE(tree, nullptr);
        std::vector<ygPlacedObject_t *> objs;
        for (int i = 0; i < 11; i++) {
            objs.push_back(box(5.0f + (float)i, 5, 1, 2, 2, 2));
            ygQuadTreeInsert(tree, objs.back());
            EXPECT_EQ(objs.back()->dirty, 0u);
            if (i == 9) {
                EXPECT_EQ(tree->root.children[0], nullptr) << edge;
            }
        }
        if (edge == 64) {
            ASSERT_NE(tree->root.children[0], nullptr);
            EXPECT_EQ(tree->root.count, 0u);
            EXPECT_EQ(tree->root.links, nullptr);
            EXPECT_EQ(tree->root.children[0]->count, 11u);
            for (int q = 1; q < 4; q++)
                EXPECT_EQ(tree->root.children[q]->links, nullptr);
        } else {
            EXPECT_EQ(tree->root.children[0], nullptr);
            EXPECT_EQ(tree->root.count, 11u);
        }
        for (auto *o : objs)
            EXPECT_EQ(o->linkCount, 1u);
        // The root's box has grown to hold them, in z too.
        EXPECT_NEAR(tree->root.boxMin[2], -0.1f, 1e-4);
        EXPECT_NEAR(tree->root.boxMax[2], 2.1f, 1e-4);
    }
}

TEST_F(QuadTreeTest, StraddlingObjectIsLinkedFourTimesAndDrawnOncePerFrame)
{
    tree = ygQuadTreeCreate(0, 0, 64);
    std::vector<ygPlacedObject_t *> objs;
    for (int i = 0; i < 10; i++)
        objs.push_back(box(4.0f + 2.5f * (float)i, 8, 1, 2, 2, 2));
    ygPlacedObject_t *mid = box(32, 32, 1, 4, 4, 2);
    objs.push_back(mid);
    for (auto *o : objs)
        ygQuadTreeInsert(tree, o);
    ASSERT_NE(tree->root.children[0], nullptr);
    EXPECT_EQ(mid->linkCount, 4u);
    for (auto *c : tree->root.children)
        EXPECT_TRUE(linked(c, mid));

    look(-60, 32, 20, 1, 0, -0.25f);
    for (int coverage : {0, 1, 0}) {
        drawn.clear();
        draw(coverage);
        EXPECT_EQ(drawn[mid], 1) << coverage;
        if (!coverage) {
            EXPECT_EQ(drawn.size(), objs.size());
            for (auto &d : drawn)
                EXPECT_EQ(d.second, 1);
        }
    }
    // Turned away, the frustum test drops the whole tree.
    look(-60, 32, 20, -1, 0, 0);
    drawn.clear();
    draw(0);
    EXPECT_TRUE(drawn.empty());

    ygQuadTreeRemove(tree, mid);
    EXPECT_EQ(mid->linkCount, 0u);
    EXPECT_FALSE(linked(&tree->root, mid));
    ygPlacedObjectFree(mid);
}

TEST_F(QuadTreeTest, CoverageSkipsNodesBehindAWall)
{
    tree = ygQuadTreeCreate(0, 0, 256);
    // A wall across the whole view in quadrants 0 and 2, and ten objects behind it in 1 and 3.
    ygPlacedObject_t *wall = box(20, 128, 0, 2, 256, 400);
    ygQuadTreeInsert(tree, wall);
    std::vector<ygPlacedObject_t *> hidden;
    for (int i = 0; i < 10; i++) {
        hidden.push_back(box(200, 20.0f + 22.0f * (float)i, 0, 4, 4, 4));
        ygQuadTreeInsert(tree, hidden.back());
    }
    ASSERT_NE(tree->root.children[0], nullptr);
    EXPECT_EQ(wall->linkCount, 2u);
    look(-20, 128, 0, 1, 0, 0);

    draw(1);
    EXPECT_EQ(drawn[wall], 1);
    for (auto *o : hidden)
        EXPECT_EQ(drawn.count(o), 0u);
    drawn.clear();
    draw(0);
    for (auto *o : hidden)
        EXPECT_EQ(drawn[o], 1);
}

TEST_F(QuadTreeTest, HideBelowSkipsLowNodesForTheNextDrawOnly)
{
    tree = ygQuadTreeCreate(0, 0, 64);
    std::vector<ygPlacedObject_t *> low;
    for (int i = 0; i < 10; i++) {
        low.push_back(box(4.0f + 2.5f * (float)i, 8, 1, 2, 2, 2));
        ygQuadTreeInsert(tree, low.back());
    }
    ygPlacedObject_t *pole = box(48, 48, 50, 2, 2, 100);
    ygQuadTreeInsert(tree, pole);
    ASSERT_NE(tree->root.children[0], nullptr);
    look(-20, 32, 10, 1, 0, 0);

    // Every corner of the low quadrant lies below the middle row; the pole reaches above it.
    ygQuadTreeHideBelow(tree, cam, 0, 0, 64, 64, 24);
    draw(0);
    for (auto *o : low)
        EXPECT_EQ(drawn.count(o), 0u);
    EXPECT_EQ(drawn[pole], 1);
    drawn.clear();
    draw(0);
    EXPECT_EQ(drawn.size(), 11u);

    // A rectangle that does not hold the low quadrant whole, or a row below everything, hides
    // nothing.
    for (float maxX : {20.0f, 64.0f}) {
        ygQuadTreeHideBelow(tree, cam, 0, 0, maxX, 64, maxX == 64 ? 60 : 24);
        drawn.clear();
        draw(0);
        EXPECT_EQ(drawn.size(), 11u) << maxX;
    }
    ygQuadTreeHideBelow(nullptr, cam, 0, 0, 1, 1, 0);
    ygQuadTreeHideBelow(tree, nullptr, 0, 0, 1, 1, 0);

    // The eye a hair in front of the box's near face: its tall corners land rows beyond any
    // integer above and below the screen, and the node stays shown.
    const float nearX = tree->root.boxMin[0];
    look(std::nextafter(nearX, -1000.0f), 32, 50, 1, 0, 0);
    ygQuadTreeHideBelow(tree, cam, -100, -100, 100, 100, 24);
    drawn.clear();
    draw(0);
    EXPECT_EQ(drawn[pole], 1);
}

TEST_F(QuadTreeTest, RemovalAfterAMoveLeavesNoLink)
{
    tree = ygQuadTreeCreate(0, 0, 64);
    std::vector<ygPlacedObject_t *> objs;
    for (int i = 0; i < 11; i++) {
        objs.push_back(box(4.0f + 2.5f * (float)i, 8, 1, 2, 2, 2));
        ygQuadTreeInsert(tree, objs.back());
    }
    // Moved into another quadrant and drawn: its box changes while its links stay where they were.
    ygPlacedObject_t *o = objs[3];
    ygPlacedObjectSetPosition(o, 50, 50, 1);
    look(-60, 32, 20, 1, 0, -0.25f);
    draw(0);
    EXPECT_EQ(o->dirty, 0u);
    ygQuadTreeRemove(tree, o);
    EXPECT_EQ(o->linkCount, 0u);
    EXPECT_FALSE(linked(&tree->root, o));
    ygPlacedObjectFree(o);
    ygQuadTreeRemove(tree, nullptr);
    ygQuadTreeInsert(nullptr, objs[0]);
    // The rest are freed with the tree (the sanitizer sees any leak or double free).
}

// Camera fields that the pick reads: a far plane 1000 below, 200 on a side, so that the middle
// pixel of a 101 x 101 raster looks straight down.
void s_DownCamera(Y3DCAMERA *cam, float x, float y, float z)
{
    cam->rasterWidth = cam->rasterHeight = 101;
    cam->farDist = 1000;
    cam->position[0] = x;
    cam->position[1] = y;
    cam->position[2] = z;
    const float corners[4][2] = {{-100, 100}, {100, 100}, {100, -100}, {-100, -100}};
    for (int i = 0; i < 4; i++) {
        cam->worldCorners[4 + i][0] = x + corners[i][0];
        cam->worldCorners[4 + i][1] = y + corners[i][1];
        cam->worldCorners[4 + i][2] = z - 1000;
    }
}

TEST_F(QuadTreeTest, PickFindsTheNearestFrontFaceBeyondHalfAUnit)
{
    tree = ygQuadTreeCreate(0, 0, 64);
    ygPlacedObject_t *b = box(32, 32, 0, 10, 10, 10);
    ygPlacedObject_t *ghost = box(32, 32, 20, 10, 10, 10, false);   // not solid: never picked
    ygQuadTreeInsert(tree, b);
    ygQuadTreeInsert(tree, ghost);
    cam = Y3D_CameraCreate();
    s_DownCamera(cam, 32, 32, 100);
    ygPlacedObject_t *hit = nullptr;
    float x = 0, y = 0, z = 0, d = 0;
    ASSERT_EQ(ygQuadTreePick(tree, cam, 50, 50, &hit, &x, &y, &z, &d), 1);
    EXPECT_EQ(hit, b);
    EXPECT_NEAR(x, 32, 1e-3);
    EXPECT_NEAR(y, 32, 1e-3);
    EXPECT_NEAR(z, 5, 1e-3);
    EXPECT_NEAR(d, 95, 1e-3);
    // The corner pixel looks past the box.
    EXPECT_EQ(ygQuadTreePick(tree, cam, 0, 0, &hit, &x, &y, &z, &d), 0);
    EXPECT_EQ(hit, nullptr);
    // 0.3 above the top face: too close; every other face has the eye behind it.
    s_DownCamera(cam, 32, 32, 5.3f);
    hit = b;
    EXPECT_EQ(ygQuadTreePick(tree, cam, 50, 50, &hit, &x, &y, &z, &d), 0);
    EXPECT_EQ(hit, nullptr);
    s_DownCamera(cam, 32, 32, 5.6f);
    EXPECT_EQ(ygQuadTreePick(tree, cam, 50, 50, &hit, &x, &y, &z, &d), 1);
    EXPECT_NEAR(d, 0.6f, 1e-3);
    EXPECT_EQ(ygQuadTreePick(nullptr, cam, 50, 50, &hit, &x, &y, &z, &d), 0);
    EXPECT_EQ(ygQuadTreePick(tree, nullptr, 50, 50, &hit, &x, &y, &z, &d), 0);
}

TEST_F(QuadTreeTest, SegmentsAndLineOfSight)
{
    tree = ygQuadTreeCreate(0, 0, 64);
    // A one-sided floor facing up at z 0, and two boxes on a line along x at height 50.
    ygPlacedObject_t *floor = placed(quad(20, nullptr), 32, 32, 0);
    ygPlacedObject_t *nearBox = box(30, 32, 50, 10, 10, 10);
    ygPlacedObject_t *farBox = box(55, 32, 50, 10, 10, 10);
    // Inserted last, the far box is met first by the walk.
    for (auto *o : {floor, nearBox, farBox})
        ygQuadTreeInsert(tree, o);

    const struct {
        float from[3], to[3];
        int hit;
        float distance;
    } segments[] = {
        {{32, 32, 20}, {32, 32, -20}, 1, 20},     // onto the floor's front
        {{32, 32, -20}, {32, 32, 20}, 0, 0},      // from behind: the floor is not met
        {{32, 32, 20}, {32, 32, 10}, 0, 0},       // ends short of it
        {{32, 32, 20}, {32, 32, 20}, 0, 0},       // two equal points meet nothing
        {{10, 32, 50}, {60, 32, 50}, 1, 15},      // the near box's face at x 25
    };
    for (const auto &s : segments) {
        ygPlacedObject_t *hit = nullptr;
        float x = 0, y = 0, z = 0, d = -1;
        EXPECT_EQ(ygQuadTreeIntersectSegment(tree, s.from, s.to, &hit, &x, &y, &z, &d), s.hit) << s.from[2];
        if (s.hit) {
            EXPECT_NEAR(d, s.distance, 1e-3);
        } else {
            EXPECT_EQ(hit, nullptr);
        }
    }

    const struct {
        float from[3], to[3];
        int blocked;
    } sights[] = {
        {{10, 32, 50}, {40, 32, 50}, 1},   // the near box stands between, though the far one is met first
        {{10, 32, 50}, {20, 32, 50}, 0},   // ends before the near box
        {{32, 32, 20}, {32, 32, -20}, 1},
        {{32, 32, -20}, {32, 32, 20}, 0},
        {{10, 32, 50}, {10, 32, 50}, 0},   // a point sees itself
    };
    for (const auto &s : sights)
        EXPECT_EQ(ygQuadTreeLineOfSight(tree, s.from, s.to), s.blocked) << s.from[0] << " " << s.to[0];
    EXPECT_EQ(ygQuadTreeLineOfSight(nullptr, sights[0].from, sights[0].to), 0);
}

TEST_F(QuadTreeTest, AlphaTestedPickReadsTheTexelOfATiledTexture)
{
    // 4 x 4 texels: columns 0 and 1 clear, 2 and 3 opaque; the floor repeats it four times along x.
    Y3DTEXTURE *tex = solidTexture(0xFF808080u, 4, 4);
    Y3DTEXTURE *clear = solidTexture(0x00808080u, 4, 4);
    textures = {tex, clear};
    void *p = nullptr;
    int pitch = 0;
    ASSERT_EQ(Y3D_TextureLockWrite(tex, 0, &p, &pitch), 1);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 2; x++)
            ((uint32_t *)((uint8_t *)p + (size_t)y * pitch))[x] = 0x00808080u;
    Y3D_TextureUnlock(tex, 0);
    Y3DMATERIAL *m = material(tex);
    m->flags |= Y3D_MAT_ALPHATEST;
    tree = ygQuadTreeCreate(0, 0, 64);
    ygPlacedObject_t *floor = placed(quad(10, m, 4), 32, 32, 0);   // x 22..42, 5 units per tile
    ygQuadTreeInsert(tree, floor);

    const struct {
        float x;   // world x of a straight-down segment
        int hit;
    } cases[] = {
        {22 + 1.25f * 5, 0},   // u 1.25 -> 0.25: clear texel 0
        {22 + 2.90f * 5, 1},   // u 2.9 -> 0.9: opaque texel 2 (unwrapped it would index column 8)
        {22 + 3.80f * 5, 1},
        {22 + 0.10f * 5, 0},
    };
    for (const auto &c : cases) {
        const float from[3] = {c.x, 30, 10}, to[3] = {c.x, 30, -10};
        float d = 0;
        EXPECT_EQ(ygQuadTreeIntersectSegment(tree, from, to, nullptr, nullptr, nullptr, nullptr, &d), c.hit) << c.x;
        if (c.hit) {
            EXPECT_NEAR(d, 10, 1e-3);
        }
    }
    // As the object's override material it reads the override texture.
    floor->overrideMaterial = m;
    floor->overrideTexture = clear;
    const float from[3] = {22 + 2.9f * 5, 30, 10}, to[3] = {22 + 2.9f * 5, 30, -10};
    EXPECT_EQ(ygQuadTreeIntersectSegment(tree, from, to, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(QuadTreeTest, EllipsoidStopsAtItsRadiusFromAWallAndSlidesAlong)
{
    tree = ygQuadTreeCreate(-512, -512, 1024);
    ygPlacedObject_t *wall = box(0, 101, 0, 1000, 2, 1000);   // its -y face at y 100
    ygQuadTreeInsert(tree, wall);
    const float from[3] = {0, 0, 0};
    const struct {
        float motion[3];
        uint32_t flags;
        int touched;
        float x, y;
    } cases[] = {
        {{0, 200, 0}, YG_PLACED_SOLID, 1, 0, 90},
        {{100, 200, 0}, YG_PLACED_SOLID, 1, 100, 90},   // slides along the wall
        {{0, 50, 0}, YG_PLACED_SOLID, 0, 0, 50},        // stops short of it
        {{0, 200, 0}, 0, 0, 0, 200},                    // not solid: passes through
        {{0, 0, 0}, YG_PLACED_SOLID, 0, 0, 0},
    };
    for (const auto &c : cases) {
        wall->flags = c.flags;
        float out[3] = {-1, -1, -1};
        EXPECT_EQ(ygQuadTreeMoveEllipsoid(tree, from, c.motion, out, 20, 40), c.touched) << c.motion[1];
        EXPECT_NEAR(out[0], c.x, 0.05f);
        EXPECT_NEAR(out[1], c.y, 0.05f);
        EXPECT_NEAR(out[2], 0, 0.05f);
    }
    // A non-blocking face lets it through.
    wall->flags = YG_PLACED_SOLID;
    materials[0]->flags |= Y3D_MAT_NONBLOCK;
    const float motion[3] = {0, 200, 0};
    float out[3];
    EXPECT_EQ(ygQuadTreeMoveEllipsoid(tree, from, motion, out, 20, 40), 0);
    EXPECT_NEAR(out[1], 200, 0.05f);
    EXPECT_EQ(ygQuadTreeMoveEllipsoid(tree, from, motion, out, 0, 40), 0);
    EXPECT_EQ(out[1], 0.0f);
}

TEST(FacePointInside, EveryProjectionAndBothFacings)
{
    // Triangles in the three coordinate planes, each way round; the centroid is inside, a point
    // beyond the first edge outside, a point on an edge inside.
    const float base[3][2] = {{0, 0}, {4, 0}, {0, 4}};
    for (int axis = 0; axis < 3; axis++)
        for (int flip = 0; flip < 2; flip++) {
            Y3DMESHVERTEX v[3] = {};
            const int i = axis == 2 ? 0 : (axis == 1 ? 2 : 1), j = axis == 2 ? 1 : (axis == 1 ? 0 : 2);
            for (int k = 0; k < 3; k++) {
                const int src = flip && k ? 3 - k : k;
                v[k].pos[i] = base[src][0];
                v[k].pos[j] = base[src][1];
                v[k].pos[axis] = 7;
            }
            Y3DMESHTRI tri = {};
            for (int k = 0; k < 3; k++)
                tri.v[k] = &v[k];
            Y3D_TrianglePlane(&tri);
            ASSERT_NEAR(std::fabs(tri.normal[axis]), 1.0f, 1e-6);
            auto at = [&](float a, float b) {
                float p[3];
                p[i] = a;
                p[j] = b;
                p[axis] = 7;
                return ygFacePointInside(&tri, p);
            };
            EXPECT_EQ(at(4.0f / 3, 4.0f / 3), 1) << axis << flip;
            EXPECT_EQ(at(3, 3), 0) << axis << flip;
            EXPECT_EQ(at(-1, 1), 0) << axis << flip;
            EXPECT_EQ(at(2, 0), 1) << axis << flip;
        }
    EXPECT_EQ(ygFacePointInside(nullptr, nullptr), 0);
}

}  // namespace
