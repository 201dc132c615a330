// Input devices, key tables, clipboard and file dialogs over the window double: the key tables and
// the key-down path, the keyboard and mouse polls with the focus coming and going, clipboard text
// and the file dialogs.
#include "client/shell/ycinput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/shell/ycevent.h"
#include "client/shell/ycwindow.h"
#include "client/shell/ycstartup.h"
#include "client/shell/yckeys.h"
#include "client/shell/ycclipboard.h"
#include "client/shell/ycfiledlg.h"
#include "client/view/ycpick.h"
#include "client/view/ycterrain.h"
#include "client/view/ycuser.h"
#include "engine/y3dengine.h"
#include "gui/ycedittext.h"
#include "gui/ycgui.h"
#include "platform/input/plinput.h"
#include "platform/sound/plsound.h"
#include "platform/window/plchooser.h"
#include "platform/window/plclipboard.h"
#include "platform/window/plwindow.h"
#include "tests/support/ywindowpump.h"
#include "tests/client/yclient_support.h"
#include "tests/client/ycevent_support.h"

namespace {

typedef std::vector<std::string> Calls;

// What the view was told holds no click.
void ExpectNoClick(const Calls &calls)
{
    for (const std::string &c : calls)
        EXPECT_EQ(c.rfind("T click", 0), std::string::npos) << c;
}

class InputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The real frame events, GUI and terrain view around the program's main window.
        main = ycPlatformGetMainWindow();
        ASSERT_NE(main, 0u);
        plClipboardDoubleClear();
        ASSERT_EQ(ycInputCreate(), 0);
        world.log.lines();
    }
    void TearDown() override { ycInputDestroy(); }
    void Key(plKey_t key, int down)
    {
        plWindowScriptKey(main, key, 0, down);
        PumpPending();
        ycInputPollKeyboard();
    }
    void Activate(int on)
    {
        plWindowScriptActivate(main, on);
        PumpPending();
    }
    ManualClock clock;
    EventWorld world;
    ClientLog &log = world.log;
    plWindow_t main = 0;
};

TEST_F(InputTest, ScanCodesGiveTheirUSCharactersWithAndWithoutShift)
{
    struct Case {
        uint32_t scan;
        int plain, shifted;
    } cases[] = {
        {3, '2', '@'},   {30, 'a', 'A'},  {11, '0', ')'},   {12, '-', '_'},  {13, '=', '+'},
        {26, '[', '{'},  {27, ']', '}'},  {39, ';', ':'},   {40, '\'', '"'}, {41, 0, '~'},
        {43, '\\', '|'}, {51, ',', '<'},  {53, '/', '?'},   {14, 8, 8},      {28, 13, 13},
        {156, 13, 13},   {57, ' ', ' '},  {55, '*', '*'},   {74, '-', '-'},  {78, '+', '+'},
        {181, '/', '/'}, {1, 0, 0},       {15, 0, 0},       {71, 0, 0},      {182, 0, 0},
        {256 + 30, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ycScanCodeToAscii(c.scan, 0), c.plain) << c.scan;
        EXPECT_EQ(ycScanCodeToAscii(c.scan, PL_MOD_SHIFT), c.shifted) << c.scan;
    }
    // A chord types nothing, with or without Shift.
    for (uint32_t mods : {PL_MOD_CTRL, PL_MOD_ALT, PL_MOD_CTRL | PL_MOD_SHIFT, PL_MOD_ALT | PL_MOD_SHIFT})
        EXPECT_EQ(ycScanCodeToAscii(30, mods), 0) << mods;
}

