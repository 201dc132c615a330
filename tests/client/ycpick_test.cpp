// Picking, hover and site labels over a real world scene on level ground, seen through the user's
// real view camera, with real actors (upright panels named as the sites are), the real HUD, the
// real movements and the real going to sites (its pages fetched through a recording page viewer
// binding): clicks on bare ground (a step or a travel) and on site objects (stand-offs, the cell
// anchor), the avatar selection taking a click on its own figure, right clicks to a chat member's
// avatar menu or the landmark popup, hover texts and the main window's cursor (window double), the
// labels' reach, window box, occlusion and one label per URL, the short names and the site ids.
#include "client/view/ycpick.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/hud/ychud.h"
#include "client/shell/ycwindow.h"
#include "client/view/ycmove.h"
#include "client/view/ycterrain.h"
#include "client/view/ycuser.h"
#include "client/web/ycwebsites.h"
#include "community/avatars/ycavatar.h"
#include "runtime/net/ycomm.h"
#include "community/avatars/ycavmenu.h"
#include "community/avatars/ycavselect.h"
#include "community/chat/ycchatrooms.h"
#include "community/chat/ychatsession.h"
#include "community/places/yfllandmarks.h"
#include "gui/ycgui.h"
#include "gui/yclabels.h"
#include "gui/ycmenu.h"
#include "gui/ycstatictext.h"
#include "gui/yctextblock.h"
#include "platform/window/plwindow.h"
#include "platform/kernel/plpath.h"
#include "runtime/ypostoffice.h"
#include "runtime/ytimer.h"
#include "tests/client/ycbar.h"
#include "tests/client/yclient_support.h"
#include "tests/client/ycsites.h"
#include "tools/gen/yaigen.h"
#include "tools/gen/ymodelgen.h"
#include "world/ycscenemgr.h"
#include "world/ymactor.h"
#include "world/ymactorsolid.h"
#include "world/ymscene.h"

