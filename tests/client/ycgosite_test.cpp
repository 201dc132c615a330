// Going to sites and typed URLs over a recording page viewer binding, recording flights, travels and
// heights, and a recording process starter: the normaliser's table, the special site objects, mail
// links, chat scenes, flight or travel by distance and site object, landing heights, a typed URL
// located off line through the 5000 ms time-out, and pages of the world itself found at their signs.
#include "client/ycgosite.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/ycconfig.h"
#include "client/ycemail.h"
#include "client/ycurlhist.h"
#include "client/ycuser.h"
#include "client/ycweblib.h"
#include "platform/http/plurl.h"
#include "runtime/ytimer.h"
#include "tests/client/yclient_support.h"
#include "tests/client/ycsites.h"
#include "tests/support/ytestsupport.h"
#include "world/ymlocid.h"

namespace {

int g_sceneId;
ptrArray_t *g_signs;   // the scene's web sites (ycWebsiteRef_t), or null

std::string Num(float v)
{
    char b[32];
    snprintf(b, sizeof b, "%g", v);
    return b;
}

float Height(float, float, float startZ, int terrainOnly)
{
    SitesRecord("height " + std::string(startZ > 1e37f ? "top" : Num(startZ)) + (terrainOnly ? " terrain" : ""));
    return terrainOnly ? 40.0f : 41.5f;
}

int Flight(ygCamera *, float *t, float standOff, float heading, float pitch)
{
    SitesRecord("flight " + Num(t[0]) + " " + Num(t[1]) + " standoff " + Num(standOff) + " heading " + Num(heading) +
                " pitch " + Num(pitch));
    return 0;
}

int Travel(ygCamera *, const float *t, ygObject_t *site, float standOff, float heading)
{
    SitesRecord("travel " + Num(t[0]) + " " + Num(t[1]) + " " + Num(t[2]) + " site " + (site ? site->name : "-") +
                " standoff " + Num(standOff) + " heading " + Num(heading));
    return 1;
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
        SitesInstallBinding();
        g_sceneId = 0;
        ycGoSiteHooks_t h = {};
        h.sceneId = [] { return g_sceneId; };
        h.height = Height;
        h.flight = Flight;
        h.travel = Travel;
        h.websites = [] { return g_signs; };
        ycGoSiteSetHooks(&h);
        ycEmailSetStarter(Starter);
        ycUserData.positionCamera = ygCameraCreate();
        ygCameraSetPosition(ycUserData.positionCamera, 600000, 600000, 50);
    }
    void TearDown() override
    {
        ycUrlHistoryDestroy();
        ygCameraDestroy(ycUserData.positionCamera);
        ycUserData.positionCamera = nullptr;
        ycEmailSetStarter(nullptr);
        ycGoSiteSetHooks(nullptr);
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
    ManualClock clock{1000};
    ClientLog log;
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

TEST_F(GoSite, SpecialSiteObjectsOpenTheirConfiguredPages)
{
    ycConfig.mapUrl = strdup("http://map.test/?loc=");
    ycConfig.helpUrl = strdup("http://help.test/");
    ycConfig.loreUrl = strdup("http://lore.test/");
    const float x = 600512, y = 601000;
    char digits[16];
    snprintf(digits, sizeof digits, "%011o", ymLocationIdFromXY((uint32_t)(x * 0.25f), (uint32_t)(y * 0.25f)));
    struct {
        const char *name;
        const char *url;
        std::string fetched;
    } cases[] = {
        {"MAP-kiosk", "http://given.test/", std::string("http://map.test/?loc=") + digits},
        {"hlp", nullptr, "http://help.test/"},
        {"clue", nullptr, std::string("http://lore.test/") + digits},
        {"directory", "http://given.test/", "http://given.test/"},   // DIRURL not set
        {"mapple", nullptr, std::string("http://map.test/?loc=") + digits},
        {"plain", "http://given.test/", "http://given.test/"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        ygObject_t o = site(c.name, c.url);
        float target[3] = {x, y, 0};
        ycPagePending = 0;
        ycGoToSite(c.url, target, &o, 80, 0);
        EXPECT_EQ(SitesTake(), (SiteCalls{"fetch " + c.fetched, "height top terrain", "height 43",
                                          std::string("travel 600512 601000 41.5 site ") + c.name +
                                              " standoff 80 heading 0"}));
        EXPECT_EQ(ycPagePending, 1);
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

    // A chat scene shows the page and the camera stays.
    g_sceneId = 5;
    ycGoToSite("http://chat.test/", far, nullptr, 80, 0);
    EXPECT_EQ(SitesTake(), (SiteCalls{"fetch http://chat.test/", "show"}));
    EXPECT_STREQ(ycUrlHistoryCurrent()->url, "http://chat.test/");
    ycGoToSite(nullptr, far, nullptr, 80, 0);
    EXPECT_EQ(SitesTake(), SiteCalls{});
    g_sceneId = 0;

    // 20000 units away: a flight without a site object, a travel with one.
    ycGoToSite(nullptr, far, nullptr, 120, 45);
    EXPECT_EQ(SitesTake(), (SiteCalls{"flight 620000 600000 standoff 120 heading 45 pitch -180"}));
    ygObject_t o = site("ad-logo", "http://far.test/");
    float far2[3] = {620000, 600000, 0};
    ycGoToSite("http://far.test/", far2, &o, 120, 0);
    EXPECT_EQ(SitesTake(), (SiteCalls{"fetch http://far.test/", "height top terrain", "height 43",
                                      "travel 620000 600000 41.5 site ad-logo standoff 120 heading 0"}));
    // The flight distance itself is flown; just inside it is travelled.
    float edge[3] = {(float)(600000 + YC_FLIGHT_DISTANCE), 600000, 0};
    ycGoToSite(nullptr, edge, nullptr, 0, 0);
    EXPECT_EQ(SitesTake().size(), 1u);
    float inside[3] = {611575.0f, 600000, 0};
    ycGoToSite(nullptr, inside, nullptr, 0, 0);
    EXPECT_EQ(SitesTake().back().substr(0, 6), "travel");

    // Objects without any URL whose names mark a landing place are landed on from above.
    ygObject_t vol = site("VOLcano");
    float near[3] = {600100, 600000, 0};
    ycGoToSite(nullptr, near, &vol, 0.1f, 0);
    EXPECT_EQ(SitesTake(), (SiteCalls{"height top", "travel 600100 600000 41.5 site VOLcano standoff 0.1 heading 0"}));
}

TEST_F(GoSite, ATypedUrlIsRecordedAndLocatedOffLineThroughTheTimeOut)
{
    ycGoSiteTypedUrl("", nullptr);
    ycGoSiteTypedUrl("  ...", nullptr);
    EXPECT_EQ(SitesTake(), SiteCalls{});
    EXPECT_EQ(ptrArrayCount(ycUrlHistoryTypedList()), 0);

    ycGoSiteTypedUrl("yaro", nullptr);
    EXPECT_STREQ(ycNavRequest.url, "http://www.yaro.com");
    EXPECT_EQ(SitesTake(), (SiteCalls{"locate http://www.yaro.com 3"}));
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
    EXPECT_EQ(ycNavRequest.x, 777.0f);
    EXPECT_STREQ(ycNavRequest.url, "http://www.yaro.com");
}

}   // namespace

// A world folder with pages, and signs in the scene: the library board opens its page by its actual
// URL, the shop by its URL alone, and a third sign's URL names the help page while its click opens a
// web page. The App Server is never asked about a page of the world; one that no sign opens is
// shown where the user stands, and its time-out never moves anyone.
TEST_F(GoSite, PagesOfTheWorldAreFoundAtTheSignThatOpensThem)
{
    ScratchDir world;
    world.write("pages/library.html", "<title>Library</title>");
    world.write("pages/shop.html", "<title>Shop</title>");
    world.write("pages/help.html", "<title>Help</title>");
    world.write("secret.html", "<title>Not a page</title>");
    ycWebsiteRef_t signs[3] = {};
    signs[0].url = const_cast<char *>("http://library.example.com/");
    signs[0].actualUrl = const_cast<char *>("file:pages/library.html");
    signs[0].x = 1000, signs[0].y = 2000, signs[0].z = 60;   // 20 above the ground of the height double
    signs[1].url = const_cast<char *>("file:pages/shop.html");
    signs[1].x = 3000, signs[1].y = 4000, signs[1].z = 45;
    signs[2].url = const_cast<char *>("file:pages/help.html");
    signs[2].actualUrl = const_cast<char *>("http://help.example/");
    signs[2].x = 5000, signs[2].y = 6000, signs[2].z = 60;
    g_signs = ptrArrayNew();
    for (ycWebsiteRef_t &r : signs)
        ptrArrayAppend(g_signs, &r);

    struct {
        std::string url, outcome;
    } cases[] = {
        // As the viewer's star keeps it, and as the sign holds it: the same file.
        {plUrlFromFile(world.file("pages/library.html")), "go 1000 2000 standoff 113.4"},
        {"file:pages/library.html", "go 1000 2000 standoff 113.4"},
        {"FILE:pages/./shop.html", "go 3000 4000 standoff 80.0"},   // a low sign: the least stand-off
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
    EXPECT_EQ(ycNavRequest.x, 3000.0f);

    ptrArrayFree(g_signs, nullptr);
    g_signs = nullptr;
}

// The address of a site whose sign stands in the scene, typed as a user types it, opens the page a
// click on the sign opens (a page of the world), while the App Server is asked where the site lies
// as for any address; should it not know it (or not answer), the sign's place stands in for a
// place made up from the address. Another address of the same host, or one no sign has, is as
// before. The sign's page stands for its site's address.
TEST_F(GoSite, ATypedAddressOfASignsSiteOpensTheSignsPage)
{
    ScratchDir world;
    world.write("pages/library.html", "<title>Library</title>");
    world.write("pages/help.html", "<title>Help</title>");
    ycWebsiteRef_t signs[2] = {};
    signs[0].url = const_cast<char *>("http://library.example.com/");
    signs[0].actualUrl = const_cast<char *>("file:pages/library.html");
    signs[0].x = 1000, signs[0].y = 2000, signs[0].z = 60;
    signs[1].url = const_cast<char *>("https://www.example.com/");
    signs[1].actualUrl = const_cast<char *>("https://www.example.com/welcome");
    signs[1].x = 3000, signs[1].y = 4000, signs[1].z = 45;
    g_signs = ptrArrayNew();
    for (ycWebsiteRef_t &r : signs)
        ptrArrayAppend(g_signs, &r);
    struct {
        const char *typed, *asked, *page, *unknown;
    } cases[] = {
        {"library.example.com", "http://library.example.com", "file:pages/library.html", "at 1000 2000"},
        {"LIBRARY.Example.com/", "http://LIBRARY.Example.com", "file:pages/library.html", "at 1000 2000"},
        {"https://library.example.com", "https://library.example.com", "file:pages/library.html", "at 1000 2000"},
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
        EXPECT_EQ(SitesTake(), SiteCalls{std::string("locate ") + c.asked + " 3"});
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
    EXPECT_EQ(ycSiteAddressOfPage(plUrlFromFile(world.file("pages/library.html")).c_str()),
              "http://library.example.com/");
    EXPECT_EQ(ycSiteAddressOfPage("file:pages/library.html"), "http://library.example.com/");
    EXPECT_EQ(ycSiteAddressOfPage("file:pages/help.html"), "");   // no sign opens it
    EXPECT_EQ(ycSiteAddressOfPage("http://library.example.com/"), "");
    ycTimerRemoveOneShot(ycLocateTimedOut);
    ycNavRequest.mode = 0;
    ptrArrayFree(g_signs, nullptr);
    g_signs = nullptr;
}