// Keys typed faster than frames: Shift down, "1", Shift up, "2" all arrive before one poll; each key
// types with the Shift state of its own moment, as the messages have it.
TEST_F(InputTest, KeysTypedWithinOneFrameTakeTheShiftOfTheirOwnMoment)
{
    static std::string typed;
    typed.clear();
    // What the GUI's focused widget is handed by the window procedure's key path, at the moment
    // it is handed over.
    ycGUISetFocus(world.probe, GUI_FOCUS_KEY);
    world.onKey = [](uint32_t scan, uint32_t mods) { typed.push_back((char)ycScanCodeToAscii(scan, mods)); };
    plWindowScriptKey(main, PL_KEY_SHIFT, 0, 1);
    plWindowScriptKey(main, (plKey_t)'1', PL_MOD_SHIFT, 1);
    plWindowScriptKey(main, (plKey_t)'1', PL_MOD_SHIFT, 0);
    plWindowScriptKey(main, PL_KEY_SHIFT, 0, 0);
    plWindowScriptKey(main, (plKey_t)'2', 0, 1);
    plWindowScriptKey(main, (plKey_t)'2', 0, 0);
    PumpPending();
    ycInputPollKeyboard();
    EXPECT_EQ(typed, std::string("\0!2", 3));   // the Shift key itself types nothing
}

// A key types with the Shift, Ctrl and Alt its own event says were held, whatever the key state
// and the key messages before it say: Shift and Ctrl held down before the window had the keyboard
// (their presses went to another window) are held for the keys typed now, though the window never
// saw them go down and the polled state has them up.
TEST_F(InputTest, AKeyTypesAndSelectsWithTheModifiersOfItsOwnEvent)
{
    ycGUIWidget_t *field = ycEditTextCreate(nullptr, "field", "", 200, 1, 64, 0, nullptr);
    ASSERT_NE(field, nullptr);
    ycGUIWidgetShow(field, 1);
    Activate(1);
    ycGUISetFocus(field, GUI_FOCUS_KEY);
    auto tap = [&](plKey_t key, unsigned mods) {
        plWindowScriptKey(main, key, mods, 1);
        plWindowScriptKey(main, key, mods, 0);
        PumpPending();
        ycInputPollKeyboard();
    };
    tap((plKey_t)'9', PL_MOD_SHIFT);
    tap((plKey_t)'X', PL_MOD_SHIFT);
    ASSERT_FALSE(ycInputKeyDown(42));
    tap(PL_KEY_LEFT, PL_MOD_SHIFT);   // selects the "X"
    tap((plKey_t)'1', 0);             // typed over it
    tap((plKey_t)'B', PL_MOD_CTRL);   // a chord: no text
    plWindowScriptKey(main, PL_KEY_SHIFT, PL_MOD_SHIFT, 0);
    tap((plKey_t)'B', 0);
    const char *t = ycEditTextGetText(field);
    EXPECT_STREQ(t ? t : "", "(1b");
    ycGUIWidgetDestroy(field);
}

// A text field selects while Shift is down when it handles the key: Shift, two arrows and Shift's
// release reach the GUI before one poll, and the GUI is told Shift was down for both arrows and
// up after, though the once-a-frame key state never saw it down.
TEST_F(InputTest, TheGuiHearsShiftAsTheKeyMessagesHaveIt)
{
    static std::string shiftAtKey;
    shiftAtKey.clear();
    ycGUISetFocus(world.probe, GUI_FOCUS_KEY);
    world.onKey = [](uint32_t scan, uint32_t mods) {
        if (scan != 42)
            shiftAtKey += std::to_string(scan) + (mods & GUI_MOD_SHIFT ? "S " : "- ");
    };
    plWindowScriptKey(main, PL_KEY_LEFT, 0, 1);
    plWindowScriptKey(main, PL_KEY_LEFT, 0, 0);
    plWindowScriptKey(main, PL_KEY_SHIFT, 0, 1);
    for (int i = 0; i < 2; i++) {
        plWindowScriptKey(main, PL_KEY_LEFT, PL_MOD_SHIFT, 1);
        plWindowScriptKey(main, PL_KEY_LEFT, PL_MOD_SHIFT, 0);
    }
    plWindowScriptKey(main, PL_KEY_SHIFT, 0, 0);
    plWindowScriptKey(main, PL_KEY_LEFT, 0, 1);
    plWindowScriptKey(main, PL_KEY_LEFT, 0, 0);
    PumpPending();
    EXPECT_EQ(shiftAtKey, "203- 203S 203S 203- ");
    ycInputPollKeyboard();
    EXPECT_FALSE(ycInputKeyDown(42));
}