namespace {

const float X = 600000, Y = 700000;   // where the sites stand

// "m\<name>.y3c": an upright panel 2 wide facing -y, from z = 0 to z = height, its middle over the
// actor's place.
void WritePanel(const std::string &name, float height)
{
    std::string folder = plProgramDir() + "/updates/m";
    ymgModel_t m;
    m.slots = {"stone"};
    ymgNode_t root;
    root.name = "root";
    root.vertices = {-1, 0, 0, 1, 0, 0, 1, 0, height, -1, 0, height};
    ymgFace_t a, b;
    b.a = 0, b.b = 2, b.c = 3;
    root.faces = {a, b};
    m.nodes.push_back(root);
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/" + name + ".y3c", std::ios::binary) << ymgModel(m);
    std::ofstream(folder + "/" + name + ".Y3M", std::ios::binary) << "MATERIAL stone { }\n";
}

// "avatar<n>_.yai": an avatar figure on the 4-high panel.
void WriteAvatar(int n)
{
    yaigRecord_t r;
    r.type = YM_ACTOR_SOLID;
    r.base = "m\\ad02.y3c";
    r.block = yaigSolidBlock(4, 0x10c, 0);
    std::ofstream(plProgramDir() + "/updates/avatar" + std::to_string(n) + "_.yai", std::ios::binary) << yaigRecord(r);
}

class Picking : public BarTest {
protected:
    void SetUp() override
    {
        BarTest::SetUp();
        ycTimerInit();
        SitesInstallBinding();
        ycGUIWidget_t *url = ycStaticTextCreate(nullptr, "url", "", 300, 0);
        ycStaticTextCreate(url, "urltemp", "", 300, 0);
        ASSERT_EQ(ycHUDCreate(), 1);
        ycTerrainSetLabels(1);
        WritePanel("ad01", 10);
        WritePanel("ad02", 4);
        WritePanel("jw01", 4);
        WritePanel("scm1", 10);
        scene = ygCreateObject("scene(0)", YG_OBJ_SCENE);
        ycSceneMgrSetCurrentScene(scene);
        ground = level.load(scene, X, Y, YM_WORLD_ORIGIN);
        // The view looks north along +y from 100 south of the sites, 5 over the ground; the user
        // stands 20000 east (beyond the reach of the tract grid, so that a site with an address is
        // travelled to and its stand-off shows).
        ClientPickCameras(X, Y - 100, ground + 5);
        view(X, Y - 100, ground + 5);
        ygCameraSetPosition(ycUserData.positionCamera, X + 20000, Y, ground + 5);
    }
    void TearDown() override
    {
        ycPickClearHover();
        ycPickSetNames(0);
        ycStopNavigation();
        yflLandmarksShutdown();
        ycClearWebsitesInScene();
        ycSceneMgrSetCurrentScene(nullptr);
        ygReleaseObject(scene);   // with its actors
        for (ygCamera *c : {ycUserData.viewCamera, ycUserData.positionCamera})
            ygCameraDestroy(c);
        ycUserData.viewCamera = ycUserData.positionCamera = nullptr;
        SitesRemoveBinding();
        ycTimerDestroy();
        BarTest::TearDown();
    }
    // Places the view camera; its projection follows as at the next frame.
    void view(float x, float y, float z)
    {
        ygCameraSetPosition(ycUserData.viewCamera, x, y, z);
        ASSERT_EQ(ygCameraUpdate(ycUserData.viewCamera), 0);
    }
    // A panel actor of that model standing in the scene at (x, y), its foot z over the ground.
    ygObject_t *actor(const char *model, const char *url, const char *actual = nullptr, float z = 0, float x = X,
                      float y = Y)
    {
        ygObject_t *a = ygGetActor(model);
        EXPECT_NE(a, nullptr);
        ygSetObjectURL(a, url);
        ygSetObjectActualURL(a, actual);
        ymActorSetPos(a, x, y, ground + z);
        ymSceneAddActor(scene, a);
        return a;
    }
    // Takes an actor out of the scene again and gives up the reference that comes back with it.
    // Nothing else holds it by then: it goes.
    void remove(ygObject_t *a)
    {
        const std::string name = a->name;
        ymSceneRemoveActor(scene, a);
        ygReleaseObject(a);
        EXPECT_EQ(ygFindObject(name.c_str()), nullptr) << name;
    }
    // The screen point of a world point through the view camera.
    static std::pair<int, int> screen(float x, float y, float z)
    {
        const float p[3] = {x, y, z};
        int sx = -1, sy = -1;
        EXPECT_EQ(ygCameraProjectPoint(ycUserData.viewCamera, p, &sx, &sy), 0);
        return {sx, sy};
    }
    // The movement under way, stopped: "travel" with where it ends, "step" toward a point, "none".
    std::string movement(float *end = nullptr)
    {
        std::string m = "none";
        if (ycIsPiloting()) {
            m = "step";
        } else if (ycIsNavigating()) {
            m = "travel";
            if (end)
                memcpy(end, ycMoveGetState().finalPoint, 3 * sizeof(float));
        }
        ycStopNavigation();
        return m;
    }
    static std::string hud()
    {
        const char *t = ycWidgetGetText(ycHUDSecond());
        return t ? t : "";
    }
    LevelGround level;
    ygObject_t *scene = nullptr;
    float ground = 0;
};

// Ground nearer than a travel goes (84 units) is stepped to, turned towards it, as a travel
// there would end; farther ground travels, and a click where the user stands does nothing.
TEST_F(Picking, AClickOnNearGroundStepsThere)
{
    auto [sx, sy] = screen(X, Y - 60, ground);
    float hit[3];
    ygObject_t *none = nullptr;
    ASSERT_EQ(ymScenePick(scene, ycUserData.viewCamera, sx, sy, &hit[0], &hit[1], &hit[2], nullptr, &none), 1);
    ASSERT_EQ(none, nullptr);
    ygCamera *c = ycUserData.positionCamera;
    ygCameraSetPosition(c, hit[0], hit[1] + 40, ground + 5);   // 40 units north of the spot
    ygCameraSetOrientation(c, 0, -5, 0);
    ycPickTerrainClick(sx, sy);
    EXPECT_TRUE(ycIsPiloting());
    EXPECT_NEAR(c->heading, 270.0f, 0.01f);
    EXPECT_EQ(c->pitch, -5.0f);
    EXPECT_EQ(movement(), "step");
    EXPECT_FALSE(ycIsPiloting());
    struct {
        float north;
        const char *movement;
    } cases[] = {{200, "travel"}, {0.5f, "none"}};   // far: a travel; on the spot: nothing
    for (auto &k : cases) {
        SCOPED_TRACE(k.north);
        ygCameraSetPosition(c, hit[0], hit[1] + k.north, ground + 5);
        ycPickTerrainClick(sx, sy);
        EXPECT_EQ(movement(), k.movement);
    }
    EXPECT_EQ(SitesTake(), SiteCalls{});
}

// A site object's click shows its page and travels to stop the stand-off short of it: 80, or
// for a tall logo the distance from which its middle is seen 10 degrees up; a "jw" object without
// an address is the reference point of its 16384-unit cell, reached to 0.01.
TEST_F(Picking, LeftClicksGoToSitesOrTravelOverBareGround)
{
    ycPickTerrainClick(-1, 10);
    EXPECT_EQ(movement(), "none");
    auto [gx, gy] = screen(X, Y - 60, ground);
    ycPickTerrainClick(gx, gy);   // bare ground: a travel to stop 0.1 short of the spot
    float end[3];
    EXPECT_EQ(movement(end), "travel");
    EXPECT_NEAR(end[1], Y - 60, 0.5f);
    EXPECT_NEAR(end[2], ground, 0.01f);
    auto [skyX, skyY] = screen(X, Y + 5000, ground + 1000);
    ycPickTerrainClick(skyX, skyY);   // the sky: nothing
    EXPECT_EQ(movement(), "none");
    EXPECT_EQ(SitesTake(), SiteCalls{});

    struct {
        const char *what, *model, *url, *actual;
        float foot, height;
        SiteCalls fetched;
        float standOff, toX, toY;   // where the travel stops short of
    } cases[] = {
        // The box from 15 to 25: its middle 20 above the ground, seen 10 degrees up from 113.4.
        {"tall logo", "m\\ad01.y3c", "http://ad.test/", nullptr, 15, 10, {"fetch http://ad.test/", "show"}, 113.426f,
         X, Y},
        {"small logo", "m\\ad02.y3c", "http://small.test/", nullptr, 0, 4, {"fetch http://small.test/", "show"}, 80, X,
         Y},
        {"logo without URL", "m\\ad01.y3c", nullptr, nullptr, 15, 10, {}, 80, X, Y},
        {"actual URL first", "m\\ad02.y3c", "http://u.test/", "http://actual.test/", 0, 4,
         {"fetch http://actual.test/", "show"}, 80, X, Y},
        {"scm without URL", "m\\scm1.y3c", nullptr, nullptr, 15, 10, {}, 113.426f, X, Y},
        // The reference point of the 16384-unit cell: 589824 + 9216 and 688128 + 9216.
        {"jw without URL", "m\\jw01.y3c", nullptr, nullptr, 0, 4, {}, 0.01f, 599040, 697344},
        {"jw with URL", "m\\jw01.y3c", "http://jw.test/", nullptr, 0, 4, {"fetch http://jw.test/", "show"}, 80, X,
         Y},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        ygObject_t *a = actor(c.model, c.url, c.actual, c.foot);
        auto [sx, sy] = screen(X, Y, ground + c.foot + c.height / 2);
        ycPickTerrainClick(sx, sy);
        EXPECT_EQ(SitesTake(), c.fetched);
        ASSERT_EQ(movement(end), "travel");
        // The user stands due east (of the cell's point too, nearly): the stop lies that far east,
        // to a float's step at these coordinates.
        double dx = end[0] - c.toX, dy = end[1] - c.toY;
        EXPECT_NEAR(std::hypot(dx, dy), c.standOff, 0.2);
        if (c.standOff > 1) {
            EXPECT_GT(dx, 0);
        }
        remove(a);
    }
}

// A right click on an actor or the ground of the world opens the landmark popup with the hit point
// (a plain actor is no avatar the avatar popup takes); not in a chat scene, not on the sky.
TEST_F(Picking, RightClicksReachTheAvatarThenTheLandmarkPopup)
{
    ygObject_t *chat = ygCreateObject("scene(65541)", YG_OBJ_SCENE);
    ASSERT_NE(chat, nullptr);
    level.load(chat, X, Y, YM_WORLD_ORIGIN);
    auto opened = [] {
        ycGUIWidget_t *p = yflLandmarkPopup();
        bool shown = p && ycMenuGetTopMenu() == p && ycGUIWidgetIsShown(p);
        if (p)
            ycGUIWidgetShow(p, 0);
        return shown;
    };
    auto [ax, ay] = screen(X, Y, ground + 2);
    auto [gx, gy] = screen(X, Y - 60, ground);
    auto [skyX, skyY] = screen(X, Y + 5000, ground + 1000);
    ygObject_t *a = actor("m\\ad02.y3c", "http://a.test/");
    struct {
        const char *what;
        ygObject_t *scene;
        int x, y;
        bool popup;
    } cases[] = {
        {"an actor", scene, ax, ay, true},
        {"bare ground", scene, gx, gy, true},
        {"an actor in a chat scene", chat, ax, ay, false},
        {"ground in a chat scene", chat, gx, gy, false},
        {"nothing", scene, skyX, skyY, false},
        {"off the view", scene, -1, ay, false},
    };
    ygObject_t *inChat = ygGetActor("m\\ad02.y3c");
    ymActorSetPos(inChat, X, Y, ground);
    ymSceneAddActor(chat, inChat);
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        ycSceneMgrSetCurrentScene(c.scene);
        ycPickClick(2, c.x, c.y);
        EXPECT_EQ(opened(), c.popup);
    }
    ycSceneMgrSetCurrentScene(scene);
    remove(a);
    ygReleaseObject(chat);
}

