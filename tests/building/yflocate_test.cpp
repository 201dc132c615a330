// Find menus and the URL locator in a started GUI over the software device: the menu files'
// readers, the Community menus going to their places by travel or flight, the search engines, the
// keyword search and its answer, locate tokens, and the Chat Selection list with exterior rooms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "building/yflmenufiles.h"
#include "building/yflocate.h"
#include "building/ylwmsg.h"
#include "client/ycconfig.h"
#include "community/yflfavorites.h"
#include "community/yfllandmarks.h"
#include "gui/ycdialog.h"
#include "gui/ycedittext.h"
#include "gui/ycgui.h"
#include "gui/yclistbox.h"
#include "gui/ycmenu.h"
#include "runtime/net/ycomm.h"
#include "tests/world/ymactorfixture.h"
#include "world/ycscenemgr.h"

TEST(FindMenuFiles, ReadersFollowTheirCountsAndCutLongLines)
{
    const char findCat[] = "7\n1\n5|1000|Regional\n2\n1|2000|North\r\n2|3000|South|Bay\n";
    yflFindCat_t cat;
    EXPECT_EQ(yflReadFindCat(findCat, sizeof findCat - 1, &cat), 0);
    EXPECT_EQ(cat.version, 7);
    ASSERT_EQ(cat.categories.size(), 1u);
    const yflCategory_t &c = cat.categories[0];
    EXPECT_STREQ(c.name, "Regional");
    ASSERT_EQ(c.communities.size(), 3u);   // the two, then the category itself
    EXPECT_STREQ(c.communities[1].name, "South|Bay");
    EXPECT_EQ(c.communities[1].locationId, 3000u);
    EXPECT_EQ(c.communities[2].locationId, 1000u);
    EXPECT_STREQ(c.communities[2].name, "Regional");

    // Names are cut to their fields; a line over the limit comes in pieces, counted.
    std::string name70(70, 'n'), url300(300, 'u'), line90 = "1|5|" + std::string(86, 'x');
    std::string namCom = "3\n1|10|" + name70 + "\n" + line90 + "\n";
    std::vector<yflCommunity_t> named;
    EXPECT_EQ(yflReadNamCom(namCom.data(), namCom.size(), &named), 1);
    ASSERT_EQ(named.size(), 3u);   // the long line's rest is read as the third
    EXPECT_EQ(strlen(named[0].name), 63u);
    EXPECT_EQ(named[1].locationId, 5u);
    EXPECT_EQ(std::string(named[2].name), "");
    std::string searchEng = "9\n1|" + std::string(40, 'e') + "|http://s.example/" + url300.substr(50) + "\n";
    std::vector<yflSearchEngine_t> engines;
    EXPECT_EQ(yflReadSearchEng(searchEng.data(), searchEng.size(), &engines), 0);
    ASSERT_EQ(engines.size(), 1u);   // a count beyond the file ends with it
    EXPECT_EQ(strlen(engines[0].name), 31u);
    EXPECT_EQ(strlen(engines[0].url), 255u);
}

TEST(FindMenuFiles, ExteriorRoomNamesReadAsOctalGroups)
{
    // Plat 0, region digits 1 and 2, sector digits 3 and 4, at the sector's centre.
    EXPECT_EQ(yflExteriorRoomLocation("01234"), ((0u << 6 | 012u) << 6 | 034u) << 18 | 0x24900u);
    EXPECT_EQ(yflExteriorRoomLocation("37777"), ((3u << 6 | 077u) << 6 | 077u) << 18 | 0x24900u);
    EXPECT_EQ(yflExteriorRoomLocation("lobby"), 0u);
    EXPECT_EQ(yflExteriorRoomLocation("8"), 0u);
}

namespace {

ygCamera g_position;
int g_sceneId;
std::vector<std::string> g_calls;
struct Sent {
    int priority, msgId;
    std::vector<uint8_t> bytes;
};
std::vector<Sent> g_sent;
const ycChatRoomInfo_t *g_info;
int g_current;

std::string s_Fmt(const char *fmt, float a, float b, float c)
{
    char buf[128];
    snprintf(buf, sizeof buf, fmt, a, b, c);
    return buf;
}

class LocateTest : public ActorTest {
protected:
    ycGUIWidget_t *find = nullptr;

