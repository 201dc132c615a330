// Keyboard and mouse state kept from the window layer's input events.
#include "platform/input/plinput.h"

#include <cstring>

#include "platform/window/plwindow_internal.h"

// Kernel key codes 1 to 88 are the scan codes themselves; the keys below are the extended ones.
static const struct {
    unsigned kernel;
    // This is 128 plus the set 1 code: the number pad's Enter is 156 = 128 + 28, next to 28 for
    // the main Enter.
    int scan;
} s_extended[] = {
    {96, 156},  {97, 157},  {98, 181},  {99, 183},  {100, 184}, {102, 199}, {103, 200},
    {104, 201}, {105, 203}, {106, 205}, {107, 207}, {108, 208}, {109, 209}, {110, 210},
    {111, 211}, {119, 197}, {125, 219}, {126, 220}, {127, 221},
};
#define S_X_OFFSET 8u   // the X server numbers keys 8 above the kernel

int plInputScanFromKeyCode(unsigned keyCode)
{
    // Key code 8 would be kernel code 0, which is no key, and anything lower would wrap the
    // unsigned subtraction round to a huge number.
    if (keyCode <= S_X_OFFSET)
        return 0;
    unsigned k = keyCode - S_X_OFFSET;
    // 84 and 85 are left out and are not in the table either, so they answer 0. Key code 38 gives
    // 30, the A key.
    if ((k >= 1 && k <= 83) || (k >= 86 && k <= 88))
        return (int)k;
    for (const auto &e : s_extended)
        if (e.kernel == k)
            return e.scan;
    return 0;
}

unsigned plInputKeyCodeFromScan(int scanCode)
{
    // Has to accept the same ranges as plInputScanFromKeyCode, or the two stop being inverses.
    // Extended codes go through the table: 156 finds kernel code 96 and gives 104.
    if ((scanCode >= 1 && scanCode <= 83) || (scanCode >= 86 && scanCode <= 88))
        return (unsigned)scanCode + S_X_OFFSET;
    for (const auto &e : s_extended)
        if (e.scan == scanCode)
            return e.kernel + S_X_OFFSET;
    return 0;
}

int plInputScanFromKey(plKey_t key)
{
    // The zeros stand for the keys between the letter rows, so that position + 16 is the scan
    // code: A is at index 14 and gives 30, Z is at index 28 and gives 44.
    static const char s_rows[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";   // from scan 16
    // Indexed by the digit on the key; the pad's rows run upwards, so 7, 8 and 9 have the lowest
    // codes.
    static const int s_pad[10] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};
    // The digit row starts at scan 2, so '5' gives 6, and '0' comes after '9' at 11.
    if (key >= '1' && key <= '9')
        return key - '1' + 2;
    if (key == '0')
        return 11;
    if (key >= 'A' && key <= 'Z') {
        // memchr searches the whole array, where strchr would stop at the first zero, after P.
        const char *p = (const char *)memchr(s_rows, key, sizeof s_rows);
        return p ? (int)(p - s_rows) + 16 : 0;
    }
    if (key >= PL_KEY_PAD0 && key <= PL_KEY_PAD9)
        return s_pad[key - PL_KEY_PAD0];
    if (key >= PL_KEY_F1 && key < PL_KEY_F1 + 10)
        return 59 + (key - PL_KEY_F1);
    switch (key) {
    case PL_KEY_BACKSPACE: return 14;
    case PL_KEY_TAB: return 15;
    case PL_KEY_RETURN:
    case PL_KEY_PADENTER: return 28;
    case PL_KEY_ESCAPE: return 1;
    case PL_KEY_SPACE: return 57;
    case PL_KEY_SHIFT: return 42;
    case PL_KEY_CONTROL: return 29;
    case PL_KEY_ALT: return 56;
    case PL_KEY_PAUSE: return 197;
    case PL_KEY_CAPSLOCK: return 58;
    case PL_KEY_PAGEUP: return 201;
    case PL_KEY_PAGEDOWN: return 209;
    case PL_KEY_END: return 207;
    case PL_KEY_HOME: return 199;
    case PL_KEY_LEFT: return 203;
    case PL_KEY_UP: return 200;
    case PL_KEY_RIGHT: return 205;
    case PL_KEY_DOWN: return 208;
    case PL_KEY_INSERT: return 210;
    case PL_KEY_DELETE: return 211;
    case PL_KEY_PADMULTIPLY: return 55;
    case PL_KEY_PADADD: return 78;
    case PL_KEY_PADSUBTRACT: return 74;
    case PL_KEY_PADDECIMAL: return 83;
    case PL_KEY_PADDIVIDE: return 181;
    case PL_KEY_SEMICOLON: return 39;
    case PL_KEY_EQUALS: return 13;
    case PL_KEY_COMMA: return 51;
    case PL_KEY_MINUS: return 12;
    case PL_KEY_PERIOD: return 52;
    case PL_KEY_SLASH: return 53;
    case PL_KEY_GRAVE: return 41;
    case PL_KEY_LBRACKET: return 26;
    case PL_KEY_BACKSLASH: return 43;
    case PL_KEY_RBRACKET: return 27;
    case PL_KEY_APOSTROPHE: return 40;
    case PL_KEY_NUMLOCK: return 69;
    case PL_KEY_SCROLLLOCK: return 70;
    default: break;
    }
    // F11 and F12 do not follow on from F10, which is 68, so they cannot share the range above.
    if (key == PL_KEY_F1 + 10)
        return 87;
    if (key == PL_KEY_F1 + 11)
        return 88;
    return 0;
}

