// Golden frame of the list-like kinds drawn from the generated skin: a radio list box scrolled to
// show its bar with a selected row and a disabled row, a tree with an expanded folder and a
// selected node, and a popup menu with a separator, a disabled item and an open submenu.
#include "gui/yclistbox.h"
#include "gui/ycmenu.h"
#include "gui/yctree.h"
#include "tests/support/ygolden.h"
#include "tests/gui/yclistskin.h"

namespace {

class ListsGolden : public GuiTest {
protected:
    ListsGolden() { worldEngine = true; }
};

TEST_F(ListsGolden, ListboxTreeAndMenu)
{
    guiLoadListSkin(dir);
    ycGUIWidget_t *lb = ycListboxCreate(nullptr, "lb", GUI_LISTBOX_RADIO, 120, 5, nullptr);
    ASSERT_NE(lb, nullptr);
    ycGUIWidgetMoveTo(lb, 10, 10, 1);
    ycGUIWidgetShow(lb, 1);
    for (const char *s : {"North", "South", "East", "West", "Up", "Down", "Home", "Away", "Near", "Far"})
        ycListboxAdd(lb, s);
    ycListboxSelect(lb, 4, 1);   // scrolls to first 1
    ycListboxEnableItem(lb, 5, 0);

    ycGUIWidget_t *t = ycTreeCreate(nullptr, "tree", GUI_TREE_SINGLE, 140, 6, nullptr);
    ASSERT_NE(t, nullptr);
    ycGUIWidgetMoveTo(t, 10, 110, 1);
    ycGUIWidgetShow(t, 1);
    ycTreeNode_t *f = ycTreeAdd(t, nullptr, "Places", 1);
    ycTreeAdd(t, f, "Park", 0);
    ycTreeNode_t *sel = ycTreeAdd(t, f, "Harbour", 0);
    ycTreeNode_t *g = ycTreeAdd(t, f, "Old", 1);
    ycTreeAdd(t, g, "Mill", 0);
    ycTreeAdd(t, nullptr, "Notes", 0);
    ycTreeExpand(f, 1);
    ycTreeSelect(sel, 1);

    ycGUIWidget_t *sub = ycMenuCreate(nullptr, "sub", nullptr);
    ycMenuAddItem(sub, "First");
    ycMenuAddItem(sub, "Second");
    ycGUIWidget_t *m = ycMenuCreate(nullptr, "m", nullptr);
    ycMenuAddItem(m, "Open");
    ycMenuAddSeparator(m);
    ycMenuAddItem(m, "Closed");
    ycMenuEnableItem(m, 3, 0);
    ycMenuAddSubmenu(m, "Recent", sub);
    ycMenuPopup(m, 200, 20);
    ycGUIMouseMove(210, m->y + 3 * 16 + 8);
    ycGUITick(0.25);
    ASSERT_TRUE(ycGUIWidgetIsShown(sub));

    renderFrame(40, 48, 64);
    EXPECT_TRUE(goldenMatches("yclists_listbox_tree_menu", window));
}

}  // namespace
