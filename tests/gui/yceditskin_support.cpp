// The generated skin of the edit fields and dialogs and the typing shell slots.
#include "tests/gui/yceditskin.h"

#include <cstring>
#include <string>
#include <vector>

#include "gui/ycguiimage.h"
#include "gui/ycguishell.h"
#include "tests/fixtures/yguiatlasgen.h"

// Supplies the test pictures and the key translation. s_Char maps a scan code to its character,
// guiScanOf searches it backwards, and the installed shell calls it too, so a character typed
// through guiScanOf comes back as itself. guiLoadEditSkin lays coloured rectangles out in rows and
// makes both the atlas and its list from that one vector. In the table, zeros fill the codes
// without a letter, so that 'a' stands at 30 - 16 = 14 and 'z' at 44 - 16 = 28.
static const char s_keys[] = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";   // rows from scan codes 16, 30, 44

static int s_Char(uint32_t scan)
{
    if (scan == 57)
        return ' ';
    if (scan >= 2 && scan <= 10)
        return '1' + (int)scan - 2;
    // The zero key follows the 9, so it does not fit the formula above, which ends with '9' at
    // code 10.
    if (scan == 11)
        return '0';
    // The - 1 leaves out the string's own terminator, so codes 16 to 50 are looked up; a zero
    // entry falls through to 0.
    if (scan >= 16 && scan < 16 + sizeof s_keys - 1 && s_keys[scan - 16])
        return s_keys[scan - 16];
    return 0;
}

uint32_t guiScanOf(char c)
{
    // Capitals have no code of their own: 'A' gives 0 and is typed as 'a' with Shift.
    for (uint32_t s = 1; s < 128; s++)
        if (s_Char(s) == c)
            return s;
    return 0;
}

void guiInstallTypingShell()
{
    ycGUIShell_t t = *ycGUIShell();
    // Upper-case letters with Shift, nothing with Ctrl or Alt, as the program's table gives them.
    t.inputScanToChar = [](uint32_t scan, uint32_t mods) -> int {
        const int c = s_Char(scan);
        if (mods & (GUI_MOD_CTRL | GUI_MOD_ALT))
            return 0;
        return (mods & GUI_MOD_SHIFT) && c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    };
    t.clipboardTextLength = []() -> int { return (int)RecordingShell::clipboard.size(); };
    ycGUISetShell(&t);
}

void guiLoadEditSkin(const ScratchDir &dir)
{
    std::vector<ygaPiece_t> pieces;
    int x = 0, y = 0, rowH = 0;
    auto add = [&](const std::string &name, int w, int h, uint32_t argb) {
        // A piece that would pass 254 starts a new row, 2 below the tallest piece of the last one:
        // a height of 16 gives a step of 18.
        if (x + w > 254) {
            x = 0;
            y += rowH + 2;
            rowH = 0;
        }
        pieces.push_back({name, x, y, w, h, argb, 0});
        x += w + 2;
        rowH = h > rowH ? h : rowH;
    };
    // A nine-piece group with borders (l, t, r, b), middle 4 x 4.
    auto group = [&](const std::string &prefix, int l, int t, int r, int b, uint32_t edge, uint32_t middle,
                     uint32_t top) {
        const char *names[9] = {"topleft", "top", "topright", "left", "middle", "right", "botleft", "bottom", "botright"};
        const int ws[3] = {l, 4, r}, hs[3] = {t, 4, b};
        // i % 3 is the column and i / 3 the row, so i = 1 of dlog_ is 4 x 16 in the title colour.
        for (int i = 0; i < 9; i++)
            add(prefix + names[i], ws[i % 3], hs[i / 3], i == 4 ? middle : i < 3 ? top : edge);
    };
    group("text_", 2, 3, 2, 3, SKIN_TEXT_EDGE, SKIN_TEXT_MIDDLE, SKIN_TEXT_EDGE);
    group("text_dis_", 2, 3, 2, 3, 0xFF909090u, 0xFFE0E0E0u, 0xFF909090u);
    group("dlog_", 4, 16, 4, 4, 0xFF404040u, SKIN_DLOG_MIDDLE, SKIN_DLOG_TITLE);
    group("minidlog_", 3, 3, 3, 3, 0xFF404040u, SKIN_DLOG_MIDDLE, 0xFF404040u);
    group("button_", 3, 3, 3, 3, 0xFF606060u, SKIN_BUTTON, 0xFF606060u);
    group("button_down_", 3, 3, 3, 3, 0xFF303030u, 0xFF808080u, 0xFF303030u);
    group("okbutton_", 3, 3, 3, 3, 0xFF305070u, SKIN_OKBUTTON, 0xFF305070u);
    group("okbutton_down_", 3, 3, 3, 3, 0xFF203040u, 0xFF6080A0u, 0xFF203040u);
    for (const char *p : {"combobtn", "combobtn_down", "combobtn_over", "combobtn_dis"})
        add(p, 12, 12, 0xFF4060C0u);
    for (const char *p : {"infobtn", "infobtn_over", "infobtn_down", "infobtn_dis"})
        add(p, 14, 14, 0xFF40A040u);
    for (const char *p : {"infobtn_chk", "infobtn_chk_over", "infobtn_chk_down", "infobtn_chk_dis"})
        add(p, 14, 14, 0xFF206020u);
    for (const char *p : {"closebtn", "closebtn_down", "closebtn_over", "closebtn_dis"})
        add(p, 12, 12, 0xFFC04040u);
    dir.write("updates/editskin.yif", ygaAtlas(256, 256, pieces));
    dir.write("editskin.lst", ygaList(pieces));
    // Both files must be written before the list is built from them.
    ycGUIImageBuildList("editskin.bmp", "editskin.lst");
}
