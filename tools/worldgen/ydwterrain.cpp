// The default terrain "scene\terr_default": a multifractal landscape with a flat plateau under the
// default cameras and one lake to the north-east, the rule slots "Temperate" and "Plaza" over five
// tileable texture sets, the rule map, the detail and water textures, and the two cloud layers.
// The engine's own writers make the elevation, rules and rule-map files.
#include "tools/worldgen/ydwgen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/content/ygelevation.h"
#include "engine/content/ygterrainrules.h"
#include "engine/y3dpalette.h"
#include "tools/gen/ytexgen.h"
#include "tools/worldgen/ydwwork.h"

#define N YG_FIELD_SIZE

// ---- tileable noise ----

static uint32_t s_Hash(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Value noise over a lattice of cells x cells that wraps at the picture's 128 texels, 0..1.
static float s_Lattice(int x, int y, int cells, uint32_t seed)
{
    float step = 128.0f / (float)cells;
    float fx = (float)x / step, fy = (float)y / step;
    int x0 = (int)fx, y0 = (int)fy;
    float tx = fx - (float)x0, ty = fy - (float)y0;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    auto v = [&](int cx, int cy) {
        return (float)(s_Hash((uint32_t)(cx % cells), (uint32_t)(cy % cells), seed) & 0xffff) / 65535.0f;
    };
    float a = v(x0, y0) + (v(x0 + 1, y0) - v(x0, y0)) * tx;
    float b = v(x0, y0 + 1) + (v(x0 + 1, y0 + 1) - v(x0, y0 + 1)) * tx;
    return a + (b - a) * ty;
}

static float s_Turbulence(int x, int y, uint32_t seed)
{
    return 0.5f * s_Lattice(x, y, 8, seed) + 0.3f * s_Lattice(x, y, 16, seed + 1) +
           0.2f * s_Lattice(x, y, 64, seed + 2);
}

// Set names sort before "ruledata.pcx": the file manager's pattern search over the pack index
// takes a run of neighbouring names, so every ".raw" of the folder must sit in one run.
typedef struct {
    const char *name;
    uint8_t dark[3], light[3];
    int bricks;   // paving joints
} s_SetLook_t;

static const s_SetLook_t s_sets[] = {
    {"grass", {52, 92, 30}, {112, 160, 60}, 0},  {"rock", {88, 82, 76}, {160, 152, 140}, 0},
    {"beach", {176, 156, 110}, {224, 208, 160}, 0}, {"frost", {200, 208, 220}, {250, 250, 252}, 0},
    {"paving", {120, 116, 108}, {176, 170, 160}, 1},
};

// A 128 x 128 RGB set that tiles in both directions.
static std::string s_Set(const s_SetLook_t &look, uint32_t seed)
{
    std::string out(YG_SET_BYTES, '\0');
    for (int y = 0; y < YG_SET_SIZE; y++)
        for (int x = 0; x < YG_SET_SIZE; x++) {
            float t = s_Turbulence(x, y, seed);
            if (look.bricks && ((y % 32) == 0 || ((x + (y / 32 % 2) * 16) % 32) == 0))
                t *= 0.45f;
            for (int c = 0; c < 3; c++)
                out[((size_t)y * YG_SET_SIZE + x) * 3 + c] =
                    (char)(uint8_t)std::lround(look.dark[c] + (look.light[c] - look.dark[c]) * t);
        }
    return out;
}

// ---- elevation ----

static float s_Smooth(float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

static int s_Cell(float world)
{
    return (int)((world - YDW_TERRAIN_ORIGIN) / YDW_FIELD_SPACING);
}

// The plateau's centre cell and half width: flat for two cells past both cameras, as the tract
// generator reads two field samples on either side of a tile.
static void s_Plateau(int *cx, int *cy, int *half)
{
    int a = s_Cell(YDW_CAMERA_A), b = s_Cell(YDW_CAMERA_B);
    *cx = *cy = (a + b) / 2;
    *half = (std::max(a, b) - std::min(a, b)) / 2 + 5;
}

static void s_ShapeElevation(void)
{
    ygTerrainGenerateElevation(0.0f, 0.0f, 16.0f, 20000.0f, 1000.0f, 0.0f, 6, 20260101u);
    // Hills from 70 to 500 between the 1st and 99th percentiles of the noise; the few lower
    // places are pressed into gentle hollows that stay above the water, so the lake is the only one.
    std::vector<int16_t> sorted(ygTerrain_Elevation, ygTerrain_Elevation + N * N);
    std::nth_element(sorted.begin(), sorted.begin() + N * N / 100, sorted.end());
    float lo = sorted[N * N / 100];
    std::nth_element(sorted.begin(), sorted.begin() + N * N / 100 * 99, sorted.end());
    float hi = std::max(lo + 1.0f, (float)sorted[N * N / 100 * 99]);
    for (int i = 0; i < N * N; i++) {
        float v = 70.0f + 430.0f * ((float)ygTerrain_Elevation[i] - lo) / (hi - lo);
        if (v < 70.0f)
            v = std::max(50.0f, 70.0f - (70.0f - v) * 0.2f);
        ygTerrain_Elevation[i] = (int16_t)std::lround(std::min(v, 3000.0f));
    }

    int cx, cy, half;
    s_Plateau(&cx, &cy, &half);
    int lx = s_Cell(YDW_LAKE_X), ly = s_Cell(YDW_LAKE_Y);
    for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) {
            int16_t &h = ygTerrain_Elevation[y * N + x];
            // Plateau: flat inside, eased into the land over ten cells.
            float d = (float)std::max(std::abs(x - cx), std::abs(y - cy)) - (float)half;
            float k = s_Smooth(d / 10.0f);
            float v = YDW_PLATEAU_HEIGHT + (h - YDW_PLATEAU_HEIGHT) * k;
            // Lake: a bowl down to 12 under the water level's 40, its rim at 70.
            float r = std::hypot((float)(x - lx), (float)(y - ly));
            if (r < 12.0f) {
                float bowl = 12.0f + (70.0f - 12.0f) * s_Smooth(r / 12.0f);
                v = std::min(v, bowl);
            }
            h = (int16_t)std::lround(v);
        }
}

// ---- the terrain folder ----

static std::string s_Folder(const char *member)
{
    return std::string(YDW_TERRAIN) + "\\" + member;
}

bool ydwTerrain(ydwWorld_t *w, std::string *why)
{
    ydwWork_t work;
    if (!ydwWorkOpen(&work, why))
        return false;

    s_ShapeElevation();
    std::string path = work.dir + "/elevdata.raw";
    if (!ygTerrainWriteElevation(path.c_str()))
        return ydwFail(why, "cannot write the elevation field");
    w->packed.push_back({s_Folder("elevdata.raw"), ydwReadWhole(path)});

    // Sets, then the rules over them.
    std::vector<std::string> sets;
    YDIR *dir = YDIR_CreateMemory(8);
    for (size_t i = 0; i < sizeof s_sets / sizeof s_sets[0]; i++) {
        sets.push_back(s_Set(s_sets[i], 7000u + (uint32_t)i * 11u));
        std::string name = std::string(s_sets[i].name) + ".raw";
        w->packed.push_back({s_Folder(name.c_str()), sets.back()});
    }
    for (size_t i = 0; i < sets.size(); i++)
        YDIR_AddMemoryFile(dir, (std::string(s_sets[i].name) + ".raw").c_str(), sets[i].data(), (uint32_t)sets[i].size());
    ygTerrainRules_t *rules = ygTerrainRulesCreate(dir);
    struct {
        const char *name, *set;
        int32_t low, high;
        float minZ, maxZ;
    } temperate[] = {
        {"Shore", "beach", 0, 52, 0.0f, 1.0f},     {"Snow", "frost", 440, 32767, 0.55f, 1.0f},
        {"Grass", "grass", 0, 32767, 0.8f, 1.0f}, {"Rock", "rock", -32768, 32767, 0.0f, 1.0f},
    };
    // Every slot the same roughness: tracts of both slots meet without a step.
    for (int s = 0; s < 2; s++) {
        ygTerrainRuleSlot_t *slot = &rules->slots[s];
        while (slot->rules)
            ygTerrainRuleRemove(rules, s, slot->rules);
        snprintf(slot->name, sizeof slot->name, "%s", s == 0 ? "Temperate" : "Plaza");
        slot->waterLevel = s == 0 ? YDW_WATER_LEVEL : YG_NO_WATER;
    }
    for (const auto &t : temperate) {
        ygTerrainRule_t *r = ygTerrainRuleAdd(rules, 0);
        snprintf(r->name, sizeof r->name, "%s", t.name);
        snprintf(r->setName, sizeof r->setName, "%s", t.set);
        r->low = t.low, r->high = t.high, r->minNormalZ = t.minZ, r->maxNormalZ = t.maxZ;
    }
    ygTerrainRule_t *paving = ygTerrainRuleAdd(rules, 1);
    snprintf(paving->name, sizeof paving->name, "Paving");
    snprintf(paving->setName, sizeof paving->setName, "paving");
    paving->low = -32768, paving->high = 32767, paving->minNormalZ = 0.0f;
    for (const char *name : {"beach", "frost", "paving"})
        ygTerrainRulesAddSet(rules, dir, name);
    ygTerrainRulesPrepare(rules);   // grass and rock came in with the defaults
    path = work.dir + "/texsets.dat";
    bool ok = ygTerrainRulesWrite(rules, path.c_str()) != 0;
    if (ok)
        w->packed.push_back({s_Folder("texsets.dat"), ydwReadWhole(path)});

    // Rule map: "Plaza" on the tracts of the plateau, "Temperate" elsewhere.
    std::vector<uint8_t> slotMap((size_t)YG_SLOTMAP_SIZE * YG_SLOTMAP_SIZE, 0);
    int cx, cy, half;
    s_Plateau(&cx, &cy, &half);
    for (int ty = (cy - half) / 4; ty <= (cy + half) / 4; ty++)
        for (int tx = (cx - half) / 4; tx <= (cx + half) / 4; tx++)
            slotMap[(size_t)ty * YG_SLOTMAP_SIZE + tx] = 1;
    uint8_t palette[768] = {0};
    for (int i = 0; i < 256; i++)
        palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] = (uint8_t)i;
    path = work.dir + "/ruledata.pcx";
    if (ok && Y3D_WritePCX(path.c_str(), palette, slotMap.data(), YG_SLOTMAP_SIZE, YG_SLOTMAP_SIZE, YG_SLOTMAP_SIZE))
        w->packed.push_back({s_Folder("ruledata.pcx"), ydwReadWhole(path)});
    else
        ok = false;

    // The shaded map of the whole field, as the map view's plat map shows it (north up).
    if (ok) {
        std::vector<uint8_t> shade((size_t)N * N * 3);
        ygTerrainShadeImage(shade.data(), rules, slotMap.data());
        std::vector<uint8_t> rgba((size_t)N * N * 4);
        for (int y = 0; y < N; y++)
            for (int x = 0; x < N; x++) {
                const uint8_t *s = &shade[((size_t)(N - 1 - y) * N + x) * 3];
                uint8_t *o = &rgba[((size_t)y * N + x) * 4];
                o[0] = s[0], o[1] = s[1], o[2] = s[2], o[3] = 255;
            }
        std::string jpg;
        if (!ydwEncode("map\\plat.jpg", rgba.data(), N, N, &jpg, why))
            ok = false;
        else
            w->packed.push_back({"map\\plat.jpg", jpg});
        // The region map of the default start: plat 3, region (0, 0), from world 1048576 in x and
        // y over 131072 units (256 field samples), north up, each sample two pixels wide.
        const int region = 512, first = (int)((1048576.0f - YDW_TERRAIN_ORIGIN) / YDW_FIELD_SPACING);
        std::vector<uint8_t> part((size_t)region * region * 4);
        for (int y = 0; y < region; y++)
            for (int x = 0; x < region; x++) {
                int fx = first + x / 2, fy = first + (region - 1 - y) / 2;
                const uint8_t *s = &shade[((size_t)fy * N + fx) * 3];
                uint8_t *o = &part[((size_t)y * region + x) * 4];
                o[0] = s[0], o[1] = s[1], o[2] = s[2], o[3] = 255;
            }
        // Regions without their own map show a plain chart of squares.
        std::vector<uint8_t> none((size_t)region * region * 4);
        for (int y = 0; y < region; y++)
            for (int x = 0; x < region; x++) {
                uint8_t g = (x % 64 == 0 || y % 64 == 0) ? 150 : 200;
                uint8_t *o = &none[((size_t)y * region + x) * 4];
                o[0] = (uint8_t)(g - 40), o[1] = (uint8_t)(g - 20), o[2] = g, o[3] = 255;
            }
        std::string regionJpg, noneJpg;
        if (ok && ydwEncode("map\\region300.jpg", part.data(), region, region, &regionJpg, why) &&
            ydwEncode("map\\noregion.jpg", none.data(), region, region, &noneJpg, why)) {
            w->packed.push_back({"map\\region300.jpg", regionJpg});
            w->packed.push_back({"map\\noregion.jpg", noneJpg});
        } else {
            ok = false;
        }
    }
    ygTerrainRulesFree(rules);
    YDIR_Close(dir);
    if (!ok)
        return ydwFail(why, why && !why->empty() ? *why : "cannot write the terrain rules or rule map");

    // Detail multiplier (grey about 128, so the light maps keep their brightness), water, clouds.
    ytgPicture_t detail, water, cloud[2];
    detail.width = detail.height = 128;
    water.width = water.height = 128;
    for (int i = 0; i < 2; i++)
        cloud[i].width = cloud[i].height = 128;
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++) {
            uint8_t g = (uint8_t)std::lround(112 + 32 * s_Turbulence(x, y, 9100));
            detail.rgba.insert(detail.rgba.end(), {g, g, g, 255});
            float t = s_Turbulence(x, y, 9200);
            water.rgba.insert(water.rgba.end(),
                              {(uint8_t)(30 + 30 * t), (uint8_t)(70 + 50 * t), (uint8_t)(120 + 60 * t), 255});
            for (int i = 0; i < 2; i++) {
                float c = s_Turbulence(x, y, 9300 + (uint32_t)i * 50);
                float a = s_Smooth((c - 0.45f) / 0.3f);
                cloud[i].rgba.insert(cloud[i].rgba.end(), {255, 255, 255, (uint8_t)std::lround(a * (i ? 160 : 220))});
            }
        }
    auto chain = [](const ytgPicture_t &p) {
        std::vector<ytgPicture_t> levels = {p};
        while (levels.back().width > 1)
            levels.push_back(ytgHalve(levels.back()));
        return levels;
    };
    w->packed.push_back({s_Folder("tmult.mip"), ytgMIPLevels(chain(detail), false)});
    w->packed.push_back({s_Folder("water.tga"), ytgTGA(water, 24, false)});
    w->packed.push_back({"scene\\cloud1m.mip", ytgMIPLevels(chain(cloud[0]), true)});
    w->packed.push_back({"scene\\cloud2m.mip", ytgMIPLevels(chain(cloud[1]), true)});
    return true;
}
