// Build menu: the three ways into build mode (on a leased property chosen from the list the App
// Server sends, in front of the user, at a location saved on this machine), the property list
// (request 126, one reply 127 per property), the pending property of the Leasing Manager's "Build
// Now", and the property and saved-location dialogs.
//
//     ycBuildMenuAction(3);   // ask for the member's properties; the dialog shows when the list ends
//     ycBuildMenuAction(4);   // build in front of the user
//     ycBuildMenuAction(5);   // the saved-locations dialog
//     "Build Now" after a lease: ycBuildSetPendingProperty(name, location); ycBuildAtProperty(1);
//
// The GUI configuration's "customize" and "lease" menus call ycBuildMenuAction and
// ycBuildHasSavedLocations through the GUI shell table; reply 127 reaches ycBuildPropertiesReply
// through ylwPropertiesRespProc in the client message handler table. Main thread only.
#pragma once
#include <cstdint>

#include "building/leasing/ylwmsg.h"

#define YBM_PROPERTY_NAME 32

// One entry of the property and saved-location lists.
typedef struct {
    char name[YBM_PROPERTY_NAME];
    uint32_t code;        // location id; 0 for a saved location
    uint32_t flags;       // 0x10 published, 0x20 under review
    uint32_t extent;      // 1 for a saved location
    uint32_t allowance;   // 8000 for a saved location
} ybmProperty_t;

#define YBM_FLAG_PUBLISHED 0x10u
#define YBM_FLAG_REVIEW 0x20u

// The chosen or pending property and the reply state.
typedef struct {
    char name[36];
    uint32_t code;
    uint32_t extent;
    uint32_t allowance;
    uint32_t pending;    // "Build Now" waits for its property's row
    uint32_t awaiting;   // reply 127 rows are expected
    uint32_t rows;       // rows with a location code so far
} ybmMenuState_t;
extern ybmMenuState_t ybmMenu;

// 3 property list, 4 in front of the user, 5 saved locations; others do nothing. Action 3 gives
// the request's result, the others 0.
int ycBuildMenuAction(int action);
// 1 when some folder under "Updates\Sites" holds its location file.
int ycBuildHasSavedLocations(void);
// "Build Now": the property just leased becomes the pending one.
void ycBuildSetPendingProperty(const char *name, uint32_t code);
// Builds at the chosen property, or (pending) asks for the list to learn its allowance first.
int ycBuildAtProperty(uint32_t extent);
// One reply 127 row, or null for none.
void ycBuildPropertiesReply(const ylwMsgProperty_t *row);
// Client message handler of reply 127.
int ylwPropertiesRespProc(int channel, int32_t socketWord, int msgId, void *record, int recordLen);
// The entries the dialog that is open lists (1-based like its list), for the window's tests.
const ybmProperty_t *ybmMenuEntry(int index);
// Tells the user that build mode could not bring them to the named site (a property off the land,
// or ground that never loaded); null or empty name: the spot itself.
void ybmMenuShowUnreachable(const char *name);
// Frees both dialogs (at GUI shutdown).
void ybmMenuDestroy(void);
