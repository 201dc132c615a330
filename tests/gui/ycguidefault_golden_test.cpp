// Golden frame of the default interface: the world's "ycgui.cfg" over the generator's atlases,
// drawn through the software device at 800 x 600 over a plain sky colour, with the URL field
// holding an address, the sound box checked and the connection indicator shown (as after a
// login), compared with its PNG file in tests/golden/.
#include "gui/yccheckbox.h"
#include "gui/ycedittext.h"
#include "tests/gui/ycguidefault.h"
#include "tests/support/ygolden.h"

namespace {

class DefaultGolden : public GuiTest {
protected:
    DefaultGolden()
    {
        worldEngine = true;
        screenW = 800;
        screenH = 600;
    }
};

TEST_F(DefaultGolden, InterfaceBarAt800x600)
{
    ASSERT_EQ(guiLoadDefaultInterface(dir), 0);
    ycComboSetText(ycGUIWidgetFind("url", nullptr), "http://www.example.com/");
    ycCheckboxSetState(ycGUIWidgetFind("sound", nullptr), 1);
    ycGUIWidgetShow(ycGUIWidgetFind("conn", nullptr), 1);
    ycGUIWidgetShow(ycGUIWidgetFind("mingleavail", nullptr), 1);
    ycGUIWidgetEnable(ycGUIWidgetFind("forward", nullptr), 0);
    renderFrame(96, 136, 184);
    EXPECT_TRUE(goldenMatches("ycguidefault_bar_800x600", window));
}

}   // namespace