typedef struct {
    plWindow_t target;
    int acquired;
    // Indexed by scan code: 0x80 while the key is held, otherwise 0.
    uint8_t keys[256];
    // The motion adds up until a read takes it; the buttons show what is held now.
    plMouseState_t mouse;
    // Went down since the last read: a key or button pressed and released between two reads (the
    // client reads once a frame) still reads down once, so a quick click or tap is not lost.
    uint8_t keyLatch[256];
    uint8_t buttonLatch[3];
    plWindow_t lastWindow;   // where the last pointer event was, and its client position
    int lastX, lastY;
    int haveLast;
    // The last press [0] and release [1] of each button: window (0: none), client position and
    // when it happened.
    struct {
        plWindow_t window;
        int x, y;
        uint32_t tick;
    } buttonAt[3][2];
} plInputState_t;

static plInputState_t s_in;

void plInputAttach(plWindow_t window)
{
    // Resets everything, acquired included, so even attaching the same window again needs a new
    // plInputAcquire.
    s_in = plInputState_t{};
    s_in.target = window;
}

plWindow_t plInputTarget(void)
{
    return s_in.target;
}

int plInputAcquire(int on)
{
    // Clears the latches and button records too, so a click from before does not show up after the
    // next acquire. The last pointer position stays, as it is tracked even while unacquired.
    if (!on || !s_in.target) {
        s_in.acquired = 0;
        memset(s_in.keys, 0, sizeof s_in.keys);
        memset(s_in.keyLatch, 0, sizeof s_in.keyLatch);
        memset(s_in.buttonLatch, 0, sizeof s_in.buttonLatch);
        memset(s_in.buttonAt, 0, sizeof s_in.buttonAt);
        s_in.mouse = plMouseState_t{};
        return 0;
    }
    // Only on the change to acquired: a repeated call must not drop motion not yet read or buttons
    // still held.
    if (!s_in.acquired)
        s_in.mouse = plMouseState_t{};   // motion made while away is not the user's
    s_in.acquired = 1;
    return 1;
}

int plInputIsAcquired(void)
{
    return s_in.acquired;
}

static int s_ButtonIndex(uintptr_t button)
{
    return button == PL_BUTTON_LEFT ? 0 : button == PL_BUTTON_RIGHT ? 1 : button == PL_BUTTON_MIDDLE ? 2 : -1;
}

void plInputNoteEvent(plWindow_t window, uint32_t message, uintptr_t wParam, intptr_t lParam, uint32_t tick)
{
    // The position is noted before the acquired check below, so the first move after acquiring
    // counts from where the pointer really is. If it went from x 10 to 200 while unacquired, a
    // move to 205 adds 5, not 195.
    if (message == PL_MSG_MOUSEMOVE || message == PL_MSG_BUTTONDOWN || message == PL_MSG_BUTTONUP ||
        message == PL_MSG_WHEEL) {
        int x = PL_POINTX(lParam), y = PL_POINTY(lParam);
        // Positions are relative to a window, so the difference between points in two windows is
        // no motion; the first event in another window only sets a new starting point.
        if (s_in.acquired && message == PL_MSG_MOUSEMOVE && s_in.haveLast && s_in.lastWindow == window) {
            s_in.mouse.dx += x - s_in.lastX;
            s_in.mouse.dy += y - s_in.lastY;
        }
        s_in.lastWindow = window;
        s_in.lastX = x;
        s_in.lastY = y;
        s_in.haveLast = 1;
    }
    if (!s_in.acquired)
        return;
    switch (message) {
    case PL_MSG_KEYDOWN:
    case PL_MSG_KEYUP: {
        int scan = plInputScanFromKeyCode(PL_KEYCODE(lParam));
        // A key without a scan code gives 0 and is dropped. The largest code in the table is 221,
        // so the index stays inside the 256 entries.
        if (scan > 0) {
            s_in.keys[scan] = message == PL_MSG_KEYDOWN ? 0x80 : 0;
            if (message == PL_MSG_KEYDOWN)
                s_in.keyLatch[scan] = 1;
        }
        break;
    }
    case PL_MSG_BUTTONDOWN:
    case PL_MSG_BUTTONUP: {
        int b = s_ButtonIndex(wParam);
        if (b >= 0) {
            s_in.mouse.buttons[b] = message == PL_MSG_BUTTONDOWN ? 0x80 : 0;
            if (message == PL_MSG_BUTTONDOWN)
                s_in.buttonLatch[b] = 1;
            // Press and release have separate records, so a release does not overwrite where its
            // press was made. A newer event of the same kind does replace the older one.
            auto &at = s_in.buttonAt[b][message == PL_MSG_BUTTONDOWN ? 0 : 1];
            at.window = window;
            at.x = PL_POINTX(lParam);
            at.y = PL_POINTY(lParam);
            at.tick = tick;
        }
        break;
    }
    case PL_MSG_WHEEL:
        // wParam is unsigned but carries a signed count, so it is cast back before scaling: -2
        // notches add -240.
        s_in.mouse.dz += (int32_t)(intptr_t)wParam * 120;
        break;
    default:
        break;
    }
}

