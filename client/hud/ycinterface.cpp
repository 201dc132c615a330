// Interface bar: the configured bar's states, its underlay and resize watcher, the chat buttons
// and the 3D view's rectangle.
#include "client/hud/ycinterface.h"

#include <cstdio>
#include <cstring>

#include "client/hud/ychud.h"
#include "client/shell/ycinput.h"
#include "client/view/ycmapview.h"
#include "client/shell/ycwindow.h"
#include "client/view/ycterrain.h"
#include "client/view/ycuser.h"
#include "client/shell/ycvolume.h"
#include "community/chat/ychatsession.h"
#include "community/chat/ycchatrooms.h"
#include "community/friends/yfriends.h"
#include "gui/yccheckbox.h"
#include "gui/yccontainer.h"
#include "gui/ycgraphic.h"
#include "gui/ycgui.h"
#include "gui/ycguiconfig.h"
#include "gui/ycguiplace.h"
#include "gui/ycmenu.h"
#include "runtime/net/ycomm.h"
#include "world/ycscenemgr.h"

#define YC_CHAT_COMMON_ROOM 255

typedef struct {
    ycGUIWidget_t *border, *url, *urltemp, *underlay, *watcher;
    int urlWidth, urlHalf;       // the URL field's width at start-up, and half of it
    int navigation;              // off during flights and travels
    int world;                   // the world scene is shown
    int online;
    int mapWasShown;             // the map view's state while another scene is shown
    int chatState;
    int autoEnter;
    ychServerResp_t area;        // the last area room reply
    ycChatRoom_t joined;         // the last join reply
    int joinedValid;
    char leaseTip[128];          // the configured tooltip of "lease", kept while a reason replaces it
    int leaseTipKept;
    const char *leaseWhy;        // why leading or following keeps "lease" off, or null
} ycInterface_t;

static ycInterface_t s_DefaultBar(void)
{
    ycInterface_t b = {};
    b.navigation = b.world = b.autoEnter = 1;
    b.chatState = YC_CHAT_NONE;
    return b;
}

static ycInterface_t s_bar = s_DefaultBar();

static int s_SceneId(void)
{
    return ycSceneMgrGetSceneId(ycSceneMgrCurrentScene());
}

void ycInterfaceReset(void)
{
    s_bar = s_DefaultBar();
}

static ycGUIWidget_t *s_Find(const char *name)
{
    return s_bar.border ? ycGUIWidgetFind(name, s_bar.border) : nullptr;
}

static void s_Enable(const char *name, int on)
{
    ycGUIWidgetEnable(s_Find(name), on);
}


#define YC_LEASE_WHY_FOLLOWING "Leasing is off while you follow a friend"
#define YC_LEASE_WHY_LEADING "Leasing is off while friends follow you"

// A greyed button tells nothing by itself: while leading or following keeps "lease" off, its
// tooltip says why, and the HUD says it once when that begins; the configured tooltip comes back
// when it ends, and the HUD line goes if it still shows the reason.
static void s_SayWhyNoLease(int leading, int following)
{
    const char *why = following ? YC_LEASE_WHY_FOLLOWING : leading ? YC_LEASE_WHY_LEADING : nullptr;
    ycGUIWidget_t *lease = s_Find("lease");
    if (lease && !s_bar.leaseTipKept) {
        const char *tip = ycGUIWidgetGetTooltip(lease);
        snprintf(s_bar.leaseTip, sizeof s_bar.leaseTip, "%s", tip ? tip : "");
        s_bar.leaseTipKept = 1;
    }
    if (why == s_bar.leaseWhy)
        return;
    const char *was = s_bar.leaseWhy;
    s_bar.leaseWhy = why;
    if (lease)
        ycGUIWidgetSetTooltip(lease, why ? why : (s_bar.leaseTip[0] ? s_bar.leaseTip : nullptr));
    if (why) {
        ycHUDSetMessage(why, nullptr);
    } else if (was) {
        const char *shown = ycWidgetGetText(ycHUDSecond());
        if (shown && strcmp(shown, was) == 0)
            ycHUDClear();
    }
}

