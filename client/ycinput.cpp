// Input devices and platform services.
#include "client/ycinput.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "client/ycevent.h"
#include "client/ycinterface.h"
#include "client/ycplatform.h"
#include "engine/y3dengine.h"
#include "platform/input/plinput.h"
#include "platform/kernel/plclock.h"
#include "platform/sound/plsound.h"
#include "platform/window/plchooser.h"
#include "platform/window/plclipboard.h"
#include "runtime/ylog.h"
#include "runtime/yhooks.h"

#define YC_SAVE_BUFFER 256
#define YC_OPEN_PATH_MAX 512

typedef struct {
    uint8_t keys[256];
    plMouseState_t mouse;     // as the mouse device last reported it
    int exclusive;            // full screen: the pointer is kept on the window while acquired
    int confined;
    double period;            // seconds per counter step
    void (*setSound)(int level);
    // File dialog: the caller's callback, the save buffer (null for an open dialog).
    ycFileDialogCallback_t callback;
    char *saveBuffer;
} ycInputState_t;

static ycInputState_t s_in;

// ---- devices ----

int ycInputCreateFor(plWindow_t window, int exclusive)
{
    if (!plWindowIsWindow(window)) {
        ylLogWrite(YL_ERROR, "ycInputCreate:  failed to create keyboard device");
        return 1;
    }
    plInputAttach(window);
    memset(s_in.keys, 0, sizeof s_in.keys);
    s_in.mouse = plMouseState_t{};
    s_in.exclusive = exclusive;
    s_in.confined = 0;
    if (ycMainActive)
        ycInputAcquire(1);
    return 0;
}

int ycInputCreate(void)
{
    plWindow_t full = ycPlatformGetFullScreenWindow();
    return ycInputCreateFor(full ? full : ycPlatformGetMainWindow(), full != 0);
}

// Full screen: the pointer stays on the full-screen window (the system cursor shown) while it has
// the focus, and is let go with the focus, so that the rest of the desktop stays usable.
static void s_Confine(int on)
{
    if (on && s_in.exclusive && !s_in.confined) {
        s_in.confined = plInputConfinePointer(plInputTarget(), 1);
    } else if (!on && s_in.confined) {
        plInputConfinePointer(plInputTarget(), 0);
        s_in.confined = 0;
    }
}

void ycInputDestroy(void)
{
    s_Confine(0);
    s_in.exclusive = 0;
    plInputAttach(0);
    memset(s_in.keys, 0, sizeof s_in.keys);
    s_in.mouse = plMouseState_t{};
}

void ycInputAcquire(int on)
{
    if (!plInputAcquire(on))
        memset(s_in.keys, 0, sizeof s_in.keys);
    s_Confine(on && plInputIsAcquired());
}

// The Shift keys as the key messages have them, left and right: a frame can hold a Shift press, a
// typed key and the Shift release, which the once-a-frame key state cannot tell apart.
static uint8_t s_msgShift[2];
// Ctrl and Alt, left and right, kept the same way: a key typed with one of them held is a command
// (Ctrl+A, Alt+S), never text.
static uint8_t s_msgChord[4];

void ycInputClearKeys(void)
{
    memset(s_in.keys, 0, sizeof s_in.keys);
    s_msgShift[0] = s_msgShift[1] = 0;
    memset(s_msgChord, 0, sizeof s_msgChord);
}

int ycInputPollKeyboard(void)
{
    if (!ycMainActive)
        return 0;
    // A device that lost its window is taken back first.
    if (!plInputReadKeys(s_in.keys) && (!plInputAcquire(1) || !plInputReadKeys(s_in.keys)))
        ylLogWrite(YL_ERROR, "ycInputPollKeyboard: failed to poll keyboard\n");
    return 0;
}

// The window the 3D view and the GUI are drawn in: the full-screen window while there is one.
static plWindow_t s_ViewWindow(void)
{
    plWindow_t full = ycPlatformGetFullScreenWindow();
    return full ? full : ycPlatformGetMainWindow();
}

