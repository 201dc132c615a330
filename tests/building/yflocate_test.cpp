// Find menus in a started GUI over the software device: the menu files' readers, the Community
// menus going to their places by travel or flight (the real movements and scene manager), the
// search engines (the page viewer library's imports recording), and the Chat Selection list with
// exterior rooms (the chat wire's transport recording). The keyword search and the locator's
// tokens run against the loopback App Server (yflocate_net_test).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "building/find/yflmenufiles.h"
#include "building/find/yflocate.h"
#include "building/leasing/ylwmsg.h"
#include "client/view/ycmove.h"
#include "client/view/ycuser.h"
#include "client/web/ycweblib.h"
#include "community/chat/ychatsession.h"
#include "community/chat/ycchatrooms.h"
#include "client/shell/ycconfig.h"
#include "community/places/yflfavorites.h"
#include "community/places/yfllandmarks.h"
#include "gui/ycdialog.h"
#include "gui/ycedittext.h"
#include "gui/ycgui.h"
#include "gui/yclistbox.h"
#include "gui/ycmenu.h"
#include "runtime/net/ycomm.h"
#include "tests/world/ymactorfixture.h"
#include "world/ycscenemgr.h"
#include "world/ymscene.h"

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

std::string s_Fmt(const char *fmt, float a, float b, float c)
{
    char buf[128];
    snprintf(buf, sizeof buf, fmt, a, b, c);
    return buf;
}

ygCamera g_position;
std::vector<std::string> g_calls;   // what the page viewer was asked: "fetch <url>", "show"
struct Sent {
    int channel, msgId;
    std::vector<uint8_t> bytes;
};
std::vector<Sent> g_chatSent;       // the chat wire's records

// The page viewer library's imports, recording.
int s_Fetch(const char *url, ...)
{
    g_calls.push_back(std::string("fetch ") + url);
    return 0;
}
int s_Show(void)
{
    g_calls.push_back("show");
    return 0;
}
int s_ChatSend(int channel, int32_t, int, int msgId, const void *record)
{
    // The room list (10) and the join asked of the App Server (11) as their records are laid out.
    const uint8_t *p = (const uint8_t *)record;
    size_t n = msgId == 10 ? sizeof(ychRoomListReq_t) : msgId == 11 ? sizeof(ychServerReq_t) : 0;
    g_chatSent.push_back({channel, msgId, std::vector<uint8_t>(p, p + n)});
    return 0;
}

class LocateTest : public ActorTest {
protected:
    ycGUIWidget_t *find = nullptr;
    ygObject_t *world = nullptr;
    ygCamera *savedPosition = nullptr;

