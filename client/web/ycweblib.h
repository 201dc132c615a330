// The client's side of the page viewer library: starting and stopping it, the operations the
// client's modules use on the viewer (fetch, show, step aside, stop, close), the nine callbacks the
// library calls, the leader commands that tell following friends what the viewer did, the page
// view mode and page-pending flag, the welcome page, and locating a page's site in the world, whose
// answer is parked as the pending navigation request.
//
// The program links the library and hands its ten imports over with ycWebLibSetImports before the
// start. The binding calls its neighbours directly: the URL history, the friends protocol, the main
// window, the interface bar, the GUI's alert, the bookmarks, the target marker, the App Server's
// locate and the console's content rating.
// Everything here runs on the main thread.
#pragma once
#include <cstdint>

#include "viewer/ywbexports.h"

// The own web site's secondary domain: its URLs may carry a world location ("locid=" or "prst=").
#define YC_OWN_WEB_DOMAIN "yaro.example"

// The functions of the page viewer library that the binding calls.
typedef struct {
    int (*ywbInit)(const ywbCallbacks *callbacks);
    int (*ywFetchUrl)(const char *url, ...);
    int (*ywShowPage)(void);
    int (*ywStopFetching)(void);
    int (*ywCloseDocumentViewer)(void);
    int (*ywDestroy)(void);
    int (*ywGetProgress)(void *progress);
    char *(*ywGetSecondaryDomain)(const char *url, char *out, int size);
    int (*ywTwoUrlsAreFromSameServer)(const char *url1, const char *url2);
} ycWebLibImports_t;   // the tenth import, FilterDllMsg, is called by the dispatcher by its name

// Locate answer: x, y, z (world units; z < 0 is a stand-off distance, else a heading), the caller
// value and the status (0 found, else not found).
typedef int (*ycLocateCallback_t)(float x, float y, float z, long value, long status);


void ycWebLibSetImports(const ycWebLibImports_t *imports);   // null: none

// The pending navigation request that the terrain view carries out.
typedef struct {
    int mode;         // 0 none, 1 go to a typed URL's site, 2 show the page only, 3 move to the
                      // position, 4 go to a visited page's site
    char *url;        // owned
    float x, y, z;
    float standOff;
    float heading;    // -1: none
    long value;       // the caller's value
    int fallback;     // the target was derived from the URL's text
} ycNavRequest_t;
extern ycNavRequest_t ycNavRequest;

// Start-up step: callbacks to the library, URL history, precaching, page view mode; always 0.
int ycInitWebLib(void);
// First shutdown step: closes the viewer, saves the URL lists, stops precaching, destroys the
// library. After a start that never reached ycInitWebLib it touches neither the library nor the
// URL lists. 0.
int ycDestroyWebLib(void);

int ycFetchUrl(const char *url, int estimate);
int ycShowDocViewer(void);
int ycMinimizeDocViewer(void);
int ycStopFetchingUrl(void);
int ycCloseDocViewer(void);
float ycGetNewTravelTimeIncrement(void);
int ycGetPageViewMode(void);
void ycSetPageViewMode(int mode);
// The page-pending flag: a page fetched for the destination waits to be shown on arrival.
extern int ycPagePending;
int ycTwoUrlsAreFromSameServer(const char *url1, const char *url2);
// The user's content rating, which locate requests carry.
int ycContentRating(void);
// A leader's viewer action carried out here: 0, or -1 for a code not listed.
int ycToolbarButton(long code);
// Shows the welcome page on a user's first start: 1 when it was asked for and marked. The viewer
// shows once the page's answer comes (or its failure).
int ycWelcome(void);
// The 11-digit location code of an own-domain URL into out (size >= 12): true when there is one.
bool ycUrlGetLocationId(const char *url, char *out, int size);
// Finds the world position of a URL's site: at once from its location code or, for a page of the
// world itself, from the sign that opens it (ycLocateWorldPage); else through the server with a
// 5000 ms time-out. 0 without a URL, else 1.
int ycLocateUrl(const char *url, long value, ycLocateCallback_t callback);
int ycLocateTimedOut(uint32_t now, uintptr_t callback);
// Park a locate answer as the pending request with mode 1, 3 and 4.
int ycURLPositionGoToSite(float x, float y, float z, long value, long status);
int ycURLPositionRelocate(float x, float y, float z, long value, long status);
int ycURLPositionVisit(float x, float y, float z, long value, long status);
// Parks the pending request's URL as a page to show only (mode 2), for a page that has no place in
// the world; as the answers above, dropped while a request is pending.
int ycURLPositionShowPage(long value);
// Reference point of the 16384-unit cell that holds (x, y).
void ycGetCellAnchor(float x, float y, float *outX, float *outY);

// The callbacks of slots 1 to 8 (slot 0 is the module's own window-status handler).
int ycNewSiteLinkClicked(const char *url, int *cancel, int differs);
int ycRedirectedURL(const char *url, int *flag);
// A page that cannot be had: one fetched and failed is shown in the viewer at once (the viewer says
// what went wrong); an address the viewer refused gets the failure alert in front of any viewer.
int ycFetchFailed(void);
int ycFetchTimedOut(void);
int ycTitleChange(const char *title);
int ycSyncToLocationCB(const char *url);
int ycGetViewRectCB(int *x, int *y, int *width, int *height);
int ycAddFavoriteCB(const char *url, const char *title);