TEST_F(Picking, HoverShowsDescriptionsAndAddressesWithTheHandCursor)
{
    ygObject_t *site = actor("m\\ad02.y3c", "http://site.test/", nullptr, 0, X - 10);
    ygSetObjectDescription(site, "A site");
    ygObject_t *teleport = actor("m\\ad02.y3c", "teleport 1 2 3", nullptr, 0, X);
    ygSetObjectDescription(teleport, "Gate");
    ygObject_t *bare = actor("m\\ad02.y3c", nullptr, nullptr, 0, X + 10);
    auto at = [&](float x) { return screen(x, Y, ground + 2); };
    auto url = [] {
        const char *t = ycWidgetGetText(ycGUIWidgetFind("urltemp", nullptr));
        return std::string(t ? t : "");
    };

    ycPickTerrainHover(at(X - 10).first, at(X - 10).second);
    EXPECT_EQ(hud(), "A site");
    EXPECT_EQ(url(), "http://site.test/");
    EXPECT_EQ(ycPickHovered(), site);
    ycHUDSetMessage("elsewhere", nullptr);
    ycPickTerrainHover(at(X - 10).first + 1, at(X - 10).second);   // the same object: the cursor only
    EXPECT_EQ(hud(), "elsewhere");
    EXPECT_EQ(ycPickHovered(), site);

    ycPickTerrainHover(at(X).first, at(X).second);   // a teleport: its description without the address
    EXPECT_EQ(hud(), "Gate");
    EXPECT_EQ(url(), "");
    EXPECT_EQ(ycPickHovered(), teleport);

    ycPickTerrainHover(at(X + 10).first, at(X + 10).second);   // nothing to show: nothing hovered
    EXPECT_EQ(hud(), "");
    EXPECT_EQ(ycPickHovered(), nullptr);

    ycPickTerrainHover(at(X - 10).first, at(X - 10).second);
    ycPickTerrainHover(-1, -1);
    EXPECT_EQ(hud(), "");
    EXPECT_EQ(ycPickHovered(), nullptr);

    // The console's names switch shows the object's name.
    ycPickSetNames(1);
    ycPickTerrainHover(at(X - 10).first, at(X - 10).second);
    EXPECT_EQ(hud(), site->name);
    EXPECT_EQ(url(), "");
    ycPickTerrainClick(at(X - 10).first, at(X - 10).second);   // a click clears the hover
    EXPECT_EQ(ycPickHovered(), nullptr);
    movement();
    SitesTake();
    for (ygObject_t *o : {site, teleport, bare})
        remove(o);
}

