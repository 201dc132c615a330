// The shell table: the services of the layers above that the GUI calls, as the application
// installed them. Every GUI file reaches them through ycGUIShell ().
#include "gui/ycguishell.h"

#include "runtime/yhooks.h"

static ycGUIShell_t s_shell;   // zeroed: no services above

YH_TABLE(ycGUIShell_t, s_shell,
    hrTimerGetCount, hrTimerElapsed, inputScanToChar, clipboardGetText, clipboardTextLength,
    clipboardPutText, userGetHeading, userSetHeading, configText, loginState, fetchUrl, stopFetchingUrl,
    precacheClear, showDocViewer, getPageViewMode, setPageViewMode, getMasterVolume, setMasterVolume,
    hudShowUrlField, prefsShow, showAboutBox, stopNavigation, terrainGetPerspective, terrainSetPerspective,
    mapViewIsShown, mapViewShow, userGoBack, userGoForward, goHome, userTypedUrl, friendsWindowToggle, email,
    urlHistoryShow, urlHistoryFillTyped, buildHasSavedLocations, buildMenuAction, leaseMgrStart);

void ycGUISetShell(const ycGUIShell_t *table)
{
    s_shell = table ? *table : ycGUIShell_t{};
}

const ycGUIShell_t *ycGUIShell(void)
{
    return &s_shell;
}