    LocateTest()
    {
        EXPECT_EQ(ycGUIInit(), 1);
        ycGUIResize(640, 480);
        find = ycMenuCreate(nullptr, "findmenu", nullptr);
        ycMenuCreate(nullptr, "favemenu", nullptr);
        g_position = {};
        g_position.x = 1048576, g_position.y = 1048576, g_position.z = 50;
        savedPosition = ycUserData.positionCamera;
        ycUserData.positionCamera = &g_position;
        // The scene manager's world scene, current; its ground is at height 0 (no terrain).
        world = ygCreateObject("scene(0)", YG_OBJ_SCENE);
        ycSceneMgrAddScene(world);
        ycSceneMgrSetCurrentScene(world);
        g_calls.clear();
        g_chatSent.clear();
        ycWebLibImports_t imp = {};
        imp.ywFetchUrl = s_Fetch;
        imp.ywShowPage = s_Show;
        ycWebLibSetImports(&imp);
        ychSetTransport(s_ChatSend, nullptr, nullptr);
        ychInit();
        ycMsgInitHandlers();
        // The scene manager places the user's camera as the program's shell has it do.
        ycSceneMgrHooks_t shell = {};
        shell.positionCamera = ycUserPositionCamera;
        shell.viewCamera = ycUserViewCamera;
        ycSceneMgrSetHooks(&shell);
    }
    ~LocateTest() override
    {
        ycSceneMgrSetHooks(nullptr);
        ycLocateShutdown();
        yflLandmarksShutdown();
        yflBookmarksShutdown();
        ycGUIDestroy();
        ygFontFreeAll();
        ycStopNavigation();
        ycWebLibSetImports(nullptr);
        ychDestroy();
        ychSetTransport(nullptr, nullptr, nullptr);
        ycSceneMgrDestroy();   // the world and any room scene
        ycUserData.positionCamera = savedPosition;
        ycCommState = ycCommState_t{};
        free(ycConfig.searchUrl);
        ycConfig.searchUrl = nullptr;
    }
    // The movement under way: "fly <x> <y>" (a flight with its target heading) or "travel <x> <y> <z>"
    // (where a travel ends), "" for none.
    static std::string moving()
    {
        if (!ycIsNavigating())
            return "";
        ycMoveState_t m = ycMoveGetState();
        if (ycIsFlying())
            return s_Fmt("fly heading %.0f", m.targetHeading, 0, 0);
        return s_Fmt("travel %.0f %.0f %.0f", m.finalPoint[0], m.finalPoint[1], m.finalPoint[2]);
    }
    // The chat wire's records of that id.
    static std::vector<Sent> chatSent(int msgId)
    {
        std::vector<Sent> out;
        for (const Sent &x : g_chatSent)
            if (x.msgId == msgId)
                out.push_back(x);
        return out;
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

    // Each choice travels there (standing off 0.01 on the ground), or beyond 11575 units flies
    // (heading north for "Far").
    for (uint32_t id : {valley, near, far, harbour}) {
        std::string want;
        float tx, ty;
        where(id, &tx, &ty);
        if (id == far)
            want = "fly heading 90";
        else
            want = s_Fmt("travel %.0f %.0f %.0f", tx, ty, ymSceneGetHeight(world, tx, ty, 1e38f, 1));
        choose(id == harbour ? community : valleyMenu, id == valley ? 1 : id == near ? 3 : id == far ? 4 : 3);
        EXPECT_EQ(moving(), want) << id;
        ycStopNavigation();
    }
    // From a chat scene the user goes back to the world first.
    ygObject_t *room = ygCreateObject("scene(65539)", YG_OBJ_SCENE);   // the scene manager's now
    ycSceneMgrAddScene(room);
    ycSceneMgrSetCurrentScene(room);
    choose(valleyMenu, 1);
    EXPECT_EQ(ycSceneMgrCurrentScene(), world);
    EXPECT_EQ(ycSceneMgrFindScene(YC_SCENE_CHAT + 3), nullptr);   // the room's scene was let go
    EXPECT_NE(moving(), "");   // and on the way from where the world was left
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
    // The page viewer was asked for the web addresses only.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"fetch https://engine.example/?q=", "show",
                                                 "fetch http://search.example/", "show"}));
    EXPECT_TRUE(logHas("not an http or https address: file:///etc/passwd"));
}

