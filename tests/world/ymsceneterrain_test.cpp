// Scene terrain: grid placement by warps and shifts, tract content loads on the timer chain,
// heights and water levels, and terrain highlights.
#include <cmath>
#include <map>
#include <utility>

#include "engine/content/ygelevation.h"
#include "tests/world/ymscenefixture.h"

namespace
{

const float W0 = 524288.0f, W1 = 524288.0f + 1048576.0f;

std::vector<std::pair<float, float>> s_loads;
void s_Record(ygObject_t *, float x, float y)
{
    s_loads.emplace_back(x, y);
}

class SceneTerrainTest : public SceneTest
{
protected:
    SceneTerrainTest()
    {
        s_loads.clear();
        ymSceneSetTerrain(scene, ygCreateObject("flat", YG_OBJ_TERRAIN), W0, W0);
    }
    std::vector<float> extent() const
    {
        float e[6];
        ymSceneGetGridExtent(e, scene);
        return {e[0], e[1], e[3], e[4]};
    }
    // A check value over every light-map texel of the tract in a slot.
    uint64_t lightSum(int slot) const
    {
        uint64_t sum = 0;
        for (ygTile_t &tile : s->slots[slot]->tiles) {
            void *pixels;
            int pitch;
            EXPECT_TRUE(Y3D_TextureLockRead(tile.lightMap, 0, &pixels, &pitch));
            for (int y = 0; y < 32; y++)
                for (int x = 0; x < 64; x++)
                    sum = sum * 131 + ((uint8_t *)pixels)[y * pitch + x];
            Y3D_TextureUnlock(tile.lightMap, 0);
        }
        return sum;
    }
    // Each tract's load count.
    static std::map<std::pair<float, float>, int> perTract()
    {
        std::map<std::pair<float, float>, int> m;
        for (auto &l : s_loads)
            m[l]++;
        return m;
    }
};

TEST_F(SceneTerrainTest, WarpPlacesAndClampsTheGrid)
{
    struct {
        int clamp;
        float x, y;
        std::vector<float> grid;
    } cases[] = {
        {1, W0, W0, {W0, W0, W0 + 16384, W0 + 16384}},
        {1, W1 - 1, W1 - 1, {W1 - 16384, W1 - 16384, W1, W1}},
        {0, W0, W0, {W0 - 8192, W0 - 8192, W0 + 8192, W0 + 8192}},
        {1, 600000, 700000, {(float)(292 * 2048 - 8192), (float)(341 * 2048 - 8192), (float)(292 * 2048 + 8192),
                             (float)(341 * 2048 + 8192)}},
    };
    for (const auto &c : cases) {
        ymSceneSetClampGrid(scene, c.clamp);
        ymSceneWarp(scene, c.x, c.y);
        EXPECT_EQ(extent(), c.grid) << c.clamp << " " << c.x;
    }
    ymSceneSetClampGrid(scene, 1);
    ymSceneWarp(scene, W0, W0 + 5000);   // the minimum is inside
    std::vector<float> placed = extent();
    EXPECT_EQ(placed[0], W0);
    ymSceneWarp(scene, W1, W0 + 5000);   // the maximum is not
    EXPECT_EQ(extent(), placed);
    EXPECT_TRUE(logHas("ymSceneWarp: 1572864,529288 is illegal"));
}

TEST_F(SceneTerrainTest, ShiftAtTheWorldEdgeDoesNothing)
{
    ymSceneWarp(scene, W1 - 1, W0 + 50000);
    std::vector<float> at = extent();
    ymSceneShiftGrid(scene, 1, 0);
    EXPECT_EQ(extent(), at);
    ymSceneShiftGrid(scene, -1, 1);
    EXPECT_EQ(extent(), (std::vector<float>{at[0] - 2048, at[1] + 2048, at[2] - 2048, at[3] + 2048}));
    // The slots moved with the grid: the grid's slots still hold the scene's tracts.
    for (int i = 0; i < 64; i++)
        EXPECT_EQ(s->grid->slots[i], s->slots[i]);
}

TEST_F(SceneTerrainTest, LoadsRunNearestFirstAfterAWarpAndInOrderAfterAShift)
{
    ymSceneSetTractCallback(scene, s_Record);
    float px = W0 + 100000 + 300, py = W0 + 100000 + 1900;
    ymSceneWarp(scene, px, py);
    EXPECT_EQ(ymScenePendingLoadCount(scene), 64);
    pump(400);
    EXPECT_TRUE(s_loads.empty());   // one tract every 500 ms
    pump(100);
    ASSERT_EQ(s_loads.size(), 1u);
    EXPECT_EQ(s_loads[0], std::make_pair(W0 + 100352, W0 + 102400));   // the nearest lower corner
    pump(64 * 500);
    ASSERT_EQ(s_loads.size(), 64u);
    for (size_t i = 1; i < s_loads.size(); i++)
        EXPECT_LE(hypotf(px - s_loads[i - 1].first, py - s_loads[i - 1].second),
                  hypotf(px - s_loads[i].first, py - s_loads[i].second));

    s_loads.clear();
    std::vector<float> e = extent();
    ymSceneShiftGrid(scene, 1, 0);
    pump(8 * 500);
    ASSERT_EQ(s_loads.size(), 8u);
    for (int r = 0; r < 8; r++)
        EXPECT_EQ(s_loads[r], std::make_pair(e[2], e[1] + 2048 * r));
}

TEST_F(SceneTerrainTest, AWarpToATractsCentreLoadsThatTractFirst)
{
    // The four tracts around the centre lie at one distance from the point, measured to their lower
    // corners; the one under the point comes first, then the others by their centres' distance.
    ymSceneSetTractCallback(scene, s_Record);
    const float tx = W0 + 260 * 2048, ty = W0 + 260 * 2048;
    const float px = tx + 1024, py = ty + 1024;
    ymSceneWarp(scene, px, py);
    pump(500);
    ASSERT_EQ(s_loads.size(), 1u);
    EXPECT_EQ(s_loads[0], std::make_pair(tx, ty));
    pump(64 * 500);
    ASSERT_EQ(s_loads.size(), 64u);
    for (size_t i = 1; i < 4; i++)
        EXPECT_FLOAT_EQ(hypotf(px - s_loads[i].first, py - s_loads[i].second), hypotf(1024, 1024)) << i;
    EXPECT_EQ(s_loads[3], std::make_pair(tx + 2048, ty + 2048));   // its centre is the farthest of the four
    for (size_t i = 1; i < s_loads.size(); i++)
        EXPECT_LE(hypotf(px - s_loads[i - 1].first, py - s_loads[i - 1].second),
                  hypotf(px - s_loads[i].first, py - s_loads[i].second));
}

TEST_F(SceneTerrainTest, NoCallbackQueuesNothingAndGridLinesReloadNothing)
{
    ymSceneWarp(scene, W0 + 50000, W0 + 50000);
    EXPECT_EQ(ymScenePendingLoadCount(scene), 0);
    ymSceneSetTractCallback(scene, s_Record);
    ymSceneSetGridLines(scene, 1);
    EXPECT_EQ(ymScenePendingLoadCount(scene), 0);
    EXPECT_EQ(ymSceneGetTractCallback(scene), s_Record);
    ymSceneSetGridLines(scene, 0);
}

TEST_F(SceneTerrainTest, NoTractIsLoadedTwiceByShiftsOrTeleportsDuringAChain)
{
    ymSceneSetTractCallback(scene, s_Record);
    ymSceneWarp(scene, W0 + 100000, W0 + 100000);
    ymSceneWarp(scene, W0 + 100000, W0 + 100000);   // a teleport to the same spot: nothing queued twice
    EXPECT_EQ(ymScenePendingLoadCount(scene), 64);
    ymSceneShiftGrid(scene, 1, 0);
    ymSceneShiftGrid(scene, -1, 0);   // out and back before the loads ran
    pump(2000);
    std::vector<float> a = extent();
    ymSceneWarp(scene, W0 + 400000, W0 + 400000);   // a teleport far away during the chain
    pump(200 * 500);
    std::vector<float> b = extent();
    int before = 0, after = 0;
    for (auto &t : perTract()) {
        EXPECT_EQ(t.second, 1) << t.first.first << "," << t.first.second;
        bool inB = t.first.first >= b[0] && t.first.first < b[2] && t.first.second >= b[1] && t.first.second < b[3];
        bool inA = t.first.first >= a[0] && t.first.first < a[2] && t.first.second >= a[1] && t.first.second < a[3];
        EXPECT_TRUE(inA || inB);
        before += inA;
        after += inB;
    }
    EXPECT_EQ(after, 64);
    EXPECT_LT(before, 64);   // the old grid's chain stopped at the teleport
    EXPECT_EQ(ymScenePendingLoadCount(scene), 0);
}

TEST_F(SceneTerrainTest, ChainsStopWhenTheSceneIsClearedOrReleased)
{
    ygObject_t *other = ygCreateObject("other", YG_OBJ_SCENE);
    ymSceneSetTerrain(other, ygCreateObject("flat", YG_OBJ_TERRAIN), W0, W0);
    for (ygObject_t *o : {scene, other}) {
        ymSceneSetTractCallback(o, s_Record);
        ymSceneWarp(o, W0 + 100000, W0 + 100000);
    }
    pump(500);
    EXPECT_EQ(s_loads.size(), 2u);
    ymSceneClear(scene);
    EXPECT_EQ(ymScenePendingLoadCount(scene), 0);
    ytThreadFlag(8, 0);   // the last release frees the scene
    ygReleaseObject(other);
    ytThreadFlag(8, 1);
    pump(64 * 500);
    EXPECT_EQ(s_loads.size(), 2u);
}

// At exit the timers run no more: the last scene with queued loads frees them when it goes, and
// a cleared scene's loads wait for that while another scene still loads.
TEST_F(SceneTerrainTest, TheLastScenesReleaseFreesTheQueuedLoadsAtOnce)
{
    ygObject_t *other = ygCreateObject("other", YG_OBJ_SCENE);
    ymSceneSetTerrain(other, ygCreateObject("flat", YG_OBJ_TERRAIN), W0, W0);
    for (ygObject_t *o : {scene, other}) {
        ymSceneSetTractCallback(o, s_Record);
        ymSceneWarp(o, W0 + 100000, W0 + 100000);
    }
    pump(500);
    EXPECT_EQ(ymSceneChainedLoadCount(), 126);
    ymSceneClear(scene);
    EXPECT_EQ(ymSceneChainedLoadCount(), 126);   // other's chain is still running
    ytThreadFlag(8, 0);   // the last release frees the scene
    ygReleaseObject(other);
    ytThreadFlag(8, 1);
    EXPECT_EQ(ymSceneChainedLoadCount(), 0);
    pump(64 * 500);
    EXPECT_EQ(s_loads.size(), 2u);
}

TEST_F(SceneTerrainTest, TheTerrainFoldersElevationFillsTheField)
{
    // A field of 2048 x 2048 samples rising along x and y (stored offset by 32768, low byte
    // first); the scene hands it to the tract generator's field, which is put back afterwards.
    std::vector<int16_t> saved(ygTerrain_Elevation, ygTerrain_Elevation + YG_FIELD_SIZE * YG_FIELD_SIZE);
    std::vector<int16_t> want(YG_FIELD_SIZE * YG_FIELD_SIZE);
    std::string ramp(YM_ELEVATION_BYTES, '\0');
    for (int i = 0; i < YG_FIELD_SIZE * YG_FIELD_SIZE; i++) {
        want[i] = (int16_t)((i % YG_FIELD_SIZE) / 8 + (i / YG_FIELD_SIZE) / 16 - 100);
        uint16_t stored = (uint16_t)(want[i] + 32768);
        ramp[(size_t)i * 2] = (char)(stored & 0xff);
        ramp[(size_t)i * 2 + 1] = (char)(stored >> 8);
    }
    update("ramp\\elevdata.raw", ramp);
    ygObject_t *terrain = ygGetTerrain("ramp");
    ASSERT_NE(terrain, nullptr) << log();
    ymSceneSetTerrain(scene, terrain, W0, W0);
    std::fill(ygTerrain_Elevation, ygTerrain_Elevation + YG_FIELD_SIZE * YG_FIELD_SIZE, 0);
    ymSceneLoadElevation(scene);
    bool same = memcmp(ygTerrain_Elevation, want.data(), want.size() * 2) == 0;
    memcpy(ygTerrain_Elevation, saved.data(), saved.size() * 2);
    EXPECT_TRUE(same);
}

// The terrain set with its elevation read beside the grid's making: the field holds the samples when
// the call returns (a terrain without samples leaves it as it was), the terrain before is let go
// first, and the grid is made with every tract and light map.
TEST_F(SceneTerrainTest, TheElevationReadBesideTheGridIsInTheFieldOnReturn)
{
    const size_t n = (size_t)YG_FIELD_SIZE * YG_FIELD_SIZE;
    std::vector<int16_t> saved(ygTerrain_Elevation, ygTerrain_Elevation + n), want(n), before(n);
    std::string samples(YM_ELEVATION_BYTES, '\0');
    for (size_t i = 0; i < n; i++) {
        want[i] = (int16_t)((int)(i * 7 % 3001) - 1500);
        before[i] = (int16_t)(i % 977);
        uint16_t stored = (uint16_t)(want[i] + 32768);
        samples[i * 2] = (char)(stored & 0xff);
        samples[i * 2 + 1] = (char)(stored >> 8);
    }
    update("hills\\elevdata.raw", samples);
    struct {
        const char *terrain;   // a terrain folder, "flat" (no samples) or none
        bool read;
    } cases[] = {{"hills", true}, {"flat", false}, {nullptr, false}};
    for (const auto &c : cases) {
        ygObject_t *terrain = !c.terrain                       ? nullptr
                              : std::string(c.terrain) == "flat" ? ygCreateObject("flat", YG_OBJ_TERRAIN)
                                                                 : ygGetTerrain(c.terrain);
        if (c.terrain) {
            ASSERT_NE(terrain, nullptr) << log();
        }
        std::copy(before.begin(), before.end(), ygTerrain_Elevation);
        ymSceneSetTerrainAndElevation(scene, terrain, W0, W0);
        bool same = memcmp(ygTerrain_Elevation, (c.read ? want : before).data(), n * 2) == 0;
        EXPECT_TRUE(same) << (c.terrain ? c.terrain : "none");
        EXPECT_EQ(s->terrain, terrain);
        ASSERT_NE(s->grid, nullptr);
        for (ygTract_t *t : s->slots) {
            ASSERT_NE(t, nullptr);
            EXPECT_NE(t->tiles[0].lightMap, nullptr);
        }
    }
    std::copy(saved.begin(), saved.end(), ygTerrain_Elevation);
}

TEST_F(SceneTerrainTest, HeightsAndWaterLevels)
{
    addModel("slab", [] {
        ymgModel_t m;
        m.slots = {"stone"};
        ymgNode_t root;
        root.name = "root";
        root.vertices = {0, 0, 10, 100, 0, 10, 0, 100, 10};
        root.faces = {ymgFace_t()};
        m.nodes.push_back(root);
        return ymgModel(m);
    }());
    ymSceneWarp(scene, W0 + 100000, W0 + 100000);
    std::vector<float> e = extent();
    float x = e[0] + 5000, y = e[1] + 5000;
    float ground = ymSceneGetHeight(scene, x, y, 1e38f, 1);
    addSolid(x - 10, y - 10, ground + 40, "m\\slab.y3c");
    EXPECT_NEAR(ymSceneGetHeight(scene, x, y, 1e38f, 0), ground + 50, 0.01f);
    EXPECT_FLOAT_EQ(ymSceneGetHeight(scene, x, y, ground + 45, 0), ground);   // starts below the slab
    EXPECT_FLOAT_EQ(ymSceneGetHeight(scene, x, y, 1e38f, 1), ground);
    EXPECT_EQ(ymSceneGetHeight(scene, e[0] - 1, y, 1e38f, 1), 0.0f);
    EXPECT_EQ(ymSceneGetWaterLevel(scene, e[0] - 1, y), -5000.0f);
    EXPECT_EQ(ymSceneGetWaterLevel(scene, x, e[3] + 1), -5000.0f);
}

TEST_F(SceneTerrainTest, HighlightsKeepOneRecordPerCellAndPaintWhenTheirTractArrives)
{
    ymSceneWarp(scene, W0 + 100000, W0 + 100000);
    std::vector<float> e = extent();
    ymSceneHighlight(scene, e[0] + 10, e[1] + 10, 255, 0, 0);
    ymSceneHighlight(scene, e[0] + 200, e[1] + 20, 0, 255, 0);   // same 256-unit cell
    ASSERT_EQ(listLength(s->highlights), 1);
    EXPECT_EQ(((ymHighlight_t *)s->highlights->item)->g, 255);
    EXPECT_EQ(ymSceneIsHighlighted(scene, e[0] + 255, e[1] + 255), 1);
    EXPECT_EQ(ymSceneIsHighlighted(scene, e[0] + 256, e[1]), 0);
    ymSceneClearHighlights(scene);
    EXPECT_EQ(s->highlights, nullptr);

    // The tract just beyond the grid's +x edge: remembered, painted once a shift brings it in.
    float far = e[2] + 100;
    ymSceneShiftGrid(scene, 1, 0);
    uint64_t plain = lightSum(7);
    ymSceneShiftGrid(scene, -1, 0);
    ymSceneHighlight(scene, far, e[1] + 100, 255, 255, 255);
    EXPECT_EQ(ymSceneIsHighlighted(scene, far, e[1] + 100), 1);
    ymSceneShiftGrid(scene, 1, 0);
    EXPECT_NE(lightSum(7), plain);
    ymSceneRemoveHighlight(scene, far, e[1] + 100);
    EXPECT_EQ(s->highlights, nullptr);
}

TEST_F(SceneTerrainTest, RemovingOrClearingAHighlightPutsBackTheTexelsItCovered)
{
    ymSceneWarp(scene, W0 + 100000, W0 + 100000);
    std::vector<float> e = extent();
    float x = e[0] + 300, y = e[1] + 600;   // slot 0
    uint64_t plain = lightSum(0);

    ymSceneHighlight(scene, x, y, 200, 0, 0);
    uint64_t red = lightSum(0);
    ASSERT_NE(red, plain);
    ymSceneHighlight(scene, x, y, 0, 0, 200);   // a new colour over the same cell
    ymSceneHighlight(scene, x, y, 200, 0, 0);
    EXPECT_EQ(lightSum(0), red);
    ymSceneRemoveHighlight(scene, x, y);
    EXPECT_EQ(lightSum(0), plain);

    // A rebuild of the grid under the tint paints it once more over fresh texels and keeps those.
    ymSceneHighlight(scene, x, y, 200, 0, 0);
    ymSceneWarp(scene, W0 + 100000, W0 + 100000);
    EXPECT_EQ(lightSum(0), red);
    ymSceneClearHighlights(scene);
    EXPECT_EQ(lightSum(0), plain);

    // Across shifts that keep the tract in the grid.
    ymSceneHighlight(scene, x, y, 0, 0, 200);
    uint64_t blue = lightSum(0);
    ymSceneShiftGrid(scene, -1, 0);
    ymSceneShiftGrid(scene, 1, 0);
    EXPECT_EQ(lightSum(0), blue);
    ymSceneShiftGrid(scene, 0, -1);   // the tract now sits in the row above
    ymSceneRemoveHighlight(scene, x, y);
    ymSceneShiftGrid(scene, 0, 1);
    EXPECT_EQ(lightSum(0), plain);
    EXPECT_EQ(s->highlights, nullptr);
}

} // namespace
