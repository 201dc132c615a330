// Going to sites and typed URLs over a recording page viewer binding and a recording process
// starter, with the real scene manager, a world scene over level ground and the real movements:
// the normaliser's table, the special site objects, mail links, chat scenes, flight or travel by
// distance and site object (a site with an address nearby shows its page without a travel),
// landing heights, a typed URL located off line through the 5000 ms time-out, and pages of the
// world itself found at the signs that stand in the scene.
#include "client/web/ycgosite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/shell/ycconfig.h"
#include "client/shell/ycemail.h"
#include "client/view/ycmove.h"
#include "client/web/ycurlhist.h"
#include "client/view/ycuser.h"
#include "client/web/ycweblib.h"
#include "client/web/ycwebsites.h"
#include "platform/http/plurl.h"
#include "runtime/yfmgr.h"
#include "runtime/ytimer.h"
#include "tests/client/yclient_support.h"
#include "tests/client/ycsites.h"
#include "tests/support/ytestsupport.h"
#include "world/ycscenemgr.h"
#include "world/ymlocid.h"
#include "world/ymscene.h"

namespace {

std::string Num(float v)
{
    char b[32];
    snprintf(b, sizeof b, "%g", v);
    return b;
}

plProcess_t Starter(const char *program, int, const char *const *args)
{
    SitesRecord(std::string("start ") + program + " " + (args && args[0] ? args[0] : ""));
    return 1;
}

class GoSite : public ::testing::Test {
protected:
    void SetUp() override
    {
        ycTimerInit();
        yfFMInitialize();   // the terrain's and the signs' files
        SitesInstallBinding();
        ASSERT_NO_FATAL_FAILURE(SitesStartAppServer(log.dir.path(), true));
        ycEmailSetStarter(Starter);
        world = ygCreateObject("scene(0)", YG_OBJ_SCENE);
        chatScene = ygCreateObject("scene(65537)", YG_OBJ_SCENE);
        ycSceneMgrSetCurrentScene(world);
        ground = level.load(world, 600000, 600000, YM_WORLD_ORIGIN);
        ycUserData.positionCamera = ygCameraCreate();
        ygCameraSetPosition(ycUserData.positionCamera, 600000, 600000, ground + 50);
    }
    void TearDown() override
    {
        ycStopNavigation();
        ycClearWebsitesInScene();
        ycUrlHistoryDestroy();
        ygCameraDestroy(ycUserData.positionCamera);
        ycUserData.positionCamera = nullptr;
        ycEmailSetStarter(nullptr);
        ycSceneMgrSetCurrentScene(nullptr);
        ygReleaseObject(chatScene);
        ygReleaseObject(world);
        ygObjectCacheReset();
        yfFMReset();
        SitesStopAppServer();
        SitesRemoveBinding();
        ycConfigReset();
        ycTimerDestroy();
    }
    // A site object of that name (not an actor: its own name counts).
    ygObject_t site(const char *name, const char *url = nullptr)
    {
        ygObject_t o = {};
        o.name = const_cast<char *>(name);
        o.url = const_cast<char *>(url);
        return o;
    }
    // The movement under way, stopped: "flight", "travel to x y z-above-ground" (where the travel
    // ends, the height over the ground) or "none".
    std::string movement()
    {
        std::string m = "none";
        if (ycIsFlying()) {
            m = "flight";
        } else if (ycIsNavigating()) {
            ycMoveState_t st = ycMoveGetState();
            m = "travel to " + Num(std::round(st.finalPoint[0])) + " " + Num(std::round(st.finalPoint[1])) + " " +
                Num(std::round(st.finalPoint[2] - ground));
        }
        ycStopNavigation();
        return m;
    }
    ManualClock clock{1000};
    ClientLog log;
    LevelGround level;
    ygObject_t *world = nullptr, *chatScene = nullptr;
    float ground = 0;
};

TEST(NormalizeUrl, TypedTextsBecomeWebAddresses)
{
    struct {
        const char *text;
        std::string url;
    } cases[] = {
        {"yaro", "http://www.yaro.com"},
        {"news:yaro", "news:yaro.com"},
        {"www.example.org/", "http://www.example.org"},
        {"http://www.example.org/", "http://www.example.org"},
        {"   example.org\\dir\\", "http://example.org/dir"},
        {"\\\\host\\share", "http://www.//host/share.com"},
        {"...", ""},
        {"   ", ""},
        {"", ""},
        {nullptr, ""},
        {"a..b", "http://a..b"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(ycGoSiteNormalizeUrl(c.text), c.url);
    }
    // A text longer than any fixed buffer comes back whole.
    std::string longWord(5000, 'w');
    EXPECT_EQ(ycGoSiteNormalizeUrl(longWord.c_str()), "http://www." + longWord + ".com");
    std::string longName = "x." + std::string(4998, 'y');
    EXPECT_EQ(ycGoSiteNormalizeUrl(longName.c_str()), "http://" + longName);
}

// A site object named for a special page opens the configured page with the place's location.
// The page is shown; the way there is the travel's: to an object without an address the travel
// goes to 80 short of it; an object with an address (its page is what it stands for) gets no
// travel path this near, and the user stays where the page was asked for.
TEST_F(GoSite, SpecialSiteObjectsOpenTheirConfiguredPages)
{
    ycConfig.mapUrl = strdup("http://map.test/?loc=");
    ycConfig.helpUrl = strdup("http://help.test/");
    ycConfig.loreUrl = strdup("http://lore.test/");
    const float x = 600512, y = 601000;
    char digits[16];
    snprintf(digits, sizeof digits, "%011o", ymLocationIdFromXY((uint32_t)(x * 0.25f), (uint32_t)(y * 0.25f)));
    // 80 short of the target on the line from the camera, on the ground.
    const double d = std::hypot(512.0, 1000.0);
    const std::string travel = "travel to " + Num(std::round(x - 80 * 512 / d)) + " " +
                               Num(std::round(y - 80 * 1000 / d)) + " 0";
    struct {
        const char *name;
        const char *url;
        std::string fetched, movement;
    } cases[] = {
        {"MAP-kiosk", "http://given.test/", std::string("http://map.test/?loc=") + digits, "none"},
        {"MAP-kiosk", nullptr, std::string("http://map.test/?loc=") + digits, travel},
        {"hlp", nullptr, "http://help.test/", travel},
        {"clue", nullptr, std::string("http://lore.test/") + digits, travel},
        {"directory", "http://given.test/", "http://given.test/", "none"},   // DIRURL not set
        {"mapple", nullptr, std::string("http://map.test/?loc=") + digits, travel},
        {"plain", "http://given.test/", "http://given.test/", "none"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.url ? " with its address" : ""));
        ygObject_t o = site(c.name, c.url);
        float target[3] = {x, y, 0};
        ycPagePending = 0;
        ycGoToSite(c.url, target, &o, 80, 0);
        EXPECT_EQ(SitesTake(), (SiteCalls{"fetch " + c.fetched, "show"}));
        EXPECT_EQ(target[2], ground);
        EXPECT_EQ(movement(), c.movement);
        std::string listed = c.fetched.back() == '/' ? c.fetched.substr(0, c.fetched.size() - 1) : c.fetched;
        bool visited = false;
        for (int i = 1; i <= ptrArrayCount(ycUrlHistoryVisited()); i++)
            visited |= listed == ((ycUrlEntry_t *)ptrArrayGet(ycUrlHistoryVisited(), i))->url;
        EXPECT_TRUE(visited);
    }
}

TEST_F(GoSite, MailLinksChatScenesAndTheWayThere)
{
    ycUrlHistorySetCurrent("http://before.test/", nullptr);
    float far[3] = {620000, 600000, 0};
    ycGoToSite("MAILTO:someone@example.org", far, nullptr, 80, 0);
    EXPECT_EQ(SitesTake(), (SiteCalls{"start xdg-email MAILTO:someone@example.org"}));
    EXPECT_STREQ(ycUrlHistoryCurrent()->url, "http://before.test/");
    EXPECT_EQ(movement(), "none");

    // A chat scene shows the page and the camera stays.
    ycSceneMgrSetCurrentScene(chatScene);
    ycGoToSite("http://chat.test/", far, nullptr, 80, 0);
    EXPECT_EQ(SitesTake(), (SiteCalls{"fetch http://chat.test/", "show"}));
    EXPECT_STREQ(ycUrlHistoryCurrent()->url, "http://chat.test/");
    ycGoToSite(nullptr, far, nullptr, 80, 0);
    EXPECT_EQ(SitesTake(), SiteCalls{});
    EXPECT_EQ(movement(), "none");
    ycSceneMgrSetCurrentScene(world);
    ycPagePending = 0;

    // 20000 units away: a flight without a site object, a travel with one (an object without an
    // address; one with an address this far, beyond the grid, is travelled to as well).
    ycGoToSite(nullptr, far, nullptr, 120, 45);
    EXPECT_EQ(movement(), "flight");
    SitesTake();
    ygObject_t logo = site("ad-logo");
    float far2[3] = {620000, 600000, 0};
    ycGoToSite(nullptr, far2, &logo, 120, 0);
    EXPECT_EQ(movement(), "travel to 619880 600000 0");
    ygObject_t linked = site("ad-logo", "http://far.test/");
    float far3[3] = {620000, 600000, 0};
    ycGoToSite("http://far.test/", far3, &linked, 120, 0);
    EXPECT_EQ(SitesTake(), (SiteCalls{"fetch http://far.test/", "show"}));
    EXPECT_EQ(movement(), "travel to 619880 600000 0");
    // The flight distance itself is flown; just inside it is travelled.
    float edge[3] = {(float)(600000 + YC_FLIGHT_DISTANCE), 600000, 0};
    ycGoToSite(nullptr, edge, nullptr, 0, 0);
    EXPECT_EQ(movement(), "flight");
    float inside[3] = {611575.0f, 600000, 0};
    ycGoToSite(nullptr, inside, nullptr, 0, 0);
    EXPECT_EQ(movement(), "travel to 611575 600000 0");

    // Objects without any URL whose names mark a landing place are landed on from above: on what
    // stands there (a sign rising from 7 to 13 over the ground); others land on the ground.
    ASSERT_NE(ClientSign(world, nullptr, nullptr, 600100, 600000, ground + 10), nullptr);
    ygObject_t vol = site("VOLcano");
    float near[3] = {600100.5f, 600000.5f, 0};
    ycGoToSite(nullptr, near, &vol, 0.1f, 0);
    EXPECT_GT(near[2], ground + 7);
    EXPECT_LT(near[2], ground + 13);
    ygObject_t plain = site("plain");
    float near2[3] = {600100.5f, 600000.25f, 0};
    ycGoToSite(nullptr, near2, &plain, 0.1f, 0);
    EXPECT_EQ(near2[2], ground);
    EXPECT_EQ(movement(), "travel to 600100 600000 0");   // 0.1 short
    SitesTake();
}

TEST_F(GoSite, ATypedUrlIsRecordedAndLocatedOffLineThroughTheTimeOut)
{
    SitesTargetMarker(log.dir, world);
    ycGoSiteTypedUrl("", nullptr);
    ycGoSiteTypedUrl("  ...", nullptr);
    EXPECT_EQ(SitesTake(), SiteCalls{});
    EXPECT_EQ(ptrArrayCount(ycUrlHistoryTypedList()), 0);

    ycGoSiteTypedUrl("yaro", nullptr);
    EXPECT_STREQ(ycNavRequest.url, "http://www.yaro.com");
    EXPECT_EQ(SitesTake(), (SiteCalls{"locate http://www.yaro.com 128"}));
    ASSERT_EQ(ptrArrayCount(ycUrlHistoryTypedList()), 1);
    EXPECT_STREQ(((ycUrlEntry_t *)ptrArrayGet(ycUrlHistoryTypedList(), 1))->url, "yaro");
    EXPECT_EQ(ycNavRequest.mode, 0);
    clock.advance(4999);
    ycTimerRunCallbacks();
    EXPECT_EQ(ycNavRequest.mode, 0);
    clock.advance(1);
    ycTimerRunCallbacks();
    EXPECT_EQ(ycNavRequest.mode, 1);
    EXPECT_EQ(ycNavRequest.fallback, 1);
    // The target marker made the place up from the address and carries it.
    float x = 0, y = 0;
    SitesFallbackPlace("http://www.yaro.com", &x, &y);
    EXPECT_EQ(ycNavRequest.x, x);
    EXPECT_EQ(ycNavRequest.y, y);
    EXPECT_STREQ(ycNavRequest.url, "http://www.yaro.com");
    ASSERT_NE(ycTargetMarker(), nullptr);
    EXPECT_STREQ(ycTargetMarker()->url, "http://www.yaro.com");
    ycTargetDestroy();
}

}   // namespace

