// Key tables: scan codes of the keys the GUI and the terrain view get, and the Shift, Ctrl and Alt
// state as the key messages have it.
#include "client/shell/yckeys.h"

#include <cstring>

#include "client/shell/ycinput.h"
#include "platform/input/plinput.h"

// The Shift keys as the key messages have them, left and right: a frame can hold a Shift press, a
// typed key and the Shift release, which the once-a-frame key state cannot tell apart.
static uint8_t s_msgShift[2];
// Ctrl and Alt, left and right, kept the same way: a key typed with one of them held is a command
// (Ctrl+A, Alt+S), never text.
static uint8_t s_msgChord[4];

void ycKeyClearHeld(void)
{
    s_msgShift[0] = s_msgShift[1] = 0;
    memset(s_msgChord, 0, sizeof s_msgChord);
}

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

static void s_NoteShift(unsigned hardwareCode, int down)
{
    int scan = plInputScanFromKeyCode(hardwareCode);
    if (scan == 42 || scan == 54)
        s_msgShift[scan == 54] = down ? 1 : 0;
    static const int s_chords[4] = {29, 157, 56, 184};
    for (int i = 0; i < 4; i++)
        if (scan == s_chords[i])
            s_msgChord[i] = down ? 1 : 0;
}

void ycKeyUp(unsigned hardwareCode)
{
    s_NoteShift(hardwareCode, 0);
}

int ycKeyToScan(plKey_t key, unsigned hardwareCode)
{
    s_NoteShift(hardwareCode, 1);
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

int ycKeyDownForGui(uint32_t scanCode)
{
    if (scanCode == 42 || scanCode == 54)
        return s_msgShift[scanCode == 54];
    return ycInputKeyDown(scanCode);
}

int ycKeyChordHeld(void)
{
    return (s_msgChord[0] || s_msgChord[1] ? YC_CHORD_CTRL : 0) | (s_msgChord[2] || s_msgChord[3] ? YC_CHORD_ALT : 0);
}

int ycScanCodeToAscii(uint32_t scanCode)
{
    // Scan codes 0 to 57 on a US keyboard, unshifted and shifted; 0 for none.
    static const char s_plain[] = "\0\0" "1234567890-=\b\0qwertyuiop[]\r\0asdfghjkl;'\0\0\\zxcvbnm,./\0*\0 ";
    static const char s_shift[] = "\0\0" "!@#$%^&*()_+\b\0QWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?\0*\0 ";
    static_assert(sizeof s_plain == 59 && sizeof s_shift == 59, "one entry per scan code 0..57");
    if (scanCode < 2 || scanCode > 181 || ycKeyChordHeld())
        return 0;
    bool shift = s_msgShift[0] || s_msgShift[1];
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
