// Fuzz target of the terrain readers: a rules file read over default rules, its texture sets
// loaded, the rules prepared and asked for colours, sets added and removed; the elevation file
// read; a tract generated from the field with the rules read. Built for libFuzzer with clang, and
// as a plain replay test in the normal build.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>

#include "engine/content/ygelevation.h"
#include "engine/content/ygterrainrules.h"
#include "engine/content/ygtract.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/terrain_fuzz.h"

static std::string s_rock;

static void s_Colours(ygTerrainRules_t *rules, int slot)
{
    static const float normals[3][3] = {{0, 0, 1}, {0.6f, 0, 0.8f}, {0, -1, 0}};
    static const float heights[] = {-40000, -1, 0, 3, 250, 40000};
    for (const float *n : normals)
        for (float h : heights) {
            float c[3];
            ygTerrainRulesColor(rules, slot, c, (int32_t)h, 7, n, h);
        }
}

// A hash of the input: the costly paths take the inputs it picks, so that a replay repeats them.
// The standard library's string hash runs outside the coverage instrumentation, which made a hash
// of our own cost as much as the rest of a run.
static uint32_t s_Hash(const uint8_t *data, size_t size)
{
    const uint64_t h = std::hash<std::string_view>{}(std::string_view((const char *)data, size));
    return (uint32_t)(h ^ h >> 32);
}

// The whole-field read must see all 8 MB, and its loop takes any bytes alike, so one input in 256
// takes that path; the others put their heights straight into the field round the tract, which
// is all the tract generator reads.
static int s_FieldInput(const uint8_t *data, size_t size)
{
    return (s_Hash(data, size) >> 24) == 0;
}

// A tract (16 lit, rule-coloured tiles and their error trees) costs about as much as a hundred
// rules files: one input in 16 of those that ask for one gets it.
static int s_TractInput(const uint8_t *data, size_t size)
{
    return (s_Hash(data, size) & 15) == 0;
}

static void s_ReadField(const std::string &heights, int cut)
{
    static std::vector<char> s_field(YG_FIELD_BYTES);
    size_t filled = std::min(heights.size(), s_field.size());
    memcpy(s_field.data(), heights.data(), filled);
    while (filled < s_field.size()) {
        size_t n = std::min(filled, s_field.size() - filled);
        memcpy(s_field.data() + filled, s_field.data(), n);
        filled += n;
    }
    YDIR *dir = YDIR_CreateMemory(1);
    YDIR_SetDiskFallThrough(dir, 0);
    YDIR_AddMemoryFile(dir, "elevdata.raw", s_field.data(), (uint32_t)(s_field.size() - cut));
    const int16_t before = ygTerrain_Elevation[YG_FIELD_SIZE * YG_FIELD_SIZE - 1];
    ygTerrain_Elevation[YG_FIELD_SIZE * YG_FIELD_SIZE - 1] = (int16_t)(before ^ 0x5a5a);
    if (ygTerrainReadElevation(dir, "elevdata.raw") != !cut)
        abort();   // a whole field refused, or a short one taken
    if (cut && ygTerrain_Elevation[YG_FIELD_SIZE * YG_FIELD_SIZE - 1] != (int16_t)(before ^ 0x5a5a))
        abort();   // a refused field changed the heights
    if (dir->openCount != 0 || YDIR_Close(dir) != YDIR_OK)
        abort();
}

// The heights part repeated over the 7 x 7 field corners round the tract at (x, y).
static void s_PlaceHeights(const std::string &heights, float x, float y, float spacing)
{
    int X0 = (int)(x / (32.0f * spacing)), Y0 = (int)(y / (32.0f * spacing));
    size_t at = 0;
    for (int r = 0; r < 7; r++)
        for (int c = 0; c < 7; c++, at += 2) {
            uint8_t lo = (uint8_t)heights[at % heights.size()], hi = (uint8_t)heights[(at + 1) % heights.size()];
            int row = (Y0 - 1 + r) & (YG_FIELD_SIZE - 1), col = (X0 - 1 + c) & (YG_FIELD_SIZE - 1);
            ygTerrain_Elevation[row * YG_FIELD_SIZE + col] = (int16_t)(uint16_t)((lo | hi << 8) + 32768);
        }
}

