// Terrain texture sets and placement rules: defaults, colour lookup, editing, and "texsets.dat"
// written and read back, including damaged files.
#include "engine/content/ygterrainrules.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ytestsupport.h"

namespace {

// A set whose texel (x, y) is (x, y, tag).
std::vector<uint8_t> makeSet(uint8_t tag)
{
    // Texels lie row by row, three bytes each. Both coordinates stay below 128, so they fit a byte
    // unchanged and a looked-up colour names its own texel.
    std::vector<uint8_t> px(YG_SET_BYTES);
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++) {
            uint8_t *t = &px[(y * 128 + x) * 3];
            t[0] = (uint8_t)x;
            t[1] = (uint8_t)y;
            t[2] = tag;
        }
    return px;
}

// Gives each test its own rule record over two sets held in memory. Grass carries tag 1 and rock
// tag 2, so the third component of a colour tells which set the lookup took and the first two tell
// which texel.
struct RulesFixture : ::testing::Test {
    std::vector<uint8_t> grass = makeSet(1), rock = makeSet(2);
    YDIR *dir = nullptr;
    ygTerrainRules_t *rules = nullptr;
    void SetUp() override
    {
        dir = YDIR_CreateMemory(8);
        YDIR_AddMemoryFile(dir, "grass.raw", grass.data(), (uint32_t)grass.size());
        YDIR_AddMemoryFile(dir, "rock.raw", rock.data(), (uint32_t)rock.size());
        YDIR_SetDiskFallThrough(dir, 0);
        rules = ygTerrainRulesCreate(dir);
        // Prepare derives the lookup values of the rules, such as sine, inverse range and set
        // binding. Tests that change rule fields or sets call it again before asking for colours.
        ygTerrainRulesPrepare(rules);
    }
    void TearDown() override
    {
        ygTerrainRulesFree(rules);
        YDIR_Close(dir);
    }
    // The result starts at -1, a value no test expects, so a component the lookup failed to write
    // shows up as a mismatch.
    std::vector<float> color(int slot, int x, int y, float nx, float ny, float nz, float h)
    {
        float c[3] = {-1, -1, -1}, n[3] = {nx, ny, nz};
        ygTerrainRulesColor(rules, slot, c, x, y, n, h);
        return {c[0], c[1], c[2]};
    }
};

using V = std::vector<float>;

}   // namespace

TEST_F(RulesFixture, DefaultsAndSlopeRules)
{
    ASSERT_EQ(rules->sets->count, 3);
    EXPECT_STREQ(rules->sets->first->name, "DEFAULT");
    // The first set is all black, which is what lets a later test recognise a rule that was bound
    // to it as a fallback.
    for (int i = 0; i < YG_SET_BYTES; i++)
        ASSERT_EQ(((uint8_t *)rules->sets->first->data)[i], 0);
    const ygTerrainRuleSlot_t &s = rules->slots[7];
    EXPECT_STREQ(s.name, "Set 7");
    EXPECT_EQ(s.roughness, 4);
    EXPECT_EQ(s.reserved, 100.0f);
    EXPECT_EQ(s.waterLevel, -5000.0f);
    ASSERT_TRUE(s.rules && s.rules->next && !s.rules->next->next);
    EXPECT_STREQ(s.rules->name, "Grass");
    EXPECT_STREQ(s.rules->next->setName, "rock");
    // Flat enough takes grass, steeper takes rock; texel coordinates wrap at 128.
    EXPECT_EQ(color(7, 5, 9, 0, 0, 0.8f, 10), (V{5, 9, 1}));
    // Wrapping must also work below zero: 133 becomes 5, and -119 becomes -119 + 128 = 9.
    EXPECT_EQ(color(7, 128 + 5, -128 + 9, 0, 0, 1.0f, 10), (V{5, 9, 1}));
    // Here -1 wraps to 127 and 300 to 300 - 256 = 44. A normal z of 0.79 is just under the 0.8
    // that grass asks for, so rock answers.
    EXPECT_EQ(color(7, -1, 300, 0.6f, 0, 0.79f, 10), (V{127, 44, 2}));
}