// The enabling rule: the tools menu's lease item when navigation is on, the user leads and follows
// nobody and the world is shown; "lease" when that holds and the connection is up.
static void s_ApplyLeaseRule(int leading, int following, int connected, int toolsItem)
{
    int on = s_bar.navigation && !leading && !following && s_bar.world;
    if (toolsItem)
        ycMenuEnableItem(ycGUIWidgetFind("toolsmenu", nullptr), 1, on);
    s_Enable("lease", on && connected);
    s_SayWhyNoLease(leading, following);
}

static int s_ConnShown(void)
{
    return ycGUIWidgetGetVisible(s_Find("conn"));
}

// Back and forward need both navigation and the world; the others of the set only navigation.
static void s_ApplyNavigation(void)
{
    static const char *navOnly[] = {"home", "find", "history", "favorites", "url"};
    for (const char *name : navOnly)
        s_Enable(name, s_bar.navigation);
    s_Enable("back", s_bar.navigation && s_bar.world);
    s_Enable("forward", s_bar.navigation && s_bar.world);
}

void ycInterfaceSetOnline(int online)
{
    s_bar.online = online ? 1 : 0;
    ycGUIWidgetShow(s_Find("conn"), s_bar.online);
    static const char *names[] = {"login", "mingle", "mingleavail", "minglejoined"};
    for (const char *name : names)
        s_Enable(name, s_bar.online);
    s_ApplyLeaseRule(yfIsLeading(), yfIsFollowing(), s_bar.online, 0);
}

void ycInterfaceSetWorldScene(int world)
{
    int was = s_bar.world;
    s_bar.world = world ? 1 : 0;
    s_ApplyLeaseRule(yfIsLeading(), yfIsFollowing(), s_ConnShown(), 1);
    s_ApplyNavigation();
    s_Enable("map", s_bar.world);
    if (was && !s_bar.world) {
        s_bar.mapWasShown = ycMapViewIsShown();
        ycMapViewShow(0);
    } else if (!was && s_bar.world && s_bar.mapWasShown) {
        s_bar.mapWasShown = 0;
        ycMapViewShow(1);
    }
}

void ycInterfaceSetLeading(int on)
{
    s_ApplyLeaseRule(on, yfIsFollowing(), s_ConnShown(), 1);
}

void ycInterfaceSetFollowing(int on)
{
    s_ApplyLeaseRule(yfIsLeading(), on, s_ConnShown(), 1);
}

void ycInterfaceEnableNavigation(int on)
{
    on = on ? 1 : 0;
    if (on == s_bar.navigation)
        return;
    s_bar.navigation = on;
    s_ApplyNavigation();
    s_ApplyLeaseRule(yfIsLeading(), yfIsFollowing(), s_ConnShown(), 1);
}

int ycInterfaceNavigationEnabled(void)
{
    return s_bar.navigation;
}

void ycInterfaceSetURLText(const char *text)
{
    ycWidgetSetText(s_Find("url"), text);
}

void ycInterfaceSetPerspective(int on)
{
    ycGUIWidget_t *w = s_Find("perspective");
    ycCheckboxSetState(w, on ? 1 : 0);
    ycGUIWidgetEnable(w, ycTerrainPerspectiveAllowed());
}

void ycInterfaceSetPin(int on)
{
    ycCheckboxSetState(s_Find("pin"), on ? 1 : 0);
}

void ycInterfaceSetSound(int level)
{
    ycCheckboxSetState(s_Find("sound"), level > 0 ? 1 : 0);
}

// ---- chat buttons ----

static void s_SetChatState(int state)
{
    s_bar.chatState = state;
    ycGUIWidgetShow(s_Find("mingleavail"), state == YC_CHAT_AVAILABLE);
    ycGUIWidgetShow(s_Find("minglejoined"), state == YC_CHAT_JOINED);
}

