// Golden frame of the lease overlay at 320 x 240: a session's nine replies over a generated terrain
// (an instant-lease tract with leased and unavailable units, an assisted tract, tracts not for
// lease), seen from above the user's own tract with the tract grid lines on.
#include <cstring>
#include <vector>

#include "engine/y3dframe.h"
#include "runtime/net/ycomm.h"
#include "tests/building/ylwtest_support.h"
#include "tests/support/ygolden.h"
#include "tests/world/ymterrainscenefixture.h"
#include "world/ymlocid.h"

namespace
{

class LeaseOverlayGoldenTest : public TerrainSceneTest
{
};

TEST_F(LeaseOverlayGoldenTest, NineTractsTintedByKindAroundTheUser)
{
    const float cx = 600000 + 1024, cy = 600000 + 1024;   // the middle of a tract
    ymSceneWarp(scene, cx, cy);
    ymSceneSetTerrainVisible(scene, 1);
    ygCamera *position = ygCameraCreate();
    position->x = cx, position->y = cy;
    ylwTestInstall(scene, position);
    ycLeaseInit();
    ASSERT_EQ(ylwStartLeaseSession(), 0);
    std::vector<ylwSent> asked = ylwTestSentOf(109);
    ASSERT_EQ(asked.size(), 9u);
    for (int k = 0; k < 9; k++) {
        ylwMsgLandInfo_t m = {};
        m.tractCode = (int32_t)asked[k].as<ylwMsgLandInfoReq_t>().tractCode;
        m.kind = k == 4 ? 1 : k == 5 ? 2 : k == 1 ? 1 : 0;
        for (int n = 0; n < 64; n++)
            m.units[n] = n % 9 == 0 ? 0x2000 : n % 13 == 0 ? 0x4000 : 0;
        ylwLandInfoRespProc(YC_APP_CHANNEL, 0, 110, &m, (int)sizeof m);
    }
    int count = 0;
    ylwTintAt(0, &count);
    ASSERT_EQ(count, 9 * 64);

    float ground = ymSceneGetHeight(scene, cx, cy, 1e38f, 1);
    ygCamera *view = ygCameraCreate();
    ygCameraSetMode(view, YG_CAMERA_PERSPECTIVE);
    ygCameraSetViewport(view, 320, 240);
    ygCameraSetLens(view, 60, 45, 1, 20000);
    ygCameraSetPosition(view, cx, cy - 3000, ground + 3500);
    ygCameraSetOrientation(view, 90, -50, 0);
    ygCameraUpdate(view);
    for (int i = 0; i < 5; i++)
        ymSceneUpdate(scene, view->engine, view->engine, 0.1f);
    Y3D_SetClearColor(0, 0, 0);
    Y3D_BeginFrame(1, 1);
    ymSceneDraw(scene, view);
    Y3D_EndFrame(1);
    uint32_t w = 0, h = 0;
    const uint32_t *f = plPresenterLastFrame(window, &w, &h);
    ASSERT_NE(f, nullptr);
    std::vector<uint32_t> small(320 * 240);
    for (int y = 0; y < 240; y++)
        memcpy(&small[y * 320], f + y * w, 320 * sizeof(uint32_t));
    EXPECT_TRUE(goldenMatches("ylwoverlay_tracts_320x240", small, 320, 240));

    ylwTestRemove();
    ygCameraDestroy(view);
    ygCameraDestroy(position);
}

} // namespace