// A world folder with pages, and signs in the scene: the library board opens its page by its actual
// URL, the shop by its URL alone, and a third sign's URL names the help page while its click opens a
// web page. The App Server is never asked about a page of the world; one that no sign opens is
// shown where the user stands, and its time-out never moves anyone.
TEST_F(GoSite, PagesOfTheWorldAreFoundAtTheSignThatOpensThem)
{
    const ScratchDir &folder = log.dir;   // the program folder
    folder.write("pages/library.html", "<title>Library</title>");
    folder.write("pages/shop.html", "<title>Shop</title>");
    folder.write("pages/help.html", "<title>Help</title>");
    folder.write("secret.html", "<title>Not a page</title>");
    // Their middles 20 and 5 above the ground.
    ASSERT_NE(ClientSign(world, "http://library.example.com/", "file:pages/library.html", 601000, 602000, ground + 20),
              nullptr);
    ASSERT_NE(ClientSign(world, "file:pages/shop.html", nullptr, 603000, 604000, ground + 5), nullptr);
    ASSERT_NE(ClientSign(world, "file:pages/help.html", "http://help.example/", 605000, 606000, ground + 20), nullptr);
    ycUpdateWebsitesInScene();
    ASSERT_EQ(ptrArrayCount(ycGetWebsitesInScene()), 3);

    struct {
        std::string url, outcome;
    } cases[] = {
        // As the viewer's star keeps it, and as the sign holds it: the same file.
        {plUrlFromFile(folder.file("pages/library.html")), "go 601000 602000 standoff 113.4"},
        {"file:pages/library.html", "go 601000 602000 standoff 113.4"},
        {"FILE:pages/./shop.html", "go 603000 604000 standoff 80.0"},   // a low sign: the least stand-off
        {"file:pages/help.html", "page only"},
        // Not pages of the world: located on the App Server as any address is.
        {"file:secret.html", "server"},
        {"file:pages/../secret.html", "server"},
        {"file:pages/missing.html", "server"},
        {"http://library.example.com/", "server"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.url);
        ycTimerRemoveOneShot(ycLocateTimedOut);
        ycNavRequest.mode = 0;
        ycSetString(&ycNavRequest.url, c.url.c_str());
        SitesTake();
        EXPECT_EQ(ycLocateUrl(ycNavRequest.url, 3, ycURLPositionGoToSite), 1);
        SiteCalls calls = SitesTake();
        std::string outcome;
        char buf[96];
        if (!calls.empty() && calls[0].rfind("locate ", 0) == 0) {
            outcome = "server";
        } else if (ycNavRequest.mode == 2) {
            outcome = "page only";
        } else if (ycNavRequest.mode == 1 && !ycNavRequest.fallback && ycNavRequest.heading == -1) {
            snprintf(buf, sizeof buf, "go %g %g standoff %.1f", ycNavRequest.x, ycNavRequest.y, ycNavRequest.standOff);
            outcome = buf;
        }
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_STREQ(ycNavRequest.url, c.url.c_str());
        if (outcome != "server") {
            // Nothing waits for an answer: no time-out parks a place made up from the address.
            ycNavRequest.mode = 0;
            clock.advance(5000);
            ycTimerRunCallbacks();
            EXPECT_EQ(ycNavRequest.mode, 0);
        }
    }

    // Relocating to, or visiting, a page no sign opens moves nobody and asks no server.
    ycTimerRemoveOneShot(ycLocateTimedOut);
    ycNavRequest.mode = 0;
    SitesTake();
    EXPECT_EQ(ycLocateUrl("file:pages/help.html", 3, ycURLPositionRelocate), 1);
    EXPECT_EQ(ycLocateUrl("file:pages/help.html", 255, ycURLPositionVisit), 1);
    clock.advance(5000);
    ycTimerRunCallbacks();
    EXPECT_EQ(ycNavRequest.mode, 0);
    EXPECT_EQ(SitesTake(), SiteCalls{});
    // A relocation to a page a sign opens goes there.
    EXPECT_EQ(ycLocateUrl("file:pages/shop.html", 3, ycURLPositionRelocate), 1);
    EXPECT_EQ(ycNavRequest.mode, 3);
    EXPECT_EQ(ycNavRequest.x, 603000.0f);

}

