// Interface bar over its real neighbours: the enabled and shown states as tables over the
// connection, flights and travels, the scene (the scene manager's current scene), leading and
// following (the friends protocol with Bob following or followed); the chat buttons' states with
// auto-enter into the common room, joined through the chat module whose App Server requests and
// chat connections are recorded at its transport; the map view hidden in a chat scene; the
// underlay taking clicks; the URL field following the screen's width; the 3D view rectangle.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/hud/ychud.h"
#include "client/hud/ycinterface.h"
#include "client/view/ycmapview.h"
#include "client/view/ycterrain.h"
#include "community/chat/ycchatrooms.h"
#include "community/chat/ychatsession.h"
#include "community/friends/yfriends.h"
#include "client/view/ycuser.h"
#include "client/shell/ycvolume.h"
#include "gui/yccheckbox.h"
#include "gui/ycgui.h"
#include "gui/ycmenu.h"
#include "runtime/net/ycomm.h"
#include "tests/client/ycbar.h"
#include "tests/client/yclient_support.h"
#include "world/ycscenemgr.h"

namespace {

// What the chat module put on its transport: "ask <room>" (the App Server's request for a room),
// "open <host:port>" (a chat connection) and "close".
std::vector<std::string> g_chat;
std::function<void()> g_duringOpen;   // run while a chat connection opens

int ChatSend(int, int32_t, int, int msgId, const void *record)
{
    if (msgId == 11)
        g_chat.push_back(std::string("ask ") + ((const ychServerReq_t *)record)->room);
    return 0;
}

int ChatOpen(int, const char *host, int port, int, uint32_t)
{
    g_chat.push_back(std::string("open ") + host + ":" + std::to_string(port));
    if (g_duringOpen) {
        auto during = g_duringOpen;
        g_duringOpen = nullptr;
        during();
    }
    return 0;
}

int ChatClose(int)
{
    g_chat.push_back("close");
    return 0;
}

class InterfaceTest : public BarTest {
protected:
    void SetUp() override
    {
        BarTest::SetUp();
        friends = std::make_unique<ClientFriends>(0u);
        g_chat.clear();
        ychReset();
        ychSetTransport(ChatSend, ChatOpen, ChatClose);
        ASSERT_EQ(ychInit(), 0);
        ycCommState.memberId = 1001;
        ycCommState.personalityId = 2001;
        snprintf(ycCommState.personalityName, sizeof ycCommState.personalityName, "Ann");
        world = ygCreateObject("scene(0)", YG_OBJ_SCENE);
        chatScene = ygCreateObject("scene(65537)", YG_OBJ_SCENE);
        otherScene = ygCreateObject("scene(5)", YG_OBJ_SCENE);
        ycSceneMgrSetCurrentScene(world);
        ASSERT_EQ(startBar(), 0);
    }
    void TearDown() override
    {
        g_duringOpen = nullptr;
        ychLeave();
        ychSetTransport(nullptr, nullptr, nullptr);
        ycChatResetRooms();
        ychReset();
        memset(&ycCommState, 0, sizeof ycCommState);
        ycMapViewShow(0);
        ycMapViewReset();
        ycSceneMgrSetCurrentScene(nullptr);
        for (ygObject_t *s : {world, chatScene, otherScene})
            ygReleaseObject(s);
        friends.reset();
        ycInterfaceReset();
        ycUserData = {};
        BarTest::TearDown();
    }
    // Bob follows the user (leading), the user follows Bob (following), both or neither.
    static void follow(int leading, int following)
    {
        ASSERT_EQ(yfAddFriend((leading ? YF_FOLLOWS_USER : 0u) | (following ? YF_USER_FOLLOWS : 0u), "Bob", "127.0.0.1"),
                  0);
    }
    static std::vector<std::string> chat()
    {
        std::vector<std::string> c;
        c.swap(g_chat);
        return c;
    }
    static ycGUIWidget_t *w(const char *name) { return ycGUIWidgetFind(name, nullptr); }
    static int enabled(const char *name) { return ycGUIWidgetGetEnabled(w(name)); }
    static int toolsLeaseItem()
    {
        const ycMenu_t *m = (const ycMenu_t *)ycGUIWidgetGetData(w("toolsmenu"), GUI_KIND_MENU);
        return (int)((ycMenuItem_t *)ptrArrayGet(m->items, 1))->enabled;
    }
    ychServerResp_t areaReply(uint32_t result)
    {
        ychServerResp_t r = {};
        r.result = result;
        snprintf(r.room, sizeof r.room, "%s", "Old Mill");
        snprintf(r.address, sizeof r.address, "%s", "127.0.0.1:7000");
        return r;
    }
    void click(const char *name)
    {
        ycGUIWidget_t *b = w(name);
        int x = ycGUIWidgetGetCenterX(b), y = ycGUIWidgetGetCenterY(b);
        ycGUIMouseMove(x, y);
        ycGUIMouseDown(1, x, y);
        ycGUIMouseUp(1, x, y);
    }
    std::unique_ptr<ClientFriends> friends;
    ygObject_t *world = nullptr, *chatScene = nullptr, *otherScene = nullptr;
};

} // namespace

