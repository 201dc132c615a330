// The client's side of the page viewer library.
#include "client/web/ycweblib.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "building/find/yflocate.h"
#include "client/shell/ycconfig.h"
#include "client/shell/ycconsolecmd.h"
#include "client/web/ycgosite.h"
#include "client/hud/ycinterface.h"
#include "client/view/ycmarkers.h"
#include "client/shell/ycwindow.h"
#include "client/web/ycprecache.h"
#include "client/web/ycurlhist.h"
#include "client/web/ycwebsites.h"
#include "community/places/yflfavorites.h"
#include "community/friends/yfmsg.h"
#include "gui/ycdialog.h"
#include "platform/window/plwindow.h"
#include "platform/http/plurl.h"
#include "runtime/ylog.h"
#include "runtime/ytimer.h"
#include "world/ymlocid.h"
#include "runtime/yhooks.h"

#define YC_LEADER_FETCH 3
#define YC_LEADER_VIEWER 8
#define YC_VIEWER_STEP_ASIDE 1024
#define YC_VIEWER_SHOW 2048
#define YC_VIEWER_SHOWN 4096
#define YC_VIEWER_CLOSED 8192

ycNavRequest_t ycNavRequest;
int ycPagePending;

static ycWebLibImports_t s_imp;
static int s_pageViewMode = 1;
static int s_started;
static int s_fetching;   // inside the viewer's fetch
// The welcome page waits for its page's answer before it shows: at the first start the main window
// takes its place on the screen only after the welcome is asked for, and a viewer shown at once
// would be mapped where the view was, then moved over it.
static int s_welcomeWaits;

YH_TABLE(ycWebLibImports_t, s_imp,
    ywbInit, ywFetchUrl, ywShowPage, ywStopFetching, ywCloseDocumentViewer, ywDestroy, ywGetProgress,
    ywGetSecondaryDomain, ywTwoUrlsAreFromSameServer);

void ycWebLibSetImports(const ycWebLibImports_t *imports)
{
    s_imp = imports ? *imports : ycWebLibImports_t{};
}

// Tells following friends what the viewer did.
static void s_Leader(int command, const char *url, int code)
{
    std::string shared = url ? ycWorldPageSharedName(url) : std::string();
    yfSendLeaderCommand(command, nullptr, 0, nullptr, url ? shared.c_str() : nullptr, code);
}

static void s_BringMainWindowForward(void)
{
    if (plWindow_t w = ycPlatformGetMainWindow())
        plWindowRaise(w);
}

// The callbacks.

static int s_BrowserWindowsStatusChanged(void *window, int status)
{
    switch (status) {
    case 1:
    case 3:
        s_Leader(YC_LEADER_VIEWER, nullptr, YC_VIEWER_SHOWN);
        return 0;
    case 2:
    case 4:
        s_Leader(YC_LEADER_VIEWER, nullptr, YC_VIEWER_STEP_ASIDE);
        return 0;
    case 5:
        ycInterfaceSetURLText("");
        s_Leader(YC_LEADER_VIEWER, nullptr, YC_VIEWER_CLOSED);
        return 0;
    default:
        ylLogWrite(YL_ERROR, "s_BrowserWindowsStatusChanged -- Unknown status (%d), hBrowser(0x%08X)", status,
                   (unsigned)(uintptr_t)window);
        return -1;
    }
}

int ycNewSiteLinkClicked(const char *url, int *cancel, int differs)
{
    if (url) {
        ylLogWrite(YL_DEBUG, "Called ycNewSiteLinkClicked callback [%s].", url);
        if (differs == 0)
            ycUrlHistoryNoRelocate();
        ycUrlHistoryVisit(url);
    }
    if (cancel)
        *cancel = 0;
    if (s_welcomeWaits) {
        s_welcomeWaits = 0;
        ycShowDocViewer();
    }
    return 0;
}

int ycRedirectedURL(const char *url, int *flag)
{
    if (url)
        ylLogWrite(YL_DEBUG, "Called ycRedirectedURL callback [%s].", url);
    if (flag)
        *flag = 0;
    return 0;
}

int ycFetchFailed(void)
{
    ycPagePending = 0;
    s_welcomeWaits = 0;
    ylLogWrite(YL_DEBUG, "Called ycFetchFailed callback.");
    if (!s_fetching) {
        // A page that was fetched and could not be had: the viewer holds what the server or the
        // page engine said. Shown at once, in front of the view, it is the one error the user
        // sees; an alert of the view's own would wait behind it and hold the bar.
        ylLogWrite(YL_DEBUG, "ycFetchFailed: the viewer shows the failure");
        ycShowDocViewer();
        return 0;
    }
    // Nothing could be fetched (the viewer refused the address): the alert, in front of any viewer.
    s_BringMainWindowForward();
    ycDialogAlert("Sorry.\nYaro is unable to show you that web page at this time.\n"
                  "Please check your connection or try again later.",
                  "Yaro Document Viewer", nullptr);
    return 0;
}

