// Web sites of the scene manager's current scene over real solid actors, seen from the user's
// position camera: which logos are listed and labelled, the precache cone, the attribute keys with
// the site id, and the power-of-two picture copy (plain, animated, unchanged, too small, existing
// target).
#include "client/web/ycwebsites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "client/web/ycprecache.h"
#include "client/view/ycuser.h"
#include "gui/ycguiwidget.h"
#include "platform/kernel/plclock.h"
#include "platform/kernel/plfile.h"
#include "platform/image/plimage.h"
#include "tests/fixtures/yimggen.h"
#include "tests/world/ymactorfixture.h"
#include "world/ycscenemgr.h"
#include "world/ymscene.h"
#include "world/ywattr.h"

namespace {

ygObject_t *g_scene;
std::vector<ygObject_t *> g_added;   // the scene's actors in the order added
ygCamera g_camera;                   // the user's position camera
std::mutex g_lock;
std::vector<std::string> g_taken;

ygObject_t *Add(ygObject_t *actor)
{
    ymSceneAddActor(g_scene, actor);   // the scene takes the reference
    g_added.push_back(actor);
    return actor;
}
void Drop(ygObject_t *actor)
{
    ymSceneRemoveActor(g_scene, actor);
    ygReleaseObject(actor);
    g_added.erase(std::find(g_added.begin(), g_added.end(), actor));
}
void Taken(const char *url, int, uint64_t)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_taken.push_back(url);
}

class WebSites : public ActorTest {
protected:
    WebSites()
    {
        g_scene = ygCreateObject("scene(0)", YG_OBJ_SCENE);
        ycSceneMgrSetCurrentScene(g_scene);
        g_added.clear();
        g_camera = ygCamera{};
        ycUserData.positionCamera = &g_camera;
        addModel("ad01", model({}, 6));
        addModel("bd02", model({}));
        addModel("cd03", model({}));
    }
    ~WebSites() override
    {
        ycClearWebsitesInScene();
        ycUserData.positionCamera = nullptr;
        ycSceneMgrSetCurrentScene(nullptr);
        ygReleaseObject(g_scene);   // with its actors
        g_scene = nullptr;
        ygCloseAttrTable();
    }
    ygObject_t *add(ygObject_t *actor) { return Add(actor); }
    // A solid actor of the model, with URL and actual URL, at (x, y, 0).
    ygObject_t *logo(const char *model, const char *url, const char *actual, float x = 0, float y = 0)
    {
        ygObject_t *a = ygGetActor(model);
        EXPECT_NE(a, nullptr);
        ygSetObjectURL(a, url);
        ygSetObjectActualURL(a, actual);
        ymActorSetPos(a, x, y, 0);
        return a;
    }
    ycWebsiteRef_t *site(int i) { return (ycWebsiteRef_t *)ptrArrayGet(ycGetWebsitesInScene(), i); }
    // The listed site that shares the actor's URL, or null.
    ycWebsiteRef_t *siteOf(ygObject_t *actor)
    {
        for (int i = 1; i <= ptrArrayCount(ycGetWebsitesInScene()); i++)
            if (site(i)->url && site(i)->url == actor->url)
                return site(i);
        return nullptr;
    }
};

TEST_F(WebSites, LogosWithAUrlAreListedAtHalfTheirHeight)
{
    ygObject_t *ad = add(logo("m\\ad01.y3c", "http://ad.test/", nullptr, 10, 20));
    add(logo("m\\ad01.y3c", nullptr, nullptr));             // no URL at all
    ygObject_t *bd = logo("m\\bd02.y3c", nullptr, "http://actual.test/");
    ygObject_t *parent = add(logo("m\\cd03.y3c", "http://not-a-logo.test/", nullptr));
    ymActorAddChild(parent, bd);                            // found among the children
    ymActorSolidSetTextureOverride(ad, ygCreateObject("Logos\\xxBK.GIF", YG_OBJ_TEXTUREMAP));
    ymActorSolidSetTextureOverride(bd, ygCreateObject("Logos\\xxxbk.gif", YG_OBJ_TEXTUREMAP));

    ycUpdateWebsitesInScene();
    ASSERT_NE(ycGetWebsitesInScene(), nullptr);
    ASSERT_EQ(ptrArrayCount(ycGetWebsitesInScene()), 2);
    // The scene keeps its newest actor first.
    EXPECT_STREQ(site(2)->url, "http://ad.test/");
    EXPECT_EQ(site(2)->url, ad->url);   // shared with the actor
    EXPECT_EQ(site(2)->x, 10.0f);
    EXPECT_EQ(site(2)->y, 20.0f);
    EXPECT_NEAR(site(2)->z, 3.0f, 1e-4f);   // a model 6 high
    EXPECT_EQ(site(2)->labelled, 1u);
    EXPECT_EQ(site(1)->url, nullptr);
    EXPECT_STREQ(site(1)->actualUrl, "http://actual.test/");
    EXPECT_EQ(site(1)->labelled, 0u);

    ycClearWebsitesInScene();
    EXPECT_EQ(ycGetWebsitesInScene(), nullptr);
}

