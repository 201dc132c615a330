// The page viewer binding over recording imports, the real URL history in a scratch program folder,
// the real friends protocol with its wire recorded, the main window on the window layer's double, the
// real interface bar and GUI on the software device, the real bookmarks file, the content rating set
// at the console, the real target marker and the loopback App Server that locates go to: leader
// codes per operation and per
// window status, page view mode, location codes and locating (at once, through the server, timing
// out on the manual clock), parking the answer, a follower's actions, the welcome page, the
// favourite and view-rectangle callbacks, and the program's load-time link to the library.
#include "client/web/ycweblib.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/shell/ycconfig.h"
#include "client/shell/ycconsolecmd.h"
#include "community/places/yflfavorites.h"
#include "client/hud/ychud.h"
#include "client/hud/ycinterface.h"
#include "client/view/ycuser.h"
#include "gui/yccheckbox.h"
#include "gui/ycdialog.h"
#include "gui/ycmenu.h"
#include "client/shell/ycwindow.h"
#include "platform/window/plwindow.h"
#include "client/web/ycurlhist.h"
#include "community/friends/yfmsg.h"
#include "community/friends/yfriends.h"
#include "client/web/ycwebsites.h"
#include "platform/http/plurl.h"
#include "platform/store/plstore.h"
#include "runtime/ytimer.h"
#include "tests/client/ycbar.h"
#include "tests/client/yclient_support.h"
#include "tests/client/ycsites.h"
#include "world/ymlocid.h"

namespace {

std::vector<std::string> g_calls;
const ywbCallbacks *g_cb;
int g_same = -1;                // what the library says of two URLs' servers

void Call(const std::string &s)
{
    g_calls.push_back(s);
}

int ImpInit(const ywbCallbacks *cb)
{
    g_cb = cb;
    Call("ywbInit");
    return 0;
}
int ImpFetch(const char *url, ...)
{
    Call(std::string("fetch ") + url);
    // The library refuses what is no web page (and says so while it is asked).
    if (strncmp(url, "ftp:", 4) == 0) {
        g_cb->pfnFetchFailed();
        return -1;
    }
    return 0;
}
int ImpShow(void)
{
    Call("show");
    return 0;
}
int ImpStop(void)
{
    Call("stop");
    return 0;
}
int ImpClose(void)
{
    Call("close");
    return 0;
}
int ImpDestroy(void)
{
    Call("destroy");
    return 0;
}
int ImpProgress(void *)
{
    Call("progress");
    return -1;
}
// The host's last two labels, as the library gives them.
char *ImpDomain(const char *url, char *out, int size)
{
    plUrlParts_t p;
    if (!plUrlSplit(url, &p))
        return nullptr;
    size_t dot = p.host.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return nullptr;
    size_t dot2 = p.host.rfind('.', dot - 1);
    std::string d = dot2 == std::string::npos ? p.host : p.host.substr(dot2 + 1);
    if ((int)d.size() >= size)
        return nullptr;
    strcpy(out, d.c_str());
    return out;
}
int ImpSame(const char *, const char *)
{
    return g_same;
}

// The friends protocol's wire: each leader command it sends to the following friend.
int WireSend(int, int32_t, int, int msgId, const void *record)
{
    if (msgId == YF_MSG_LEADER) {
        const yfLeaderCmd_t *c = (const yfLeaderCmd_t *)record;
        std::string url(c->url, strnlen(c->url, sizeof c->url));
        Call("leader " + std::to_string(c->command) + (url.empty() ? "" : " " + url) + " " + std::to_string(c->code));
    }
    return 0;
}
// The main window brought forward: the window layer's double activates it once its events are
// pumped, and the window takes each activation as one call.
plWindow_t g_main;
intptr_t MainProc(plWindow_t window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == PL_MSG_ACTIVATE && wParam)
        Call("forward");
    return plDefWindowProc(window, message, wParam, lParam);
}
// Pumps the window events, then lets the main window lose the focus again (to the viewer), so that
// the next time it is brought forward shows.
void Forwards(void)
{
    plMsg_t m;
    while (plPeekMessage(&m))
        plDispatchMessage(&m);
    plWindowScriptActivate(g_main, 0);
    while (plPeekMessage(&m))
        plDispatchMessage(&m);
}