TEST_F(RulesFixture, HeightColoursWithoutRules)
{
    // Removing the head until the slot is empty leaves the lookup no rule to use, and it falls
    // back to colours made from the height alone.
    while (rules->slots[3].rules)
        ygTerrainRuleRemove(rules, 3, rules->slots[3].rules);
    // The samples fit two linear ramps above zero: 2.5 is halfway from yellow at 0 to green at 5,
    // and 205 is halfway from green at 5 to white at 405. Below zero the colour is blue, and above
    // 405 it stays white.
    struct {
        float h;
        V expected;
    } cases[] = {{-1, {0, 0, 255}}, {0, {255, 255, 0}}, {2.5f, {127.5f, 255, 0}},
                 {205, {127.5f, 255, 127.5f}}, {405, {255, 255, 255}}, {5000, {255, 255, 255}}};
    for (auto &c : cases) {
        EXPECT_EQ(color(3, 0, 0, 0, 0, 1, c.h), c.expected) << c.h;
        float out[3], n[3] = {0, 0, 1};
        ygTerrainRulesColor(nullptr, 0, out, 0, 0, n, c.h);   // no record: the same colours
        EXPECT_EQ((V{out[0], out[1], out[2]}), c.expected);
    }
    EXPECT_EQ(color(-1, 0, 0, 0, 0, 1, -1), (V{0, 0, 255}));   // a slot out of range
}

TEST_F(RulesFixture, HeightRangeTiltAndFallbacks)
{
    ygTerrainRule_t *band = rules->slots[0].rules;   // "Grass": make it a height band
    band->low = 10;
    band->high = 20;
    // With no slope demand on these normals, height alone decides whether the band takes the point
    // or leaves it to rock.
    band->minNormalZ = 0;
    ygTerrainRulesPrepare(rules);
    EXPECT_EQ(color(0, 1, 1, 0, 0, 1, 10)[2], 1);      // low fits
    EXPECT_EQ(color(0, 1, 1, 0, 0, 1, 20.9f)[2], 1);   // truncated to high fits
    EXPECT_EQ(color(0, 1, 1, 0, 0, 1, 21)[2], 2);
    // 9.5 truncates to 9, which is below the band; rounding to nearest would have given 10 and let
    // grass take it.
    EXPECT_EQ(color(0, 1, 1, 0, 0, 1, 9.5f)[2], 2);
    // Tilt along 90 degrees adds tilt * normal y.
    band->direction = 90;
    band->tilt = 10;
    ygTerrainRulesPrepare(rules);
    EXPECT_NEAR(band->sine, 1.0f, 1e-6);
    // The inverse range is 1 / (20 - 10).
    EXPECT_EQ(band->invRange, 0.1f);
    EXPECT_EQ(color(0, 1, 1, 0, 0.5f, 0.9f, 6)[2], 1);    // 6 + 5 = 11
    // At 90 degrees the cosine is about zero, so the large normal x adds nothing. The height stays
    // near 6, under the band, and rock is taken.
    EXPECT_EQ(color(0, 1, 1, 0.9f, 0, 0.4f, 6)[2], 2);
    // No rule fits: the last one is taken. An unknown set binds the first set (black).
    ygTerrainRule_t *rock = band->next;
    // An empty range would mean dividing by zero; Prepare is expected to store an inverse of 1
    // instead. Height 0 then misses both the band and this rule.
    rock->low = rock->high = 1000;
    strcpy(rock->setName, "nosuch");
    ygTerrainRulesPrepare(rules);
    EXPECT_EQ(rock->invRange, 1.0f);
    EXPECT_EQ(color(0, 4, 4, 0, 0, 1, 0), (V{0, 0, 0}));
}

