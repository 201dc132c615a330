// Elevation field and tract generation: the raw file, flat and wrapped fields, shared tile edges,
// repeatable generation and the shaded image.
#include "engine/content/ygelevation.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/content/y3dnoise.h"
#include "runtime/yrand.h"
#include "tests/engine/y3denginefixture.h"

namespace {

class ElevationTest : public EngineTest {
protected:
    std::vector<ygTract_t *> tracts;
    void SetUp() override { open(); }
    void TearDown() override
    {
        for (ygTract_t *t : tracts)
            ygTractFree(t);
    }
    ygTract_t *generate(float x, float y, ygTerrainRules_t *rules = nullptr, int slot = 0)
    {
        ygTract_t *t = ygTractCreate();
        EXPECT_NE(t, nullptr);
        tracts.push_back(t);
        ygTractGenerate(t, x, y, 16.0f, rules, slot);
        return t;
    }
    static int16_t h(const ygTract_t *t, int tile, int sx, int sy) { return t->tiles[tile].samples[sy * 33 + sx].height; }
    static uint16_t texel(ygTile_t *t, int x, int y)
    {
        void *p;
        int pitch;
        EXPECT_EQ(Y3D_TextureLockRead(t->lightMap, 0, &p, &pitch), 1);
        uint16_t v = ((uint16_t *)((uint8_t *)p + y * pitch))[x];
        Y3D_TextureUnlock(t->lightMap, 0);
        return v;
    }
    static std::vector<uint16_t> texels(ygTile_t *t)
    {
        std::vector<uint16_t> out(32 * 32);
        void *p;
        int pitch;
        EXPECT_EQ(Y3D_TextureLockRead(t->lightMap, 0, &p, &pitch), 1);
        for (int y = 0; y < 32; y++)
            memcpy(&out[y * 32], (uint8_t *)p + y * pitch, 64);
        Y3D_TextureUnlock(t->lightMap, 0);
        return out;
    }
    static void fill(int16_t v)
    {
        for (auto &e : ygTerrain_Elevation)
            e = v;
    }
    // Heights of a rough field: the multifractal with a large amplitude.
    static void rough(uint32_t seed) { ygTerrainGenerateElevation(0, 0, 16, 8192, 3000, 200, 6, seed); }
};

}   // namespace

TEST_F(ElevationTest, RawFileReadWriteIdentityAndFailures)
{
    std::string bytes(YG_FIELD_BYTES, '\0');
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = (char)(i * 7 + (i >> 12));
    YDIR *mem = YDIR_CreateMemory(4);
    YDIR_AddMemoryFile(mem, "elevdata.raw", bytes.data(), (uint32_t)bytes.size());
    YDIR_AddMemoryFile(mem, "short.raw", bytes.data(), (uint32_t)bytes.size() - 1);
    YDIR_SetDiskFallThrough(mem, 0);
    ASSERT_EQ(ygTerrainReadElevation(mem, "elevdata.raw"), 1);
    // u16 little-endian minus 32768.
    EXPECT_EQ(ygTerrain_Elevation[0], (int16_t)((uint8_t)bytes[0] | (uint8_t)bytes[1] << 8) - 32768 + 0);
    EXPECT_EQ((uint16_t)(ygTerrain_Elevation[5] + 32768), (uint8_t)bytes[10] | (uint8_t)bytes[11] << 8);
    ASSERT_EQ(ygTerrainWriteElevation("copy.raw"), 1);
    EXPECT_TRUE(dir.read("copy.raw") == bytes);
    // The same samples from a disk file, which is read through a buffer, not where it lies.
    fill(0);
    YDIR *disk = YDIR_CreateMemory(1);   // no members: the name falls through to the disk
    ASSERT_EQ(ygTerrainReadElevation(disk, "copy.raw"), 1);
    YDIR_Close(disk);
    ASSERT_EQ(ygTerrainWriteElevation("again.raw"), 1);
    EXPECT_TRUE(dir.read("again.raw") == bytes);

    int16_t before = ygTerrain_Elevation[12345];
    EXPECT_EQ(ygTerrainReadElevation(mem, "missing.raw"), 0);
    EXPECT_EQ(ygTerrainReadElevation(mem, "short.raw"), 0);
    EXPECT_EQ(ygTerrain_Elevation[12345], before);
    EXPECT_EQ(ygTerrainWriteElevation("nosuchfolder/x.raw"), 0);
    YDIR_Close(mem);
}

