// Heads-up display: the message split as a table, the panel's place and lines, auto-hide with its
// preference, the URL field's display rule, and no HUD without its images.
#include <cstring>
#include <string>

#include "client/shell/ycconfig.h"
#include "client/hud/ychud.h"
#include "engine/y3dfont.h"
#include "gui/ycgui.h"
#include "gui/ycstatictext.h"
#include "tests/client/ycbar.h"

namespace {

// Rebuilds the surroundings for each test but leaves ycHUDCreate to the test itself, so a test can
// check its result or call it again as a new start.
class HudTest : public BarTest {
protected:
    void SetUp() override
    {
        BarTest::SetUp();
        // The URL field as the configured interface has it: "urltemp" under "url".
        ycGUIWidget_t *url = ycStaticTextCreate(nullptr, "url", "", 300, 0);
        // The HUD calls are never handed this widget, yet they fill it, so the tests keep the
        // pointer to see what arrives there.
        urltemp = ycStaticTextCreate(url, "urltemp", "", 300, 0);
        ycGUIWidgetShow(url, 1);
    }
    // A widget without text gives "<null>", which keeps it apart from one holding "" and never
    // builds a string from a null pointer.
    std::string text(ycGUIWidget_t *w) { return ycWidgetGetText(w) ? ycWidgetGetText(w) : "<null>"; }
    std::string pref(const char *name)
    {
        char buf[32];
        return ycPrefsGetValue(name, buf, sizeof buf) ? buf : "<none>";
    }
    ycGUIWidget_t *urltemp = nullptr;
};

} // namespace

TEST_F(HudTest, MessagesSplitIntoTitleAndSecondLine)
{
    ASSERT_EQ(ycHUDCreate(), 1);
    // With auto-hide on, the panel's visibility follows the message, so the null case can expect a
    // hidden panel.
    ycHUDSetAutoHide(1);
    // A text without a break goes to the second line and leaves the title empty. "Left\\nRight"
    // holds a backslash and the letter n, not a newline, and must split all the same.
    struct Case {
        const char *text, *title, *second;
        int shown;
    } cases[] = {
        {"Hello\nWorld", "Hello", "World", 1},
        {"no break at all", "", "no break at all", 1},
        {"Title only\n", "Title only", "", 1},
        {"Left\\nRight", "Left", "Right", 1},
        {"One\nTwo\nThree", "One", "Two\nThree", 1},   // only the first newline splits
        {"It`s `here`", "", "It's 'here'", 1},
        {nullptr, "", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "null");
        // One HUD serves all the cases, so each message must also replace the one before: the
        // final null has to clear "It's 'here'".
        ycHUDSetMessage(c.text, nullptr);
        EXPECT_EQ(text(ycHUDTitle()), c.title);
        EXPECT_EQ(text(ycHUDSecond()), c.second);
        EXPECT_EQ(ycGUIWidgetIsShown(ycHUDPanel()), c.shown);
    }
    // The caller's text keeps its backquotes.
    char mine[] = "don`t";
    // The array is writable, so a replacement of backquotes made in place would show in the next
    // check.
    ycHUDSetMessage(mine, nullptr);
    EXPECT_STREQ(mine, "don`t");
}

TEST_F(HudTest, PanelSitsBelowTheBarWithItsLinesStacked)
{
    ASSERT_EQ(ycHUDCreate(), 1);
    ycGUIWidget_t *panel = ycHUDPanel();
    EXPECT_EQ(ycGUIWidgetGetWidth(panel), 20 + 350 + 20);
    EXPECT_EQ(ycGUIWidgetGetHeight(panel), 40);
    // The panel is 390 wide, 20 on each side of a 350 pixel line, so centred in 800 it starts at x
    // = 205.
    EXPECT_EQ(ycGUIWidgetGetX(panel), (800 - 390) / 2);
    EXPECT_EQ(ycGUIWidgetGetY(panel), 72);
    EXPECT_EQ(ycGUIWidgetGetChild(ycGUIWidgetGetParent(panel), 1), panel);   // drawn beneath its siblings
    ycGUIWidget_t *title = ycHUDTitle(), *second = ycHUDSecond(), *area = ycHUDArea();
    EXPECT_EQ(ycGUIWidgetGetY(title), 72 + 14);
    EXPECT_EQ(ycGUIWidgetGetCenterX(title), ycGUIWidgetGetCenterX(panel));
    // Each line starts at the bottom of the one above, so a taller title or second line pushes the
    // rest down.
    EXPECT_EQ(ycGUIWidgetGetY(second), ycGUIWidgetGetBottom(title));
    EXPECT_EQ(ycGUIWidgetGetY(area), ycGUIWidgetGetBottom(second));
    int line = ygFontGetHeight(ycGUIGetDefaultFont());
    // The title is measured with its own font, the other two lines with the GUI's default font.
    EXPECT_EQ(ycGUIWidgetGetHeight(title), ygFontGetHeight(ygFontCreate("MS Sans Serif", 10, 0)));
    // The second line holds three lines, however much text it is given.
    ycHUDSetText("t", "a long text that wraps over many lines of the three hundred and fifty pixels the line "
                      "has, and more, and more, and more, and more, and more, and more, and more, and more",
                 nullptr);
    EXPECT_EQ(ycGUIWidgetGetHeight(second), 3 * line);
    EXPECT_EQ(ycGUIWidgetGetHeight(area), line);
    ycHUDSetAreaName("North Reach - H1");
    EXPECT_EQ(text(area), "North Reach - H1");
    const ycStaticText_t *d = (const ycStaticText_t *)ycGUIWidgetGetData(area, GUI_KIND_STATICTEXT);
    EXPECT_EQ(d->colour[0], 128);
    EXPECT_EQ(d->colour[1], 0);
}