int ycInterfaceGetChatState(void)
{
    return s_bar.chatState;
}

static void s_MingleAvailClicked(void)
{
    int failed;
    int scene = s_SceneId();
    if (s_bar.joinedValid) {
        failed = ycChatJoinRoom(s_bar.joined.room, nullptr, nullptr, s_bar.joined.number);
    } else if (scene == 0) {
        failed = ycChatJoinRoom(s_bar.area.room, &s_bar.area, nullptr, YC_CHAT_COMMON_ROOM);
    } else if (scene >= 0x10000) {
        failed = ycChatJoinRoom(s_bar.area.room, nullptr, nullptr, 0);
    } else {
        s_SetChatState(YC_CHAT_NONE);
        return;
    }
    // A join already under way (the chat connection still opening) decides the state itself.
    if (failed && failed != YCH_BUSY)
        s_SetChatState(YC_CHAT_FAILED);
}

void ycInterfaceSetChatAreaInfo(const ychServerResp_t *reply)
{
    if (!reply)
        return;
    s_bar.area = *reply;
    s_bar.area.room[sizeof s_bar.area.room - 1] = 0;
    s_bar.joinedValid = 0;
    if (reply->result != 0) {
        s_SetChatState(YC_CHAT_NONE);
        return;
    }
    s_SetChatState(YC_CHAT_AVAILABLE);
    if (s_bar.autoEnter && !yfIsFollowing())
        s_MingleAvailClicked();
}

void ycInterfaceSetChatJoined(const ycChatRoom_t *room)
{
    if (!room)
        return;
    s_bar.joined = *room;
    s_bar.joined.room[sizeof s_bar.joined.room - 1] = 0;
    if (room->result == 0) {
        s_SetChatState(YC_CHAT_JOINED);
        s_bar.joinedValid = 1;
    } else {
        s_SetChatState(YC_CHAT_FAILED);
    }
}

void ycInterfaceChatClosed(void)
{
    s_SetChatState(YC_CHAT_AVAILABLE);
}

void ycInterfaceSetAutoEnter(int on)
{
    s_bar.autoEnter = on ? 1 : 0;
}

int ycInterfaceGetAutoEnter(void)
{
    return s_bar.autoEnter;
}

static uint32_t s_ChatButtonListener(ycGUIWidget_t *w, uint32_t, uint32_t message, void *)
{
    if (message != GUI_MSG_NOTIFY)
        return 0;
    if (w == s_Find("mingleavail"))
        s_MingleAvailClicked();
    else if (w == s_Find("minglejoined"))
        ychLeave();
    return 0;
}

// ---- building and resizing ----

// The watcher sits at the screen's bottom-right corner, so it moves exactly when the screen's size
// changed: the underlay, the URL field and "border" follow the new width.
static uint32_t s_ResizeListener(ycGUIWidget_t *w, uint32_t, uint32_t message, void *)
{
    if (message == GUI_MSG_DESTROY) {
        if (w == s_bar.watcher)
            s_bar.border = s_bar.url = s_bar.urltemp = s_bar.underlay = s_bar.watcher = nullptr;
        return 0;
    }
    if (message != GUI_MSG_MOVE)
        return 0;
    int sw = ycGUIGetScreenWidth(), sh = ycGUIGetScreenHeight();
    ycGUIWidgetSetSize(s_bar.underlay, sw, ycGUIWidgetGetHeight(s_bar.underlay));
    int urlWidth = sw + s_bar.urlWidth - YC_BAR_WIDTH;
    if (urlWidth < s_bar.urlHalf)
        urlWidth = s_bar.urlHalf;
    if (s_bar.url) {
        ycGUIWidgetSetSize(s_bar.url, urlWidth, ycGUIWidgetGetHeight(s_bar.url));
        ycGUIWidgetSetSize(s_bar.urltemp, urlWidth, ycGUIWidgetGetHeight(s_bar.urltemp));
        ycGUIPlaceUpdate(s_bar.urltemp);   // placed against the field at its new width
    }
    ycGUIWidgetSetSize(s_bar.border, sw, sh);
    ycGUIPlaceUpdate(s_bar.border);
    return 0;
}