TEST_F(ElevationTest, FlatFieldGivesFlatTractsWithHeightColours)
{
    fill(100);
    ygTract_t *t = generate(2048 * 5, 2048 * 9);
    EXPECT_EQ(t->minHeight, 100);
    EXPECT_EQ(t->maxHeight, 100);
    float sun[3] = {1, 0.5f, 1};
    Y3D_Vec3Normalize(sun);
    for (int k = 0; k < 16; k++) {
        ygTile_t *tile = &t->tiles[k];
        EXPECT_EQ(tile->waterLevel, -5000.0f);
        EXPECT_EQ(tile->flags & YG_TILE_EDGES, YG_TILE_EDGES);
        for (int s = 0; s < 33 * 33; s++) {
            ASSERT_EQ(tile->samples[s].height, 100);
            ASSERT_EQ(tile->samples[s].error, 0);
        }
    }
    // Normal (0, 0, 1): brightness 70 + 185 (sun z + grain), colour (v, 255, v) with v = 95 * 255 / 400.
    ygTile_t *tile = &t->tiles[6];   // column 2, row 1
    int hx = 2 * 32 + 5 * 128 - 8, hy = 32 + 9 * 128 - 8;
    for (int ty : {0, 17, 31})
        for (int tx : {0, 9, 31}) {
            float light = sun[2] + (float)(ygTerrainHash(hx + 8 + tx, hy + 8 + ty) & 255) / 1023.0f;
            int b = light > 1 ? 255 : 70 - (int)(light * -185.0f);
            uint32_t v = (uint32_t)(60.5625f * b / 255.0f), g = (uint32_t)(255.0f * b / 255.0f);
            Y3DCHANNELS &ch = tile->lightMap->pixelFormat.channels;
            uint16_t expected = ch.c[1].bits == 5 ? (uint16_t)((v >> 3) << 10 | (g >> 3) << 5 | (v >> 3))
                                                  : (uint16_t)((v >> 3) << 11 | (g >> 2) << 5 | (v >> 3));
            EXPECT_EQ(texel(tile, tx, ty), expected) << tx << "," << ty;
        }
}

TEST_F(ElevationTest, SharedEdgesWithinAndAcrossTractsAndOverTheFieldWrap)
{
    rough(3);
    ygTract_t *a = generate(0, 0), *right = generate(2048, 0), *below = generate(0, 2048);
    // Field coordinates run negative on the world's lower half: the window wraps to the far columns.
    ygTract_t *last = generate(-2048, 0);
    int16_t lo = 32767, hi = -32768;
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++)
            for (int s = 0; s <= 32; s++) {
                int16_t v = h(a, j * 4 + i, s, 0);
                lo = std::min(lo, v), hi = std::max(hi, v);
                if (i < 3) {
                    ASSERT_EQ(h(a, j * 4 + i, 32, s), h(a, j * 4 + i + 1, 0, s));
                }
                if (j < 3) {
                    ASSERT_EQ(h(a, j * 4 + i, s, 32), h(a, (j + 1) * 4 + i, s, 0));
                }
            }
    EXPECT_GT(hi - lo, 50);   // the field is rough, so equal edges are no accident
    for (int j = 0; j < 4; j++)
        for (int s = 0; s <= 32; s++) {
            ASSERT_EQ(h(a, j * 4 + 3, 32, s), h(right, j * 4, 0, s));
            ASSERT_EQ(h(last, j * 4 + 3, 32, s), h(a, j * 4, 0, s));
            ASSERT_EQ(h(a, 12 + j, s, 32), h(below, j, s, 0));
        }
}

// Tracts made together, shared out among helper threads, against the same tracts made one by one:
// heights, error terms, water, flags and every light-map texel, each light map unlocked and marked
// for upload; a job without a tract is passed over.
TEST_F(ElevationTest, TractsMadeTogetherAreTheTractsMadeOneByOne)
{
    rough(5);
    ygTerrainRules_t *rules = ygTerrainRulesCreate(nullptr);
    ASSERT_NE(rules, nullptr);
    rules->slots[1].roughness = 1;
    rules->slots[2].roughness = 9;
    rules->slots[2].waterLevel = 40;
    std::vector<ygTractJob_t> jobs;
    for (int k = 0; k < 24; k++) {
        ygTract_t *t = ygTractCreate();
        ASSERT_NE(t, nullptr);
        tracts.push_back(t);
        // Negative field coordinates wrap; slots 0..3 give three kinds of rule.
        jobs.push_back({t, 2048.0f * (k % 6 - 3), 2048.0f * (k / 6 - 2), k % 4});
    }
    jobs.insert(jobs.begin() + 7, ygTractJob_t{nullptr, 0, 0, 0});
    ygTractGenerateMany(jobs.data(), (int)jobs.size(), 16.0f, rules);
    for (const ygTractJob_t &job : jobs) {
        if (!job.tract)
            continue;
        ygTract_t *one = generate(job.x, job.y, rules, job.slot);
        EXPECT_EQ(job.tract->minHeight, one->minHeight);
        EXPECT_EQ(job.tract->maxHeight, one->maxHeight);
        for (int k = 0; k < 16; k++) {
            ygTile_t *a = &job.tract->tiles[k], *b = &one->tiles[k];
            ASSERT_EQ(a->waterLevel, b->waterLevel);
            ASSERT_EQ(a->flags, b->flags);
            ASSERT_EQ(memcmp(a->samples, b->samples, sizeof a->samples), 0) << job.x << "," << job.y << " tile " << k;
            ASSERT_EQ(a->lightMap->lockCount, 0);
            ASSERT_EQ(a->lightMap->dirty, 1);
            ASSERT_EQ(texels(a), texels(b)) << job.x << "," << job.y << " tile " << k;
        }
    }
    ygTerrainRulesFree(rules);
}