// A press or release is handled where its event put it: the devices are read once a frame, and a
// pointer that moved on since (a quick click, then a move) would otherwise turn the click into a
// drag from elsewhere. Keeps the polled position when there was no event or it lay outside the view.
// -1 when the event was in another of the program's windows (the About box, a panel): a press there
// is that window's, not the view's, even where the window lies over the view.
static int s_EventPosition(int button, int down, int *x, int *y)
{
    plWindow_t full = ycPlatformGetFullScreenWindow();
    plWindow_t view = s_ViewWindow();
    int ex, ey, width = 0, height = 0;
    int at = plInputButtonEventAt(view, button - 1, down, &ex, &ey);
    if (at <= 0)
        return at;
    plWindowGetClientSize(view, &width, &height);
    if (full || (ex >= 0 && ey >= 0 && ex < width && ey < height)) {
        *x = ex;
        *y = ey;
    }
    return 1;
}

int ycInputPollMouse(void)
{
    if (!ycMainActive) {
        ycEventMouseMove(-1, -1);
        return 0;
    }
    if (!plInputReadMouse(&s_in.mouse) && (!plInputAcquire(1) || !plInputReadMouse(&s_in.mouse)))
        ylLogWrite(YL_ERROR, "ycInputPollMouse: failed to poll mouse");
    ycMouseState_t m;
    if (ycInputGetMouseState(&m))
        m.x = m.y = -1;
    struct {
        int down;
        int *held;
        int button;
    } b[2] = {{m.left, &ycLeftHeld, 1}, {m.right, &ycRightHeld, 2}};
    // A press is handled where it was made and a release where it was let go, each with the pointer
    // moved there first; the pointer then goes where it is now, unless a press of this frame was let
    // go already: its release comes with the next read, and a move in between would drag.
    plMouseState_t now;
    if (!plInputPeekMouse(&now))
        now = s_in.mouse;
    int endedClick = 0;
    int movedX = -2, movedY = -2;   // each place handed on once per poll
    auto move = [&](int x, int y) {
        if (x != movedX || y != movedY)
            ycEventMouseMove(x, y);
        movedX = x;
        movedY = y;
    };
    for (auto &e : b) {
        if (e.down && !*e.held) {
            int x = m.x, y = m.y;
            *e.held = 1;
            // Held, so that it is not taken again, but never handed on: its release then ends nothing.
            if (s_EventPosition(e.button, 1, &x, &y) < 0)
                continue;
            move(x, y);
            ycEventMouseDown(e.button, x, y);
            if (!(now.buttons[e.button - 1] & 0x80))
                endedClick = 1;
        }
    }
    for (auto &e : b) {
        if (!e.down && *e.held) {
            int x = m.x, y = m.y;
            s_EventPosition(e.button, 0, &x, &y);
            move(x, y);
            *e.held = 0;
            ycEventMouseUp(e.button, x, y);
        }
    }
    if (!endedClick)
        move(m.x, m.y);
    return 0;
}

void ycInputSettleButtons(void)
{
    plMouseState_t now;
    if (!ycMainActive || !plInputPeekMouse(&now))
        return;
    int *held[2] = {&ycLeftHeld, &ycRightHeld};
    for (int b = 0; b < 2; b++) {
        if (!*held[b] || (now.buttons[b] & 0x80))
            continue;
        ycMouseState_t m;
        if (ycInputGetMouseState(&m))
            m.x = m.y = -1;
        s_EventPosition(b + 1, 0, &m.x, &m.y);
        *held[b] = 0;
        ycEventMouseUp(b + 1, m.x, m.y);
    }
}

int ycInputKeyDown(uint32_t scanCode)
{
    return (s_in.keys[scanCode & 255] & 0x80) != 0;
}

int ycInputGetMouseState(ycMouseState_t *state)
{
    if (!state)
        return 1;
    state->dx = s_in.mouse.dx;
    state->dy = s_in.mouse.dy;
    state->dz = s_in.mouse.dz;
    state->left = s_in.mouse.buttons[0] & 0x80;
    state->right = s_in.mouse.buttons[1] & 0x80;
    state->x = state->y = -1;
    if (!ycMainActive)
        return 0;
    plWindow_t full = ycPlatformGetFullScreenWindow();
    plWindow_t view = s_ViewWindow();
    int x, y, sx, sy, width = 0, height = 0;
    if (!plInputGetPointer(view, &x, &y, &sx, &sy))
        return 0;
    plWindowGetClientSize(view, &width, &height);
    // The full-screen window covers the screen: its client position is the screen position.
    if (full || (x >= 0 && y >= 0 && x < width && y < height)) {
        state->x = x;
        state->y = y;
    }
    return 0;
}