TEST_F(WebSites, TheListAndItsLabelsStayUntilTheLogosChange)
{
    ycGUIWidget_t *labels = ycGUIWidgetCreate(nullptr, "labels", 0, nullptr, nullptr);
    ASSERT_NE(labels, nullptr);
    ygObject_t *ad = add(logo("m\\ad01.y3c", "http://ad.test/", nullptr, 10, 20));
    ymActorSolidSetTextureOverride(ad, ygCreateObject("Logos\\xxBK.GIF", YG_OBJ_TEXTUREMAP));
    add(logo("m\\bd02.y3c", nullptr, "http://actual.test/"));
    struct Case {
        const char *what;
        void (*change)(ygObject_t *ad);
    } cases[] = {
        {"the address", [](ygObject_t *a) { ygSetObjectURL(a, "http://ad2.test/"); }},
        {"the same address in a new text", [](ygObject_t *a) { ygSetObjectURL(a, std::string(a->url).c_str()); }},
        {"the place", [](ygObject_t *a) { ymActorSetPos(a, 11, 20, 0); }},
        {"the picture (labelled no more)",
         [](ygObject_t *a) { ymActorSolidSetTextureOverride(a, ygCreateObject("Logos\\ad.gif", YG_OBJ_TEXTUREMAP)); }},
        {"a new logo",
         [](ygObject_t *) {
             ygObject_t *n = ygGetActor("m\\ad01.y3c");
             ygSetObjectURL(n, "http://new.test/");
             Add(n);
         }},
        {"a logo gone", [](ygObject_t *) { Drop(g_added.back()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ycUpdateWebsitesInScene();
        ptrArray_t *list = ycGetWebsitesInScene();
        ASSERT_NE(list, nullptr);
        ASSERT_NE(siteOf(ad), nullptr);
        // A label widget shown on the logo's site.
        ycGUIWidget_t *label = ycGUIWidgetCreate(labels, "sitelabel", 0, nullptr, nullptr);
        ASSERT_NE(label, nullptr);
        uint32_t handle = label->handle;
        siteOf(ad)->label = label;
        ycUpdateWebsitesInScene();   // nothing changed: the same list, its label kept
        EXPECT_EQ(ycGetWebsitesInScene(), list);
        EXPECT_EQ(siteOf(ad)->label, (void *)label);
        EXPECT_EQ(ycGUIWidgetFromHandle(handle), label);
        c.change(ad);
        ycUpdateWebsitesInScene();   // built anew, the old label gone with the old list
        EXPECT_EQ(ycGUIWidgetFromHandle(handle), nullptr);
        ASSERT_NE(ycGetWebsitesInScene(), nullptr);
        ASSERT_NE(siteOf(ad), nullptr);   // listed with the actor's URL
        EXPECT_EQ(siteOf(ad)->label, nullptr);
    }
    ycGUIWidgetDestroy(labels);
}

TEST_F(WebSites, NearbySitesArePrecachedWithinTheCone)
{
    ycPrecacheSetNetwork(0);   // taken, never fetched
    ycPrecacheSetObserver(Taken);
    ASSERT_EQ(ycInitWebCache(), 1);
    g_taken.clear();
    // From (0, 0): 600 units at a bearing of 10 degrees, one close by behind, one far away.
    // Added last to first: the scene lists its newest actor first.
    add(logo("m\\bd02.y3c", "http://far.test/", nullptr, 3000, 0));
    add(logo("m\\ad01.y3c", "http://near.test/", "http://near-actual.test/", -300, 0));
    add(logo("m\\ad01.y3c", "http://cone.test/", nullptr, 590.88f, 104.19f));
    ycUpdateWebsitesInScene();
    struct {
        float heading;
        std::vector<std::string> taken;
    } cases[] = {
        {350, {"http://near-actual.test/"}},                     // 340 degrees apart: not wrapped
        {20, {"http://cone.test/", "http://near-actual.test/"}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.heading);
        {
            std::lock_guard<std::mutex> g(g_lock);
            g_taken.clear();
        }
        g_camera.heading = c.heading;
        g_camera.fovH = 97.0f / 1.4925373f;   // a cone of 97 degrees
        ycPrecacheNearbySites();
        for (int i = 0; i < 2000; i++) {
            if (ycPrecacheCount() == 0) {
                std::lock_guard<std::mutex> g(g_lock);
                if (g_taken.size() >= c.taken.size())
                    break;
            }
            plSleep(5);
        }
        std::lock_guard<std::mutex> g(g_lock);
        EXPECT_EQ(g_taken, c.taken);
    }
    ycDestroyWebCache();
    ycPrecacheSetObserver(nullptr);
    ycPrecacheSetNetwork(1);
}

// An attribute record with only a URL.
void Attr(const std::string &name, const char *url)
{
    ygAttr_t *a = ygCreateAttr();
    a->objectName = strdup(name.c_str());
    a->flags = YG_ATTR_URL;
    a->url = strdup(url);
    ASSERT_NE(ygInstallAttr(a), 0);
}

TEST_F(WebSites, AttributeKeysAndSiteIds)
{
    // A tract actor "1234567base" with a logo actor "ad01" hanging from node "sign01234".
    struct {
        const char *key;        // the record's name; null: only the parent has one
        const char *url;        // what the logo gets
        bool siteId;
    } cases[] = {
        {"ad01", "http://own.test/", false},
        {"sign123456701234", "http://four.test/", true},
        {"si123456701234", "http://two.test/", true},
        {nullptr, "http://parent.test/", false},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.key ? c.key : "inherited");
        ASSERT_EQ(ygOpenAttrTable(dir.file("attr.dat").c_str()), 1);
        Attr("base", "http://parent.test/");
        if (c.key)
            Attr(c.key, c.url);
        ygObject_t *base = ygCreateObject("1234567base", YG_OBJ_ACTOR);
        ymActorSetType(base, ygGetPrimitive("m\\cd03.y3c"), YM_ACTOR_SOLID);
        ygObject_t *logoActor = ygCreateObject("ad01", YG_OBJ_ACTOR);
        ymActorSetType(logoActor, ygGetPrimitive("m\\ad01.y3c"), YM_ACTOR_SOLID);
        ymActorAddChild(base, logoActor);
        Y3DGEOMNODE node = {};
        strcpy(node.name, "sign01234");
        ymActorOf(logoActor)->attachNode = &node;
        add(base);

        ycApplySceneAttributes();
        EXPECT_NE(base->flags & YG_OBJF_ATTRIBUTES, 0u);
        EXPECT_STREQ(base->url, "http://parent.test/");
        EXPECT_STREQ(logoActor->url, c.url);
        EXPECT_EQ((logoActor->flags & YG_OBJF_SITEID) != 0, c.siteId);
        if (c.siteId) {
            EXPECT_EQ(logoActor->siteId, 012345670123u);
        }
        // Applied once only.
        ygSetObjectURL(base, "http://changed.test/");
        ycApplySceneAttributes();
        EXPECT_STREQ(base->url, "http://changed.test/");

        ymActorOf(logoActor)->attachNode = nullptr;
        Drop(base);
        ygCloseAttrTable();
        // The reset frees every object, the scene too: the next case stands in a new one.
        ycSceneMgrSetCurrentScene(nullptr);
        ygObjectCacheReset();
        g_scene = ygCreateObject("scene(0)", YG_OBJ_SCENE);
        ycSceneMgrSetCurrentScene(g_scene);
    }
}

// A GIF of one colour, w x h.
std::string Gif(int w, int h, const std::vector<yigGifFrame_t> &extra = {})
{
    std::vector<yigGifFrame_t> frames = {{w, h, std::vector<uint8_t>((size_t)w * h, 1), 10, -1}};
    frames.insert(frames.end(), extra.begin(), extra.end());
    return yigGIF(w, h, {{0, 0, 0}, {200, 0, 0}, {0, 0, 200}, {255, 255, 255}}, frames);
}

plImage_t *Decode(const std::string &bytes)
{
    return plImageDecode(bytes.data(), bytes.size(), "copy", nullptr);
}

TEST_F(WebSites, PicturesAreCopiedAtPowerOfTwoSizes)
{
    dir.write("wide.gif", Gif(300, 100));
    ASSERT_EQ(ycUtilityCopyImage(dir.file("out.gif").c_str(), dir.file("wide.gif").c_str(), 0), 0);
    plImage_t *p = Decode(dir.read("out.gif"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(plImageWidth(p), 256);
    EXPECT_EQ(plImageHeight(p), 64);
    plImageDestroy(p);

    // Without replace the existing target stays; with it, it is written anew.
    EXPECT_EQ(ycUtilityCopyImage(dir.file("out.gif").c_str(), dir.file("wide.gif").c_str(), 0), 1);
    EXPECT_TRUE(logHas("ycUtilityCopyImage: [" + dir.file("out.gif") + "] already exists"));
    EXPECT_EQ(ycUtilityCopyImage(dir.file("out.gif").c_str(), dir.file("wide.gif").c_str(), 1), 0);

    // Exactly a power of two: the file itself, writable.
    std::string exact = Gif(256, 64);
    dir.write("exact.gif", exact);
    plFileSetReadOnly(dir.file("exact.gif").c_str(), 1);
    ASSERT_EQ(ycUtilityCopyImage(dir.file("same.gif").c_str(), dir.file("exact.gif").c_str(), 0), 0);
    EXPECT_EQ(dir.read("same.gif"), exact);
    plFile_t f = plFileOpen(dir.file("same.gif").c_str(), PL_OPEN_READWRITE);
    EXPECT_NE(f, PL_FILE_NONE);
    plFileClose(f);

    // To a JPEG by the target's extension.
    ASSERT_EQ(ycUtilityCopyImage(dir.file("out.jpg").c_str(), dir.file("wide.gif").c_str(), 0), 0);
    EXPECT_EQ(plImageSniff(dir.read("out.jpg").data(), dir.read("out.jpg").size()), PL_IMAGE_JPEG);
}

TEST_F(WebSites, AnAnimationIsCoalescedAndEveryFrameZoomed)
{
    // The second frame covers only the top left 10 x 10 in blue: drawn out in full it keeps the
    // red of the first frame elsewhere.
    yigGifFrame_t small = {10, 10, std::vector<uint8_t>(100, 2), 10, -1};
    dir.write("anim.gif", Gif(300, 100, {small}));
    ASSERT_EQ(ycUtilityCopyImage(dir.file("anim2.gif").c_str(), dir.file("anim.gif").c_str(), 0), 0);
    plImage_t *src = Decode(dir.read("anim.gif"));
    ASSERT_NE(src, nullptr);
    ASSERT_NE(plImageNext(src), nullptr);
    plImageDestroy(src);
    plImage_t *p = Decode(dir.read("anim2.gif"));
    ASSERT_NE(p, nullptr);
    plImage_t *second = plImageNext(p);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(plImageNext(second), nullptr);
    for (plImage_t *f = p; f; f = plImageNext(f)) {
        EXPECT_EQ(plImageWidth(f), 256);
        EXPECT_EQ(plImageHeight(f), 64);
    }
    std::vector<uint8_t> row(256 * 4);
    ASSERT_EQ(plImageExportRowBGRA(second, 0, row.data()), 0);
    EXPECT_GT(row[0], 150);                  // blue at the top left
    EXPECT_GT(row[255 * 4 + 2], 150);        // red at the far right, from the first frame
    EXPECT_LT(row[255 * 4 + 0], 50);
    plImageDestroy(p);
}

TEST_F(WebSites, CopyFailures)
{
    dir.write("line.gif", Gif(300, 1));
    dir.write("text.gif", "not a picture");
    dir.write("wide.gif", Gif(300, 100));
    std::string huge = Gif(1, 1);
    huge[6] = (char)0x88;   // the screen says 5000 x 5000
    huge[7] = (char)0x13;
    huge[8] = (char)0x88;
    huge[9] = (char)0x13;
    dir.write("huge.gif", huge);
    struct {
        const char *target, *source, *line;
    } cases[] = {
        {"a.gif", "line.gif", "error resizing [%s]"},
        {"b.gif", "text.gif", "error reading [%s]"},
        {"c.gif", "missing.gif", "error reading [%s]"},
        {"d.png", "wide.gif", "error writing [%t]"},
        {"e.gif", "huge.gif", "error reading [%s]"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(ycUtilityCopyImage(dir.file(c.target).c_str(), dir.file(c.source).c_str(), 0), 1);
        std::string line = c.line;
        std::string name = line.find("%s") != std::string::npos ? dir.file(c.source) : dir.file(c.target);
        line.replace(line.find('%'), 2, name);
        EXPECT_TRUE(logHas("ycUtilityCopyImage: " + line)) << log();
        EXPECT_FALSE(dir.exists(c.target));
    }
    EXPECT_EQ(ycUtilityCopyImage(nullptr, dir.file("wide.gif").c_str(), 0), 1);
}

TEST(SetString, ReplacesFreesAndCopiesExactly)
{
    char *s = nullptr;
    EXPECT_STREQ(ycSetString(&s, "abc"), "abc");
    char *first = s;
    EXPECT_STREQ(ycSetString(&s, ""), "");
    EXPECT_NE(s, nullptr);
    EXPECT_EQ(ycSetString(&s, nullptr), nullptr);
    EXPECT_EQ(s, nullptr);
    (void)first;
}

}  // namespace