// A letter pressed with Ctrl or Alt held (Ctrl+A to select, Alt+S for the statistics) is a command:
// it types nothing into a field, and the key types again once the chord's key is let go.
TEST_F(InputTest, KeysPressedWithCtrlOrAltHeldTypeNothing)
{
    static std::string typed;
    typed.clear();
    // What the GUI's focused widget is handed by the window procedure's key path, at the moment
    // it is handed over.
    ycGUISetFocus(world.probe, GUI_FOCUS_KEY);
    world.onKey = [](uint32_t scan, uint32_t mods) { typed.push_back((char)ycScanCodeToAscii(scan, mods)); };
    for (plKey_t chord : {PL_KEY_CONTROL, PL_KEY_ALT}) {
        unsigned mods = chord == PL_KEY_CONTROL ? PL_MOD_CTRL : PL_MOD_ALT;
        plWindowScriptKey(main, chord, 0, 1);
        plWindowScriptKey(main, (plKey_t)'A', mods, 1);
        plWindowScriptKey(main, (plKey_t)'A', mods, 0);
        plWindowScriptKey(main, chord, 0, 0);
        plWindowScriptKey(main, (plKey_t)'B', 0, 1);
        plWindowScriptKey(main, (plKey_t)'B', 0, 0);
    }
    PumpPending();
    ycInputPollKeyboard();
    // Each round: the letter types nothing (Ctrl and Alt are no keys of the fields'), then "b".
    EXPECT_EQ(typed, std::string("\0b\0b", 4));
}

// A chord typed while a text field has the key focus is the field's (Ctrl+A selects its text): it
// never reaches the view, where G switches gravity. Without a focused field the view still gets
// the key, and a plain G typed into a field is the field's text as before.
TEST_F(InputTest, AChordTypedIntoATextFieldNeverReachesTheView)
{
    ycGUIWidget_t *field = ycEditTextCreate(nullptr, "field", "", 200, 1, 64, 0, nullptr);
    ASSERT_NE(field, nullptr);
    ycGUIWidgetShow(field, 1);
    auto type = [&](plKey_t chord, plKey_t key) {
        unsigned mods = chord == PL_KEY_CONTROL ? PL_MOD_CTRL : chord == PL_KEY_ALT ? PL_MOD_ALT : 0;
        if (chord)
            plWindowScriptKey(main, chord, 0, 1);
        plWindowScriptKey(main, key, mods, 1);
        plWindowScriptKey(main, key, mods, 0);
        if (chord)
            plWindowScriptKey(main, chord, 0, 0);
        PumpPending();
        ycInputPollKeyboard();
    };
    auto text = [&] {
        const char *t = ycEditTextGetText(field);
        return std::string(t ? t : "");
    };
    Activate(1);
    int gravity = ycTerrainGetGravity();
    ycGUISetFocus(field, GUI_FOCUS_KEY);
    type(PL_KEY_CONTROL, (plKey_t)'G');
    type(PL_KEY_ALT, (plKey_t)'G');
    EXPECT_EQ(ycTerrainGetGravity(), gravity);
    type(PL_KEY_NONE, (plKey_t)'G');
    EXPECT_EQ(text(), "g");
    EXPECT_EQ(ycTerrainGetGravity(), gravity);
    // Ctrl+A selects the field's text: what is typed next replaces it.
    type(PL_KEY_CONTROL, (plKey_t)'A');
    type(PL_KEY_NONE, (plKey_t)'B');
    EXPECT_EQ(text(), "b");
    ycGUISetFocus(nullptr, GUI_FOCUS_KEY);
    type(PL_KEY_CONTROL, (plKey_t)'G');
    EXPECT_EQ(ycTerrainGetGravity(), !gravity);
    type(PL_KEY_NONE, (plKey_t)'G');
    EXPECT_EQ(ycTerrainGetGravity(), gravity);
    EXPECT_EQ(text(), "b");
    ycGUIWidgetDestroy(field);
}

