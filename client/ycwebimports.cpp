// The program's binding of the page viewer library: the library is linked by its exported names
// (the loader refuses to start the program when it or one of them is missing), and the services of
// other modules that the binding calls are installed here.
#include "client/ycwebimports.h"

#include "client/ycinterface.h"
#include "client/ycmarkers.h"
#include "client/ycplatform.h"
#include "client/ycconsolecmd.h"
#include "client/ycurlhist.h"
#include "client/ycweblib.h"
#include "building/yflocate.h"
#include "community/yflfavorites.h"
#include "community/yfmsg.h"
#include "gui/ycdialog.h"
#include "viewer/ywbexports.h"

static int s_SendLeaderCommand(int command, const char *url, int code)
{
    return yfSendLeaderCommand(command, nullptr, 0, nullptr, url, code);
}

static void s_BringMainWindowForward(void)
{
    if (plWindow_t w = ycPlatformGetMainWindow())
        plWindowRaise(w);
}

static int s_UrlHistoryLeader(int command, const char *url)
{
    return yfSendLeaderCommand(command, nullptr, 0, nullptr, url, 0);
}

void ycWebLibInstall(void)
{
    ycWebLibImports_t imp = {};
    imp.ywbInit = ywbInit;
    imp.ywFetchUrl = ywFetchUrl;
    imp.ywShowPage = ywShowPage;
    imp.ywStopFetching = ywStopFetching;
    imp.ywCloseDocumentViewer = ywCloseDocumentViewer;
    imp.ywDestroy = ywDestroy;
    imp.ywGetProgress = ywGetProgress;
    imp.ywGetSecondaryDomain = ywGetSecondaryDomain;
    imp.ywTwoUrlsAreFromSameServer = ywTwoUrlsAreFromSameServer;
    ycWebLibSetImports(&imp);

    ycWebLibHooks_t h = {};
    h.sendLeaderCommand = s_SendLeaderCommand;
    h.bringMainWindowForward = s_BringMainWindowForward;
    h.targetSetFallback = ycTargetSetFallback;
    h.interfaceSetURLText = ycInterfaceSetURLText;
    h.interfaceSetPin = ycInterfaceSetPin;
    h.interfaceGetViewRectScreen = ycInterfaceGetViewRectScreen;
    h.contentRating = ycConsoleGetRating;
    h.urlHistoryInit = [] { ycUrlHistoryInit(); };
    h.urlHistoryDestroy = [] { ycUrlHistoryDestroy(); };
    h.urlHistoryClear = ycUrlHistoryClear;
    h.urlHistoryNoRelocate = [] { ycUrlHistoryNoRelocate(); };
    h.urlHistoryVisit = ycUrlHistoryVisit;
    h.urlHistorySetTitle = [](const char *title) { ycUrlHistorySetTitle(title); };
    h.urlHistoryGetCurrent = ycUrlHistoryGetCurrent;
    h.locateOnServer = yflLocateURL;
    h.addBookmark = yflAddBookmark;
    // A page that cannot be fetched is told in an alert box.
    h.dialogAlert = [](const char *text, const char *title) { ycDialogAlert(text, title, nullptr); };
    ycWebLibSetHooks(&h);

    ycUrlHistoryHooks_t uh = {};
    uh.sendLeaderCommand = s_UrlHistoryLeader;
    ycUrlHistorySetHooks(&uh);
}
