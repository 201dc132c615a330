// Placed objects: angle wrapping, the rotation orders, matrices and world boxes, the level chosen
// by distance, model objects drawn in world coordinates, and null objects.
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/content/ygplacedobject.h"
#include "engine/y3dmeshbuild.h"
#include "engine/y3dmodel.h"
#include "tests/engine/y3denginefixture.h"

namespace {

// Where the object's matrix sends a local point.
void s_World(const ygPlacedObject_t *o, const float *p, float *out)
{
    // The transform writes four components; the fourth is dropped, since the matrices these tests
    // build or give all end in the row 0 0 0 1 and leave it at 1.
    float q[4];
    ygMatrixTransformPoint(o->xform.object, p, q);
    for (int k = 0; k < 3; k++)
        out[k] = q[k];
}

TEST(PlacedObject, AnglesWrapIntoOneTurn)
{
    ygSineTableInit();
    ygPlacedObject_t *o = ygPlacedObjectCreate(YG_PLACED_MESH);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->rotationOrder, (uint32_t)YG_PLACED_ORDER_ZXY);
    EXPECT_EQ(o->dirty, 1u);
    EXPECT_EQ(o->userData, 0u);
    // Creation already left dirty at 1, so it is cleared by hand; otherwise the check below could
    // not tell that setting the angles marks the object.
    o->dirty = 0;
    // Angles are in tenths of a degree, 3600 to a turn: -10 + 3600 = 3590, 7210 - 2 * 3600 = 10,
    // and a full 3600 is 0 because the range excludes its upper end.
    ygPlacedObjectSetAngles(o, -10, 7210, 3600);
    EXPECT_FLOAT_EQ(o->angles[0], 3590);
    EXPECT_FLOAT_EQ(o->angles[1], 10);
    EXPECT_FLOAT_EQ(o->angles[2], 0);
    EXPECT_EQ(o->dirty, 1u);
    // Added to the wrapped angles 3590, 10 and 0: 3610 wraps to 10, -20 to 3580, and -36000 is ten
    // whole turns back to 0.
    const float delta[3] = {20, -30, -36000};
    ygPlacedObjectRotate(o, delta);
    EXPECT_FLOAT_EQ(o->angles[0], 10);
    EXPECT_FLOAT_EQ(o->angles[1], 3580);
    EXPECT_FLOAT_EQ(o->angles[2], 0);
    // NaN must come out as 0. For -1e-6 a plain + 3600 rounds to exactly 3600 in a float, which is
    // outside the half-open range, and 1e9 needs many turns taken off; both are held only to the
    // range.
    ygPlacedObjectSetAngles(o, NAN, -1e-6f, 1e9f);
    EXPECT_EQ(o->angles[0], 0.0f);
    EXPECT_GE(o->angles[1], 0.0f);
    EXPECT_LT(o->angles[1], 3600.0f);
    EXPECT_GE(o->angles[2], 0.0f);
    EXPECT_LT(o->angles[2], 3600.0f);
    ygPlacedObjectFree(o);
    ygSineTableRelease();
}

// One mesh object with a single level, a box centred on its origin with half sizes 2, 3 and 1.
// Nothing is drawn here, so no engine context is opened; the tests set a placement, call the
// update and read the matrices and bounds it leaves.
class PlacedBoxTest : public ::testing::Test {
protected:
    Y3DMESH *box = nullptr;
    ygPlacedObject_t *o = nullptr;
    void SetUp() override
    {
        ygSineTableInit();
        box = Y3D_MeshBuildBox(nullptr, nullptr, 4, 6, 2);   // -2..2, -3..3, -1..1
        o = ygPlacedObjectCreate(YG_PLACED_MESH);
        ygPlacedObjectAddLevel(o, box, 0, 1000);
    }
    void TearDown() override
    {
        // The object goes before the mesh its level points to. The mesh belongs to the fixture and
        // is freed separately.
        ygPlacedObjectFree(o);
        Y3D_MeshFree(box);
        ygSineTableRelease();
    }
    // Valid only after an update, which fills both the matrix and its inverse.
    void expectInverse()
    {
        // inverse x world = identity, over the whole 4 x 4 inverse.
        Y3DMATRIX inv, prod;
        // The object keeps the inverse in two places, its first twelve values in xform.inverse and
        // its last row in inverseRow; they are joined here for the product.
        std::memcpy(inv, o->xform.inverse, sizeof o->xform.inverse);
        std::memcpy(inv + 12, o->inverseRow, sizeof o->inverseRow);
        ygMatrixMultiply(inv, o->xform.object, prod);
        for (int i = 0; i < 16; i++)
            EXPECT_NEAR(prod[i], Y3D_IdentityMatrix[i], 1e-5) << i;
    }
};