// The hover sets the main window's cursor: the hand over a site object, again over the same object
// when something else set the arrow meanwhile, and the arrow over bare ground, an object with
// nothing to show and off the view.
TEST_F(Picking, HoverSetsTheMainWindowsCursor)
{
    ASSERT_EQ(plWindowInit(PL_WINDOW_DOUBLE), 1);
    plWindow_t main = plWindowCreate("main", 640, 480, [](plWindow_t, uint32_t, uintptr_t, intptr_t) -> intptr_t {
        return 0;
    });
    ASSERT_NE(main, 0u);
    ycPlatformSetMainWindow(main);
    ygObject_t *site = actor("m\\ad02.y3c", "http://site.test/", nullptr, 0, X - 10);
    ygSetObjectDescription(site, "A site");
    actor("m\\ad02.y3c", nullptr, nullptr, 0, X + 10);   // nothing to show
    auto [sx, sy] = screen(X - 10, Y, ground + 2);
    auto [bx, by] = screen(X + 10, Y, ground + 2);
    auto [gx, gy] = screen(X, Y - 60, ground);
    struct {
        const char *what;
        int x, y;
        plCursor_t before, after;
    } cases[] = {
        {"a site object", sx, sy, PL_CURSOR_ARROW, PL_CURSOR_HAND},
        {"the same object, the arrow set meanwhile", sx + 1, sy, PL_CURSOR_ARROW, PL_CURSOR_HAND},
        {"bare ground", gx, gy, PL_CURSOR_HAND, PL_CURSOR_ARROW},
        {"back on the site", sx, sy, PL_CURSOR_ARROW, PL_CURSOR_HAND},
        {"an object with nothing to show", bx, by, PL_CURSOR_HAND, PL_CURSOR_ARROW},
        {"back on the site", sx, sy, PL_CURSOR_ARROW, PL_CURSOR_HAND},
        {"off the view", -1, -1, PL_CURSOR_HAND, PL_CURSOR_ARROW},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(plWindowSetCursor(main, c.before), 1);
        ycPickTerrainHover(c.x, c.y);
        EXPECT_EQ(plWindowGetCursor(main), c.after);
    }
    ycPickClearHover();
    ycPlatformDestroy();
    plWindowShutdown();
}

