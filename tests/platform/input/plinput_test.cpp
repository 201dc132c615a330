// The input devices over the window double: key codes to scan codes and back, the US keyboard the
// double types on, acquisition, and the mouse's relative motion, wheel and buttons.
#include "platform/input/plinput.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/kernel/plclock.h"
#include "platform/window/plwindow.h"
#include "tests/support/ywindowpump.h"

namespace {

intptr_t Proc(plWindow_t, uint32_t, uintptr_t, intptr_t)
{
    return 0;
}

class InputDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(plWindowInit(PL_WINDOW_DOUBLE), 1);
        win = plWindowCreate("w", 320, 240, Proc);
        ASSERT_NE(win, 0u);
    }
    void TearDown() override
    {
        plInputAttach(0);
        plWindowShutdown();
    }
    plWindow_t win = 0;
};

TEST_F(InputDeviceTest, KeyCodesAndScanCodesMapBothWays)
{
    const struct {
        unsigned code;
        int scan;
    } known[] = {{9, 1},     {38, 30},   {50, 42},   {62, 54},  {104, 156}, {105, 157},
                 {106, 181}, {111, 200}, {119, 211}, {95, 87},  {8, 0},     {0, 0},
                 {92, 0},    {300, 0}};
    for (const auto &k : known)
        EXPECT_EQ(plInputScanFromKeyCode(k.code), k.scan) << k.code;
    for (int scan = 1; scan < 256; ++scan) {
        unsigned code = plInputKeyCodeFromScan(scan);
        if (code) {
            EXPECT_EQ(plInputScanFromKeyCode(code), scan) << scan;
        }
    }
}

TEST_F(InputDeviceTest, TheDoubleTypesOnAUSKeyboardAndOnlyAcquiredKeysCount)
{
    plInputAttach(win);
    plWindowScriptKey(win, (plKey_t)'Q', 0, 1);
    PumpPending();
    uint8_t keys[256];
    EXPECT_EQ(plInputReadKeys(keys), 0);   // not acquired
    ASSERT_EQ(plInputAcquire(1), 1);
    const plKey_t typed[] = {(plKey_t)'Q', (plKey_t)'M', PL_KEY_SEMICOLON, PL_KEY_PADDIVIDE, PL_KEY_HOME};
    for (plKey_t k : typed)
        plWindowScriptKey(win, k, 0, 1);
    PumpPending();
    ASSERT_EQ(plInputReadKeys(keys), 1);
    int down = 0;
    for (uint8_t k : keys)
        down += (k & 0x80) != 0;
    EXPECT_EQ(down, 5);
    for (plKey_t k : typed)
        EXPECT_EQ(keys[plInputScanFromKey(k)], 0x80) << k;
    plInputAcquire(0);
    plInputAcquire(1);
    ASSERT_EQ(plInputReadKeys(keys), 1);
    EXPECT_EQ(keys[16], 0);   // unacquiring forgot them
}

TEST_F(InputDeviceTest, MouseReportsMotionSinceTheLastReadWheelAndButtons)
{
    EXPECT_EQ(plInputAcquire(1), 0);   // no window yet
    plInputAttach(win);
    plInputAcquire(1);
    plWindowScriptMouse(win, PL_MSG_MOUSEMOVE, 0, 10, 10);
    plWindowScriptMouse(win, PL_MSG_MOUSEMOVE, 0, 15, 7);
    plWindowScriptMouse(win, PL_MSG_BUTTONDOWN, PL_BUTTON_RIGHT, 15, 7);
    plWindowScriptMouse(win, PL_MSG_WHEEL, (unsigned)-2, 15, 7);
    PumpPending();
    plMouseState_t m;
    ASSERT_EQ(plInputReadMouse(&m), 1);
    EXPECT_EQ(m.dx, 5);
    EXPECT_EQ(m.dy, -3);
    EXPECT_EQ(m.dz, -240);
    EXPECT_EQ(m.buttons[1], 0x80);
    EXPECT_EQ(m.buttons[0], 0);
    ASSERT_EQ(plInputReadMouse(&m), 1);
    EXPECT_EQ(m.dx, 0);
    EXPECT_EQ(m.buttons[1], 0x80);   // still held
    int cx, cy, sx, sy;
    ASSERT_EQ(plInputGetPointer(win, &cx, &cy, &sx, &sy), 1);
    EXPECT_EQ(cx, 15);
    EXPECT_EQ(cy, 7);
}

