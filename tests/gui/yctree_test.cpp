// Trees through the GUI manager with the generated skin: expand boxes 8 x 8 give an indent of 14
// and rows 14 high; the list-box frame puts the text area at (23, 26) for a tree at (20, 20).
// Single and several selection with double clicks on the millisecond clock, the expand box,
// adding into collapsed folders, the moves as a table, paging, and removal between two clicks.
#include <functional>
#include <string>

#include "gui/yclistbox.h"
#include "gui/yctree.h"
#include "tests/gui/yclistskin.h"

namespace {

uint32_t treeListener(ycGUIWidget_t *, uint32_t, uint32_t message, void *payload)
{
    if (message == GUI_MSG_NOTIFY) {
        auto *e = (const ycTreeEvent_t *)payload;
        guiJournal().push_back(std::string("ev ") + ycTreeGetText(e->node) + "," + std::to_string(e->selected) + "," +
                               std::to_string(e->doubleClick));
    }
    return 0;
}

typedef std::vector<std::string> Lines;

// "A[a1,a2]" style: folders with their children in brackets, "+" after an expanded folder's name.
std::string shape(ycTreeNode_t *first)
{
    std::string out;
    for (ycTreeNode_t *n = first; n; n = ycTreeGetNextSibling(n)) {
        if (!out.empty())
            out += ",";
        out += ycTreeGetText(n);
        if (n->children)
            out += std::string(ycTreeIsExpanded(n) ? "+" : "") + "[" + shape(ycTreeGetChild(n, nullptr)) + "]";
    }
    return out;
}

class TreeTest : public GuiTest {
protected:
    TreeTest() { worldEngine = true; }
    ycGUIWidget_t *t = nullptr;
    void SetUp() override
    {
        GuiTest::SetUp();
        guiLoadListSkin(dir);
    }
    ycGUIWidget_t *tree(uint32_t type, int lines = 5)
    {
        t = ycTreeCreate(nullptr, "tree", type, 150, (uint16_t)lines, treeListener);
        EXPECT_NE(t, nullptr);
        ycGUIWidgetMoveTo(t, 20, 20, 1);
        ycGUIWidgetShow(t, 1);
        return t;
    }
    static int rowY(int r) { return 26 + (r - 1) * 14 + 7; }
    static int textX(int depth) { return 23 + depth * 14 + 5; }
    static int boxX(int depth) { return 23 + (depth - 1) * 14 + 7; }
    void click(int x, int y)
    {
        ycGUIMouseMove(x, y);
        ycGUIMouseDown(1, x, y);
        ycGUIMouseUp(1, x, y);
    }
    ycTree_t *data() { return (ycTree_t *)ycGUIWidgetGetData(t, GUI_KIND_TREE); }
    int rows() { return ycScrollGetCount(data()->scroll); }
    int first() { return ycScrollGetFirst(data()->scroll); }
    Lines events() { return guiJournalFor("ev "); }
};

TEST_F(TreeTest, SingleSelectionThenDoubleClickWithinHalfASecond)
{
    tree(GUI_TREE_SINGLE);
    ycTreeAdd(t, nullptr, "A", 0);
    ycTreeAdd(t, nullptr, "B", 0);
    EXPECT_EQ(ycGUIWidgetGetHeight(t), 5 * 14 + 8);
    click(textX(1), rowY(1));
    clock.advance(600);
    click(textX(1), rowY(2));
    clock.advance(499);
    click(textX(1), rowY(2));
    EXPECT_EQ(events(), (Lines{"ev A,1,0", "ev A,0,0", "ev B,1,0", "ev B,1,1"}));
    clearJournal();
    clock.advance(100);   // the double click started no new one
    click(textX(1), rowY(2));
    clock.advance(500);
    click(textX(1), rowY(2));
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(ycTreeGetSelected(t, nullptr), ycTreeGetNextSibling(ycTreeGetFirst(t)));
}

TEST_F(TreeTest, SeveralSelectionTogglesAndReportsNoDoubleClicks)
{
    tree(GUI_TREE_SEVERAL);
    ycTreeAdd(t, nullptr, "A", 0);
    ycTreeAdd(t, nullptr, "B", 0);
    click(textX(1), rowY(1));
    click(textX(1), rowY(2));
    clock.advance(100);
    click(textX(1), rowY(2));
    EXPECT_EQ(events(), (Lines{"ev A,1,0", "ev B,1,0", "ev B,0,0"}));
    EXPECT_EQ(ycTreeGetSelected(t, nullptr), ycTreeGetFirst(t));
    EXPECT_EQ(ycTreeGetSelected(t, ycTreeGetFirst(t)), nullptr);
}

TEST_F(TreeTest, ExpandBoxTogglesWithoutSelectingAndShowsCollapseWhilePressed)
{
    tree(GUI_TREE_SINGLE);
    ycTreeNode_t *f = ycTreeAdd(t, nullptr, "F", 1);
    ycTreeAdd(t, f, "c1", 0);
    ycTreeAdd(t, f, "c2", 0);
    EXPECT_EQ(rows(), 1);
    const int bx = boxX(1), by = rowY(1);   // the box is drawn 8 x 8 around the row's centre
    renderFrame();
    EXPECT_EQ(framePixel(bx, by), (uint32_t)SKIN_EXPAND);
    ycGUIMouseMove(bx, by);
    ycGUIMouseDown(1, bx, by);
    renderFrame();
    EXPECT_EQ(framePixel(bx, by), (uint32_t)SKIN_COLLAPSE);
    ycGUIMouseUp(1, bx, by);
    EXPECT_TRUE(ycTreeIsExpanded(f));
    EXPECT_EQ(rows(), 3);
    renderFrame();
    EXPECT_EQ(framePixel(bx, by), (uint32_t)SKIN_COLLAPSE);
    click(bx, by);
    EXPECT_FALSE(ycTreeIsExpanded(f));
    EXPECT_EQ(rows(), 1);
    EXPECT_TRUE(events().empty());
    EXPECT_FALSE(ycTreeIsSelected(f));
}

TEST_F(TreeTest, AddingIntoACollapsedFolderKeepsTheRowsAndTheViewStays)
{
    tree(GUI_TREE_SINGLE, 3);
    ycTreeNode_t *f = ycTreeAdd(t, nullptr, "F", 1);
    for (int i = 0; i < 6; i++)
        ycTreeAdd(t, nullptr, ("n" + std::to_string(i)).c_str(), 0);
    ycTreeAdd(t, f, "hidden", 0);
    EXPECT_EQ(rows(), 7);
    ycTreeExpand(f, 1);
    EXPECT_EQ(rows(), 8);
    for (int i = 0; i < 3; i++)
        ycGUIWidgetSendKey(t, 208, 1, 0);
    EXPECT_EQ(first(), 3);
    ycTreeAdd(t, f, "above", 0);               // row 3, above the view: the view moves with its rows
    EXPECT_EQ(first(), 4);
    EXPECT_EQ(rows(), 9);
    EXPECT_EQ(ycTreeGetText(ycTreeGetNextVisible(ycTreeGetFirst(t))), std::string("hidden"));
    EXPECT_EQ(ycTreeAdd(t, ycTreeGetChild(f, nullptr), "x", 0), nullptr);   // not a folder
}

TEST_F(TreeTest, MovesUpAndDownIntoAndOutOfFolders)
{
    // A+[a1,a2], B, C[c1] (collapsed), D+[] (expanded, empty), E
    struct {
        const char *node;
        bool up;
        const char *after;
    } cases[] = {
        {"a1", true, "a1,A+[a2],B,C[c1],D+[],E"},    // first child up: before its folder
        {"B", true, "A+[a1,a2,B],C[c1],D+[],E"},     // into the folder above, at its end
        {"C", true, "A+[a1,a2],C[c1],B,D+[],E"},
        {"E", true, "A+[a1,a2],B,C[c1],D+[E]"},      // into the expanded folder above
        {"A", true, "A+[a1,a2],B,C[c1],D+[],E"},     // nothing above
        {"a2", false, "A+[a1],a2,B,C[c1],D+[],E"},   // past the end: after its folder
        {"a1", false, "A+[a2,a1],B,C[c1],D+[],E"},
        {"B", false, "A+[a1,a2],C[c1],B,D+[],E"},    // past a collapsed folder
        {"C", false, "A+[a1,a2],B,D+[C[c1]],E"},     // into the expanded folder below, first
        {"E", false, "A+[a1,a2],B,C[c1],D+[],E"},    // nothing below at the top level
    };
    for (const auto &c : cases) {
        tree(GUI_TREE_SINGLE, 10);
        std::vector<ycTreeNode_t *> all;
        ycTreeNode_t *a = ycTreeAdd(t, nullptr, "A", 1);
        all = {a, ycTreeAdd(t, a, "a1", 0), ycTreeAdd(t, a, "a2", 0), ycTreeAdd(t, nullptr, "B", 0)};
        ycTreeNode_t *cc = ycTreeAdd(t, nullptr, "C", 1);
        all.push_back(cc);
        all.push_back(ycTreeAdd(t, cc, "c1", 0));
        ycTreeNode_t *dd = ycTreeAdd(t, nullptr, "D", 1);
        all.push_back(dd);
        all.push_back(ycTreeAdd(t, nullptr, "E", 0));
        ycTreeExpand(a, 1);
        ycTreeExpand(dd, 1);
        ycTreeNode_t *n = nullptr;
        for (ycTreeNode_t *x : all)
            if (ycTreeGetText(x) == std::string(c.node))
                n = x;
        ASSERT_NE(n, nullptr);
        (c.up ? ycTreeMoveUp : ycTreeMoveDown)(n);
        EXPECT_EQ(shape(ycTreeGetFirst(t)), c.after) << c.node << (c.up ? " up" : " down");
        int shown = 0;
        for (ycTreeNode_t *r = ycTreeGetFirst(t); r; r = ycTreeGetNextVisible(r))
            shown++;
        EXPECT_EQ(rows(), shown) << c.node;
        ycGUIWidgetDestroy(t);
    }
}

TEST_F(TreeTest, MovesKeepTheMovedRowInView)
{
    tree(GUI_TREE_SINGLE, 3);
    std::vector<ycTreeNode_t *> n;
    for (int i = 0; i < 10; i++)
        n.push_back(ycTreeAdd(t, nullptr, ("n" + std::to_string(i)).c_str(), 0));
    ycTreeMoveDown(n[2]);   // row 4: below the view (rows 1..3)
    EXPECT_EQ(first(), 1);
    ycGUIWidgetSendKey(t, 209, 1, 0);
    ycGUIWidgetSendKey(t, 209, 1, 0);
    EXPECT_EQ(first(), 5);
    ycTreeMoveUp(n[5]);     // row 6 -> 5, above the view's top row 6: the view follows
    EXPECT_EQ(first(), 4);
}

TEST_F(TreeTest, KeysPageByTheVisibleRowsLessOne)
{
    tree(GUI_TREE_NONE, 25);
    for (int i = 0; i < 100; i++)
        ycTreeAdd(t, nullptr, "n", 0);
    struct {
        uint32_t key;
        int first;
    } steps[] = {{209, 24}, {209, 48}, {209, 72}, {209, 75}, {208, 75}, {201, 51}, {200, 50}, {201, 26}, {201, 2},
                 {201, 0}};
    for (const auto &s : steps) {
        EXPECT_EQ(ycGUIWidgetSendKey(t, s.key, 1, 0), 1u);
        EXPECT_EQ(first(), s.first) << s.key;
    }
    EXPECT_EQ(ycGUIWidgetSendKey(t, 30, 1, 0), 0u);
}

TEST_F(TreeTest, RemovingANodeBetweenTwoClicksActivatesNothing)
{
    tree(GUI_TREE_SINGLE);
    ycTreeNode_t *a = ycTreeAdd(t, nullptr, "A", 0);
    ycTreeAdd(t, nullptr, "B", 0);
    ycTreeAdd(t, nullptr, "C", 0);
    click(textX(1), rowY(2));                  // B
    ycTreeRemove(a);                           // C moves up into row 2
    clearJournal();
    clock.advance(100);
    click(textX(1), rowY(2));
    EXPECT_EQ(events(), (Lines{"ev B,0,0", "ev C,1,0"}));

    clearJournal();
    ycTreeNode_t *f = ycTreeAdd(t, nullptr, "F", 1);
    ycTreeAdd(t, f, "f1", 0);
    click(textX(1), rowY(3));                  // F's text: folders are selectable here
    ycTreeExpand(f, 1);
    clock.advance(100);
    click(textX(1), rowY(3));
    EXPECT_EQ(events(), (Lines{"ev C,0,0", "ev F,1,0"}));   // no double click after expanding
}

TEST_F(TreeTest, FoldersNotSelectableDisabledNodesAndRemovalNotifies)
{
    tree(GUI_TREE_SINGLE_FILE);
    ycTreeNode_t *f = ycTreeAdd(t, nullptr, "F", 1);
    ycTreeNode_t *x = ycTreeAdd(t, nullptr, "X", 0);
    ycTreeNode_t *y = ycTreeAdd(t, nullptr, "Y", 0);
    click(textX(1), rowY(1));
    EXPECT_FALSE(ycTreeIsSelected(f));
    x->enabled = 0;
    click(textX(1), rowY(2));
    EXPECT_TRUE(events().empty());
    click(textX(1), rowY(3));
    ycTreeRemove(y);
    EXPECT_EQ(events(), (Lines{"ev Y,1,0", "ev Y,0,0"}));
    EXPECT_EQ(rows(), 2);
    ycTreeClear(t);
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(ycTreeGetFirst(t), nullptr);
    EXPECT_EQ(ycTreeCreate(nullptr, "bad", 0, 0, 5, nullptr), nullptr);
    EXPECT_EQ(ycTreeCreate(nullptr, "bad", 6, 10, 5, nullptr), nullptr);
    EXPECT_EQ(logCount("ycTreeCreate: bad parameter"), 2);
}

TEST_F(TreeTest, NodeLimitIsRefusedAndLogged)
{
    tree(GUI_TREE_SINGLE);
    ycTreeNode_t *f = ycTreeAdd(t, nullptr, "F", 1);   // collapsed: the rows stay at one
    for (int i = 1; i < YC_GUI_MAX_ITEMS; i++)
        ASSERT_NE(ycTreeAdd(t, f, nullptr, 0), nullptr);
    EXPECT_EQ(ycTreeAdd(t, nullptr, "more", 0), nullptr);
    EXPECT_EQ(logCount("ycTreeAdd: too many nodes"), 1);
    EXPECT_EQ(rows(), 1);
}

}  // namespace