int ycFetchTimedOut(void)
{
    ylLogWrite(YL_DEBUG, "Called ycFetchTimedOut callback.");
    return 0;
}

int ycTitleChange(const char *title)
{
    if (title) {
        ylLogWrite(YL_DEBUG, "Called Yaro's TitleChange callback [%s].", title);
        ycUrlHistorySetTitle(title);
    }
    return 0;
}

int ycSyncToLocationCB(const char *url)
{
    if (ycSetString(&ycNavRequest.url, url))
        ycLocateUrl(ycNavRequest.url, ycConsoleGetRating(), ycURLPositionRelocate);
    return 0;
}

int ycGetViewRectCB(int *x, int *y, int *width, int *height)
{
    int vx, vy, vw, vh;
    if (ycInterfaceGetViewRectScreen(&vx, &vy, &vw, &vh) != 0)
        return 0;
    if (x)
        *x = vx;
    if (y)
        *y = vy;
    if (width)
        *width = vw & 0xffff;
    if (height)
        *height = vh & 0xffff;
    return 0;
}

int ycAddFavoriteCB(const char *url, const char *title)
{
    if (!url)
        return 0;
    std::string u(url, strnlen(url, 1023));
    std::string t = title ? std::string(title, strnlen(title, 1023)) : std::string();
    yflAddBookmark(u.c_str(), title ? t.c_str() : nullptr);
    return 0;
}

// Start and stop.

int ycInitWebLib(void)
{
    ylLogWrite(YL_DEBUG, "Called ycInitWebLib()");
    static ywbCallbacks cb;
    cb.pfnBrowserWindowsStatusChanged = s_BrowserWindowsStatusChanged;
    cb.pfnNewSiteLinkClicked = ycNewSiteLinkClicked;
    cb.pfnRedirectedURL = ycRedirectedURL;
    cb.pfnFetchFailed = ycFetchFailed;
    cb.pfnFetchTimedOut = ycFetchTimedOut;
    cb.pfnTitleChange = ycTitleChange;
    cb.pfnSyncToLocation = ycSyncToLocationCB;
    cb.pfnGetViewRect = ycGetViewRectCB;
    cb.pfnAddFavorite = ycAddFavoriteCB;
    if (s_imp.ywbInit)
        s_imp.ywbInit(&cb);
    ycPagePending = 0;
    ycUrlHistoryInit();
    ycInitWebCache();
    char buf[32];
    if (ycPrefsGetValue("PageViewMode", buf, sizeof buf))
        s_pageViewMode = strcmp(buf, "FALSE") == 0 ? 0 : 1;
    ycInterfaceSetPin(s_pageViewMode);
    s_started = 1;
    return 0;
}

int ycDestroyWebLib(void)
{
    ylLogWrite(YL_DEBUG, "Called ycDestroyWebLib()");
    // After a start that failed earlier there is nothing to close, and URL lists that were never
    // loaded must not be saved over the user's.
    if (s_started) {
        if (s_imp.ywCloseDocumentViewer)
            s_imp.ywCloseDocumentViewer();
        ycUrlHistoryDestroy();
    }
    // The precaching thread is stopped and joined while the thread layer still holds its mutex.
    ycDestroyWebCache();
    if (s_started && s_imp.ywDestroy)
        s_imp.ywDestroy();
    s_started = 0;
    s_welcomeWaits = 0;
    ycTimerRemoveOneShot(ycLocateTimedOut);
    ycSetString(&ycNavRequest.url, nullptr);
    return 0;
}

// Operations on the viewer.

int ycFetchUrl(const char *url, int estimate)
{
    ylLogWrite(YL_DEBUG, "Called ycFetchUrl(%s, Do %sPrefetchAndEstimate)", url ? url : "NULL",
               estimate == 1 ? "" : "not ");
    if (url) {
        s_Leader(YC_LEADER_FETCH, url, 0);
        // A failure the viewer reports while it takes the address is a refusal: nothing started.
        s_fetching = 1;
        if (s_imp.ywFetchUrl)
            s_imp.ywFetchUrl(url);
        s_fetching = 0;
    }
    return 0;
}

