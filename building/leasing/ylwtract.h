// Tract information and the unit overlay: the lease session's start and end, the nine
// land-information requests around the user and their replies in the tract table, the table of
// leased units the App Server reports, the unit tints painted on the terrain (and the tint list
// that remembers them), the check of a clicked point, the tract information under the pointer and
// the under-water test of the selected unit.
//
// Geometry: a world point becomes a location id through quarter units (x * 0.25, truncated); a
// unit is 64 quarter units square, a tract 8 x 8 units. Unit n of a tract is tract code | n << 6.
//
//     ylwStartLeaseSession();       // 115 and nine 109 requests; replies tint the terrain
//     ylwCheckUnits(x, y);          // what a click there may lease
//     ylwEndLeaseSession();         // tints and grid lines off, gravity on
//
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "world/ymlocid.h"

#define YLW_TRACTS 10          // nine around the user and one spare
#define YLW_LEASED_UNITS 1024
#define YLW_LAND_REQUESTS 9
#define YLW_SELECTION_SIZE 1

// Unit word bits.
typedef enum {
    YLW_UNIT_LEASED = 0x2000,
    YLW_UNIT_UNAVAILABLE = 0x4000,
} ylwUnitFlags_t;

// Tract kinds.
#define YLW_KIND_INSTANT 1
#define YLW_KIND_ASSISTED 2

typedef struct {
    uint32_t tractCode;   // 0 a free record
    int32_t kind;
    uint32_t words[3];
    uint32_t units[64];
    uint32_t word;
    int32_t visitors;
} ylwTract_t;

typedef struct {
    uint32_t unit;
    uint32_t value;
    char text[256];
} ylwLeasedUnit_t;

typedef struct {
    float x, y;           // world corner of the unit
    uint8_t rgb[3];
} ylwTint_t;

// Sets the session flag, empties the tract table and the reply count, then sends 115 and the nine
// land-information requests; 0, or -7 without the App Server (reported, logged, overlay ended).
int ylwStartLeaseSession(void);
// The nine 109 requests around the position camera (the user's own tract fifth); gravity off and
// the requests-sent flag set afterwards. 0, or -7 without the App Server.
int ylwRequestLandInfo(void);
// Camera level again, HUD cleared, tints and grid lines off, logo highlights ended, gravity on.
void ylwEndLeaseSession(void);

// Handlers of 110 and 119.
int ylwLandInfoRespProc(int channel, int32_t socketWord, int msgId, void *record, int recordLen);
int ylwLeasedUnitRespProc(int channel, int32_t socketWord, int msgId, void *record, int recordLen);

// Tints one unit (grid lines on); the int is not used.
void ylwUnitHighlightAdd(ymLocationId_t unit, int unused, const uint8_t *rgb);
// A unit: every tint-list entry of its cell and its terrain tint. 0: every tint. 0xffffffff: every
// tint, then with keepGrid 0 the grid lines on in edge mode 2 and the grid rebuilt around its
// centre without loading tracts; with keepGrid 1 the grid lines off.
void ylwUnitHighlightRemove(ymLocationId_t unit, int keepGrid);
// Paints every unit of the tint list again with its own colour.
void ylwUnitHighlightRestore(void);

// For a selection at the clicked world point: 1 free unit of an instant tract, -6 occupied unit of
// one, 2 assisted tract, 0 tract not for lease, 9 across two tracts, -2 tract not in the table or
// of another kind.
int ylwCheckUnits(int x, int y);
// Kind of the tract under the world point, -1 when it is not in the table.
int ylwTractKindAt(float x, float y);
// 1 when the unit is leased or not available in any of the first nine records.
int ylwUnitOccupied(ymLocationId_t unit);
// The tract under the screen point: its visitors, and for an assisted tract the lease URL or the
// leased-unit text reported for it. 1 with the outputs written; 0 (nothing written) when no
// terrain is hit or the tract is not in the table.
int ylwTractInfoAt(int sx, int sy, int *visitors, char *text, size_t textSize);
// 1 when the water level at the centre of the selected unit is above the terrain there.
int ycLeaseMgrIsUnderwater(void);

// Read by the Leasing Manager and tests.
const ylwTract_t *ylwTracts(int *count);
const ylwLeasedUnit_t *ylwLeasedUnits(int *count);
int ylwRequestsSent(void);
int ylwSessionRunning(void);
// The tint at that position of the list (newest first), null past the end; *count the length.
const ylwTint_t *ylwTintAt(int position, int *count);

// Marks every record of the tract stale (tract code 9) after a lease changed it.
void ylwMarkTractStale(uint32_t tractCode);

// Module shutdown: the session flag cleared and the tint list emptied.
void ylwTractShutdown(void);
