// Menus and menu buttons through the GUI manager on a 640 x 480 screen with the generated skin
// (rows 16 high, 3 pixels of frame above and below, arrows 6 wide, row pieces 4 wide; characters
// 6 wide): popups at the screen edge, long menus scrolling, the direction table at the screen's
// corners, submenu aim and timing, choosing, separators and disabled items, the caller's words,
// menu buttons and the shared state when widgets go.
#include <string>

#include "gui/yclistbox.h"
#include "gui/ycmenu.h"
#include "tests/gui/yclistskin.h"

namespace {

uint32_t menuListener(ycGUIWidget_t *w, uint32_t, uint32_t message, void *payload)
{
    if (message == GUI_MSG_NOTIFY) {
        auto *e = (const ycMenuEvent_t *)payload;
        guiJournal().push_back(std::string(w->name) + " choose " + std::to_string(e->index) + "," + e->text);
    } else if (message == GUI_MSG_SHOW) {
        guiJournal().push_back(std::string(w->name) + " show " + std::to_string(((ycGUIOnMsg_t *)payload)->on));
    }
    return 0;
}

typedef std::vector<std::string> Lines;

class MenuTest : public GuiTest {
protected:
    MenuTest() { worldEngine = true; }
    void SetUp() override
    {
        GuiTest::SetUp();
        guiLoadListSkin(dir);
    }
    ycGUIWidget_t *menu(const char *name, int items, const char *prefix = "item")
    {
        ycGUIWidget_t *m = ycMenuCreate(nullptr, name, menuListener);
        EXPECT_NE(m, nullptr);
        for (int i = 1; i <= items; i++)
            ycMenuAddItem(m, (prefix + std::to_string(i)).c_str());
        return m;
    }
    static ycMenu_t *data(ycGUIWidget_t *m) { return (ycMenu_t *)ycGUIWidgetGetData(m, GUI_KIND_MENU); }
    // The centre of the row showing row r (1-based).
    static int rowY(ycGUIWidget_t *m, int r) { return m->y + (r - 1) * 16 + 8; }
    void click(int x, int y)
    {
        ycGUIMouseMove(x, y);
        ycGUIMouseDown(1, x, y);
        ycGUIMouseUp(1, x, y);
    }
    Lines filter(const std::string &what)
    {
        Lines out;
        for (const std::string &e : guiJournal())
            if (e.find(what) != std::string::npos)
                out.push_back(e);
        return out;
    }
};

TEST_F(MenuTest, PopupOpensRightOfThePointOrEndsOnePixelLeftOfIt)
{
    ycGUIWidget_t *m = menu("m", 3, "Item");   // 5 characters: 30 + 12 + 2 + 8 = 52 wide
    ycMenuPopup(m, 100, 100);
    EXPECT_TRUE(ycGUIWidgetIsShown(m));
    EXPECT_EQ(ycGUIWidgetGetWidth(m), 52);
    EXPECT_EQ(ycGUIWidgetGetHeight(m), 48);
    EXPECT_EQ(m->x, 101);
    EXPECT_EQ(m->y, 103);
    EXPECT_EQ(data(m)->direction, (uint32_t)GUI_MENU_RIGHT_DOWN);
    EXPECT_EQ(ycMenuGetTopMenu(), m);
    ycGUIWidgetShow(m, 0);

    ycMenuPopup(m, 620, 100);
    EXPECT_EQ(ycGUIWidgetGetRight(m), 619);
    EXPECT_EQ(data(m)->direction, (uint32_t)GUI_MENU_LEFT_DOWN);
    ycGUIWidgetShow(m, 0);

    ycMenuPopup(m, 100, 470);                  // moved up to fit, then placed below the frame
    EXPECT_EQ(ycGUIWidgetGetBottom(m) + 3, 480);
}

TEST_F(MenuTest, LongMenuScrollsOneRowEveryFifthOfASecondWhileThePointerRests)
{
    ycGUIWidget_t *m = menu("m", 40);
    ycMenuPopup(m, 10, 0);
    ycMenu_t *d = data(m);
    EXPECT_EQ(d->rows, 29);                    // 29 * 16 fits in 480 - 6
    const int last = rowY(m, 29);
    ycGUIMouseMove(20, last);
    EXPECT_EQ(d->hovered, GUI_MENU_SCROLL_DOWN);
    ycGUITick(0.15);
    EXPECT_EQ(d->scroll, 0);
    ycGUITick(0.1);
    EXPECT_EQ(d->scroll, 1);
    ycGUITick(0.15);
    EXPECT_EQ(d->scroll, 1);
    ycGUITick(0.1);
    EXPECT_EQ(d->scroll, 2);
    ycGUIMouseMove(20, rowY(m, 1));            // the first row is now the scroll-up row
    EXPECT_EQ(d->hovered, GUI_MENU_SCROLL_UP);
    ycGUIMouseMove(20, rowY(m, 2));
    EXPECT_EQ(d->hovered, 4);
    ycGUITick(1.0);                            // resting on an item scrolls nothing
    EXPECT_EQ(d->scroll, 2);
    for (int i = 0; i < 20; i++)
        ycGUITick(0.0);
    ycGUIMouseMove(20, last);
    for (int i = 0; i < 40; i++)
        ycGUITick(0.25);
    EXPECT_EQ(d->scroll, 40 - 29);            // stops once the last item shows in the last row
    ycGUIMouseMove(21, last);
    EXPECT_EQ(d->hovered, 40);
}

TEST_F(MenuTest, DirectionsAtTheFourCornersOfTheScreen)
{
    struct {
        int x, y;
        uint32_t direction;
        int expectX, expectY;   // -1: x = 640 - width, -2: x = 600 - width
        uint32_t expectDirection;
    } cases[] = {
        {0, 0, GUI_MENU_DOWN_RIGHT, 0, 23, GUI_MENU_DOWN_RIGHT},      // room below
        {0, 460, GUI_MENU_DOWN_RIGHT, 0, 460 - 48 - 3, GUI_MENU_DOWN_RIGHT},   // opens above, keeps its word
        {600, 0, GUI_MENU_UP_RIGHT, -1, 23, GUI_MENU_UP_LEFT},        // no room above: below; pushed left
        {600, 460, GUI_MENU_RIGHT_DOWN, -2, 480 - 3 - 48, GUI_MENU_LEFT_UP},   // flips left, then up
        {0, 460, GUI_MENU_UP_LEFT, 0, 460 - 48 - 3, GUI_MENU_UP_RIGHT},
    };
    for (const auto &c : cases) {
        ycGUIWidget_t *m = menu("m", 3, "Item");
        ycGUIWidget_t *b = ycMenuButtonCreate(nullptr, "b", "File", nullptr, nullptr, nullptr, c.direction, m);
        ASSERT_NE(b, nullptr);
        ycGUIWidgetResizeQuiet(b, 40, 20);
        ycGUIWidgetMoveTo(b, c.x, c.y, 1);
        ycGUIWidgetShow(b, 1);
        ycGUIMouseMove(c.x + 5, c.y + 5);
        ycGUIMouseDown(1, c.x + 5, c.y + 5);
        ycGUIMouseUp(1, c.x + 5, c.y + 5);
        ASSERT_TRUE(ycGUIWidgetIsShown(m)) << c.x << "," << c.y;
        const int W = ycGUIWidgetGetWidth(m);
        EXPECT_EQ(m->x, c.expectX == -1 ? 640 - W : c.expectX == -2 ? 600 - W : c.expectX) << c.x << "," << c.y;
        EXPECT_EQ(m->y, c.expectY) << c.x << "," << c.y;
        EXPECT_EQ(data(m)->direction, c.expectDirection) << c.x << "," << c.y;
        ycGUIWidgetDestroy(b);
        ycGUIWidgetDestroy(m);
    }
}

TEST_F(MenuTest, SubmenuMovedUpOpensItsOwnSubmenusRightUp)
{
    ycGUIWidget_t *t = menu("t", 2);
    ycGUIWidget_t *s = ycMenuCreate(nullptr, "s", menuListener);
    ycMenuAddSubmenu(s, "Deeper", t);
    for (int i = 0; i < 7; i++)
        ycMenuAddItem(s, "x");
    ycGUIWidget_t *m = menu("m", 5);
    ycMenuAddSubmenu(m, "More", s);
    ycMenuPopup(m, 10, 300);                   // rows from 303; "More" on 383..398
    click(20, rowY(m, 6));
    ASSERT_TRUE(ycGUIWidgetIsShown(s));
    EXPECT_EQ(data(s)->direction, (uint32_t)GUI_MENU_RIGHT_UP);   // 8 rows do not fit below 386
    EXPECT_EQ(s->y, 480 - 3 - 128);
    EXPECT_EQ(s->x, m->x + 6 + ycGUIWidgetGetWidth(m) - 12);
    click(s->x + 10, rowY(s, 1));
    ASSERT_TRUE(ycGUIWidgetIsShown(t));
    EXPECT_EQ(data(t)->direction, (uint32_t)GUI_MENU_RIGHT_UP);
    EXPECT_EQ(ycGUIWidgetGetBottom(t), s->y + 16 - 3);   // ends level with its item's row
}

TEST_F(MenuTest, AimTowardTheSubmenuKeepsItMovingAwayClosesItRestingOpensAnother)
{
    ycGUIWidget_t *sa = menu("sa", 4), *sb = menu("sb", 4);
    ycGUIWidget_t *m = ycMenuCreate(nullptr, "m", menuListener);
    ycMenuAddSubmenu(m, "Alpha", sa);
    ycMenuAddSubmenu(m, "Beta", sb);
    ycMenuAddItem(m, "Gamma");
    ycMenuPopup(m, 100, 100);
    ycMenu_t *d = data(m);
    ycGUIMouseMove(110, rowY(m, 1));
    ycGUITick(0.25);
    ASSERT_TRUE(ycGUIWidgetIsShown(sa));

    ycGUIMouseMove(130, rowY(m, 2));           // down-right across "Beta", toward the submenu
    ycGUITick(0.15);
    ycGUIMouseMove(140, rowY(m, 2) + 2);
    ycGUITick(0.15);
    EXPECT_TRUE(ycGUIWidgetIsShown(sa));
    EXPECT_EQ(d->hovered, 2);

    ycGUIMouseMove(120, rowY(m, 2));           // back, away from it: closes at once
    EXPECT_FALSE(ycGUIWidgetIsShown(sa));
    EXPECT_FALSE(ycGUIWidgetIsShown(sb));
    ycGUITick(0.1);                            // the delay set by the last move runs out on "Beta"
    EXPECT_TRUE(ycGUIWidgetIsShown(sb));
    EXPECT_EQ(d->openItem, (ycMenuItem_t *)ptrArrayGet(d->items, 2));

    ycGUIMouseMove(110, rowY(m, 1));           // up, above "sb": closes it; 0.2 s of rest on "Alpha"
    EXPECT_FALSE(ycGUIWidgetIsShown(sb));
    ycGUITick(0.15);
    EXPECT_FALSE(ycGUIWidgetIsShown(sa));
    ycGUITick(0.1);
    EXPECT_TRUE(ycGUIWidgetIsShown(sa));
}

TEST_F(MenuTest, ChoosingSeparatorsDisabledItemsAndSubmenuItems)
{
    ycGUIWidget_t *s = menu("s", 2, "Sub");
    ycGUIWidget_t *m = menu("m", 2, "Top");
    ycMenuAddSeparator(m);                     // 3
    ycMenuAddSubmenu(m, "More", s);            // 4
    ycMenuEnableItem(m, 2, 0);
    ycMenuPopup(m, 100, 100);
    click(110, rowY(m, 4));
    ASSERT_TRUE(ycGUIWidgetIsShown(s));
    click(110, rowY(m, 3));                    // separator: closes the submenu, chooses nothing
    EXPECT_FALSE(ycGUIWidgetIsShown(s));
    click(110, rowY(m, 4));
    click(110, rowY(m, 2));                    // disabled item: the same
    EXPECT_FALSE(ycGUIWidgetIsShown(s));
    EXPECT_TRUE(ycGUIWidgetIsShown(m));
    EXPECT_TRUE(filter(" choose ").empty());

    click(110, rowY(m, 4));
    clearJournal();
    click(s->x + 10, rowY(s, 2));
    EXPECT_FALSE(ycGUIWidgetIsShown(m));
    EXPECT_FALSE(ycGUIWidgetIsShown(s));
    EXPECT_EQ(guiJournal(), (Lines{"s show 0", "m show 0", "s choose 2,Sub2"}));   // hidden, then the submenu's listener

    ycMenuPopup(m, 100, 100);
    clearJournal();
    click(110, rowY(m, 1));
    EXPECT_EQ(guiJournal(), (Lines{"m show 0", "m choose 1,Top1"}));
}

TEST_F(MenuTest, CheckFlagItemDataAndTextReadBack)
{
    ycGUIWidget_t *m = menu("m", 2);
    int local = 0;
    ycMenuSetCheck(m, 2, 1);
    ycMenuSetItemData(m, 1, (uintptr_t)&local);
    EXPECT_EQ(ycMenuGetCheck(m, 2), 1u);
    EXPECT_EQ(ycMenuGetCheck(m, 1), 0u);
    EXPECT_EQ(ycMenuGetItemData(m, 1), (uintptr_t)&local);
    EXPECT_EQ(ycMenuGetItemData(m, 3), 0u);
    const int sep = ycMenuAddSeparator(m);
    EXPECT_STREQ(ycMenuSetItemText(m, sep, "Now an item"), "Now an item");
    ycMenuPopup(m, 100, 100);
    click(110, rowY(m, 3));
    EXPECT_EQ(filter(" choose "), (Lines{"m choose 3,Now an item"}));
    EXPECT_EQ(ycMenuAddItem(m, nullptr), 0);
    EXPECT_EQ(ycMenuAddSubmenu(m, "x", nullptr), 0);
    ycGUIWidget_t *lb = ycListboxCreate(nullptr, "lb", 0, 10, 1, nullptr);
    EXPECT_EQ(ycMenuGetCount(lb), 0);
    EXPECT_EQ(ycMenuButtonCreate(nullptr, "b", "x", nullptr, nullptr, nullptr, 0, lb), nullptr);
    EXPECT_EQ(ycMenuButtonCreate(nullptr, "b", nullptr, nullptr, nullptr, nullptr, 0, m), nullptr);
    EXPECT_EQ(logCount("ycMenuButtonCreate: bad parameter"), 2);
}

TEST_F(MenuTest, MenuButtonIgnoresClicksWhileItsMenuIsOpenAndOpensItAgainAfter)
{
    ycGUIWidget_t *m = menu("m", 2);
    ycGUIWidget_t *b = ycMenuButtonCreate(nullptr, "b", "File", nullptr, nullptr, nullptr, GUI_MENU_DOWN_RIGHT, m);
    ycGUIWidgetMoveTo(b, 10, 10, 1);
    ycGUIWidgetShow(b, 1);
    EXPECT_EQ(ycGUIWidgetGetWidth(b), 24);
    click(12, 12);
    ASSERT_TRUE(ycGUIWidgetIsShown(m));
    ycMenuButton_t *bd = (ycMenuButton_t *)ycGUIWidgetGetData(b, GUI_KIND_MENUBUTTON);
    EXPECT_EQ(bd->open, 1u);
    ycGUIWidgetMoveTo(m, 300, 300, 0);         // out of the way: the click below reaches the button
    ycGUIWidgetSendMouse(b, 1, 12, 12, 1, 1);
    EXPECT_EQ(m->x, 300);
    click(12, 12);                             // the menus layer takes it and hides the menu
    EXPECT_FALSE(ycGUIWidgetIsShown(m));
    EXPECT_EQ(bd->open, 0u);
    click(12, 12);
    EXPECT_TRUE(ycGUIWidgetIsShown(m));
    EXPECT_EQ(m->x, 10);
}

// A menu that is both a menu button's menu and another menu's submenu (the bar's Lease button and
// Tools > Leasing): after the other menu has shown it as its submenu, the button still opens it,
// and the menu's closing lets the button go.
TEST_F(MenuTest, MenuButtonOpensAMenuThatAnotherMenuHoldsAsItsSubmenu)
{
    ycGUIWidget_t *shared = menu("shared", 2);
    ycGUIWidget_t *tools = menu("tools", 1);
    ASSERT_GT(ycMenuAddSubmenu(tools, "Shared", shared), 0);
    ycGUIWidget_t *b = ycMenuButtonCreate(nullptr, "b", "File", nullptr, nullptr, nullptr, GUI_MENU_DOWN_RIGHT, shared);
    ycGUIWidgetMoveTo(b, 10, 10, 1);
    ycGUIWidgetShow(b, 1);
    ycMenuPopup(tools, 200, 200);              // takes the shared menu in as its submenu
    ASSERT_TRUE(ycGUIWidgetIsShown(tools));
    EXPECT_EQ(ycGUIWidgetGetParent(shared), tools);
    click(400, 400);                           // the menus layer hides the popup
    ASSERT_FALSE(ycGUIWidgetIsShown(tools));
    ycMenuButton_t *bd = (ycMenuButton_t *)ycGUIWidgetGetData(b, GUI_KIND_MENUBUTTON);
    click(12, 12);
    EXPECT_TRUE(ycGUIWidgetIsShown(shared));
    EXPECT_EQ(bd->open, 1u);
    click(400, 400);
    EXPECT_FALSE(ycGUIWidgetIsShown(shared));
    EXPECT_EQ(bd->open, 0u);
    click(12, 12);                             // and again
    EXPECT_TRUE(ycGUIWidgetIsShown(shared));
    // The other menu still opens it as its submenu.
    click(400, 400);
    ycMenuPopup(tools, 200, 200);
    EXPECT_EQ(ycGUIWidgetGetParent(shared), tools);
}

TEST_F(MenuTest, DestroyedTopMenuAndActiveButtonAreForgotten)
{
    ycGUIWidget_t *m = menu("m", 2);
    ycGUIWidget_t *b = ycMenuButtonCreate(nullptr, "b", "File", nullptr, nullptr, nullptr, GUI_MENU_DOWN_RIGHT, m);
    ycGUIWidgetMoveTo(b, 10, 10, 1);
    ycGUIWidgetShow(b, 1);
    click(12, 12);
    ycGUIWidgetDestroy(b);
    ycGUIWidgetShow(m, 0);                     // would clear the destroyed button's flag
    ycMenuPopup(m, 50, 50);
    ycGUIWidgetDestroy(m);
    EXPECT_EQ(ycMenuGetTopMenu(), nullptr);
    ycGUIWidget_t *other = menu("o", 1);
    ycGUIWidgetShow(other, 1);
    ycGUIWidgetMoveTo(other, 50, 50, 0);
    ycMenuPopup(other, 50, 50);
    click(60, rowY(other, 1));
    EXPECT_FALSE(ycGUIWidgetIsShown(other));
}

TEST_F(MenuTest, DestroyedMenusAreTakenOutOfItemsAndButtons)
{
    // A button whose menu its owner destroys, closed and then open: clicks open nothing.
    for (int open : {0, 1}) {
        ycGUIWidget_t *m = menu("m", 2);
        ycGUIWidget_t *b = ycMenuButtonCreate(nullptr, "b", "File", nullptr, nullptr, nullptr, GUI_MENU_DOWN_RIGHT, m);
        ycGUIWidgetMoveTo(b, 10, 10, 1);
        ycGUIWidgetShow(b, 1);
        if (open)
            click(12, 12);
        ycGUIWidgetDestroy(m);
        ycMenuButton_t *bd = (ycMenuButton_t *)ycGUIWidgetGetData(b, GUI_KIND_MENUBUTTON);
        EXPECT_EQ(bd->menu, nullptr) << open;
        EXPECT_EQ(bd->open, 0u) << open;
        click(12, 12);
        EXPECT_EQ(ycMenuGetTopMenu(), nullptr) << open;
        ycGUIWidgetDestroy(b);
    }

    // A submenu destroyed while open: its item becomes a plain one, which is then chosen.
    ycGUIWidget_t *s = menu("s", 2, "Sub");
    ycGUIWidget_t *m = menu("m", 1, "Top");
    ycMenuAddSubmenu(m, "More", s);            // 2
    ycMenuPopup(m, 100, 100);
    click(110, rowY(m, 2));
    ASSERT_TRUE(ycGUIWidgetIsShown(s));
    ycGUIWidgetDestroy(s);
    ycMenuItem_t *more = (ycMenuItem_t *)ptrArrayGet(data(m)->items, 2);
    EXPECT_EQ(more->submenu, nullptr);
    EXPECT_EQ(data(m)->openItem, nullptr);
    renderFrame();
    clearJournal();
    click(110, rowY(m, 1));                    // would close the open submenu first
    EXPECT_EQ(filter(" choose "), Lines{"m choose 1,Top1"});
    ycMenuPopup(m, 100, 100);
    clearJournal();
    click(110, rowY(m, 2));
    EXPECT_EQ(filter(" choose "), Lines{"m choose 2,More"});
}

TEST_F(MenuTest, ItemLimitIsRefusedAndLogged)
{
    ycGUIWidget_t *m = menu("m", 0);
    for (int i = 0; i < YC_GUI_MAX_ITEMS; i++)
        ASSERT_NE(ycMenuAddSeparator(m), 0);
    EXPECT_EQ(ycMenuAddItem(m, "more"), 0);
    EXPECT_EQ(logCount("ycMenuAddItem: too many items"), 1);
}

}  // namespace

namespace {

TEST_F(MenuTest, DrawsFrameRowsAndTheHoveredRowHighlighted)
{
    ycGUIWidget_t *m = menu("m", 3);
    ycMenuPopup(m, 100, 100);
    ycGUIMouseMove(m->x + 20, rowY(m, 2));
    renderFrame();
    EXPECT_EQ(framePixel(m->x + 1, m->y - 2), 0xFF404040u);                   // frame above
    EXPECT_EQ(framePixel(m->x + 1, ycGUIWidgetGetBottom(m) + 1), 0xFF404040u);   // frame below
    EXPECT_EQ(framePixel(m->x + 1, rowY(m, 1)), (uint32_t)SKIN_MENU_ROW);
    EXPECT_EQ(framePixel(m->x + 1, rowY(m, 2)), (uint32_t)SKIN_MENU_OVER);
    EXPECT_EQ(framePixel(m->x + 1, rowY(m, 3)), (uint32_t)SKIN_MENU_ROW);
}

}  // namespace