TEST_F(PlacedBoxTest, UnturnedObjectIsTheMeshBoxMovedAndPadded)
{
    // The setter returns its object, so calls can be nested.
    EXPECT_EQ(ygPlacedObjectSetPosition(o, 100, 200, 50), o);
    // No camera is needed here; only the billboard order takes its rotation from one.
    ygPlacedObjectUpdate(o, nullptr);
    EXPECT_EQ(o->dirty, 0u);
    // Matrices are stored row by row, with the translation in elements 3, 7 and 11.
    const float expect[16] = {1, 0, 0, 100, 0, 1, 0, 200, 0, 0, 1, 50, 0, 0, 0, 1};
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(o->xform.object[i], expect[i], 1e-6) << i;
    // Position plus or minus the half size, then 0.1 of padding on each side: in x, 100 - 2 - 0.1
    // = 97.9 and 100 + 2 + 0.1 = 102.1.
    const float mn[3] = {97.9f, 196.9f, 48.9f}, mx[3] = {102.1f, 203.1f, 51.1f};
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(o->boxMin[k], mn[k], 1e-4);
        EXPECT_NEAR(o->boxMax[k], mx[k], 1e-4);
        EXPECT_NEAR(o->xAxis[k], k == 0 ? 1.0f : 0.0f, 1e-6);
    }
    // The ground point is the middle of the box in x and y at its lowest z, without the padding:
    // 50 - 1 = 49.
    EXPECT_NEAR(o->groundPoint[0], 100, 1e-4);
    EXPECT_NEAR(o->groundPoint[1], 200, 1e-4);
    EXPECT_NEAR(o->groundPoint[2], 49, 1e-4);
    expectInverse();

    ygPlacedObjectMove(o, 1, -1, 0);
    EXPECT_EQ(o->dirty, 1u);
    ygPlacedObjectUpdate(o, nullptr);
    EXPECT_NEAR(o->xform.object[3], 101, 1e-6);
    EXPECT_NEAR(o->xform.object[7], 199, 1e-6);
}

TEST_F(PlacedBoxTest, RotationOrdersApplyTheFirstNamedFirst)
{
    // 90 degrees about x and about z (y is 0). x before z sends local +y to +z, where z keeps it;
    // z before x sends +y to -x, where x keeps it.
    const struct {
        // The y below is the world direction that local +y must take, free of the position.
        uint32_t order;
        float y[3];
    } cases[] = {
        {YG_PLACED_ORDER_XYZ, {0, 0, 1}}, {YG_PLACED_ORDER_XZY, {0, 0, 1}}, {YG_PLACED_ORDER_YXZ, {0, 0, 1}},
        {YG_PLACED_ORDER_YZX, {-1, 0, 0}}, {YG_PLACED_ORDER_ZXY, {-1, 0, 0}}, {YG_PLACED_ORDER_ZYX, {-1, 0, 0}},
    };
    for (const auto &c : cases) {
        // The order is a plain field and writing it does not mark the object; the two setters that
        // follow do, so the update rebuilds the matrix for each case.
        o->rotationOrder = c.order;
        ygPlacedObjectSetPosition(o, 10, 20, 30);
        ygPlacedObjectSetAngles(o, 900, 0, 900);
        ygPlacedObjectUpdate(o, nullptr);
        const float localY[3] = {0, 1, 0};
        float w[3];
        s_World(o, localY, w);
        const float base[3] = {10, 20, 30};
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(w[k] - base[k], c.y[k], 1e-5) << "order " << c.order << " axis " << k;
        // xAxis is the first column of the matrix, elements 0, 4 and 8.
        for (int k = 0; k < 3; k++)
            EXPECT_FLOAT_EQ(o->xAxis[k], o->xform.object[4 * k]);
        expectInverse();
    }
}

