// Input and platform services on GTK under a real X server: keys typed through the server reach
// the key state by their key codes, clipboard text makes a round trip through the desktop
// clipboard, and a real file chooser answered as its buttons would hands its answer over through
// the poll only.
#include "client/shell/ycinput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "client/shell/ycevent.h"
#include "client/shell/ycwindow.h"
#include "client/shell/yckeys.h"
#include "client/shell/ycclipboard.h"
#include "client/shell/ycfiledlg.h"
#include "client/view/ycuser.h"
#include "platform/input/plinput.h"
#include "platform/window/plchooser.h"
#include "platform/window/plclipboard.h"
#include "platform/window/plwindow.h"
#include "tests/client/yclient_support.h"
#include "tests/support/ywindowpump.h"

namespace {

// The modifiers of the last key press with the 3 key's code, as the main window procedure got it.
int g_modsOf3 = -1;
intptr_t recordingProc(plWindow_t window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == PL_MSG_KEYDOWN && plInputScanFromKeyCode(PL_KEYCODE(lParam)) == 4)
        g_modsOf3 = (int)PL_KEYMODS(lParam);
    return ycMainWndProc(window, message, wParam, lParam);
}

class InputGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(plWindowInit(PL_WINDOW_GTK), 1);
        ycEventReset();
        main = plWindowCreate("Yaro input", 320, 240, recordingProc);
        ASSERT_NE(main, 0u);
        ycPlatformSetMainWindow(main);
        ASSERT_EQ(ycInputCreate(), 0);
    }
    void TearDown() override
    {
        ycInputDestroy();
        ycEventReset();
        ycPlatformDestroy();
        plWindowShutdown();
    }
    plWindow_t main = 0;
    ClientLog log;
};

TEST_F(InputGuiTest, KeysThroughTheXServerGiveScanCodesAndUSCharacters)
{
    plWindowShow(main, PL_SHOW_NORMAL);
    // Other tests' windows on the same X server may take the focus between the raise and the keys;
    // the window then drops its key state as it should. Such a press is made again, a few times.
    bool down = false;
    g_modsOf3 = -1;
    for (int attempt = 0; attempt < 5 && !down; attempt++) {
        plWindowRaise(main);
        ASSERT_TRUE(PumpUntil([] { return ycMainActive != 0; }));
        plWindowScriptKey(main, PL_KEY_SHIFT, 0, 1);
        plWindowScriptKey(main, (plKey_t)'3', PL_MOD_SHIFT, 1);
        down = PumpUntil([] {
            ycInputPollKeyboard();
            return ycInputKeyDown(42) && ycInputKeyDown(4);
        });
        if (!down) {
            plWindowScriptKey(main, (plKey_t)'3', PL_MOD_SHIFT, 0);
            plWindowScriptKey(main, PL_KEY_SHIFT, 0, 0);
        }
    }
    ASSERT_TRUE(down) << "shift and 3 never both down after five presses";
    // The key's event carried Shift to the window procedure: scan code 4, the 3 key, types "#".
    ASSERT_EQ(g_modsOf3 & PL_MOD_SHIFT, (int)PL_MOD_SHIFT) << g_modsOf3;
    EXPECT_EQ(ycScanCodeToAscii(4, (uint32_t)g_modsOf3), '#');
    plWindowScriptKey(main, (plKey_t)'3', PL_MOD_SHIFT, 0);
    plWindowScriptKey(main, PL_KEY_SHIFT, 0, 0);
    ASSERT_TRUE(PumpUntil([] {
        ycInputPollKeyboard();
        return !ycInputKeyDown(42) && !ycInputKeyDown(4);
    }));
    // Pressed again without Shift: its event says so.
    plWindowScriptKey(main, (plKey_t)'3', 0, 1);
    plWindowScriptKey(main, (plKey_t)'3', 0, 0);
    ASSERT_TRUE(PumpUntil([] { return (g_modsOf3 & PL_MOD_SHIFT) == 0; }));
    EXPECT_EQ(ycScanCodeToAscii(4, (uint32_t)g_modsOf3), '3');
}

TEST_F(InputGuiTest, ClipboardTextMakesARoundTripThroughTheDesktop)
{
    // The toolkit settles line ends for its own text targets; a paste drops the CR in any case.
    ASSERT_EQ(ycClipboardPutText("a\nb"), 0);
    char buf[8];
    ASSERT_EQ(ycClipboardGetText(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "a\nb");
    ASSERT_EQ(plClipboardPut("x\r\ny"), 1);
    ASSERT_EQ(ycClipboardGetText(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "x\ny");
    std::string raw;
    // Single-byte text crosses the toolkit as UTF-8 and comes back as it was.
    ASSERT_EQ(plClipboardPut("caf\xe9"), 1);
    ASSERT_EQ(plClipboardGet(&raw), 1);
    EXPECT_EQ(raw, "caf\xe9");
    EXPECT_EQ(ycClipboardTextLength(), 3);
}

std::string g_answer;
int g_answers;

TEST_F(InputGuiTest, ARealChooserIsAnsweredAndHandedOverByThePoll)
{
    log.dir.write("pic.gif", "GIF89a");
    std::string path = log.dir.file("pic.gif");
    g_answers = 0;
    ASSERT_EQ(ycOpenFileDialogAsync(
                  [](char *r) {
                      g_answer = r ? r : "(null)";
                      free(r);
                      ++g_answers;
                  },
                  0),
              1);
    EXPECT_TRUE(ycUserWindow()->flags & YC_WINDOW_FILEDIALOG);
    ASSERT_TRUE(PumpUntil([] { return plChooserIsShown() != 0; }));
    EXPECT_EQ(ycOpenFileDialogAsync([](char *) {}, 1), 0);   // one at a time
    ASSERT_EQ(plChooserAnswer(path.c_str()), 1);
    EXPECT_EQ(g_answers, 0);
    ASSERT_TRUE(PumpUntil([] { return ycPollFileDialog() == 1; }));
    EXPECT_EQ(g_answers, 1);
    EXPECT_EQ(g_answer, path);
    EXPECT_EQ(std::string(ycFileDialogFolder), log.dir.path());
    ycUserWindow()->flags &= ~YC_WINDOW_FILEDIALOG;

    char name[256] = "out.txt";
    ASSERT_EQ(ycSaveFileDialogAsync([](char *r) { g_answer = r, ++g_answers; }, name), 1);
    ASSERT_TRUE(PumpUntil([] { return plChooserIsShown() != 0; }));
    ASSERT_EQ(plChooserAnswer(nullptr), 1);
    ASSERT_TRUE(PumpUntil([] { return ycPollFileDialog() == 1; }));
    EXPECT_EQ(g_answers, 2);
    EXPECT_STREQ(name, "");
    ycUserWindow()->flags &= ~YC_WINDOW_FILEDIALOG;
}

}   // namespace
