// Console commands in a started GUI with the user's cameras (the warps over a real world scene on
// level ground 50 units high), the replies read from a real console's history and a main
// window on the window layer's double: the replies of every replying command, exact and any-case
// names, lens and fog rules, warps and their clamps, the switches (the picking's names, the
// pointer over the main window, the App Server connection, the main window's close request), and
// the file-writing commands held below the program folder.
#include "client/shell/ycconsolecmd.h"

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <string>
#include <vector>

#include "client/shell/ycconfig.h"
#include "client/view/ycmousenav.h"
#include "client/view/ycpick.h"
#include "client/shell/ycwindow.h"
#include "client/view/ycterrain.h"
#include "client/view/ycuser.h"
#include "client/shell/ydispatch.h"
#include "gui/ycconsole.h"
#include "gui/ycedittext.h"
#include "platform/window/plwindow.h"
#include "runtime/net/ycomm.h"
#include "world/ycscenemgr.h"
#include "world/ymactor.h"
#include "world/ymscene.h"
#include "client/view/ycmove.h"
#include "tests/client/ycbar.h"
#include "tests/client/yclient_support.h"

namespace {

// The elevation of a level field whose ground stands 50 units high.
constexpr int16_t kGround50 = 50;
ycGUIWidget_t *g_console;

// The lines the console's history holds (each reply is appended as a line of its own).
std::vector<std::string> HistoryLines(void)
{
    ycConsole_t *c = (ycConsole_t *)ycGUIWidgetGetData(g_console, GUI_KIND_CONSOLE);
    ycScrollingText_t *t = (ycScrollingText_t *)ycGUIWidgetGetData(c->history, GUI_KIND_SCROLLINGTEXT);
    std::string text = t->block->text;
    std::vector<std::string> lines;
    size_t at = 0;
    while ((at = text.find('\n', at)) != std::string::npos) {
        size_t end = text.find('\n', at + 1);
        lines.push_back(text.substr(at + 1, (end == std::string::npos ? text.size() : end) - at - 1));
        at = end;
    }
    return lines;
}

class ConsoleCommandTest : public BarTest {
protected:
    plWindow_t main = 0;