    LocateTest()
    {
        EXPECT_EQ(ycGUIInit(), 1);
        ycGUIResize(640, 480);
        find = ycMenuCreate(nullptr, "findmenu", nullptr);
        ycMenuCreate(nullptr, "favemenu", nullptr);
        g_position = {};
        g_position.x = 1048576, g_position.y = 1048576, g_position.z = 50;
        g_sceneId = YC_SCENE_WORLD;
        g_calls.clear();
        g_sent.clear();
        g_info = nullptr;
        g_current = 0;
        yflLocateHooks_t h = {};
        h.positionCamera = [] { return &g_position; };
        h.sceneId = [] { return g_sceneId; };
        h.changeScene = [](const char *name, float, float, float z, float, float) {
            g_calls.push_back(std::string("scene ") + name + s_Fmt(" %.1f", z, 0, 0));
        };
        h.flightSetup = [](ygCamera *, float *t, float standOff, float heading, float pitch) {
            g_calls.push_back(s_Fmt("fly %.0f %.0f", t[0], t[1], 0) + s_Fmt(" %.2f %.0f %.0f", standOff, heading, pitch));
            return 0;
        };
        h.travelSetup = [](ygCamera *, const float *t, ygObject_t *, float standOff, float) {
            g_calls.push_back(s_Fmt("travel %.0f %.0f %.0f", t[0], t[1], t[2]) + s_Fmt(" %.2f", standOff, 0, 0));
            return 0;
        };
        h.groundHeight = [](float, float) { return 12.0f; };
        h.fetchUrl = [](const char *url) { g_calls.push_back(std::string("fetch ") + url); };
        h.showDocViewer = [] { g_calls.push_back("show"); };
        h.send = [](int channel, int32_t, int priority, int msgId, const void *record) {
            EXPECT_EQ(channel, YC_APP_CHANNEL);
            size_t n = msgId == YLW_MSG_LOCATE_REQ ? sizeof(ylwMsgLocateReq_t) : sizeof(ylwMsgKeywordReq_t);
            g_sent.push_back({priority, msgId, std::vector<uint8_t>((const uint8_t *)record, (const uint8_t *)record + n)});
            return 0;
        };
        h.showMarkers = [](int count, const ymLocationId_t *ids, const char *text) {
            std::string s = std::string("markers ") + text;
            for (int i = 0; i < count; i++)
                s += " " + std::to_string(ids[i]);
            g_calls.push_back(s);
            return count;
        };
        h.requestRoomList = [](uint32_t kind) {
            g_calls.push_back("rooms " + std::to_string(kind));
            return 0;
        };
        h.isCurrentRoom = [](const char *) { return g_current; };
        h.findRoomInfo = [](const char *, uint32_t) { return g_info; };
        h.joinRoom = [](const char *name, uint32_t number) {
            g_calls.push_back(std::string("join ") + name + " " + std::to_string(number));
            return 0;
        };
        h.setPendingChat = [](const char *name, uint32_t number) {
            g_calls.push_back(std::string("pending ") + name + " " + std::to_string(number));
        };
        yflLocateSetHooks(&h);
        ycMsgInitHandlers();
    }
    ~LocateTest() override
    {
        ycLocateShutdown();
        yflLandmarksShutdown();
        yflBookmarksShutdown();
        ycGUIDestroy();
        ygFontFreeAll();
        yflLocateSetHooks(nullptr);
        yflFavoritesSetHooks(nullptr);
        free(ycConfig.searchUrl);
        ycConfig.searchUrl = nullptr;
    }
    static void choose(ycGUIWidget_t *menu, int index)
    {
        ycMenuEvent_t e = {(uint16_t)index, ""};
        ycGUIWidgetNotify(menu, GUI_MSG_NOTIFY, &e);
    }
    static void press(ycGUIWidget_t *dialog, uint32_t id)
    {
        ycGUIWidgetShow(dialog, 0);
        ycDialogEvent_t e = {id, ""};
        ycGUIWidgetNotify(dialog, GUI_MSG_NOTIFY, &e);
    }
    static ycMenuItem_t *item(ycGUIWidget_t *menu, int index)
    {
        return (ycMenuItem_t *)ptrArrayGet(((ycMenu_t *)ycGUIWidgetGetData(menu, GUI_KIND_MENU))->items, index);
    }
    static std::vector<std::string> items(ycGUIWidget_t *menu)
    {
        std::vector<std::string> v;
        for (int i = 1; i <= ycMenuGetCount(menu); i++)
            v.push_back(item(menu, i)->text ? item(menu, i)->text : "-");
        return v;
    }
    // The location id of a world point.
    static uint32_t at(float x, float y) { return ymLocationIdFromXY((uint32_t)(x * 0.25f), (uint32_t)(y * 0.25f)); }
    // The world point a location id stands for.
    static void where(uint32_t id, float *x, float *y)
    {
        uint32_t qx = 0, qy = 0;
        ymLocationIdToXY(id, &qx, &qy);
        *x = 4.0f * qx, *y = 4.0f * qy;
    }
};

} // namespace

