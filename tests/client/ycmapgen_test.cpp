// Map generation over a scene holding a terrain object, through the real map scene's picture, a
// real console and the real dispatcher: map sides from pixel widths, region file names across
// plats, the progress and result lines, a dispatcher step per map, and a failed map reported as such.
#include "client/view/ycmapgen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "client/shell/ydispatch.h"
#include "gui/ycconsole.h"
#include "tests/client/ycbar.h"
#include "world/ycscenemgr.h"
#include "world/ymmapimage.h"
#include "world/ymscene.h"

namespace {

int g_steps;
int g_passStep = -1;   // the dispatcher step at which the map scene's pictures are let through once

class MapGenTest : public BarTest {
protected:
    ygObject_t *scene = nullptr;
    ycGUIWidget_t *history = nullptr;
    void SetUp() override
    {
        BarTest::SetUp();
        g_steps = 0;
        g_passStep = -1;
        ASSERT_EQ(ydDispatcherInit(), 0);
        ydDispatcherAddCallback([] {
            g_steps++;
            if (g_passStep >= 0)
                ymMapImageFailStep = g_steps == g_passStep ? 0 : 1;
            return 0;
        });
        scene = ygCreateObject("scene(0)", YG_OBJ_SCENE);
        ymSceneSetTerrain(scene, ygCreateObject("flat", YG_OBJ_TERRAIN), YM_WORLD_ORIGIN, YM_WORLD_ORIGIN);
        ycSceneMgrSetCurrentScene(scene);
        con = ycConsoleCreate(nullptr, "console", 400, 10, 200, [](ycGUIWidget_t *, uint32_t, uint32_t, void *) {
            return 0u;
        });
        ASSERT_NE(con, nullptr);
        history = ((ycConsole_t *)ycGUIWidgetGetData(con, GUI_KIND_CONSOLE))->history;
        shown = 0;
    }
    void TearDown() override
    {
        ymMapImageFailStep = 0;
        ycSceneMgrSetCurrentScene(nullptr);
        ygReleaseObject(scene);
        ygObject_t *map = ygFindObject("Scene(map)");
        if (map)
            ygReleaseObject(map);
        ydDispatcherDestroy();
        BarTest::TearDown();
    }
    ycGUIWidget_t *console() { return con; }
    // The console's lines added since the last call.
    std::vector<std::string> lines()
    {
        std::string text = ((ycScrollingText_t *)ycGUIWidgetGetData(history, GUI_KIND_SCROLLINGTEXT))->block->text;
        std::vector<std::string> all;
        size_t at = 0;
        for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
            all.push_back(text.substr(at, nl - at));
        all.push_back(text.substr(at));
        std::vector<std::string> fresh(all.begin() + (long)std::min(shown, all.size()), all.end());
        shown = all.size();
        return fresh;
    }
    ycGUIWidget_t *con = nullptr;
    size_t shown = 0;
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
    lines();
    EXPECT_EQ(ycMakeRegionMap(0, 7, 7, 300, console()), 1);
    EXPECT_EQ(lines(), (std::vector<std::string>{"Generating (256x256 Pixel) Region Map", "for Plat (0), Region (7, 7).",
                                                 "Map for  Plat (0), Region (7, 7) is in file (updates\\map\\region077.jpg)."}));
    EXPECT_EQ(g_steps, 1);   // the progress lines are shown before the picture is made
    std::string jpg = dir.read("updates/map/region077.jpg");
    int w = 0, h = 0;
    ASSERT_EQ(plImagePing(jpg.data(), jpg.size(), &w, &h, nullptr), 0);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 256);
}

TEST_F(MapGenTest, WithoutAPictureOrATerrainTheMapFails)
{
    lines();
    ymMapImageFailStep = 1;   // the map scene's picture cannot be made
    EXPECT_EQ(ycMakeRegionMap(3, 0, 0, 64, console()), 0);
    EXPECT_EQ(lines().back(), "Unable to Generate Map for Plat (3), Region (0, 0).");
    EXPECT_FALSE(dir.exists("updates/map/region300.jpg"));
    ymMapImageFailStep = 0;
    ymSceneFreeTerrain(scene);
    EXPECT_EQ(ycMakeRegionMap(3, 0, 0, 64, console()), 0);
    EXPECT_EQ(lines(), std::vector<std::string>{"Unable to Generate Map for Plat (3), Region (0, 0)."});
    EXPECT_FALSE(dir.exists("updates/map/region300.jpg"));
    EXPECT_EQ(g_steps, 1);   // only the map that had a scene showed its progress
}

// Every map of the 64 is asked for in turn, with its progress and its result said. A written map
// takes half a minute under the sanitizers, so one of them is made for real (the eleventh:
// plat 3, region (1, 2), whose progress step lets its picture through) and the map scene refuses
// the others' pictures: each of those fails and the batch says so.
TEST_F(MapGenTest, AllRegionMapsStepTheLoopOncePerMapAndReportFailures)
{
    lines();
    ymMapImageFailStep = 1;
    g_passStep = 1 + 2 * 10 + 1;   // after the opening step, two per map before it, then its own
    EXPECT_EQ(ycMakeAllRegionMaps(16, console()), 1);
    g_passStep = -1;
    // One step after the opening lines, one inside each map's progress and one after each map.
    EXPECT_EQ(g_steps, 1 + 64 + 64);
    std::vector<std::string> said = lines();
    ASSERT_EQ(said.size(), 3u + 64 * 3 + 2);
    EXPECT_EQ(std::vector<std::string>(said.begin(), said.begin() + 3),
              (std::vector<std::string>{"Generating Region Maps for All Sectors.",
                                        "This will take a while.  Check-back in the morning...", " "}));
    EXPECT_EQ(std::vector<std::string>(said.end() - 2, said.end()),
              (std::vector<std::string>{"Finished Generating Region Maps.", "NOTE: Some Region Maps Could not be generated."}));
    // The inhabited square's regions, by column then row: rows 4..7 of plat 0 and 0..3 of plat 1
    // in x, columns 4..7 of plats 0 and 1 and 0..3 of plats 2 and 3 in y. Each says its three
    // lines; only the written one has its file.
    std::vector<std::string> want, files;
    for (int c = 0; c < 8; c++)
        for (int r = 0; r < 8; r++) {
            int p = (r < 4 ? 1 : 0) + (c < 4 ? 2 : 0);
            std::string region = "Plat (" + std::to_string(p) + "), Region (" + std::to_string(c) + ", " +
                                 std::to_string(r) + ")";
            std::string file = "updates\\map\\region" + std::to_string(p) + std::to_string(c) + std::to_string(r) + ".jpg";
            bool written = c == 1 && r == 2;
            want.push_back("Generating (16x16 Pixel) Region Map");
            want.push_back("for " + region + ".");
            want.push_back(written ? "Map for  " + region + " is in file (" + file + ")." : "Unable to Generate Map for " + region + ".");
        }
    EXPECT_EQ(std::vector<std::string>(said.begin() + 3, said.end() - 2), want);
    for (const auto &e : std::filesystem::directory_iterator(dir.file("updates/map")))
        files.push_back(e.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"region312.jpg"});
    std::string jpg = dir.read("updates/map/region312.jpg");
    int w = 0, h = 0;
    ASSERT_EQ(plImagePing(jpg.data(), jpg.size(), &w, &h, nullptr), 0);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 16);
    // Without a console nothing is said, and the refused maps are not made.
    EXPECT_EQ(ycMakeAllRegionMaps(16, nullptr), 0);
    EXPECT_EQ(lines(), std::vector<std::string>{});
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
