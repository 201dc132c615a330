// Map generation over a scene holding a terrain object, with the map scene's picture made by a
// double of plain colour: map sides from pixel widths, region file names across plats, the
// progress and result lines, a dispatcher step per map, and a failed map reported as such.
#include "client/ycmapgen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/client/ycbar.h"
#include "world/ycscenemgr.h"
#include "world/ymscene.h"

namespace {

std::vector<std::string> g_lines;
int g_steps, g_frames, g_images;
std::vector<int> g_sizes;
int g_failAt = -1;   // the call of the picture double that fails

class MapGenTest : public BarTest {
protected:
    ygObject_t *scene = nullptr;
    void SetUp() override
    {
        BarTest::SetUp();
        g_lines.clear();
        g_steps = g_frames = g_images = 0;
        g_sizes.clear();
        g_failAt = -1;
        ycMapGenHooks_t h = {};
        h.reply = [](ycGUIWidget_t *, const char *text) { g_lines.push_back(text); };
        h.dispatcherStep = [] { g_steps++; };
        h.drawFrame = [] { g_frames++; };
        h.mapImage = [](ygObject_t *, int yEnd, int yStart, int, int size) -> plImage_t * {
            EXPECT_EQ(yEnd - yStart, 131072);
            g_sizes.push_back(size);
            return g_images++ == g_failAt ? nullptr : plImageCreate(size, size);
        };
        ycMapGenSetHooks(&h);
        scene = ygCreateObject("scene(0)", YG_OBJ_SCENE);
        ymSceneSetTerrain(scene, ygCreateObject("flat", YG_OBJ_TERRAIN), YM_WORLD_ORIGIN, YM_WORLD_ORIGIN);
        ycSceneMgrSetCurrentScene(scene);
    }
    void TearDown() override
    {
        ycSceneMgrSetCurrentScene(nullptr);
        ygReleaseObject(scene);
        ygObject_t *map = ygFindObject("Scene(map)");
        if (map)
            ygReleaseObject(map);
        ycMapGenSetHooks(nullptr);
        BarTest::TearDown();
    }
    ycGUIWidget_t *console() { return ycGUIWidgetGetRoot(); }   // any widget: the replies are recorded
};

TEST(MapGenSizes, PixelWidthsRoundToPowersOfTwoWithin16And2048)
{
    int cases[][2] = {{300, 256}, {384, 512}, {5000, 2048}, {1, 16}, {0, 16}, {-7, 16}, {16, 16}, {24, 32},
                      {1024, 1024}, {1536, 2048}, {40, 32}};
    for (auto &c : cases)
        EXPECT_EQ(ycMapSideForWidth(c[0]), c[1]) << c[0];
}

TEST(MapGenSizes, RegionFileNamesMoveIndicesIntoTheirPlat)
{
    EXPECT_EQ(ycRegionMapFileName(0, 7, 7), "updates\\map\\region077.jpg");
    EXPECT_EQ(ycRegionMapFileName(3, 0, 0), "updates\\map\\region300.jpg");
    EXPECT_EQ(ycRegionMapFileName(1, 2, 5), "updates\\map\\region125.jpg");
    EXPECT_EQ(ycRegionMapFileName(0, 8, 9), "updates\\map\\region301.jpg");    // past the plat's edge
    EXPECT_EQ(ycRegionMapFileName(3, -1, -1), "updates\\map\\region077.jpg");  // back into plat 0
}

TEST_F(MapGenTest, RegionMapWritesItsFileAndSaysWhere)
{
    EXPECT_EQ(ycMakeRegionMap(0, 7, 7, 300, console()), 1);
    EXPECT_EQ(g_sizes, std::vector<int>{256});
    EXPECT_EQ(g_lines, (std::vector<std::string>{"Generating (256x256 Pixel) Region Map", "for Plat (0), Region (7, 7).",
                                                 "Map for  Plat (0), Region (7, 7) is in file (updates\\map\\region077.jpg)."}));
    EXPECT_EQ(g_frames, 1);
    EXPECT_EQ(g_steps, 1);
    std::string jpg = dir.read("updates/map/region077.jpg");
    int w = 0, h = 0;
    ASSERT_EQ(plImagePing(jpg.data(), jpg.size(), &w, &h, nullptr), 0);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 256);
}

TEST_F(MapGenTest, WithoutAPictureOrATerrainTheMapFails)
{
    g_failAt = 0;
    EXPECT_EQ(ycMakeRegionMap(3, 0, 0, 64, console()), 0);
    EXPECT_EQ(g_lines.back(), "Unable to Generate Map for Plat (3), Region (0, 0).");
    EXPECT_FALSE(dir.exists("updates/map/region300.jpg"));
    ymSceneFreeTerrain(scene);
    g_lines.clear();
    EXPECT_EQ(ycMakeRegionMap(3, 0, 0, 64, console()), 0);
    EXPECT_EQ(g_lines, std::vector<std::string>{"Unable to Generate Map for Plat (3), Region (0, 0)."});
    EXPECT_EQ(g_images, 1);
}

TEST_F(MapGenTest, AllRegionMapsStepTheLoopOncePerMapAndReportFailures)
{
    g_failAt = 10;
    EXPECT_EQ(ycMakeAllRegionMaps(16, console()), 63);
    EXPECT_EQ(g_images, 64);
    // One step after the opening lines, one inside each map's progress and one after each map.
    EXPECT_EQ(g_steps, 1 + 64 + 64);
    EXPECT_EQ(std::vector<std::string>(g_lines.begin(), g_lines.begin() + 3),
              (std::vector<std::string>{"Generating Region Maps for All Sectors.",
                                        "This will take a while.  Check-back in the morning...", " "}));
    EXPECT_EQ(std::vector<std::string>(g_lines.end() - 2, g_lines.end()),
              (std::vector<std::string>{"Finished Generating Region Maps.", "NOTE: Some Region Maps Could not be generated."}));
    // The inhabited square's regions are rows 4..7 of plat 0 and 0..3 of plat 1 in x, columns 4..7
    // of plats 0 and 1 and 0..3 of plats 2 and 3 in y: 64 files, all but the failed one written.
    for (int p = 0; p < 4; p++)
        for (int c = 0; c < 8; c++)
            for (int r = 0; r < 8; r++) {
                bool inhabited = (p & 1 ? r < 4 : r >= 4) && (p & 2 ? c < 4 : c >= 4);
                std::string name = "updates/map/region" + std::to_string(p) + std::to_string(c) + std::to_string(r) + ".jpg";
                EXPECT_EQ(dir.exists(name), inhabited && !(c == 1 && r == 2)) << name;
            }
    g_failAt = -1;
    g_lines.clear();
    EXPECT_EQ(ycMakeAllRegionMaps(16, nullptr), 64);
}

TEST_F(MapGenTest, PlatMapIsTheShadedTerrainWrittenWhole)
{
    ygObject_t *terrain = ygCreateObject("scene\\terr_default", YG_OBJ_TERRAIN);
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(ycMakePlatMap("../plat.jpg"), 0);
    dir.write("taken.jpg/x", "");   // a folder in the way: the write fails and says so
    EXPECT_EQ(ycMakePlatMap("taken.jpg"), 0);
    EXPECT_EQ(ycMakePlatMap("maps\\plat.jpg"), 1);
    std::string jpg = dir.read("maps/plat.jpg"), why;
    int w = 0, h = 0;
    ASSERT_EQ(plImagePing(jpg.data(), jpg.size(), &w, &h, &why), 0) << why;
    EXPECT_EQ(w, 2048);
    EXPECT_EQ(h, 2048);
    ygReleaseObject(terrain);
}

}   // namespace