// What a locate callback was told.
struct Answer {
    float x, y, z;
    long value, status;
};
std::vector<Answer> g_answers;
int Record(float x, float y, float z, long value, long status)
{
    g_answers.push_back({x, y, z, value, status});
    return 0;
}

class WebLib : public BarTest {
protected:
    void SetUp() override
    {
        BarTest::SetUp();
        // The interface bar the program shows over the 800 x 600 view.
        ASSERT_EQ(startBar(), 0);
        g_calls.clear();
        g_answers.clear();
        g_cb = nullptr;
        g_same = -1;
        ASSERT_EQ(plWindowInit(PL_WINDOW_DOUBLE), 1);
        g_main = plWindowCreate("main", 800, 600, MainProc);
        ASSERT_NE(g_main, 0u);
        ycPlatformSetMainWindow(g_main);
        Forwards();
        g_calls.clear();
        // Ann signed in, Bob following her: what the viewer does goes out to him.
        friends = std::make_unique<ClientFriends>(YF_ONLINE | YF_SESSION | YF_FOLLOWS_USER);
        yfSetSendFunction(WireSend);
        ycWebLibImports_t imp = {ImpInit, ImpFetch, ImpShow, ImpStop, ImpClose, ImpDestroy, ImpProgress,
                                 ImpDomain, ImpSame};
        ycWebLibSetImports(&imp);
        // The App Server the locates go to, on Ann's message layer.
        ASSERT_NO_FATAL_FAILURE(SitesStartAppServer(dir.path(), false));
        ycConsoleRunLine(nullptr, "rating(128)");   // general, as the user set it at the console
        ycNavRequest.mode = 0;
        ycUrlHistoryClear();
        lines();   // the set-up's own lines are not the binding's
    }
    void TearDown() override
    {
        ycDestroyWebLib();
        ycUrlHistoryClear();
        ycSetString(&ycNavRequest.url, nullptr);
        ycTimerRemoveOneShot(ycLocateTimedOut);
        SitesStopAppServer();
        ycWebLibSetImports(nullptr);
        ycConsoleReset();
        friends.reset();
        ycPlatformSetMainWindow(0);
        plWindowShutdown();
        g_main = 0;
        ycConfigReset();
        ycInterfaceReset();
        ycUserData = {};
        BarTest::TearDown();
    }
    // The texts logged since the last call (every level), each followed by "|".
    std::string lines() { return ClientLogLines(log(), seen); }
    static ycGUIWidget_t *w(const char *name) { return ycGUIWidgetFind(name, nullptr); }
    static uint32_t pin() { return ycCheckboxGetState(w("pin")); }
    // The title of the GUI's alert while it is shown, else "".
    static std::string alert()
    {
        ycGUIWidget_t *a = w("alert");
        if (!a || !ycGUIWidgetIsShown(a))
            return "";
        ycDialog_t *d = (ycDialog_t *)ycGUIWidgetGetData(a, GUI_KIND_DIALOG);
        return d && d->title ? d->title : "";
    }
    // The URL history's visited pages, in their order, and its current page ("" for none).
    static std::vector<std::string> visited()
    {
        std::vector<std::string> urls;
        ptrArray_t *list = ycUrlHistoryVisited();
        for (int i = 1; list && i <= ptrArrayCount(list); i++)
            urls.push_back(((ycUrlEntry_t *)ptrArrayGet(list, i))->url);
        return urls;
    }
    static std::string current()
    {
        char *url = ycUrlHistoryGetCurrent();
        std::string s = url ? url : "";
        free(url);
        return s;
    }
    std::vector<std::string> take()
    {
        Forwards();
        std::vector<std::string> c;
        c.swap(g_calls);
        for (const std::string &l : SitesLocatesHeard())
            c.push_back("server " + l);
        return c;
    }
    ManualClock clock{1000};
    size_t seen = 0;
    std::unique_ptr<ClientFriends> friends;
};

typedef std::vector<std::string> Calls;

