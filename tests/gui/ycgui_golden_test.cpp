// Golden frames of the GUI drawn through the software device: layers in order with a hidden and a
// disabled widget, text cut at its widget's edge, and the tooltip shown after the pointer rests
// over a button. Probes fill their rectangles and write their text in the scripted face (boxes 5
// wide, advance 6). The frames are compared with their PNG files in tests/golden/.
#include <string>

#include "tests/gui/ycguiharness.h"
#include "tests/support/ygolden.h"

namespace {

class GuiGolden : public GuiTest {
protected:
    GuiGolden()
    {
        screenW = 96;
        screenH = 64;
    }
    ycGUIWidget_t *colored(ycGUIWidget_t *parent, const char *name, int x, int y, int w, int h, uint32_t argb,
                           const char *text = nullptr)
    {
        ycGUIWidget_t *p = probe(parent, name, x, y, w, h);
        probeData(p)->argb = argb;
        probeData(p)->text = text;
        return p;
    }
};

TEST_F(GuiGolden, LayersOrderHiddenDisabledAndClippedText)
{
    ycGUIWidget_t *panel = colored(nullptr, "panel", 4, 4, 60, 40, 0xFF2040A0u);
    colored(panel, "label", 8, 8, 20, 12, 0xFFE0E0E0u, "ABCDEF");      // text runs past 28: cut there
    ycGUIWidget_t *off = colored(panel, "off", 8, 26, 20, 12, 0xFFFF0000u);
    ycGUIWidget_t *dim = colored(panel, "dim", 34, 26, 20, 12, 0xFF00A000u);
    colored(layer(GUI_LAYER_DIALOGS), "dialog", 40, 20, 50, 36, 0xFFC08020u, "Hi");
    colored(layer(GUI_LAYER_PICTURES), "picture", 0, 50, 30, 14, 0xFF808080u);   // under the panel's layer
    ycGUIWidgetShow(off, 0);
    ycGUIWidgetEnable(dim, 0);
    renderFrame();

    EXPECT_EQ(framePixel(10, 30), 0xFF2040A0u);   // hidden: the panel shows through
    EXPECT_EQ(framePixel(36, 28), 0xFF00A000u);   // disabled widgets are drawn
    EXPECT_EQ(framePixel(80, 40), 0xFFC08020u);   // the dialog layer is over the controls
    EXPECT_EQ(framePixel(30, 12), 0xFF2040A0u);   // the label's text stops at its right edge
    EXPECT_EQ(framePixel(11, 12), 0xFF000000u);   // a glyph box of "A"
    EXPECT_EQ(framePixel(1, 60), 0xFF808080u);
    EXPECT_TRUE(goldenMatches("ycgui_layers_hidden_disabled_clipped", window));
}

TEST_F(GuiGolden, TooltipAfterRest)
{
    ycGUIWidget_t *button = colored(nullptr, "button", 30, 36, 36, 16, 0xFF3060C0u, "Go");
    ycGUIWidgetSetTooltip(button, "Home");
    ycGUIMouseMove(40, 44);
    clock.advance(250);
    ycGUITick(0.25);
    ASSERT_NE(ycGUIGetTooltip(), nullptr);
    renderFrame();
    // The double centres a box (text width + 6, line + 4 = 30 x 17) on x above the button.
    EXPECT_EQ(framePixel(26, 18), 0xFFFFFFE1u);
    EXPECT_TRUE(goldenMatches("ycgui_tooltip_after_rest", window));
}

}  // namespace
