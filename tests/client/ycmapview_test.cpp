// Map view in a started GUI over a small program folder: one-colour map pictures (plat, region
// 300, no region), a points file, and an atlas with the zoom buttons and the spot, on an 800 x 600
// display double. The user's camera is moved by the tests over a scene of level ground; the real
// movements run (a flight is seen in the leader position a following friend gets), and the area
// names are the real module's. Zoom steps and their buttons, the images of each level, points by level and area, the
// point file's field limits, world and pixel round trips, the flight distance's edge, clicks
// refused while moving, the region image following the user, and the area tooltip.
#include "client/view/ycmapview.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "building/build/ybmmode.h"
#include "building/leasing/ylmgr_internal.h"
#include "client/hud/ychud.h"
#include "client/view/ycareanames.h"
#include "client/view/ycmapgen.h"
#include "client/view/ycmove.h"
#include "client/view/ycuser.h"
#include "community/friends/yfriends.h"
#include "gui/ycbutton.h"
#include "gui/ycdialog.h"
#include "gui/ycgraphic.h"
#include "gui/ycgui.h"
#include "gui/ycguiimage.h"
#include "platform/image/plimage.h"
#include "platform/window/plwindow.h"
#include "tests/client/ycbar.h"
#include "tests/client/yclient_support.h"
#include "world/ycscenemgr.h"
#include "world/ymscene.h"