TEST_F(WebLib, StartHandsTheCallbacksOverAndStopUndoesIt)
{
    // Never started: the URL lists are not saved over and the library is not touched.
    dir.write(YC_URLHIST_FILE, "not a history");
    EXPECT_EQ(ycDestroyWebLib(), 0);
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(dir.read(YC_URLHIST_FILE), "not a history");
    ycPagePending = 1;
    EXPECT_EQ(ycInitWebLib(), 0);
    EXPECT_EQ(ycPagePending, 0);
    ASSERT_NE(g_cb, nullptr);
    EXPECT_EQ(take(), (Calls{"ywbInit"}));
    EXPECT_EQ(pin(), 1u);
    EXPECT_TRUE(visited().empty());   // the file read: a foreign one gives an empty list
    ASSERT_EQ(ycUrlHistoryAdd("http://kept.test/"), 0);
    EXPECT_EQ(ycDestroyWebLib(), 0);
    EXPECT_EQ(take(), (Calls{"close", "destroy"}));
    // The lists saved on the way out.
    EXPECT_EQ(dir.read(YC_URLHIST_FILE).rfind("YaroUrlHistoryFile", 0), 0u);
    EXPECT_NE(dir.read(YC_URLHIST_FILE).find("http://kept.test"), std::string::npos);
    EXPECT_NE(lines().find("Called ycInitWebLib()|"), std::string::npos);
}

TEST_F(WebLib, PageViewModeOffOnlyForExactFALSE)
{
    struct {
        const char *stored;   // null: missing
        int mode;
    } cases[] = {{nullptr, 1}, {"false", 1}, {"FALSE", 0}, {"TRUE", 1}, {"", 1}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "missing");
        ycSetPageViewMode(1);
        if (c.stored)
            ASSERT_EQ(ycPrefsSetValue("PageViewMode", c.stored), 0);
        else
            plStoreDelete(PL_STORE_USER, YC_PREFS_KEY, "PageViewMode");
        take();
        ycCheckboxSetState(w("pin"), c.mode ? 0 : 1);
        ycInitWebLib();
        EXPECT_EQ(ycGetPageViewMode(), c.mode);
        EXPECT_EQ(take().back(), "ywbInit");
        EXPECT_EQ(pin(), (uint32_t)c.mode);
        ycDestroyWebLib();
    }
    char buf[32];
    ycSetPageViewMode(0);
    EXPECT_STREQ(ycPrefsGetValue("PageViewMode", buf, sizeof buf), "FALSE");
    ycSetPageViewMode(1);
    EXPECT_STREQ(ycPrefsGetValue("PageViewMode", buf, sizeof buf), "TRUE");
}

TEST_F(WebLib, OperationsSendTheirLeaderCodes)
{
    ycPagePending = 1;
    ycFetchUrl("http://a.test/x", 1);
    EXPECT_EQ(take(), (Calls{"leader 3 http://a.test/x 0", "fetch http://a.test/x"}));
    EXPECT_EQ(ycPagePending, 1);
    ycFetchUrl(nullptr, 0);
    EXPECT_TRUE(take().empty());
    ycShowDocViewer();
    EXPECT_EQ(take(), (Calls{"leader 8 2048", "show"}));
    EXPECT_EQ(ycPagePending, 0);
    ycPagePending = 1;
    ycStopFetchingUrl();
    EXPECT_EQ(take(), (Calls{"stop"}));
    EXPECT_EQ(ycPagePending, 0);
    ycPagePending = 1;
    ycUrlHistorySetCurrent("http://a.test/x", "A");
    ASSERT_EQ(ycUrlHistoryAdd("http://a.test/x"), 0);
    ycCloseDocViewer();
    EXPECT_EQ(take(), (Calls{"close", "leader 8 8192"}));
    EXPECT_EQ(ycPagePending, 0);
    EXPECT_EQ(current(), "");   // the URL history emptied
    EXPECT_TRUE(visited().empty());
    ycMinimizeDocViewer();
    EXPECT_EQ(take(), (Calls{"leader 8 1024", "forward"}));
    EXPECT_EQ(lines(), "Called ycFetchUrl(http://a.test/x, Do PrefetchAndEstimate)|"
                           "Called ycFetchUrl(NULL, Do not PrefetchAndEstimate)|Called ycStopFetchingUrl()|"
                           "Called ycMinimizeDocViewer()|");
    EXPECT_FLOAT_EQ(ycGetNewTravelTimeIncrement(), 0.025f);
    EXPECT_EQ(take(), (Calls{"progress"}));
}

