// Preferences dialog: a modal GUI dialog with a list of pages on the left and the chosen page on
// the right; "Save" stores every page's settings in the preference store and applies them, Cancel
// drops the changes. Pages: General, Graphics, Home, Chat/Friends. Each page reads its preference
// values once at start-up (ycPrefsInit), so the settings take effect before the dialog is opened.
//
// Call pattern: start-up calls ycPrefsInit; the tools menu calls ycPrefsShow. Main thread only.
#pragma once
#include <cstdint>

#include "gui/ycguiwidget.h"

#define YC_PREFS_NAME_MAX 255
#define YC_PREFS_LIST_WIDTH 120
#define YC_PREFS_PAGE_WIDTH 450
#define YC_PREFS_PAGE_HEIGHT 310

// Page callback codes.
enum {
    YC_PREFS_LOAD = 0,     // shown and not loaded: fill the controls from the live settings
    YC_PREFS_SHOWN = 1,
    YC_PREFS_HIDDEN = 2,
    YC_PREFS_SAVE = 3,     // store and apply the controls' values
    YC_PREFS_CANCEL = 4,   // drop changes
    YC_PREFS_REMOVE = 5    // free what the page owns
};

struct ycPrefsPage;
typedef void (*ycPrefsPageCallback_t)(struct ycPrefsPage *page, int code);
typedef struct ycPrefsPage {
    char name[YC_PREFS_NAME_MAX + 1];
    ycGUIWidget_t *container;
    ycPrefsPageCallback_t callback;
    int loaded;
} ycPrefsPage_t;
// Builds the page's controls in the container, names the page, sets the callback and reads its
// preferences; 0, or nonzero to leave the page out.
typedef int (*ycPrefsPageInit_t)(ycGUIWidget_t *container, ycPrefsPage_t *page, ycPrefsPageCallback_t *callback);

// The live switches of the General and Chat/Friends pages, each read and set through its owner.
enum {
    YC_PREF_ROVER,        // "RoverMode": view follows terrain
    YC_PREF_FLYING,       // "FlyingMode": the box; the owner's warp mode is its opposite
    YC_PREF_RELOCATE,     // "RLDPVM"
    YC_PREF_PRECACHE,     // "Precache"
    YC_PREF_ARROW,        // "DArrowOn"
    YC_PREF_HUD,          // "HUDAlwaysOn": on exactly when the HUD's auto-hide is off
    YC_PREF_LABELS,       // "LabelsOn"
    YC_PREF_AVATAR_LABELS,   // "AvatarLabelsOn"
    YC_PREF_AUTO_ENTER,   // "AutoEnter"
    YC_PREF_ENTER_MSGS,   // "ChatEnterMsgs"
    YC_PREF_SWITCHES
};
// The switch's live value, read from its owner.
int ycPrefsSwitchGet(int which);

int ycPrefsInit(void);
void ycPrefsShow(void);
// Frees the dialog and pages (each hears YC_PREFS_REMOVE).
void ycPrefsDestroy(void);

// Page building. Puts a control at x, y from the page container's top-left by its placement, which
// the dialog's layout keeps (a plain move would be undone when the dialog places its content).
void ycPrefsPut(ycGUIWidget_t *page, ycGUIWidget_t *w, int x, int y);
// Page building, y relative to the page container's top: a heading in the title font (its
// bottom), and 10 below y a grey line 450 x 1 (with the given alpha) and, when asked, a white one
// directly below it (the bottom of the last).
int ycPrefsHeading(ycGUIWidget_t *page, const char *text, int width, int y);
int ycPrefsLines(ycGUIWidget_t *page, int y, uint8_t greyAlpha, int white);

// For tests: the dialog, the page list and the current page number (1-based).
ycGUIWidget_t *ycPrefsDialog(void);
ycGUIWidget_t *ycPrefsPageList(void);
int ycPrefsCurrentPage(void);