TEST_F(InputTest, OnlyListedKeysPressAndEveryLayoutGivesTheSameCode)
{
    // Virtual keys on a US keyboard.
    struct VCase {
        int key, scan;
    } vcases[] = {
        {'A', 30},           {'Z', 44},           {'0', 11},           {PL_KEY_PAD0 + 7, 71},
        {PL_KEY_PADDIVIDE, 181}, {PL_KEY_UP, 200}, {PL_KEY_SHIFT, 42},  {PL_KEY_GRAVE, 41},
        {PL_KEY_F1, -1},     {PL_KEY_CONTROL, -1}, {PL_KEY_ALT, -1},    {PL_KEY_PADDECIMAL, -1},
        {PL_KEY_CAPSLOCK, -1}, {0, -1},           {254, -1},
    };
    for (const VCase &c : vcases)
        EXPECT_EQ(ycVirtualKeyToScanCode(c.key), c.scan) << c.key;
    // The same keys as a US and a German keymap name them: one X key code, one scan code.
    struct KCase {
        unsigned code;
        plKey_t us, de;
        int scan;
    } kcases[] = {
        {29, (plKey_t)'Y', (plKey_t)'Z', 21},   {52, (plKey_t)'Z', (plKey_t)'Y', 44},
        {47, PL_KEY_SEMICOLON, PL_KEY_NONE, 39}, {20, PL_KEY_MINUS, PL_KEY_NONE, 12},
        {34, PL_KEY_LBRACKET, PL_KEY_NONE, 26},  {35, PL_KEY_RBRACKET, PL_KEY_EQUALS, 27},
        {49, PL_KEY_GRAVE, PL_KEY_NONE, 41},     {61, PL_KEY_SLASH, PL_KEY_MINUS, 53},
        {12, (plKey_t)'3', (plKey_t)'3', 4},     {62, PL_KEY_SHIFT, PL_KEY_SHIFT, 42},
        {104, PL_KEY_PADENTER, PL_KEY_PADENTER, 28}, {111, PL_KEY_UP, PL_KEY_UP, 200},
        {67, PL_KEY_F1, PL_KEY_F1, -1},          {37, PL_KEY_CONTROL, PL_KEY_CONTROL, -1},
        {91, PL_KEY_PADDECIMAL, PL_KEY_PADDECIMAL, -1},
    };
    for (const KCase &c : kcases) {
        EXPECT_EQ(ycKeyToScan(c.us, c.code), c.scan) << c.code;
        EXPECT_EQ(ycKeyToScan(c.de, c.code), c.scan) << c.code;
    }
    // Every listed key: its code alone decides, whatever the layout calls the key.
    int listed = 0;
    for (int vk = 1; vk <= 253; ++vk) {
        int scan = ycVirtualKeyToScanCode(vk);
        if (scan < 0)
            continue;
        ++listed;
        unsigned code = plInputKeyCodeFromScan(scan);
        EXPECT_EQ(ycKeyToScan((plKey_t)vk, code), scan) << vk;
        EXPECT_EQ(ycKeyToScan(PL_KEY_NONE, code), scan) << vk;
    }
    // Letters and digits, pad digits, pad operators, punctuation, the named keys, the pad's Enter.
    EXPECT_EQ(listed, 36 + 10 + 4 + 11 + 16 + 1);
}

TEST_F(InputTest, KeysAreKeptWhileFocusedAndForgottenWhenTheFocusLeaves)
{
    Key((plKey_t)'A', 1);   // inactive: not seen
    EXPECT_FALSE(ycInputKeyDown(30));
    Activate(1);
    Key((plKey_t)'A', 1);
    Key(PL_KEY_UP, 1);
    EXPECT_TRUE(ycInputKeyDown(30));
    EXPECT_TRUE(ycInputKeyDown(200 + 256));   // modulo 256
    Key(PL_KEY_UP, 0);
    EXPECT_FALSE(ycInputKeyDown(200));
    Activate(0);
    EXPECT_FALSE(ycInputKeyDown(30));
    Activate(1);
    ycInputPollKeyboard();
    EXPECT_FALSE(ycInputKeyDown(30));   // the release was missed, the key is not held
}