// The client reads the devices once a frame: a click or a key tap that went down and up between two
// reads reads down once, then up; a release that comes later is read as it happens.
TEST_F(InputDeviceTest, APressAndReleaseBetweenTwoReadsReadsDownOnce)
{
    plInputAttach(win);
    ASSERT_EQ(plInputAcquire(1), 1);
    plWindowScriptMouse(win, PL_MSG_BUTTONDOWN, PL_BUTTON_LEFT, 5, 5);
    plWindowScriptMouse(win, PL_MSG_BUTTONUP, PL_BUTTON_LEFT, 5, 5);
    plWindowScriptKey(win, (plKey_t)'Q', 0, 1);
    plWindowScriptKey(win, (plKey_t)'Q', 0, 0);
    PumpPending();
    plMouseState_t m;
    uint8_t keys[256];
    int q = plInputScanFromKey((plKey_t)'Q');
    ASSERT_EQ(plInputReadMouse(&m), 1);
    ASSERT_EQ(plInputReadKeys(keys), 1);
    EXPECT_EQ(m.buttons[0], 0x80);
    EXPECT_EQ(keys[q], 0x80);
    ASSERT_EQ(plInputReadMouse(&m), 1);
    ASSERT_EQ(plInputReadKeys(keys), 1);
    EXPECT_EQ(m.buttons[0], 0);
    EXPECT_EQ(keys[q], 0);

    // Held across reads, then released: up at the read after the release.
    plWindowScriptMouse(win, PL_MSG_BUTTONDOWN, PL_BUTTON_LEFT, 5, 5);
    PumpPending();
    ASSERT_EQ(plInputReadMouse(&m), 1);
    EXPECT_EQ(m.buttons[0], 0x80);
    plWindowScriptMouse(win, PL_MSG_BUTTONUP, PL_BUTTON_LEFT, 5, 5);
    PumpPending();
    ASSERT_EQ(plInputReadMouse(&m), 1);
    EXPECT_EQ(m.buttons[0], 0);

    // Losing the devices forgets a click not read yet.
    plWindowScriptMouse(win, PL_MSG_BUTTONDOWN, PL_BUTTON_RIGHT, 5, 5);
    plWindowScriptMouse(win, PL_MSG_BUTTONUP, PL_BUTTON_RIGHT, 5, 5);
    PumpPending();
    plInputAcquire(0);
    plInputAcquire(1);
    ASSERT_EQ(plInputReadMouse(&m), 1);
    EXPECT_EQ(m.buttons[1], 0);
}

// Each button's last press and release keep the window and position their events had; another
// window's event, or none since the devices were acquired, gives nothing.
TEST_F(InputDeviceTest, ButtonEventsKeepTheirOwnWindowAndPosition)
{
    plWindow_t other = plWindowCreate("other", 100, 100, Proc);
    ASSERT_NE(other, 0u);
    plInputAttach(win);
    ASSERT_EQ(plInputAcquire(1), 1);
    int x = -7, y = -7;
    EXPECT_EQ(plInputButtonEventAt(win, 0, 1, &x, &y), 0);
    plWindowScriptMouse(win, PL_MSG_BUTTONDOWN, PL_BUTTON_LEFT, 10, 20);
    plWindowScriptMouse(win, PL_MSG_MOUSEMOVE, 0, 60, 70);
    plWindowScriptMouse(win, PL_MSG_BUTTONUP, PL_BUTTON_LEFT, 30, 40);
    plWindowScriptMouse(other, PL_MSG_BUTTONDOWN, PL_BUTTON_RIGHT, 1, 2);
    PumpPending();
    ASSERT_EQ(plInputButtonEventAt(win, 0, 1, &x, &y), 1);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    ASSERT_EQ(plInputButtonEventAt(win, 0, 0, &x, &y), 1);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(plInputButtonEventAt(win, 1, 1, &x, &y), -1);   // that press was in the other window
    EXPECT_EQ(plInputButtonEventAt(other, 1, 1, &x, &y), 1);
    EXPECT_EQ(plInputButtonEventAt(win, 1, 0, &x, &y), 0);   // and no release yet
    EXPECT_EQ(plInputButtonEventAt(win, 3, 1, &x, &y), 0);
    plInputAcquire(0);
    plInputAcquire(1);
    EXPECT_EQ(plInputButtonEventAt(win, 0, 1, &x, &y), 0);
    plWindowDestroy(other);
}

// A press and its release keep when they were made, not when the pump read them: after a slow
// frame both are read together, still as far apart as the user held the button.
TEST_F(InputDeviceTest, ButtonEventsKeepWhenTheyHappened)
{
    plInputAttach(win);
    ASSERT_EQ(plInputAcquire(1), 1);
    EXPECT_EQ(plInputButtonEventTick(0, 1), 0u);
    uint32_t downFrom = plClockTickMs();
    plWindowScriptMouse(win, PL_MSG_BUTTONDOWN, PL_BUTTON_LEFT, 10, 20);
    uint32_t downTo = plClockTickMs();
    while (plClockTickMs() - downTo < 40)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    uint32_t upFrom = plClockTickMs();
    plWindowScriptMouse(win, PL_MSG_BUTTONUP, PL_BUTTON_LEFT, 10, 20);
    uint32_t upTo = plClockTickMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));   // the slow frame
    PumpPending();
    uint32_t down = plInputButtonEventTick(0, 1), up = plInputButtonEventTick(0, 0);
    EXPECT_GE(down, downFrom);
    EXPECT_LE(down, downTo);
    EXPECT_GE(up, upFrom);
    EXPECT_LE(up, upTo);
    EXPECT_EQ(plInputButtonEventTick(1, 1), 0u);   // no right press
    EXPECT_EQ(plInputButtonEventTick(3, 1), 0u);
    plInputAcquire(0);
    plInputAcquire(1);
    EXPECT_EQ(plInputButtonEventTick(0, 1), 0u);
}

TEST_F(InputDeviceTest, CursorsAreKeptPerWindow)
{
    EXPECT_EQ(plWindowGetCursor(win), PL_CURSOR_ARROW);
    EXPECT_EQ(plWindowSetCursor(win, PL_CURSOR_WAIT), 1);
    EXPECT_EQ(plWindowGetCursor(win), PL_CURSOR_WAIT);
    EXPECT_EQ(plWindowSetCursor(win + 999, PL_CURSOR_HAND), 0);
}

}   // namespace