TEST_F(RulesFixture, EditingRules)
{
    // The slot is followed through its links: grass, rock; after the add grass, rock, added; after
    // the move up grass, added, rock; after the last move added, grass, rock.
    ygTerrainRule_t *grass = rules->slots[1].rules, *rock = grass->next;
    ygTerrainRule_t *added = ygTerrainRuleAdd(rules, 1);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->high, 32768);
    EXPECT_EQ(added->minNormalZ, 0.8f);
    EXPECT_STREQ(added->name, "");
    EXPECT_EQ(rock->next, added);
    // The move results tell the cases apart: 1 for a swap, 0 for a rule already first, 2 for one
    // already last, and 3 for a rule that is not in the given slot.
    EXPECT_EQ(ygTerrainRuleMoveUp(rules, 1, grass), 0);   // already first
    EXPECT_EQ(rules->slots[1].rules, grass);
    EXPECT_EQ(ygTerrainRuleMoveDown(rules, 1, added), 2);   // already last
    EXPECT_EQ(ygTerrainRuleMoveUp(rules, 1, added), 1);
    EXPECT_EQ(grass->next, added);
    EXPECT_EQ(added->next, rock);
    EXPECT_EQ(ygTerrainRuleMoveDown(rules, 1, grass), 1);
    // Moving the first rule down has to change the slot's head pointer as well as the links
    // between the rules.
    EXPECT_EQ(rules->slots[1].rules, added);
    EXPECT_EQ(added->next, grass);
    ygTerrainRule_t *other = rules->slots[2].rules;       // not in slot 1
    EXPECT_EQ(ygTerrainRuleMoveUp(rules, 1, other), 3);
    EXPECT_EQ(ygTerrainRuleMoveDown(rules, 1, other), 3);
    ygTerrainRuleRemove(rules, 1, other);                  // ignored
    EXPECT_EQ(rules->slots[2].rules, other);
    ygTerrainRuleRemove(rules, 1, grass);
    EXPECT_EQ(added->next, rock);
    EXPECT_FALSE(ygTerrainRuleAdd(nullptr, 0));
    // Slots run from 0 to 255, so 256 is the first index out of range.
    EXPECT_FALSE(ygTerrainRuleAdd(rules, 256));
    // Sets: "DEFAULT" is never removed, other names go with every copy.
    ygTerrainRulesAddSet(rules, dir, "rock");
    ygTerrainRulesRemoveSet(rules, "rock");
    ygTerrainRulesRemoveSet(rules, "DEFAULT");
    // What remains is "DEFAULT" and "grass"; had a second "rock" stayed behind, the count would be
    // 3.
    EXPECT_EQ(rules->sets->count, 2);
    EXPECT_EQ(Y3D_ListFindName(rules->sets, "rock", nullptr, nullptr), -1);
}

TEST_F(RulesFixture, WriteReadRoundTripCutsSetNamesToEight)
{
    ScratchDir scratch;
    rules->slots[5].roughness = 9;
    rules->slots[5].waterLevel = 12.5f;
    strcpy(rules->slots[5].name, "Beach");
    ygTerrainRule_t *sand = ygTerrainRuleAdd(rules, 5);
    strcpy(sand->name, "Sand");
    strcpy(sand->setName, "sandstone");
    sand->low = -3;
    sand->high = 4;
    sand->direction = 45;
    sand->tilt = 2.5f;
    ygTerrainRulesAddSet(rules, dir, "sandstone");   // 9 characters
    ygTerrainRulesPrepare(rules);
    ASSERT_TRUE(ygTerrainRulesWrite(rules, "texsets.dat"));
    std::string bytes = scratch.read("texsets.dat");
    // The parts are 256 slots of 28 bytes, 513 rules of 64 (two per slot plus the added one), a
    // 4-byte set count and four 9-byte names, 40040 bytes in all. Only names of sets are stored,
    // no pixels.
    EXPECT_EQ(bytes.size(), 256u * 28 + (256 * 2 + 1) * 64 + 4 + 4 * 9);
    // The explicit length keeps the terminator in the expected string, which would otherwise end
    // after eight characters.
    EXPECT_EQ(bytes.substr(bytes.size() - 9), std::string("sandston\0", 9));

    // Read into a record whose slots differ; the set files come from the same directory.
    YDIR_AddMemoryFile(dir, "texsets.dat", bytes.data(), (uint32_t)bytes.size());
    ygTerrainRules_t *back = ygTerrainRulesCreate(nullptr);
    // Slot 5 now has one rule against three in the file, so the read must replace the chain and
    // cannot merely overwrite it.
    ygTerrainRuleRemove(back, 5, back->slots[5].rules);
    ASSERT_EQ(ygTerrainRulesRead(back, dir, "texsets.dat"), 1);
    for (int i = 0; i < YG_RULE_SLOTS; i++) {
        const ygTerrainRuleSlot_t &a = rules->slots[i], &b = back->slots[i];
        ASSERT_STREQ(a.name, b.name);
        ASSERT_EQ(a.roughness, b.roughness);
        ASSERT_EQ(a.reserved, b.reserved);
        ASSERT_EQ(a.waterLevel, b.waterLevel);
        const ygTerrainRule_t *ra = a.rules, *rb = b.rules;
        // The comparison stops before the set pointer, which belongs to each record's own list and
        // differs even when the rules match.
        for (; ra && rb; ra = ra->next, rb = rb->next)
            ASSERT_EQ(memcmp(ra, rb, offsetof(ygTerrainRule_t, set)), 0) << i;
        // The loop ends with the shorter chain, so this catches a rule that is missing or left
        // over on either side.
        ASSERT_TRUE(!ra && !rb) << i;
    }
    std::vector<std::string> names;
    for (Y3DLISTNODE *n = back->sets->first; n; n = n->next)
        names.push_back(n->name);
    // "sandston" stays listed although the directory holds no pixels for it.
    EXPECT_EQ(names, (std::vector<std::string>{"DEFAULT", "grass", "rock", "sandston"}));
    ygTerrainRulesPrepare(back);
    EXPECT_EQ(color(0, 3, 4, 0, 0, 1, 0), (V{3, 4, 1}));
    float c[3], n[3] = {0, 0, 1};
    ygTerrainRulesColor(back, 0, c, 3, 4, n, 0);
    EXPECT_EQ((V{c[0], c[1], c[2]}), (V{3, 4, 1}));
    ygTerrainRulesFree(back);
}