// What the polls report reaches the real terrain view, the wall across the view: its hover ("T over",
// "T off") and its clicks ("T click b x y").
TEST_F(InputTest, MousePollReportsMovesAndPressesAndThePointerOutsideOnce)
{
    // Inactive: the pointer is outside, reported once however often it is polled.
    Activate(0);
    world.reset();
    ycPickTerrainHover(320, 240);
    world.look();
    ycInputPollMouse();
    world.look();
    ycPickTerrainHover(320, 240);   // a hover begun meanwhile stays
    ycInputPollMouse();
    EXPECT_EQ(world.take(), (Calls{"T over", "T off", "T over"}));
    world.reset();
    Activate(1);
    plWindowScriptMouse(main, PL_MSG_MOUSEMOVE, 0, 100, 50);
    plWindowScriptMouse(main, PL_MSG_MOUSEMOVE, 0, 110, 45);
    plWindowScriptMouse(main, PL_MSG_BUTTONDOWN, PL_BUTTON_LEFT, 110, 45);
    PumpPending();
    ycInputPollMouse();
    ycMouseState_t m;
    ASSERT_EQ(ycInputGetMouseState(&m), 0);
    EXPECT_EQ(m.dx, 10);
    EXPECT_EQ(m.dy, -5);
    EXPECT_EQ(m.left, 128);
    EXPECT_EQ(world.take(), (Calls{"T over"}));
    plWindowScriptMouse(main, PL_MSG_BUTTONUP, PL_BUTTON_LEFT, 700, 45);   // let go outside
    PumpPending();
    ycInputPollMouse();
    // Outside: the hover ends and the release clicks nothing, but it ends the view's press.
    EXPECT_EQ(world.take(), (Calls{"T off"}));
    EXPECT_FALSE(world.viewHoldsAPress(clock));
    EXPECT_EQ(ycInputGetMouseState(nullptr), 1);
}

// The devices are read once a frame: a click made and let go, and the pointer moved on, all between
// two reads, is handled where it was made (press, then release with the next read), never as a drag
// from the press to where the pointer went; a held press drags from where it was made.
TEST_F(InputTest, APressIsHandledWhereItWasMadeNotWhereThePointerWentSince)
{
    Activate(1);
    plWindowScriptMouse(main, PL_MSG_MOUSEMOVE, 0, 100, 50);
    plWindowScriptMouse(main, PL_MSG_BUTTONDOWN, PL_BUTTON_LEFT, 100, 50);
    plWindowScriptMouse(main, PL_MSG_BUTTONUP, PL_BUTTON_LEFT, 102, 51);
    plWindowScriptMouse(main, PL_MSG_MOUSEMOVE, 0, 300, 200);
    PumpPending();
    ycInputPollMouse();
    EXPECT_EQ(world.take(), (Calls{"T over"}));
    ycInputPollMouse();
    // The click (which ends the hover) at the release, then the hover again where the pointer is.
    EXPECT_EQ(world.take(), (Calls{"T click 1 102 51"}));
    EXPECT_EQ(ycPickHovered(), world.wall);

    // Held while the pointer moves on: pressed where it was made, then dragged to where it is; the
    // release is no click.
    plWindowScriptMouse(main, PL_MSG_BUTTONDOWN, PL_BUTTON_RIGHT, 300, 200);
    plWindowScriptMouse(main, PL_MSG_MOUSEMOVE, 0, 320, 210);
    PumpPending();
    ycInputPollMouse();
    EXPECT_TRUE(world.take().empty());
    EXPECT_TRUE(world.viewHoldsAPress(clock));
    plWindowScriptMouse(main, PL_MSG_BUTTONUP, PL_BUTTON_RIGHT, 320, 210);
    PumpPending();
    ycInputPollMouse();
    ExpectNoClick(world.take());
}