TEST_F(InterfaceTest, ConnectionShowsTheIndicatorAndEnablesItsControls)
{
    ycInterfaceSetOnline(0);   // as the start found it: off line
    EXPECT_FALSE(ycGUIWidgetGetVisible(w("conn")));
    for (const char *name : {"login", "mingle", "mingleavail", "minglejoined", "lease"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(enabled(name));
    }
    EXPECT_TRUE(enabled("back"));
    ycInterfaceSetOnline(1);
    EXPECT_TRUE(ycGUIWidgetGetVisible(w("conn")));
    for (const char *name : {"login", "mingle", "mingleavail", "minglejoined", "lease"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(enabled(name));
    }
    // Leading someone keeps "lease" off even on line.
    follow(1, 0);
    ycInterfaceSetOnline(1);
    EXPECT_FALSE(enabled("lease"));
}

TEST_F(InterfaceTest, AfterAFlightTheControlsReturnToWhatTheOtherStatesAllow)
{
    static const char *navSet[] = {"back", "forward", "home", "find", "history", "favorites", "url"};
    struct Case {
        int online, world, following;
        int lease, tools, back;
    } cases[] = {
        {1, 1, 0, 1, 1, 1},
        {0, 1, 0, 0, 1, 1},
        {1, 0, 0, 0, 0, 0},   // a chat scene
        {1, 1, 1, 0, 0, 1},   // following a friend
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.online * 100 + c.world * 10 + c.following);
        ycInterfaceSetOnline(c.online);
        ycInterfaceSetWorldScene(c.world);
        follow(0, c.following);
        ycInterfaceSetFollowing(c.following);
        ycInterfaceEnableNavigation(0);   // the flight starts
        for (const char *name : navSet)
            EXPECT_FALSE(enabled(name)) << name;
        EXPECT_FALSE(toolsLeaseItem());
        EXPECT_FALSE(enabled("lease"));
        ycInterfaceEnableNavigation(1);   // and ends
        EXPECT_EQ(enabled("lease"), c.lease);
        EXPECT_EQ(toolsLeaseItem(), c.tools);
        EXPECT_EQ(enabled("back"), c.back);
        EXPECT_EQ(enabled("forward"), c.back);
        EXPECT_TRUE(enabled("home"));
        EXPECT_TRUE(enabled("url"));
        ycInterfaceSetWorldScene(1);
    }
}

TEST_F(InterfaceTest, AChatSceneHidesTheMapViewAndTheWorldBringsItBack)
{
    ycMapViewShow(1);
    ASSERT_EQ(ycMapViewIsShown(), 1);
    ycInterfaceSetWorldScene(0);
    EXPECT_FALSE(enabled("back"));
    EXPECT_FALSE(enabled("forward"));
    EXPECT_FALSE(enabled("map"));
    EXPECT_EQ(ycMapViewIsShown(), 0);
    ycInterfaceSetWorldScene(1);
    EXPECT_TRUE(enabled("map"));
    EXPECT_TRUE(enabled("back"));
    EXPECT_EQ(ycMapViewIsShown(), 1);
    // Not shown before: stays hidden.
    ycMapViewShow(0);
    ycInterfaceSetWorldScene(0);
    ycInterfaceSetWorldScene(1);
    EXPECT_EQ(ycMapViewIsShown(), 0);
}

TEST_F(InterfaceTest, ChatButtonsFollowTheRepliesAndAutoEnterJoinsTheCommonRoom)
{
    ycInterfaceSetOnline(1);
    // Entering an area asks the App Server for its common room; the answer reaches the bar, and
    // auto-enter carries the join on to the chat server at once.
    ASSERT_EQ(ycChatJoinRoom("Old Mill", nullptr, nullptr, 255), 0);
    EXPECT_EQ(chat(), std::vector<std::string>{"ask Old Mill"});
    ychServerResp_t ok = areaReply(0);
    ycChatServerRespProc(10, 0, 0, &ok, (int)sizeof ok);
    EXPECT_EQ(chat(), std::vector<std::string>{"open 127.0.0.1:7000"});
    EXPECT_EQ(ycInterfaceGetChatState(), YC_CHAT_AVAILABLE);
    EXPECT_TRUE(ycGUIWidgetGetVisible(w("mingleavail")));
    EXPECT_FALSE(ycGUIWidgetGetVisible(w("minglejoined")));

    ycChatRoom_t room = {};
    snprintf(room.room, sizeof room.room, "%s", "Old Mill");
    room.number = 255;
    ycChatJoinRespProc(3, 0, 0, &room, (int)sizeof room);
    ASSERT_EQ(ychInRoom(), 1);
    EXPECT_EQ(ycInterfaceGetChatState(), YC_CHAT_JOINED);
    EXPECT_FALSE(ycGUIWidgetGetVisible(w("mingleavail")));
    EXPECT_TRUE(ycGUIWidgetGetVisible(w("minglejoined")));
    click("minglejoined");   // leaves the room
    EXPECT_EQ(ychInRoom(), 0);
    EXPECT_EQ(chat(), std::vector<std::string>{"close"});
    ycInterfaceChatClosed();
    EXPECT_EQ(ycInterfaceGetChatState(), YC_CHAT_AVAILABLE);
    click("mingleavail");   // the valid join record names the room
    EXPECT_EQ(chat(), std::vector<std::string>{"ask Old Mill"});

    // Following a friend, or with auto-enter off: no join until the button is pressed.
    follow(0, 1);
    ycInterfaceSetChatAreaInfo(&ok);
    follow(0, 0);
    ycInterfaceSetAutoEnter(0);
    ycInterfaceSetChatAreaInfo(&ok);
    EXPECT_EQ(chat(), std::vector<std::string>{});
    ycSceneMgrSetCurrentScene(chatScene);   // in a chat scene the area's room is asked for anew
    click("mingleavail");
    EXPECT_EQ(chat(), std::vector<std::string>{"ask Old Mill"});
    ycSceneMgrSetCurrentScene(otherScene);   // in another scene nothing is joined
    click("mingleavail");
    EXPECT_EQ(chat(), std::vector<std::string>{});
    EXPECT_EQ(ycInterfaceGetChatState(), YC_CHAT_NONE);

    // A join asked for while another is still opening its connection leaves the buttons alone
    // (that join decides them).
    ycSceneMgrSetCurrentScene(world);
    ycInterfaceSetChatAreaInfo(&ok);
    g_duringOpen = [this] {
        click("mingleavail");
        EXPECT_EQ(ycInterfaceGetChatState(), YC_CHAT_AVAILABLE);
    };
    click("mingleavail");   // the join asked for in the chat scene goes on with the area's reply
    EXPECT_EQ(chat(), std::vector<std::string>{"open 127.0.0.1:7000"});
    EXPECT_EQ(ycInterfaceGetChatState(), YC_CHAT_AVAILABLE);
    ychLeave();
    chat();
    // A refused join (following a friend), a failed join reply and a failed area reply.
    follow(0, 1);
    ycInterfaceSetChatAreaInfo(&ok);
    click("mingleavail");
    EXPECT_EQ(ycInterfaceGetChatState(), YC_CHAT_FAILED);
    follow(0, 0);
    room.result = 4;
    ycInterfaceSetChatJoined(&room);
    EXPECT_EQ(ycInterfaceGetChatState(), YC_CHAT_FAILED);
    ychServerResp_t refused = areaReply(3);
    ycInterfaceSetChatAreaInfo(&refused);
    EXPECT_EQ(ycInterfaceGetChatState(), YC_CHAT_NONE);
    EXPECT_FALSE(ycGUIWidgetGetVisible(w("mingleavail")));
    EXPECT_EQ(chat(), std::vector<std::string>{});
}

TEST_F(InterfaceTest, TheUnderlayTakesClicksOnTheBarOnly)
{
    EXPECT_TRUE(ycGUIMouseDown(1, 620, 30));   // no bar widget there
    ycGUIMouseUp(1, 620, 30);
    EXPECT_FALSE(ycGUIMouseDown(1, 620, 300));
    ycGUIMouseUp(1, 620, 300);
}

TEST_F(InterfaceTest, TheUrlFieldFollowsTheWidthButNeverBelowHalf)
{
    EXPECT_EQ(ycGUIWidgetGetWidth(w("url")), 300);
    resize(1024, 768);
    EXPECT_EQ(ycGUIWidgetGetWidth(w("url")), 300 + 224);
    EXPECT_EQ(ycGUIWidgetGetWidth(w("urltemp")), 300 + 224);
    EXPECT_EQ(ycGUIWidgetGetWidth(w("barunderlay")), 1024);
    EXPECT_EQ(ycGUIWidgetGetHeight(w("barunderlay")), 72);
    EXPECT_EQ(ycGUIWidgetGetWidth(w("border")), 1024);
    EXPECT_EQ(ycGUIWidgetGetX(w("url")), 160);   // the configured place holds
    resize(700, 500);
    EXPECT_EQ(ycGUIWidgetGetWidth(w("url")), 200);
    resize(640, 480);
    EXPECT_EQ(ycGUIWidgetGetWidth(w("url")), 150);
}

TEST_F(InterfaceTest, ViewRectangleLiesBelowTheBar)
{
    resize(1024, 768);
    int x = -1, y = -1, width = -1, height = -1;
    EXPECT_EQ(ycInterfaceGetViewRect(&x, &y, &width, &height), 0);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 72);
    EXPECT_EQ(width, 1019);
    EXPECT_EQ(height, 693);
    EXPECT_EQ(ycInterfaceGetViewRect(nullptr, nullptr, nullptr, &height), 0);
    // Without a main window there is no screen form, and nothing is written.
    x = -1;
    EXPECT_EQ(ycInterfaceGetViewRectScreen(&x, &y, &width, &height), 1);
    EXPECT_EQ(x, -1);
}

