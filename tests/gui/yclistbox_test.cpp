// List boxes driven through the GUI manager with the generated skin (frame borders 3, 6, 3, 2;
// rows 13 high from the inner top) and the test-driven high-resolution counter: notifications of
// the three item types and their double clicks, the one-row radio list, press-move-release, the
// scroll strip, keyboard paging, disabled items, the drawn row geometry, index upkeep on removal
// and the item limit.
#include <string>

#include "gui/yclistbox.h"
#include "tests/gui/yclistskin.h"

namespace {

// Drives list boxes with simulated mouse and key input and compares the notifications, which the
// listener writes to the journal as "name ev index,text,state,doubleClick". The fixture loads the
// generated skin, which fixes the row geometry, and replaces the clock, so time passes only when a
// test advances it. Its list() helper builds a filled box at a known place and empties the
// journal, leaving just the events of the test's own actions. Clicks without an advance between
// them happen at the same instant, so the tests step the clock wherever double clicks matter.
uint32_t eventListener(ycGUIWidget_t *w, uint32_t, uint32_t message, void *payload)
{
    if (message == GUI_MSG_NOTIFY) {
        auto *e = (const ycListboxEvent_t *)payload;
        guiJournal().push_back(std::string(w->name) + " ev " + std::to_string(e->index) + "," +
                               (e->text ? e->text : "null") + "," + std::to_string(e->state) + "," +
                               std::to_string(e->doubleClick));
    }
    return 0;
}

typedef std::vector<std::string> Events;

class ListboxTest : public GuiTest {
protected:
    ListboxTest() { worldEngine = true; }
    void SetUp() override
    {
        // The base set-up comes first, because the skin is written to its folder and the counter
        // is laid over the shell table it provides.
        GuiTest::SetUp();
        guiLoadListSkin(dir);
        ManualCounter::install();
    }
    ycGUIWidget_t *list(uint32_t type, int lines, int items, int x = 20, int y = 20)
    {
        ycGUIWidget_t *w = ycListboxCreate(nullptr, "lb", type, 100, (uint16_t)lines, eventListener);
        EXPECT_NE(w, nullptr);
        ycGUIWidgetMoveTo(w, x, y, 1);
        ycGUIWidgetShow(w, 1);
        static const char *names[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
        for (int i = 0; i < items; i++)
            ycListboxAdd(w, i < 8 ? names[i] : ("i" + std::to_string(i + 1)).c_str());
        // Adding items can itself notify, as the one-row radio list does when it selects its first
        // item, so those lines are removed here.
        clearJournal();
        return w;
    }
    // Row r (1-based) of the list at (20, 20): inner top 26, rows 13 high.
    static int rowY(int r) { return 26 + (r - 1) * 13 + 6; }
    void click(int x, int y)
    {
        // The pointer is moved first, so that press and release come from a widget already under
        // it.
        ycGUIMouseMove(x, y);
        ycGUIMouseDown(1, x, y);
        ycGUIMouseUp(1, x, y);
    }
    // Aims at the middle of the row: row 3 gives y 26 + 2 * 13 + 6 = 58. x 60 is left of the
    // scroll strip.
    void clickRow(int r) { click(60, rowY(r)); }
    Events events() { return guiJournalFor("lb ev"); }
};

TEST_F(ListboxTest, CreationSizeAndBadParameters)
{
    ycGUIWidget_t *w = list(GUI_LISTBOX_RADIO, 5, 0);
    EXPECT_EQ(ycGUIWidgetGetWidth(w), 100);
    // The 8 is the frame's top border of 6 plus its bottom border of 2.
    EXPECT_EQ(ycGUIWidgetGetHeight(w), 5 * 13 + 8);
    EXPECT_EQ(ycListboxCreate(nullptr, "x", 0, 0, 5, nullptr), nullptr);
    EXPECT_EQ(ycListboxCreate(nullptr, "x", 0, 100, 0, nullptr), nullptr);
    EXPECT_EQ(logCount("ycListboxCreate: bad parameter"), 2);
}

TEST_F(ListboxTest, RadioSelectsThenActivatesWithinHalfASecondOnly)
{
    list(GUI_LISTBOX_RADIO, 5, 5);
    clickRow(1);
    clearJournal();
    ManualCounter::advance(1.0);
    clickRow(3);
    // The row losing its selection is reported before the one gaining it.
    EXPECT_EQ(events(), (Events{"lb ev 1,a,0,0", "lb ev 3,c,1,0"}));
    clearJournal();
    // Just under the limit, so this second click on the row is flagged as a double click.
    ManualCounter::advance(0.499);
    clickRow(3);
    EXPECT_EQ(events(), (Events{"lb ev 3,c,1,1"}));
    clearJournal();
    ManualCounter::advance(0.1);   // the activation started no new double click
    clickRow(3);
    // Exactly half a second already counts as too late. The row is also selected already, so a
    // plain click has nothing to report.
    ManualCounter::advance(0.5);
    clickRow(3);
    EXPECT_TRUE(events().empty());
}

TEST_F(ListboxTest, CheckboxTogglesAndButtonRowsReportEveryClick)
{
    ycGUIWidget_t *w = list(GUI_LISTBOX_CHECKBOX, 5, 3);
    clickRow(2);
    ManualCounter::advance(0.1);
    clickRow(2);
    // Quick clicks toggle twice, and neither is flagged as a double click.
    EXPECT_EQ(events(), (Events{"lb ev 2,b,1,0", "lb ev 2,b,0,0"}));
    EXPECT_EQ(ycListboxGetState(w, 2), 0u);
    // Both lists are placed at the same spot, so the first has to go before the second can be
    // clicked.
    ycGUIWidgetDestroy(w);

    w = list(GUI_LISTBOX_BUTTON, 5, 3);
    clickRow(2);
    // A button row reports state 1 in its event but does not keep it.
    EXPECT_EQ(ycListboxGetState(w, 2), 0u);
    ManualCounter::advance(0.2);
    clickRow(2);
    ManualCounter::advance(0.2);
    clickRow(1);
    EXPECT_EQ(events(), (Events{"lb ev 2,b,1,0", "lb ev 2,b,1,1", "lb ev 1,a,1,0"}));
}

TEST_F(ListboxTest, OneRowRadioListSelectsWhatItScrollsToAndActivatesOnClick)
{
    ycGUIWidget_t *w = list(GUI_LISTBOX_RADIO, 1, 0);
    ycListboxAdd(w, "a");
    ycListboxAdd(w, "b");
    ycListboxAdd(w, "c");
    EXPECT_EQ(events(), (Events{"lb ev 1,a,1,0"}));
    clearJournal();
    const int bottom = ycGUIWidgetGetBottom(w);
    click(115, bottom - 2);   // down arrow
    EXPECT_EQ(events(), (Events{"lb ev 1,a,0,0", "lb ev 2,b,1,0"}));
    clearJournal();
    renderFrame();            // drawing selects nothing
    ycGUIWidgetSendTick(w, 0.1);
    EXPECT_TRUE(events().empty());
    // With one row the item is already selected by scrolling, so a single click activates it and
    // carries the double-click flag.
    click(60, rowY(1));
    EXPECT_EQ(events(), (Events{"lb ev 2,b,1,1"}));
    EXPECT_EQ(ycListboxGetSelected(w, 0), 2);

    // A double click activates once: its second click, within half a second, adds nothing; a click
    // after that is a new activation.
    clearJournal();
    ManualCounter::advance(0.2);
    click(60, rowY(1));
    EXPECT_TRUE(events().empty());
    // The swallowed click closed the pair, so this one activates again although only 0.1 seconds
    // have passed. The click 0.6 seconds later does so too.
    ManualCounter::advance(0.1);
    click(60, rowY(1));
    ManualCounter::advance(0.6);
    click(60, rowY(1));
    EXPECT_EQ(events(), (Events{"lb ev 2,b,1,1", "lb ev 2,b,1,1"}));
}

TEST_F(ListboxTest, PressMoveReleaseAndTheScrollStripSelectNothing)
{
    ycGUIWidget_t *w = list(GUI_LISTBOX_RADIO, 5, 3);
    ycGUIMouseMove(60, rowY(1));
    ycGUIMouseDown(1, 60, rowY(1));
    ycGUIMouseMove(60, rowY(2));
    ycGUIMouseUp(1, 60, rowY(2));
    // Three items fit in five rows and need no bar, yet its strip at the right edge still belongs
    // to no row.
    click(ycGUIWidgetGetRight(w) - 5, rowY(1));   // the strip, though no bar shows
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(ycListboxGetSelected(w, 0), 0);
}

TEST_F(ListboxTest, KeysMoveTheViewByPages)
{
    ycGUIWidget_t *w = list(GUI_LISTBOX_BUTTON, 5, 20);
    ycListbox_t *d = (ycListbox_t *)ycGUIWidgetGetData(w, GUI_KIND_LISTBOX);
    // Each step continues from the one before. Keys 208 and 200 move by one row, 209 and 201 by
    // four, one less than the five rows shown. With 20 items the first row stops at 20 - 5 = 15,
    // so 13 + 4 becomes 15.
    struct {
        uint32_t key;
        int first;
    } steps[] = {{209, 4}, {209, 8}, {201, 4}, {201, 0}, {200, 0}, {208, 1}, {209, 5}, {209, 9},
                 {209, 13}, {209, 15}, {208, 15}, {201, 11}};
    for (const auto &s : steps) {
        // The key counts as handled even when the view is already at its end.
        EXPECT_EQ(ycGUIWidgetSendKey(w, s.key, 1, 0), 1u);
        EXPECT_EQ(ycScrollGetFirst(d->scroll), s.first) << s.key;
    }
    EXPECT_EQ(ycGUIWidgetSendKey(w, 30, 1, 0), 0u);
    EXPECT_EQ(ycGUIWidgetSendKey(w, 209, 0, 0), 0u);
    EXPECT_TRUE(events().empty());
}

TEST_F(ListboxTest, DisabledItemIsGreyNeverHighlightedAndTakesNoClicks)
{
    ycGUIWidget_t *w = list(GUI_LISTBOX_RADIO, 5, 3);
    ycListboxSelect(w, 2, 1);
    ycListboxEnableItem(w, 2, 0);
    clearJournal();
    clickRow(2);
    EXPECT_TRUE(events().empty());
    renderFrame();
    EXPECT_NE(framePixel(100, rowY(2)), 0xFF000080u);
    ycListboxEnableItem(w, 2, 1);
    renderFrame();
    // The highlight comes back without a new selection, so disabling had only hidden it. x 100
    // lies between the short text and the scroll strip.
    EXPECT_EQ(framePixel(100, rowY(2)), 0xFF000080u);
}

TEST_F(ListboxTest, ClicksLandOnTheDrawnRowWithUnequalBordersAndAfterResizing)
{
    ycGUIWidget_t *w = list(GUI_LISTBOX_RADIO, 5, 5);
    // y 38 is the last line of row 1 (26..38); centred hit rows would start at 24 and give row 2.
    click(60, 38);
    EXPECT_EQ(ycListboxGetSelected(w, 0), 1);
    renderFrame();
    EXPECT_EQ(framePixel(100, 38), 0xFF000080u);
    EXPECT_NE(framePixel(100, 39), 0xFF000080u);

    ycListboxSetItemSize(w, 16, 16);   // rows 26 high: 26..51, 52..77, ...
    EXPECT_EQ(ycGUIWidgetGetHeight(w), 5 * 26 + 8);
    // Keeps this click clear of the double-click time of the one before.
    ManualCounter::advance(1.0);
    click(60, 77);
    EXPECT_EQ(ycListboxGetSelected(w, 0), 2);
    renderFrame();
    EXPECT_EQ(framePixel(100, 77), 0xFF000080u);
    EXPECT_NE(framePixel(100, 78), 0xFF000080u);
}

TEST_F(ListboxTest, RemovingItemsShiftsTheClickedRowSoNoOtherItemActivates)
{
    ycGUIWidget_t *w = list(GUI_LISTBOX_RADIO, 5, 5);
    clickRow(3);                   // c
    // The remembered click must go with the removed item. If row 3 stayed remembered, the click
    // 0.1 seconds later would activate d instead of just selecting it.
    ycListboxRemove(w, 3);         // d moves up into row 3
    clearJournal();
    ManualCounter::advance(0.1);
    clickRow(3);
    EXPECT_EQ(events(), (Events{"lb ev 3,d,1,0"}));

    clearJournal();
    // Here the remembered index has to move from 3 to 2 along with d, so the quick click on row 2
    // completes a double click.
    ycListboxRemove(w, 1);         // d is now item 2, still the last click
    ManualCounter::advance(0.1);
    clickRow(2);
    EXPECT_EQ(events(), (Events{"lb ev 2,d,1,1"}));
}

TEST_F(ListboxTest, ItemLimitIsRefusedAndLogged)
{
    ycGUIWidget_t *w = list(GUI_LISTBOX_BUTTON, 5, 0);
    for (int i = 0; i < YC_GUI_MAX_ITEMS; i++)
        ASSERT_EQ(ycListboxAdd(w, nullptr), i + 1);
    // Successful adds return the new 1-based index, which leaves 0 free to mean refusal.
    EXPECT_EQ(ycListboxAdd(w, "one more"), 0);
    EXPECT_EQ(ycListboxGetCount(w), YC_GUI_MAX_ITEMS);
    EXPECT_EQ(logCount("ycListboxAdd: too many items"), 1);
}

TEST_F(ListboxTest, AccessorsFindAndSelectScrollsToTheMiddle)
{
    ycGUIWidget_t *w = list(GUI_LISTBOX_CHECKBOX, 5, 20);
    ycListbox_t *d = (ycListbox_t *)ycGUIWidgetGetData(w, GUI_KIND_LISTBOX);
    // The search ignores case, as the item was added as "c".
    EXPECT_EQ(ycListboxFind(w, "C"), 3);
    EXPECT_EQ(ycListboxFind(w, "zz"), 0);
    ycListboxSetData(w, 4, 77);
    EXPECT_EQ(ycListboxGetData(w, 4), 77u);
    EXPECT_EQ(ycListboxGetText(w, 21), nullptr);
    ycListboxSelect(w, 12, 1);
    // The first row is counted from 0, so 9 shows items 10 to 14 with item 12 in the middle.
    EXPECT_EQ(ycScrollGetFirst(d->scroll), 9);
    ycListboxSelect(w, 15, 1);
    EXPECT_EQ(ycListboxGetSelected(w, 0), 12);
    // The second argument is the index to search after: 0 finds 12, and 12 finds 15.
    EXPECT_EQ(ycListboxGetSelected(w, 12), 15);
    ycListboxClear(w);
    EXPECT_EQ(ycListboxGetCount(w), 0);
    EXPECT_EQ(ycScrollGetFirst(d->scroll), 0);
}

}  // namespace
