// Golden frame of the map view at the world level over the default world's program folder: its
// interface atlases, its plat map and its points (the plaza's and the lake's pictures), at 1024 x
// 768 with the user at the welcome plaza looking north-east.
#include <filesystem>

#include "client/hud/ycinterface.h"
#include "client/view/ycmapview.h"
#include "client/view/ycuser.h"
#include "gui/ycgui.h"
#include "gui/ycguiimage.h"
#include "platform/window/plwindow.h"
#include "tests/client/ycbar.h"
#include "tests/support/ygolden.h"


namespace {

namespace fs = std::filesystem;

class MapViewGoldenTest : public BarTest {
protected:
    void SetUp() override
    {
        screenW = 1024;
        screenH = 768;
        hudImages = false;
        // The world's packs and image lists become the test's program folder.
        const fs::path world(YC_WORLD_DIR);
        fs::copy(world / "Packages", dir.file("Packages"), fs::copy_options::recursive);
        for (const char *name : {"gui0.lst", "gui1.lst"})
            fs::copy_file(world / name, dir.file(name));
        BarTest::SetUp();
        ycGUIImageBuildList("Interface\\gui0.yif", "gui0.lst");
        ycGUIImageBuildList("Interface\\gui1.yif", "gui1.lst");
        ycInterfaceReset();
        ycUserData.window.width = screenW;
        ycUserData.window.height = screenH;
        ycUserData.positionCamera = ygCameraCreate();
        ygCameraSetPosition(ycUserData.positionCamera, 1057792, 1057792, 100);
        ygCameraSetOrientation(ycUserData.positionCamera, 45, 0, 0);
        // A display of the screen's size.
        ASSERT_EQ(plWindowInit(PL_WINDOW_DOUBLE), 1);
        plDisplayInfo_t display = {1024, 768, 32, 1024, 768};
        plWindowDoubleSetDisplay(&display);
    }
    void TearDown() override
    {
        ycMapViewReset();
        plWindowShutdown();
        ygCameraDestroy(ycUserData.positionCamera);
        ycUserData = {};
        ycInterfaceReset();
        BarTest::TearDown();
    }
};

} // namespace

TEST_F(MapViewGoldenTest, WorldLevelOnTheDefaultWorld)
{
    ycMapViewShow(1);
    ASSERT_TRUE(ycMapViewIsShown());
    EXPECT_STREQ(ycMapViewImageName(), "plat");
    // Both points of the world level, the plaza and the lake, are drawn with their pictures.
    EXPECT_EQ(ycMapViewButtonCount(), 2);
    ycGUITick(0.04);
    renderFrame();
    EXPECT_TRUE(goldenMatches("ycmapview_level1_1024x768", window));
}
