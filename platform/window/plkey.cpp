// Key names (for the accelerator table source) and the US keyboard's characters.
#include "platform/window/plkey.h"

#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "platform/window/plwindow_internal.h"

// Turns key names into key codes, and key codes with a shift state into US keyboard characters.
// plKeyFromName takes a single letter or digit first, then the name table, then "F" and "Pad" with
// a number, and gives PL_KEY_NONE when all of these fail. plKeyUSChar does not use the names; it
// gives 0 for a key without a character. Neither keeps any state between calls.
struct s_Named_t {
    const char *name;
    plKey_t key;
};

static const s_Named_t s_named[] = {
    {"Backspace", PL_KEY_BACKSPACE},   {"Tab", PL_KEY_TAB},
    {"Return", PL_KEY_RETURN},         {"Enter", PL_KEY_RETURN},
    {"Escape", PL_KEY_ESCAPE},         {"Space", PL_KEY_SPACE},
    {"Shift", PL_KEY_SHIFT},           {"Ctrl", PL_KEY_CONTROL},
    {"Alt", PL_KEY_ALT},               {"Pause", PL_KEY_PAUSE},
    {"CapsLock", PL_KEY_CAPSLOCK},     {"PageUp", PL_KEY_PAGEUP},
    {"PageDown", PL_KEY_PAGEDOWN},     {"End", PL_KEY_END},
    {"Home", PL_KEY_HOME},             {"Left", PL_KEY_LEFT},
    {"Up", PL_KEY_UP},                 {"Right", PL_KEY_RIGHT},
    {"Down", PL_KEY_DOWN},             {"Insert", PL_KEY_INSERT},
    {"Delete", PL_KEY_DELETE},         {"PadMultiply", PL_KEY_PADMULTIPLY},
    {"PadAdd", PL_KEY_PADADD},         {"PadSubtract", PL_KEY_PADSUBTRACT},
    {"PadDecimal", PL_KEY_PADDECIMAL}, {"PadDivide", PL_KEY_PADDIVIDE},
    {"PadEnter", PL_KEY_PADENTER},     {"Semicolon", PL_KEY_SEMICOLON},
    {"Equals", PL_KEY_EQUALS},         {"Comma", PL_KEY_COMMA},
    {"Minus", PL_KEY_MINUS},           {"Period", PL_KEY_PERIOD},
    {"Slash", PL_KEY_SLASH},           {"Grave", PL_KEY_GRAVE},
    {"LeftBracket", PL_KEY_LBRACKET},  {"Backslash", PL_KEY_BACKSLASH},
    {"RightBracket", PL_KEY_RBRACKET}, {"Apostrophe", PL_KEY_APOSTROPHE},
    {"NumLock", PL_KEY_NUMLOCK},       {"ScrollLock", PL_KEY_SCROLLLOCK},
};

// "<prefix><number>" with the number in lo..hi; -1 otherwise.
static int s_Numbered(const char *name, const char *prefix, int lo, int hi)
{
    size_t n = 0;
    while (prefix[n])
        n++;
    if (strncasecmp(name, prefix, n) != 0)
        return -1;
    const char *digits = name + n;
    // One or two digits without a leading zero, so one number has one spelling: with 1..24, "F7"
    // gives 7 and "F24" gives 24, while "F07", "F25" and "F124" give -1.
    if (!*digits || digits[0] == '0' || (digits[1] && digits[2]))
        return -1;
    for (const char *p = digits; *p; p++)
        if (*p < '0' || *p > '9')
            return -1;
    int v = atoi(digits);
    return v >= lo && v <= hi ? v : -1;
}

plKey_t plKeyFromName(const char *name)
{
    if (!name || !*name)
        return PL_KEY_NONE;
    if (!name[1]) {
        char c = name[0];
        if (c >= 'a' && c <= 'z')
            return (plKey_t)(c - 'a' + 'A');
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            return (plKey_t)c;
        return PL_KEY_NONE;
    }
    for (const s_Named_t &k : s_named)
        if (strcasecmp(name, k.name) == 0)
            return k.key;
    int v;
    // "F12" gives PL_KEY_F1 + 11. A lone "F" does not get here: it was taken above as the letter.
    if ((v = s_Numbered(name, "F", 1, 24)) > 0)
        return (plKey_t)(PL_KEY_F1 + v - 1);
    // Names such as "PadAdd" were found in the table already; what is left is "Pad" with exactly
    // one digit.
    if (strncasecmp(name, "Pad", 3) == 0 && name[3] >= '0' && name[3] <= '9' && !name[4])
        return (plKey_t)(PL_KEY_PAD0 + (name[3] - '0'));
    return PL_KEY_NONE;
}

unsigned plKeyUSChar(plKey_t key, int shift)
{
    if (key >= 'A' && key <= 'Z')
        return shift ? (unsigned)key : (unsigned)(key - 'A' + 'a');
    // The string is indexed by the digit's value and lists the shifted characters from 0 up: '0'
    // gives ')', '2' gives '@'.
    if (key >= '0' && key <= '9')
        return shift ? (unsigned)")!@#$%^&*("[key - '0'] : (unsigned)key;
    // Number pad digits ignore shift, as do the pad's operators below.
    if (key >= PL_KEY_PAD0 && key <= PL_KEY_PAD9)
        return (unsigned)('0' + (key - PL_KEY_PAD0));
    // Backspace, Tab, Return and Escape give their ASCII control codes. Keys such as Shift, Home
    // or F1 fall to the default, 0.
    switch (key) {
    case PL_KEY_BACKSPACE: return 8;
    case PL_KEY_TAB: return 9;
    case PL_KEY_RETURN:
    case PL_KEY_PADENTER: return 13;
    case PL_KEY_ESCAPE: return 27;
    case PL_KEY_SPACE: return ' ';
    case PL_KEY_PADMULTIPLY: return '*';
    case PL_KEY_PADADD: return '+';
    case PL_KEY_PADSUBTRACT: return '-';
    case PL_KEY_PADDECIMAL: return '.';
    case PL_KEY_PADDIVIDE: return '/';
    case PL_KEY_SEMICOLON: return shift ? ':' : ';';
    case PL_KEY_EQUALS: return shift ? '+' : '=';
    case PL_KEY_COMMA: return shift ? '<' : ',';
    case PL_KEY_MINUS: return shift ? '_' : '-';
    case PL_KEY_PERIOD: return shift ? '>' : '.';
    case PL_KEY_SLASH: return shift ? '?' : '/';
    case PL_KEY_GRAVE: return shift ? '~' : '`';
    case PL_KEY_LBRACKET: return shift ? '{' : '[';
    case PL_KEY_BACKSLASH: return shift ? '|' : '\\';
    case PL_KEY_RBRACKET: return shift ? '}' : ']';
    case PL_KEY_APOSTROPHE: return shift ? '"' : '\'';
    default: return 0;
    }
}
