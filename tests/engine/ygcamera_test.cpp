// Client camera: what each setter pushes into the engine camera, point projection with its
// bounds, fog values and logging, and the file record.
#include <cmath>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "engine/ygcamera.h"
#include "runtime/ylog.h"
#include "runtime/ythread.h"
#include "tests/support/ytestsupport.h"

namespace {

// Drives the client camera and checks the engine camera it owns, which the setters feed and
// ygCameraUpdate feeds again from the stored fields. CameraPtr hands each camera to
// ygCameraDestroy when a test ends, and ViewCamera gives one that is ready to project. Some tests
// write the fields directly or read them from a file record; the engine camera does not follow
// such changes until the next update.
struct CameraDeleter {
    void operator()(ygCamera *c) const { ygCameraDestroy(c); }
};
using CameraPtr = std::unique_ptr<ygCamera, CameraDeleter>;

// A perspective camera looking along +x from the origin.
CameraPtr ViewCamera(float w = 641, float h = 481)
{
    CameraPtr cam(ygCameraCreate());
    EXPECT_EQ(ygCameraSetMode(cam.get(), YG_CAMERA_PERSPECTIVE), 0);
    EXPECT_EQ(ygCameraSetViewport(cam.get(), w, h), 0);
    EXPECT_EQ(ygCameraSetLens(cam.get(), 90, 60, 5, 1000), 0);
    EXPECT_EQ(ygCameraSetPosition(cam.get(), 0, 0, 0), 0);
    // The orientation is set after the position because a position set alone leaves the
    // view-projection matrix behind, and points are projected with this camera without an update
    // first.
    EXPECT_EQ(ygCameraSetOrientation(cam.get(), 0, 0, 0), 0);
    return cam;
}

}  // namespace

TEST(ClientCamera, CreateUsesFloatAnglesAndZeroFields)
{
    CameraPtr cam(ygCameraCreate());
    ASSERT_TRUE(cam);
    ASSERT_TRUE(cam->engine);
    EXPECT_EQ(cam->engine->angleSource, 0);
    EXPECT_EQ(cam->mode, 0u);
    EXPECT_EQ(cam->farDist, 0.0f);
    EXPECT_EQ(cam->fogEnd, 0.0f);
    // Destroying a null camera is allowed and does nothing, which a deleter may rely on.
    ygCameraDestroy(nullptr);
}

TEST(ClientCamera, NullCameraFailsEverywhere)
{
    float p[3] = {0, 0, 0};
    int x, y;
    EXPECT_EQ(ygCameraSetMode(nullptr, 1), 1);
    EXPECT_EQ(ygCameraSetViewport(nullptr, 1, 1), 1);
    EXPECT_EQ(ygCameraSetLens(nullptr, 90, 90, 1, 2), 1);
    EXPECT_EQ(ygCameraSetPosition(nullptr, 1, 2, 3), 1);
    EXPECT_EQ(ygCameraSetOrientation(nullptr, 1, 2, 3), 1);
    EXPECT_EQ(ygCameraUpdate(nullptr), 1);
    EXPECT_EQ(ygCameraProjectPoint(nullptr, p, &x, &y), 1);
    uint8_t rec[YG_CAMERA_RECORD_SIZE];
    EXPECT_EQ(ygCameraWriteRecord(nullptr, rec), 1);
    EXPECT_EQ(ygCameraReadRecord(nullptr, rec), 1);
}

TEST(ClientCamera, ModeMapsToTheEngineKind)
{
    CameraPtr cam(ygCameraCreate());
    EXPECT_EQ(ygCameraSetMode(cam.get(), YG_CAMERA_PERSPECTIVE), 0);
    EXPECT_EQ(cam->engine->projection, Y3D_PROJECTION_PERSPECTIVE);
    // A refused mode must leave both the stored mode and the engine's projection as they were.
    // Perspective is set beforehand so that a reset to 0 would show.
    for (int bad : {0, 3, -1}) {
        EXPECT_EQ(ygCameraSetMode(cam.get(), bad), 1);
        EXPECT_EQ(cam->mode, (uint32_t)YG_CAMERA_PERSPECTIVE);
        EXPECT_EQ(cam->engine->projection, Y3D_PROJECTION_PERSPECTIVE);
    }
    EXPECT_EQ(ygCameraSetMode(cam.get(), YG_CAMERA_PARALLEL), 0);
    EXPECT_EQ(cam->engine->projection, Y3D_PROJECTION_PARALLEL);
}

