// The Home page of the Preferences dialog: start at home, which location becomes home, and the
// home page's address (see ychome.h).
#include <cstdio>
#include <cstring>

#include "client/shell/ycconfig.h"
#include "client/web/ychome.h"
#include "client/prefs/ycprefs.h"
#include "gui/ycbutton.h"
#include "gui/yccheckbox.h"
#include "gui/yccontainer.h"
#include "gui/ycedittext.h"

// Lets the user choose whether to start at home, which location becomes home and which address is
// the home page. No variable holds the location choice: it lives in the enabled states of two
// buttons, which s_ButtonListener flips, the load code resets and the save code reads. This page
// stores nothing until the save code passes all three values to ycHomeSaveSettings.
static ycGUIWidget_t *s_start, *s_setCurrent, *s_useDefault, *s_page, *s_clear;

static uint32_t s_ButtonListener(ycGUIWidget_t *widget, uint32_t, uint32_t message, void *)
{
    if (message != GUI_MSG_NOTIFY)
        return 0;
    // At most one of the two location choices is pending: the pressed one is disabled.
    if (widget == s_setCurrent) {
        ycGUIWidgetEnable(s_setCurrent, 0);
        ycGUIWidgetEnable(s_useDefault, 1);
    } else if (widget == s_useDefault) {
        ycGUIWidgetEnable(s_useDefault, 0);
        ycGUIWidgetEnable(s_setCurrent, 1);
    } else if (widget == s_clear) {
        // Empties only the field; the stored address stays until the page is saved.
        ycEditTextSetText(s_page, nullptr);
    }
    return 0;
}

static void s_Callback(ycPrefsPage_t *, int code)
{
    if (code == YC_PREFS_LOAD) {
        char buf[256];
        const char *start = ycPrefsGetValue("StartHomeLocation", buf, sizeof buf);
        // Only the exact text "FALSE" clears the box, so a missing preference leaves it ticked.
        // The test must come before buf is filled again for the address.
        ycCheckboxSetState(s_start, start && !strcmp(start, "FALSE") ? 0u : 1u);
        const char *page = ycPrefsGetValue("HomePage", buf, sizeof buf);
        ycEditTextSetText(s_page, page ? page : "");
        // Drops a choice left from an earlier showing, so saving without pressing either button
        // gives YC_HOME_KEEP.
        ycGUIWidgetEnable(s_setCurrent, 1);
        ycGUIWidgetEnable(s_useDefault, 1);
    } else if (code == YC_PREFS_SAVE) {
        int location = !ycGUIWidgetIsEnabled(s_setCurrent)   ? YC_HOME_SET_CURRENT
                       : !ycGUIWidgetIsEnabled(s_useDefault) ? YC_HOME_USE_DEFAULT
                                                             : YC_HOME_KEEP;
        const char *text = ycEditTextGetText(s_page);
        ycHomeSaveSettings(ycCheckboxGetState(s_start) != 0, location, text ? text : "");
    }
}

int ycHomePageInit(ycGUIWidget_t *c, ycPrefsPage_t *page, ycPrefsPageCallback_t *callback)
{
    snprintf(page->name, sizeof page->name, "Home");
    int y = ycPrefsHeading(c, "Home Location", YC_PREFS_PAGE_WIDTH, 0);
    s_start = ycCheckboxCreate(c, "StartHomeLocation", "Return to my Home Location on startup", 0, 0, 0, 0, 0, 0,
                               nullptr);
    ycPrefsPut(c, s_start, 30, y + 10);
    y += 10 + ycGUIWidgetGetHeight(s_start);
    s_setCurrent = ycButtonCreate(c, "home_set", "Set current location as Home", 0, 0, 0, s_ButtonListener);
    s_useDefault = ycButtonCreate(c, "home_default", "Use Default", 0, 0, 0, s_ButtonListener);
    ycPrefsPut(c, s_setCurrent, 30, y + 10);
    // With a first button 180 wide, the second starts at 30 + 180 + 10 = 220.
    ycPrefsPut(c, s_useDefault, 30 + ycGUIWidgetGetWidth(s_setCurrent) + 10, y + 10);
    y += 10 + ycGUIWidgetGetHeight(s_setCurrent);
    y = ycPrefsLines(c, y, 128, 1);
    y = ycPrefsHeading(c, "Home Page", 185, y + 10);
    s_page = ycEditTextOneCreate(c, "HomePage", "", 300, 255, 0, nullptr);
    ycEditTextSetPrompt(s_page, "View this URL when I visit my Home Location:");
    ycPrefsPut(c, s_page, 30, y + 10);
    // The button is lined up with the field's bottom edge: for a field 45 high and a button 25
    // high it starts 20 below the field's top.
    s_clear = ycButtonCreate(c, "home_clear", "Clear", 0, 0, 0, s_ButtonListener);
    // Level with the field, below its prompt.
    ycPrefsPut(c, s_clear, 30 + ycGUIWidgetGetWidth(s_page) + 10,
               y + 10 + ycGUIWidgetGetHeight(s_page) - ycGUIWidgetGetHeight(s_clear));
    ycContainerFit(c);
    *callback = s_Callback;
    return 0;
}
