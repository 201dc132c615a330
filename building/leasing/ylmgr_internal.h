// The wizard record shared by the Leasing Manager's frame (ylmgr.cpp) and its pages (ylmgrpages.cpp).
#pragma once
#include "building/leasing/ylmgr.h"

typedef struct {
    int running;
    int state;              // 0 rising, 1 loading, 2 choosing, 3 chosen
    int risen;
    int guard;
    uint32_t lastDigits;    // tract digits of the last check, 0 none
    int savedPerspective, savedChat, savedFriends;
    int originX, originY;   // page origin
    float pick[3];
    uint32_t selectedUnit;
    char locationName[32];
    int leaseResult, priceResult;
    int selectionType, selectionSize;
    uint32_t markedUnit;
    int markedSize, marked;
    int otherMembership;
    ycAccountInfo_t account;
} ylmWizard_t;

extern ylmWizard_t ylmW;

#define YLM_DEFAULT_NAME "Leased Yaro Property"

void ylmReset(void);
void ylmBeginSession(void);
void ylmUnmarkSelection(void);   // a marked selection back to 192, 0, 0 and unmarked
void ylmWaitCursor(int wait);   // the main window's cursor: 1 wait, 0 arrow
// The account requests of the membership and security pages, answered while the main loop turns.
int ylmVerifySecurityPassword(uint32_t memberId, uint32_t personalityId, const char *password);
int ylmGetAccountInfo(uint32_t memberId, uint32_t personalityId, ycAccountInfo_t *account);
// The location id under a world point (quarter units, truncated).
uint32_t ylmLocationAt(float x, float y);
// The lease value sent in requests 111 and 113, and the unit of the last price request.
int ylmLeaseValue(void);
void ylmSetPricedUnit(uint32_t unit);
// Ends the processing page's wait for the App Server's answers (no time-out, no lease asked for).
void ylmStopWaiting(void);
// The legend became visible or hidden: the map input callback in or out.
void ylmLegendShown(int shown);
