// Location ids: packing a position into its plat, region, sector, tract and unit digits and back.
#include "runtime/ylocid.h"

static const uint32_t s_levels[] = {YM_LOC_PLAT, YM_LOC_REGION, YM_LOC_SECTOR, YM_LOC_TRACT, YM_LOC_UNIT};

ymLocationId_t ymLocationIdFromXY(uint32_t x, uint32_t y)
{
    // A plat digit of 2 or more would run into the other axis's bit; keep to the world's edge.
    if (x >= YM_LOC_LIMIT)
        x = YM_LOC_LIMIT - 1;
    if (y >= YM_LOC_LIMIT)
        y = YM_LOC_LIMIT - 1;
    uint32_t id = 0;
    for (int i = 0; i < 5; i++) {
        uint32_t dx = x / s_levels[i], dy = y / s_levels[i];
        x %= s_levels[i];
        y %= s_levels[i];
        // The plat digits take one bit per axis, every lower level three.
        id = i == 0 ? dy * 2 + dx : id * 64 + dy * 8 + dx;
    }
    return id * 64;
}

int ymLocationIdToXY(ymLocationId_t id, uint32_t *x, uint32_t *y)
{
    if (!x || !y)
        return 0;
    uint32_t ox = 0, oy = 0;
    int shift = 6;
    for (int i = 4; i >= 1; i--, shift += 6) {
        ox += ((id >> shift) & 7) * s_levels[i];
        oy += ((id >> (shift + 3)) & 7) * s_levels[i];
    }
    ox += ((id >> 30) & 1) * YM_LOC_PLAT;
    oy += ((id >> 31) & 1) * YM_LOC_PLAT;
    *x = ox;
    *y = oy;
    return 1;
}
