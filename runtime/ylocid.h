// Location ids: a place of the world packed into one 32-bit word, the plat, region, sector, tract
// and unit digits of x and of y. Positions here are location units (a quarter of a world unit).
#pragma once
#include <cstdint>

typedef uint32_t ymLocationId_t;

#define YM_LOC_PLAT 262144u
#define YM_LOC_REGION 32768u
#define YM_LOC_SECTOR 4096u
#define YM_LOC_TRACT 512u
#define YM_LOC_UNIT 64u
#define YM_LOC_LIMIT 524288u   // the world is two plats wide and high

// The id of the unit cell holding (x, y). Values of YM_LOC_LIMIT or more lie outside the world and
// are taken as the last cell of their axis.
ymLocationId_t ymLocationIdFromXY(uint32_t x, uint32_t y);
// The corner of the id's unit cell with the smallest coordinates: 1, or 0 when an output is
// missing (nothing is written then).
int ymLocationIdToXY(ymLocationId_t id, uint32_t *x, uint32_t *y);