TEST_F(PlacedBoxTest, TurnedBoxIsBoundByAllEightCorners)
{
    // Turned about two axes, the box reaches farthest at corners that are not the minimum corner
    // or its three neighbours.
    o->rotationOrder = YG_PLACED_ORDER_XYZ;
    // 45 degrees about x, then about y. The x turn gives a z reach of (3 + 1) * 0.7071 = 2.83, and
    // the y turn then an x reach of (2 + 2.83) * 0.7071 = 3.41 on either side.
    ygPlacedObjectSetAngles(o, 450, 450, 0);
    ygPlacedObjectUpdate(o, nullptr);
    float mn[3] = {1e9f, 1e9f, 1e9f}, mx[3] = {-1e9f, -1e9f, -1e9f};
    for (int i = 0; i < 8; i++) {
        // Each bit of i picks the sign on one axis, so 0 to 7 visits every corner: i = 5 is (2,
        // -3, 1).
        const float c[3] = {(i & 1) ? 2.0f : -2.0f, (i & 2) ? 3.0f : -3.0f, (i & 4) ? 1.0f : -1.0f};
        float w[3];
        s_World(o, c, w);
        for (int k = 0; k < 3; k++) {
            mn[k] = std::fmin(mn[k], w[k]);
            mx[k] = std::fmax(mx[k], w[k]);
        }
    }
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(o->boxMin[k], mn[k] - 0.1f, 1e-4) << k;
        EXPECT_NEAR(o->boxMax[k], mx[k] + 0.1f, 1e-4) << k;
    }
}

TEST_F(PlacedBoxTest, GivenMatrixIsKeptAndInvertedEvenWhenScaled)
{
    // Local x is doubled, local z goes to world y scaled by -3, and local y goes to world z.
    // Because of the scale, transposing the rotation part would not invert it.
    const float m[16] = {2, 0, 0, 5, 0, 0, -3, 6, 0, 1, 0, 7, 0, 0, 0, 1};
    ygPlacedObjectSetMatrix(o, m);
    o->rotationOrder = YG_PLACED_ORDER_MATRIX;
    ygPlacedObjectSetPosition(o, 1000, 1000, 1000);   // not used by a given matrix
    ygPlacedObjectUpdate(o, nullptr);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(o->xform.object[i], m[i]);
    // The axis keeps the matrix's scale; it is not normalised.
    EXPECT_FLOAT_EQ(o->xAxis[0], 2);
    expectInverse();
    // x 5 +- 4, y 6 +- 3 (local z scaled by 3), z 7 +- 3.
    EXPECT_NEAR(o->boxMin[0], 0.9f, 1e-4);
    EXPECT_NEAR(o->boxMax[1], 9.1f, 1e-4);
    EXPECT_NEAR(o->boxMin[2], 3.9f, 1e-4);

    // Any other order builds the matrix from position and angles again.
    o->rotationOrder = YG_PLACED_ORDER_ZXY;
    // This also marks the object after the plain write to the order. The position 1000 was stored
    // while the given matrix was in use, and takes effect now.
    ygPlacedObjectSetAngles(o, 0, 0, 0);
    ygPlacedObjectUpdate(o, nullptr);
    EXPECT_FLOAT_EQ(o->xform.object[0], 1);
    EXPECT_FLOAT_EQ(o->xform.object[3], 1000);
}