// The address of a site whose sign stands in the scene, typed as a user types it, opens the page a
// click on the sign opens (a page of the world), while the App Server is asked where the site lies
// as for any address; should it not know it (or not answer), the sign's place stands in for a
// place made up from the address. Another address of the same host, or one no sign has, is as
// before. The sign's page stands for its site's address.
// A page of the world reaches another client (a follower) by its name below "pages", however this
// client named it; the other client's world holds the same page. Other addresses go as they are.
TEST_F(GoSite, APageOfTheWorldIsSharedByItsNameBelowPages)
{
    const ScratchDir &folder = log.dir;   // the program folder
    folder.write("pages/library.html", "<title>Library</title>");
    folder.write("pages/more/pages/deep.html", "<title>Deep</title>");
    folder.write("secret.html", "<title>Not a page</title>");
    const std::string library = plUrlFromFile(folder.file("pages/library.html"));
    struct {
        std::string url, shared;
    } rows[] = {
        {library, "file:pages/library.html"},
        {"file:pages/library.html", "file:pages/library.html"},
        {"file:pages/../pages/library.html", "file:pages/library.html"},
        {plUrlFromFile(folder.file("pages/more/pages/deep.html")), "file:pages/more/pages/deep.html"},
        {plUrlFromFile(folder.file("secret.html")), plUrlFromFile(folder.file("secret.html"))},
        {"file:pages/missing.html", "file:pages/missing.html"},
        {"http://library.example.com/", "http://library.example.com/"},
        {"", ""},
    };
    for (auto &r : rows) {
        SCOPED_TRACE(r.url);
        EXPECT_EQ(ycWorldPageSharedName(r.url.c_str()), r.shared);
    }
    EXPECT_EQ(ycWorldPageSharedName(nullptr), "");
}

