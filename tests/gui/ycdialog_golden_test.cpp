// Golden frame of a dialog drawn from the generated skin: a title bar, a static text, a one-line
// edit field holding the key focus with part of its text selected and the caret showing, a
// multi-line field below it, and the Cancel, custom and OK buttons with the info button.
#include "gui/ycdialog.h"
#include "gui/ycedittext.h"
#include "gui/ycguiplace.h"
#include "gui/ycstatictext.h"
#include "tests/gui/yceditskin.h"
#include "tests/gui/yclistskin.h"
#include "tests/support/ygolden.h"

namespace {

class DialogGolden : public GuiTest {
protected:
    DialogGolden() { worldEngine = true; }
};

TEST_F(DialogGolden, DialogWithTextFieldSelectionAndButtons)
{
    guiLoadListSkin(dir);
    guiLoadEditSkin(dir);
    ycGUIWidget_t *d = ycDialogCreate(nullptr, "dlg", "Sign in", 1, nullptr);
    ASSERT_NE(d, nullptr);
    ycGUIWidget_t *text = ycStaticTextCreate(d, nullptr, "Enter the name you go by in this world.", 220, 0);
    ycGUIWidgetShow(text, 1);
    ycGUIPlaceOffset(text, 8, 6, 0);
    ycGUIWidget_t *name = ycEditTextCreate(d, "name", "Wanderer", 220, 1, 32, 0, nullptr);
    ycGUIPlace(name, text, 1, GUI_PLACE_BELOW_LEFTFLUSH, 1);
    ycGUIWidget_t *notes = ycEditTextCreate(d, "notes", "First line\nsecond line", 220, 3, 0, 0, nullptr);
    ycGUIPlace(notes, name, 1, GUI_PLACE_BELOW_LEFTFLUSH, 1);
    ycDialogAddOK(d, nullptr);
    ycDialogAddCancel(d, nullptr);
    ycDialogAddButton(d, "Help");
    ycDialogSetInfo(d, "Names have no spaces.");
    ycGUIWidgetShow(d, 1);
    ASSERT_TRUE(ycGUIHasFocus(name, GUI_FOCUS_KEY));
    // "der" (offsets 5..8) selected, the caret at its end.
    ycEditTextOne_t *f = (ycEditTextOne_t *)ycGUIWidgetGetData(name, GUI_KIND_EDIT);
    f->caret = 8;
    f->anchor = 5;
    renderFrame(40, 48, 64);
    EXPECT_TRUE(goldenMatches("ycdialog_text_field_buttons", window));
}

}  // namespace
