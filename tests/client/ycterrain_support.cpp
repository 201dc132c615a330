// The terrain view tests' clock, key and pointer doubles.
#include "tests/client/ycterrain.h"

int64_t g_terrainMicros;
std::set<uint32_t> g_terrainKeys;
int g_terrainPx, g_terrainPy;
uint32_t g_terrainButtonTick[3][2];

void TerrainInputDoubles(ycTerrainHooks_t *h)
{
    g_terrainMicros = 1000000;
    g_terrainKeys.clear();
    g_terrainPx = g_terrainPy = -1;
    for (auto &b : g_terrainButtonTick)
        b[0] = b[1] = 0;
    h->buttonTick = [](int button, int down) { return g_terrainButtonTick[button][down ? 0 : 1]; };
    h->hrCount = [] { return g_terrainMicros; };
    h->hrElapsed = [](int64_t a, int64_t b) { return (b - a) / 1e6; };
    h->keyDown = [](uint32_t c) { return (int)g_terrainKeys.count(c); };
    h->mouseState = [](ycMouseState_t *m) {
        *m = {};
        m->x = g_terrainPx;
        m->y = g_terrainPy;
        return 0;
    };
    h->wallSeconds = [] { return (uint32_t)(g_terrainMicros / 1000000); };
}
