// Interface bar: the enabled and shown states as tables over the connection, flights and travels,
// the scene, leading and following; the chat buttons' states with auto-enter into the common room;
// the underlay taking clicks; the URL field following the screen's width; the 3D view rectangle.
#include <string>
#include <vector>

#include "client/ychud.h"
#include "client/ycinterface.h"
#include "community/ychat.h"
#include "client/ycuser.h"
#include "gui/yccheckbox.h"
#include "gui/ycgui.h"
#include "gui/ycmenu.h"
#include "tests/client/ycbar.h"

namespace {

struct Calls {
    int leading = 0, following = 0, scene = 0, mapShown = 0, joinResult = 0, volume = 0;
    std::vector<std::string> log;
};
Calls *g_calls;

class InterfaceTest : public BarTest {
protected:
    void SetUp() override
    {
        BarTest::SetUp();
        g_calls = &calls;
        ycInterfaceHooks_t h = {};
        h.guiConfig = [] {
            g_calls->log.push_back("config");
            return 0;
        };
        h.getMasterVolume = [] { return g_calls->volume; };
        h.isLeading = [] { return g_calls->leading; };
        h.isFollowing = [] { return g_calls->following; };
        h.sceneId = [] { return g_calls->scene; };
        h.mapViewIsShown = [] { return g_calls->mapShown; };
        h.mapViewShow = [](int on) {
            g_calls->mapShown = on;
            g_calls->log.push_back(on ? "map on" : "map off");
        };
        h.perspectiveAllowed = [] { return 1; };
        h.chatJoinRoom = [](const char *name, const ychServerResp_t *reply, uint32_t number) {
            g_calls->log.push_back(std::string("join ") + name + (reply ? " reply " : " ") + std::to_string(number));
            return g_calls->joinResult;
        };
        h.chatLeave = [] { g_calls->log.push_back("leave"); };
        ycInterfaceSetHooks(&h);
        ycInterfaceReset();
        ycUserData.window.width = screenW;
        ycUserData.window.height = screenH;
        buildBar();
        ASSERT_EQ(ycInterfaceInit(), 0);
        calls.log.clear();
    }
    void TearDown() override
    {
        ycInterfaceReset();
        ycInterfaceSetHooks(nullptr);
        ycUserData = {};
        BarTest::TearDown();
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
    Calls calls;
};

} // namespace

TEST_F(InterfaceTest, ConnectionShowsTheIndicatorAndEnablesItsControls)
{
    EXPECT_EQ(calls.log.size(), 0u);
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
    calls.leading = 1;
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
        calls.following = c.following;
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
    calls.mapShown = 1;
    ycInterfaceSetWorldScene(0);
    EXPECT_FALSE(enabled("back"));
    EXPECT_FALSE(enabled("forward"));
    EXPECT_FALSE(enabled("map"));
    EXPECT_EQ(calls.mapShown, 0);
    ycInterfaceSetWorldScene(1);
    EXPECT_TRUE(enabled("map"));
    EXPECT_TRUE(enabled("back"));
    EXPECT_EQ(calls.mapShown, 1);
    // Not shown before: stays hidden.
    calls.mapShown = 0;
    ycInterfaceSetWorldScene(0);
    ycInterfaceSetWorldScene(1);
    EXPECT_EQ(calls.log, (std::vector<std::string>{"map off", "map on", "map off"}));
}

TEST_F(InterfaceTest, ChatButtonsFollowTheRepliesAndAutoEnterJoinsTheCommonRoom)
{
    ycInterfaceSetOnline(1);
    ychServerResp_t ok = areaReply(0);
    ycInterfaceSetChatAreaInfo(&ok);
    EXPECT_EQ(calls.log, (std::vector<std::string>{"join Old Mill reply 255"}));
    EXPECT_EQ(ycInterfaceGetChatState(), YC_CHAT_AVAILABLE);
    EXPECT_TRUE(ycGUIWidgetGetVisible(w("mingleavail")));
    EXPECT_FALSE(ycGUIWidgetGetVisible(w("minglejoined")));

    ycChatRoom_t room = {};
    snprintf(room.room, sizeof room.room, "%s", "Old Mill");
    room.number = 255;
    ycInterfaceSetChatJoined(&room);
    EXPECT_EQ(ycInterfaceGetChatState(), YC_CHAT_JOINED);
    EXPECT_FALSE(ycGUIWidgetGetVisible(w("mingleavail")));
    EXPECT_TRUE(ycGUIWidgetGetVisible(w("minglejoined")));
    click("minglejoined");
    ycInterfaceChatClosed();
    EXPECT_EQ(ycInterfaceGetChatState(), YC_CHAT_AVAILABLE);
    click("mingleavail");   // the valid join record names the room and its number
    EXPECT_EQ(calls.log, (std::vector<std::string>{"join Old Mill reply 255", "leave", "join Old Mill 255"}));

    // Following a friend, or with auto-enter off: no join until the button is pressed.
    calls.log.clear();
    calls.following = 1;
    ycInterfaceSetChatAreaInfo(&ok);
    calls.following = 0;
    ycInterfaceSetAutoEnter(0);
    ycInterfaceSetChatAreaInfo(&ok);
    EXPECT_TRUE(calls.log.empty());
    calls.scene = 0x10001;   // in a chat scene the area's room is joined as number 0
    click("mingleavail");
    calls.scene = 5;         // in another scene nothing is joined
    click("mingleavail");
    EXPECT_EQ(calls.log, (std::vector<std::string>{"join Old Mill 0"}));
    EXPECT_EQ(ycInterfaceGetChatState(), YC_CHAT_NONE);

    // A join asked for while another is still opening its connection leaves the buttons alone
    // (that join decides them); a refused join, a failed join reply and a failed area reply.
    calls.scene = 0;
    calls.joinResult = YCH_BUSY;
    ycInterfaceSetChatAreaInfo(&ok);
    click("mingleavail");
    EXPECT_EQ(ycInterfaceGetChatState(), YC_CHAT_AVAILABLE);
    calls.joinResult = -40;
    ycInterfaceSetChatAreaInfo(&ok);
    click("mingleavail");
    EXPECT_EQ(ycInterfaceGetChatState(), YC_CHAT_FAILED);
    room.result = 4;
    ycInterfaceSetChatJoined(&room);
    EXPECT_EQ(ycInterfaceGetChatState(), YC_CHAT_FAILED);
    ychServerResp_t refused = areaReply(3);
    ycInterfaceSetChatAreaInfo(&refused);
    EXPECT_EQ(ycInterfaceGetChatState(), YC_CHAT_NONE);
    EXPECT_FALSE(ycGUIWidgetGetVisible(w("mingleavail")));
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
    EXPECT_EQ(ycCheckboxGetState(w("sound")), 0u);
    ycInterfaceSetSound(128);
    EXPECT_EQ(ycCheckboxGetState(w("sound")), 1u);
    ycInterfaceSetPin(1);
    EXPECT_EQ(ycCheckboxGetState(w("pin")), 1u);
    ycInterfaceSetPerspective(1);
    EXPECT_EQ(ycCheckboxGetState(w("perspective")), 1u);
    EXPECT_TRUE(enabled("perspective"));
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
        calls.leading = c.leading;
        calls.following = c.following;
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
        calls.leading = calls.following = 0;
        ycInterfaceSetFollowing(0);
        ycInterfaceSetLeading(0);
        EXPECT_TRUE(enabled("lease"));
        EXPECT_STREQ(ycGUIWidgetGetTooltip(w("lease")), configured);
        EXPECT_EQ(hud(), "");
    }
    // The HUD keeps what came after the reason.
    calls.following = 1;
    ycInterfaceSetFollowing(1);
    ycHUDSetMessage("Old Mill", nullptr);
    calls.following = 0;
    ycInterfaceSetFollowing(0);
    EXPECT_EQ(hud(), "Old Mill");
    // Off line the button is greyed for the connection: the tooltip stays the configured one.
    ycInterfaceSetOnline(0);
    EXPECT_FALSE(enabled("lease"));
    EXPECT_STREQ(ycGUIWidgetGetTooltip(w("lease")), configured);
}