int ycShowDocViewer(void)
{
    s_Leader(YC_LEADER_VIEWER, nullptr, YC_VIEWER_SHOW);
    if (s_imp.ywShowPage)
        s_imp.ywShowPage();
    ycPagePending = 0;
    return 0;
}

int ycMinimizeDocViewer(void)
{
    ylLogWrite(YL_DEBUG, "Called ycMinimizeDocViewer()");
    s_Leader(YC_LEADER_VIEWER, nullptr, YC_VIEWER_STEP_ASIDE);
    s_BringMainWindowForward();
    return 0;
}

int ycStopFetchingUrl(void)
{
    s_welcomeWaits = 0;
    ylLogWrite(YL_DEBUG, "Called ycStopFetchingUrl()");
    if (s_imp.ywStopFetching)
        s_imp.ywStopFetching();
    ycPagePending = 0;
    return 0;
}

int ycCloseDocViewer(void)
{
    s_welcomeWaits = 0;
    if (s_imp.ywCloseDocumentViewer)
        s_imp.ywCloseDocumentViewer();
    ycPagePending = 0;
    ycUrlHistoryClear();
    s_Leader(YC_LEADER_VIEWER, nullptr, YC_VIEWER_CLOSED);
    return 0;
}

float ycGetNewTravelTimeIncrement(void)
{
    ylLogWrite(YL_DEBUG, "Called ycGetNewTravelTimeIncrement()");
    // The library reports no loading progress, so the pace is fixed.
    if (s_imp.ywGetProgress) {
        long progress = 0;
        s_imp.ywGetProgress(&progress);
    }
    return 0.025f;
}

int ycGetPageViewMode(void)
{
    return s_pageViewMode;
}

void ycSetPageViewMode(int mode)
{
    s_pageViewMode = mode;
    ycPrefsSetValue("PageViewMode", mode ? "TRUE" : "FALSE");
    ycInterfaceSetPin(mode);
}

int ycTwoUrlsAreFromSameServer(const char *url1, const char *url2)
{
    return s_imp.ywTwoUrlsAreFromSameServer ? s_imp.ywTwoUrlsAreFromSameServer(url1, url2) : 0;
}

int ycContentRating(void)
{
    return ycConsoleGetRating();
}

int ycToolbarButton(long code)
{
    ylLogWrite(YL_DEBUG, "Called ycToolbarButton callback. 0x%lx", code);
    switch (code) {
    case 2:
    case YC_VIEWER_STEP_ASIDE:
        ycMinimizeDocViewer();
        return 0;
    case YC_VIEWER_SHOW:
    case YC_VIEWER_SHOWN:
        ycShowDocViewer();
        return 0;
    case 4: {
        char *current = ycUrlHistoryGetCurrent();
        if (ycSetString(&ycNavRequest.url, current))
            ycLocateUrl(ycNavRequest.url, ycConsoleGetRating(), ycURLPositionRelocate);
        free(current);
        return 0;
    }
    case YC_VIEWER_CLOSED:
        ycCloseDocViewer();
        return 0;
    default:
        return -1;
    }
}

// The welcome page.

static int s_DisplayWelcomePage(void)
{
    const char *url = ycConfig.welcomeUrl;
    if (!url || !*url) {
        ylLogWrite(YL_ERROR, "s_DisplayWelcomePage: ?welcome page URL not set...");
        return 0;
    }
    ycFetchUrl(url, 0);
    s_welcomeWaits = 1;
    return 1;
}

int ycWelcome(void)
{
    char buf[32];
    if (ycPrefsGetValue("WelcomePage", buf, sizeof buf) && buf[0])
        return 0;
    if (!s_DisplayWelcomePage()) {
        ylLogWrite(YL_ERROR, "ycWelcome: ?failed to display welcome page...");
        return 0;
    }
    if (ycPrefsSetValue("WelcomePage", "True") != 0) {
        ylLogWrite(YL_ERROR, "ycWelcome: ?unable to set one-time indicator...");
        return 0;
    }
    return 1;
}

// Locating a page's site.