    void SetUp() override
    {
        BarTest::SetUp();
        ASSERT_EQ(plWindowInit(PL_WINDOW_DOUBLE), 1);
        main = plWindowCreate("main", 800, 600, plDefWindowProc);
        ASSERT_NE(main, 0u);
        ycPlatformSetMainWindow(main);
        g_console = ycConsoleCreate(nullptr, "console", 400, 10, 200, ycConsoleCommandCB);
        ASSERT_NE(g_console, nullptr);
        ycConsoleReset();
        ycPickSetNames(0);
        ycCommOffLine(0);
        ycTerrainReset();
        ycUserData.positionCamera = ygCameraCreate();
        ycUserData.viewCamera = ygCameraCreate();
        ycUserData.window.width = 800;
        ycUserData.window.height = 600;
        for (ygCamera *cam : {ycUserData.positionCamera, ycUserData.viewCamera})
            ygCameraSetLens(cam, 65, 48.75f, 3, 12000);
        ygCameraSetPosition(ycUserData.positionCamera, 1000000, 1000000, 0);
    }
    void TearDown() override
    {
        ygCameraDestroy(ycUserData.positionCamera);
        ygCameraDestroy(ycUserData.viewCamera);
        ycUserData.positionCamera = ycUserData.viewCamera = nullptr;
        ycCommOffLine(0);
        ycPickSetNames(0);
        ycPlatformSetMainWindow(0);
        plWindowShutdown();
        BarTest::TearDown();
        g_console = nullptr;
    }
    // The replies of one line.
    static std::vector<std::string> run(const char *line)
    {
        ycConsoleClear(g_console);
        ycConsoleRunLine(g_console, line);
        return HistoryLines();
    }
    // Close requests queued for the main window (taken off the queue).
    int closeRequests()
    {
        int n = 0;
        plMsg_t m;
        while (plPeekMessage(&m))
            n += m.window == main && m.message == PL_MSG_CLOSE;
        return n;
    }
    static ygCamera *pos() { return ycUserData.positionCamera; }
    // The user sets off on a travel that a warp must stop.
    static void travel()
    {
        float to[3] = {pos()->x + 500, pos()->y, pos()->z};
        ASSERT_TRUE(ygTravelSetup(pos(), to, nullptr, 0.1f, 0.0f));
        ASSERT_TRUE(ycIsNavigating());
    }
    static ygCamera *view() { return ycUserData.viewCamera; }
};

typedef std::vector<std::string> Lines;

TEST_F(ConsoleCommandTest, RepliesOfEveryReplyingCommand)
{
    ycMouseNavSetArrow(1);
    struct {
        const char *line;
        Lines replies;
    } cases[] = {
        {"Home", {"Sorry, I don't understand."}},
        {"teleport(1,2)", {"Sorry, I don't understand."}},
        {"", {"Sorry, I don't understand."}},
        {"(home)", {"Sorry, I don't understand."}},
        {"names", {"object name display enabled"}},
        {"names()", {"object name display disabled"}},
        {"CURSOR", {"Cursor display disabled."}},
        {"cursor", {"Cursor display enabled."}},
        {"ARROW", {"Directional arrow disabled."}},
        {"Arrow()", {"Directional arrow enabled."}},
        {"rating(0)", {"Rating set to 0 (all)."}},
        {"rating(1)", {"Rating set to 1 (child)."}},
        {"rating(255)", {"Rating set to 255 (adult)."}},
        {"rating(7)", {"Rating set to 128 (general)."}},
        {"rating(x)", {"Rating set to 0 (all)."}},
        {"RegionMap(0,7,7)", {"RegionMap requires 4 parameters.", "Usage: RegionMap(Plat, RegCol_Y, RegRow_X, PixelWidth)"}},
        {"makeallregionmaps", {"MakeAllRegionMaps requires 1 parameter.", "Usage: MakeAllRegionMaps(Pixel_Width)."}},
        {"StartWorldCenter", {"Start Yaro at CENTER OF THE WORLD."}},
        {"nostartworldcenter()", {"Start Yaro at LAST POSITION."}},
        {"loadactor(nosuch.y3c)", {"couldn't load actor"}},
        {"setactoranim(nosuch,walk)", {"no actor by that name"}},
        {"setactorpos(nosuch,1,2,3)", {"no actor by that name"}},
        {"setactorlod(nosuch,1)", {"no actor by that name"}},
        {"setactorsprite(nosuch,1)", {"no actor by that name"}},
        {"writeactor(nosuch,a.yai)", {"no actor by that name"}},
        {"clearactor(nosuch)", {"no clump by that name"}},
        {"rotactor(nosuch,0,0,1,900)", {"no clump by that name"}},
        {"setactoridentity(nosuch)", {"no clump by that name"}},
        {"readactor(nosuch.yai,1,2,3)", {"failed to load actor"}},
        {"fov(70)", {}},
        {"quit", {}},
        {"offline", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(run(c.line), c.replies) << c.line;
    EXPECT_EQ(ycConsoleGetRating(), 0);
    EXPECT_EQ(ycMouseNavGetArrow(), 1);
    EXPECT_EQ(ycPickGetNames(), 0);
    EXPECT_EQ(ycConsoleCursorShown(), 1);
    EXPECT_EQ(plWindowCursorShown(main), 1);
    EXPECT_EQ(closeRequests(), 1);
    EXPECT_EQ(ycCommConnState(), YC_CONN_OFFLINE);
    char buf[16];
    EXPECT_STREQ(ycPrefsGetValue("StartWorldCenter", buf, sizeof buf), "FALSE");
}

// "help" lists the commands, each name once, in lines that fit the console (400 pixels wide, 56
// characters); a word that is no command is not among them.
TEST_F(ConsoleCommandTest, HelpListsTheCommands)
{
    for (const char *line : {"help", "help()"}) {
        Lines replies = run(line);
        ASSERT_GE(replies.size(), 2u) << line;
        EXPECT_EQ(replies[0], "Commands, each typed as name(arguments):");
        std::vector<std::string> names;
        for (size_t i = 1; i < replies.size(); i++) {
            EXPECT_LE(replies[i].size(), 56u) << replies[i];
            size_t at = 0;
            while (at < replies[i].size()) {
                size_t end = replies[i].find(' ', at);
                if (end == std::string::npos)
                    end = replies[i].size();
                names.push_back(replies[i].substr(at, end - at));
                at = end + 1;
            }
        }
        auto listed = [&](const char *name) { return (int)std::count(names.begin(), names.end(), name); };
        for (const char *name : {"help", "names", "cursor", "arrow", "rating", "RegionMap", "MakeAllRegionMaps",
                                 "StartWorldCenter", "NoStartWorldCenter", "loadactor", "readactor", "writeactor",
                                 "platmap", "fov", "warp", "moveto", "quit", "offline", "online", "setlodmode"})
            EXPECT_EQ(listed(name), 1) << name;
        EXPECT_EQ(listed("teleport"), 0);
        EXPECT_GE(names.size(), 50u);
    }
}

TEST_F(ConsoleCommandTest, SwitchesFollowTheirCommands)
{
    int arrow = ycMouseNavGetArrow();
    run("arrow");
    EXPECT_NE(ycMouseNavGetArrow(), arrow);
    run("rating(7)");
    EXPECT_EQ(ycConsoleGetRating(), 128);
    run("names");
    EXPECT_EQ(ycPickGetNames(), 1);
    run("cursor");
    EXPECT_EQ(ycConsoleCursorShown(), 0);
    EXPECT_EQ(plWindowCursorShown(main), 0);
    EXPECT_EQ(closeRequests(), 0);
    run("offline");
    EXPECT_EQ(ycCommConnState(), YC_CONN_OFFLINE);
    run("online");
    EXPECT_EQ(ycCommConnState(), YC_CONN_DOWN);
    int walk = ycTerrainGetWalk();
    run("walk");
    EXPECT_NE(ycTerrainGetWalk(), walk);
    run("framelimit(0)");
    EXPECT_EQ(ydFrameCap, 0);
    run("framelimit(25)");
    EXPECT_EQ(ydFrameCap, 25);
    char buf[16];
    run("StartWorldCenter");
    EXPECT_STREQ(ycPrefsGetValue("StartWorldCenter", buf, sizeof buf), "TRUE");
}

TEST_F(ConsoleCommandTest, LensCommandsKeepEachCamerasOtherValues)
{
    ygCameraSetLens(view(), 65, 48.75f, 5, 9000);
    run("far(0)");
    EXPECT_EQ(pos()->nearDist, 3);
    EXPECT_EQ(pos()->farDist, 12000);
    EXPECT_EQ(view()->nearDist, 3);
    EXPECT_EQ(view()->farDist, 12000);
    run("far(2)");   // not above near 3
    EXPECT_EQ(pos()->farDist, 12000);
    run("far(-5)");
    EXPECT_EQ(pos()->farDist, 12000);
    ygCameraSetLens(view(), 65, 48.75f, 5, 9000);
    run("far(8000)");
    EXPECT_EQ(pos()->farDist, 8000);
    EXPECT_EQ(view()->nearDist, 5);
    EXPECT_EQ(view()->farDist, 8000);
    run("near(8000)");   // not below far
    EXPECT_EQ(pos()->nearDist, 3);
    run("near(0)");
    EXPECT_EQ(pos()->nearDist, 3);
    run("near(10)");
    EXPECT_EQ(pos()->nearDist, 10);
    EXPECT_EQ(view()->nearDist, 10);
    EXPECT_EQ(view()->farDist, 8000);
    run("fov(80)");
    EXPECT_FLOAT_EQ(pos()->fovH, 80);
    EXPECT_FLOAT_EQ(view()->fovV, 60);
    run("fov(0)");
    EXPECT_FLOAT_EQ(pos()->fovH, 80);
    run("fog(0,0)");
    EXPECT_EQ(pos()->fogStart, 6000);
    EXPECT_EQ(view()->fogEnd, 7250);
    run("fog(100,200)");
    EXPECT_EQ(view()->fogStart, 100);
    EXPECT_EQ(pos()->fogEnd, 200);
    run("fogcolor(255,0,0)");
    EXPECT_FLOAT_EQ(view()->fogRed, 1.0f);
    EXPECT_FLOAT_EQ(view()->fogGreen, 0.0f);
}

// Whether the scene's grid of loaded tracts covers (x, y): where the scene manager warped it.
bool GridCovers(ygObject_t *scene, float x, float y)
{
    float e[6];
    ymSceneGetGridExtent(e, scene);
    return e[0] <= x && x < e[3] && e[1] <= y && y < e[4];
}

TEST_F(ConsoleCommandTest, WarpsStopMovementClampAndDropToTheGround)
{
    // A world on level ground 50 high from 524288 to 1572864 on both axes, current in the scene manager.
    LevelGround level(kGround50);
    ygObject_t *world = ygCreateObject("scene(0)", YG_OBJ_SCENE);
    ycSceneMgrAddScene(world);
    ycSceneMgrSetCurrentScene(world);
    ASSERT_EQ(level.load(world, 700000, 700000, YM_WORLD_ORIGIN), 50.0f);
    ycTerrainSetWalk(0);
    travel();
    run("warp3d(2000000,700000,20000)");
    EXPECT_FALSE(ycIsNavigating());
    EXPECT_EQ(pos()->x, 1572864 - 16384);
    EXPECT_EQ(pos()->y, 700000);
    EXPECT_EQ(pos()->z, 10000);
    run("warp3d(700000,700000,-5000)");
    EXPECT_EQ(pos()->z, -1000);

    // A warp outside the world lands the user inside it, on the ground of the grid it warped there.
    travel();
    run("warp(1000,2000)");
    EXPECT_FALSE(ycIsNavigating());
    EXPECT_TRUE(GridCovers(world, YM_WORLD_ORIGIN + YC_SCENE_CLAMP, YM_WORLD_ORIGIN + YC_SCENE_CLAMP));
    EXPECT_EQ(pos()->x, YM_WORLD_ORIGIN + YC_SCENE_CLAMP);
    EXPECT_EQ(pos()->y, YM_WORLD_ORIGIN + YC_SCENE_CLAMP);
    EXPECT_EQ(pos()->z, 50);
    run("warp(600000,610000)");
    EXPECT_TRUE(GridCovers(world, 600000, 610000));
    EXPECT_EQ(pos()->x, 600000);
    EXPECT_EQ(pos()->y, 610000);
    EXPECT_EQ(pos()->z, 50);

    travel();
    run("warpprstu(3,0,0,0,0)");
    EXPECT_FALSE(ycIsNavigating());
    EXPECT_EQ(pos()->x, 1048576);
    EXPECT_EQ(pos()->y, 1048576);
    EXPECT_EQ(pos()->z, 50);
    EXPECT_TRUE(GridCovers(world, 1048576, 1048576));

    // home and moveto end a movement and, from far away, bring the grid along at once: home drops
    // the user on the ground of the world's centre, not on the place left behind.
    ycTerrainSetWalk(1);
    run("warp(600000,610000)");
    travel();
    run("home");
    EXPECT_FALSE(ycIsNavigating());
    EXPECT_EQ(pos()->x, 1048576);
    EXPECT_EQ(pos()->y, 1048576);
    EXPECT_EQ(pos()->z, 58);
    EXPECT_TRUE(GridCovers(world, 1048576, 1048576));
    // A moveto on the grid keeps the scene and its actors; one off it warps the grid there; one
    // outside the world stops inside it.
    ygObject_t *nearby = ygGetActor(nullptr);
    ASSERT_NE(nearby, nullptr);
    ymActorSetPos(nearby, 1049500, 1049000, 50);
    ymSceneAddActor(world, nearby);   // the scene holds the only reference
    travel();
    run("moveto(1050000,1049000)");
    EXPECT_FALSE(ycIsNavigating());
    EXPECT_EQ(pos()->x, 1050000);
    EXPECT_EQ(pos()->y, 1049000);
    EXPECT_EQ(pos()->z, 58);
    EXPECT_EQ(ymActorOf(nearby)->scene, ymSceneOf(world));
    run("moveto(700000,710000)");
    EXPECT_EQ(pos()->x, 700000);
    EXPECT_EQ(pos()->y, 710000);
    EXPECT_TRUE(GridCovers(world, 700000, 710000));
    run("moveto(2000000,600000)");
    EXPECT_EQ(pos()->x, 1572864 - YC_SCENE_CLAMP);
    EXPECT_TRUE(GridCovers(world, 1572864 - YC_SCENE_CLAMP, 600000));
    run("heading(90)");
    EXPECT_EQ(pos()->heading, 90);
    ycSceneMgrSetCurrentScene(nullptr);
    ycSceneMgrRemoveScene(world);
    ygReleaseObject(world);
}

TEST_F(ConsoleCommandTest, WritingCommandsStayBelowTheProgramFolder)
{
    const char *refused = "Only names below the program folder can be written.";
    EXPECT_EQ(run("platmap(../x.jpg)"), Lines{refused});
    EXPECT_EQ(run("PLATMAP(/tmp/x.jpg)"), Lines{refused});
    // An actor of the scene's own to write.
    ygObject_t *actor = ygGetActor(nullptr);
    ASSERT_NE(actor, nullptr);
    std::string cmd = std::string("writeactor(") + actor->name + ",../x.yai)";
    EXPECT_EQ(run(cmd.c_str()), Lines{refused});
    cmd = std::string("writeactor(") + actor->name + ",\\etc\\x.yai)";
    EXPECT_EQ(run(cmd.c_str()), Lines{refused});
    cmd = std::string("writeactor(") + actor->name + ",saved\\a.yai)";
    EXPECT_EQ(run(cmd.c_str()), Lines{});
    EXPECT_TRUE(dir.exists("saved/a.yai"));
    EXPECT_EQ(dir.read("saved/a.yai").compare(0, 4, "200Y"), 0);
    // A URL longer than an actor file holds: refused, and the file saved before stays as it was.
    std::string before = dir.read("saved/a.yai");
    ygSetObjectURL(actor, std::string(200, 'u').c_str());
    EXPECT_EQ(run(cmd.c_str()), Lines{"This actor does not fit an actor file; nothing was written."});
    EXPECT_EQ(dir.read("saved/a.yai"), before);
    ygReleaseObject(actor);

    EXPECT_EQ(run("sinetable"), Lines{});
    std::string table = dir.read("sinetable.txt");
    EXPECT_EQ(table.compare(0, 17, "x[] = {,0.000000,"), 0) << table;
    EXPECT_EQ(table.back(), '}');
}

TEST_F(ConsoleCommandTest, FindFileRepliesEveryWholeName)
{
    dir.write("updates/maps/one.txt", "1");
    dir.write("updates/maps/two.txt", "2");
    Lines found = run("findfile(maps\\*.txt)");
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (Lines{"one.txt", "two.txt"}));
    EXPECT_EQ(run("findfile(maps\\*.none)"), Lines{});
}

TEST_F(ConsoleCommandTest, ActorCommandsTouchOnlyActors)
{
    ygObject_t *scene = ygCreateObject("scene(0)", YG_OBJ_SCENE);
    ycSceneMgrSetCurrentScene(scene);
    ygObject_t *actor = ygGetActor(nullptr);
    ASSERT_NE(actor, nullptr);
    std::string name = actor->name;
    ymSceneAddActor(scene, actor);   // the scene holds the only reference
    EXPECT_EQ(run(("setactorpos(" + name + ",10,20,30)").c_str()), Lines{});
    float x, y, z;
    ymActorGetPos(&x, &y, &z, actor);
    EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({10, 20, 30}));
    // The angle is in tenths of a degree: 900 is a quarter turn about z, in place.
    EXPECT_EQ(run(("rotactor(" + name + ",0,0,1,900)").c_str()), Lines{});
    const float *m = ymActorOf(actor)->local;
    EXPECT_NEAR(m[0], 0.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(m[1]), 1.0f, 1e-4f);
    EXPECT_NEAR(m[10], 1.0f, 1e-4f);
    ymActorGetPos(&x, &y, &z, actor);
    EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({10, 20, 30}));
    // An object of another type is found but left alone.
    ygObject_t *plain = ygCreateObject("plain", YG_OBJ_SCENE);
    EXPECT_EQ(run("setactorpos(plain,1,2,3)"), Lines{});
    EXPECT_EQ(run("clearactor(plain)"), Lines{});
    EXPECT_EQ(run("rotactor(plain,0,0,1,900)"), Lines{});
    EXPECT_EQ(plain->references, 1);
    ygReleaseObject(plain);
    // Written below the updates folder, it reads back as a new actor placed in the scene.
    EXPECT_EQ(run(("writeactor(" + name + ",updates\\saved.yai)").c_str()), Lines{});
    Lines read = run("readactor(saved.yai,5,6,7)");
    ASSERT_EQ(read.size(), 1u);
    ygObject_t *copy = ygFindObject(read[0].c_str());
    ASSERT_NE(copy, nullptr);
    ymActorGetPos(&x, &y, &z, copy);
    EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({5, 6, 7}));
    EXPECT_EQ(ymActorOf(copy)->scene, ymSceneOf(scene));
    EXPECT_EQ(run(("clearactor(" + name + ")").c_str()), Lines{});
    EXPECT_EQ(ygFindObject(name.c_str()), nullptr);
    EXPECT_EQ(run(("clearactor(" + name + ")").c_str()), Lines{"no clump by that name"});
    ycSceneMgrSetCurrentScene(nullptr);
    ygReleaseObject(scene);
}

TEST_F(ConsoleCommandTest, OnlyEnteredLinesAreRun)
{
    ycEditTextEvent_t e = {"rating(1)"};
    ycConsoleClear(g_console);
    ycConsoleCommandCB(g_console, GUI_CALL_COPY, GUI_MSG_NOTIFY, &e);
    ycConsoleCommandCB(g_console, GUI_CALL_NOTIFY, GUI_MSG_KEY, &e);
    ycConsoleCommandCB(g_console, GUI_CALL_NOTIFY, GUI_MSG_NOTIFY, nullptr);
    EXPECT_TRUE(HistoryLines().empty());
    ycConsoleCommandCB(g_console, GUI_CALL_NOTIFY, GUI_MSG_NOTIFY, &e);
    EXPECT_EQ(HistoryLines(), Lines{"Rating set to 1 (child)."});
    // A line longer than the field is cut at 255 characters.
    std::string longLine = "rating(255)" + std::string(300, ' ');
    longLine[254] = ')';
    EXPECT_EQ(run(longLine.c_str()), Lines{"Rating set to 255 (adult)."});
}

}   // namespace