TEST_F(LocateTest, CommunitiesAreReachedByTravelNearAndFlightFar)
{
    const float x = g_position.x, y = g_position.y;
    // Location ids hold places to 256 units: 11000 units east is 10752 away, 12000 north 11776.
    const uint32_t valley = at(x + 800, y), near = at(x + 11000, y), far = at(x, y + 12000), harbour = at(x - 4000, y - 4000);
    dir.write("FindCat", "1\n1\n1|" + std::to_string(valley) + "|Valley\n2\n1|" + std::to_string(near) + "|Near\n2|" +
                             std::to_string(far) + "|Far\n");
    dir.write("NamCom", "1\n1|" + std::to_string(harbour) + "|Harbour\n");
    ASSERT_EQ(ycLocateInit(), 0);
    EXPECT_EQ(items(find), (std::vector<std::string>{"Community", "Search", "Chat"}));
    ycGUIWidget_t *community = yflCommunityMenu();
    EXPECT_EQ(items(community), (std::vector<std::string>{"Valley", "-", "Harbour"}));
    ycGUIWidget_t *valleyMenu = item(community, 1)->submenu;
    ASSERT_NE(valleyMenu, nullptr);
    EXPECT_EQ(items(valleyMenu), (std::vector<std::string>{"Regional Center", "-", "Near", "Far"}));

    choose(valleyMenu, 1);
    choose(valleyMenu, 3);
    choose(valleyMenu, 4);
    choose(community, 3);
    std::vector<std::string> want;
    for (uint32_t id : {valley, near, far, harbour}) {
        float tx, ty;
        where(id, &tx, &ty);
        want.push_back(id == far ? s_Fmt("fly %.0f %.0f 0.01 0 10", tx, ty, 0) : s_Fmt("travel %.0f %.0f 12 0.01", tx, ty, 0));
    }
    EXPECT_EQ(g_calls, want);
    // From a chat scene the user goes back to the world first.
    g_calls.clear();
    g_sceneId = YC_SCENE_CHAT + 3;
    choose(valleyMenu, 1);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].substr(0, 11), "scene world");
}

TEST_F(LocateTest, MissingMenuFilesLeaveTheirMenusEmpty)
{
    ASSERT_EQ(ycLocateInit(), 0);
    EXPECT_TRUE(items(yflCommunityMenu()).empty());
    EXPECT_EQ(items(yflSearchMenu()), (std::vector<std::string>{"Keyword in Yaro", "The Internet"}));
    EXPECT_TRUE(logHas("s_CreateCatMenu: can't open <FindCat>"));
    EXPECT_TRUE(logHas("yflCreateSearchEngMenu: can't open <SearchEng>"));
}

TEST_F(LocateTest, SearchEnginesOpenOnlyWebAddresses)
{
    dir.write("SearchEng", "3\n1|Engine|https://engine.example/?q=\n2|Local|file:///etc/passwd\n3|Js|javascript:alert(1)\n");
    ycConfig.searchUrl = strdup("http://search.example/");
    ASSERT_EQ(ycLocateInit(), 0);
    ycGUIWidget_t *search = yflSearchMenu();
    EXPECT_EQ(items(search), (std::vector<std::string>{"Keyword in Yaro", "The Internet", "-", "Using Engine",
                                                        "Using Local", "Using Js"}));
    EXPECT_EQ(item(search, 1)->enabled, 0u);   // nothing enables the keyword search
    for (int i : {4, 5, 6, 2})
        choose(search, i);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"fetch https://engine.example/?q=", "show",
                                                 "fetch http://search.example/", "show"}));
    EXPECT_TRUE(logHas("not an http or https address: file:///etc/passwd"));
}