TEST_F(RulesFixture, DamagedFilesLeaveTheRecordAndNoSetsFallBackToHeights)
{
    ScratchDir scratch;
    ASSERT_TRUE(ygTerrainRulesWrite(rules, "texsets.dat"));
    std::string good = scratch.read("texsets.dat");
    std::string shortFile = good.substr(0, good.size() - 5);
    // Cutting the 4-byte count and three 9-byte names leaves the slots and rules intact. The new
    // count is 0x7FFFFFFF with no names behind it, which the reader must refuse.
    std::string manySets = good.substr(0, good.size() - 4 - 27) + std::string("\xff\xff\xff\x7f", 4);
    std::string noSets = good.substr(0, good.size() - 4 - 27) + std::string(4, '\0');
    std::string longName = good;   // the slot name field without a terminator
    memset(&longName[0], 'N', 12);
    YDIR_AddMemoryFile(dir, "short.dat", shortFile.data(), (uint32_t)shortFile.size());
    YDIR_AddMemoryFile(dir, "many.dat", manySets.data(), (uint32_t)manySets.size());
    YDIR_AddMemoryFile(dir, "nosets.dat", noSets.data(), (uint32_t)noSets.size());
    YDIR_AddMemoryFile(dir, "long.dat", longName.data(), (uint32_t)longName.size());

    // This name is set after the good file was written, so it survives only if a failed read
    // changes nothing in the slots.
    strcpy(rules->slots[0].name, "Kept");
    EXPECT_EQ(ygTerrainRulesRead(rules, dir, "missing.dat"), 0);
    EXPECT_EQ(ygTerrainRulesRead(rules, dir, "short.dat"), 0);
    EXPECT_EQ(ygTerrainRulesRead(rules, dir, "many.dat"), 0);
    EXPECT_STREQ(rules->slots[0].name, "Kept");
    EXPECT_EQ(rules->sets->count, 3);

    ASSERT_EQ(ygTerrainRulesRead(rules, dir, "long.dat"), 1);
    // The name field has 12 bytes, so the reader keeps 11 characters and ends the string itself.
    EXPECT_STREQ(rules->slots[0].name, "NNNNNNNNNNN");

    ASSERT_EQ(ygTerrainRulesRead(rules, dir, "nosets.dat"), 1);
    // The file's list replaces the old one entirely; not even "DEFAULT" is put back. The rules
    // then have no set to bind, and the height colours take over.
    EXPECT_EQ(rules->sets->count, 0);
    ygTerrainRulesPrepare(rules);
    EXPECT_EQ(color(0, 0, 0, 0, 0, 1, -1), (V{0, 0, 255}));
}