TEST_F(LocateTest, ChatSelectionListsAndEntersRooms)
{
    ASSERT_EQ(ycLocateInit(), 0);
    ycGUIWidget_t *chat = yflChatMenu();
    EXPECT_EQ(items(chat), (std::vector<std::string>{"All", "Active"}));
    ycGUIWidget_t *dialog = yflChatSelection(), *list = ycGUIWidgetFind("ChatList", nullptr);

    // A room of no members is listed only in the all-rooms mode; each mode asks the chat server
    // for its list (kind 1 active rooms, 0 all).
    for (int mode : {2, 1}) {
        choose(chat, mode);
        yflChatListAddRoom("lobby line", 3, "lobby", 4);
        yflChatListAddRoom("empty line", 0, "empty", 5);
        EXPECT_EQ(ycListboxGetCount(list), mode == 1 ? 2 : 1) << mode;
    }
    std::vector<Sent> asked = chatSent(10);
    ASSERT_EQ(asked.size(), 2u);
    for (size_t i = 0; i < 2; i++) {
        ychRoomListReq_t r;
        memcpy(&r, asked[i].bytes.data(), sizeof r);
        EXPECT_EQ(r.kind, i == 0 ? 1u : 0u) << i;
    }
    EXPECT_TRUE(ycGUIWidgetIsShown(dialog));

    // A room is entered by its own name: a chat scene, or for an exterior room its sector (joined
    // there when the user is inside it, else flown to and kept for the arrival).
    update("chatlobby.y3c", model({}));   // the room's model
    update("chatlobby.Y3M", "MATERIAL stone { }\n");
    ycCommState.memberId = 1001, ycCommState.personalityId = 2001;
    snprintf(ycCommState.personalityName, sizeof ycCommState.personalityName, "Ann");
    uint32_t qx, qy;
    ymLocationIdToXY(yflExteriorRoomLocation("01234"), &qx, &qy);
    const float rx = 4.0f * qx, ry = 4.0f * qy;
    for (int inside : {0, 1}) {
        for (const char *name : {"lobby", "01234"}) {
            SCOPED_TRACE(std::string(name) + (inside ? " inside" : " outside"));
            ycSceneMgrSetCurrentScene(world);
            choose(chat, 2);
            ycChatRoomInfo_t info = {};
            snprintf(info.room, sizeof info.room, "%s", name);
            info.number = 9;
            info.members = 2;
            info.flags = strcmp(name, "lobby") == 0 ? 0 : 8;
            ycChatRoomInfoProc(YC_APP_CHANNEL, 0, 22, &info, (int)sizeof info);
            yflChatListAddRoom(name, 2, name, 9);
            g_position.x = inside ? rx + 100 : 1048576;
            g_position.y = inside ? ry - 100 : 1048576;
            ycListboxSelect(list, 1, 1);
            EXPECT_TRUE(ycGUIWidgetGetEnabled(ycDialogGetButton(dialog, GUI_DIALOG_OK)));
            g_chatSent.clear();
            press(dialog, GUI_DIALOG_OK);
            if (info.flags == 0) {
                // The room's scene, the user 7 up in it.
                EXPECT_EQ(ycSceneMgrGetSceneId(ycSceneMgrCurrentScene()), YC_SCENE_CHAT);
                EXPECT_FLOAT_EQ(g_position.z, 7.0f);
                EXPECT_EQ(moving(), "");
            } else if (inside) {
                EXPECT_EQ(moving(), "");
                std::vector<Sent> joins = chatSent(11);   // the join asked of the App Server
                ASSERT_EQ(joins.size(), 1u);
                ychServerReq_t r;
                memcpy(&r, joins[0].bytes.data(), sizeof r);
                EXPECT_STREQ(r.room, "01234");
            } else {
                EXPECT_EQ(moving(), s_Fmt("fly heading %.0f", ycMoveGetState().targetHeading, 0, 0));
                EXPECT_EQ(ycIsFlying(), 1);
                EXPECT_TRUE(g_chatSent.empty());
            }
            ycStopNavigation();
        }
    }
    char name[32];
    uint32_t number = 0;
    ASSERT_EQ(yflPendingChatRoom(name, sizeof name, &number), 1);
    EXPECT_STREQ(name, "01234");
    EXPECT_EQ(number, 9u);
    yflClearPendingChatRoom();
    EXPECT_EQ(yflPendingChatRoom(name, sizeof name, &number), 0);

    // Any room while outside the world cannot be entered; a room gone from the list does nothing.
    ycSceneMgrSetCurrentScene(world);
    choose(chat, 2);
    ygObject_t *room = ygCreateObject("scene(65537)", YG_OBJ_SCENE);
    ycSceneMgrAddScene(room);
    ycSceneMgrSetCurrentScene(room);
    yflChatListAddRoom("there", 2, "there", 2);
    EXPECT_FALSE(ycListboxIsItemEnabled(list, ycListboxGetCount(list)));
    ycSceneMgrSetCurrentScene(world);
    choose(chat, 2);
    yflChatListAddRoom("gone", 2, "gone", 3);
    ycListboxSelect(list, 1, 1);
    g_chatSent.clear();
    press(dialog, GUI_DIALOG_OK);
    EXPECT_TRUE(g_chatSent.empty());
    EXPECT_EQ(ycSceneMgrCurrentScene(), world);
    EXPECT_EQ(moving(), "");
}