namespace {

const float C = 1048576.0f;   // the world centre: plat 3, region 0, 0

std::string Jpeg(int side, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> rgba((size_t)side * side * 4);
    for (size_t i = 0; i < rgba.size(); i += 4)
        rgba[i] = r, rgba[i + 1] = g, rgba[i + 2] = b, rgba[i + 3] = 255;
    std::string out;
    EXPECT_EQ(plImageEncode(PL_IMAGE_JPEG, rgba.data(), side, side, 90, &out, nullptr), 0);
    return out;
}

class MapViewTest : public BarTest {
protected:
    std::string pois = "WORLD|Centre|poi_a|1048576|1048576|0\n"
                       "REGION|In region 300|poi_a|1050000|1050000|0\r\n"
                       "REGION|Next region east|poi_a|1179648|1050000|0\n"
                       "\n"
                       "SECTOR|Centre sector|poi_a|1049000|1049000|0\n";
    void SetUp() override
    {
        BarTest::SetUp();
        dir.write("updates/map/plat.jpg", Jpeg(32, 40, 120, 40));
        dir.write("updates/map/region300.jpg", Jpeg(32, 200, 40, 40));
        dir.write("updates/map/noregion.jpg", Jpeg(32, 90, 90, 90));
        dir.write("updates/map/pois.txt", pois);
        dir.write("updates/mapart.bmp", BarBitmap(64, 20, 20, 40, 0x2040A0, 0xD0D0D0, 0x20A040));
        dir.write("mapart.lst", "zoom_in 20 20 0 0\nzoom_in_down 20 20 0 0\nzoom_in_over 20 20 0 0\n"
                                "zoom_in_dis 20 20 0 0\nzoom_out 20 20 20 0\nzoom_out_down 20 20 20 0\n"
                                "zoom_out_over 20 20 20 0\nzoom_out_dis 20 20 20 0\nmap_spot 15 15 40 0\n"
                                "poi_a 8 8 40 0\n");
        ycGUIImageBuildList("mapart.bmp", "mapart.lst");
        ASSERT_EQ(plWindowInit(PL_WINDOW_DOUBLE), 1);
        plDisplayInfo_t display = {800, 600, 32, 800, 600};
        plWindowDoubleSetDisplay(&display);
        world = ygCreateObject("scene(0)", YG_OBJ_SCENE);
        ycSceneMgrSetCurrentScene(world);
        ycUserData.positionCamera = ygCameraCreate();
        ygCameraSetPosition(ycUserData.positionCamera, C + 100, C + 100, 30);
    }
    void TearDown() override
    {
        ycStopNavigation();
        ycMapViewReset();
        ygCameraDestroy(ycUserData.positionCamera);
        ycUserData.positionCamera = nullptr;
        ycSceneMgrSetCurrentScene(nullptr);
        ygReleaseObject(world);
        plWindowShutdown();
        ycAreaNamesClear();
        BarTest::TearDown();
    }
    // The movement a go-to started: "travel x y z" to its final point, "flight", or "none"; the
    // movement is stopped.
    static std::string went()
    {
        std::string out = "none";
        if (ycIsFlying()) {
            out = "flight";
        } else if (ycIsNavigating()) {
            ycMoveState_t m = ycMoveGetState();
            char b[96];
            snprintf(b, sizeof b, "travel %.2f %.2f %.2f", m.finalPoint[0], m.finalPoint[1], m.finalPoint[2]);
            out = b;
        }
        ycStopNavigation();
        return out;
    }
    static std::string at(float x, float y, float z)
    {
        char b[96];
        snprintf(b, sizeof b, "travel %.2f %.2f %.2f", x, y, z);
        return b;
    }
    ygObject_t *world = nullptr;
    LevelGround level;
    static void click(ycGUIWidget_t *w, int x, int y)
    {
        ycGUIMouseEvent_t e = {0, 1, 1, x, y};
        ycGUIWidgetNotify(w, GUI_MSG_NOTIFY, &e);
    }
    static void moveUser(float x, float y) { ygCameraSetPosition(ycUserData.positionCamera, x, y, 30); }
    static std::vector<std::string> buttonTips()
    {
        std::vector<std::string> out;
        for (int i = 0; i < ycMapViewButtonCount(); i++)
            out.push_back(ycGUIWidgetGetTooltip(ycMapViewButton(i)));
        return out;
    }
};

typedef std::vector<std::string> Tips;

TEST_F(MapViewTest, ZoomButtonsStepThroughTheLevels)
{
    ycMapViewShow(1);
    ASSERT_TRUE(ycMapViewIsShown());
    EXPECT_EQ(ycMapViewGetZoom(), 1);
    EXPECT_FALSE(ycGUIWidgetIsEnabled(ycMapViewZoomOut()));
    EXPECT_TRUE(ycGUIWidgetIsEnabled(ycMapViewZoomIn()));
    EXPECT_STREQ(ycMapViewImageName(), "plat");
    click(ycMapViewZoomIn(), 0, 0);
    EXPECT_EQ(ycMapViewGetZoom(), 2);
    EXPECT_TRUE(ycGUIWidgetIsEnabled(ycMapViewZoomOut()));
    EXPECT_TRUE(ycGUIWidgetIsEnabled(ycMapViewZoomIn()));
    EXPECT_STREQ(ycMapViewImageName(), "region300");
    click(ycMapViewZoomIn(), 0, 0);
    EXPECT_EQ(ycMapViewGetZoom(), 3);
    EXPECT_FALSE(ycGUIWidgetIsEnabled(ycMapViewZoomIn()));
    EXPECT_TRUE(ycGUIWidgetIsEnabled(ycMapViewZoomOut()));
    click(ycMapViewZoomIn(), 0, 0);
    EXPECT_EQ(ycMapViewGetZoom(), 3);
    click(ycMapViewZoomOut(), 0, 0);
    EXPECT_EQ(ycMapViewGetZoom(), 2);
    click(ycMapViewZoomOut(), 0, 0);
    EXPECT_EQ(ycMapViewGetZoom(), 1);
    EXPECT_FALSE(ycGUIWidgetIsEnabled(ycMapViewZoomOut()));
    // Hiding and showing again starts over at the world.
    ycMapViewSetZoom(2);
    ycMapViewShow(0);
    EXPECT_FALSE(ycMapViewIsShown());
    ycMapViewShow(1);
    EXPECT_EQ(ycMapViewGetZoom(), 1);
}

TEST_F(MapViewTest, PressesOnTheButtonsReachThem)
{
    // Shown by a button of the controls layer, as the interface bar's map action does.
    ycGUIWidget_t *mapButton = ycButtonCreate(nullptr, "mapbutton", "Map", nullptr, nullptr, nullptr,
                                              [](ycGUIWidget_t *, uint32_t kind, uint32_t, void *) {
                                                  if (kind == GUI_CALL_NOTIFY)
                                                      ycMapViewShow(!ycMapViewIsShown());
                                                  return 0u;
                                              });
    ycGUIWidgetShow(mapButton, 1);
    ycGUIWidgetMoveTo(mapButton, 100, 30, 1);
    int bx = ycGUIWidgetGetCenterX(mapButton), by = ycGUIWidgetGetCenterY(mapButton);
    ycGUIMouseMove(bx, by);
    ycGUIMouseDown(1, bx, by);
    ycGUIMouseUp(1, bx, by);
    ASSERT_TRUE(ycMapViewIsShown());
    ycGUIWidget_t *in = ycMapViewZoomIn();
    int x = ycGUIWidgetGetCenterX(in), y = ycGUIWidgetGetCenterY(in);
    ycGUIMouseMove(x, y);
    ycGUIMouseDown(1, x, y);
    ycGUIMouseUp(1, x, y);
    EXPECT_EQ(ycMapViewGetZoom(), 2);
    // A press on the map picks its point.
    ycGUIWidget_t *pic = ycMapViewPicture();
    x = ycGUIWidgetGetCenterX(pic), y = ycGUIWidgetGetCenterY(pic) + 20;
    ycGUIMouseMove(x, y);
    ycGUIMouseDown(1, x, y);
    ycGUIMouseUp(1, x, y);
    EXPECT_NE(went(), "none");
}

TEST_F(MapViewTest, TheGuisShutdownTakesTheViewWithIt)
{
    ycMapViewShow(1);
    ycMapViewSetZoom(2);
    ASSERT_EQ(ycMapViewButtonCount(), 1);
    ycGUIDestroy();
    EXPECT_FALSE(ycMapViewIsShown());
    EXPECT_EQ(ycMapViewDialog(), nullptr);
    EXPECT_EQ(ycMapPOICount(), 0);
    ycMapViewShow(0);
}

TEST_F(MapViewTest, TheMapIsAQuarterOfTheViewAtItsTopRightCorner)
{
    ycMapViewShow(1);
    ycGUIWidget_t *pic = ycMapViewPicture(), *dlg = ycMapViewDialog();
    // min(800 - 5, 600 - 75) / 4
    EXPECT_EQ(ycGUIWidgetGetWidth(pic), 131);
    EXPECT_EQ(ycGUIWidgetGetHeight(pic), 131);
    EXPECT_EQ(ycGUIWidgetGetRight(dlg), 798);
    EXPECT_EQ(ycGUIWidgetGetY(dlg), 72);
    // Placed content stays in the dialog over a hide and show.
    int px = pic->x, py = pic->y;
    ycMapViewShow(0);
    ycMapViewShow(1);
    EXPECT_EQ(pic->x, px);
    EXPECT_EQ(pic->y, py);
    EXPECT_GE(ycGUIWidgetGetBottom(dlg), ycGUIWidgetGetBottom(ycMapViewZoomOut()));
    // The screen grows: the layout runs again, the map a quarter of what the display leaves the
    // view as before, at the view's new top-right corner.
    resize(1024, 768);
    EXPECT_EQ(ycGUIWidgetGetWidth(pic), 131);
    EXPECT_EQ(ycGUIWidgetGetRight(dlg), 1022);
    EXPECT_EQ(ycGUIWidgetGetY(dlg), 72);
}

// A window smaller than the screen: the map sized for the whole screen reached over the HUD at the
// view's top centre; it keeps to the room right of the HUD's panel, and only a window too narrow
// for both gets a quarter of its own view.
TEST_F(MapViewTest, TheMapOfASmallerWindowLeavesTheHudUncovered)
{
    plDisplayInfo_t display = {1280, 1024, 32, 1280, 1024};
    plWindowDoubleSetDisplay(&display);
    ASSERT_EQ(ycHUDCreate(), 1);
    ycGUIWidget_t *hud = ycHUDPanel();
    ASSERT_NE(hud, nullptr);
    struct {
        int width, height, side;   // side 0: the room right of the HUD, up to the panel's edge
    } cases[] = {
        {1280, 1000, 237},   // the whole screen: min(1280 - 5, 1024 - 75) / 4
        {1000, 900, 237},    // as much fits beside the HUD
        {800, 600, 0},
        {400, 600, 98},      // narrower than the HUD leaves room for: min(400 - 5, 600 - 75) / 4
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        resize(c.width, c.height);
        ycMapViewShow(1);
        ycGUIWidget_t *pic = ycMapViewPicture(), *dlg = ycMapViewDialog();
        EXPECT_EQ(ycGUIWidgetGetRight(dlg), c.width - 2);
        EXPECT_EQ(ycGUIWidgetGetRight(hud), (c.width - ycGUIWidgetGetWidth(hud)) / 2 + ycGUIWidgetGetWidth(hud));
        if (c.side) {
            EXPECT_EQ(ycGUIWidgetGetWidth(pic), c.side);
        } else {
            EXPECT_EQ(ycGUIWidgetGetX(dlg), ycGUIWidgetGetRight(hud));
            EXPECT_GT(ycGUIWidgetGetWidth(pic), std::min(c.width - 5, c.height - 75) / 4);
        }
        if (c.width >= 800)
            EXPECT_GE(ycGUIWidgetGetX(dlg), ycGUIWidgetGetRight(hud));
        ycMapViewShow(0);
    }
}

TEST_F(MapViewTest, PointsShowByLevelAndArea)
{
    ycMapViewShow(1);
    EXPECT_EQ(ycMapPOICount(), 4);
    EXPECT_EQ(buttonTips(), Tips{"Centre"});
    ycMapViewSetZoom(2);
    EXPECT_EQ(buttonTips(), Tips{"In region 300"});
    ycMapViewSetZoom(3);
    EXPECT_EQ(buttonTips(), Tips{"Centre sector"});
    // In the next region east only its own point shows, over the missing region's stand-in.
    moveUser(1179648 + 100, C + 100);
    ycMapViewSetZoom(2);
    EXPECT_STREQ(ycMapViewImageName(), "noregion");
    EXPECT_EQ(buttonTips(), Tips{"Next region east"});
    // The spot stays above the points.
    ycGUIWidget_t *pic = ycMapViewPicture();
    EXPECT_EQ(ycGUIWidgetGetChild(pic, ycGUIWidgetGetChildCount(pic)), ycMapViewSpot());
    // A point's button goes there (travel: it is near), landing on the ground.
    moveUser(1179648, 1050000 - 500);
    float ground = level.load(world, 1179648, 1050000, YM_WORLD_ORIGIN);
    click(ycMapViewButton(0), 0, 0);
    EXPECT_EQ(went(), at(1179648, 1050000, ground));
}

TEST_F(MapViewTest, PointLinesParseWithinTheirFieldSizes)
{
    std::string t63(63, 't'), t64(64, 't'), w31(31, 'W');
    struct {
        std::string line;
        int ok;
        uint32_t level;
    } cases[] = {
        {"WORLD|a|b|1|2|3", 1, 1},
        {"REGION|" + t63 + "|" + t63 + "|1048576|1048576|0", 1, 2},
        {"SECTOR|a|b|1.5|2.5|3.5", 1, 3},
        {"World|a|b|1|2|3", 0, 0},
        {w31 + "|a|b|1|2|3", 0, 0},
        {w31 + "W|a|b|1|2|3", 0, 0},
        {"WORLD|" + t64 + "|b|1|2|3", 0, 0},
        {"WORLD|a|" + t64 + "|1|2|3", 0, 0},
        {"WORLD||b|1|2|3", 0, 0},
        {"WORLD|a|b|1|2", 0, 0},
        {"WORLD|a|b", 0, 0},
        {"WORLD|a|b|x|2|3", 0, 0},
    };
    for (const auto &c : cases) {
        ycPOI_t poi;
        EXPECT_EQ(ycMapParsePOI(c.line.c_str(), &poi), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(poi.level, c.level) << c.line;
        }
    }
    ycPOI_t poi;
    ASSERT_EQ(ycMapParsePOI(("REGION|" + t63 + "|img|1048576|1048576|0").c_str(), &poi), 1);
    EXPECT_EQ(std::string(poi.tooltip), t63);
    EXPECT_STREQ(poi.key, "3000000");
    EXPECT_NE(log().find("s_LoadPOIs: an entry's field is too long"), std::string::npos);
    EXPECT_NE(log().find("s_ParsePOI: invalid map mode"), std::string::npos);
    // A long line in the file is dropped; the others stay.
    dir.write("updates/map/pois.txt", pois + "WORLD|" + t64 + "|poi_a|1|2|3\n");
    EXPECT_EQ(ycMapLoadPOIs(), 4);
}

TEST_F(MapViewTest, WorldAndPixelRoundTripAtEachLevel)
{
    ycMapViewShow(1);
    int w = ycGUIWidgetGetWidth(ycMapViewPicture());
    struct {
        int level;
        float x, y;   // the square's low corner
        float side;
    } levels[] = {{1, 524288, 524288, 1048576}, {2, C, C, 131072}, {3, C, C, 16384}};
    for (const auto &l : levels) {
        ycMapViewSetZoom(l.level);
        int px, py;
        ycMapWorldToPixel(l.x, l.y, &px, &py);
        EXPECT_EQ(px, 0) << l.level;
        EXPECT_EQ(py, w) << l.level;   // the low corner is the bottom-left
        ycMapWorldToPixel(l.x + l.side, l.y + l.side, &px, &py);
        EXPECT_EQ(px, w);
        EXPECT_EQ(py, 0);
        ycMapWorldToPixel(l.x - l.side, l.y + 2 * l.side, &px, &py);   // clamped to the edges
        EXPECT_EQ(px, 0);
        EXPECT_EQ(py, 0);
        for (int p : {0, 17, w / 2, w}) {
            float x, y;
            ASSERT_EQ(ycMapPixelToWorld(p, w - p, &x, &y), 1);
            int bx, by;
            ycMapWorldToPixel(x + l.side / w / 2, y + l.side / w / 2, &bx, &by);
            EXPECT_EQ(bx, p) << l.level << " " << p;
            EXPECT_EQ(by, w - p) << l.level << " " << p;
        }
        float x, y;
        EXPECT_EQ(ycMapPixelToWorld(w + 1, 5, &x, &y), 0);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(ycMapPixelToWorld(5, -1, &x, &y), 0);
    }
}

TEST_F(MapViewTest, NearPointsAreTravelledToAndFartherOnesFlown)
{
    ClientFriends friends(YF_ONLINE | YF_SESSION | YF_FOLLOWS_USER);   // Bob hears of flights
    moveUser(C, C);
    float ground = level.load(world, C + 11575.25f, C, YM_WORLD_ORIGIN);
    // Floats step by 0.125 here: 11575.25 lies within the flight distance, 11575.375 beyond it.
    EXPECT_EQ(ycMapGoTo(C + 11575.25f, C, 1), 1);
    EXPECT_EQ(went(), at(C + 11575.25f, C, ground));
    EXPECT_TRUE(friends.leaderPositions().empty());
    ycMapGoTo(C + 11575.375f, C, 1);
    EXPECT_EQ(went(), "flight");
    ycMapGoTo(C, C - 11575.375f, 0);
    EXPECT_EQ(went(), "flight");
    EXPECT_EQ(friends.leaderPositions(), (std::vector<std::vector<float>>{{C + 11575.375f, C, 30, 0.01f, 0, -180}, {C, C - 11575.375f, 30, 0.01f, 0, -180}}));
}

TEST_F(MapViewTest, ClicksOnTheMapWaitWhileAnythingElseMoves)
{
    ycMapViewShow(1);
    ycGUIWidget_t *pic = ycMapViewPicture();
    int w = ycGUIWidgetGetWidth(pic);
    // A movement under way (the user's own flight), the Leasing Manager and build mode.
    ycMapGoTo(C + 50000, C, 0);
    ASSERT_EQ(ycIsFlying(), 1);
    click(pic, pic->x + w / 2, pic->y + w / 2);   // would travel: the centre is near
    EXPECT_EQ(went(), "flight");                   // still the first one
    ylmW.running = 1;
    click(pic, pic->x + w / 2, pic->y + w / 2);
    ylmW.running = 0;
    EXPECT_EQ(went(), "none");
    ybmMode.build = 1;
    click(pic, pic->x + w / 2, pic->y + w / 2);
    ybmMode.build = 0;
    EXPECT_EQ(went(), "none");
    click(pic, pic->x + w + 5, pic->y);   // off the picture: no point
    EXPECT_EQ(went(), "none");
    click(pic, pic->x + w / 2, pic->y + w / 2);   // the world centre, from the user's side of it
    EXPECT_NE(went(), "none");
}

TEST_F(MapViewTest, CrossingIntoTheNextRegionChangesTheMapAtTheNextTick)
{
    ycMapViewShow(1);
    ycMapViewSetZoom(2);
    EXPECT_STREQ(ycMapViewImageName(), "region300");
    moveUser(C - 100, C + 100);   // plat 2, region 0, 7
    EXPECT_STREQ(ycMapViewImageName(), "region300");
    ycGUITick(0.04);
    EXPECT_STREQ(ycMapViewImageName(), "noregion");
    // The spot sits on the user's pixel and turns to the heading.
    ygCameraSetOrientation(ycUserData.positionCamera, 90, 0, 0);
    ycGUITick(0.04);
    ycGUIWidget_t *spot = ycMapViewSpot(), *pic = ycMapViewPicture();
    int px, py;
    ycMapWorldToPixel(C - 100, C + 100, &px, &py);
    EXPECT_EQ(ycGUIWidgetGetCenterX(spot), pic->x + px);
    EXPECT_EQ(ycGUIWidgetGetCenterY(spot), pic->y + py);
    EXPECT_EQ(((ycGraphic_t *)ycGUIWidgetGetData(spot, GUI_KIND_PICTURE))->angle, 90);
}

TEST_F(MapViewTest, SectorPicturesAreBoundedAndGoWhenTheMapCloses)
{
    // The scene has a terrain: the map scene renders its sectors.
    ymSceneSetTerrain(world, ygCreateObject("flat", YG_OBJ_TERRAIN), YM_WORLD_ORIGIN, YM_WORLD_ORIGIN);

    ycMapViewShow(1);
    const int images = ycGUIImageCount(), textures = ycGUIImageTextureCount();
    ycMapViewSetZoom(3);
    EXPECT_STREQ(ycMapViewImageName(), "sector30000");
    // Ten sectors eastwards: only the eight most recently shown stay.
    std::vector<std::string> names = {ycMapViewImageName()};
    for (int k = 1; k < 10; k++) {
        moveUser(C + 100 + 16384.0f * (float)k, C + 100);
        ycGUITick(0.04);
        names.push_back(ycMapViewImageName());
    }
    EXPECT_EQ(names[8], "sector30100");   // into the next region east
    EXPECT_EQ(ycMapViewAreaImageCount(), 8);
    EXPECT_EQ(ycGUIImageCount(), images + 8);
    EXPECT_EQ(ycGUIImageFind(names[0].c_str()), nullptr);
    EXPECT_EQ(ycGUIImageFind(names[1].c_str()), nullptr);
    ycGUIImage_t *kept = ycGUIImageFind(names[2].c_str());
    EXPECT_NE(kept, nullptr);
    // A kept sector is shown again without rendering: the same picture.
    moveUser(C + 100 + 16384.0f * 2, C + 100);
    ycGUITick(0.04);
    EXPECT_EQ(ycMapViewImageName(), names[2]);
    EXPECT_EQ(ycGUIImageFind(names[2].c_str()), kept);
    EXPECT_EQ(ycGUIImageCount(), images + 8);
    // Closing the map frees them all, and the world map with them: its texture was never the object
    // cache's, which would keep it idle. Opening again shows the world map anew.
    ycMapViewShow(0);
    EXPECT_EQ(ycMapViewAreaImageCount(), 0);
    EXPECT_STREQ(ycMapViewImageName(), "");
    EXPECT_EQ(ycGUIImageCount(), images - 1);
    EXPECT_EQ(ycGUIImageTextureCount(), textures - 1);
    EXPECT_EQ(ycGUIImageFind("plat"), nullptr);
    EXPECT_EQ(ygFindObject("map\\plat.jpg"), nullptr);
    ycMapViewShow(1);
    EXPECT_STREQ(ycMapViewImageName(), "plat");
    EXPECT_EQ(ycGUIImageCount(), images);
    EXPECT_EQ(ycGUIImageTextureCount(), textures);
    // Its close button frees them as well.
    ycMapViewSetZoom(2);
    ASSERT_EQ(ycMapViewAreaImageCount(), 1);
    ycGUIWidget_t *close = ycDialogGetButton(ycMapViewDialog(), GUI_DIALOG_CLOSE);
    ASSERT_NE(close, nullptr);
    click(close, 0, 0);
    EXPECT_FALSE(ycMapViewIsShown());
    EXPECT_EQ(ycMapViewAreaImageCount(), 0);
    EXPECT_STREQ(ycMapViewImageName(), "");
    EXPECT_EQ(ycGUIImageCount(), images - 1);
    ycMapViewShow(1);
    ycMapViewSetZoom(2);
    EXPECT_EQ(ycMapViewAreaImageCount(), 1);   // the region picture
    EXPECT_EQ(ycGUIImageFind(names[2].c_str()), nullptr);
    ycMapViewSetZoom(3);
    EXPECT_EQ(ycMapViewImageName(), names[2]);
    EXPECT_NE(ycGUIImageFind(names[2].c_str()), nullptr);   // rendered anew
    EXPECT_EQ(ycMapViewAreaImageCount(), 2);

    ycMapViewReset();
    ygReleaseObject(ygFindObject("Scene(map)"));
}

TEST_F(MapViewTest, RestingOnTheMapNamesTheArea)
{
    ycMapViewShow(1);
    ycGUIWidget_t *pic = ycMapViewPicture();
    ycGUIHoverMsg_t over = {1, pic->x + 2, pic->y + 60};   // the west: a sector label at least
    float wx, wy;
    ASSERT_EQ(ycMapPixelToWorld(2, 60, &wx, &wy), 1);
    EXPECT_STRNE(ycGetAreaName(wx / 4.0f, wy / 4.0f), "");
    ycGUIWidgetSendHover(pic, over.x, over.y, 1);
    ASSERT_NE(ycMapViewTooltip(), nullptr);
    EXPECT_TRUE(ycGUIWidgetIsShown(ycMapViewTooltip()));
    int w = ycGUIWidgetGetWidth(pic);
    ycGUIWidgetSendHover(pic, pic->x + w + 1, pic->y + 60, 1);   // past the map: no place, no name
    EXPECT_FALSE(ycGUIWidgetIsShown(ycMapViewTooltip()));
    ycGUIWidgetSendHover(pic, over.x, over.y, 1);
    EXPECT_TRUE(ycGUIWidgetIsShown(ycMapViewTooltip()));
    ycGUIWidgetSendHover(pic, over.x, over.y, 0);
    EXPECT_FALSE(ycGUIWidgetIsShown(ycMapViewTooltip()));
}

}   // namespace