// The avatar selection's row of figures in the empty scene: a left click on one of them selects
// it there and goes no further (no page, no travel), even with an address on it; a site object in
// the same scene still shows its page.
TEST_F(Picking, TheAvatarSelectionTakesAClickOnItsOwnFigure)
{
    ycSceneMgrHooks_t h = {};
    h.positionCamera = [] { return ycUserData.positionCamera; };
    h.viewCamera = [] { return ycUserData.viewCamera; };
    ycSceneMgrSetHooks(&h);
    ASSERT_EQ(ycSceneMgrInit(), 0);
    for (int n = 0; n < 2; n++)
        WriteAvatar(n);
    ASSERT_EQ(ycAvatarInit(), 0);
    ASSERT_EQ(ycAvatarSelect(0, "Ann"), 0);
    ASSERT_TRUE(ycAvatarSelectIsActive());
    ygObject_t *row = ycSceneMgrCurrentScene();
    ASSERT_NE(row, scene);
    // The figures stand along x from 0, two apart, turned to face east.
    std::vector<ygObject_t *> figures;
    for (listCell_t *c = ymSceneOf(row)->actors; c; c = c->next)
        figures.push_back((ygObject_t *)c->item);
    ASSERT_EQ(figures.size(), 2u);
    auto atX = [&](float want) {
        for (ygObject_t *a : figures) {
            float x, y, z;
            ymActorGetPos(&x, &y, &z, a);
            if (x == want)
                return a;
        }
        return (ygObject_t *)nullptr;
    };
    ygObject_t *first = atX(0), *second = atX(2);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(ymActorSolidGetHighlight(first));
    ygSetObjectURL(second, "http://figure.test/");
    ygObject_t *site = ygGetActor("m\\ad02.y3c");
    ygSetObjectURL(site, "http://beside.test/");
    ymActorSetPos(site, 20, 20, 0);
    ymSceneAddActor(row, site);

    ygCameraSetOrientation(ycUserData.viewCamera, 180, 0, 0);   // looking west along the row
    view(30, 0, 2);
    ygCameraSetPosition(ycUserData.positionCamera, 20030, 0, 2);
    auto [fx, fy] = screen(2, 0, 2);
    float hit[3];
    ygObject_t *seen = nullptr;
    ASSERT_EQ(ymScenePick(row, ycUserData.viewCamera, fx, fy, &hit[0], &hit[1], &hit[2], nullptr, &seen), 1);
    ASSERT_EQ(ymActorGetRoot(seen), ymActorGetRoot(second)) << "the view must find the nearer figure";
    ycPickTerrainClick(fx, fy);
    EXPECT_TRUE(ymActorSolidGetHighlight(second));
    EXPECT_FALSE(ymActorSolidGetHighlight(first));
    EXPECT_EQ(movement(), "none");
    EXPECT_EQ(SitesTake(), SiteCalls{});

    ygCameraSetOrientation(ycUserData.viewCamera, 90, 0, 0);   // looking north at the site
    view(20, -10, 2);
    auto [sx, sy] = screen(20, 20, 2);
    ycPickTerrainClick(sx, sy);
    EXPECT_EQ(SitesTake(), (SiteCalls{"fetch http://beside.test/", "show"}));
    movement();
    EXPECT_TRUE(ymActorSolidGetHighlight(second));

    ycAvatarSelectDestroy();
    ycSceneMgrSetCurrentScene(scene);
    ycSceneMgrDestroy();
    ycSceneMgrSetHooks(nullptr);
    ypoDestroyPostOffice();   // the scene manager started it
}