// A click in another of the program's windows (the About box over the view) is that window's: the
// view is not pressed, even where the pointer lies over it, and the view's next press counts again.
TEST_F(InputTest, AClickInAnotherWindowOverTheViewIsNotTheViews)
{
    plWindow_t about = plWindowCreate("about", 200, 100, ycMainWndProc);
    ASSERT_NE(about, 0u);
    Activate(1);
    plWindowScriptMouse(main, PL_MSG_MOUSEMOVE, 0, 100, 50);
    plWindowScriptMouse(about, PL_MSG_BUTTONDOWN, PL_BUTTON_LEFT, 20, 30);
    PumpPending();
    ycInputPollMouse();
    plWindowScriptMouse(about, PL_MSG_BUTTONUP, PL_BUTTON_LEFT, 20, 30);
    PumpPending();
    ycInputPollMouse();
    ExpectNoClick(world.take());
    plWindowScriptMouse(main, PL_MSG_BUTTONDOWN, PL_BUTTON_LEFT, 100, 50);
    PumpPending();
    ycInputPollMouse();
    plWindowScriptMouse(main, PL_MSG_BUTTONUP, PL_BUTTON_LEFT, 100, 50);
    PumpPending();
    ycInputPollMouse();
    EXPECT_EQ(world.take(), (Calls{"T click 1 100 50", "T off"}));   // the click ends the hover
    plWindowDestroy(about);
}

// A key typed after a button is let go but before the next poll: the release is handed on first,
// once; a button still held, or pressed again since the poll, waits for the poll.
TEST_F(InputTest, ALetGoButtonIsReleasedBeforeAKeyOnce)
{
    Activate(1);
    plWindowScriptMouse(main, PL_MSG_MOUSEMOVE, 0, 100, 50);
    plWindowScriptMouse(main, PL_MSG_BUTTONDOWN, PL_BUTTON_LEFT, 100, 50);
    PumpPending();
    ycInputPollMouse();
    ycInputSettleButtons();   // still held
    EXPECT_EQ(world.take(), (Calls{"T over"}));
    plWindowScriptMouse(main, PL_MSG_BUTTONUP, PL_BUTTON_LEFT, 100, 50);
    PumpPending();
    ycInputSettleButtons();
    ycInputSettleButtons();
    EXPECT_EQ(world.take(), (Calls{"T click 1 100 50", "T off"}));
    ycInputPollMouse();
    EXPECT_EQ(world.take(), (Calls{"T over"}));
    // Pressed, polled, let go and pressed again before the next poll: nothing to settle.
    plWindowScriptMouse(main, PL_MSG_BUTTONDOWN, PL_BUTTON_LEFT, 100, 50);
    PumpPending();
    ycInputPollMouse();
    plWindowScriptMouse(main, PL_MSG_BUTTONUP, PL_BUTTON_LEFT, 100, 50);
    plWindowScriptMouse(main, PL_MSG_BUTTONDOWN, PL_BUTTON_LEFT, 100, 50);
    PumpPending();
    world.take();
    ycInputSettleButtons();
    EXPECT_TRUE(world.take().empty());
    EXPECT_TRUE(world.viewHoldsAPress(clock));
}

// A click made and let go after the last poll, then a key before the next one: the click is handed
// on before the key, once; the next poll finds nothing more of it.
TEST_F(InputTest, AClickNotYetPolledIsHandedOnBeforeAKeyOnce)
{
    Activate(1);
    plWindowScriptMouse(main, PL_MSG_MOUSEMOVE, 0, 100, 50);
    PumpPending();
    ycInputPollMouse();
    world.take();
    plWindowScriptMouse(main, PL_MSG_BUTTONDOWN, PL_BUTTON_LEFT, 100, 50);
    plWindowScriptMouse(main, PL_MSG_BUTTONUP, PL_BUTTON_LEFT, 100, 50);
    PumpPending();
    ycInputSettleButtons();
    Calls calls = world.take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "T click 1 100 50"), 1) << ::testing::PrintToString(calls);
    EXPECT_FALSE(world.viewHoldsAPress(clock));
    ycInputSettleButtons();
    ycInputPollMouse();
    ExpectNoClick(world.take());
    // Pressed and still held: handed on as a press, and its release waits for the button.
    plWindowScriptMouse(main, PL_MSG_BUTTONDOWN, PL_BUTTON_LEFT, 100, 50);
    PumpPending();
    ycInputSettleButtons();
    ExpectNoClick(world.take());
    plWindowScriptMouse(main, PL_MSG_BUTTONUP, PL_BUTTON_LEFT, 100, 50);
    PumpPending();
    ycInputSettleButtons();
    EXPECT_EQ(world.take(), (Calls{"T click 1 100 50", "T off"}));
}

