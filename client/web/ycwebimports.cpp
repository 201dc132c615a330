// The program's binding of the page viewer library: the library is linked by its exported names
// (the loader refuses to start the program when it or one of them is missing).
#include "client/web/ycwebimports.h"

#include "client/web/ycweblib.h"
#include "viewer/ywbexports.h"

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
}