TEST_F(PlacedBoxTest, BillboardIsBoundByTheMeshSphereAndFacesTheCamera)
{
    Y3DCAMERA *cam = Y3D_CameraCreate();
    Y3D_CameraUseFloatAngles(cam, 1);
    Y3D_CameraSetProjection(cam, Y3D_PROJECTION_PERSPECTIVE);
    Y3D_CameraSetLens(cam, 900, 675, 1, 1000);
    Y3D_CameraLookAlong(cam, 0, 1, 0);
    o->rotationOrder = YG_PLACED_ORDER_BILLBOARD;
    ygPlacedObjectSetPosition(o, 0, 50, 0);
    // A billboard needs the camera at update time, as its axes are taken from the view.
    ygPlacedObjectUpdate(o, cam);
    // The camera's view rotation undone: the object's axes are the camera's right, up and back.
    const float lx[3] = {1, 0, 0};
    float w[3];
    ygMatrixRotateVector(o->xform.object, lx, w);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(w[k], cam->view[k], 1e-5) << k;   // local x goes to the camera's right
    // Distance from the box's centre to a corner, sqrt(14) = 3.742. A bound from the sphere does
    // not depend on where the camera faces: x starts at -3.742 - 0.1 and y ends at 50 + 3.742 +
    // 0.1.
    const float radius = std::sqrt(4.0f + 9.0f + 1.0f);
    EXPECT_NEAR(o->boxMin[0], -radius - 0.1f, 1e-4);
    EXPECT_NEAR(o->boxMax[1], 50 + radius + 0.1f, 1e-4);
    Y3D_CameraFree(cam);
}

// A camera at the origin looking along +x, over a real context.
class PlacedDrawTest : public EngineTest {
protected:
    Y3DCAMERA *cam = nullptr;
    // What the draw callback was told, in order: the kind of item and the mesh or model itself.
    std::vector<std::pair<int, void *>> calls;
    // The callback is a plain function with no fixture argument, so it reaches the running test
    // through this pointer, which SetUp sets before any draw.
    static PlacedDrawTest *self;
    static void record(ygPlacedObject_t *, int kind, void *item) { self->calls.emplace_back(kind, item); }
    void SetUp() override
    {
        self = this;
        open(64, 48);
        ygSineTableInit();
        cam = Y3D_CameraCreate();
        Y3D_CameraUseFloatAngles(cam, 1);
        Y3D_CameraSetProjection(cam, Y3D_PROJECTION_PERSPECTIVE);
        Y3D_CameraSetRasterSize(cam, 64, 48);
        Y3D_CameraSetViewport(cam, 0, 0, 64, 48);
        Y3D_CameraSetLens(cam, 900, 675, 1, 10000);
        Y3D_CameraLookAlong(cam, 1, 0, 0);
    }
    void TearDown() override
    {
        Y3D_CameraFree(cam);
        ygSineTableRelease();
    }
};
PlacedDrawTest *PlacedDrawTest::self = nullptr;

