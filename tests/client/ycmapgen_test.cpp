// Map generation over a scene holding a terrain object, rendered by the real map scene: map sides
// from pixel widths, region file names across plats, the progress and result lines in a real
// console, a frame presented and a main-loop step per map, and a map that cannot be written
// reported as such.
#include "client/ycmapgen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/ycplatform.h"
#include "client/ycstartup.h"
#include "client/ycuser.h"
#include "client/ydispatch.h"
#include "gui/ycconsole.h"
#include "platform/device/plpresent.h"
#include "platform/window/plwindow.h"
#include "tests/client/ycbar.h"
#include "world/ycscenemgr.h"
#include "world/ymscene.h"

namespace {

int g_steps;

int CountStep(void)
{
    g_steps++;
    return 0;
}

class MapGenTest : public BarTest {
protected:
    ygObject_t *scene = nullptr;
    ycGUIWidget_t *con = nullptr;
    ygCamera *view = nullptr;
    plWindow_t main = 0;
    void SetUp() override
    {
        BarTest::SetUp();
        // The main window on the display double; frames go to the bar's headless presenter.
        ASSERT_EQ(plWindowInit(PL_WINDOW_DOUBLE), 1);
        main = plWindowCreate("Yaro", screenW, screenH, plDefWindowProc);
        ycPlatformSetMainWindow(main);
        view = ygCameraCreate();
        ygCameraSetLens(view, 60, 45, 1, 5000);
        ycUserData.viewCamera = view;
        ycRenderTick = 1;
        ASSERT_EQ(ydDispatcherInit(), 0);
        g_steps = 0;
        ydDispatcherAddCallback(CountStep);
        con = ycConsoleCreate(nullptr, "console", 400, 10, 200, [](ycGUIWidget_t *, uint32_t, uint32_t, void *) -> uint32_t { return 0; });
        ASSERT_NE(con, nullptr);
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
        ydDispatcherDestroy();
        ycRenderTick = 0;
        ycUserData.viewCamera = nullptr;
        ygCameraDestroy(view);
        ycPlatformSetMainWindow(0);
        plWindowShutdown();
        BarTest::TearDown();
    }
    ycGUIWidget_t *console() { return con; }
    // The console history's lines (cleared after reading).
    std::vector<std::string> lines()
    {
        ycConsole_t *c = (ycConsole_t *)ycGUIWidgetGetData(con, GUI_KIND_CONSOLE);
        ycScrollingText_t *t = (ycScrollingText_t *)ycGUIWidgetGetData(c->history, GUI_KIND_SCROLLINGTEXT);
        std::string text = ycTextBlockGetText(t->block);
        std::vector<std::string> out;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            out.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        ycConsoleClear(con);
        return out;
    }
    uint32_t frames() { return plPresenterFrameCount(window); }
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
    uint32_t before = frames();
    EXPECT_EQ(ycMakeRegionMap(0, 7, 7, 300, console()), 1);
    EXPECT_EQ(lines(), (std::vector<std::string>{"Generating (256x256 Pixel) Region Map", "for Plat (0), Region (7, 7).",
                                                 "Map for  Plat (0), Region (7, 7) is in file (updates\\map\\region077.jpg)."}));
    EXPECT_EQ(frames(), before + 1);   // the progress lines shown
    EXPECT_EQ(g_steps, 1);
    std::string jpg = dir.read("updates/map/region077.jpg");
    int w = 0, h = 0;
    ASSERT_EQ(plImagePing(jpg.data(), jpg.size(), &w, &h, nullptr), 0);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 256);
}

TEST_F(MapGenTest, AMapNotWrittenOrWithoutATerrainFails)
{
    dir.write("updates/map/region300.jpg/x", "");   // a folder in the way: the write fails
    EXPECT_EQ(ycMakeRegionMap(3, 0, 0, 64, console()), 0);
    EXPECT_EQ(lines().back(), "Unable to Generate Map for Plat (3), Region (0, 0).");
    EXPECT_EQ(dir.read("updates/map/region300.jpg/x"), "");
    ymSceneFreeTerrain(scene);
    EXPECT_EQ(ycMakeRegionMap(3, 0, 1, 64, console()), 0);
    // No map scene without a terrain: not even the progress lines.
    EXPECT_EQ(lines(), std::vector<std::string>{"Unable to Generate Map for Plat (3), Region (0, 1)."});
    EXPECT_FALSE(dir.exists("updates/map/region301.jpg"));
}

TEST_F(MapGenTest, AllRegionMapsStepTheLoopOncePerMapAndReportFailures)
{
    dir.write("updates/map/region312.jpg/x", "");   // the 11th map cannot be written
    uint32_t before = frames();
    EXPECT_EQ(ycMakeAllRegionMaps(16, console()), 63);
    // One step after the opening lines, one inside each map's progress and one after each map;
    // a frame for the opening lines and for each map's progress.
    EXPECT_EQ(g_steps, 1 + 64 + 64);
    EXPECT_EQ(frames(), before + 1 + 64);
    std::vector<std::string> all = lines();
    int results = 0;
    for (const std::string &l : all)
        results += l.rfind("Map for  Plat", 0) == 0 || l.rfind("Unable to Generate Map", 0) == 0;
    EXPECT_EQ(results, 64);
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 3),
              (std::vector<std::string>{"Generating Region Maps for All Sectors.",
                                        "This will take a while.  Check-back in the morning...", " "}));
    EXPECT_EQ(std::vector<std::string>(all.end() - 2, all.end()),
              (std::vector<std::string>{"Finished Generating Region Maps.", "NOTE: Some Region Maps Could not be generated."}));
    // The inhabited square's regions are rows 4..7 of plat 0 and 0..3 of plat 1 in x, columns 4..7
    // of plats 0 and 1 and 0..3 of plats 2 and 3 in y: 64 files, all but the failed one written.
    for (int p = 0; p < 4; p++)
        for (int c = 0; c < 8; c++)
            for (int r = 0; r < 8; r++) {
                bool inhabited = (p & 1 ? r < 4 : r >= 4) && (p & 2 ? c < 4 : c >= 4);
                std::string name = "updates/map/region" + std::to_string(p) + std::to_string(c) + std::to_string(r) + ".jpg";
                if (!(p == 3 && c == 1 && r == 2)) {
                    EXPECT_EQ(dir.exists(name), inhabited) << name;
                }
            }
    std::filesystem::remove_all(dir.file("updates/map/region312.jpg"));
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
