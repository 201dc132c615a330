// Engine camera: orientation conventions of both angle sources, lens and projection, the planes
// against the clip-space volume, world corners, looking along a direction.
#include <cmath>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "engine/y3dcamera.h"

namespace {

// Checks the state the camera derives from its angles, position, lens and projection. Tests hold
// cameras in a unique_ptr that releases them through Y3D_CameraFree, and write position and angles
// straight into the fields. Nothing derived follows such a write until an update call runs:
// Y3D_CameraUpdateView rebuilds the axes, view matrix, view-projection matrix, planes and world
// corners together. Lens and projection setters change their own results at once but leave the
// view-projection matrix to that update. The helpers judge a point by the planes and by clip
// space, so the two descriptions of the volume can be compared.
struct CameraDeleter {
    void operator()(Y3DCAMERA *c) const { Y3D_CameraFree(c); }
};
using CameraPtr = std::unique_ptr<Y3DCAMERA, CameraDeleter>;

// The sine table is filled before any camera is used, because the table angle source reads it
// during a view update. Pass 1 to take the float `angles`, 0 to take the integer `iangles`.
CameraPtr NewCamera(int floatAngles)
{
    ygSineTableInit();
    CameraPtr cam(Y3D_CameraCreate());
    Y3D_CameraUseFloatAngles(cam.get(), floatAngles);
    return cam;
}

// With a tolerance of 0 this asks for equal values, yet still accepts -0 where 0 is expected,
// which a comparison of bytes would not.
void ExpectVec(const float *v, float x, float y, float z, float tol = 1e-5f)
{
    EXPECT_NEAR(v[0], x, tol);
    EXPECT_NEAR(v[1], y, tol);
    EXPECT_NEAR(v[2], z, tol);
}

// Plane normals point out of the volume: a positive distance to one plane is enough to reject the
// point, and a point exactly on a plane counts as inside.
bool InsidePlanes(const Y3DCAMERA *cam, const float *q)
{
    for (const float *pl : cam->planes)
        if (pl[0] * q[0] + pl[1] * q[1] + pl[2] * q[2] + pl[3] > 0)
            return false;
    return true;
}

// The same volume judged in clip space: in front of the eye, within the sides, before far.
bool InsideClip(const Y3DCAMERA *cam, const float *q, bool parallel)
{
    float c[4];
    ygMatrixTransformPoint(cam->viewProj, q, c);
    float view[4];
    // The view looks down its negative z axis, so points ahead of the eye have a negative view z.
    ygMatrixTransformPoint(cam->view, q, view);
    if (view[2] > 0)
        return false;  // behind the eye plane
    float w = c[3];
    // Neither branch tests the near distance, because the camera has no plane for it. The parallel
    // branch measures far directly in view units.
    if (parallel)
        return std::fabs(c[0]) <= w && std::fabs(c[1]) <= w && -view[2] <= cam->farDist;
    return std::fabs(c[0]) <= w && std::fabs(c[1]) <= w && c[2] <= w;
}

}  // namespace

TEST(EngineCamera, NewCameraHasItsInitialValues)
{
    // Made without NewCamera, which would already have chosen an angle source and hidden the
    // initial one.
    CameraPtr cam(Y3D_CameraCreate());
    ASSERT_TRUE(cam);
    EXPECT_EQ(cam->fovH, 900);
    EXPECT_EQ(cam->fovV, 900);
    EXPECT_EQ(cam->projection, Y3D_PROJECTION_PARALLEL);
    EXPECT_EQ(cam->angleSource, 1);
    EXPECT_EQ(cam->nearDist, 5.0f);
    EXPECT_EQ(cam->farDist, 1024.0f);
    // 1/1024 is a power of two and exact in float, so plain equality holds.
    EXPECT_EQ(cam->invFar, 0.0009765625f);
    EXPECT_EQ(cam->depthScale, 0.5f);
    EXPECT_EQ(std::memcmp(cam->viewProj, Y3D_IdentityMatrix, sizeof(Y3DMATRIX)), 0);
    ExpectVec(cam->forward, 1, 0, 0, 0);
    ExpectVec(cam->up, 0, 0, 1, 0);
    Y3D_CameraUseFloatAngles(cam.get(), 1);
    // The stored field runs opposite to the argument: asking for float angles stores 0, asking for
    // table angles stores 1.
    EXPECT_EQ(cam->angleSource, 0);
    Y3D_CameraUseFloatAngles(cam.get(), 0);
    EXPECT_EQ(cam->angleSource, 1);
}

