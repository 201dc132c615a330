// The Leasing Manager: an eight-step wizard in the 3D view with which a member leases one unit of
// land. This module is its frame (start and exit with the interface put aside and back, the camera
// lifted above the land, the legend with its per-frame tick, the restart when the user moves into
// another tract, clicks and hover on the map) and its pages with the lease transaction (price,
// name, agreement, membership, security password, processing, success with the confirmation
// document and the hand-off to the build manager).
//
//     ycLeaseMgrStart();        // the interface's lease action, world scene only
//     ... legend tick each frame; App Server replies step the pages ...
//     ycLeaseMgrExit();         // the legend's button, the error and success pages
//
// Main thread only. The tract data and the unit tints are ylwtract's.
#pragma once
#include <cstdint>

#include "gui/ycguiwidget.h"
#include "runtime/net/yurequest.h"

// Lease and price results kept in the wizard record.
typedef enum {
    YLM_LEASE_TAKEN = -1,
    YLM_PRICE_NONE = -2,
    YLM_BAD_ACCOUNT = -4,
    YLM_WRITE_FAILED = -5,
    YLM_NO_SERVER = -7,
} ylwLeaseResult_t;

// The wizard's pages (the legend included), in the order in which an exit hides them.
typedef enum {
    YLM_PAGE_LOADING,
    YLM_PAGE_STEP1,
    YLM_PAGE_NEARBY,
    YLM_PAGE_CONNLOST,
    YLM_PAGE_LEGEND,
    YLM_PAGE_PRICE_LOADING,
    YLM_PAGE_NO_PRICE,
    YLM_PAGE_PRICE,
    YLM_PAGE_NAME,
    YLM_PAGE_AGREEMENT,
    YLM_PAGE_MEMBERSHIP,
    YLM_PAGE_PROCESSING,
    YLM_PAGE_SUCCESS,
    YLM_PAGE_TAKEN,
    YLM_PAGE_FAILED,
    YLM_PAGE_SECURITY,
    YLM_PAGE_COUNT
} ylmPage_t;

// How long the processing page waits for each answer of the App Server (the unit check, then the
// lease) before it takes the server for lost and shows the connection-lost page.
#define YLM_REPLY_WAIT_MS 30000u

// ---- session and map ----

// Starts the wizard in the world scene (anything else, or a wizard already running, does nothing); 0.
int ycLeaseMgrStart(void);
// Leaves the wizard: pages hidden, record reset, interface back, overlay ended; 0.
int ycLeaseMgrExit(void);
// 1 when the wizard is not running.
int ycLeaseMgrIsInactive(void);
// The running flag (the scene manager, terrain view, movements and login read it).
int ycLeaseMgrRunning(void);
// While running: the connection-lost page (in place of the processing page, whose wait is over).
void ycLeaseMgrConnectionLost(void);
// While running and for -7 only: the connection-lost page.
void ycLeaseMgrReportFailure(int code);
void ycLeaseMgrSetLeaseResult(int result);
void ycLeaseMgrSetPriceResult(int result);
// The 111 request for the unit under the screen point when its tract leases instantly.
void ylwRequestPrice(int sx, int sy);
// Paints size x size units from the unit of `location` in the colour and remembers them as marked.
void ycLeaseMgrMarkSelection(uint32_t location, int size, const uint8_t *rgb);
// The per-frame tick of the legend (also called by tests).
void ycLeaseMgrLegendTick(void);
// The map's click and hover at a screen point, and the hover marker's end.
void ycLeaseMgrMapClick(int sx, int sy);
void ycLeaseMgrMapHover(int sx, int sy);
void ycLeaseMgrHoverOff(void);
// Read access for the pages and tests.
int ycLeaseMgrState(void);
uint32_t ycLeaseMgrSelectedUnit(void);
int ycLeaseMgrLeaseResult(void);
int ycLeaseMgrPriceResult(void);
const char *ycLeaseMgrLocationName(void);
// The hover marker: 1 while it is on, its corner and colour.
int ycLeaseMgrHoverMarker(float *x, float *y, uint8_t *rgb);

// ---- pages and the lease transaction ----

void ycLeaseMgrNextPage(void);
int ylwPriceRespProc(int channel, int32_t socketWord, int msgId, void *record, int recordLen);
int ylwLeaseParcelRespProc(int channel, int32_t socketWord, int msgId, void *record, int recordLen);
int ylwLeaseStartRespProc(int channel, int32_t socketWord, int msgId, void *record, int recordLen);
int ylwUnitCheckRespProc(int channel, int32_t socketWord, int msgId, void *record, int recordLen);
void ycLeaseMgrMembershipPage(void);
void ycLeaseMgrSecurityStep(void);
int ycLeaseMgrOtherMembership(void);
void ycLeaseMgrProcessLease(void);
void ylwSetLocationName(const char *name);
int ylwGetPrice(void);

// Shows or hides one page (building it on first use); 1 when it is shown.
void ycLeaseMgrShowPage(int page, int on);
int ycLeaseMgrPageShown(int page);
// The dialog of a page once built, else null (tests press its buttons).
ycGUIWidget_t *ycLeaseMgrPage(int page);
// Hides every page.
void ycLeaseMgrHidePages(void);
// The success document's text as written, and its path (empty when none is kept).
const char *ycLeaseMgrSuccessText(void);
const char *ycLeaseMgrSuccessPath(void);
// The site number "%03o-%04o-%04o" of a location id.
void ylmSiteNumber(uint32_t location, char out[16]);
// Frees the pages and wipes the kept secrets (program shutdown).
void ycLeaseMgrShutdown(void);