int plInputReadKeys(uint8_t keys[256])
{
    if (!s_in.acquired)
        return 0;
    memcpy(keys, s_in.keys, 256);
    for (int i = 0; i < 256; i++) {
        if (s_in.keyLatch[i])
            keys[i] = 0x80;   // released since it went down: down this once, up at the next read
        s_in.keyLatch[i] = 0;
    }
    return 1;
}

int plInputReadMouse(plMouseState_t *state)
{
    if (!s_in.acquired) {
        *state = plMouseState_t{};
        return 0;
    }
    *state = s_in.mouse;
    for (int b = 0; b < 3; b++) {
        if (s_in.buttonLatch[b])
            state->buttons[b] = 0x80;   // as with keys: a click between two reads is seen once
        s_in.buttonLatch[b] = 0;
    }
    // Motion is handed out once, while the held buttons stay, since they describe a state and not
    // a change.
    s_in.mouse.dx = s_in.mouse.dy = s_in.mouse.dz = 0;
    return 1;
}

int plInputPeekMouse(plMouseState_t *state)
{
    if (!s_in.acquired) {
        *state = plMouseState_t{};
        return 0;
    }
    *state = s_in.mouse;
    for (int b = 0; b < 3; b++)
        if (s_in.buttonLatch[b])
            state->buttons[b] = 0x80;
    return 1;
}

int plInputButtonEventAt(plWindow_t window, int button, int down, int *clientX, int *clientY)
{
    // Window 0 marks an empty record, so it cannot be asked for.
    if (button < 0 || button > 2 || !window)
        return 0;
    const auto &at = s_in.buttonAt[button][down ? 0 : 1];
    // Must come before the comparison below, or a button without any event would answer -1, as if
    // it had been used in another window.
    if (!at.window)
        return 0;
    if (at.window != window)
        return -1;
    *clientX = at.x;
    *clientY = at.y;
    return 1;
}

uint32_t plInputButtonEventTick(int button, int down)
{
    if (button < 0 || button > 2)
        return 0;
    const auto &at = s_in.buttonAt[button][down ? 0 : 1];
    // The window tells whether the record is set, because a tick of 0 can be a real time.
    return at.window ? at.tick : 0;
}

int plInputGetPointer(plWindow_t window, int *clientX, int *clientY, int *screenX, int *screenY)
{
    plWindowRec_t *rec = plWindowFind(window);
    if (!rec)
        return 0;
    if (plWindowUsesToolkit())
        return plWindowGtkPointer(window, clientX, clientY, screenX, screenY);
    // The double has no pointer of its own: it is where the last scripted event put it.
    if (!s_in.haveLast)
        return 0;
    // The window of the last event may be gone by now, and without its origin the position cannot
    // be turned into a screen position. With that window at (100, 50) and the event at (10, 20),
    // the pointer is at (110, 70) on the screen, which is (80, 30) in a window at (30, 40).
    plWindowRec_t *last = plWindowFind(s_in.lastWindow);
    if (!last)
        return 0;
    *screenX = last->x + s_in.lastX;
    *screenY = last->y + s_in.lastY;
    *clientX = *screenX - rec->x;
    *clientY = *screenY - rec->y;
    return 1;
}

int plInputConfinePointer(plWindow_t window, int on)
{
    if (!plWindowFind(window))
        return 0;
    // Without the toolkit there is no real pointer to hold, so any existing window answers 1.
    return plWindowUsesToolkit() ? plWindowGtkConfine(window, on) : 1;
}
