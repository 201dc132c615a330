// Shared by the terrain view tests: the injectable clock (microseconds), the keys held and the
// pointer, as doubles in the terrain view's hook table.
#pragma once
#include <cstdint>
#include <set>

#include "client/ycterrain.h"

extern int64_t g_terrainMicros;
extern std::set<uint32_t> g_terrainKeys;
extern int g_terrainPx, g_terrainPy;

// Resets the doubles (clock at 1 s, no keys, pointer outside) and puts them in the table.
void TerrainInputDoubles(ycTerrainHooks_t *hooks);