TEST_F(LocateTest, KeywordSearchAndItsAnswer)
{
    ASSERT_EQ(ycLocateInit(), 0);
    ycGUIWidget_t *search = yflSearchMenu();
    choose(search, 1);
    ycGUIWidget_t *dialog = yflKeywordDialog();
    ASSERT_TRUE(ycGUIWidgetIsShown(dialog));
    ycEditTextSetText(ycGUIWidgetFind("KeyText", nullptr), "boats");
    press(dialog, GUI_DIALOG_CANCEL);
    EXPECT_TRUE(g_sent.empty());
    choose(search, 1);
    EXPECT_STREQ(ycEditTextGetText(ycGUIWidgetFind("KeyText", nullptr)), "");   // emptied on each showing
    ycEditTextSetText(ycGUIWidgetFind("KeyText", nullptr), "boats");
    press(dialog, GUI_DIALOG_OK);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].msgId, YLW_MSG_KEYWORD_REQ);
    EXPECT_EQ(g_sent[0].priority, 0);
    ylwMsgKeywordReq_t q;
    memcpy(&q, g_sent[0].bytes.data(), sizeof q);
    EXPECT_STREQ(q.keyword, "boats");
    EXPECT_EQ(q.location, at(g_position.x, g_position.y));

    // The reply's length is cut to whole ids inside the record.
    struct {
        uint32_t length;
        int idsInRecord;
        const char *markers;
    } cases[] = {{8, 2, "markers boats 11 22"}, {10, 3, "markers  11 22"}, {4000, 1, "markers  11"},
                 {0xffffffffu, 0, "markers "}};
    for (auto &c : cases) {
        g_calls.clear();
        std::vector<uint8_t> rec(4 + 4 * (size_t)c.idsInRecord);
        memcpy(rec.data(), &c.length, 4);
        for (int i = 0; i < c.idsInRecord; i++) {
            uint32_t id = 11u * (uint32_t)(i + 1);
            memcpy(rec.data() + 4 + 4 * i, &id, 4);
        }
        ycMsgGetHandler(YLW_MSG_KEYWORDS)(YC_APP_CHANNEL, 0, YLW_MSG_KEYWORDS, rec.data(), (int)rec.size());
        EXPECT_EQ(g_calls, (std::vector<std::string>{c.markers})) << c.length;
        EXPECT_STREQ(yflCurrentKeyword(), "");
    }
}

namespace {

std::vector<std::string> g_answers;
int s_Answer(float x, float y, float z, long value, long status)
{
    g_answers.push_back(s_Fmt("%.0f %.0f %.0f", x, y, z) + " " + std::to_string(value) + " " + std::to_string(status));
    return 0;
}

} // namespace

TEST_F(LocateTest, LocateAnswersFindTheirRequestByToken)
{
    ASSERT_EQ(ycLocateInit(), 0);
    g_answers.clear();
    std::string longUrl = "http://a.example/" + std::string(300, 'p');
    ASSERT_EQ(yflLocateURL(longUrl.c_str(), 7, s_Answer), 0);
    ASSERT_EQ(yflLocateURL("http://b.example/", 8, s_Answer), 0);
    ASSERT_EQ(g_sent.size(), 2u);
    ylwMsgLocateReq_t a, b;
    memcpy(&a, g_sent[0].bytes.data(), sizeof a);
    memcpy(&b, g_sent[1].bytes.data(), sizeof b);
    EXPECT_EQ(strlen(a.url), 255u);
    EXPECT_EQ(a.caller, 7u);
    EXPECT_NE(a.token, b.token);
    EXPECT_EQ(g_sent[0].priority, 0);

    ycMsgHandler_t h = ycMsgGetHandler(YLW_MSG_LOCATED);
    ASSERT_NE(h, nullptr);
    ylwMsgLocated_t m = {600000.0, 700000.0, 120.0, 8, 0, b.token ^ a.token ^ 0x5555u};
    h(YC_APP_CHANNEL, 0, YLW_MSG_LOCATED, &m, sizeof m);   // another token: dropped
    EXPECT_TRUE(g_answers.empty());
    m.token = b.token;
    h(YC_APP_CHANNEL, 0, YLW_MSG_LOCATED, &m, sizeof m);
    h(YC_APP_CHANNEL, 0, YLW_MSG_LOCATED, &m, sizeof m);   // answered once only
    EXPECT_EQ(g_answers, (std::vector<std::string>{"600000 700000 120 8 0"}));
    EXPECT_EQ(yflLocatePendingCount(), 1);

    // At most 64 wait: a 65th drops the oldest, which is never answered.
    for (int i = 0; i < YFL_LOCATE_PENDING_MAX; i++)
        yflLocateURL("http://c.example/", i, s_Answer);
    EXPECT_EQ(yflLocatePendingCount(), YFL_LOCATE_PENDING_MAX);
    m.token = a.token;
    h(YC_APP_CHANNEL, 0, YLW_MSG_LOCATED, &m, sizeof m);
    EXPECT_EQ(g_answers.size(), 1u);
}