TEST_F(InputTest, ClipboardKeepsNewlinesAndPrintablesAndPutsCRLF)
{
    char buf[16];
    EXPECT_EQ(ycClipboardGetText(buf, sizeof buf), 1);   // no text
    EXPECT_EQ(ycClipboardTextLength(), 0);
    ASSERT_EQ(plClipboardPut("a\r\nb"), 1);
    EXPECT_EQ(ycClipboardTextLength(), 3);
    ASSERT_EQ(ycClipboardGetText(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "a\nb");

    ASSERT_EQ(ycClipboardPutText("a\nb\n"), 0);
    std::string raw;
    ASSERT_EQ(plClipboardGet(&raw), 1);
    EXPECT_EQ(raw, "a\r\nb\r\n");

    struct Case {
        const char *text;
        int size;
        int result;
        const char *kept;
    } cases[] = {
        {"abc", 3, 1, ""},   {"abc", 4, 0, "abc"},         {"\r\t\x7f", 16, 1, ""},
        {"x\x01y\xe9z~", 16, 0, "xyz~"},                   {"abc", 0, 1, ""},
    };
    for (const Case &c : cases) {
        plClipboardPut(c.text);
        buf[0] = 0;
        EXPECT_EQ(ycClipboardGetText(buf, c.size), c.result) << c.text;
        if (c.result == 0) {
            EXPECT_STREQ(buf, c.kept);
        }
    }
    EXPECT_EQ(ycClipboardGetText(nullptr, 8), 1);
    size_t size = 0;
    char *crlf = ycTextToCRLF("\n\n", &size);
    EXPECT_STREQ(crlf, "\r\n\r\n");
    EXPECT_EQ(size, 5u);
    free(crlf);
    EXPECT_EQ(ycTextToCRLF(nullptr, &size), nullptr);
}

std::vector<std::string> g_results;

void Keep(char *result)
{
    g_results.push_back(result ? result : "(null)");
}

void KeepAndFree(char *result)
{
    Keep(result);
    free(result);
}

TEST_F(InputTest, FileDialogsOneAtATimeAnsweredThroughThePoll)
{
    g_results.clear();
    EXPECT_EQ(ycOpenFileDialogAsync(nullptr, 0), 0);
    char name[256] = "notes.txt";
    EXPECT_EQ(ycSaveFileDialogAsync(Keep, nullptr), 0);
    EXPECT_EQ(ycPollFileDialog(), 0);   // nothing open

    ASSERT_EQ(ycOpenFileDialogAsync(KeepAndFree, 1), 1);
    EXPECT_TRUE(ycUserData.window.flags & YC_WINDOW_FILEDIALOG);
    EXPECT_EQ(plChooserLastRequest()->filters,
              "JPEG Files (*.jpe, *.jpg)|*.jpe;*.jpg|GIF Files (*.gif)|*.gif|BMP Files (*.bmp)|*.bmp|"
              "Targa Files (*.tga)|*.tga");
    EXPECT_EQ(ycSaveFileDialogAsync(Keep, name), 0);   // an open dialog runs
    EXPECT_EQ(ycPollFileDialog(), 0);
    plChooserAnswer("/srv/pics/a.gif");
    EXPECT_TRUE(g_results.empty());
    EXPECT_EQ(ycPollFileDialog(), 1);
    EXPECT_EQ(g_results, (std::vector<std::string>{"/srv/pics/a.gif"}));
    EXPECT_STREQ(ycFileDialogFolder, "/srv/pics");   // the next open starts there
    ycUserData.window.flags &= ~YC_WINDOW_FILEDIALOG;   // as the frame update does

    ASSERT_EQ(ycOpenFileDialogAsync(KeepAndFree, 0), 1);
    EXPECT_EQ(plChooserLastRequest()->filters, "All Files (*.*)|*.*");
    EXPECT_EQ(plChooserLastRequest()->folder, "/srv/pics");
    plChooserAnswer(nullptr);
    EXPECT_EQ(ycPollFileDialog(), 1);
    ycUserData.window.flags &= ~YC_WINDOW_FILEDIALOG;

    ASSERT_EQ(ycSaveFileDialogAsync(Keep, name), 1);
    EXPECT_EQ(plChooserLastRequest()->save, 1);
    EXPECT_EQ(plChooserLastRequest()->name, "notes.txt");
    plChooserAnswer("/home/u/out.txt");
    EXPECT_EQ(ycPollFileDialog(), 1);
    EXPECT_STREQ(name, "/home/u/out.txt");
    ycUserData.window.flags &= ~YC_WINDOW_FILEDIALOG;

    ASSERT_EQ(ycSaveFileDialogAsync(Keep, name), 1);
    plChooserAnswer(nullptr);
    EXPECT_EQ(ycPollFileDialog(), 1);
    EXPECT_STREQ(name, "");
    ycUserData.window.flags &= ~YC_WINDOW_FILEDIALOG;

    // A proposed path opens the chooser in its folder with the bare name filled in.
    snprintf(name, sizeof name, "%s", "/home/u/Downloads/photo.jpg");
    ASSERT_EQ(ycSaveFileDialogAsync(Keep, name), 1);
    EXPECT_EQ(plChooserLastRequest()->folder, "/home/u/Downloads");
    EXPECT_EQ(plChooserLastRequest()->name, "photo.jpg");
    plChooserAnswer("/home/u/Downloads/photo.jpg");
    EXPECT_EQ(ycPollFileDialog(), 1);
    EXPECT_EQ(g_results, (std::vector<std::string>{"/srv/pics/a.gif", "(null)", "/home/u/out.txt", "",
                                                   "/home/u/Downloads/photo.jpg"}));
}

}   // namespace