TEST_F(PlacedDrawTest, LevelFollowsTheGroundPointDepth)
{
    Y3DMESH *nearMesh = Y3D_MeshBuildBox(nullptr, nullptr, 2, 2, 2);
    Y3DMESH *farMesh = Y3D_MeshBuildBox(nullptr, nullptr, 2, 2, 2);
    ygPlacedObject_t *o = ygPlacedObjectCreate(YG_PLACED_MESH);
    // A level covers its near distance but not its far one, so at exactly 1000 the second level
    // takes over.
    ygPlacedObjectAddLevel(o, nearMesh, 0, 1000);
    ygPlacedObjectAddLevel(o, farMesh, 1000, 5000);
    o->drawCallback = record;
    // The camera looks along +x from the origin and the box is centred in x, so x is both the
    // position and the depth of the ground point.
    const struct {
        float x;
        Y3DMESH *mesh;
    } cases[] = {
        {999.9f, nearMesh}, {1000, farMesh}, {4999, farMesh}, {6000, farMesh},   // beyond every level: the last
        {-50, nearMesh},                                                          // behind: distance 0
    };
    for (const auto &c : cases) {
        calls.clear();
        ygPlacedObjectSetPosition(o, c.x, 0, 0);
        // Drawing brings a dirty object up to date by itself; no separate update is called here.
        ygPlacedObjectDraw(o, cam);
        ASSERT_EQ(calls.size(), 1u) << c.x;
        EXPECT_EQ(calls[0].first, YG_PLACED_DRAW_MESH);
        EXPECT_EQ(calls[0].second, c.mesh) << c.x;
        EXPECT_EQ(o->dirty, 0u);
    }

    // The fixed-depth draw takes the distance at the position, here 1001 while the ground point
    // (the box's centre in x) would be at 999.5; it has no callback.
    ygPlacedObjectSetMatrix(o, Y3D_IdentityMatrix);
    Y3DMESH *offset = Y3D_MeshBuildBox(nullptr, nullptr, 2, 2, 2);
    Y3D_MeshTranslate(offset, -1.5f, 0, 0);
    // The ground point is taken from the mesh's bounds, so they must follow the shift: the centre
    // in x is now -1.5. Judged there, 999.5 would choose the near level; 1001 chooses the far one.
    Y3D_MeshComputeBounds(offset);
    ygPlacedObject_t *f = ygPlacedObjectCreate(YG_PLACED_MESH);
    ygPlacedObjectAddLevel(f, offset, 0, 1000);
    ygPlacedObjectAddLevel(f, farMesh, 1000, 5000);
    ygPlacedObjectSetPosition(f, 1001, 0, 0);
    f->drawCallback = record;
    calls.clear();
    // With no callback to listen to, the stamps show which mesh was drawn: drawing raises a mesh's
    // stamp by one. They are read just before the draw because farMesh is shared with the earlier
    // cases.
    const uint32_t nearStamp = offset->stamp, farStamp = farMesh->stamp;
    Y3D_BeginFrame(1, 1);
    ygPlacedObjectDrawFixedDepth(f, cam, 0.99f, 1.0f);
    Y3D_EndFrame(0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(offset->stamp, nearStamp);
    EXPECT_EQ(farMesh->stamp, farStamp + 1);
    EXPECT_NEAR(f->groundPoint[0], 999.5f, 1e-3);

    // Both objects point to farMesh, and neither owns its meshes; the test frees each mesh once,
    // after the objects.
    ygPlacedObjectFree(f);
    ygPlacedObjectFree(o);
    Y3D_MeshFree(offset);
    Y3D_MeshFree(nearMesh);
    Y3D_MeshFree(farMesh);
}

TEST_F(PlacedDrawTest, NothingToDrawAndNullObjects)
{
    ygPlacedObject_t *empty = ygPlacedObjectCreate(YG_PLACED_MESH);
    ygPlacedObject_t *model = ygPlacedObjectCreate(YG_PLACED_MODEL);
    ygPlacedObject_t *other = ygPlacedObjectCreate(7);
    Y3DMESH *m = Y3D_MeshBuildBox(nullptr, nullptr, 2, 2, 2);
    for (auto *o : {empty, model, other}) {
        o->drawCallback = record;
        // 20 ahead of the camera, within view, so the missing callbacks come from having nothing
        // to draw and not from culling.
        ygPlacedObjectSetPosition(o, 20, 0, 0);
        ygPlacedObjectDraw(o, cam);
    }
    EXPECT_TRUE(calls.empty());
    // Levels go only to mesh objects and models only to model objects.
    ygPlacedObjectAddLevel(model, m, 0, 10);
    ygPlacedObjectAddLevel(other, m, 0, 10);
    EXPECT_EQ(model->levels, nullptr);
    // A mesh object refuses the pointer but still returns itself, so the return value does not
    // tell whether a model was taken; the field does.
    EXPECT_EQ(ygPlacedObjectSetModel(empty, (Y3DGEOM *)m), empty);
    EXPECT_EQ(empty->model, nullptr);
    // An object without levels has an all-zero box before padding.
    ygPlacedObjectUpdate(empty, nullptr);
    // The object stands at x = 20, yet its box stays around the origin: without a mesh there are
    // no bounds to move, only the padding.
    EXPECT_FLOAT_EQ(empty->boxMin[0], -0.1f);
    EXPECT_FLOAT_EQ(empty->boxMax[2], 0.1f);

    // On a null object the getter gives 0, the setters give null and the calls without a result do
    // nothing.
    EXPECT_EQ(ygPlacedObjectGetUserData(nullptr), 0u);
    EXPECT_EQ(ygPlacedObjectSetUserData(nullptr, 5), nullptr);
    EXPECT_EQ(ygPlacedObjectGetUserData(ygPlacedObjectSetUserData(empty, 77)), 77u);
    EXPECT_EQ(ygPlacedObjectSetPosition(nullptr, 1, 2, 3), nullptr);
    EXPECT_EQ(ygPlacedObjectMove(nullptr, 1, 2, 3), nullptr);
    EXPECT_EQ(ygPlacedObjectAddLight(nullptr, nullptr), nullptr);
    ygPlacedObjectSetAngles(nullptr, 1, 2, 3);
    ygPlacedObjectUpdate(nullptr, cam);
    ygPlacedObjectDraw(nullptr, cam);
    ygPlacedObjectDrawFixedDepth(nullptr, cam, 0.5f, 1);
    ygPlacedObjectFree(nullptr);

    Y3DLIGHT *light = Y3D_LightCreate(Y3D_LIGHT_DIRECTIONAL);
    EXPECT_NE(ygPlacedObjectAddLight(empty, light), nullptr);
    EXPECT_EQ(empty->lights->count, 1);
    ygPlacedObjectFree(empty);   // the light is not the object's
    Y3D_LightFree(light);
    ygPlacedObjectFree(model);
    ygPlacedObjectFree(other);
    Y3D_MeshFree(m);
}

TEST_F(PlacedDrawTest, ModelObjectIgnoresItsPlacement)
{
    // One white two-sided triangle across the view 10 ahead of the camera, in model coordinates.
    Y3DGEOM *model = Y3D_ModelCreate();
    Y3DMATERIAL *white = Y3D_MaterialCreate(nullptr);
    // Self-illumination makes the triangle white without any light in the scene.
    white->selfIllum[0] = white->selfIllum[1] = white->selfIllum[2] = 1;
    white->flags = Y3D_MAT_TWOSIDED;
    Y3DGEOMNODE *n = Y3D_ModelNodeCreate(3, 1);
    const float p[3][3] = {{10, -20, -20}, {10, 20, -20}, {10, 0, 20}};
    Y3DGEOMFACE &f = n->faces[0];
    // k serves twice, as the number of a vertex and as an axis. For axis 0 both bounds and the
    // centre are 10; for axes 1 and 2 they are -20, 20 and 0.
    for (int k = 0; k < 3; k++) {
        std::memcpy(n->vertices[k].pos, p[k], sizeof p[k]);
        f.corner[k] = &n->vertices[k];
        f.boxMin[k] = n->boxMin[k] = std::fmin(p[0][k], std::fmin(p[1][k], p[2][k]));
        f.boxMax[k] = n->boxMax[k] = std::fmax(p[0][k], std::fmax(p[1][k], p[2][k]));
        n->centre[k] = (n->boxMin[k] + n->boxMax[k]) / 2;
    }
    // The face looks back at the camera along -x. Each corner has x = 10, so its product with the
    // normal is -10, and adding d = 10 gives 0: the corners lie on the plane.
    f.normal[0] = -1;
    f.facing = -10;
    f.d = 10;
    f.material = white;
    // Largest squared distance from the centre (10, 0, 0) to a corner: 20 * 20 + 20 * 20 = 800, at
    // the two lower corners.
    n->radius2 = 800;
    n->radius = std::sqrt(800.0f);
    // The only node is also a root, so it goes into both lists.
    Y3D_ListAppend(model->nodes, nullptr, 0, n);
    Y3D_ListAppend(model->roots, nullptr, 0, n);

    ygPlacedObject_t *o = ygPlacedObjectCreate(YG_PLACED_MODEL);
    EXPECT_EQ(ygPlacedObjectSetModel(o, model), o);
    o->drawCallback = record;
    // If this placement were applied, the triangle would land far to the side, out of view.
    ygPlacedObjectSetPosition(o, 500, 600, 700);
    ygPlacedObjectSetAngles(o, 100, 200, 300);
    // Against black, a white pixel at (32, 24), the middle of the 64 x 48 image, can only come
    // from the triangle.
    Y3D_SetClearColor(0, 0, 0);
    Y3D_BeginFrame(1, 1);
    ygPlacedObjectDraw(o, cam);
    Y3D_EndFrame(0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, YG_PLACED_DRAW_MODEL);
    EXPECT_EQ(calls[0].second, (void *)model);
    // Drawn where its own coordinates put it; only dirty is cleared.
    EXPECT_EQ(pixel(32, 24) & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_EQ(o->dirty, 0u);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(o->xform.object[i], Y3D_IdentityMatrix[i]);
    // The object owns neither the model nor the material, and the material outlives the model
    // whose face points to it.
    ygPlacedObjectFree(o);
    Y3D_ModelFree(model);
    Y3D_MaterialFree(white);
}

}  // namespace