// A right click on another user's avatar (a chat member's figure in the scene) opens that avatar's
// menu and not the landmark popup; another actor beside it still reaches the landmark popup.
TEST_F(Picking, ARightClickOnAnAvatarOpensItsMenuNotTheLandmarkPopup)
{
    ASSERT_EQ(ycAvatarMenuInit(), 0);
    WriteAvatar(1);
    // Ann is logged in and in the area's room of the chat module, whose sends go nowhere; the
    // avatar layer reads her position camera and the scene directly.
    ClientFriends friends(0u);
    ychReset();
    ychSetTransport([](int, int32_t, int, int, const void *) { return 0; },
                    [](int, const char *, int, int, uint32_t) { return 0; }, [](int) { return 0; });
    ASSERT_EQ(ychInit(), 0);
    const ycCommState_t kept = ycCommState;
    struct Restore {
        const ycCommState_t &kept;
        ~Restore()
        {
            ycChatLeaveRoom();
            ychSetTransport(nullptr, nullptr, nullptr);
            ycChatResetRooms();
            ychReset();
            ycCommState = kept;
        }
    } restore{kept};
    ycSceneMgrAddScene(scene);   // the scene the avatars stand in is the loaded world
    ycCommState.loginState = 2;
    ycCommState.memberId = 1001;
    ycCommState.personalityId = 2001;
    snprintf(ycCommState.personalityName, sizeof ycCommState.personalityName, "Ann");
    ycAvatarReset();
    ycAvatarAction();   // asks for the area's room
    ychSession_t session;
    ychGetSession(&session);
    ASSERT_EQ(session.state, YCH_JOINING);
    ychServerResp_t reply = {};
    snprintf(reply.room, sizeof reply.room, "%s", session.join.room);
    snprintf(reply.address, sizeof reply.address, "127.0.0.1:7000");
    ycChatServerRespProc(10, 0, 0, &reply, (int)sizeof reply);
    ycChatRoom_t joined = {};
    snprintf(joined.room, sizeof joined.room, "%s", session.join.room);
    ycChatJoinRespProc(3, 0, 0, &joined, (int)sizeof joined);
    ASSERT_EQ(ychInRoom(), 1);
    // Cy, a member of the room, stands on the ground among the sites.
    ychMemberState_t cy = {};
    snprintf(cy.name, sizeof cy.name, "Cy");
    cy.x = X, cy.y = Y, cy.z = ground, cy.avatar = 1;
    ycChatMemberStateProc(3, 0, 0, &cy, (int)sizeof cy);
    ycAvatarAction();
    ycRemoteAvatar_t *av = ycAvatarChatMembers();
    ASSERT_NE(av, nullptr);
    ASSERT_STREQ(av->report.name, "Cy");
    ASSERT_NE(av->actor, nullptr);
    // The figure stands in the scene, which holds a reference of its own.
    ygObject_t *figure = av->actor;
    EXPECT_EQ(figure->references, 2);
    float fx, fy, fz;
    ymActorGetPos(&fx, &fy, &fz, figure);
    EXPECT_EQ(fx, X);
    EXPECT_EQ(fy, Y);
    EXPECT_EQ(fz, ground);
    ygObject_t *other = actor("m\\ad02.y3c", "http://a.test/", nullptr, 0, X + 10);
    auto shown = [](ycGUIWidget_t *w) { return w && ycGUIWidgetIsShown(w); };

    auto [ax, ay] = screen(X, Y, ground + 2);
    ycPickClick(2, ax, ay);
    EXPECT_EQ(ycMenuGetTopMenu(), ycAvatarChatMenu());
    EXPECT_TRUE(shown(ycAvatarChatMenu()));
    EXPECT_STREQ(ycAvatarMenuUser(), "Cy");
    EXPECT_FALSE(shown(yflLandmarkPopup()));
    ycGUIWidgetShow(ycAvatarChatMenu(), 0);

    auto [ox, oy] = screen(X + 10, Y, ground + 2);
    ycPickClick(2, ox, oy);
    EXPECT_FALSE(shown(ycAvatarChatMenu()));
    EXPECT_TRUE(shown(yflLandmarkPopup()));
    EXPECT_EQ(ycMenuGetTopMenu(), yflLandmarkPopup());
    ycGUIWidgetShow(yflLandmarkPopup(), 0);

    remove(other);
    const std::string name = figure->name;
    ycAvatarReset();   // the figure leaves the scene with its avatar, and goes
    EXPECT_EQ(ygFindObject(name.c_str()), nullptr);
    ycSceneMgrRemoveScene(scene);
    ycAvatarMenuDestroy();
}

