// Scrolling texts and consoles with the generated skin (edit frame borders 2, 3, 2, 3; characters
// 6 wide, lines 13 high; scroll bar 10 wide): where appending and replacing leave the view, the
// console's echo in the marker colour and its notifications, keys, re-wrapping on resize and
// refused parameters.
#include <string>

#include "gui/ycconsole.h"
#include "gui/ycedittext.h"
#include "tests/gui/yceditskin.h"
#include "tests/gui/yclistskin.h"

namespace {

// Drives real scrolling-text and console widgets and checks what they hold and draw. The fixture
// loads the skins and the typing shell before a test makes its widget; the tests then append,
// press keys or resize, and read the result from the widget's own scroll bar and text block. The
// listener turns notifications into journal entries, which are compared after typing. The echo's
// colours are checked in the rendered frame by counting pixels row by row.
uint32_t consoleListener(ycGUIWidget_t *, uint32_t, uint32_t message, void *payload)
{
    if (message == GUI_MSG_NOTIFY)
        guiJournal().push_back(std::string("console got [") + ((const ycEditTextEvent_t *)payload)->text + "]");
    return 0;
}

class ConsoleTest : public GuiTest {
protected:
    ConsoleTest() { worldEngine = true; }
    void SetUp() override
    {
        GuiTest::SetUp();
        guiLoadListSkin(dir);
        guiLoadEditSkin(dir);
        guiInstallTypingShell();
    }
    static ycScrollingText_t *data(ycGUIWidget_t *w)
    {
        return (ycScrollingText_t *)ycGUIWidgetGetData(w, GUI_KIND_SCROLLINGTEXT);
    }
    static int first(ycGUIWidget_t *w) { return ycScrollGetFirst(data(w)->scroll); }
    static int count(ycGUIWidget_t *w) { return ycScrollGetCount(data(w)->scroll); }
    ycGUIWidget_t *text(const char *t, int lines, int width = 100)
    {
        ycGUIWidget_t *w = ycScrollingTextCreate(nullptr, "st", t, (uint16_t)width, lines);
        EXPECT_NE(w, nullptr);
        ycGUIWidgetMoveTo(w, 10, 10, 1);
        ycGUIWidgetShow(w, 1);
        return w;
    }
    // Pixels of the colour in the band of text row r (from 0) of a widget whose text starts at top.
    int countInRow(ycGUIWidget_t *w, int top, int r, uint32_t argb)
    {
        int n = 0;
        // With top 13, row 1 covers y 26 to 38. The columns leave out the left border and the last
        // 10, the scroll bar's width.
        for (int y = top + r * 13; y < top + (r + 1) * 13; y++)
            for (int x = w->x + 2; x < ycGUIWidgetGetRight(w) - 10; x++)
                n += framePixel(x, y) == argb;
        return n;
    }
};

TEST_F(ConsoleTest, AppendShowsTheLastLinesSettingTheTextTheFirst)
{
    ycGUIWidget_t *w = text("one\ntwo", 3);
    EXPECT_EQ(ycGUIWidgetGetHeight(w), 3 * 13 + 6);
    EXPECT_EQ(first(w), 0);
    ycScrollingTextAppend(w, "\nthree\nfour\nfive\nsix");
    EXPECT_EQ(count(w), 6);
    EXPECT_EQ(first(w), 3);
    EXPECT_STREQ(data(w)->block->text, "one\ntwo\nthree\nfour\nfive\nsix");
    ycScrollingTextSetText(w, "a\nb\nc\nd\ne");
    EXPECT_EQ(first(w), 0);
    EXPECT_EQ(count(w), 5);
    // A null text counts as an empty one, which still has one line.
    ycScrollingTextSetText(w, nullptr);
    EXPECT_EQ(count(w), 1);
}

TEST_F(ConsoleTest, KeysScrollTheView)
{
    ycGUIWidget_t *w = text("1\n2\n3\n4\n5\n6\n7\n8\n9\n10", 4);
    ycGUISetFocus(w, GUI_FOCUS_KEY);
    struct {
        uint32_t key;
        int first;
    } steps[] = {{208, 1}, {209, 4}, {209, 6}, {208, 6}, {201, 3}, {200, 2}, {201, 0}, {200, 0}};
    for (auto &s : steps) {
        EXPECT_EQ(ycGUIKey(s.key, 0), 1u) << s.key;
        EXPECT_EQ(first(w), s.first) << s.key;
    }
}

TEST_F(ConsoleTest, ResizeRewrapsAndClampsTheFirstLine)
{
    // Width 100: wrap at 100 - 4 - 10 = 86 px, 14 characters a line.
    ycGUIWidget_t *w = text("aaaa bbbb cccc dddd eeee ffff gggg hhhh", 2);
    // Three words with two spaces are 14 characters, 84 px, so the lines hold three, three and two
    // words.
    EXPECT_EQ(count(w), 3);
    // An empty append adds no text but still moves the view to the end, 3 - 2 = 1, which gives the
    // resize a first line to clamp.
    ycScrollingTextAppend(w, "");
    EXPECT_EQ(first(w), 1);
    // 246 px take the whole text of 39 characters, 234 px, in one line, so the first line must
    // fall back to 0.
    ycGUIWidgetSetSize(w, 260, ycGUIWidgetGetHeight(w));
    EXPECT_EQ(count(w), 1);
    EXPECT_EQ(first(w), 0);
    ycGUIWidgetSetSize(w, 60, ycGUIWidgetGetHeight(w));
    EXPECT_EQ(count(w), 8);
}

TEST_F(ConsoleTest, EnteredWordIsEchoedInTheMarkerColourAndHandedOn)
{
    ycGUIWidget_t *c = ycConsoleCreate(nullptr, "console", 200, 3, 40, consoleListener);
    ASSERT_NE(c, nullptr);
    ycGUIWidgetMoveTo(c, 10, 10, 1);
    ycGUIWidgetShow(c, 1);
    ycConsole_t *d = (ycConsole_t *)ycGUIWidgetGetData(c, GUI_KIND_CONSOLE);
    EXPECT_EQ(ycGUIWidgetGetHeight(c), ycGUIWidgetGetHeight(d->history) + ycGUIWidgetGetHeight(d->commandLine));
    EXPECT_EQ(d->history->y, 10);
    EXPECT_EQ(d->commandLine->y, ycGUIWidgetGetBottom(d->history));
    EXPECT_TRUE(ycGUIHasFocus(d->commandLine, GUI_FOCUS_KEY));
    clearJournal();
    for (char ch : std::string("word"))
        ycGUIKey(guiScanOf(ch), 0);
    ycGUIKey(28, 0);
    EXPECT_STREQ(data(d->history)->block->text, "(Yaro Console)\n\n> word");
    EXPECT_STREQ(ycEditTextGetText(d->commandLine), "");
    // Enter on an empty field is echoed and notified as well.
    ycGUIKey(28, 0);
    EXPECT_STREQ(data(d->history)->block->text, "(Yaro Console)\n\n> word\n> ");
    EXPECT_EQ(guiJournalFor("console got"), (std::vector<std::string>{"console got [word]", "console got []"}));
    // Rows shown: "", "> word", "> ": the echoed lines in navy, nothing navy on the empty one.
    ASSERT_EQ(first(d->history), 1);
    renderFrame(255, 255, 255);
    const int top = d->history->y + 3;
    EXPECT_EQ(countInRow(d->history, top, 0, 0xFF000080u), 0);
    EXPECT_GT(countInRow(d->history, top, 1, 0xFF000080u), 0);
    EXPECT_EQ(countInRow(d->history, top, 1, 0xFF000000u), 0);
    ycConsoleAppend(c, "reply");
    EXPECT_STREQ(data(d->history)->block->text, "(Yaro Console)\n\n> word\n> \nreply");
    renderFrame(255, 255, 255);
    EXPECT_GT(countInRow(d->history, top, 2, 0xFF000000u), 0);
    EXPECT_EQ(countInRow(d->history, top, 2, 0xFF000080u), 0);
    ycConsoleClear(c);
    EXPECT_STREQ(data(d->history)->block->text, "");
    EXPECT_EQ(first(d->history), 0);
}

TEST_F(ConsoleTest, RefusedParameters)
{
    EXPECT_EQ(ycScrollingTextCreate(nullptr, "x", "text", 100, 1), nullptr);
    EXPECT_EQ(ycScrollingTextCreate(nullptr, "x", nullptr, 100, 3), nullptr);
    EXPECT_EQ(logCount("ycScrollingTextCreate: bad parameter"), 2);
    EXPECT_EQ(ycConsoleCreate(nullptr, "x", 200, 3, 40, nullptr), nullptr);
    EXPECT_EQ(ycConsoleCreate(nullptr, "x", 200, 3, 0, consoleListener), nullptr);
    // One row passes the console's own check but is refused by the scrolling text, hence the other
    // log message.
    EXPECT_EQ(ycConsoleCreate(nullptr, "x", 200, 1, 40, consoleListener), nullptr);
    EXPECT_EQ(logCount("ycConsoleCreate: bad parameter"), 2);
    EXPECT_EQ(logCount("ycConsoleCreate: scroll text failed"), 1);
}

}  // namespace
