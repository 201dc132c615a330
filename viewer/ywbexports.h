// What the page viewer library exports to the program. The program imports these by name; they
// are plain C functions that return int (0 done, -1 failure or nothing to act on), take viewer
// windows as opaque pointers and never let an exception out.
#pragma once
#include "platform/window/plwindow.h"

extern "C" {

// The program's nine callbacks, in this order. The library calls slots 0, 1, 3, 5, 6, 7 and 8;
// texts are lent for the duration of the call. Each result is ignored.
typedef struct {
    // 1 shown, 2 hidden, 3 activation changed while not minimised, 4 while minimised, 5 closing.
    int (*pfnBrowserWindowsStatusChanged)(void *window, int status);
    // The top-level page of a normal window starts to load url. differs is 0 when url is what the
    // program asked for last, 1 otherwise; leaving 1 in *cancel stops the navigation.
    int (*pfnNewSiteLinkClicked)(const char *url, int *cancel, int differs);
    int (*pfnRedirectedURL)(const char *url, int *flag);
    // A page the program asked for, or the top page of a normal window, cannot be shown: refused,
    // not started, no answer from its server, or an error status.
    int (*pfnFetchFailed)(void);
    int (*pfnFetchTimedOut)(void);
    int (*pfnTitleChange)(const char *title);
    int (*pfnSyncToLocation)(const char *url);
    // The 3D view's rectangle on the screen.
    int (*pfnGetViewRect)(int *x, int *y, int *width, int *height);
    int (*pfnAddFavorite)(const char *url, const char *title);
} ywbCallbacks;

int ywbInit(const ywbCallbacks *callbacks);
int ywbDestroy(void);
int ywDestroy(void);
int ywbOpenBrowser(void **window);
int ywbUpdateBrowserPosition(void *window);
int ywbStopFetching(void *window);

// Loads url in the current viewer (opening one when there is none) without showing it. Only
// http and https URLs, and "file:" URLs of the program folder's "pages" folder, are opened. When
// the page cannot be asked for, the program hears of it through pfnFetchFailed as well as the -1.
int ywFetchUrl(const char *url, ...);
int ywShowPage(void);
int ywHidePage(void);
int ywStopFetching(void);
int ywRefresh(void);
int ywBack(void);
int ywForward(void);
int ywMinimizeDocView(void);
int ywCloseDocumentViewer(void);
int ywGetProgress(void *progress);
// out (size bytes) receives the URL host's last two labels; returns out, or null.
char *ywGetSecondaryDomain(const char *url, char *out, int size);
// 1 same host, -1 other hosts of one secondary domain, 0 otherwise.
int ywTwoUrlsAreFromSameServer(const char *url1, const char *url2);

// Offers a message the program took from its queue to the viewer windows' own key handling.
// The page views take their keys from the toolkit directly, so nothing is ever consumed here:
// always 0.
int FilterDllMsg(plMsg_t *msg);

// Held for the program; they do nothing and return 0.
int ywAddBookmark(char *url);
int ywListVisitedUrls(void);
int ywPrefetchUrl(char *url, unsigned long *handle, unsigned long flags);
int ywPrintPage(void);
int ywPrintSetup(void);
int ywRemoveBookmark(char *url);
int ywUncacheUrls(unsigned long count, char *urls);
int ywUrlWasVisitedRecently(char *url, int *visited);
int ywVisitedUrl(char *url);
int ywDisableButtons(void);
int ywEnableButtons(void);
int ywSetDownloadTimeout(void);
int ywSetupPageWindow(void);
int ywStopPrefetching(void);
}