TEST_F(Picking, OneLabelPerUrlOnTheNearestSiteInReachAndInTheInnerBox)
{
    const float vx = X, vy = Y - 100;   // the view camera
    struct Site {
        const char *what;
        float x, y;
        const char *url;
        bool blank;
        ygObject_t *a;
    } sites[] = {
        {"near twin", vx + 10, vy + 300, "http://www.same.com/a", true, nullptr},
        {"far twin", vx, vy + 800, "http://www.same.com/a", true, nullptr},
        {"other", vx - 100, vy + 900, "http://other.example.de/", true, nullptr},
        {"out of reach", vx, vy + 1030, "http://far.test/", true, nullptr},
        {"outer quarter", vx + 120, vy + 300, "http://side.test/", true, nullptr},
        {"hidden behind another", vx - 30, vy + 400, "http://hidden.test/", true, nullptr},
        {"no blank logo", vx + 30, vy + 250, "http://plain.test/", false, nullptr},
    };
    // A tall panel without an address halfway to the hidden one, on the line of sight.
    actor("m\\scm1.y3c", nullptr, nullptr, 0, vx - 15, vy + 200);
    // The scene keeps its newest actor first: added last to first, it lists them in order.
    for (int i = (int)(sizeof sites / sizeof sites[0]) - 1; i >= 0; i--) {
        Site &s = sites[i];
        s.a = actor("m\\ad02.y3c", s.url, nullptr, 0, s.x, s.y);
        if (s.blank)
            ymActorSolidSetTextureOverride(s.a, ygCreateObject("Logos\\xxBK.GIF", YG_OBJ_TEXTUREMAP));
    }
    ycUpdateWebsitesInScene();
    ASSERT_EQ(ptrArrayCount(ycGetWebsitesInScene()), 7);
    auto label = [&](int i) {
        return (ycGUIWidget_t *)((ycWebsiteRef_t *)ptrArrayGet(ycGetWebsitesInScene(), i + 1))->label;
    };
    auto text = [&](int i) {
        ycSeedSiteLabel_t *d = (ycSeedSiteLabel_t *)ycGUIWidgetGetData(label(i), GUI_KIND_SEEDSITELABEL);
        return std::string(ycTextBlockGetText(d->text));
    };
    auto fontHeight = [&](int i) {
        ycSeedSiteLabel_t *d = (ycSeedSiteLabel_t *)ycGUIWidgetGetData(label(i), GUI_KIND_SEEDSITELABEL);
        return ygFontGetHeight(ycTextBlockGetFont(d->text));
    };

    ycUpdateSiteLabels();
    ASSERT_NE(label(0), nullptr);
    EXPECT_TRUE(ycGUIWidgetIsShown(label(0)));
    EXPECT_EQ(text(0), "same");
    auto [nx, ny] = screen(sites[0].x, sites[0].y, ground + 2);
    EXPECT_EQ(ycGUIWidgetGetX(label(0)), nx);
    EXPECT_EQ(ycGUIWidgetGetY(label(0)), ny);
    EXPECT_EQ(label(1), nullptr);
    ASSERT_NE(label(2), nullptr);
    EXPECT_TRUE(ycGUIWidgetIsShown(label(2)));
    EXPECT_EQ(text(2), "other.example");
    EXPECT_GT(fontHeight(0), fontHeight(2));   // Arial 15 near, Arial 9 beyond 682.7
    for (int i : {3, 4, 5, 6}) {
        SCOPED_TRACE(sites[i].what);
        EXPECT_EQ(label(i), nullptr);
    }

    // Once the near one is hidden from view, its label goes and the far twin gets one.
    actor("m\\scm1.y3c", nullptr, nullptr, 0, vx + 5, vy + 150);
    ycUpdateSiteLabels();
    EXPECT_FALSE(ycGUIWidgetIsShown(label(0)));
    ASSERT_NE(label(1), nullptr);
    EXPECT_TRUE(ycGUIWidgetIsShown(label(1)));
    EXPECT_TRUE(ycGUIWidgetIsShown(label(2)));

    // The labels switch: off rebuilds the list without labels and no pass makes one; on again they
    // come back.
    ycTerrainSetLabels(0);
    ycUpdateSiteLabels();
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(label(i), nullptr) << i;
    ycTerrainSetLabels(1);
    ycUpdateSiteLabels();
    ASSERT_NE(label(1), nullptr);
    EXPECT_TRUE(ycGUIWidgetIsShown(label(1)));
}