namespace {

// Full screen: the pointer is reported while the full-screen window is the active one (the main
// window then never is, which would leave the GUI without a pointer).
TEST(InputFullScreenTest, ThePointerIsReportedWhileTheFullScreenWindowIsActive)
{
    ClientLog log;
    ASSERT_EQ(plWindowInit(PL_WINDOW_DOUBLE), 1);
    plSoundSetBackend(PL_SOUND_BACKEND_RECORDER);
    ASSERT_EQ(ygEngineInitialize(), 0);
    ASSERT_EQ(ycPlatformSetupContext(), 0);
    ASSERT_EQ(ycPlatformFullScreen(), 0);
    plWindow_t full = ycPlatformGetFullScreenWindow();
    ASSERT_NE(full, 0u);
    plWindowScriptActivate(full, 1);
    plWindowScriptMouse(full, PL_MSG_MOUSEMOVE, 0, 700, 500);
    PumpPending();
    ycMouseState_t m;
    ASSERT_EQ(ycInputGetMouseState(&m), 0);
    EXPECT_EQ(m.x, 700);
    EXPECT_EQ(m.y, 500);
    plWindowScriptActivate(full, 0);
    PumpPending();
    ASSERT_EQ(ycInputGetMouseState(&m), 0);
    EXPECT_EQ(m.x, -1);
    EXPECT_EQ(m.y, -1);

    ycInputDestroy();
    ygEngineShutdown();
    ycPlatformDestroy();
    ycEventDestroy();
    plWindowShutdown();
    plSoundSetBackend(PL_SOUND_BACKEND_DEVICE);
}

}   // namespace
