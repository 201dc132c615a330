// Shared by the terrain view tests: the injectable clock (microseconds), the keys held and the
// pointer, as doubles in the terrain view's hook table.
#pragma once
#include <cstdint>
#include <set>

#include "client/view/ycterrain.h"

extern int64_t g_terrainMicros;
extern std::set<uint32_t> g_terrainKeys;
extern int g_terrainPx, g_terrainPy;
// When each button's last press [0] and release [1] happened (ms; 0 unknown), by button 1 and 2.
extern uint32_t g_terrainButtonTick[3][2];

// Resets the doubles (clock at 1 s, no keys, pointer outside) and puts them in the table.
void TerrainInputDoubles(ycTerrainHooks_t *hooks);
