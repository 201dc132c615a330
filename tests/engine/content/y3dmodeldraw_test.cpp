// Model drawing through the hierarchy and flat, point in face, the ellipsoid sweep, the pick and
// the ray and triangle test.
#include "engine/content/y3dmodeldraw.h"

#include <cmath>
#include <cstring>

#include "engine/y3dmodelrender.h"
#include "engine/y3dstate.h"
#include "tests/engine/y3denginefixture.h"

namespace {

class ModelDrawTest : public EngineTest {
protected:
    Y3DCAMERA *cam = nullptr;
    Y3DGEOM *model = Y3D_ModelCreate();
    Y3DMATERIAL *white = Y3D_MaterialCreate(nullptr);
    Y3DMATERIAL *ghost = Y3D_MaterialCreate(nullptr);

    ModelDrawTest()
    {
        white->selfIllum[0] = white->selfIllum[1] = white->selfIllum[2] = 1;   // lit or not, white
        white->flags = Y3D_MAT_TWOSIDED;
        ghost->flags = Y3D_MAT_NONBLOCK;
    }
    ~ModelDrawTest() override
    {
        for (Y3DLISTNODE *s = model->sprites->first; s; s = s->next)
            if (((Y3DGEOMSPRITE *)s->data)->texture)
                Y3D_TextureFree(((Y3DGEOMSPRITE *)s->data)->texture);
        Y3D_ModelFree(model);
        Y3D_MaterialFree(white);
        Y3D_MaterialFree(ghost);
        Y3D_CameraFree(cam);
    }
    // A camera over a started engine (32 x 24) or, for the queries, without one.
    void camera(float x, float y, float z, float dx, float dy, float dz, bool engine = true)
    {
        if (engine)
            open(32, 24);
        cam = Y3D_CameraCreate();
        Y3D_CameraUseFloatAngles(cam, 1);
        Y3D_CameraSetProjection(cam, Y3D_PROJECTION_PERSPECTIVE);
        Y3D_CameraSetRasterSize(cam, 32, 24);
        Y3D_CameraSetViewport(cam, 0, 0, 32, 24);
        Y3D_CameraSetLens(cam, 900, 675, 1, 1000);
        cam->position[0] = x;
        cam->position[1] = y;
        cam->position[2] = z;
        Y3D_CameraLookAlong(cam, dx, dy, dz);
    }
    // A node holding one triangle, appended to the model under the parent (or as a root).
    Y3DGEOMNODE *triangle(const char *name, Y3DGEOMNODE *parent, const float a[3], const float b[3], const float c[3],
                          Y3DMATERIAL *m)
    {
        Y3DGEOMNODE *n = Y3D_ModelNodeCreate(3, 1);
        std::strncpy(n->name, name, Y3D_NODE_NAMELEN - 1);
        const float *p[3] = {a, b, c};
        Y3DGEOMFACE &f = n->faces[0];
        for (int k = 0; k < 3; k++) {
            std::memcpy(n->vertices[k].pos, p[k], 3 * sizeof(float));
            f.corner[k] = &n->vertices[k];
        }
        float e1[3], e2[3];
        for (int k = 0; k < 3; k++) {
            e1[k] = b[k] - a[k];
            e2[k] = c[k] - a[k];
        }
        float nn[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        float len = std::sqrt(nn[0] * nn[0] + nn[1] * nn[1] + nn[2] * nn[2]);
        for (int k = 0; k < 3; k++) {
            f.normal[k] = nn[k] / len;
            f.boxMin[k] = std::fmin(a[k], std::fmin(b[k], c[k]));
            f.boxMax[k] = std::fmax(a[k], std::fmax(b[k], c[k]));
            n->boxMin[k] = f.boxMin[k];
            n->boxMax[k] = f.boxMax[k];
            n->centre[k] = (f.boxMin[k] + f.boxMax[k]) / 2;
        }
        f.facing = f.normal[0] * a[0] + f.normal[1] * a[1] + f.normal[2] * a[2];
        f.d = -f.facing;
        f.material = m;
        for (int k = 0; k < 3; k++) {
            float d[3] = {p[k][0] - n->centre[0], p[k][1] - n->centre[1], p[k][2] - n->centre[2]};
            n->radius2 = std::fmax(n->radius2, d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        }
        n->radius = std::sqrt(n->radius2);
        Y3D_ListAppend(model->nodes, nullptr, 0, n);
        n->parent = parent;
        Y3D_ListAppend(parent ? parent->children : model->roots, nullptr, 0, n);
        return n;
    }
    // A triangle in the plane x = x0 around (y0, z0) that covers the view's centre when y0 = z0 = 0.
    Y3DGEOMNODE *wall(const char *name, Y3DGEOMNODE *parent, float x0, float y0 = 0, float z0 = 0, float size = 2)
    {
        const float a[3] = {x0, y0 - size, z0 - size}, b[3] = {x0, y0 + size, z0 - size}, c[3] = {x0, y0, z0 + size};
        return triangle(name, parent, a, b, c, white);
    }
    // Whether the pixel a little below the point (where a wall triangle is wide) is white.
    bool litAt(float x, float y, float z)
    {
        float p[4];
        const float w[3] = {x, y, z - 0.5f};
        ygMatrixTransformPoint(cam->viewProj, w, p);
        int sx = (int)(p[0] / p[3] * cam->halfWidth + cam->centerX);
        int sy = (int)(cam->centerY - p[1] / p[3] * cam->halfHeight);
        return (pixel(sx, sy) & 0xFFFFFF) == 0xFFFFFF;
    }
    static void translate(Y3DGEOMNODE *n, float x, float y, float z)
    {
        Y3DMATRIX a, inv;
        ygMatrixTranslation(a, x, y, z);
        ygMatrixTranslation(inv, -x, -y, -z);
        Y3D_ModelNodeSetTransform(n, a, inv);
    }
};

TEST_F(ModelDrawTest, HierarchyCarriesNodeSpacesPastHiddenAndUntransformedNodes)
{
    camera(-10, 0, 0, 1, 0, 0);
    Y3DGEOMNODE *base = wall("base", nullptr, 0);
    Y3DGEOMNODE *kid = wall("kid", base, 0);
    Y3DGEOMNODE *tip = wall("tip", kid, 0);
    translate(base, 0, 4, 0);   // hidden, but its children are placed by it
    translate(tip, 0, 0, 3);    // in kid's space, which is base's
    Y3D_ModelNodeHide(base);
    ASSERT_TRUE(kid->flags & Y3D_NODE_UNTRANSFORMED);

    Y3D_SetClearColor(0, 0, 0);
    Y3D_BeginFrame(1, 1);
    Y3D_ModelDrawListReset();
    Y3D_ModelDraw(model, cam, nullptr, 0, 0);
    Y3D_ModelDrawListFlush();
    Y3D_EndFrame(0);
    EXPECT_FALSE(litAt(0, 0, 0)) << "hidden base";
    EXPECT_TRUE(litAt(0, 4, 0)) << "untransformed kid in base's space";
    EXPECT_TRUE(litAt(0, 4, 3)) << "tip under the untransformed kid";
    EXPECT_EQ(Y3D_ModelGetOverlay(), 0);

    // A world matrix places untransformed roots as well.
    Y3D_ModelShowAll(model);
    Y3D_ModelNodeSetTransform(base, nullptr, nullptr);
    Y3DMATRIX world;
    ygMatrixTranslation(world, 0, -4, 0);
    Y3D_BeginFrame(1, 1);
    Y3D_ModelDraw(model, cam, world, 0, 1);
    Y3D_EndFrame(0);
    EXPECT_TRUE(litAt(0, -4, 0));
    EXPECT_FALSE(litAt(0, 0, 0));
    EXPECT_EQ(Y3D_ModelGetOverlay(), 1);

    Y3D_ModelDraw(nullptr, cam, nullptr, 0, 0);   // nothing, no fault
    Y3D_ModelDraw(model, nullptr, nullptr, 0, 0);
}

TEST_F(ModelDrawTest, FlatDrawIgnoresTheHierarchyAndDrawsVisibleSprites)
{
    camera(-10, 0, 0, 1, 0, 0);
    Y3DGEOMNODE *base = wall("base", nullptr, 0, 4);
    Y3DGEOMNODE *kid = wall("kid", base, 0, -4);
    translate(base, 0, 0, 5);   // not used by the flat draw
    Y3D_ModelNodeHide(kid);      // nor is the hidden flag
    Y3DGEOMSPRITE *shown = Y3D_ModelAddSprite(model, 0, 0, 0, 0, 2, 2, 2, solidTexture(0xFFFFFFFFu, 4, 4));
    Y3D_ModelAddSprite(model, 0, Y3D_SPRITE_HIDDEN, 0, 0, -4, 2, 2, solidTexture(0xFFFFFFFFu, 4, 4));
    ASSERT_NE(shown, nullptr);
    Y3D_SetAlphaTest(0);

    Y3D_SetClearColor(0, 0, 0);
    Y3D_BeginFrame(1, 1);
    Y3D_ModelDrawFlat(model, cam, nullptr, 0, 0);
    Y3D_EndFrame(0);
    EXPECT_TRUE(litAt(0, 4, 0));
    EXPECT_TRUE(litAt(0, -4, 0));
    EXPECT_TRUE(litAt(0, 0, 3)) << "sprite";
    EXPECT_FALSE(litAt(0, 0, -3)) << "hidden sprite";
    EXPECT_EQ(Y3D_GetAlphaTest(), 0u);   // restored

    // The world matrix moves everything; a singular one leaves the camera position as it is.
    Y3DMATRIX world;
    ygMatrixTranslation(world, 0, 0, -3);
    Y3D_BeginFrame(1, 1);
    Y3D_ModelDrawFlat(model, cam, world, 0, 0);
    Y3D_EndFrame(0);
    EXPECT_TRUE(litAt(0, 4, -3));
    EXPECT_FALSE(litAt(0, 4, 0));
    Y3DMATRIX flat = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    Y3D_ModelDrawFlat(model, cam, flat, 0, 0);
}

TEST_F(ModelDrawTest, PointInFaceChoosesItsPlaneByTheNormal)
{
    const float a[3] = {0, 0, 0}, b[3] = {2, 0, 0}, c[3] = {0, 2, 0};
    const Y3DGEOMFACE *up = &triangle("up", nullptr, a, b, c, white)->faces[0];
    const Y3DGEOMFACE *down = &triangle("down", nullptr, a, c, b, white)->faces[0];
    // Normal (1, 0, 1) / sqrt 2: x and z tie, so the yz plane decides.
    const float d[3] = {0, 0, 0}, e[3] = {0, 1, 0}, f[3] = {-1, 0, 1};
    const Y3DGEOMFACE *tie = &triangle("tie", nullptr, d, e, f, white)->faces[0];
    struct {
        const Y3DGEOMFACE *face;
        float p[3];
        int inside;
        const char *what;
    } cases[] = {
        {up, {0.5f, 0.5f, 7}, 1, "inside, height ignored"},
        {up, {1, 1, 0}, 1, "on the long edge"},
        {up, {2, 0, 0}, 1, "a corner on the box's boundary"},
        {up, {1.5f, 1.5f, 0}, 0, "beyond the long edge"},
        {up, {-0.01f, 0.5f, 0}, 0, "outside the box"},
        {down, {0.5f, 0.5f, 0}, 1, "other winding"},
        {down, {1.2f, 1.2f, 0}, 0, "other winding, outside"},
        {tie, {5, 0.2f, 0.2f}, 1, "tie: tested in yz"},
        {tie, {-0.5f, 0.8f, 0.5f}, 0, "tie: outside in yz"},
    };
    for (auto &t : cases)
        EXPECT_EQ(Y3D_FaceContainsPoint(t.face, t.p), t.inside) << t.what;
    EXPECT_EQ(Y3D_FaceContainsPoint(nullptr, cases[0].p), 0);
}

TEST_F(ModelDrawTest, SweepStopsAtWallsPassesGhostsAndSlidesOnFloors)
{
    const float w0[3] = {5, -10, -10}, w1[3] = {5, 10, -10}, w2[3] = {5, 0, 20};
    Y3DGEOMNODE *wallNode = triangle("wall", nullptr, w0, w2, w1, white);   // facing -x
    const float foot[3] = {0, 0, 0}, motion[3] = {10, 0, 0};
    float out[3];
    EXPECT_EQ(Y3D_ModelSweepEllipsoid(model, foot, motion, out, 2, 4), 1);
    EXPECT_NEAR(out[0], 4, 0.3);   // radius 1 short of the wall
    EXPECT_NEAR(out[1], 0, 1e-4);
    EXPECT_NEAR(out[2], 0, 1e-4);

    wallNode->faces[0].material = ghost;
    EXPECT_EQ(Y3D_ModelSweepEllipsoid(model, foot, motion, out, 2, 4), 0);
    EXPECT_NEAR(out[0], 10, 1e-3);

    // Nothing to move by: the start comes back at once.
    const float still[3] = {0, 0, 0};
    const float start[3] = {4.5f, 0, 0};
    wallNode->faces[0].material = white;
    for (int width : {2, 0, -4}) {
        const float *m = width == 2 ? still : motion;
        EXPECT_EQ(Y3D_ModelSweepEllipsoid(model, start, m, out, width, 4), 0) << width;
        EXPECT_EQ(std::memcmp(out, start, sizeof out), 0) << width;
    }

    // Motions that are not finite come back at the start; one too long for float steps (the
    // length left stops shrinking past 2^24 steps) still ends.
    const float inf = INFINITY, nan = NAN;
    const float endless[][3] = {{inf, 0, 0}, {nan, 0, 0}, {0, -inf, 0}, {3e19f, 0, 0}};
    for (const auto &m : endless) {
        EXPECT_EQ(Y3D_ModelSweepEllipsoid(model, start, m, out, 2, 4), 0) << m[0] << " " << m[1];
        EXPECT_EQ(std::memcmp(out, start, sizeof out), 0) << m[0] << " " << m[1];
    }
    const float far[3] = {0, 0, 2251800350556160.0f}, high[3] = {0, 0, 100};
    EXPECT_EQ(Y3D_ModelSweepEllipsoid(model, high, far, out, 1 << 30, 4), 0);
    EXPECT_GT(out[2], 1.0e15f);
}

TEST_F(ModelDrawTest, SweepStretchesVerticallyAndTouchesEdgesAtExactlyTheRadius)
{
    // A floor at z 0 under a foot sunk half a unit: the half height 2 against radius 1 lifts the
    // foot back onto the floor.
    const float f0[3] = {-10, -10, 0}, f1[3] = {10, -10, 0}, f2[3] = {0, 10, 0};
    Y3DGEOMNODE *floorNode = triangle("floor", nullptr, f0, f1, f2, white);
    const float foot[3] = {0, 0, -0.5f}, motion[3] = {0.1f, 0, 0};
    float out[3];
    EXPECT_EQ(Y3D_ModelSweepEllipsoid(model, foot, motion, out, 2, 4), 1);
    EXPECT_NEAR(out[2], 0, 1e-3);
    EXPECT_NEAR(out[0], 0.1f, 1e-4);
    floorNode->faces[0].material = ghost;

    // A level triangle at the centre's height whose nearest edge lies exactly 1 away.
    const float e0[3] = {2, -5, 2}, e1[3] = {2, 5, 2}, e2[3] = {10, 0, 2};
    triangle("ledge", nullptr, e0, e1, e2, white);
    const float start[3] = {1, 0, 0}, along[3] = {0, 0.5f, 0};
    EXPECT_EQ(Y3D_ModelSweepEllipsoid(model, start, along, out, 2, 4), 1);
    EXPECT_FLOAT_EQ(out[0], 1);   // touched, not moved
    EXPECT_NEAR(out[1], 0.5f, 1e-5);
}

TEST_F(ModelDrawTest, PickCodesFollowTheFaceNormal)
{
    camera(-10, 0, 10, 1, 0, -1, false);
    struct {
        float n[3];
        int code;
    } cases[] = {
        {{-0.99498744f, 0, 0.1f}, Y3D_PICK_SLOPE_UP},   // 0.1 exactly is not steep
        {{0.99498744f, 0, -0.1f}, Y3D_PICK_SLOPE_DOWN},
        {{-0.99999f, 0, 0.0045f}, Y3D_PICK_STEEP},
        {{0, 0, 1}, Y3D_PICK_LEVEL_UP},
        {{0, 0, -1}, Y3D_PICK_LEVEL_DOWN},
        {{-0.6f, 0, 0.8f}, Y3D_PICK_SLOPE_UP},
        {{0.6f, 0, -0.8f}, Y3D_PICK_SLOPE_DOWN},
    };
    for (auto &c : cases) {
        // A triangle through the origin in the plane of n: w = y, u = n x y.
        const float u[3] = {-c.n[2], 0, c.n[0]};
        const float a[3] = {-3 * u[0], -3, -3 * u[2]}, b[3] = {3 * u[0], -3, 3 * u[2]}, d[3] = {0, 3, 0};
        Y3DGEOMNODE *n = triangle("f", nullptr, a, d, b, white);   // wound so that its normal is n
        std::memcpy(n->faces[0].normal, c.n, sizeof c.n);
        n->faces[0].d = 0;
        void *hit = nullptr;
        float x = 0, y = 0, z = 0, dist = 0;
        int code = Y3D_ModelPick(model, cam, 16, 12, &hit, &x, &y, &z, &dist);
        EXPECT_EQ(code, c.code) << c.n[0] << " " << c.n[2];
        EXPECT_EQ(hit, &n->faces[0]);
        EXPECT_NEAR(dist, 14.14f, 0.5f);
        Y3D_ListRemoveData(model->nodes, n);
        Y3D_ListRemoveData(model->roots, n);
        Y3D_ModelNodeFree(n);
    }
}

TEST_F(ModelDrawTest, PickSkipsNearAndFarFacesBlackTexelsAndSpritesBehind)
{
    camera(-10, 0, 0, 1, 0, 0);
    void *hit = nullptr;
    float x, y, z, dist = 0;
    EXPECT_EQ(Y3D_ModelPick(model, cam, 16, 12, &hit, &x, &y, &z, &dist), Y3D_PICK_NONE);   // empty model

    Y3DGEOMNODE *near = wall("near", nullptr, -9.7f, 0, 0, 3);   // 0.3 in front of the camera
    Y3DGEOMNODE *far = wall("far", nullptr, 2500, 0, 0, 5000);   // beyond twice the far distance
    EXPECT_EQ(Y3D_ModelPick(model, cam, 16, 12, &hit, &x, &y, &z, &dist), Y3D_PICK_NONE);
    Y3DGEOMNODE *mid = wall("mid", nullptr, 0, 0, 0, 3);
    EXPECT_EQ(Y3D_ModelPick(model, cam, 16, 12, &hit, &x, &y, &z, &dist), Y3D_PICK_STEEP);
    EXPECT_EQ(hit, &mid->faces[0]);
    EXPECT_NEAR(dist, 10, 0.1f);
    EXPECT_NEAR(x, 0, 1e-3);
    (void)near;
    (void)far;

    // A black sprite lets the ray through; a lit one in front of the face replaces it.
    Y3DGEOMSPRITE *black = Y3D_ModelAddSprite(model, 0, 0, -5, 0, -2, 4, 4, solidTexture(0xFF000000u, 4, 4));
    EXPECT_EQ(Y3D_ModelPick(model, cam, 16, 12, &hit, &x, &y, &z, &dist), Y3D_PICK_STEEP);
    fill(black->texture, 0xFF00FF00u);
    EXPECT_EQ(Y3D_ModelPick(model, cam, 16, 12, &hit, &x, &y, &z, &dist), Y3D_PICK_SPRITE);
    EXPECT_EQ(hit, black);
    EXPECT_NEAR(dist, 5, 0.1f);

    // A lit sprite behind the camera is not picked.
    Y3D_SpriteSetHidden(black, 1);
    Y3D_ListRemoveData(model->nodes, mid);
    Y3D_ListRemoveData(model->roots, mid);
    Y3D_ModelNodeFree(mid);
    Y3D_ModelAddSprite(model, 0, 0, -15, 0, -2, 4, 4, solidTexture(0xFFFFFFFFu, 4, 4));
    hit = nullptr;
    EXPECT_EQ(Y3D_ModelPick(model, cam, 16, 12, &hit, &x, &y, &z, &dist), Y3D_PICK_NONE);
    EXPECT_EQ(hit, nullptr);
}

TEST(ModelRayTriangle, HitsMissesAndWeights)
{
    const float v0[3] = {0, 0, 0}, v1[3] = {1, 0, 0}, v2[3] = {0, 1, 0};
    const float down[3] = {0, 0, -1}, flat[3] = {1, 0, 0};
    struct {
        float o[3];
        const float *dir;
        int hit;
        float t, u, v;
    } cases[] = {
        {{0.25f, 0.5f, 3}, down, 1, 3, 0.25f, 0.5f},
        {{0.25f, 0.5f, -2}, down, 1, -2, 0.25f, 0.5f},   // behind the origin: still a hit
        {{2, 0.5f, 3}, down, 0, 0, 2, -1},              // u written, v not reached
        {{0.6f, 0.6f, 3}, down, 0, 0, 0.6f, 0.6f},       // u + v above 1
        {{0.25f, 0.25f, 0}, flat, 0, 0, -1, -1},         // parallel
    };
    for (auto &c : cases) {
        float t = 0, u = -1, v = -1;
        EXPECT_EQ(Y3D_RayTriangle(c.o, c.dir, v0, v1, v2, &t, &u, &v), c.hit);
        EXPECT_NEAR(t, c.t, 1e-5);
        EXPECT_NEAR(u, c.u, 1e-5);
        EXPECT_NEAR(v, c.v, 1e-5);
    }
}

}  // namespace