TEST_F(InterfaceTest, StartBuildsTheHudAndSetsTheChecksFromTheirSources)
{
    EXPECT_NE(ycHUDPanel(), nullptr);
    // The sound box shows the master volume the start found (the engine's sound is on).
    ASSERT_GT(ycGetMasterVolume(), 0);
    EXPECT_EQ(ycCheckboxGetState(w("sound")), 1u);
    ycInterfaceSetSound(0);
    EXPECT_EQ(ycCheckboxGetState(w("sound")), 0u);
    ycInterfaceSetSound(128);
    EXPECT_EQ(ycCheckboxGetState(w("sound")), 1u);
    ycInterfaceSetPin(1);
    EXPECT_EQ(ycCheckboxGetState(w("pin")), 1u);
    ycTerrainAllowPerspective(1);
    ycInterfaceSetPerspective(1);
    EXPECT_EQ(ycCheckboxGetState(w("perspective")), 1u);
    EXPECT_TRUE(enabled("perspective"));
    ycTerrainAllowPerspective(0);   // the view camera forbids it: the box greys
    ycInterfaceSetPerspective(0);
    EXPECT_FALSE(enabled("perspective"));
    ycInterfaceSetURLText("http://typed.test/");
    EXPECT_STREQ(ycWidgetGetText(w("url")), "http://typed.test/");
}