int ycInterfaceInit(void)
{
    ycGUIResize(ycUserData.window.width, ycUserData.window.height);
    ycGUIConfig(nullptr);
    ycHUDCreate();

    s_bar.border = ycGUIWidgetFind("border", nullptr);
    s_bar.url = s_Find("url");
    s_bar.urltemp = s_bar.url ? ycGUIWidgetFind("urltemp", s_bar.url) : nullptr;
    if (s_bar.border) {
        if (s_bar.url) {
            s_bar.urlWidth = ycGUIWidgetGetWidth(s_bar.url);
            s_bar.urlHalf = s_bar.urlWidth / 2;
        }
        s_bar.underlay = ycGraphicColorCreate(nullptr, "barunderlay", YC_BAR_WIDTH, YC_BAR_HEIGHT, 0, 0, 0, 1, nullptr);
        ycGUIWidgetInsertChild(ycGUIWidgetGetParent(s_bar.underlay), s_bar.underlay);
        ycGraphicSetClickable(s_bar.underlay, 1);
        ycGUIPlaceAlign(s_bar.underlay, nullptr, GUI_ALIGN_LEFT, GUI_ALIGN_TOP);
        ycGUIPlaceUpdate(s_bar.underlay);
        ycGUIWidgetShow(s_bar.underlay, 1);

        s_bar.watcher = ycContainerCreate(nullptr, "barwatcher");
        ycGUIWidgetShow(s_bar.watcher, 1);
        ycGUIWidgetResizeQuiet(s_bar.watcher, YC_BAR_WIDTH, 600);
        ycGUIWidgetSetCallback(s_bar.watcher, s_ResizeListener, GUI_MSG_MOVE | GUI_MSG_DESTROY);
        ycGUIPlaceAlign(s_bar.watcher, nullptr, GUI_ALIGN_RIGHT, GUI_ALIGN_BOTTOM);
        ycGUIPlaceUpdate(s_bar.watcher);
    }
    static const char *chatButtons[] = {"mingleavail", "minglejoined"};
    for (const char *name : chatButtons)
        ycGUIWidgetSetCallback(s_Find(name), s_ChatButtonListener, GUI_MSG_NOTIFY);
    s_SetChatState(s_bar.chatState);   // no area room known yet: neither chat button
    ycInterfaceSetSound(ycGetMasterVolume());
    ycGUIWidgetAddCallbackMask(ycGUIWidgetFind("leasemenu", nullptr), GUI_MSG_SHOW);
    ycGUIWidgetAddCallbackMask(ycGUIWidgetFind("customizemenu", nullptr), GUI_MSG_SHOW);
    ycInterfaceSetOnline(ycCommConnState() == YC_CONN_UP);
    ycGUISetFocus(nullptr, GUI_FOCUS_CAPTURE);
    ycGUISetFocus(nullptr, GUI_FOCUS_KEY);
    return 0;
}

int ycInterfaceGetViewRect(int *x, int *y, int *width, int *height)
{
    if (x)
        *x = 3;
    if (y)
        *y = YC_BAR_HEIGHT;
    if (width)
        *width = (uint16_t)(ycGUIGetScreenWidth() - 5);
    if (height)
        *height = (uint16_t)(ycGUIGetScreenHeight() - 75);
    return 0;
}

int ycInterfaceGetViewRectScreen(int *x, int *y, int *width, int *height)
{
    float ox, oy;
    if (ycPlatformGetClientOrigin(&ox, &oy) != 0)
        return 1;
    ycInterfaceGetViewRect(nullptr, nullptr, width, height);
    if (x)
        *x = (int)(ox + 3.0f);
    if (y)
        *y = (int)(oy + (float)YC_BAR_HEIGHT);
    return 0;
}