TEST(ClientCamera, SettersPushIntoTheEngineCamera)
{
    CameraPtr cam(ygCameraCreate());
    ygCameraSetViewport(cam.get(), 640.7f, 480.2f);
    // The raster size is cut to whole pixels, 640.7 to 640, while the viewport edges keep the
    // fraction.
    EXPECT_EQ(cam->engine->rasterWidth, 640);
    EXPECT_EQ(cam->engine->rasterHeight, 480);
    EXPECT_EQ(cam->engine->vpRight, 640.7f);
    EXPECT_EQ(cam->engine->vpBottom, 480.2f);
    EXPECT_EQ(cam->viewportWidth, 640.7f);

    ygCameraSetLens(cam.get(), 90, 45.5f, 2, 800);
    // The engine holds the field of view in whole tenths of a degree: 45.5 becomes 455.
    EXPECT_EQ(cam->engine->fovH, 900);
    EXPECT_EQ(cam->engine->fovV, 455);
    EXPECT_EQ(cam->engine->farDist, 800.0f);
    EXPECT_EQ(cam->fovV, 45.5f);

    ygCameraSetOrientation(cam.get(), 90, 12.34f, 0);
    EXPECT_EQ(cam->engine->angles[0], 900.0f);
    // The comparison is exact, so the product is formed in double and then rounded to float; a
    // product formed in float could differ in the last bit. The integer angle is cut, 123.4 to
    // 123.
    EXPECT_EQ(cam->engine->angles[1], (float)((double)12.34f * 10));
    EXPECT_EQ(cam->engine->iangles[1], 123);
    EXPECT_NEAR(cam->forward[0], 0, 1e-6);  // heading 90 looks along +y
    EXPECT_NEAR(cam->forward[1], std::cos(12.34 * M_PI / 180), 1e-5);
    // The heading pair leaves out the pitch of 12.34, which does shorten forward[1] to about
    // 0.977.
    EXPECT_NEAR(cam->headingCos, 0, 1e-6);
    EXPECT_NEAR(cam->headingSin, 1, 1e-6);
    EXPECT_EQ(std::memcmp(cam->up, cam->engine->up, sizeof cam->up), 0);

    ygCameraSetPosition(cam.get(), 10, 20, 30);
    EXPECT_EQ(cam->engine->position[2], 30.0f);
    float v[4];
    const float p[3] = {10, 20, 30};
    // The camera's own position must land on the origin of view space.
    ygMatrixTransformPoint(cam->engine->view, p, v);
    EXPECT_NEAR(v[0], 0, 1e-4);
    EXPECT_NEAR(v[1], 0, 1e-4);
    EXPECT_NEAR(v[2], 0, 1e-4);
}

TEST(ClientCamera, UpdateReappliesTheRecordAndStopsAtABadMode)
{
    CameraPtr cam = ViewCamera();
    ygCameraSetPosition(cam.get(), 5, 6, 7);
    // Position alone leaves the view-projection matrix behind; an update refreshes it.
    Y3DMATRIX stale;
    std::memcpy(stale, cam->engine->viewProj, sizeof stale);
    EXPECT_EQ(ygCameraUpdate(cam.get()), 0);
    EXPECT_NE(std::memcmp(stale, cam->engine->viewProj, sizeof stale), 0);
    // With no rotation the second view axis is world z, so its offset is minus the camera's height
    // of 7.
    EXPECT_NEAR(cam->engine->view[7], -7.0f, 1e-5);

    // The setter would refuse 9, so the field is written directly. Had the update gone on past the
    // mode, the new angle of 30 would show as 300.
    cam->mode = 9;
    cam->fovH = 30;
    EXPECT_EQ(ygCameraUpdate(cam.get()), 1);
    EXPECT_EQ(cam->engine->fovH, 900);  // nothing after the mode was applied
}

