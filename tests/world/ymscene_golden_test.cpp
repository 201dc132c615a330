// Golden frame of a whole scene at 320 x 240: sky, terrain, an opaque wall, a glass pane in front
// of it and a particle system, drawn by the scene in its passes.
#include <cstring>
#include <vector>

#include "engine/y3dframe.h"
#include "runtime/yrand.h"
#include "tests/support/ygolden.h"
#include "tests/world/ymscenefixture.h"

namespace
{

// The scene is drawn through a 320 x 240 viewport at the top left of the 640 x 480 frame, which is
// what the golden keeps.
class SceneGoldenTest : public SceneTest
{
};

TEST_F(SceneGoldenTest, TerrainSkySolidsAndParticles)
{
    yrSrand(1);
    // Wall and glass: squares facing -y, 40 wide and 30 high, and 16 by 20.
    addModel("wall", squareModel(20, 30), "",
             "MATERIAL stone { DIFFUSE (0.8, 0.3, 0.2) SELFILLUM (0.6, 0.2, 0.1) TWOSIDED }\n");
    addModel("pane", squareModel(8, 20), "",
             "MATERIAL stone { DIFFUSE (0.2, 0.4, 1) SELFILLUM (0.1, 0.3, 0.9) GLASS TWOSIDED }\n");
    addPartSys();
    ymSceneSetTerrain(scene, ygCreateObject("flat", YG_OBJ_TERRAIN), 524288, 524288);
    ymSceneWarp(scene, 600000, 600000);
    ymSceneSetTerrainVisible(scene, 1);
    float ground = ymSceneGetHeight(scene, 600000, 600100, 1e38f, 1);
    ymSceneAddActor(scene, solid(600000, 600140, ground, "m\\wall.y3c"));
    ymSceneAddActor(scene, solid(600006, 600090, ground + 4, "m\\pane.y3c"));
    ASSERT_EQ(listLength(s->actors), 2) << log();   // both models read
    ygObject_t *smoke = ygGetActor("fx\\smoke.yps");
    ASSERT_NE(smoke, nullptr);
    ymActorSetPos(smoke, 599985, 600080, ground + 6);
    ymSceneAddActor(scene, smoke);

    ygCamera *view = ygCameraCreate();
    ygCameraSetMode(view, YG_CAMERA_PERSPECTIVE);
    ygCameraSetViewport(view, 320, 240);
    ygCameraSetLens(view, 60, 45, 1, 4000);
    ygCameraSetPosition(view, 600000, 600000, ground + 25);
    ygCameraSetOrientation(view, 90, -8, 0);
    ygCameraUpdate(view);
    for (int i = 0; i < 20; i++)
        ymSceneUpdate(scene, view->engine, view->engine, 0.1f);
    Y3D_SetClearColor(0, 0, 0);
    Y3D_BeginFrame(1, 1);
    ymSceneDraw(scene, view);
    Y3D_EndFrame(1);
    uint32_t w = 0, h = 0;
    const uint32_t *f = plPresenterLastFrame(window, &w, &h);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(w, 640u);
    std::vector<uint32_t> small(320 * 240);
    for (int y = 0; y < 240; y++)
        memcpy(&small[y * 320], f + y * w, 320 * sizeof(uint32_t));
    EXPECT_TRUE(goldenMatches("ymscene_320x240", small, 320, 240));
    ygCameraDestroy(view);
}

// The ground is drawn at the height the scene reports for it, where the wall above stands: an eye
// half a unit above it sees ground below the horizon, an eye half a unit below it sees none (the
// terrain faces up and its underside is culled).
TEST_F(SceneGoldenTest, TerrainIsDrawnAtTheReportedHeight)
{
    ymSceneSetTerrain(scene, ygCreateObject("flat", YG_OBJ_TERRAIN), 524288, 524288);
    ymSceneWarp(scene, 600000, 600000);
    ymSceneSetTerrainVisible(scene, 1);
    const float ground = ymSceneGetHeight(scene, 600000, 600100, 1e38f, 1);
    ygCamera *view = ygCameraCreate();
    ygCameraSetMode(view, YG_CAMERA_PERSPECTIVE);
    ygCameraSetViewport(view, 320, 240);
    ygCameraSetLens(view, 60, 45, 0.1f, 4000);
    ygCameraSetOrientation(view, 90, -8, 0);
    int groundRows[2] = {0, 0};
    const float eyes[2] = {ground + 0.5f, ground - 0.5f};
    for (int k = 0; k < 2; k++) {
        ygCameraSetPosition(view, 600000, 600000, eyes[k]);
        ygCameraUpdate(view);
        ymSceneUpdate(scene, view->engine, view->engine, 0.1f);
        Y3D_SetClearColor(0, 0, 0);
        Y3D_BeginFrame(1, 1);
        ymSceneDraw(scene, view);
        Y3D_EndFrame(1);
        uint32_t w = 0, h = 0;
        const uint32_t *f = plPresenterLastFrame(window, &w, &h);
        ASSERT_NE(f, nullptr);
        // The flat fixture's ground is yellow (no blue); the sky and the clear colour are not.
        for (int y = 0; y < 240; y++)
            groundRows[k] += (f[y * w + 160] & 0xFF) < 64 && (f[y * w + 160] >> 16 & 0xFF) > 64;
    }
    EXPECT_GT(groundRows[0], 100);   // the horizon lies about 80 rows down
    EXPECT_EQ(groundRows[1], 0);
    ygCameraDestroy(view);
}

} // namespace