TEST_F(LocateTest, ChatSelectionListsAndEntersRooms)
{
    ASSERT_EQ(ycLocateInit(), 0);
    ycGUIWidget_t *chat = yflChatMenu();
    EXPECT_EQ(items(chat), (std::vector<std::string>{"All", "Active"}));
    ycGUIWidget_t *dialog = yflChatSelection(), *list = ycGUIWidgetFind("ChatList", nullptr);

    // A room of no members is listed only in the all-rooms mode.
    for (int mode : {2, 1}) {
        choose(chat, mode);
        yflChatListAddRoom("lobby line", 3, "lobby", 4);
        yflChatListAddRoom("empty line", 0, "empty", 5);
        EXPECT_EQ(ycListboxGetCount(list), mode == 1 ? 2 : 1) << mode;
    }
    EXPECT_EQ(g_calls, (std::vector<std::string>{"rooms 1", "rooms 0"}));
    EXPECT_TRUE(ycGUIWidgetIsShown(dialog));

    // A room is entered by its own name: a chat scene, or for an exterior room its sector.
    ycChatRoomInfo_t info = {};
    g_info = &info;
    uint32_t qx, qy;
    ymLocationIdToXY(yflExteriorRoomLocation("01234"), &qx, &qy);
    const float rx = 4.0f * qx, ry = 4.0f * qy;
    for (int inside : {0, 1}) {
        for (const char *name : {"lobby", "01234"}) {
            g_calls.clear();
            choose(chat, 2);
            yflChatListAddRoom(name, 2, name, 9);
            info.flags = strcmp(name, "lobby") == 0 ? 0 : 8;
            g_position.x = inside ? rx + 100 : 1048576;
            g_position.y = inside ? ry - 100 : 1048576;
            ycListboxSelect(list, 1, 1);
            EXPECT_TRUE(ycGUIWidgetGetEnabled(ycDialogGetButton(dialog, GUI_DIALOG_OK)));
            g_calls.clear();
            press(dialog, GUI_DIALOG_OK);
            std::vector<std::string> want;
            if (info.flags == 0)
                want = {"scene chatlobby.y3c 7.0"};
            else if (inside)
                want = {"join 01234 9"};
            else
                want = {s_Fmt("fly %.0f %.0f 0.01 0 10", rx, ry, 0), "pending 01234 9"};
            EXPECT_EQ(g_calls, want) << name << inside;
        }
    }
    char name[32];
    uint32_t number = 0;
    ASSERT_EQ(yflPendingChatRoom(name, sizeof name, &number), 1);
    EXPECT_STREQ(name, "01234");
    EXPECT_EQ(number, 9u);
    yflClearPendingChatRoom();
    EXPECT_EQ(yflPendingChatRoom(name, sizeof name, &number), 0);

    // The room the user is in, and any room while outside the world, cannot be entered; a room
    // gone from the list does nothing.
    choose(chat, 2);
    g_current = 1;
    yflChatListAddRoom("here", 2, "here", 1);
    g_current = 0;
    g_sceneId = YC_SCENE_CHAT + 1;
    yflChatListAddRoom("there", 2, "there", 2);
    EXPECT_FALSE(ycListboxIsItemEnabled(list, 1));
    EXPECT_FALSE(ycListboxIsItemEnabled(list, 2));
    g_sceneId = YC_SCENE_WORLD;
    g_info = nullptr;
    g_calls.clear();
    choose(chat, 2);
    yflChatListAddRoom("gone", 2, "gone", 3);
    ycListboxSelect(list, 1, 1);
    press(dialog, GUI_DIALOG_OK);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"rooms 1"}));
}