TEST(ShortSiteName, HostsWithoutTheirDecoration)
{
    struct {
        const char *url;
        const char *name;
    } cases[] = {
        {"http://www.name.com/path/page.html", "name"},
        {"https://WW2.shop.co.uk/", "shop"},
        {"ftp:\\\\www.files.net\\pub", "files"},
        {"http://example.de/", "example"},
        {"http://host.example.de/dir.html", "host.example.de/dir.html"},
        {"http://a.b/?q=1.2", "a"},
        {"name", "name"},
        {"www", "www"},
        {"http://www.school.edu.example.com/", "school.edu.example"},
        {"", ""},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(ycShortSiteName(c.url), c.name);
    }
    EXPECT_EQ(ycShortSiteName(nullptr), "");
    EXPECT_EQ(ycShortSiteName(std::string(5000, 'q').c_str()).size(), 2047u);
}

TEST_F(Picking, SiteIdsFromTagsAndNames)
{
    auto made_ = [&](const char *name, const char *url, const char *tag) {
        ygObject_t *o = ygCreateObject(name, YG_OBJ_ACTOR);
        EXPECT_NE(o, nullptr);
        ygSetObjectURL(o, url);
        if (tag)
            ymActorSetTag(o, tag);
        return o;
    };
    // A four-digit tag under a top actor tagged with seven digits and a letter.
    ygObject_t *top = made_("top-1", nullptr, "1234567X");
    ygObject_t *mid = made_("mid-1", nullptr, nullptr);
    ygObject_t *tagged = made_("logo-1", "http://a.test/", "4321");
    ymActorAddChild(mid, tagged);
    ymActorAddChild(top, mid);
    EXPECT_EQ(ycGetSiteId(tagged), 012345674321u);
    EXPECT_TRUE(tagged->flags & YG_OBJF_SITEID);
    ygSetObjectURL(tagged, nullptr);   // known now: no longer worked out
    ygSetObjectActualURL(tagged, "http://b.test/");
    EXPECT_EQ(ycGetSiteId(tagged), 012345674321u);

    // No tag: a name of digits, or the parent's; no node: "0000".
    ygObject_t *named = made_("2000044abc", "http://n.test/", nullptr);
    EXPECT_EQ(ycGetSiteId(named), 020000440000u);
    ygObject_t *parent = made_("300004412", nullptr, nullptr);
    ygObject_t *child = made_("logo-2", "http://c.test/", nullptr);
    ymActorAddChild(parent, child);
    EXPECT_EQ(ycGetSiteId(child), 030000441200u);
    ygObject_t *orphan = made_("logo-3", "http://o.test/", nullptr);
    EXPECT_EQ(ycGetSiteId(orphan), 0u);
    ygObject_t *noUrl = made_("2000044", nullptr, nullptr);
    EXPECT_EQ(ycGetSiteId(noUrl), 0u);
    EXPECT_EQ(ycGetSiteId(nullptr), 0u);
    for (ygObject_t *o : {top, named, parent, orphan, noUrl})
        ygReleaseObject(o);
}

}   // namespace