TEST(ClientCamera, ProjectPoint)
{
    CameraPtr cam = ViewCamera();
    int x = -7, y = -7;
    const float ahead[3] = {100, 0, 0};
    EXPECT_EQ(ygCameraProjectPoint(cam.get(), ahead, &x, &y), 0);
    EXPECT_EQ(x, 320);  // centre 320.5, 240.5 truncated
    EXPECT_EQ(y, 240);
    // Heading 0: world +y is to the left, +z up; screen y grows downwards.
    const float leftUp[3] = {100, 50, 20};
    EXPECT_EQ(ygCameraProjectPoint(cam.get(), leftUp, &x, &y), 0);
    EXPECT_LT(x, 320);
    EXPECT_LT(y, 240);

    // In turn: behind the camera, nearer than 5, beyond 1000, too far left and too high. At
    // distance 100 the 90 degree lens reaches 100 to the side, less than 150, and the 60 degree
    // one reaches 100 * tan 30 = 57.7 upwards, less than 80.
    struct Case {
        float p[3];
    } outside[] = {{{-1, 0, 0}}, {{1, 0, 0}}, {{1001, 0, 0}}, {{100, 150, 0}}, {{100, 0, 80}}};
    for (const Case &c : outside) {
        x = y = -7;
        EXPECT_EQ(ygCameraProjectPoint(cam.get(), c.p, &x, &y), 1) << c.p[0] << " " << c.p[1];
        // A failed projection must leave the outputs alone, so the -7 set before the call is still
        // there.
        EXPECT_EQ(x, -7);
        EXPECT_EQ(y, -7);
    }
    EXPECT_EQ(ygCameraProjectPoint(cam.get(), ahead, nullptr, &y), 1);
    EXPECT_EQ(ygCameraProjectPoint(cam.get(), ahead, &x, nullptr), 1);

    // A parallel camera whose far plane falls exactly on the point: cz = w still projects.
    ygCameraSetMode(cam.get(), YG_CAMERA_PARALLEL);
    // With near 0 and a power of two for far, the depth 1024 / 1024 comes out as exactly 1 with no
    // rounding to blur the edge.
    ygCameraSetLens(cam.get(), 90, 90, 0, 1024);
    ygCameraUpdate(cam.get());
    const float onFar[3] = {1024, 0, 0}, pastFar[3] = {1024.5f, 0, 0};
    EXPECT_EQ(ygCameraProjectPoint(cam.get(), onFar, &x, &y), 0);
    EXPECT_EQ(ygCameraProjectPoint(cam.get(), pastFar, &x, &y), 1);

    // This copy shares the engine pointer until it is cleared, but it is not passed to
    // ygCameraDestroy, so cam remains the one owner.
    ygCamera noEngine = *cam;
    noEngine.engine = nullptr;
    EXPECT_EQ(ygCameraProjectPoint(&noEngine, ahead, &x, &y), 1);
}

TEST(ClientCamera, FogValuesAndNullLogging)
{
    CameraPtr cam(ygCameraCreate());
    EXPECT_EQ(ygCameraSetFogColor(cam.get(), 255, 0, 128), 0);
    EXPECT_EQ(cam->fogRed, 1.0f);
    EXPECT_EQ(cam->fogGreen, 0.0f);
    // Channels from 0 to 255 are stored as 0 to 1: 128 / 255 = 0.50196.
    EXPECT_NEAR(cam->fogBlue, 0.50196f, 1e-5);
    EXPECT_EQ(ygCameraSetFogDistance(cam.get(), 100, 900), 0);
    EXPECT_EQ(cam->fogStart, 100.0f);
    EXPECT_EQ(cam->fogEnd, 900.0f);

    ytInit();
    ScratchDir dir;
    dir.write("ylerror.log", "");
    ASSERT_EQ(ylLogOpen(4, "ylerror.log"), 0);
    EXPECT_EQ(ygCameraSetFogColor(nullptr, 1, 2, 3), 1);
    EXPECT_EQ(ygCameraSetFogDistance(nullptr, 1, 2), 1);
    // The text is taken while the log is still open; the checks then work on this string after the
    // log and the thread support are shut down, in the reverse order of their start.
    std::string log = dir.read("ylerror.log");
    ylLogReset();
    ytDestroy();
    EXPECT_NE(log.find("ERROR: ygCameraSetFogColor: no camera\n"), std::string::npos) << log;
    EXPECT_NE(log.find("ERROR: ygCameraSetFogDistance: no camera\n"), std::string::npos) << log;
}