TEST_F(HudTest, AutoHideHidesTheEmptyPanelAndIsStored)
{
    ASSERT_EQ(ycHUDCreate(), 1);
    EXPECT_EQ(ycHUDGetAutoHide(), 0);
    EXPECT_TRUE(ycGUIWidgetIsShown(ycHUDPanel()));
    ycHUDSetAutoHide(1);
    // The preference has the opposite sense of the setting: auto-hide 1 is stored as "FALSE", 0 as
    // "TRUE".
    EXPECT_EQ(pref("HUDAlwaysOn"), "FALSE");
    EXPECT_FALSE(ycGUIWidgetIsShown(ycHUDPanel()));
    ycHUDSetMessage("Something", nullptr);
    EXPECT_TRUE(ycGUIWidgetIsShown(ycHUDPanel()));
    ycHUDClear();
    EXPECT_FALSE(ycGUIWidgetIsShown(ycHUDPanel()));
    ycHUDSetAutoHide(0);
    EXPECT_EQ(pref("HUDAlwaysOn"), "TRUE");
    ycHUDClear();
    EXPECT_TRUE(ycGUIWidgetIsShown(ycHUDPanel()));
    // The stored choice holds at the next start, compared exactly.
    ycHUDSetAutoHide(1);
    ASSERT_EQ(ycHUDCreate(), 1);
    EXPECT_EQ(ycHUDGetAutoHide(), 1);
    EXPECT_FALSE(ycGUIWidgetIsShown(ycHUDPanel()));
    // Only the exact "FALSE" turns auto-hide on; the lower-case word leaves it off.
    ASSERT_EQ(ycPrefsSetValue("HUDAlwaysOn", "false"), 0);
    ASSERT_EQ(ycHUDCreate(), 1);
    EXPECT_EQ(ycHUDGetAutoHide(), 0);
}

TEST_F(HudTest, UrlFieldShowsOnlyWithTextWhileUrlDisplayIsOn)
{
    ASSERT_EQ(ycHUDCreate(), 1);
    ycHUDSetText("Site", nullptr, "http://site.test/");
    EXPECT_EQ(text(urltemp), "http://site.test/");
    EXPECT_TRUE(ycGUIWidgetIsShown(urltemp));
    ycHUDShowURLField(0);
    EXPECT_FALSE(ycGUIWidgetIsShown(urltemp));
    // New text alone does not bring the field back while the display is off; switching it on does.
    ycHUDSetText("Site", nullptr, "http://other.test/");
    EXPECT_FALSE(ycGUIWidgetIsShown(urltemp));
    ycHUDShowURLField(1);
    EXPECT_TRUE(ycGUIWidgetIsShown(urltemp));
    // A null URL empties the field to "" and hides it, although the display is still on.
    ycHUDSetText("Site", nullptr, nullptr);
    EXPECT_EQ(text(urltemp), "");
    EXPECT_FALSE(ycGUIWidgetIsShown(urltemp));
    ycHUDShowURLField(1);   // an empty field stays hidden
    EXPECT_FALSE(ycGUIWidgetIsShown(urltemp));
}

class HudWithoutImagesTest : public HudTest {
protected:
    void SetUp() override
    {
        // Set before the base SetUp runs, so the flag already holds while the surroundings are
        // built.
        hudImages = false;
        HudTest::SetUp();
    }
};

TEST_F(HudWithoutImagesTest, ThereIsNoHudAndCallsDoNothing)
{
    EXPECT_EQ(ycHUDCreate(), 0);
    EXPECT_EQ(ycHUDPanel(), nullptr);
    ycHUDSetMessage("x\ny", "http://a.test/");
    ycHUDSetAreaName("A");
    ycHUDShowURLField(1);
    // The field exists without a HUD, but the URL passed above must not reach it.
    EXPECT_EQ(text(urltemp), "");
}
