// The shell table: the installed one, with every slot it leaves null taking a default that does
// nothing, so the GUI never checks a slot before calling it.
#include "gui/ycguishell.h"

#include "runtime/yhooks.h"

static int64_t s_Count(void) { return 0; }
static double s_Elapsed(int64_t, int64_t) { return 0.0; }
static int s_KeyDown(uint32_t) { return 0; }
static int s_ScanToChar(uint32_t) { return 0; }
static int s_ClipGet(char *buffer, int size)
{
    if (buffer && size > 0)
        buffer[0] = 0;
    return 1;
}
static int s_ClipLength(void) { return 0; }
static int s_ClipPut(const char *) { return 1; }
static float s_GetHeading(void) { return 0.0f; }
static void s_SetHeading(float) {}
static const char *s_ConfigText(const char *) { return nullptr; }
static int s_Zero(void) { return 0; }
static int s_NoVolume(void) { return -1; }
static void s_Nothing(void) {}
static void s_Int(int) {}
static void s_Text(const char *) {}
static void s_TextInt(const char *, int) {}
static void s_TextWidget(const char *, ycGUIWidget_t *) {}
static void s_Widget(ycGUIWidget_t *) {}

// Every slot, in the order of the record.
#define YC_GUI_SHELL_SLOTS(X) \
    X(hrTimerGetCount, s_Count) \
    X(hrTimerElapsed, s_Elapsed) \
    X(inputKeyDown, s_KeyDown) \
    X(inputScanToChar, s_ScanToChar) \
    X(clipboardGetText, s_ClipGet) \
    X(clipboardTextLength, s_ClipLength) \
    X(clipboardPutText, s_ClipPut) \
    X(userGetHeading, s_GetHeading) \
    X(userSetHeading, s_SetHeading) \
    X(configText, s_ConfigText) \
    X(loginState, s_Zero) \
    X(fetchUrl, s_TextInt) \
    X(stopFetchingUrl, s_Nothing) \
    X(precacheClear, s_Nothing) \
    X(showDocViewer, s_Nothing) \
    X(getPageViewMode, s_Zero) \
    X(setPageViewMode, s_Int) \
    X(getMasterVolume, s_NoVolume) \
    X(setMasterVolume, s_Int) \
    X(hudShowUrlField, s_Int) \
    X(prefsShow, s_Nothing) \
    X(showAboutBox, s_Nothing) \
    X(stopNavigation, s_Nothing) \
    X(terrainGetPerspective, s_Zero) \
    X(terrainSetPerspective, s_Int) \
    X(mapViewIsShown, s_Zero) \
    X(mapViewShow, s_Int) \
    X(userGoBack, s_Nothing) \
    X(userGoForward, s_Nothing) \
    X(goHome, s_Nothing) \
    X(userTypedUrl, s_TextWidget) \
    X(friendsWindowToggle, s_Nothing) \
    X(email, s_Text) \
    X(urlHistoryShow, s_Nothing) \
    X(urlHistoryFillTyped, s_Widget) \
    X(buildHasSavedLocations, s_Zero) \
    X(buildMenuAction, s_Int) \
    X(leaseMgrStart, s_Nothing)

#define YC_GUI_SHELL_DEFAULT(slot, fn) .slot = fn,
static const ycGUIShell_t s_defaults = {YC_GUI_SHELL_SLOTS(YC_GUI_SHELL_DEFAULT)};

static ycGUIShell_t s_shell = s_defaults;

#define YC_GUI_SHELL_ENTRY(slot, fn) YH_ENTRY(ycGUIShell_t, slot)
static const yhEntry_t s_shellEntries[] = {YC_GUI_SHELL_SLOTS(YC_GUI_SHELL_ENTRY)};
YH_REGISTER(ycGUIShell_t, s_shell, &s_defaults, s_shellEntries);

void ycGUISetShell(const ycGUIShell_t *table)
{
    s_shell = s_defaults;
    if (!table)
        return;
#define YC_GUI_SHELL_TAKE(slot, fn) \
    if (table->slot)                \
        s_shell.slot = table->slot;
    YC_GUI_SHELL_SLOTS(YC_GUI_SHELL_TAKE)
}

const ycGUIShell_t *ycGUIShell(void) { return &s_shell; }
