// The interface bar with the HUD showing a message, at 800 x 600 and after the window grew to
// 1024 x 768 (the URL field widens, the HUD stays centred).
#include "client/hud/ychud.h"
#include "client/hud/ycinterface.h"
#include "client/view/ycuser.h"
#include "gui/ycgui.h"
#include "platform/window/plwindow.h"
#include "tests/client/ycbar.h"
#include "tests/support/ygolden.h"

// The program's services around the main loop that this test program does not start.
extern "C" int FilterDllMsg(plMsg_t *)
{
    return 0;
}

namespace {

class InterfaceGoldenTest : public BarTest {
protected:
    void SetUp() override
    {
        BarTest::SetUp();
        // The test builds the bar itself: the program folder holds no GUI configuration for the
        // start to read.
        ASSERT_FALSE(dir.exists("ycgui.cfg"));
        ASSERT_EQ(startBar(), 0);
    }
    void TearDown() override
    {
        ycInterfaceReset();
        ycUserData = {};
        BarTest::TearDown();
    }
};

} // namespace

TEST_F(InterfaceGoldenTest, BarAndHudBeforeAndAfterAResize)
{
    ycInterfaceSetOnline(1);
    ycInterfaceSetURLText("http://www.example.test/");
    ycHUDSetMessage("Old Mill\nThe miller`s house by the river", "http://mill.example.test/");
    ycHUDSetAreaName("North Reach - G3");
    renderFrame();
    EXPECT_TRUE(goldenMatches("ycinterface_bar_hud_800x600", window));
    resize(1024, 768);
    renderFrame();
    EXPECT_TRUE(goldenMatches("ycinterface_bar_hud_1024x768", window));
}