bool ycUrlGetLocationId(const char *url, char *out, int size)
{
    if (!url || !*url || !out || size < 12)
        return false;
    out[0] = '\0';
    if (!s_imp.ywGetSecondaryDomain)
        return false;
    // The host decides; the query, which may hold spaces the URL parser refuses, is left out.
    std::string head(url, strcspn(url, "?# "));
    if (!plUrlIsWeb(head.c_str()))
        return false;
    size_t len = strlen(url);
    std::string domain(len + 1, '\0');
    if (!s_imp.ywGetSecondaryDomain(head.c_str(), &domain[0], (int)(len + 1)))
        return false;
    if (strcasecmp(domain.c_str(), YC_OWN_WEB_DOMAIN) != 0)
        return false;
    std::string lower(url);
    for (char &c : lower)
        c = (char)tolower((unsigned char)c);
    size_t at = lower.find("prst");
    size_t keyLen = 4;
    if (at == std::string::npos) {
        at = lower.find("locid");
        keyLen = 5;
    }
    if (at == std::string::npos)
        return false;
    const char *p = lower.c_str() + at + keyLen;
    while (*p == ' ')
        p++;
    if (*p != '=')
        return false;
    p++;
    while (*p == ' ')
        p++;
    if (strlen(p) < 11)
        return false;
    for (int i = 0; i < 11; i++)
        if (!isdigit((unsigned char)p[i]))
            return false;
    memcpy(out, p, 11);
    out[11] = '\0';
    return true;
}

// The code read as an octal number; false when a digit is 8 or 9.
static bool s_ReadOctal(const char *code, uint32_t *value)
{
    uint64_t v = 0;
    for (const char *p = code; *p; p++) {
        if (*p < '0' || *p > '7')
            return false;
        v = v * 8 + (uint64_t)(*p - '0');
    }
    *value = (uint32_t)v;
    return true;
}

int ycLocateUrl(const char *url, long value, ycLocateCallback_t callback)
{
    if (!url)
        return 0;
    char code[12];
    uint32_t id;
    if (ycUrlGetLocationId(url, code, sizeof code) && s_ReadOctal(code, &id)) {
        uint32_t x = 0, y = 0;
        ymLocationIdToXY(id, &x, &y);
        if (callback)
            callback((float)x * 4.0f, (float)y * 4.0f, -800.0f, value, 0);
        return 1;
    }
    // A code with an 8 or a 9 does not read as octal: its page is located like any other.
    if (ycLocateWorldPage(url, value, callback))
        return 1;
    ycTimerAddOneShot(5000, ycLocateTimedOut, (uintptr_t)callback);
    yflLocateURL(url, value, callback);
    return 1;
}

int ycLocateTimedOut(uint32_t, uintptr_t callback)
{
    ycLocateCallback_t cb = (ycLocateCallback_t)callback;
    if (cb)
        cb(0.0f, 0.0f, 0.0f, 0, -1);
    return 1;
}

static int ycURLPositionCallback(int mode, float x, float y, float z, long value, long status)
{
    ycNavRequest_t &r = ycNavRequest;
    if (r.mode == 0) {
        r.mode = mode;
        ylLogWrite(YL_DEBUG, "ycURLPositionCallback(%f, %f, %f, %ld, %ld)", x, y, z, value, status);
        if (status == 0) {
            r.x = x;
            r.y = y;
            if (z < 0) {
                r.standOff = -z;
                r.heading = -1;
            } else {
                r.standOff = 0;
                r.heading = z;
            }
            r.value = value;
            r.fallback = 0;
        } else if (mode == 1 && ycWorldPageSign(r.url, &r.x, &r.y, &r.standOff)) {
            // A typed site address whose sign stands here: its place, not one made up.
            r.heading = -1;
            r.value = value;
            r.fallback = 0;
        } else {
            float fx = r.x, fy = r.y;
            ycTargetSetFallback(r.url, &fx, &fy);
            r.x = fx;
            r.y = fy;
            r.heading = 0;
            r.standOff = 80;
            r.value = 255;
            r.fallback = 1;
        }
    }
    ycTimerRemoveOneShot(ycLocateTimedOut);
    return 0;
}

int ycURLPositionGoToSite(float x, float y, float z, long value, long status)
{
    return ycURLPositionCallback(1, x, y, z, value, status);
}

int ycURLPositionRelocate(float x, float y, float z, long value, long status)
{
    return ycURLPositionCallback(3, x, y, z, value, status);
}

int ycURLPositionVisit(float x, float y, float z, long value, long status)
{
    return ycURLPositionCallback(4, x, y, z, value, status);
}

int ycURLPositionShowPage(long value)
{
    return ycURLPositionCallback(2, ycNavRequest.x, ycNavRequest.y, 0.0f, value, 0);
}

// The cell's lower edge (the coordinate less its remainder in (0, 16384]) plus 9216.
static float s_Anchor(float c)
{
    if (!(c > 16384.0f))
        return 9216.0f;
    return (std::ceil(c / 16384.0f) - 1.0f) * 16384.0f + 9216.0f;
}

void ycGetCellAnchor(float x, float y, float *outX, float *outY)
{
    if (outX)
        *outX = s_Anchor(x);
    if (outY)
        *outY = s_Anchor(y);
}
