// Fuzz target of the terrain readers: a rules file read over default rules, its texture sets
// loaded, the rules prepared and asked for colours, sets added and removed; the elevation file
// read; a tract generated from the field with the rules read. Built for libFuzzer with clang, and
// as a plain replay test in the normal build.
#include <cstdlib>
#include <cstring>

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
    YDIR *dir = YDIR_CreateMemory(4);
    YDIR_SetDiskFallThrough(dir, 0);
    YDIR_AddMemoryFile(dir, "texsets.dat", parts[0].data(), (uint32_t)parts[0].size());
    YDIR_AddMemoryFile(dir, "grass.raw", parts[1].data(), (uint32_t)parts[1].size());
    YDIR_AddMemoryFile(dir, "rock.raw", s_rock.data(), (uint32_t)s_rock.size());
    // The field is read again only when its part changed: the reader's loop over the whole field
    // would otherwise take most of the run.
    static std::string s_lastHeights;
    static int s_lastCut = -1;
    std::string field;
    int cut = mode >> 5 & 1;
    if ((mode & 0x90) == 0x90 && !parts[2].empty() && (parts[2] != s_lastHeights || cut != s_lastCut)) {
        s_lastHeights = parts[2];
        s_lastCut = cut;
        field = parts[2];
        while (field.size() < YG_FIELD_BYTES)
            field += field;
        field.resize(YG_FIELD_BYTES);
        if (mode & 0x20)
            field.pop_back();
        YDIR_AddMemoryFile(dir, "elevdata.raw", field.data(), (uint32_t)field.size());
        if (ygTerrainReadElevation(dir, "elevdata.raw") != !(mode & 0x20))
            abort();   // a whole field refused, or a short one taken
    }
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
    ygTract_t *tract = (mode & 0x40) ? ygTractCreate() : nullptr;
    if (tract) {
        float at = (float)(mode >> 2 & 3) * 600.0f - 32;   // one place wraps round the field's edge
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
    return {std::string(1, '\x00') + fzJoin({file, set}), std::string(1, '\xf5') + fzJoin({file, set, heights}),
            std::string(1, '\x9a') + fzJoin({file, std::string(), heights})};
}

FUZZ_ENTRY(fuzzTerrainOne, fuzzTerrainSeeds)