TEST_F(WebLib, WindowStatusesBecomeLeaderCodes)
{
    ycInitWebLib();
    take();
    struct {
        int status, result;
        Calls calls;
    } cases[] = {{1, 0, {"leader 8 4096"}}, {3, 0, {"leader 8 4096"}},
                 {2, 0, {"leader 8 1024"}}, {4, 0, {"leader 8 1024"}},
                 {5, 0, {"leader 8 8192"}}, {9, -1, {}}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.status);
        ycInterfaceSetURLText("http://typed.test/");
        EXPECT_EQ(g_cb->pfnBrowserWindowsStatusChanged((void *)0x1234, c.status), c.result);
        EXPECT_EQ(take(), c.calls);
        // The viewer closed empties the address box.
        EXPECT_STREQ(ycWidgetGetText(w("url")), c.status == 5 ? "" : "http://typed.test/");
    }
    EXPECT_NE(lines().find("s_BrowserWindowsStatusChanged -- Unknown status (9), hBrowser(0x00001234)|"),
              std::string::npos);
}

TEST_F(WebLib, LibraryCallbacks)
{
    ycInitWebLib();
    take();
    // The user moves to the sites of the pages visited, every page on a server of its own: a link
    // within the site keeps the user where it is, a link to another site is located to go there.
    ycSetPageViewMode(0);
    EXPECT_EQ(take(), Calls{});
    EXPECT_EQ(pin(), 0u);
    g_same = 0;
    ycUrlHistorySetCurrent("http://start.test/", nullptr);
    int cancel = 1;
    g_cb->pfnNewSiteLinkClicked("http://a.test/", &cancel, 0);
    EXPECT_EQ(cancel, 0);
    EXPECT_EQ(take(), (Calls{"leader 9 http://a.test/ 0"}));   // the follower hears of every page
    cancel = 1;
    g_cb->pfnNewSiteLinkClicked("http://b.test/", &cancel, 1);
    EXPECT_EQ(cancel, 0);
    EXPECT_EQ(take(), (Calls{"leader 9 http://b.test/ 0", "server http://b.test/ 255"}));
    ycTimerRemoveOneShot(ycLocateTimedOut);
    g_cb->pfnTitleChange("A page");
    g_cb->pfnTitleChange(nullptr);
    // The list keeps a URL without its last "/".
    EXPECT_EQ(visited(), (std::vector<std::string>{"http://a.test", "http://b.test"}));
    ASSERT_NE(ycUrlHistoryCurrent(), nullptr);
    EXPECT_STREQ(ycUrlHistoryCurrent()->url, "http://b.test/");
    EXPECT_STREQ(ycUrlHistoryCurrent()->title, "A page");
    ycSetPageViewMode(1);
    EXPECT_EQ(take(), Calls{});
    EXPECT_EQ(pin(), 1u);
    g_same = -1;
    // A page that could not be had after its fetch began: the viewer, which shows what went wrong,
    // comes forward at once, and no alert waits in the view behind it.
    ycPagePending = 1;
    g_cb->pfnFetchFailed();
    EXPECT_EQ(ycPagePending, 0);
    EXPECT_EQ(take(), (Calls{"leader 8 2048", "show"}));
    EXPECT_EQ(alert(), "");
    // An address the viewer refuses starts nothing: the alert, with the main window brought in
    // front of any viewer first.
    ycPagePending = 1;
    ycFetchUrl("ftp://a.test/", 0);
    EXPECT_EQ(ycPagePending, 0);
    EXPECT_EQ(take(), (Calls{"leader 3 ftp://a.test/ 0", "fetch ftp://a.test/", "forward"}));
    EXPECT_EQ(alert(), "Yaro Document Viewer");

    // The viewer lies over the 3D view: below the bar, inside the frame, on the screen where the
    // main window's client area stands.
    ASSERT_EQ(plWindowPlace(g_main, 40, 50, screenW, screenH), 1);
    Forwards();
    int ox = 0, oy = 0;
    ASSERT_EQ(plWindowGetClientOrigin(g_main, &ox, &oy), 1);
    int x = -1, y = -1, width = -1, height = -1;
    g_cb->pfnGetViewRect(&x, &y, &width, &height);
    EXPECT_EQ((std::vector<int>{x, y, width, height}), (std::vector<int>{ox + 3, oy + 72, 800 - 5, 600 - 75}));
    ycPlatformSetMainWindow(0);   // no main window: nothing written
    x = y = width = height = -1;
    g_cb->pfnGetViewRect(&x, &y, &width, &height);
    EXPECT_EQ((std::vector<int>{x, y, width, height}), (std::vector<int>{-1, -1, -1, -1}));
    ycPlatformSetMainWindow(g_main);

    // The viewer's star adds to the user's bookmarks file, as the bookmarks menu keeps it.
    ycMenuCreate(nullptr, "favemenu", nullptr);
    const std::string head = "COMMENT - Yaro Favorite Pages File - DO NOT EDIT!\r\nTITLE Mine\r\nHEADING Pages\r\n";
    dir.write(YFL_BOOKMARK_FILE, head);
    ASSERT_EQ(yflCreateBookmarkMenu(), 0);
    std::string title(2000, 't');
    std::string url = "http://a.test/" + std::string(1500, 'u');
    g_cb->pfnAddFavorite(url.c_str(), title.c_str());
    std::string kept = head + " FAVORITE " + url.substr(0, 1023) + " " + title.substr(0, 1023) + "\r\n";
    EXPECT_EQ(dir.read(YFL_BOOKMARK_FILE), kept);
    // Without a title the address stands for it.
    g_cb->pfnAddFavorite("http://c.test/", nullptr);
    kept += " FAVORITE http://c.test/ http://c.test/\r\n";
    EXPECT_EQ(dir.read(YFL_BOOKMARK_FILE), kept);
    g_cb->pfnAddFavorite(nullptr, "x");
    EXPECT_EQ(dir.read(YFL_BOOKMARK_FILE), kept);
    yflBookmarksShutdown();
}

