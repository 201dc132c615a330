// Picking, hover and site labels over real actors (their models, boxes, tags and parents) with the
// pick, projection, view, cursor, HUD, report and movement services recorded: clicks on bare
// ground and on site objects (stand-offs, the cell anchor, the avatar selection), right clicks to
// the avatar and landmark popups, hover texts and usage events, the labels' reach, window box,
// occlusion and one label per URL, the short names and the site ids.
#include "client/ycpick.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "client/ycmove.h"
#include "client/ycterrain.h"
#include "client/ycuser.h"
#include "client/ycwebsites.h"
#include "gui/ycgui.h"
#include "gui/yclabels.h"
#include "tests/world/ymactorfixture.h"
#include "world/ymactorsolid.h"
#include "world/ymscene.h"

namespace {

std::vector<std::string> g_calls;
ygObject_t *g_hitActor;       // what the pick finds
bool g_hitAnything;
float g_hit[3];
int g_sceneId;
int g_avatarTakes, g_selectTakes;
// Labels: the screen x of a world point is 320 + x / 2; the pick at a screen x finds that actor.
std::map<int, ygObject_t *> g_atScreenX;

std::string Num(float v)
{
    char b[32];
    snprintf(b, sizeof b, "%.6g", v);
    return b;
}

void Call(const std::string &s)
{
    g_calls.push_back(s);
}

int Pick(int x, int, float hit[3], ygObject_t **actor)
{
    if (!g_atScreenX.empty()) {
        auto it = g_atScreenX.find(x);
        if (it == g_atScreenX.end())
            return 0;
        *actor = it->second;
        return 1;
    }
    if (!g_hitAnything)
        return 0;
    memcpy(hit, g_hit, sizeof g_hit);
    *actor = g_hitActor;
    return 1;
}

class Picking : public ActorTest {
protected:
    Picking()
    {
        g_calls.clear();
        g_hitActor = nullptr;
        g_hitAnything = true;
        g_hit[0] = 600000, g_hit[1] = 700000, g_hit[2] = 12;
        g_sceneId = 0;
        g_avatarTakes = g_selectTakes = 0;
        g_atScreenX.clear();
        ycPickHooks_t h = {};
        h.pick = Pick;
        h.terrainHeight = [](float, float) { return 0.0f; };
        h.project = [](const float p[3], int *sx, int *sy) {
            *sx = 320 + (int)(p[0] / 2);
            *sy = 240;
            return 0;
        };
        h.viewSize = [](int *w, int *hh) { *w = 640, *hh = 480; };
        h.viewPosition = [](float *x, float *y) { *x = 0, *y = 0; };
        h.sceneId = [] { return g_sceneId; };
        h.setCursor = [](int hand) { Call(hand ? "hand" : "arrow"); };
        h.hudMessage = [](const char *t, const char *u) {
            Call(std::string("hud ") + (t ? t : "-") + " " + (u ? u : "-"));
        };
        h.hudClear = [] { Call("hud clear"); };
        h.reportEvent = [](uint32_t v, uint32_t k) { Call("report " + std::to_string(v) + " " + std::to_string(k)); };
        h.travel = [](const float *t, float s, float hd) {
            Call("travel " + Num(t[0]) + " " + Num(t[1]) + " " + Num(t[2]) + " standoff " + Num(s) + " heading " +
                 Num(hd));
            // As the travel does: no path to a point within the glide height.
            ygCamera *c = ycUserData.positionCamera;
            return c && std::hypot(t[0] - c->x, t[1] - c->y) <= 84.0f ? 0 : 1;
        };
        h.goToSite = [](const char *url, float *t, ygObject_t *site, float s, float hd) {
            Call(std::string("site ") + (url ? url : "-") + " " + Num(t[0]) + " " + Num(t[1]) + " standoff " + Num(s) +
                 " heading " + Num(hd) + (site ? "" : " no-object"));
        };
        h.avatarSelectPick = [](ygObject_t *) {
            Call("select");
            return g_selectTakes;
        };
        h.avatarPopupMenu = [](ygObject_t *, int x, int y) {
            Call("avatar " + std::to_string(x) + " " + std::to_string(y));
            return g_avatarTakes;
        };
        h.landmarkPopupMenu = [](ygObject_t *a, int x, int y, float wx, float wy) {
            Call(std::string("landmark ") + (a ? "actor " : "ground ") + std::to_string(x) + " " + std::to_string(y) +
                 " " + Num(wx) + " " + Num(wy));
            return 1;
        };
        h.labelsOn = ycTerrainGetLabels;
        ycPickSetHooks(&h);
        ycTerrainSetLabels(1);
        addModel("ad01", model({}, 10));
        addModel("ad02", model({}, 4));
        addModel("jw01", model({}));
        addModel("scm1", model({}, 10));
    }
    ~Picking() override
    {
        ycPickClearHover();
        ycPickSetNames(0);
        ycPickSetHooks(nullptr);
        for (ygObject_t *a : made)
            ygReleaseObject(a);
    }
    ygObject_t *actor(const char *model, const char *url, const char *actual = nullptr, float z = 0)
    {
        ygObject_t *a = ygGetActor(model);
        EXPECT_NE(a, nullptr);
        ygSetObjectURL(a, url);
        ygSetObjectActualURL(a, actual);
        ymActorSetPos(a, 0, 0, z);
        made.push_back(a);
        return a;
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> c;
        c.swap(g_calls);
        return c;
    }
    std::vector<ygObject_t *> made;
};

typedef std::vector<std::string> Calls;

// Ground nearer than a travel goes (84 units) is stepped to, turned towards it, as a travel
// there would end; farther ground travels, and a click where the user stands does nothing.
TEST_F(Picking, AClickOnNearGroundStepsThere)
{
    ycUserData.positionCamera = ygCameraCreate();
    ygCameraSetPosition(ycUserData.positionCamera, 600000, 700040, 12);
    ygCameraSetOrientation(ycUserData.positionCamera, 0, -5, 0);
    ycPickTerrainClick(10, 10);   // 40 units to the south
    EXPECT_EQ(take(), (Calls{"travel 600000 700000 12 standoff 0.1 heading 0"}));
    EXPECT_TRUE(ycIsPiloting());
    EXPECT_NEAR(ycUserData.positionCamera->heading, 270.0f, 0.01f);
    EXPECT_EQ(ycUserData.positionCamera->pitch, -5.0f);
    ycStopNavigation();
    EXPECT_FALSE(ycIsPiloting());
    for (float y : {700200.0f, 700000.5f}) {   // far: a travel; on the spot: nothing
        ygCameraSetPosition(ycUserData.positionCamera, 600000, y, 12);
        ycPickTerrainClick(10, 10);
        EXPECT_EQ(take().size(), 1u);
        EXPECT_FALSE(ycIsPiloting()) << y;
    }
    ygCameraDestroy(ycUserData.positionCamera);
    ycUserData.positionCamera = nullptr;
}

TEST_F(Picking, LeftClicksGoToSitesOrTravelOverBareGround)
{
    ycPickTerrainClick(-1, 10);
    EXPECT_EQ(take(), Calls{});
    ycPickTerrainClick(10, 10);
    EXPECT_EQ(take(), (Calls{"travel 600000 700000 12 standoff 0.1 heading 0"}));
    g_hitAnything = false;
    ycPickTerrainClick(10, 10);
    EXPECT_EQ(take(), Calls{});
    g_hitAnything = true;

    struct {
        const char *what;
        ygObject_t *object;
        Calls calls;
    } cases[] = {
        // The box from 15 to 25: its middle 20 above the ground, seen 10 degrees up from 113.4.
        {"tall logo", actor("m\\ad01.y3c", "http://ad.test/", nullptr, 15),
         {"select", "site http://ad.test/ 600000 700000 standoff 113.426 heading 0"}},
        {"small logo", actor("m\\ad02.y3c", "http://small.test/"),
         {"select", "site http://small.test/ 600000 700000 standoff 80 heading 0"}},
        {"logo without URL", actor("m\\ad01.y3c", nullptr, nullptr, 15), {"select", "site - 600000 700000 standoff 80 heading 0"}},
        {"actual URL first", actor("m\\ad02.y3c", "http://u.test/", "http://actual.test/"),
         {"select", "site http://actual.test/ 600000 700000 standoff 80 heading 0"}},
        {"scm without URL", actor("m\\scm1.y3c", nullptr, nullptr, 15),
         {"select", "site - 600000 700000 standoff 113.426 heading 0"}},
        // The reference point of the 16384-unit cell: 589824 + 9216 and 688128 + 9216.
        {"jw without URL", actor("m\\jw01.y3c", nullptr), {"select", "site - 599040 697344 standoff 0.01 heading 0"}},
        {"jw with URL", actor("m\\jw01.y3c", "http://jw.test/"), {"select", "site http://jw.test/ 600000 700000 standoff 80 heading 0"}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        g_hitActor = c.object;
        ycPickTerrainClick(10, 10);
        EXPECT_EQ(take(), c.calls);
    }

    // A known site id is reported with the click; the avatar selection takes its own avatars.
    ygObject_t *known = actor("m\\ad02.y3c", "http://known.test/");
    known->siteId = 0123;
    known->flags |= YG_OBJF_SITEID;
    g_hitActor = known;
    ycPickTerrainClick(10, 10);
    EXPECT_EQ(take(), (Calls{"select", "report 83 13", "site http://known.test/ 600000 700000 standoff 80 heading 0"}));
    g_selectTakes = 1;
    ycPickTerrainClick(10, 10);
    EXPECT_EQ(take(), (Calls{"select"}));
}

TEST_F(Picking, RightClicksReachTheAvatarThenTheLandmarkPopup)
{
    ygObject_t *a = actor("m\\ad02.y3c", "http://a.test/");
    struct {
        const char *what;
        ygObject_t *object;
        bool hit;
        int scene, avatarTakes;
        Calls calls;
    } cases[] = {
        {"an avatar", a, true, 0, 1, {"avatar 30 40"}},
        {"another actor", a, true, 0, 0, {"avatar 30 40", "landmark actor 30 40 600000 700000"}},
        {"bare ground", nullptr, true, 0, 0, {"landmark ground 30 40 600000 700000"}},
        {"an actor in a chat scene", a, true, 0x10005, 0, {"avatar 30 40"}},
        {"ground in a chat scene", nullptr, true, 0x10005, 0, {}},
        {"nothing", nullptr, false, 0, 0, {}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        g_hitActor = c.object;
        g_hitAnything = c.hit;
        g_sceneId = c.scene;
        g_avatarTakes = c.avatarTakes;
        ycPickClick(2, 30, 40);
        EXPECT_EQ(take(), c.calls);
    }
    ycPickClick(2, -1, 40);
    EXPECT_EQ(take(), Calls{});
}

TEST_F(Picking, HoverShowsDescriptionsAndAddressesWithTheHandCursor)
{
    ygObject_t *site = actor("m\\ad02.y3c", "http://site.test/");
    ygSetObjectDescription(site, "A site");
    site->siteId = 010;
    site->flags |= YG_OBJF_SITEID;
    ygObject_t *teleport = actor("m\\ad02.y3c", "teleport 1 2 3");
    ygSetObjectDescription(teleport, "Gate");
    ygObject_t *bare = actor("m\\ad02.y3c", nullptr);

    g_hitActor = site;
    ycPickTerrainHover(5, 5);
    EXPECT_EQ(take(), (Calls{"report 8 12", "hud A site http://site.test/", "hand"}));
    EXPECT_EQ(ycPickHovered(), site);
    ycPickTerrainHover(6, 5);   // the same object: the cursor only
    EXPECT_EQ(take(), (Calls{"hand"}));

    g_hitActor = teleport;
    ycPickTerrainHover(7, 5);
    EXPECT_EQ(take(), (Calls{"hud clear", "arrow", "hud Gate -", "hand"}));

    g_hitActor = bare;   // nothing to show: nothing hovered
    ycPickTerrainHover(8, 5);
    EXPECT_EQ(take(), (Calls{"hud clear", "arrow"}));
    EXPECT_EQ(ycPickHovered(), nullptr);
    ycPickTerrainHover(8, 5);
    EXPECT_EQ(take(), Calls{});

    g_hitActor = site;
    ycPickTerrainHover(5, 5);
    take();
    ycPickTerrainHover(-1, -1);
    EXPECT_EQ(take(), (Calls{"hud clear", "arrow"}));

    // The console's names switch shows the object's name, without a usage event.
    ycPickSetNames(1);
    ycPickTerrainHover(5, 5);
    EXPECT_EQ(take(), (Calls{std::string("hud ") + site->name + " -", "hand"}));
    ycPickTerrainClick(5, 5);   // a click clears the hover
    EXPECT_EQ(ycPickHovered(), nullptr);
}

TEST_F(Picking, OneLabelPerUrlOnTheNearestSiteInReachAndInTheInnerBox)
{
    ycGUIInit();
    ycGUIResize(640, 480);
    ygObject_t *scene = ygCreateObject("scene(0)", YG_OBJ_SCENE);
    ycSceneMgrSetCurrentScene(scene);
    struct Site {
        const char *what;
        float x, y;
        const char *url;
        bool blank;
        bool occluded;
        ygObject_t *a;
    } sites[] = {
        {"near twin", 100, 300, "http://www.same.com/a", true, false, nullptr},
        {"far twin", 0, 600, "http://www.same.com/a", true, false, nullptr},
        {"other", -300, 900, "http://other.example.de/", true, false, nullptr},
        {"out of reach", 10, 1025, "http://far.test/", true, false, nullptr},
        {"outer quarter", -400, 100, "http://side.test/", true, false, nullptr},
        {"hidden behind another", 200, 200, "http://hidden.test/", true, true, nullptr},
        {"no blank logo", 240, 100, "http://plain.test/", false, false, nullptr},
    };
    ygObject_t *wall = actor("m\\ad02.y3c", nullptr);
    for (Site &s : sites) {
        s.a = ygGetActor("m\\ad02.y3c");
        ygSetObjectURL(s.a, s.url);
        ymActorSetPos(s.a, s.x, s.y, 0);
        if (s.blank)
            ymActorSolidSetTextureOverride(s.a, ygCreateObject("Logos\\xxBK.GIF", YG_OBJ_TEXTUREMAP));
        g_atScreenX[320 + (int)(s.x / 2)] = s.occluded ? wall : s.a;
    }
    // The scene keeps its newest actor first: added last to first, it lists them in order.
    for (int i = (int)(sizeof sites / sizeof sites[0]) - 1; i >= 0; i--)
        ymSceneAddActor(scene, sites[i].a);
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
    EXPECT_EQ(ycGUIWidgetGetX(label(0)), 370);
    EXPECT_EQ(ycGUIWidgetGetY(label(0)), 240);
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
    g_atScreenX[370] = wall;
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

    ycClearWebsitesInScene();
    ycSceneMgrSetCurrentScene(nullptr);
    ygReleaseObject(scene);   // with its actors
    ycGUIDestroy();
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
