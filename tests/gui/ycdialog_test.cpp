// Dialogs driven through the GUI manager with the generated skin (title frame borders 4, 16, 4, 4;
// small frame 3; button frames 3, so a button is label + 17 wide and 20 high; info button 14):
// the button row and ids, symmetric widening, Enter and Escape, dragging and pinning, the info
// text, the close button, the shared alert and a press released off the button.
#include <string>

#include "gui/ycdialog.h"
#include "gui/ycedittext.h"
#include "gui/ycguiplace.h"
#include "gui/ycstatictext.h"
#include "tests/gui/yceditskin.h"
#include "tests/gui/yclistskin.h"

namespace {

// Puts dialogs on screen, works them with mouse and keys, and checks their layout and what their
// listener hears. dialog() makes one with a content probe whose size steers the layout; a test
// then adds buttons, shows the dialog and only then reads positions. The listener writes the
// pressed button's id and label into the journal, with "shown" added if the dialog is still
// visible, so an expected entry without that word also proves that the dialog was hidden first.
// The journal keeps growing, so tests clear it before a press they check.
uint32_t dialogListener(ycGUIWidget_t *w, uint32_t, uint32_t message, void *payload)
{
    if (message == GUI_MSG_NOTIFY) {
        auto *e = (const ycDialogEvent_t *)payload;
        guiJournal().push_back(std::string(w->name ? w->name : "?") + " press " + std::to_string(e->id) + "," +
                               (e->label ? e->label : "null") + (ycGUIWidgetGetVisible(w) ? " shown" : ""));
    }
    return 0;
}

typedef std::vector<std::string> Events;

class DialogTest : public GuiTest {
protected:
    DialogTest() { worldEngine = true; }
    void SetUp() override
    {
        GuiTest::SetUp();
        guiLoadListSkin(dir);
        guiLoadEditSkin(dir);
        guiInstallTypingShell();
    }
    // A dialog with one content probe of the given size at its top-left.
    ycGUIWidget_t *dialog(const char *title, int modal, int contentW, int contentH = 40)
    {
        ycGUIWidget_t *d = ycDialogCreate(nullptr, "dlg", title, modal, dialogListener);
        EXPECT_NE(d, nullptr);
        content = probe(d, "content", 0, 0, contentW, contentH);
        probeData(content)->clickable = 0;
        return d;
    }
    void click(int x, int y)
    {
        ycGUIMouseMove(x, y);
        ycGUIMouseDown(1, x, y);
        ycGUIMouseUp(1, x, y);
    }
    void clickOn(ycGUIWidget_t *w) { click(ycGUIWidgetGetCenterX(w), ycGUIWidgetGetCenterY(w)); }
    Events presses() { return guiJournalFor("dlg press"); }
    // The probe of the dialog made last; another dialog() call replaces it.
    ycGUIWidget_t *content = nullptr;
};

TEST_F(DialogTest, ButtonRowCustomsLeftOfOkIdOneNearestCancelBottomLeft)
{
    ycGUIWidget_t *d = dialog("Title", 1, 300);
    EXPECT_EQ(ycDialogAddOK(d, nullptr), 255);
    EXPECT_EQ(ycDialogAddCancel(d, nullptr), 254);
    EXPECT_EQ(ycDialogAddButton(d, "One"), 1);
    EXPECT_EQ(ycDialogAddButton(d, "Two"), 2);
    // A second OK or Cancel is refused with 0, and the first keeps its label: the width below is
    // that of "OK".
    EXPECT_EQ(ycDialogAddOK(d, "Again"), 0);
    EXPECT_EQ(ycDialogAddCancel(d, "Again"), 0);
    ycGUIWidgetShow(d, 1);
    ycGUIWidget_t *ok = ycDialogGetButton(d, 255), *cancel = ycDialogGetButton(d, 254);
    ycGUIWidget_t *one = ycDialogGetButton(d, 1), *two = ycDialogGetButton(d, 2);
    EXPECT_EQ(ycGUIWidgetGetWidth(ok), 2 * 6 + 17);
    EXPECT_EQ(ycGUIWidgetGetHeight(ok), 20);
    // Content 300 wide at the inner top-left; the row of 20 + 5 below it; frame 4, 16, 4, 4.
    EXPECT_EQ(ycGUIWidgetGetWidth(d), 4 + 300 + 4);
    EXPECT_EQ(ycGUIWidgetGetHeight(d), 16 + 40 + 25 + 4);
    EXPECT_EQ(content->x, d->x + 4);
    EXPECT_EQ(content->y, d->y + 16);
    // The row lies 5 below the content, flush with the content's sides; buttons 12 apart.
    for (ycGUIWidget_t *b : {ok, cancel, one, two})
        EXPECT_EQ(ycGUIWidgetGetBottom(b), ycGUIWidgetGetBottom(content) + 25) << b->x;
    // Custom buttons are added leftwards from OK. From the content's right edge, OK takes 29, a
    // gap 12, One 35, a gap 12 and Two 35, so Two starts at 300 - 123 = 177, clear of Cancel,
    // which ends at 53.
    EXPECT_EQ(ycGUIWidgetGetRight(one) + 12, ok->x);
    EXPECT_EQ(ycGUIWidgetGetRight(two) + 12, one->x);
    EXPECT_LT(ycGUIWidgetGetRight(cancel), two->x);
    EXPECT_EQ(ycGUIWidgetGetRight(ok), ycGUIWidgetGetRight(content));
    EXPECT_EQ(cancel->x, content->x);
    // Labels are matched without regard to case, and 0 means no such button.
    EXPECT_EQ(ycDialogFindButton(d, "ok"), 255u);
    EXPECT_EQ(ycDialogFindButton(d, "CANCEL"), 254u);
    EXPECT_EQ(ycDialogFindButton(d, "Two"), 2u);
    EXPECT_EQ(ycDialogFindButton(d, "Three"), 0u);
    clearJournal();
    clickOn(one);
    EXPECT_EQ(presses(), (Events{"dlg press 1,One"}));   // hidden before the listener hears it
    EXPECT_FALSE(ycGUIWidgetIsShown(d));
}

TEST_F(DialogTest, NarrowContentIsWidenedSymmetricallyForTitleAndButtons)
{
    // Each button counts with a gap of 12: OK 29 + 12 and Cancel 53 + 12 make 106. The title "T"
    // needs only 6 + 8, so in the last case the buttons still set the width and only the side
    // grows from 3 to 4.
    struct {
        const char *title;
        int buttons;
        int width;   // inner width
        int side;    // the frame's side: the title frame's, or the small frame's without a title
    } cases[] = {
        {"A title that is wider", 0, 21 * 6 + 4 + 4, 4},   // title width + the two top corners
        {nullptr, 1, (2 * 6 + 17 + 12) + (6 * 6 + 17 + 12), 3},
        {"T", 1, (2 * 6 + 17 + 12) + (6 * 6 + 17 + 12), 4},
    };
    for (auto &c : cases) {
        ycGUIWidget_t *d = dialog(c.title, 1, 20);
        if (c.buttons) {
            ycDialogAddOK(d, nullptr);
            ycDialogAddCancel(d, nullptr);
        }
        ycGUIWidgetShow(d, 1);
        EXPECT_EQ(ycGUIWidgetGetWidth(d), c.width + 2 * c.side) << c.width;
        // Half the widening on each side of the content.
        const int left = content->x - (d->x + c.side), right = d->x + c.side + c.width - ycGUIWidgetGetRight(content);
        // Widening 20 to 106 leaves 43 on each side. An odd remainder cannot be halved evenly,
        // hence the tolerance of 1.
        EXPECT_LE(abs(left - right), 1) << c.width;
        ycGUIWidgetDestroy(d);
    }
}

TEST_F(DialogTest, EnterNeedsAnEnabledOkEscapeACancel)
{
    ycGUIWidget_t *d = dialog("Keys", 1, 200);
    ycDialogAddOK(d, nullptr);
    ycGUIWidget_t *field = ycEditTextCreate(d, "name", "", 100, 1, 20, 0, nullptr);
    ycGUIPlaceOffset(field, 10, 10, 0);
    ycGUIWidgetShow(d, 1);
    EXPECT_TRUE(ycGUIHasFocus(field, GUI_FOCUS_KEY));   // the first edit field gets the keys
    clearJournal();
    ycGUIKey(1, 0);   // no Cancel
    EXPECT_TRUE(ycGUIWidgetIsShown(d));
    // Enter is tried with OK disabled and then enabled, so only the button's state can make the
    // difference.
    ycDialogEnableButton(d, 255, 0);
    ycGUIKey(28, 0);
    EXPECT_TRUE(ycGUIWidgetIsShown(d));
    ycDialogEnableButton(d, 255, 1);
    ycGUIKey(28, 0);   // through the field, which has no listener
    EXPECT_EQ(presses(), (Events{"dlg press 255,OK"}));

    // Without Cancel, the button the dialog's owner named for Escape (a Save that loses nothing).
    ycDialogSetEscape(d, GUI_DIALOG_OK);
    // The press hid the dialog, so it is shown again before the next key.
    ycGUIWidgetShow(d, 1);
    clearJournal();
    ycGUIKey(1, 0);
    EXPECT_EQ(presses(), (Events{"dlg press 255,OK"}));

    // Cancel takes over Escape although OK is still named for it.
    ycDialogAddCancel(d, "Stop");
    ycGUIWidgetShow(d, 1);
    clearJournal();
    ycGUIKey(1, 0);
    EXPECT_EQ(presses(), (Events{"dlg press 254,Stop"}));
}

TEST_F(DialogTest, DraggedDialogKeepsItsPlaceWhenTheScreenIsResized)
{
    ycGUIWidget_t *d = dialog("Drag me", 0, 200);
    ycGUIWidget_t *other = dialog("Centred", 0, 200);
    ycGUIWidgetShow(d, 1);
    // Shown once and hidden before the resize, so it has an old place that the later show must
    // replace.
    ycGUIWidgetShow(other, 1);
    ycGUIWidgetShow(other, 0);
    ycGUIWidgetAddChild(ycGUIWidgetGetParent(d), d);
    const int x0 = d->x, y0 = d->y;
    // Dragged by the title bar towards the top-left corner, where the pin anchors it.
    ycGUIMouseMove(x0 + 50, y0 + 5);
    ycGUIMouseDown(1, x0 + 50, y0 + 5);
    ycGUIMouseMove(x0 - 20, y0 - 40);
    ycGUIMouseMove(x0 - 130, y0 - 105);
    ycGUIMouseUp(1, x0 - 130, y0 - 105);
    // The dialog moves by the pointer's whole way: from (50, 5) to (-130, -105) is (-180, -110).
    const int x1 = x0 - 180, y1 = y0 - 110;
    EXPECT_EQ(d->x, x1);
    EXPECT_EQ(d->y, y1);
    // The resize check below relies on the dialog ending near the top-left corner, so the test
    // stops here if it did not.
    ASSERT_LT(x1, 60);
    ASSERT_LT(y1, 60);
    // Pressing inside the content area starts no drag.
    ycGUIMouseDown(1, d->x + 50, d->y + 30);
    ycGUIMouseMove(d->x + 90, d->y + 60);
    ycGUIMouseUp(1, d->x + 90, d->y + 60);
    EXPECT_EQ(d->x, x1);

    const int sw = ycGUIGetScreenWidth(), sh = ycGUIGetScreenHeight();
    // A centred dialog would shift by 100 and 50 here; the dragged one must not.
    ycGUIResize(sw + 200, sh + 100);
    EXPECT_EQ(d->x, x1);
    EXPECT_EQ(d->y, y1);
    ycGUIWidgetShow(other, 1);   // an undragged one follows the screen's centre
    EXPECT_EQ(ycGUIWidgetGetCenterX(other), (sw + 200) / 2);
}

TEST_F(DialogTest, InfoTextMovesCancelAndClearingMovesItBack)
{
    ycGUIWidget_t *d = dialog("Info", 1, 250);
    ycDialogAddOK(d, nullptr);
    ycDialogAddCancel(d, nullptr);
    ycGUIWidgetShow(d, 1);
    ycGUIWidget_t *cancel = ycDialogGetButton(d, 254);
    const int homeX = cancel->x;
    ycGUIWidgetShow(d, 0);
    ycDialogSetInfo(d, "Some help");
    ycGUIWidgetShow(d, 1);
    ycDialog_t *data = (ycDialog_t *)ycGUIWidgetGetData(d, GUI_KIND_DIALOG);
    EXPECT_TRUE(ycGUIWidgetIsShown(data->infoButton));
    // The info button takes Cancel's corner and pushes Cancel to its right.
    EXPECT_EQ(data->infoButton->x, homeX);
    EXPECT_GT(cancel->x, ycGUIWidgetGetRight(data->infoButton));
    EXPECT_EQ(ycGUIWidgetGetBottom(cancel), ycGUIWidgetGetBottom(data->infoButton));
    EXPECT_FALSE(ycGUIWidgetIsShown(data->infoText));
    clickOn(data->infoButton);
    EXPECT_TRUE(ycGUIWidgetIsShown(data->infoText));
    EXPECT_EQ(data->infoText->y, ycGUIWidgetGetBottom(data->infoButton));
    ycDialogSetInfo(d, nullptr);
    // The pointer itself is cleared, not just the widget hidden, so infoText must be tested before
    // use.
    EXPECT_EQ(data->infoText, nullptr);
    EXPECT_FALSE(ycGUIWidgetIsShown(data->infoButton));
    // The info button goes at once, but Cancel's place is read only after the dialog has been
    // hidden and shown again.
    ycGUIWidgetShow(d, 0);
    ycGUIWidgetShow(d, 1);
    EXPECT_EQ(cancel->x, homeX);
}

TEST_F(DialogTest, CloseButtonReports253WithoutLabel)
{
    ycGUIWidget_t *d = dialog("Close", 0, 200);
    EXPECT_EQ(ycDialogAddClose(d), 253);
    EXPECT_EQ(ycDialogAddClose(d), 0);
    ycGUIWidgetShow(d, 1);
    ycGUIWidget_t *close = ycDialogGetButton(d, 253);
    EXPECT_EQ(ycGUIWidgetGetRight(close), ycGUIWidgetGetRight(d) - 5);
    EXPECT_EQ(close->y, d->y + 5);
    clearJournal();
    clickOn(close);
    // The close button has no label, so a listener must allow for a null one.
    EXPECT_EQ(presses(), (Events{"dlg press 253,null"}));
}

TEST_F(DialogTest, SecondAlertWhileOneIsShownIsDroppedAndLogged)
{
    ycDialogAlert("First news", "Note", dialogListener);
    ycGUIWidget_t *alert = ycGUIWidgetFind("alert", nullptr);
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(ycGUIWidgetIsShown(alert));
    ycDialogAlert("Second news", "Note", dialogListener);
    // Children are numbered from 1, so the count gives the last one, here the alert's text.
    ycGUIWidget_t *text = ycGUIWidgetGetChild(alert, ycGUIWidgetGetChildCount(alert));
    EXPECT_STREQ(ycStaticTextGetBlock(text)->text, "First news");
    EXPECT_EQ(logCount("Second news"), 1);
    clearJournal();
    ycGUIKey(28, 0);
    EXPECT_EQ(guiJournalFor("alert press"), (Events{"alert press 255,OK"}));
    ycDialogAlert("Third news", nullptr, dialogListener);
    // The same text widget carries the third message: the alert is reused, not made anew.
    EXPECT_STREQ(ycStaticTextGetBlock(text)->text, "Third news");
}

TEST_F(DialogTest, PressMoveOffAndReleaseOutsidePressesNothing)
{
    ycGUIWidget_t *d = dialog("Press", 1, 200);
    ycDialogAddOK(d, nullptr);
    ycGUIWidgetShow(d, 1);
    ycGUIWidget_t *ok = ycDialogGetButton(d, 255);
    ycDialogButton_t *b = (ycDialogButton_t *)ycGUIWidgetGetData(ok, GUI_KIND_DIALOGBUTTON);
    clearJournal();
    ycGUIMouseMove(ok->x + 5, ok->y + 5);
    ycGUIMouseDown(1, ok->x + 5, ok->y + 5);
    // State 1 is held with the pointer over the button, 3 held with the pointer off it, and 0 at
    // rest. Coming back before the release returns it to 1, so leaving the button does not end the
    // press.
    EXPECT_EQ(b->state, 1u);
    ycGUIMouseMove(ok->x - 40, ok->y + 5);
    EXPECT_EQ(b->state, 3u);
    ycGUIMouseMove(ok->x + 6, ok->y + 5);
    EXPECT_EQ(b->state, 1u);
    ycGUIMouseMove(ok->x - 40, ok->y + 5);
    ycGUIMouseUp(1, ok->x - 40, ok->y + 5);
    EXPECT_EQ(b->state, 0u);
    EXPECT_TRUE(presses().empty());
    EXPECT_TRUE(ycGUIWidgetIsShown(d));
}

TEST_F(DialogTest, TextDialogsAndBadParameters)
{
    ycGUIWidget_t *text = nullptr;
    ycGUIWidget_t *d = ycDialogCreateText("Short", "Text", &text, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(ycGUIWidgetGetWidth(text), 300);
    EXPECT_EQ(ycGUIWidgetGetHeight(text), 50);
    // At most 50 characters fit in 300 px, so 2000 need at least 40 lines, 520 px; the height
    // stops at 400.
    ycStaticTextSetText(text, std::string(2000, 'x').c_str());
    EXPECT_EQ(ycGUIWidgetGetHeight(text), 400);
    EXPECT_EQ(ycGUIWidgetGetParent(d), layer(GUI_LAYER_MODAL));
    ycGUIWidget_t *large = ycDialogCreateTextLarge("Long", nullptr, &text, nullptr);
    EXPECT_EQ(ycGUIWidgetGetWidth(text), 400);
    EXPECT_EQ(ycGUIWidgetGetHeight(text), 75);
    EXPECT_NE(large, nullptr);
    EXPECT_EQ(ycDialogButtonCreate(nullptr, "x", 0), nullptr);
    EXPECT_EQ(ycDialogButtonCreate(d, nullptr, 0), nullptr);
    EXPECT_EQ(logCount("ycDialogButtonCreate: bad parameter"), 2);
}

}  // namespace