TEST_F(WebLib, LocationCodes)
{
    ycInitWebLib();
    take();
    uint32_t lx = 0, ly = 0;
    ymLocationIdToXY(01234567012u, &lx, &ly);
    struct {
        const char *url;
        const char *code;   // null: none, located through the server
    } cases[] = {
        {"http://www.yaro.example/go?locid  =   01234567012", "01234567012"},
        {"http://WWW.Yaro.Example/go?LOCID=01234567012&x", "01234567012"},
        {"http://www.yaro.example/go?locid=0123456701a2", nullptr},     // a letter among the digits
        {"http://www.yaro.example/go?locid=0123456701", nullptr},       // ten digits
        {"http://www.yaro.example/go?locid 01234567012", nullptr},      // no "="
        {"http://www.yaro.example/go?locid=00000000001&prst=01234567012", "01234567012"},
        {"http://www.other.test/go?locid=01234567012", nullptr},         // another domain
        {"ftp://www.yaro.example/go?locid=01234567012", nullptr},        // not a web URL
        {"http://www.yaro.example/go?locid=81234567012", "81234567012"}, // not octal: still sent
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.url);
        char out[12] = "junk";
        EXPECT_EQ(ycUrlGetLocationId(c.url, out, sizeof out), c.code != nullptr);
        EXPECT_STREQ(out, c.code ? c.code : "");
        g_answers.clear();
        EXPECT_EQ(ycLocateUrl(c.url, 9, Record), 1);
        bool atOnce = c.code && c.code[0] < '8';
        if (atOnce) {
            ASSERT_EQ(g_answers.size(), 1u);
            EXPECT_EQ(g_answers[0].x, lx * 4.0f);
            EXPECT_EQ(g_answers[0].y, ly * 4.0f);
            EXPECT_EQ(g_answers[0].z, -800.0f);
            EXPECT_EQ(g_answers[0].value, 9);
            EXPECT_EQ(g_answers[0].status, 0);
            EXPECT_TRUE(take().empty());
        } else {
            EXPECT_TRUE(g_answers.empty());
            EXPECT_EQ(take(), (Calls{std::string("server ") + c.url + " 9"}));
            ycTimerRemoveOneShot(ycLocateTimedOut);
        }
    }
    char out[12];
    EXPECT_FALSE(ycUrlGetLocationId("http://www.yaro.example/?locid=01234567012", out, 11));
    EXPECT_EQ(ycLocateUrl(nullptr, 9, Record), 0);
    EXPECT_TRUE(take().empty());
}

