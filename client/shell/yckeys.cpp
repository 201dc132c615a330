// Key tables: scan codes of the keys the GUI and the terrain view get, and the characters they
// type with the modifiers of their key messages.
#include "client/shell/yckeys.h"

#include "gui/ycguiwidget.h"
#include "platform/input/plinput.h"

// The GUI's key messages carry the window layer's modifier bits as they are.
static_assert(GUI_MOD_SHIFT == PL_MOD_SHIFT && GUI_MOD_CTRL == PL_MOD_CTRL && GUI_MOD_ALT == PL_MOD_ALT,
              "one set of modifier bits");

// The keys that reach the GUI and the terrain view, by scan code.
static bool s_Listed(int scan)
{
    static const uint8_t s_listed[] = {
        1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
        22, 23, 24, 25, 26, 27, 28, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
        44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 55, 57, 71, 72, 73, 74, 75, 76, 77, 78, 79,
        80, 81, 82, 181, 199, 200, 201, 203, 205, 207, 208, 209, 210, 211};
    for (uint8_t s : s_listed)
        if (s == scan)
            return true;
    return false;
}

int ycVirtualKeyToScanCode(int virtualKey)
{
    if (virtualKey < 1 || virtualKey > 253)
        return -1;
    int scan = plInputScanFromKey((plKey_t)virtualKey);
    return s_Listed(scan) ? scan : -1;
}

int ycKeyToScan(plKey_t key, unsigned hardwareCode)
{
    int scan = plInputScanFromKeyCode(hardwareCode);
    if (scan == 0)
        return ycVirtualKeyToScanCode((int)key);
    // As the virtual keys name them: one Shift, one Enter.
    if (scan == 54)
        scan = 42;
    else if (scan == 156)
        scan = 28;
    return s_Listed(scan) ? scan : -1;
}

int ycScanCodeToAscii(uint32_t scanCode, uint32_t mods)
{
    // Scan codes 0 to 57 on a US keyboard, unshifted and shifted; 0 for none.
    static const char s_plain[] = "\0\0" "1234567890-=\b\0qwertyuiop[]\r\0asdfghjkl;'\0\0\\zxcvbnm,./\0*\0 ";
    static const char s_shift[] = "\0\0" "!@#$%^&*()_+\b\0QWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?\0*\0 ";
    static_assert(sizeof s_plain == 59 && sizeof s_shift == 59, "one entry per scan code 0..57");
    if (scanCode < 2 || scanCode > 181 || (mods & (PL_MOD_CTRL | PL_MOD_ALT)))
        return 0;
    bool shift = (mods & PL_MOD_SHIFT) != 0;
    if (scanCode <= 57)
        return (unsigned char)(shift ? s_shift : s_plain)[scanCode];
    switch (scanCode) {
    case 74: return '-';
    case 78: return '+';
    case 156: return 13;
    case 181: return '/';
    default: return 0;
    }
}
