// Kinds drawn without their skin (a world whose interface pictures could not be loaded): a missing
// frame is looked for once, not at every frame, and looked for again once new images could hold it.
#include <string>

#include "gui/ycedittext.h"
#include "gui/yclistbox.h"
#include "gui/ycmenu.h"
#include "tests/gui/yceditskin.h"
#include "tests/gui/yclistskin.h"

namespace {

class SkinMissingTest : public GuiTest {
protected:
    SkinMissingTest() { worldEngine = true; }
};

TEST_F(SkinMissingTest, AMissingFrameIsLookedForOnceUntilNewImagesCome)
{
    ycGUIWidget_t *edit = ycEditTextCreate(nullptr, "e", "text", 100, 1, 40, 0, nullptr);
    ycGUIWidget_t *lines = ycEditTextCreate(nullptr, "m", "one\ntwo", 100, 3, 0, 0, nullptr);
    ycGUIWidget_t *list = ycListboxCreate(nullptr, "l", GUI_LISTBOX_BUTTON, 80, 3, nullptr);
    ycGUIWidget_t *menu = ycMenuCreate(nullptr, "menu", nullptr);
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(lines, nullptr);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(menu, nullptr);
    ycMenuAddItem(menu, "Item");
    ycGUIWidgetMoveTo(lines, 10, 40, 1);
    ycGUIWidgetMoveTo(list, 10, 100, 1);
    for (ycGUIWidget_t *w : {edit, lines, list})
        ycGUIWidgetShow(w, 1);
    for (int frame = 0; frame < 5; frame++) {
        renderFrame();
        ycListboxAdd(list, "row");
        ycMenuAddItem(menu, "More");
    }
    for (const char *name : {"text_topleft", "text_dis_botright", "lbox_topleft", "menu_left", "up_arrow",
                             "track_top", "thumb_middle"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(logCount(std::string("couldn't load texture [") + name + "]"), 1);
    }
    EXPECT_EQ(ycEditTextFrameGroup(0), nullptr);
    EXPECT_EQ(ycListboxFrameGroup(0), nullptr);

    // The pictures come after all (an atlas loaded later): the next draw finds them.
    guiLoadListSkin(dir);
    guiLoadEditSkin(dir);
    renderFrame();
    EXPECT_NE(ycEditTextFrameGroup(0), nullptr);
    EXPECT_NE(ycListboxFrameGroup(0), nullptr);
    EXPECT_EQ(logCount("couldn't load texture [text_topleft]"), 1);
}

}  // namespace