TEST_F(WebLib, ServerAnswerIsParked)
{
    // The App Server knows the site: at (600000, 700000), seen from heading 120.
    SitesApp().set->app->normal(YLW_MSG_LOCATE_REQ);
    ycSetString(&ycNavRequest.url, "http://www.example.org/");
    ycLocateUrl(ycNavRequest.url, 7, ycURLPositionGoToSite);
    ASSERT_TRUE(SitesDrainUntil([] { return ycNavRequest.mode != 0; }));
    EXPECT_EQ(ycNavRequest.mode, 1);
    EXPECT_EQ(ycNavRequest.x, 600000.0f);
    EXPECT_EQ(ycNavRequest.y, 700000.0f);
    EXPECT_EQ(ycNavRequest.standOff, 0.0f);
    EXPECT_EQ(ycNavRequest.heading, 120.0f);
    EXPECT_EQ(ycNavRequest.value, 7);
    EXPECT_EQ(ycNavRequest.fallback, 0);
    // The time-out went with the answer.
    clock.advance(6000);
    ycTimerRunCallbacks();
    EXPECT_EQ(ycNavRequest.fallback, 0);
    ycNavRequest.mode = 0;
    ycURLPositionVisit(5, 6, 45, 3, 0);
    EXPECT_EQ(ycNavRequest.mode, 4);
    EXPECT_EQ(ycNavRequest.standOff, 0.0f);
    EXPECT_EQ(ycNavRequest.heading, 45.0f);
    // A negative third value is a stand-off distance, without a heading.
    ycNavRequest.mode = 0;
    ycURLPositionRelocate(100, 200, -30, 7, 0);
    EXPECT_EQ(ycNavRequest.mode, 3);
    EXPECT_EQ(ycNavRequest.x, 100.0f);
    EXPECT_EQ(ycNavRequest.y, 200.0f);
    EXPECT_EQ(ycNavRequest.standOff, 30.0f);
    EXPECT_EQ(ycNavRequest.heading, -1.0f);
}

TEST_F(WebLib, LocateTimesOutAfter5000msToTheFallback)
{
    ygObject_t *scene = ygCreateObject("scene(0)", YG_OBJ_SCENE);
    SitesTargetMarker(dir, scene);
    ASSERT_NE(ycTargetMarker(), nullptr);
    ycSetString(&ycNavRequest.url, "http://a.test/");
    ycLocateUrl(ycNavRequest.url, 7, ycURLPositionGoToSite);
    clock.advance(4999);
    ycTimerRunCallbacks();
    EXPECT_EQ(ycNavRequest.mode, 0);
    clock.advance(1);
    ycTimerRunCallbacks();
    EXPECT_EQ(ycNavRequest.mode, 1);
    EXPECT_EQ(ycNavRequest.fallback, 1);
    // The place the target marker makes up from the address, the marker carrying the address.
    float x = 0, y = 0;
    SitesFallbackPlace("http://a.test/", &x, &y);
    EXPECT_EQ(ycNavRequest.x, x);
    EXPECT_EQ(ycNavRequest.y, y);
    EXPECT_STREQ(ycTargetMarker()->url, "http://a.test/");
    EXPECT_EQ(ycNavRequest.standOff, 80.0f);
    EXPECT_EQ(ycNavRequest.heading, 0.0f);
    EXPECT_EQ(ycNavRequest.value, 255);
    EXPECT_EQ(take(), (Calls{"server http://a.test/ 7"}));
    ycTargetDestroy();
    ygReleaseObject(scene);
}

TEST_F(WebLib, AnswerWhilePendingIsDroppedAndItsTimeOutCancelled)
{
    ycNavRequest.mode = 2;
    ycNavRequest.x = 1;
    ycLocateUrl("http://a.test/", 7, Record);
    ycURLPositionRelocate(100, 200, -30, 7, 0);
    EXPECT_EQ(ycNavRequest.mode, 2);
    EXPECT_EQ(ycNavRequest.x, 1.0f);
    clock.advance(5000);
    ycTimerRunCallbacks();
    EXPECT_TRUE(g_answers.empty());
}