// While leading or following keeps "lease" greyed, the button's tooltip says why and the HUD says
// it as the state begins; once it ends the configured tooltip is back and the HUD line goes. Other
// reasons (off line, a flight) keep the configured tooltip.
TEST_F(InterfaceTest, AGreyedLeaseSaysWhyWhileLeadingOrFollowing)
{
    const char *const configured = "Lease land and build on it";
    ycGUIWidgetSetTooltip(w("lease"), configured);
    ycInterfaceReset();
    ASSERT_EQ(ycInterfaceInit(), 0);
    ycInterfaceSetOnline(1);
    ASSERT_TRUE(enabled("lease"));
    auto hud = [] {
        const char *t = ycWidgetGetText(ycHUDSecond());
        return std::string(t ? t : "");
    };
    struct Case {
        int leading, following;
        const char *why;
    } cases[] = {
        {0, 1, "Leasing is off while you follow a friend"},
        {1, 0, "Leasing is off while friends follow you"},
        {1, 1, "Leasing is off while you follow a friend"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        ycHUDClear();
        follow(c.leading, c.following);
        if (c.following)
            ycInterfaceSetFollowing(1);
        if (c.leading)
            ycInterfaceSetLeading(1);
        EXPECT_FALSE(enabled("lease"));
        EXPECT_STREQ(ycGUIWidgetGetTooltip(w("lease")), c.why);
        EXPECT_EQ(hud(), c.why);
        // A flight and its end change neither.
        ycInterfaceEnableNavigation(0);
        ycInterfaceEnableNavigation(1);
        EXPECT_STREQ(ycGUIWidgetGetTooltip(w("lease")), c.why);
        follow(0, 0);
        ycInterfaceSetFollowing(0);
        ycInterfaceSetLeading(0);
        EXPECT_TRUE(enabled("lease"));
        EXPECT_STREQ(ycGUIWidgetGetTooltip(w("lease")), configured);
        EXPECT_EQ(hud(), "");
    }
    // The HUD keeps what came after the reason.
    follow(0, 1);
    ycInterfaceSetFollowing(1);
    ycHUDSetMessage("Old Mill", nullptr);
    follow(0, 0);
    ycInterfaceSetFollowing(0);
    EXPECT_EQ(hud(), "Old Mill");
    // Off line the button is greyed for the connection: the tooltip stays the configured one.
    ycInterfaceSetOnline(0);
    EXPECT_FALSE(enabled("lease"));
    EXPECT_STREQ(ycGUIWidgetGetTooltip(w("lease")), configured);
}
