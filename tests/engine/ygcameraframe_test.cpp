// The cameras on a started engine: the client camera's frame calls and the engine camera's
// viewport fill.
#include <memory>

#include "engine/y3dcamera.h"
#include "engine/y3ddraw.h"
#include "engine/ygcamera.h"
#include "tests/engine/y3denginefixture.h"

namespace {

// Runs camera calls on a started 64 x 48 engine and judges them by return codes, by the recorded
// device calls and by the pixels or frame count that reach the presenter. The engine is opened
// first in each test, and camera() then gives a configured perspective camera, owned by a pointer
// whose deleter passes it to ygCameraDestroy. The last test works on an engine camera directly and
// frees it by hand.
struct CameraDeleter {
    void operator()(ygCamera *c) const { ygCameraDestroy(c); }
};
using CameraPtr = std::unique_ptr<ygCamera, CameraDeleter>;

class CameraFrameTest : public EngineTest {
protected:
    CameraPtr camera()
    {
        CameraPtr cam(ygCameraCreate());
        ygCameraSetMode(cam.get(), YG_CAMERA_PERSPECTIVE);
        ygCameraSetViewport(cam.get(), 64, 48);
        ygCameraSetLens(cam.get(), 90, 70, 5, 1000);
        return cam;
    }
};

TEST_F(CameraFrameTest, BeginFrameUpdatesFirstAndBeginsNothingOnFailure)
{
    open(64, 48);
    CameraPtr cam = camera();
    plDevRecordStart();
    EXPECT_EQ(ygCameraBeginFrame(nullptr, 1), 1);
    cam->mode = 0;  // the update fails at the mode
    EXPECT_EQ(ygCameraBeginFrame(cam.get(), 1), 1);
    auto calls = plDevRecordTake();
    EXPECT_EQ(count(calls, "BeginScene"), 0);

    cam->mode = YG_CAMERA_PERSPECTIVE;
    // A heading of 90 should turn the engine camera's forward vector to +y, checked below as
    // forward[1] near 1.
    cam->heading = 90;
    Y3D_SetClearColor(0, 0, 1);
    EXPECT_EQ(ygCameraBeginFrame(cam.get(), 1), 0);
    // Recording goes on after a take, so no second start is needed before the calls counted here.
    calls = plDevRecordTake();
    EXPECT_EQ(count(calls, "BeginScene"), 1);
    EXPECT_EQ(count(calls, "Clear 1 0x3"), 1);  // colour and depth
    EXPECT_NEAR(cam->engine->forward[1], 1.0f, 1e-6);  // the record was applied
    EXPECT_EQ(ygCameraEndFrame(cam.get()), 0);
    EXPECT_EQ(plPresenterFrameCount(window), 1u);
    EXPECT_EQ(pixel(10, 10), 0xFF0000FFu);

    EXPECT_EQ(ygCameraBeginFrame(cam.get(), 0), 0);
    calls = plDevRecordTake();
    EXPECT_EQ(count(calls, "Clear"), 0);
    Y3D_EndFrame(0);
}

TEST_F(CameraFrameTest, EndFrameAndRepaintPresent)
{
    open(64, 48);
    CameraPtr cam = camera();
    EXPECT_EQ(ygCameraEndFrame(nullptr), 1);
    EXPECT_EQ(ygCameraRepaint(nullptr), 1);
    Y3D_SetClearColor(0, 1, 0);
    ASSERT_EQ(ygCameraBeginFrame(cam.get(), 1), 0);
    // Ending with 0 closes the frame without presenting it, so the picture read below can only
    // come from the repaint.
    Y3D_EndFrame(0);
    EXPECT_EQ(plPresenterFrameCount(window), 0u);
    EXPECT_EQ(ygCameraRepaint(cam.get()), 0);  // the back buffer again, without drawing
    uint32_t w = 0, h = 0;
    const uint32_t *f = plPresenterLastFrame(window, &w, &h);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(w, 64u);
    EXPECT_EQ(h, 48u);
    EXPECT_EQ(f[47 * 64 + 63], 0xFF00FF00u);
}

TEST_F(CameraFrameTest, FillViewportCoversOnlyTheViewportAndRestoresTheDepthTest)
{
    open(64, 48);
    Y3DCAMERA *cam = Y3D_CameraCreate();
    // Covers x 8 to 39 and y 4 to 23: the probes below sit on two opposite corners and just past
    // the left, right and bottom edges.
    Y3D_CameraSetViewport(cam, 8, 4, 32, 20);
    Y3D_SetClearColor(0, 0, 0);
    Y3D_BeginFrame(1, 1);
    // Something nearer already in the depth buffer does not stop the fill.
    Y3DTLVERTEX v[4];
    quad(v, 0, 0, 64, 48, 0.1f, 0xFFFFFFFFu);
    Y3D_DrawPolygon(nullptr, v, 4);
    Y3D_CameraFillViewport(cam, 10, 20, 30);
    // A null camera must paint nothing; a fill from this later call would show as 0xFF010203.
    Y3D_CameraFillViewport(nullptr, 1, 2, 3);
    Y3D_EndFrame(0);
    EXPECT_EQ(pixel(8, 4), 0xFF0A141Eu);
    EXPECT_EQ(pixel(39, 23), 0xFF0A141Eu);
    EXPECT_EQ(pixel(7, 4), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(40, 23), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(20, 24), 0xFFFFFFFFu);
    EXPECT_EQ(Y3D_GetRenderState(PL_RS_ZFUNC), (uint32_t)PL_CMP_LESSEQUAL);
    Y3D_CameraFree(cam);
}

}  // namespace