TEST_F(WebLib, FollowerCarriesOutLeaderActions)
{
    struct {
        long code;
        int result;
        Calls calls;
    } cases[] = {{2, 0, {"leader 8 1024", "forward"}},   {1024, 0, {"leader 8 1024", "forward"}},
                 {2048, 0, {"leader 8 2048", "show"}},   {4096, 0, {"leader 8 2048", "show"}},
                 {8192, 0, {"close", "leader 8 8192"}}, {16, -1, {}}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(ycToolbarButton(c.code), c.result);
        EXPECT_EQ(take(), c.calls);
    }
    // Code 4: the follower's own current page is located, with the user's content rating.
    ycToolbarButton(4);
    EXPECT_TRUE(take().empty());
    ycUrlHistorySetCurrent("http://own.test/page", nullptr);
    ycToolbarButton(4);
    EXPECT_STREQ(ycNavRequest.url, "http://own.test/page");
    EXPECT_EQ(take(), (Calls{"server http://own.test/page 128"}));
}

TEST_F(WebLib, WelcomePageOnceAndRetriedWhileItCannotShow)
{
    char buf[32];
    EXPECT_EQ(ycWelcome(), 0);
    EXPECT_EQ(ycPrefsGetValue("WelcomePage", buf, sizeof buf), nullptr);
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(lines(), "s_DisplayWelcomePage: ?welcome page URL not set...|"
                           "ycWelcome: ?failed to display welcome page...|");
    dir.write("yaro.cfg", "WELCOMEURL http://www.yaro.example/welcome\n");
    ASSERT_EQ(ycLoadConfig(dir.file("yaro.cfg").c_str()), 1);
    ASSERT_NE(ycConfig.welcomeUrl, nullptr);
    EXPECT_EQ(ycWelcome(), 1);
    EXPECT_EQ(take(), (Calls{"leader 3 " + std::string(ycConfig.welcomeUrl) + " 0",
                             "fetch " + std::string(ycConfig.welcomeUrl)}));
    EXPECT_STREQ(ycPrefsGetValue("WelcomePage", buf, sizeof buf), "True");
    EXPECT_EQ(ycWelcome(), 0);
    EXPECT_TRUE(take().empty());
    // The viewer shows once the page's answer comes (the main window has its place by then), and
    // only then: the next page the viewer goes to does not show it again.
    ycInitWebLib();
    take();
    int cancel = 1;
    g_cb->pfnNewSiteLinkClicked(ycConfig.welcomeUrl, &cancel, 0);
    EXPECT_EQ(take(), (Calls{"leader 9 " + std::string(ycConfig.welcomeUrl) + " 0", "leader 8 2048", "show"}));
    EXPECT_EQ(current(), ycConfig.welcomeUrl);
    g_cb->pfnNewSiteLinkClicked("http://a.test/", &cancel, 1);
    EXPECT_EQ(take(), (Calls{"leader 9 http://a.test/ 0"}));
    EXPECT_EQ(current(), "http://a.test/");
    EXPECT_EQ(visited(), (std::vector<std::string>{"http://a.test", ycConfig.welcomeUrl}));
}

TEST_F(WebLib, CellAnchors)
{
    struct {
        float c, anchor;
    } cases[] = {{0, 9216}, {16384, 9216}, {16385, 25600}, {32768, 25600}, {32769, 41984},
                 {1048576, 1048576 - 16384 + 9216}};
    for (auto &c : cases) {
        float x, y;
        ycGetCellAnchor(c.c, 5, &x, &y);
        EXPECT_EQ(x, c.anchor) << c.c;
        EXPECT_EQ(y, 9216.0f);
    }
}

#ifdef YC_PROGRAM_PATH
// The program links the page viewer library by name from its own folder: copied without it, it
// does not start.
TEST(WebLibLink, ProgramWithoutTheLibraryDoesNotStart)
{
    ScratchDir dir;
    namespace fs = std::filesystem;
    fs::copy_file(YC_PROGRAM_PATH, dir.file("yaroclient"));
    fs::permissions(dir.file("yaroclient"), fs::perms::owner_all);
    std::string cmd = "'" + dir.file("yaroclient") + "' 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (fgets(buf, sizeof buf, p))
        out += buf;
    int status = pclose(p);
    EXPECT_NE(out.find("libYaroWebBrowser.so"), std::string::npos) << out;
    EXPECT_EQ(WEXITSTATUS(status), 127);
}
#endif

}  // namespace