TEST(ClientCamera, RecordRoundTrip)
{
    CameraPtr cam = ViewCamera(800, 600);
    ygCameraSetPosition(cam.get(), 1.5f, -2.25f, 300);
    ygCameraSetOrientation(cam.get(), 33, -12, 4);
    ygCameraSetFogColor(cam.get(), 46, 46, 100);
    ygCameraSetFogDistance(cam.get(), 1000, 4000);

    uint8_t rec[YG_CAMERA_RECORD_SIZE];
    // The filler makes a byte that the writer skips stand out, above all in the pointer slot,
    // which must be written as zeros.
    std::memset(rec, 0xAB, sizeof rec);
    ASSERT_EQ(ygCameraWriteRecord(cam.get(), rec), 0);
    // Field by field, little-endian.
    const uint8_t mode[4] = {1, 0, 0, 0};
    EXPECT_EQ(std::memcmp(rec, mode, 4), 0);
    const uint8_t x15[4] = {0x00, 0x00, 0xC0, 0x3F};      // 1.5f
    // 1.5f is 0x3FC00000, stored low byte first.
    EXPECT_EQ(std::memcmp(rec + 4, x15, 4), 0);
    const uint8_t far1000[4] = {0x00, 0x00, 0x7A, 0x44};  // 1000.0f at offset 28
    EXPECT_EQ(std::memcmp(rec + 28, far1000, 4), 0);
    const uint8_t w800[4] = {0x00, 0x00, 0x48, 0x44};     // 800.0f at offset 80
    EXPECT_EQ(std::memcmp(rec + 80, w800, 4), 0);
    const uint8_t end4000[4] = {0x00, 0x00, 0x7A, 0x45};  // 4000.0f at offset 104
    EXPECT_EQ(std::memcmp(rec + 104, end4000, 4), 0);
    const uint8_t zero[4] = {0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(rec + 108, zero, 4), 0);          // no pointer in the file

    CameraPtr back(ygCameraCreate());
    Y3DCAMERA *own = back->engine;
    uint8_t pointerSlot[YG_CAMERA_RECORD_SIZE];
    std::memcpy(pointerSlot, rec, sizeof rec);
    std::memset(pointerSlot + 108, 0x5A, 4);  // whatever the slot holds is ignored
    ASSERT_EQ(ygCameraReadRecord(back.get(), pointerSlot), 0);
    // The reader must keep the camera's own engine pointer. Taking the slot's bytes would lose the
    // engine camera and leave a wild pointer to destroy.
    EXPECT_EQ(back->engine, own);
    uint8_t again[YG_CAMERA_RECORD_SIZE];
    ygCameraWriteRecord(back.get(), again);
    EXPECT_EQ(std::memcmp(rec, again, sizeof rec), 0);

    // The fresh engine camera takes the settings on the next update.
    ASSERT_EQ(ygCameraUpdate(back.get()), 0);
    // Both cameras go through the same update with the same values, so the matrices and planes can
    // be compared bit for bit.
    ASSERT_EQ(ygCameraUpdate(cam.get()), 0);
    EXPECT_EQ(std::memcmp(back->engine->viewProj, cam->engine->viewProj, sizeof(Y3DMATRIX)), 0);
    EXPECT_EQ(std::memcmp(back->engine->planes, cam->engine->planes, sizeof cam->engine->planes), 0);
}
