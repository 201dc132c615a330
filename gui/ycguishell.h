// Services of the client shell, community and building that the GUI calls: the high-resolution
// counter, the characters of scan codes, the clipboard, the user's heading and the targets of the
// configured named actions. The GUI sits below those layers, so they reach it
// through this table, which the application installs at start-up (as a renderer gets its import
// table); tests install recording tables.
//
// Call pattern (the idiom of runtime/yhooks.h): the application fills a ycGUIShell_t and calls
// ycGUISetShell (&table) before ycGUIInit; the GUI calls yhCall (ycGUIShell ()->inputScanToChar, 0,
// 30, GUI_MOD_SHIFT) and the like. A slot left null (and every slot before a table is installed) is
// a service that is not there: an action does nothing, a query answers 0 (-1 for the master volume,
// "no text" for the clipboard).
// Keys are keyboard scan codes (14 Backspace, 28 and 156 Enter) with the GUI_MOD_* keys their key
// message says were held.
#pragma once
#include <cstdint>

#include "gui/ycguiwidget.h"
#include "runtime/yhooks.h"

typedef struct {
    // Clock and keyboard.
    int64_t (*hrTimerGetCount)(void);
    double (*hrTimerElapsed)(int64_t start, int64_t end);
    // The character the key types on a US keyboard with these modifiers (GUI_MOD_*): shifted with
    // Shift; 0 for none, and with Ctrl or Alt (a chord is a command, never text).
    int (*inputScanToChar)(uint32_t scanCode, uint32_t mods);
    // Clipboard: 0 on success, 1 on failure (GetText: no text, or it does not fit).
    int (*clipboardGetText)(char *buffer, int size);
    int (*clipboardTextLength)(void);
    int (*clipboardPutText)(const char *text);
    // The user's heading in degrees (first angle of the position camera), read and written.
    float (*userGetHeading)(void);
    void (*userSetHeading)(float degrees);
    // Text settings of the client configuration (HELPOPTURL and the like), null when not set.
    const char *(*configText)(const char *key);
    // Login state of the session (2: logged in).
    int (*loginState)(void);

    // Targets of the named actions.
    void (*fetchUrl)(const char *url, int mode);
    void (*stopFetchingUrl)(void);
    void (*precacheClear)(void);
    void (*showDocViewer)(void);
    int (*getPageViewMode)(void);
    void (*setPageViewMode)(int on);
    int (*getMasterVolume)(void);
    void (*setMasterVolume)(int level);
    void (*hudShowUrlField)(int on);
    void (*prefsShow)(void);
    void (*showAboutBox)(void);
    void (*stopNavigation)(void);
    int (*terrainGetPerspective)(void);
    void (*terrainSetPerspective)(int on);
    int (*mapViewIsShown)(void);
    void (*mapViewShow)(int on);
    void (*userGoBack)(void);
    void (*userGoForward)(void);
    void (*goHome)(void);
    void (*userTypedUrl)(const char *text, ycGUIWidget_t *urlField);
    void (*friendsWindowToggle)(void);
    void (*email)(const char *address);
    void (*urlHistoryShow)(void);
    void (*urlHistoryFillTyped)(ycGUIWidget_t *listbox);
    int (*buildHasSavedLocations)(void);
    void (*buildMenuAction)(int code);
    void (*leaseMgrStart)(void);
} ycGUIShell_t;

// Copies the table; null clears it.
void ycGUISetShell(const ycGUIShell_t *table);
// The installed table, never null; its slots may be.
const ycGUIShell_t *ycGUIShell(void);
