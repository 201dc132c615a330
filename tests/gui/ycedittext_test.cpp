// Edit fields and combo boxes driven through the GUI manager with the generated skin (edit frame
// borders 2, 3, 2, 3; characters 6 wide, lines 13 high; scroll bar 10 wide) and typing shell:
// the initial selection, first and second clicks, limits and pastes, password copy and cut,
// Enter with and without a listener, drag scrolling, view keys, the popup, and combo drop lists.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gui/yccontainer.h"
#include "gui/ycedittext.h"
#include "gui/yclistbox.h"
#include "gui/ycmenu.h"
#include "tests/gui/yceditskin.h"
#include "tests/gui/yclistskin.h"

namespace {

uint32_t textListener(ycGUIWidget_t *w, uint32_t, uint32_t message, void *payload)
{
    std::string entry = std::string(w->name ? w->name : "?") + " msg " + std::to_string(message);
    if (message == GUI_MSG_NOTIFY && w->kind == GUI_KIND_EDIT && payload) {
        if (((ycEditTextOne_t *)w->data)->combo) {
            auto *e = (const ycComboEvent_t *)payload;
            entry = std::string(w->name) + " pick " + std::to_string(e->index) + "," + e->text;
        } else {
            entry = std::string(w->name) + " enter " + ((const ycEditTextEvent_t *)payload)->text;
        }
    }
    guiJournal().push_back(entry);
    return 0;
}

class EditTest : public GuiTest {
protected:
    EditTest() { worldEngine = true; }
    void SetUp() override
    {
        GuiTest::SetUp();
        guiLoadListSkin(dir);
        guiLoadEditSkin(dir);
        guiInstallTypingShell();
        RecordingShell::clipboard.clear();
    }
    ycGUIWidget_t *field(const char *text, int lines, uint32_t limit, int password = 0,
                         ycGUICallback_t listener = nullptr, ycGUIWidget_t *parent = nullptr)
    {
        ycGUIWidget_t *w = ycEditTextCreate(parent, "f", text, 100, lines, limit, password, listener);
        EXPECT_NE(w, nullptr);
        if (!parent) {
            ycGUIWidgetMoveTo(w, 20, 20, 1);
            ycGUIWidgetShow(w, 1);
        }
        return w;
    }
    static ycEditTextOne_t *one(ycGUIWidget_t *w) { return (ycEditTextOne_t *)ycGUIWidgetGetData(w, GUI_KIND_EDIT); }
    static ycEditText_t *multi(ycGUIWidget_t *w) { return (ycEditText_t *)ycGUIWidgetGetData(w, GUI_KIND_MULTIEDIT); }
    static std::string text(ycGUIWidget_t *w) { return ycEditTextGetText(w); }
    void type(const std::string &s)
    {
        for (char c : s)
            ycGUIKey(guiScanOf(c), 0);
    }
    void shiftKey(uint32_t key) { ycGUIKey(key, GUI_MOD_SHIFT); }
    void click(int x, int y, uint32_t button = 1)
    {
        ycGUIMouseMove(x, y);
        ycGUIMouseDown(button, x, y);
        ycGUIMouseUp(button, x, y);
    }
    // Caret and anchor of either kind as "caret/anchor".
    static std::string sel(ycGUIWidget_t *w)
    {
        if (ycEditTextOne_t *o = one(w))
            return std::to_string(o->caret) + "/" + std::to_string(o->anchor);
        ycEditText_t *m = multi(w);
        return std::to_string(m->caret) + "/" + std::to_string(m->anchor);
    }
    static ycMenuItem_t *popupItem(int index)
    {
        ycMenu_t *m = (ycMenu_t *)ycGUIWidgetGetData(ycMenuGetTopMenu(), GUI_KIND_MENU);
        return m ? (ycMenuItem_t *)ptrArrayGet(m->items, index) : nullptr;
    }
};

TEST_F(EditTest, NewFieldShowsItsTextSelectedAndTypingReplacesIt)
{
    for (int lines : {1, 3}) {
        ycGUIWidget_t *w = field("hello", lines, 20);
        EXPECT_EQ(sel(w), "5/0") << lines;
        ycGUISetFocus(w, GUI_FOCUS_KEY);
        type("x");
        EXPECT_EQ(text(w), "x") << lines;
        EXPECT_EQ(sel(w), "1/-1") << lines;
        ycGUIWidgetDestroy(w);
    }
    ycGUIWidget_t *empty = field("", 1, 20);
    EXPECT_EQ(sel(empty), "0/-1");
}

TEST_F(EditTest, SizesAndBadParameters)
{
    ycGUIWidget_t *w = field("", 1, 10);
    EXPECT_EQ(ycGUIWidgetGetHeight(w), 13 + 6);
    ycGUIWidget_t *m = field("", 4, 10);
    EXPECT_EQ(ycGUIWidgetGetHeight(m), 4 * 13 + 6);
    ycEditTextSetPrompt(m, "Name");
    EXPECT_EQ(ycGUIWidgetGetHeight(m), 5 * 13 + 6);
    ycEditTextSetPrompt(m, "Other");
    EXPECT_EQ(ycGUIWidgetGetHeight(m), 5 * 13 + 6);
    ycEditTextSetPrompt(m, nullptr);
    EXPECT_EQ(ycGUIWidgetGetHeight(m), 4 * 13 + 6);
    EXPECT_EQ(ycEditTextCreate(nullptr, "x", "", 0, 3, 10, 0, nullptr), nullptr);
    EXPECT_EQ(ycEditTextCreate(nullptr, "x", "", 100, 0, 10, 0, nullptr), nullptr);
    EXPECT_EQ(ycEditTextOneCreate(nullptr, "x", "", 100, 0, 0, nullptr), nullptr);
    EXPECT_EQ(ycComboCreate(nullptr, "x", 0, 10, 0, nullptr), nullptr);
    EXPECT_EQ(logCount("ycEditTextCreate: bad parameter"), 2);
    EXPECT_EQ(logCount("ycEditTextOneCreate: bad parameter"), 1);
    EXPECT_EQ(logCount("ycComboCreate: bad parameter"), 1);
}

TEST_F(EditTest, FirstClickOnOneLineSelectsAllNextPlacesCaretMultiLinePlacesAtOnce)
{
    ycGUIWidget_t *w = field("hello world", 1, 40);
    one(w)->anchor = -1;
    one(w)->caret = 0;
    // Text area starts at x 22; a click at 22 + 2 * 6 lies on the boundary after "he".
    click(22 + 12, 28);
    EXPECT_EQ(sel(w), "11/0");
    click(22 + 12, 28);
    EXPECT_EQ(sel(w), "2/-1");

    ycGUIWidget_t *m = ycEditTextCreate(nullptr, "m", "first line\nsecond", 100, 3, 0, 0, nullptr);
    ycGUIWidgetMoveTo(m, 20, 60, 1);
    ycGUIWidgetShow(m, 1);
    // Row 2 starts at y 63 + 13; x after "sec".
    click(22 + 18 + 2, 63 + 13 + 4);
    EXPECT_EQ(sel(m), "14/-1");
}

TEST_F(EditTest, ClickOnALongLinePlacesTheCaretAtTheNearestBoundary)
{
    // 16,000 characters scrolled far to the left: the click at 15 pixels into the text area lies
    // half-way between two boundaries, and the later one is taken.
    const int n = 16000;
    ycGUIWidget_t *w = field(std::string(n, 'a').c_str(), 1, 20000);
    click(22 + 15, 28);
    EXPECT_EQ(sel(w), std::to_string(n) + "/0");
    for (int scroll : {60000, 6 * n - 10}) {
        one(w)->scrollX = scroll;
        click(22 + 15, 28);
        const int expected = std::min(n, (scroll + 15 + 3) / 6);
        EXPECT_EQ(sel(w), std::to_string(expected) + "/-1") << scroll;
    }
}

// The face kerns "AV" and "VA" by -2: after i characters of "AVAVAV" the text is 4 i + 2 wide.
class KernedEditTest : public EditTest {
protected:
    KernedEditTest() { kerning = true; }
};

TEST_F(KernedEditTest, ClickPlacesTheCaretAtTheNearestKernedBoundary)
{
    ycGUIWidget_t *w = field("AVAVAV", 1, 40);
    ASSERT_EQ(ygTextGetWidth("AVAVAV", ycGUIGetDefaultFont()), 26);
    click(22 + 1, 28);   // the first click selects all
    // Pixels into the text area, and the boundary taken (the later one on a tie).
    const int cases[][2] = {{0, 0}, {3, 1}, {8, 2}, {14, 3}, {15, 3}, {16, 4}, {24, 6}, {40, 6}};
    for (const auto &c : cases) {
        click(22 + c[0], 28);
        EXPECT_EQ(sel(w), std::to_string(c[1]) + "/-1") << c[0];
    }
}

TEST_F(EditTest, LimitRefusesTypingAndPasteMustFitOverTheSelection)
{
    ycGUIWidget_t *w = field("abcde", 1, 5);
    ycGUISetFocus(w, GUI_FOCUS_KEY);
    ycGUIKey(205, 0);   // Right drops the selection at its right end
    EXPECT_EQ(sel(w), "5/-1");
    type("f");
    EXPECT_EQ(text(w), "abcde");
    shiftKey(203);
    shiftKey(203);
    EXPECT_EQ(sel(w), "3/5");
    RecordingShell::clipboard = "xyz";
    ycGUIPaste();
    EXPECT_EQ(text(w), "abcde");
    RecordingShell::clipboard = "xy";
    ycGUIPaste();
    EXPECT_EQ(text(w), "abcxy");
    EXPECT_EQ(sel(w), "5/-1");

    ycGUIWidget_t *m = field("abcde", 3, 5);
    ycGUISetFocus(m, GUI_FOCUS_KEY);
    ycGUIKey(205, 0);
    ycGUIKey(28, 0);   // Enter needs room too
    type("f");
    EXPECT_EQ(text(m), "abcde");
}

TEST_F(EditTest, UnlimitedMultiLineFieldTakesTypingAndPastes)
{
    ycGUIWidget_t *m = field("", 3, 0);
    ycGUISetFocus(m, GUI_FOCUS_KEY);
    type("ab");
    RecordingShell::clipboard = std::string(500, 'q');
    ycGUIPaste();
    type("z");
    EXPECT_EQ(text(m), "ab" + std::string(500, 'q') + "z");
    // The field keeps the caret's line in view as the text grows.
    ycEditText_t *d = multi(m);
    EXPECT_GT(ycScrollGetCount(d->scroll), 3);
    EXPECT_EQ(ycScrollGetFirst(d->scroll), ycScrollGetCount(d->scroll) - 3);
}

// A text longer than the box, made with it or put in later (a document to read), shows from its first
// line; typing then brings the caret's line into view.
TEST_F(EditTest, ALongTextShowsFromItsFirstLine)
{
    const char *lines = "l1\nl2\nl3\nl4\nl5\nl6\nl7";
    ycGUIWidget_t *made = field(lines, 3, 0);
    EXPECT_EQ(ycScrollGetFirst(multi(made)->scroll), 0);
    ycGUIWidget_t *set = field("", 3, 0);
    ycEditTextSetText(set, lines);
    ycEditText_t *d = multi(set);
    EXPECT_EQ(ycScrollGetFirst(d->scroll), 0);
    ycGUISetFocus(set, GUI_FOCUS_KEY);
    d->anchor = -1;   // the caret at the end, nothing selected
    type("z");
    EXPECT_EQ(ycScrollGetFirst(d->scroll), ycScrollGetCount(d->scroll) - 3);
}

TEST_F(EditTest, OneLinePasteTakesTheLastLineWithText)
{
    struct {
        const char *clip, *want;
    } cases[] = {{"first\nsecond\n", "second"}, {"one\ntwo", "two"}, {"solo", "solo"}, {"x\n\n", "x"}, {"\n\n", ""}};
    for (auto &c : cases) {
        ycGUIWidget_t *w = field("", 1, 20);
        ycGUISetFocus(w, GUI_FOCUS_KEY);
        RecordingShell::clipboard = c.clip;
        ycGUIPaste();
        EXPECT_EQ(text(w), c.want) << c.clip;
        ycGUIWidgetDestroy(w);
    }
}

TEST_F(EditTest, PasswordCopiesAsterisksAndDoesNotCut)
{
    ycGUIWidget_t *w = field("secret", 1, 20, 1);
    ycGUISetFocus(w, GUI_FOCUS_KEY);
    ycGUICopy();
    EXPECT_EQ(RecordingShell::clipboard, "******");
    RecordingShell::clipboard = "keep";
    ycGUICut();
    EXPECT_EQ(RecordingShell::clipboard, "keep");
    EXPECT_EQ(text(w), "secret");
    click(40, 28, 2);
    ASSERT_NE(popupItem(1), nullptr);
    EXPECT_EQ(popupItem(1)->enabled, 0u);   // Cut
    EXPECT_EQ(popupItem(2)->enabled, 1u);   // Copy
    EXPECT_EQ(popupItem(3)->enabled, 1u);   // Paste

    ycGUIWidgetShow(ycMenuGetTopMenu(), 0);
    ycGUIWidget_t *plain = field("plain", 1, 20);
    ycGUISetFocus(plain, GUI_FOCUS_KEY);
    ycGUICut();
    EXPECT_EQ(RecordingShell::clipboard, "plain");
    EXPECT_EQ(text(plain), "");
    ycGUICopy();   // nothing selected: the clipboard keeps its text
    EXPECT_EQ(RecordingShell::clipboard, "plain");
}

TEST_F(EditTest, PopupRunsItsItemsAndForgetsADestroyedField)
{
    ycGUIWidget_t *w = field("abc", 1, 20);
    ycGUISetFocus(w, GUI_FOCUS_KEY);
    click(40, 28, 2);
    ycGUIWidget_t *menu = ycMenuGetTopMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(ycGUIWidgetIsShown(menu));
    EXPECT_EQ(one(w)->menuOpen, 1u);
    ycMenuEvent_t copy = {2, "Copy"};
    ycGUIWidgetNotify(menu, GUI_MSG_NOTIFY, &copy);
    EXPECT_EQ(RecordingShell::clipboard, "abc");
    ycGUIWidgetShow(menu, 0);
    EXPECT_EQ(one(w)->menuOpen, 0u);
    EXPECT_TRUE(ycGUIHasFocus(w, GUI_FOCUS_KEY));
    EXPECT_EQ(sel(w), "3/0");

    click(40, 28, 2);
    ycGUIWidgetDestroy(w);
    EXPECT_FALSE(ycGUIWidgetIsShown(menu));
    ycMenuEvent_t paste = {3, "Paste"};
    ycGUIWidgetNotify(menu, GUI_MSG_NOTIFY, &paste);   // reaches no field (ASan guards the old one)
}

TEST_F(EditTest, EnterWithListenerEmptiesAndDeliversWithoutOneGoesToTheParent)
{
    ycGUIWidget_t *w = field("hello", 1, 20, 0, textListener);
    ycGUISetFocus(w, GUI_FOCUS_KEY);
    clearJournal();
    EXPECT_EQ(ycGUIKey(28, 0), 1u);
    EXPECT_EQ(text(w), "");
    EXPECT_EQ(guiJournalFor("f "), (std::vector<std::string>{"f enter hello"}));

    ycGUIWidget_t *panel = probe(nullptr, "panel", 10, 100, 200, 60);
    probeData(panel)->keyResult = 1;
    ycGUIWidget_t *inner = field("x", 1, 20, 0, nullptr, panel);
    ycGUISetFocus(inner, GUI_FOCUS_KEY);
    clearJournal();
    ycGUIKey(28, 0);
    EXPECT_EQ(guiJournalFor("panel h KEY"), (std::vector<std::string>{"panel h KEY{1,28}"}));
    EXPECT_EQ(text(inner), "x");
}

TEST_F(EditTest, DraggingBelowAMultiLineFieldScrollsOneLineEveryFifthOfASecond)
{
    ycGUIWidget_t *m = field("l1\nl2\nl3\nl4\nl5\nl6\nl7", 3, 0);
    ycEditText_t *d = multi(m);
    ycScrollSetFirst(d->scroll, 0);
    // Rows span y 23..61; press in row 1 and drag below the field.
    ycGUIMouseMove(30, 26);
    ycGUIMouseDown(1, 30, 26);
    ycGUIMouseMove(30, 90);
    EXPECT_EQ(d->drag, 4);
    ycGUITick(0.19);
    EXPECT_EQ(ycScrollGetFirst(d->scroll), 0);
    ycGUITick(0.02);
    EXPECT_EQ(ycScrollGetFirst(d->scroll), 1);
    EXPECT_EQ(ycTextBlockLineOf(d->block, d->block->text + d->caret), 4);
    ycGUITick(0.2);
    EXPECT_EQ(ycScrollGetFirst(d->scroll), 2);
    ycGUIMouseUp(1, 30, 90);
    EXPECT_EQ(d->drag, 0);
    EXPECT_EQ(d->anchor, 1);   // pressed after "l"
    EXPECT_EQ(ycTextBlockLineOf(d->block, d->block->text + d->caret), 5);
}

TEST_F(EditTest, ViewKeysScrollWithoutMovingTheCaretTypingScrollsBack)
{
    ycGUIWidget_t *m = field("l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8", 3, 0);
    ycEditText_t *d = multi(m);
    ycGUISetFocus(m, GUI_FOCUS_KEY);
    ycGUIKey(205, 0);   // drop the selection; caret at the end, line 8 shown last
    const int caret = d->caret;
    EXPECT_EQ(ycScrollGetFirst(d->scroll), 5);
    struct {
        uint32_t key;
        int first;
    } steps[] = {{199, 0}, {209, 2}, {209, 4}, {201, 2}, {201, 0}, {207, 5}, {201, 3}};
    for (auto &s : steps) {
        ycGUIKey(s.key, 0);
        EXPECT_EQ(ycScrollGetFirst(d->scroll), s.first) << s.key;
        EXPECT_EQ(d->caret, caret) << s.key;
    }
    ycGUIKey(199, 0);
    type("z");
    EXPECT_EQ(ycScrollGetFirst(d->scroll), 5);
}

// A key types and selects with the modifiers its own message carries: Shift gives the shifted
// character and selects with an arrow, a key without it types plainly, and Ctrl or Alt types
// nothing and leaves the key to others.
TEST_F(EditTest, KeysTypeAndSelectWithTheModifiersOfTheirMessage)
{
    for (int lines : {1, 3}) {
        ycGUIWidget_t *w = field("", lines, 20);
        ycGUISetFocus(w, GUI_FOCUS_KEY);
        EXPECT_EQ(ycGUIKey(guiScanOf('a'), GUI_MOD_SHIFT), 1u) << lines;
        ycGUIKey(guiScanOf('b'), 0);
        EXPECT_EQ(ycGUIKey(guiScanOf('c'), GUI_MOD_CTRL), 0u) << lines;
        EXPECT_EQ(ycGUIKey(guiScanOf('c'), GUI_MOD_ALT | GUI_MOD_SHIFT), 0u) << lines;
        EXPECT_EQ(text(w), "Ab") << lines;
        shiftKey(203);
        EXPECT_EQ(sel(w), "1/2") << lines;
        ycGUIKey(203, 0);   // without Shift: the selection goes, the caret at its left end
        EXPECT_EQ(sel(w), "1/-1") << lines;
        ycGUIWidgetDestroy(w);
    }
}

TEST_F(EditTest, ArrowsMoveAndSelectByLine)
{
    ycGUIWidget_t *m = field("abcdef\nxy\nlonger line", 4, 0);
    ycEditText_t *d = multi(m);
    ycGUISetFocus(m, GUI_FOCUS_KEY);
    ycGUIKey(200, 0);   // Up without Shift first goes to the selection's start
    EXPECT_EQ(sel(m), "0/-1");
    for (int i = 0; i < 5; i++)
        ycGUIKey(205, 0);
    ycGUIKey(208, 0);   // column 30 px: "xy" is shorter, the caret goes to its end
    EXPECT_EQ(d->caret, 9);
    ycGUIKey(208, 0);   // the kept column brings it back under column 5
    EXPECT_EQ(d->caret, 15);
    shiftKey(200);
    EXPECT_EQ(sel(m), "9/15");
    ycGUIKey(14, 0);   // Backspace deletes the selection
    EXPECT_EQ(text(m), "abcdef\nxyr line");
}

class ComboTest : public EditTest {
protected:
    ycGUIWidget_t *combo(uint32_t limit, int items, int y = 20)
    {
        ycGUIWidget_t *c = ycComboCreate(nullptr, "c", 120, limit, 1, textListener);
        EXPECT_NE(c, nullptr);
        ycGUIWidgetMoveTo(c, 20, y, 1);
        ycGUIWidgetShow(c, 1);
        for (int i = 1; i <= items; i++)
            ycListboxAdd(ycComboGetListbox(c), ("item" + std::to_string(i)).c_str());
        clearJournal();
        return c;
    }
    void drop(ycGUIWidget_t *c)
    {
        ycGUIWidget_t *button = ycGUIWidgetGetChild(c, 1);
        click(ycGUIWidgetGetCenterX(button), ycGUIWidgetGetCenterY(button));
    }
    static int rows(ycGUIWidget_t *c)
    {
        ycListbox_t *l = (ycListbox_t *)ycGUIWidgetGetData(ycComboGetListbox(c), GUI_KIND_LISTBOX);
        return ycScrollGetVisible(l->scroll);
    }
};

TEST_F(ComboTest, ThirtyItemsDropTenRowsFewerNearTheBottomAndAPickNotifies)
{
    ycGUIWidget_t *c = combo(40, 30);
    drop(c);
    ycGUIWidget_t *list = ycComboGetListbox(c);
    EXPECT_TRUE(ycGUIWidgetIsShown(list));
    EXPECT_EQ(rows(c), 10);
    EXPECT_EQ(ycGUIWidgetGetX(list), 20);
    EXPECT_EQ(ycGUIWidgetGetY(list), ycGUIWidgetGetBottom(c));
    EXPECT_EQ(guiJournalFor("c "), (std::vector<std::string>{"c msg 1"}));
    clearJournal();
    // Row 3 of the list (frame top 6, rows 13).
    click(60, ycGUIWidgetGetY(list) + 6 + 2 * 13 + 5);
    EXPECT_FALSE(ycGUIWidgetIsShown(list));
    EXPECT_EQ(text(c), "item3");
    EXPECT_EQ(guiJournalFor("c "), (std::vector<std::string>{"c pick 3,item3"}));

    const int screenBottom = ycGUIGetScreenHeight();
    ycGUIWidget_t *low = combo(40, 30, screenBottom - 19 - 60);
    drop(low);
    // 60 pixels below the combo: frame 8 + 4 rows of 13 end on the screen's last line.
    EXPECT_EQ(rows(low), 4);
    EXPECT_EQ(ycGUIWidgetGetBottom(ycComboGetListbox(low)), screenBottom);
}

TEST_F(ComboTest, ReadOnlyComboTakesNoTypingButShowsALongPick)
{
    ycGUIWidget_t *c = combo(0, 0);
    const std::string longText(300, 'w');
    ycListboxAdd(ycComboGetListbox(c), longText.c_str());
    ycGUISetFocus(c, GUI_FOCUS_KEY);
    type("abc");
    RecordingShell::clipboard = "pasted";
    ycGUIPaste();
    EXPECT_EQ(text(c), "");
    drop(c);
    click(60, ycGUIWidgetGetY(ycComboGetListbox(c)) + 6 + 5);
    EXPECT_EQ(text(c), longText);
}

TEST_F(ComboTest, EnterNotifiesTypedTextAndFocusIsReported)
{
    ycGUIWidget_t *c = combo(40, 0);
    ycGUISetFocus(c, GUI_FOCUS_KEY);
    type("go");
    ycGUIKey(28, 0);
    ycGUISetFocus(nullptr, GUI_FOCUS_KEY);
    EXPECT_EQ(guiJournalFor("c "), (std::vector<std::string>{"c msg 4", "c pick 0,go", "c msg 2"}));
    EXPECT_EQ(text(c), "go");
}

// A combo disabled or hidden while it has the keyboard, itself or through an ancestor, loses the
// keyboard without a focus message; its owner (the URL field's shows hovered addresses only while
// the field has no keyboard) hears that it left all the same, once. Without the keyboard there is
// nothing to report.
TEST_F(ComboTest, LosingTheKeyboardByBeingDisabledOrHiddenIsReported)
{
    ycGUIWidget_t *box = ycContainerCreate(nullptr, "box");
    ycGUIWidgetShow(box, 1);
    ycGUIWidget_t *c = ycComboCreate(box, "c", 120, 40, 1, textListener);
    ASSERT_NE(c, nullptr);
    ycGUIWidgetShow(c, 1);
    const std::vector<std::string> inAndOut{"c msg 4", "c msg 2"};
    struct {
        const char *what;
        std::function<void()> take, giveBack;
    } rows[] = {
        {"combo disabled", [&] { ycGUIWidgetEnable(c, 0); }, [&] { ycGUIWidgetEnable(c, 1); }},
        {"combo hidden", [&] { ycGUIWidgetShow(c, 0); }, [&] { ycGUIWidgetShow(c, 1); }},
        {"parent disabled", [&] { ycGUIWidgetEnable(box, 0); }, [&] { ycGUIWidgetEnable(box, 1); }},
        {"parent hidden", [&] { ycGUIWidgetShow(box, 0); }, [&] { ycGUIWidgetShow(box, 1); }},
    };
    for (auto &r : rows) {
        SCOPED_TRACE(r.what);
        clearJournal();
        ycGUISetFocus(c, GUI_FOCUS_KEY);
        r.take();
        EXPECT_FALSE(ycGUIHasFocus(c, GUI_FOCUS_KEY));
        r.giveBack();
        r.take();   // again, without the keyboard
        r.giveBack();
        EXPECT_EQ(guiJournalFor("c "), inAndOut);
    }
    // The keyboard leaving it the ordinary way is reported once too, not again when it is hidden.
    clearJournal();
    ycGUISetFocus(c, GUI_FOCUS_KEY);
    ycGUISetFocus(nullptr, GUI_FOCUS_KEY);
    ycGUIWidgetShow(box, 0);
    EXPECT_EQ(guiJournalFor("c "), inAndOut);
}

TEST_F(ComboTest, TheDropListGoesWithItsCombo)
{
    ycGUIWidget_t *c = combo(40, 3);
    ycGUIWidget_t *menus = layer(GUI_LAYER_MENUS);
    const int before = ycGUIWidgetGetChildCount(menus);
    ycGUIWidgetDestroy(c);
    EXPECT_EQ(ycGUIWidgetGetChildCount(menus), before - 1);
}

}  // namespace