// ---- key tables ----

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

void ycInputKeyUp(unsigned hardwareCode)
{
    s_NoteShift(hardwareCode, 0);
}

int ycInputKeyToScan(plKey_t key, unsigned hardwareCode)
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

int ycInputChordHeld(void)
{
    return (s_msgChord[0] || s_msgChord[1] ? YC_CHORD_CTRL : 0) | (s_msgChord[2] || s_msgChord[3] ? YC_CHORD_ALT : 0);
}

int ycScanCodeToAscii(uint32_t scanCode)
{
    // Scan codes 0 to 57 on a US keyboard, unshifted and shifted; 0 for none.
    static const char s_plain[] = "\0\0" "1234567890-=\b\0qwertyuiop[]\r\0asdfghjkl;'\0\0\\zxcvbnm,./\0*\0 ";
    static const char s_shift[] = "\0\0" "!@#$%^&*()_+\b\0QWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?\0*\0 ";
    static_assert(sizeof s_plain == 59 && sizeof s_shift == 59, "one entry per scan code 0..57");
    if (scanCode < 2 || scanCode > 181 || ycInputChordHeld())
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

// ---- clock ----

int ycHRTimerInitialize(void)
{
    double period = plClockHRPeriod();
    if (period <= 0.0) {
        ylLogWrite(YL_ERROR, "ycHRTimerInitialize: unable to find high res timer\n");
        return 1;
    }
    s_in.period = period;
    return 0;
}

int64_t ycHRTimerGetCount(void)
{
    return (int64_t)plClockHRCount();
}

double ycHRTimerElapsed(int64_t earlier, int64_t later)
{
    // Callers before start-up step 6 (the dispatcher's tests) get the counter's own period.
    return (double)(later - earlier) * (s_in.period > 0.0 ? s_in.period : plClockHRPeriod());
}

// ---- clipboard ----

static bool s_Kept(unsigned char c)
{
    return c == '\n' || (c >= 32 && c <= 126);
}

static int s_KeptLength(const std::string &text)
{
    int n = 0;
    for (unsigned char c : text)
        n += s_Kept(c);
    return n;
}

int ycClipboardGetText(char *buffer, int size)
{
    std::string text;
    if (!buffer || size <= 0 || !plClipboardGet(&text))
        return 1;
    int kept = s_KeptLength(text);
    if (kept == 0 || kept >= size)
        return 1;
    int n = 0;
    for (unsigned char c : text)
        if (s_Kept(c))
            buffer[n++] = (char)c;
    buffer[n] = 0;
    return 0;
}

int ycClipboardTextLength(void)
{
    std::string text;
    return plClipboardGet(&text) ? s_KeptLength(text) : 0;
}

char *ycTextToCRLF(const char *text, size_t *size)
{
    if (!text)
        return nullptr;
    size_t n = strlen(text) + 1;
    for (const char *p = text; *p; ++p)
        n += *p == '\n';
    char *out = (char *)malloc(n);
    if (!out)
        return nullptr;
    char *o = out;
    for (const char *p = text; *p; ++p) {
        if (*p == '\n')
            *o++ = '\r';
        *o++ = *p;
    }
    *o = 0;
    if (size)
        *size = n;
    return out;
}

int ycClipboardPutText(const char *text)
{
    char *crlf = ycTextToCRLF(text, nullptr);
    if (!crlf)
        return 1;
    int ok = plClipboardPut(crlf);
    free(crlf);
    return ok ? 0 : 1;
}

// ---- master volume ----

// A test's double of the interface bar's "sound" check box; null: the bar's own.
YH_SLOT(ycInputSoundBox, s_in.setSound);
static const char *const s_soundBoxReal[] = {"ycInputSoundBox"};
[[maybe_unused]] static const int s_soundBoxRealSet = yhSetFallbacks(&s_yhTable_ycInputSoundBox, s_soundBoxReal, 1);

void ycInputSetSoundBox(void (*setSound)(int level))
{
    s_in.setSound = setSound;
}

int ycGetMasterVolume(void)
{
    int32_t v = 0;
    if (!ygEngine.sound || plSoundGetVolume(ygEngine.sound, 0, &v) != 0)
        return -1;
    return (int)((double)v / 32767.0 * 255.0);
}

void ycSetMasterVolume(int level)
{
    level = level < 0 ? 0 : level > 255 ? 255 : level;
    if (ygEngine.sound)
        plSoundSetVolume(ygEngine.sound, 0, 1, (int32_t)((double)level / 255.0 * 32767.0));
    if (s_in.setSound)
        s_in.setSound(level);
    else
        ycInterfaceSetSound(level);
}

// ---- file dialogs ----

static const plFileFilter_t s_allFiles[] = {{"All Files (*.*)", "*.*"}};
static const plFileFilter_t s_pictures[] = {
    {"JPEG Files (*.jpe, *.jpg)", "*.jpe;*.jpg"},
    {"GIF Files (*.gif)", "*.gif"},
    {"BMP Files (*.bmp)", "*.bmp"},
    {"Targa Files (*.tga)", "*.tga"},
};

static int s_Start(ycFileDialogCallback_t callback, int save, char *buffer, int filterSet)
{
    ycWindowPlace_t *w = ycEventUserWindow();
    if (!callback || (w->flags & YC_WINDOW_FILEDIALOG) || (save && !buffer))
        return 0;
    plWindow_t owner = ycPlatformGetMainWindow();
    // A proposed name with a folder opens the chooser in that folder, showing its files.
    std::string proposed = save ? buffer : "", folder;
    size_t slash = proposed.rfind('/');
    if (slash != std::string::npos) {
        folder = proposed.substr(0, slash ? slash : 1);
        proposed.erase(0, slash + 1);
    }
    int ok = save ? plChooserStart(owner, 1, "Save As", folder.empty() ? nullptr : folder.c_str(), proposed.c_str(),
                                   nullptr, 0)
             : filterSet == 1
                 ? plChooserStart(owner, 0, "Open", ycFileDialogFolder, nullptr, s_pictures, 4)
                 : plChooserStart(owner, 0, "Open", ycFileDialogFolder, nullptr, s_allFiles, 1);
    if (!ok)
        return 0;
    s_in.callback = callback;
    s_in.saveBuffer = save ? buffer : nullptr;
    w->flags |= YC_WINDOW_FILEDIALOG;
    return 1;
}

int ycOpenFileDialogAsync(ycFileDialogCallback_t callback, int filterSet)
{
    return s_Start(callback, 0, nullptr, filterSet);
}

int ycSaveFileDialogAsync(ycFileDialogCallback_t callback, char *buffer)
{
    return s_Start(callback, 1, buffer, 0);
}

int ycPollFileDialog(void)
{
    if (!s_in.callback)
        return 0;
    std::string path;
    int answer = plChooserPoll(&path);
    if (answer == 0)
        return 0;
    // A chooser that went away unanswered (-1) counts as cancelled, so the frame goes on.
    bool chosen = answer == 1 && !path.empty();
    char *result = nullptr;
    if (s_in.saveBuffer) {
        result = s_in.saveBuffer;
        if (chosen && path.size() < YC_SAVE_BUFFER) {
            memcpy(result, path.c_str(), path.size() + 1);
        } else {
            if (chosen)
                ylLogWrite(YL_ERROR, "ycSaveFileDialog: ?path too long...");
            result[0] = 0;
        }
    } else if (chosen && path.size() < YC_OPEN_PATH_MAX) {
        result = strdup(path.c_str());
        // The next open starts in the folder of this file.
        size_t slash = path.find_last_of('/');
        std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash ? slash : 1);
        if (folder.size() < sizeof ycFileDialogFolder)
            memcpy(ycFileDialogFolder, folder.c_str(), folder.size() + 1);
    } else if (chosen) {
        ylLogWrite(YL_ERROR, "ycOpenFileDialog: ?path too long...");
    }
    ycFileDialogCallback_t callback = s_in.callback;
    s_in.callback = nullptr;
    s_in.saveBuffer = nullptr;
    callback(result);
    return 1;
}