TEST_F(GoSite, ATypedAddressOfASignsSiteOpensTheSignsPage)
{
    const ScratchDir &folder = log.dir;   // the program folder
    folder.write("pages/library.html", "<title>Library</title>");
    folder.write("pages/help.html", "<title>Help</title>");
    ASSERT_NE(ClientSign(world, "http://library.example.com/", "file:pages/library.html", 601000, 602000, ground + 20),
              nullptr);
    ASSERT_NE(ClientSign(world, "https://www.example.com/", "https://www.example.com/welcome", 603000, 604000,
                         ground + 5),
              nullptr);
    ycUpdateWebsitesInScene();
    ASSERT_EQ(ptrArrayCount(ycGetWebsitesInScene()), 2);
    struct {
        const char *typed, *asked, *page, *unknown;
    } cases[] = {
        {"library.example.com", "http://library.example.com", "file:pages/library.html", "at 601000 602000"},
        {"LIBRARY.Example.com/", "http://LIBRARY.Example.com", "file:pages/library.html", "at 601000 602000"},
        {"https://library.example.com", "https://library.example.com", "file:pages/library.html", "at 601000 602000"},
        // The page a click opens is a web page: an unknown address has no place of the world's.
        {"www.example.com", "http://www.example.com", "https://www.example.com/welcome", "made up"},
        {"library.example.com/other", "http://library.example.com/other", "http://library.example.com/other",
         "made up"},
        {"news.example.org", "http://news.example.org", "http://news.example.org", "made up"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.typed);
        ycTimerRemoveOneShot(ycLocateTimedOut);
        ycNavRequest.mode = 0;
        SitesTake();
        ycGoSiteTypedUrl(c.typed, nullptr);
        EXPECT_EQ(SitesTake(), SiteCalls{std::string("locate ") + c.asked + " 128"});
        EXPECT_STREQ(ycNavRequest.url, c.page);
        EXPECT_EQ(ycNavRequest.mode, 0);
        // The server does not know the address (its time-out says the same).
        clock.advance(5000);
        ycTimerRunCallbacks();
        EXPECT_EQ(ycNavRequest.mode, 1);
        std::string outcome = ycNavRequest.fallback ? "made up" : "at " + Num(ycNavRequest.x) + " " + Num(ycNavRequest.y);
        EXPECT_EQ(outcome, c.unknown);
        if (!ycNavRequest.fallback) {
            EXPECT_EQ(ycNavRequest.heading, -1.0f);
            EXPECT_NEAR(ycNavRequest.standOff, 113.4f, 0.1f);
        }
        // A server that knows the site places the user as it says.
        ycNavRequest.mode = 0;
        ycURLPositionGoToSite(1100, 2100, -120, 3, 0);
        EXPECT_EQ(ycNavRequest.x, 1100.0f);
        EXPECT_EQ(ycNavRequest.standOff, 120.0f);
        EXPECT_STREQ(ycNavRequest.url, c.page);
    }
    EXPECT_EQ(ycSiteAddressOfPage(plUrlFromFile(folder.file("pages/library.html")).c_str()),
              "http://library.example.com/");
    EXPECT_EQ(ycSiteAddressOfPage("file:pages/library.html"), "http://library.example.com/");
    EXPECT_EQ(ycSiteAddressOfPage("file:pages/help.html"), "");   // no sign opens it
    EXPECT_EQ(ycSiteAddressOfPage("http://library.example.com/"), "");
    ycTimerRemoveOneShot(ycLocateTimedOut);
    ycNavRequest.mode = 0;
}