int fuzzTerrainOne(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    fzEngine();
    if (s_rock.empty())
        s_rock.assign(YG_SET_BYTES, '\x40');
    uint8_t mode = data[0];
    std::vector<std::string> parts = fzSplit(data + 1, size - 1, 3);
    parts.resize(3);
    if ((mode & 0x10) && !parts[2].empty() && s_FieldInput(data, size))
        s_ReadField(parts[2], mode >> 5 & 1);
    YDIR *dir = YDIR_CreateMemory(4);
    YDIR_SetDiskFallThrough(dir, 0);
    YDIR_AddMemoryFile(dir, "texsets.dat", parts[0].data(), (uint32_t)parts[0].size());
    YDIR_AddMemoryFile(dir, "grass.raw", parts[1].data(), (uint32_t)parts[1].size());
    YDIR_AddMemoryFile(dir, "rock.raw", s_rock.data(), (uint32_t)s_rock.size());
    ygTerrainRules_t *rules = ygTerrainRulesCreate(dir);
    int slot = (mode & 3) * 85;   // 0, 85, 170, 255
    int read = ygTerrainRulesRead(rules, dir, "texsets.dat");
    ygTerrainRulesPrepare(rules);
    s_Colours(rules, slot);
    if (read) {
        ygTerrainRulesAddSet(rules, dir, "grass");
        ygTerrainRulesRemoveSet(rules, "rock");
        ygTerrainRulesPrepare(rules);
        s_Colours(rules, slot);
    }
    ygTract_t *tract = (mode & 0xC0) == 0xC0 && s_TractInput(data, size) ? ygTractCreate() : nullptr;
    if (tract) {
        float at = (float)(mode >> 2 & 3) * 600.0f - 32;   // one place wraps round the field's edge
        if ((mode & 0x10) && !parts[2].empty())
            s_PlaceHeights(parts[2], at, at * 2, 16.0f);
        ygTractGenerate(tract, at, at * 2, 16.0f, rules, slot);
        ygTractFree(tract);
    }
    ygTerrainRulesFree(rules);
    if (dir->openCount != 0 || YDIR_Close(dir) != YDIR_OK)
        abort();
    return read;
}

std::vector<std::string> fuzzTerrainSeeds(void)
{
    // The rules file as the system writes it: the defaults with a tilted rule and a water level.
    fzScratch();
    ygTerrainRules_t *rules = ygTerrainRulesCreate(nullptr);
    ygTerrainRule_t *r = ygTerrainRuleAdd(rules, 85);
    strcpy(r->name, "Cliff");
    strcpy(r->setName, "rock");
    r->low = -100;
    r->high = 900;
    r->direction = 45;
    r->tilt = 0.5f;
    r->minNormalZ = 0.2f;
    r->maxNormalZ = 0.9f;
    rules->slots[170].waterLevel = 12;
    ygTerrainRulesPrepare(rules);
    std::string file = ygTerrainRulesWrite(rules, "seed-texsets.dat") ? fzReadFile("seed-texsets.dat") : "";
    ygTerrainRulesFree(rules);
    std::string set(YG_SET_BYTES / 64, '\x21'), heights;
    for (int i = 0; i < 32; i++) {
        heights.push_back((char)(i * 37));
        heights.push_back((char)(0x80 + (i & 7)));
    }
    // The two seeds with heights grow until the hash picks them for the whole-field path and a tract.
    std::vector<std::string> seeds = {std::string(1, '\x00') + fzJoin({file, set}),
                                      std::string(1, '\xf5') + fzJoin({file, set, heights}),
                                      std::string(1, '\xda') + fzJoin({file, std::string(), heights})};
    for (size_t i = 1; i < seeds.size(); i++)
        for (uint8_t pad = 0; !s_FieldInput((const uint8_t *)seeds[i].data(), seeds[i].size()) ||
                              !s_TractInput((const uint8_t *)seeds[i].data(), seeds[i].size());
             pad++)
            seeds[i].push_back((char)pad);
    return seeds;
}

FUZZ_ENTRY(fuzzTerrainOne, fuzzTerrainSeeds)