// In a process of its own: the hash tables are shuffled from the process's rand() sequence on
// their first use, so the pinned sum holds for a process whose first tract this is.
TEST_F(ElevationTest, SameSeedSameTractInEveryRunAndProcess)
{
    auto bytes = [&](ygTract_t *t) {
        std::string out;
        for (auto &tile : t->tiles)
            out.append((const char *)tile.samples, sizeof tile.samples);
        return out;
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            rough(11);
            std::string first = bytes(generate(2048 * 3, 2048 * 7));
            rough(12);
            bool differs = bytes(generate(2048 * 3, 2048 * 7)) != first;
            rough(11);
            bool again = bytes(generate(2048 * 3, 2048 * 7)) == first;
            // Pinned from a run with the one-pass hash shuffle: heights and error terms must not
            // change between processes or builds.
            uint64_t sum = 1469598103934665603ull;
            for (unsigned char c : first)
                sum = (sum ^ c) * 1099511628211ull;
            fprintf(stderr, "differs %d again %d sum %llu\n", differs, again, (unsigned long long)sum);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "differs 1 again 1 sum 3725517499569782133\n");
}

TEST_F(ElevationTest, FieldFillAndHash)
{
    ygTerrainGenerateElevation(0, 0, 16, 0, 0, 321, 4, 9);   // no amplitude: the base everywhere
    for (int i = 0; i < YG_FIELD_SIZE * YG_FIELD_SIZE; i += 4099)
        ASSERT_EQ(ygTerrain_Elevation[i], 321);
    ygTerrainGenerateElevation(0, 0, 16, 0, 1e9f, 0, 4, 9);  // out of range saturates
    for (int i = 0; i < YG_FIELD_SIZE * YG_FIELD_SIZE; i += 4099)
        ASSERT_TRUE(ygTerrain_Elevation[i] == 32767 || ygTerrain_Elevation[i] == -32768 ||
                    std::abs(ygTerrain_Elevation[i]) < 2);
    for (uint32_t x : {0u, 1u, 0xffffffffu, 123456u}) {
        EXPECT_EQ(ygTerrainHash(x, 7), ygTerrainHash(x, 7));
        EXPECT_LE(ygTerrainHash(x, 7), 0x7fffffffu);
    }
    EXPECT_NE(ygTerrainHash(1, 2), ygTerrainHash(2, 1));
}

TEST_F(ElevationTest, HashTablesShuffleInOnePassFromTheProjectGenerator)
{
    // From seed 1, k runs from 255 down and each k swaps in T0, T1, T2, T3 in turn. Shuffling
    // each table whole before the next would give T0 = 91, 8, 226, ... instead.
    yrSrand(1);
    uint8_t t[4][256];
    ygTerrainHashShuffle(t);
    EXPECT_EQ(std::vector<int>(t[0], t[0] + 8), std::vector<int>({0, 82, 203, 124, 18, 250, 233, 39}));
    EXPECT_EQ(std::vector<int>(t[3], t[3] + 8), std::vector<int>({203, 36, 91, 111, 126, 82, 195, 219}));
    EXPECT_EQ(t[0][255], 145);
    for (auto &table : t) {
        std::vector<int> sorted(table, table + 256);
        std::sort(sorted.begin(), sorted.end());
        for (int k = 0; k < 256; k++)
            ASSERT_EQ(sorted[k], k);   // still permutations
    }
}

TEST_F(ElevationTest, ShadedImageWrapsAtTheFieldEdges)
{
    fill(100);
    ygTerrain_Elevation[5 * YG_FIELD_SIZE + 0] = 400;   // a spike at column 0 tilts column 2047
    std::vector<uint8_t> image(YG_FIELD_SIZE * YG_FIELD_SIZE * 3);
    std::vector<uint8_t> map(YG_SLOTMAP_SIZE * YG_SLOTMAP_SIZE, 0);
    ygTerrainShadeImage(image.data(), nullptr, map.data());
    auto px = [&](int x, int y) { return &image[((size_t)y * YG_FIELD_SIZE + x) * 3]; };
    // Flat samples: green at full brightness b and the height colour scaled by b.
    uint8_t *flat = px(1000, 1000);
    float b = flat[1];
    EXPECT_GE(b, 193);
    EXPECT_EQ(flat[0], (uint8_t)(60.5625f * b / 255.0f));
    // Left of the spike (column 2047) the slope faces away from the sun: darker than its grain alone.
    float sun[3] = {1, 0.5f, 1};
    Y3D_Vec3Normalize(sun);
    float grain = (float)(ygTerrainHash(2047, 5) & 255) / 1023.0f;
    int flatB = sun[2] + grain > 1 ? 255 : 70 - (int)((sun[2] + grain) * -185.0f);
    EXPECT_LT(px(2047, 5)[1], flatB);
}