TEST(EngineCamera, OrientationConventions)
{
    // Angles are in tenths of a degree. Heading turns forward from +x towards +y, and a positive
    // pitch raises it towards +z; with heading 0 and pitch 900, forward is (0, 0, 1) and up has
    // tipped back to (-1, 0, 0).
    struct Case {
        float heading, pitch, roll;
        float fwd[3], up[3], right[3];
    } cases[] = {
        {0, 0, 0, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {900, 0, 0, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {0, 900, 0, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}},
        {0, -900, 0, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
        {1800, 0, 0, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {0, 0, 900, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  // right turns towards up
    };
    // Pass 0 uses the float angles and pass 1 the table. Both fields receive the same value, so
    // the two sources must agree on every convention.
    for (int source = 0; source < 2; source++) {
        CameraPtr cam = NewCamera(source == 0);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "heading " << c.heading << " pitch " << c.pitch
                                            << " roll " << c.roll << " source " << source);
            cam->angles[0] = c.heading;
            cam->angles[1] = c.pitch;
            cam->angles[2] = c.roll;
            cam->iangles[0] = (int)c.heading;
            cam->iangles[1] = (int)c.pitch;
            cam->iangles[2] = (int)c.roll;
            Y3D_CameraUpdateView(cam.get());
            ExpectVec(cam->forward, c.fwd[0], c.fwd[1], c.fwd[2]);
            ExpectVec(cam->up, c.up[0], c.up[1], c.up[2]);
            // The first three entries of the view matrix are the camera's right axis in world
            // coordinates.
            ExpectVec(cam->view, c.right[0], c.right[1], c.right[2]);
            // These depend on heading alone: with pitch 900 and heading 0 the cosine stays 1
            // although forward has no horizontal part left.
            EXPECT_NEAR(cam->headingCos, std::cos(c.heading * M_PI / 1800), 1e-6);
            EXPECT_NEAR(cam->headingSin, std::sin(c.heading * M_PI / 1800), 1e-6);
        }
    }
}

TEST(EngineCamera, ViewMovesThePositionToTheOrigin)
{
    CameraPtr cam = NewCamera(1);
    cam->position[0] = 100;
    cam->position[1] = -40;
    cam->position[2] = 25;
    // Three uneven angles turn all the axes away from the world's, so a wrong order of rotation
    // and translation cannot cancel out.
    cam->angles[0] = 1234;
    cam->angles[1] = -321;
    cam->angles[2] = 77;
    Y3D_CameraUpdateView(cam.get());
    float out[4];
    ygMatrixTransformPoint(cam->view, cam->position, out);
    ExpectVec(out, 0, 0, 0, 1e-4f);
    // Ten units along forward must arrive at view z -10, which fixes both the scale and the
    // direction of looking.
    const float ahead[3] = {100 + 10 * cam->forward[0], -40 + 10 * cam->forward[1],
                            25 + 10 * cam->forward[2]};
    ygMatrixTransformPoint(cam->view, ahead, out);
    ExpectVec(out, 0, 0, -10, 1e-4f);
}

TEST(EngineCamera, TableAnglesWrapIntoOneTurn)
{
    CameraPtr a = NewCamera(0), b = NewCamera(0);
    // Whole turns of 3600 are added or removed until the angle is in range: 7250 - 7200 = 50 and
    // -3601 + 7200 = 3599.
    const int pairs[][2] = {{-1, 3599}, {3600, 0}, {-3601, 3599}, {7250, 50}};
    for (const auto &p : pairs) {
        a->iangles[0] = p[0];
        b->iangles[0] = p[1];
        a->iangles[1] = p[0];  // pitch and roll go through the same wrap
        b->iangles[1] = p[1];
        Y3D_CameraUpdateView(a.get());
        Y3D_CameraUpdateView(b.get());
        // Comparing bytes is fair here, since after the wrap both cameras read the same table
        // entries and do the same arithmetic.
        EXPECT_EQ(std::memcmp(a->view, b->view, sizeof(Y3DMATRIX)), 0) << p[0];
        EXPECT_EQ(a->headingSin, b->headingSin);
    }
    a->iangles[0] = -1;
    a->iangles[1] = 0;
    Y3D_CameraUpdateView(a.get());
    EXPECT_EQ(a->headingSin, ygSineTable[3599]);
    // Cosine is sine read a quarter turn, 900 entries, further on. Heading 3599 therefore reads
    // entry 4499, so the table has to extend past one full turn.
    EXPECT_EQ(a->headingCos, ygSineTable[3599 + 900]);
}

TEST(EngineCamera, LensCornersAndProjection)
{
    CameraPtr cam = NewCamera(1);
    Y3D_CameraSetProjection(cam.get(), Y3D_PROJECTION_PERSPECTIVE);
    Y3D_CameraSetLens(cam.get(), 900, 900, 5, 1000);
    // At 90 degrees the half-angle tangent is 1, so a corner's offsets equal its distance: 5 at
    // near, 1000 at far. Corner 0 is near, left and top; corner 6 is far, right and bottom.
    EXPECT_EQ(cam->viewCorners[0][0], -5.0f);
    EXPECT_EQ(cam->viewCorners[0][1], 5.0f);
    EXPECT_EQ(cam->viewCorners[0][2], -5.0f);
    EXPECT_EQ(cam->viewCorners[6][0], 1000.0f);
    EXPECT_EQ(cam->viewCorners[6][1], -1000.0f);
    EXPECT_EQ(cam->viewCorners[6][2], -1000.0f);
    EXPECT_NEAR(cam->halfFovH, M_PI / 4, 1e-7);
    EXPECT_NEAR(cam->sinHalfFovV, M_SQRT1_2, 1e-7);
    EXPECT_EQ(cam->invFar, 1.0f / 1000);
    // The view-projection matrix waits for the next view update.
    EXPECT_EQ(std::memcmp(cam->viewProj, Y3D_IdentityMatrix, sizeof(Y3DMATRIX)), 0);
    Y3D_CameraUpdateView(cam.get());
    // Clip z runs from -w at the near distance to +w at the far distance.
    const float nearPt[3] = {5, 0, 0}, farPt[3] = {1000, 0, 0}, corner[3] = {5, 5, 5};
    float c[4];
    ygMatrixTransformPoint(cam->viewProj, nearPt, c);
    EXPECT_NEAR(c[2], -c[3], 1e-4);
    ygMatrixTransformPoint(cam->viewProj, farPt, c);
    EXPECT_NEAR(c[2], c[3], 1e-2);
    ygMatrixTransformPoint(cam->viewProj, corner, c);  // heading 0: view x is world -y
    EXPECT_NEAR(c[0], -c[3], 1e-4);
    EXPECT_NEAR(c[1], c[3], 1e-4);

    // A lens change alone leaves the view-projection matrix as it was.
    Y3DMATRIX before;
    std::memcpy(before, cam->viewProj, sizeof before);
    Y3D_CameraSetLens(cam.get(), 600, 450, 1, 500);
    EXPECT_EQ(cam->fovH, 600);
    EXPECT_EQ(std::memcmp(before, cam->viewProj, sizeof before), 0);

    // The parallel kind maps the box [left, right] x [bottom, top] to -1..1.
    Y3D_CameraSetProjection(cam.get(), Y3D_PROJECTION_PARALLEL);
    Y3D_CameraSetFrustum(cam.get(), -20, 40, -10, 10, 1, 101);
    // This point is already in view space: right edge, top edge, far distance. In x the box has
    // centre 10 and half width 30, so 40 maps to (40 - 10) / 30 = 1. `proj` is read directly,
    // without a view update.
    const float p[3] = {40, 10, -101};
    ygMatrixTransformPoint(cam->proj, p, c);
    EXPECT_NEAR(c[0], 1, 1e-6);
    EXPECT_NEAR(c[1], 1, 1e-6);
    EXPECT_NEAR(c[2], 1, 1e-6);
    // The parallel projection leaves w at 1, so no division by depth takes place.
    EXPECT_EQ(c[3], 1.0f);
}

// The planes enclose the same volume as the clip-space test, for both kinds. For the parallel
// kind the side planes stand at the box's extents (through the eye they would leave no volume).
TEST(EngineCamera, PlanesMatchTheClipVolume)
{
    for (int kind : {Y3D_PROJECTION_PERSPECTIVE, Y3D_PROJECTION_PARALLEL}) {
        CameraPtr cam = NewCamera(1);
        Y3D_CameraSetProjection(cam.get(), kind);
        if (kind == Y3D_PROJECTION_PERSPECTIVE)
            Y3D_CameraSetLens(cam.get(), 900, 600, 5, 1000);
        else
            Y3D_CameraSetFrustum(cam.get(), -200, 200, -100, 100, 5, 1000);
        cam->position[0] = 50;
        cam->position[1] = 60;
        cam->position[2] = 70;
        cam->angles[0] = 300;
        cam->angles[1] = -150;
        cam->angles[2] = 40;
        Y3D_CameraUpdateView(cam.get());

        const float ahead[3] = {50 + 500 * cam->forward[0], 60 + 500 * cam->forward[1],
                                70 + 500 * cam->forward[2]};
        EXPECT_TRUE(InsidePlanes(cam.get(), ahead));
        int inside = 0, outside = 0;
        // A fixed seed gives the same points on each run, and unsigned arithmetic makes the
        // overflow in the generator well defined.
        unsigned seed = 12345;
        for (int i = 0; i < 4000; i++) {
            float q[3];
            for (float &k : q) {
                seed = seed * 1103515245u + 12345u;
                // Coordinates run from -1150 to 1249 around the camera, wide enough to fall on
                // both sides of a volume 1000 deep. The low bits are shifted away because they
                // repeat quickly in this kind of generator.
                k = (float)((seed >> 8) % 2400) - 1150.0f;
            }
            q[0] += 50;
            q[1] += 60;
            q[2] += 70;
            bool byPlanes = InsidePlanes(cam.get(), q);
            // Points within a hair of a boundary may go either way in float.
            float c[4];
            ygMatrixTransformPoint(cam->viewProj, q, c);
            float w = std::fabs(c[3]);
            // The margin grows with w, as the rounding error in the clip coordinates does.
            if (std::fabs(std::fabs(c[0]) - w) < 1e-3f * w || std::fabs(std::fabs(c[1]) - w) < 1e-3f * w)
                continue;
            EXPECT_EQ(byPlanes, InsideClip(cam.get(), q, kind == Y3D_PROJECTION_PARALLEL))
                << "kind " << kind << " point " << q[0] << " " << q[1] << " " << q[2];
            (byPlanes ? inside : outside)++;
        }
        // Without these counts the loop could pass by drawing points from one side only.
        EXPECT_GT(inside, 10) << kind;
        EXPECT_GT(outside, 10) << kind;

        // Straight ahead: inside between the eye and far; behind the eye or past far: outside.
        const float behind[3] = {50 - cam->forward[0], 60 - cam->forward[1], 70 - cam->forward[2]};
        const float past[3] = {50 + 1001 * cam->forward[0], 60 + 1001 * cam->forward[1],
                               70 + 1001 * cam->forward[2]};
        const float nearish[3] = {50 + 2 * cam->forward[0], 60 + 2 * cam->forward[1],
                                  70 + 2 * cam->forward[2]};
        EXPECT_FALSE(InsidePlanes(cam.get(), behind));
        EXPECT_FALSE(InsidePlanes(cam.get(), past));
        EXPECT_TRUE(InsidePlanes(cam.get(), nearish));  // the near distance is no plane
        // A plane has five floats; the last repeats the fourth with its sign turned, and both must
        // change together.
        for (const float *pl : cam->planes)
            EXPECT_EQ(pl[4], -pl[3]);
    }
}

TEST(EngineCamera, WorldCornersMapBackToViewCorners)
{
    CameraPtr cam = NewCamera(1);
    Y3D_CameraSetProjection(cam.get(), Y3D_PROJECTION_PERSPECTIVE);
    Y3D_CameraSetLens(cam.get(), 700, 500, 5, 800);
    cam->position[0] = -30;
    cam->position[1] = 12;
    cam->position[2] = 4;
    cam->angles[0] = 2000;
    cam->angles[1] = 300;
    Y3D_CameraUpdateView(cam.get());
    for (int i = 0; i < 8; i++) {
        float v[4];
        // The view matrix undoes the step from view to world, so each world corner has to return
        // to the view corner with the same index. The tolerance is loose because the far corners
        // lie hundreds of units away.
        ygMatrixTransformPoint(cam->view, cam->worldCorners[i], v);
        ExpectVec(v, cam->viewCorners[i][0], cam->viewCorners[i][1], cam->viewCorners[i][2], 1e-2f);
    }
    // The far corners lie on the far plane, the near ones inside the four side planes' edges.
    for (int i = 4; i < 8; i++) {
        const float *pl = cam->planes[Y3D_PLANE_FAR];
        const float *q = cam->worldCorners[i];
        EXPECT_NEAR(pl[0] * q[0] + pl[1] * q[1] + pl[2] * q[2] + pl[3], 0, 0.05);
    }
}

TEST(EngineCamera, RasterViewportAndViewRect)
{
    CameraPtr cam = NewCamera(1);
    Y3D_CameraSetRasterSize(cam.get(), 640, 480);
    // The integer limits are the last pixel, 639 and 479, in 16.16 fixed point; the float limits
    // reach half a pixel further.
    EXPECT_EQ(cam->rasterMaxX, 639 << 16);
    EXPECT_EQ(cam->rasterMaxY, 479 << 16);
    EXPECT_EQ(cam->rasterMaxXf, 639.5f);
    EXPECT_EQ(cam->rasterMaxYf, 479.5f);
    Y3D_CameraSetViewport(cam.get(), 10, 20, 300, 200);
    // The viewport is given as left, top, width and height: the centre is 10 + 300 / 2 = 160 and
    // the right edge is 10 + 300 = 310.
    EXPECT_EQ(cam->centerX, 160.0f);
    EXPECT_EQ(cam->halfWidth, 150.0f);
    EXPECT_EQ(cam->centerY, 120.0f);
    EXPECT_EQ(cam->halfHeight, 100.0f);
    EXPECT_EQ(cam->vpRight, 310.0f);
    EXPECT_EQ(cam->vpBottom, 220.0f);
    Y3D_CameraSetViewRect(cam.get(), 1, 2, 3, 4);
    EXPECT_EQ(cam->viewRect[3], 4);
    // An unknown kind is refused and the camera keeps the parallel one it was created with.
    Y3D_CameraSetProjection(cam.get(), 7);  // not a kind
    EXPECT_EQ(cam->projection, Y3D_PROJECTION_PARALLEL);
    // Null cameras are ignored everywhere.
    Y3D_CameraSetLens(nullptr, 900, 900, 5, 10);
    Y3D_CameraUpdateView(nullptr);
    Y3D_CameraUpdatePosition(nullptr);
    Y3D_CameraLookAlong(nullptr, 1, 0, 0);
    Y3D_CameraUpdateFromVectors(nullptr);
    Y3D_CameraSetRasterSize(nullptr, 1, 1);
}

TEST(EngineCamera, PositionUpdateRebuildsOnlyTheView)
{
    CameraPtr cam = NewCamera(1);
    Y3DMATRIX vp;
    std::memcpy(vp, cam->viewProj, sizeof vp);
    cam->position[0] = 3;
    cam->position[1] = 4;
    cam->position[2] = 5;
    // This update takes forward and up as they stand and reads no angles. The fresh camera already
    // has both vectors, so the result can be worked out by hand.
    Y3D_CameraUpdatePosition(cam.get());
    ExpectVec(cam->view, 0, -1, 0, 0);      // right of the initial forward (1, 0, 0), up (0, 0, 1)
    ExpectVec(cam->view + 4, 0, 0, 1, 0);
    ExpectVec(cam->view + 8, -1, 0, 0, 0);
    // The fourth entry of each row is minus the dot product of that axis with the position: right
    // (0, -1, 0) with (3, 4, 5) gives 4, up gives -5 and backward gives 3.
    EXPECT_EQ(cam->view[3], 4.0f);
    EXPECT_EQ(cam->view[7], -5.0f);
    EXPECT_EQ(cam->view[11], 3.0f);
    EXPECT_EQ(std::memcmp(vp, cam->viewProj, sizeof vp), 0);
}

TEST(EngineCamera, LookAlongSetsWholeAngles)
{
    // Headings are reported within one turn, so (0, -3, 0) gives 2700 and not -900. The direction
    // (3, 4, 0) lies at 53.13 degrees, which is stored as 531. Straight up leaves heading at 0.
    struct Case {
        float d[3];
        int heading, pitch;
    } cases[] = {
        {{1, 0, 0}, 0, 0},       {{0, 5, 0}, 900, 0},     {{0, 0, 2}, 0, 900},
        {{1, 0, -1}, 0, -450},   {{-1, -1, 0}, 2250, 0},  {{0, -3, 0}, 2700, 0},
        {{3, 4, 0}, 531, 0},
    };
    for (const Case &c : cases) {
        CameraPtr cam = NewCamera(1);
        Y3D_CameraLookAlong(cam.get(), c.d[0], c.d[1], c.d[2]);
        SCOPED_TRACE(testing::Message() << c.d[0] << " " << c.d[1] << " " << c.d[2]);
        EXPECT_EQ(cam->iangles[0], c.heading);
        EXPECT_EQ(cam->iangles[1], c.pitch);
        EXPECT_EQ(cam->iangles[2], 0);
        EXPECT_EQ(cam->angles[0], (float)c.heading);
        EXPECT_EQ(cam->angles[1], (float)c.pitch);
        float n[3] = {c.d[0], c.d[1], c.d[2]};
        float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // Forward must match the given direction more closely than the whole angles could: 53.1
        // degrees has a cosine of about 0.6004, which would miss 0.6 by more than this tolerance.
        ExpectVec(cam->forward, n[0] / len, n[1] / len, n[2] / len, 1e-5f);
    }
    CameraPtr cam = NewCamera(1);
    Y3D_CameraLookAlong(cam.get(), 0, 1, 0);
    Y3DMATRIX before;
    std::memcpy(before, cam->view, sizeof before);
    Y3D_CameraLookAlong(cam.get(), 0, 0, 0);  // no direction: nothing changes
    EXPECT_EQ(std::memcmp(before, cam->view, sizeof before), 0);
    EXPECT_EQ(cam->iangles[0], 900);
}

TEST(EngineCamera, UpdateFromVectorsMatchesTheAngleView)
{
    CameraPtr byAngles = NewCamera(1), byVectors = NewCamera(1);
    for (Y3DCAMERA *c : {byAngles.get(), byVectors.get()}) {
        Y3D_CameraSetProjection(c, Y3D_PROJECTION_PERSPECTIVE);
        Y3D_CameraSetLens(c, 900, 900, 5, 1000);
        c->position[0] = 7;
        c->position[1] = 8;
        c->position[2] = 9;
    }
    byAngles->angles[0] = 900;
    Y3D_CameraUpdateView(byAngles.get());
    // The vectors describe heading 900, while this camera's own angles are left alone. Lengths 2
    // and 3 must drop out, or the view axes would be scaled.
    byVectors->forward[0] = 0;
    byVectors->forward[1] = 2;  // any length
    byVectors->forward[2] = 0;
    byVectors->up[2] = 3;
    Y3D_CameraUpdateFromVectors(byVectors.get());
    for (int i = 0; i < 16; i++) {
        EXPECT_NEAR(byVectors->view[i], byAngles->view[i], 1e-4) << i;
        EXPECT_NEAR(byVectors->viewProj[i], byAngles->viewProj[i], 1e-4) << i;
    }
    for (int p = 0; p < 6; p++)
        for (int k = 0; k < 5; k++)
            EXPECT_NEAR(byVectors->planes[p][k], byAngles->planes[p][k], 1e-3) << p << " " << k;
    // The heading pair is derived from forward here, so code that reads it works after either kind
    // of update.
    EXPECT_NEAR(byVectors->headingCos, 0, 1e-6);
    EXPECT_NEAR(byVectors->headingSin, 1, 1e-6);
}
