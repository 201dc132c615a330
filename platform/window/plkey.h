// Virtual key codes of the window layer: what a key-down or key-up message carries in its first
// parameter, independent of the toolkit. Letters and digits are their upper-case ASCII codes; every
// code lies in 1..254.
#pragma once
#include <cstdint>

typedef enum {
    PL_KEY_NONE = 0,
    PL_KEY_BACKSPACE = 8,
    PL_KEY_TAB = 9,
    PL_KEY_RETURN = 13,
    PL_KEY_ESCAPE = 27,
    PL_KEY_SPACE = 32,
    // '0'..'9' = 48..57, 'A'..'Z' = 65..90
    PL_KEY_SHIFT = 128,
    PL_KEY_CONTROL,
    PL_KEY_ALT,
    PL_KEY_PAUSE,
    PL_KEY_CAPSLOCK,
    PL_KEY_PAGEUP,
    PL_KEY_PAGEDOWN,
    PL_KEY_END,
    PL_KEY_HOME,
    PL_KEY_LEFT,
    PL_KEY_UP,
    PL_KEY_RIGHT,
    PL_KEY_DOWN,
    PL_KEY_INSERT,
    PL_KEY_DELETE,
    PL_KEY_PAD0,   // PL_KEY_PAD0 + n for number pad digit n
    PL_KEY_PAD9 = PL_KEY_PAD0 + 9,
    PL_KEY_PADMULTIPLY,
    PL_KEY_PADADD,
    PL_KEY_PADSUBTRACT,
    PL_KEY_PADDECIMAL,
    PL_KEY_PADDIVIDE,
    PL_KEY_PADENTER,
    PL_KEY_F1,   // PL_KEY_F1 + n - 1 for Fn, up to F24
    PL_KEY_F24 = PL_KEY_F1 + 23,
    PL_KEY_SEMICOLON,
    PL_KEY_EQUALS,
    PL_KEY_COMMA,
    PL_KEY_MINUS,
    PL_KEY_PERIOD,
    PL_KEY_SLASH,
    PL_KEY_GRAVE,
    PL_KEY_LBRACKET,
    PL_KEY_BACKSLASH,
    PL_KEY_RBRACKET,
    PL_KEY_APOSTROPHE,
    PL_KEY_NUMLOCK,
    PL_KEY_SCROLLLOCK,
    PL_KEY_LAST
} plKey_t;

// Modifier bits of key and character messages (and of accelerator entries).
#define PL_MOD_SHIFT 1u
#define PL_MOD_CTRL 2u
#define PL_MOD_ALT 4u

// The key named by its text ("A", "7", "F7", "Tab", "PageUp", "Pad5", ...; case ignored), or
// PL_KEY_NONE for a name that is not known.
plKey_t plKeyFromName(const char *name);
