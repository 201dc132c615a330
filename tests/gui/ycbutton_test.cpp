// Push buttons, check boxes and radio buttons driven through the GUI manager: clicks released
// inside and outside, other mouse buttons, the auto-repeat schedule with the pointer leaving and
// coming back, check and radio notifications, the image fill-in rules, sizes that follow labels
// and the engraved label of a disabled button.
#include <string>

#include "gui/ycbutton.h"
#include "gui/yccheckbox.h"
#include "tests/gui/ycguiharness.h"

namespace {

// Journals "<name> state <n>" for the u32 payload of check and radio notifications.
uint32_t stateListener(ycGUIWidget_t *w, uint32_t, uint32_t message, void *payload)
{
    if (message == GUI_MSG_NOTIFY)
        guiJournal().push_back(std::string(w->name) + " state " + std::to_string(*(uint32_t *)payload));
    return 0;
}

class ButtonTest : public GuiTest {
protected:
    ButtonTest() { worldEngine = true; }
    ycGUIWidget_t *button(const char *name, int x, int y, const char *label = "OK")
    {
        ycGUIWidget_t *b = ycButtonCreate(nullptr, name, label, nullptr, nullptr, nullptr, guiRecordingListener);
        EXPECT_NE(b, nullptr);
        ycGUIWidgetMoveTo(b, x, y, 1);
        ycGUIWidgetShow(b, 1);
        return b;
    }
    void click(int x, int y, uint32_t button = 1)
    {
        ycGUIMouseMove(x, y);
        ycGUIMouseDown(button, x, y);
        ycGUIMouseUp(button, x, y);
    }
};

TEST_F(ButtonTest, ReleaseOutsideNotifiesNothingAndBackInsideNotifiesOnce)
{
    button("ok", 10, 10);
    ycGUIMouseMove(15, 15);
    ycGUIMouseDown(1, 15, 15);
    ycGUIMouseMove(200, 200);
    ycGUIMouseUp(1, 200, 200);
    EXPECT_TRUE(guiJournalFor("ok l1").empty());

    ycGUIMouseMove(15, 15);
    ycGUIMouseDown(1, 15, 15);
    ycGUIMouseMove(200, 200);
    ycGUIMouseMove(16, 16);
    ycGUIMouseUp(1, 16, 16);
    EXPECT_EQ(guiJournalFor("ok l1"), (std::vector<std::string>{"ok l1 NOTIFY{0,1,1,16,16}"}));
}

TEST_F(ButtonTest, HoverNotifyCopiesEveryMoveOverTheButton)
{
    ycGUIWidget_t *b = button("ok", 10, 10);
    ycGUIMouseMove(12, 12);
    ycGUIMouseMove(13, 12);
    EXPECT_TRUE(guiJournalFor("ok l0").empty());
    ycButtonSetHoverNotify(b, 1);
    ycGUIMouseMove(14, 12);
    ycGUIMouseMove(15, 12);
    ycGUIMouseMove(200, 200);
    EXPECT_EQ(guiJournalFor("ok l0"),
              (std::vector<std::string>{"ok l0 HOVER{1,14,12}", "ok l0 HOVER{1,15,12}", "ok l0 HOVER{0,200,200}"}));
    ycButtonSetHoverNotify(b, 0);   // the mask stays: enter once, not on every move
    clearJournal();
    ycGUIMouseMove(14, 12);
    ycGUIMouseMove(15, 12);
    EXPECT_EQ(guiJournalFor("ok l0"), (std::vector<std::string>{"ok l0 HOVER{1,14,12}"}));
}

TEST_F(ButtonTest, OtherMouseButtonsOnlyWithAnyButton)
{
    ycGUIWidget_t *b = button("ok", 10, 10);
    click(15, 15, 2);
    EXPECT_TRUE(guiJournalFor("ok l1").empty());
    ycButtonSetAnyButton(b, 1);
    click(15, 15, 2);
    EXPECT_EQ(guiJournalFor("ok l1"), (std::vector<std::string>{"ok l1 NOTIFY{0,1,2,15,15}"}));
}

TEST_F(ButtonTest, AutoRepeatScheduleAndPauseOutside)
{
    ycGUIWidget_t *b = button("rep", 10, 10);
    ycButtonSetAutoRepeat(b, 1);
    ycGUIMouseMove(15, 15);
    ycGUIMouseDown(1, 15, 15);
    std::vector<std::string> fired;
    double t = 0;
    auto tick = [&](double s) {
        t += s;
        size_t before = guiJournalFor("rep l1").size();
        ycGUITick(s);
        if (guiJournalFor("rep l1").size() > before)
            fired.push_back(std::to_string((int)(t * 100 + 0.5)));
    };
    EXPECT_EQ(guiJournalFor("rep l1"), (std::vector<std::string>{"rep l1 NOTIFY{1,1,1,15,15}"}));
    for (double s : {0.25, 0.25, 0.1, 0.1, 0.1, 0.1, 0.1})   // held 1 s
        tick(s);
    EXPECT_EQ(fired, (std::vector<std::string>{"50", "70", "90"}));
    EXPECT_EQ(guiJournalFor("rep l1").back(), "rep l1 NOTIFY{1,1,1,-1,-1}");

    ycGUIMouseMove(200, 200);   // outside: the repeats pause
    fired.clear();
    for (int i = 0; i < 5; i++)
        tick(0.1);
    EXPECT_TRUE(fired.empty());
    ycGUIMouseMove(15, 15);     // back: the next tick fires
    tick(0.01);
    EXPECT_EQ(fired.size(), 1u);
    const size_t n = guiJournalFor("rep l1").size();
    ycGUIMouseUp(1, 15, 15);    // no notification on the release
    for (int i = 0; i < 5; i++)
        tick(0.1);
    EXPECT_EQ(guiJournalFor("rep l1").size(), n);
}

TEST_F(ButtonTest, ImagelessSizeFollowsTheLabel)
{
    ycGUIWidget_t *b = button("ok", 10, 10, "OK");
    // No "button_" images here: margins are 10 across and 0 down; the face is 6 wide, 13 high.
    EXPECT_EQ(ycGUIWidgetGetWidth(b), 12 + 10 + 1);
    EXPECT_EQ(ycGUIWidgetGetHeight(b), 13 + 1);
    ycButtonSetLabel(b, "Cancel");
    EXPECT_EQ(ycGUIWidgetGetWidth(b), 36 + 10 + 1);
    ycButtonSetLabel(b, nullptr);
    EXPECT_EQ(ycGUIWidgetGetWidth(b), 11);
    EXPECT_EQ(ycButtonCreate(nullptr, "x", "x", nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(logCount("ycButtonCreate: bad parameter"), 1);
}

TEST_F(ButtonTest, DisabledLabelIsEngraved)
{
    ycGUIWidget_t *b = button("ok", 10, 10, "I");
    ycGUIWidgetEnable(b, 0);
    renderFrame();
    // "I" is 6 wide, the button 17 by 14: centre (18, 17), hw 3, hh 7. The grey glyph box sits at
    // columns 15..19, rows 12..19; the white one, one pixel right and down, shows at column 20 and
    // row 20.
    EXPECT_EQ(framePixel(17, 15), 0xFF808080u);
    EXPECT_EQ(framePixel(20, 15), 0xFFFFFFFFu);
    EXPECT_EQ(framePixel(17, 20), 0xFFFFFFFFu);
    EXPECT_EQ(framePixel(17, 11), 0xFF000000u);
    ycGUIWidgetEnable(b, 1);   // black on the black screen: neither grey nor white is left
    renderFrame();
    EXPECT_EQ(framePixel(17, 15), 0xFF000000u);
    EXPECT_EQ(framePixel(20, 15), 0xFF000000u);
}

TEST_F(ButtonTest, CheckboxNotifiesOnlyChanges)
{
    ycGUIWidget_t *c = ycCheckboxCreate(nullptr, "chk", "Sound", 0, 0, 0, 0, 0, 0, stateListener);
    ASSERT_NE(c, nullptr);
    ycGUIWidgetMoveTo(c, 10, 10, 1);
    ycGUIWidgetShow(c, 1);
    ycCheckboxSetState(c, 0);
    EXPECT_TRUE(guiJournalFor("chk").empty());
    click(12, 12);
    click(12, 12);
    ycCheckboxSetState(c, 1);
    ycCheckboxSetState(c, 1);
    EXPECT_EQ(guiJournalFor("chk"), (std::vector<std::string>{"chk state 1", "chk state 0", "chk state 1"}));
    EXPECT_EQ(ycCheckboxGetState(c), 1u);
    EXPECT_EQ(ycRadioButtonGetState(c), 0u);   // not a radio button
    click(12, 12, 2);                            // other buttons do nothing
    EXPECT_EQ(ycCheckboxGetState(c), 1u);
}

TEST_F(ButtonTest, RadioButtonsClearTheirSiblings)
{
    ycGUIWidget_t *group = probe(nullptr, "group", 0, 0, 200, 100);
    ycGUIWidget_t *r[3];
    const char *names[3] = {"r1", "r2", "r3"};
    for (int i = 0; i < 3; i++) {
        r[i] = ycRadioButtonCreate(group, names[i], "choice", 0, 0, 0, 0, 0, 0, stateListener);
        ASSERT_NE(r[i], nullptr);
        ycGUIWidgetMoveTo(r[i], 10, 10 + 20 * i, 1);
    }
    ycCheckboxCreate(group, "box", "b", 0, 0, 0, 0, 0, 0, stateListener);   // not cleared
    ycCheckboxSetState(ycGUIWidgetFind("box", group), 1);
    ycRadioButtonSetState(r[0], 1);
    ycRadioButtonSetState(r[1], 1);
    clearJournal();
    click(12, 52);   // r3
    EXPECT_EQ(guiJournalFor("r"), (std::vector<std::string>{"r3 state 1", "r2 state 0"}));
    EXPECT_EQ(ycRadioButtonGetState(r[0]) + ycRadioButtonGetState(r[1]), 0u);
    EXPECT_EQ(ycCheckboxGetState(ycGUIWidgetFind("box", group)), 1u);
    clearJournal();
    click(12, 52);   // already selected: nothing
    EXPECT_TRUE(guiJournalFor("r").empty());
    EXPECT_EQ(ycRadioButtonGetState(r[2]), 1u);
}

TEST_F(ButtonTest, CheckImagesAreFilledInFromTheGivenOnes)
{
    ycGUIImage_t N{}, H{}, P{}, C{}, CH{}, CP{};
    N.width = 10, N.height = 20;
    struct {
        ycGUIImage_t *given[6];
        ycGUIImage_t *want[8];
    } cases[] = {
        {{&N, 0, 0, 0, 0, 0}, {&N, &N, &N, &N, &N, &N, &N, &N}},
        {{&N, &H, 0, 0, 0, 0}, {&N, &H, &H, &N, &N, &H, &H, &N}},
        {{&N, 0, &P, &C, 0, 0}, {&N, &P, &P, &N, &C, &C, &P, &C}},
        {{&N, &H, &P, &C, 0, 0}, {&N, &H, &P, &N, &C, &H, &P, &C}},
        {{&N, 0, 0, &C, &CH, 0}, {&N, &CH, &N, &N, &C, &CH, &CH, &C}},
        {{&N, 0, 0, &C, 0, &CP}, {&N, &N, &CP, &N, &C, &CP, &CP, &C}},
    };
    for (auto &c : cases) {
        ycGUIWidget_t *w = ycCheckboxCreate(nullptr, "c", nullptr, c.given[0], c.given[1], c.given[2], c.given[3],
                                            c.given[4], c.given[5], nullptr);
        ASSERT_NE(w, nullptr);
        ycCheckbox_t *d = (ycCheckbox_t *)ycGUIWidgetGetData(w, GUI_KIND_CHECKBOX);
        for (int i = 0; i < 8; i++)
            EXPECT_EQ(d->images[i], c.want[i]) << "case " << (&c - cases) << " slot " << i;
        EXPECT_EQ(ycGUIWidgetGetWidth(w), 10);
        ycGUIWidgetDestroy(w);
    }
    // Sizes: image and label, label alone (no built-in images here), radio label changes.
    ycGUIWidget_t *both = ycCheckboxCreate(nullptr, "c", "abc", &N, 0, 0, 0, 0, 0, nullptr);
    EXPECT_EQ(ycGUIWidgetGetWidth(both), 18 + 10 + 5);
    EXPECT_EQ(ycGUIWidgetGetHeight(both), 20);
    ycGUIWidget_t *text = ycRadioButtonCreate(nullptr, "r", "abc", 0, 0, 0, 0, 0, 0, nullptr);
    EXPECT_EQ(ycGUIWidgetGetWidth(text), 18);
    EXPECT_EQ(ycGUIWidgetGetHeight(text), 13);
    ycRadioButtonSetLabel(text, "abcdef");
    EXPECT_EQ(ycGUIWidgetGetWidth(text), 36);
}

}  // namespace
