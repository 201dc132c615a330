// Connection-manager hooks: hands the manager the services of the application and world layers,
// which it may not include itself.
#include "client/shell/yccommhooks.h"

#include "building/leasing/ylease.h"
#include "client/shell/ycconfig.h"
#include "client/hud/ycinterface.h"
#include "client/shell/ycshell.h"
#include "client/view/ycuser.h"
#include "community/chat/ycchatwin.h"
#include "community/ycommunity.h"
#include "community/friends/yfriends.h"
#include "gui/ycguiwidget.h"
#include "runtime/net/ycomm.h"
#include "runtime/ylog.h"
#include "world/ycscenemgr.h"
#include "world/ymlocid.h"

static int s_SceneId(void)
{
    return ycSceneMgrGetSceneId(ycSceneMgrCurrentScene());
}

// The bar's connection sign as it stands after the change, for anyone reading the log.
static void s_SetOnline(int online)
{
    ycInterfaceSetOnline(online);
    ycGUIWidget_t *border = ycGUIWidgetFind("border", nullptr);
    ycGUIWidget_t *conn = border ? ycGUIWidgetFind("conn", border) : nullptr;
    ylLogWrite(4, "ycInterfaceSetOnline: %s, conn %s", online ? "on line" : "off line",
               !conn ? "missing" : ycGUIWidgetIsShown(conn) ? "shown" : "hidden");
}

// A login activates friends and chat; a chat window kept shown from the last run shows now.
static int s_Activate(uint32_t memberId, uint32_t personalityId, const char *personalityName)
{
    int rc = yfrActivate(memberId, personalityId, personalityName);
    ycChatWindowLoggedIn();
    return rc;
}

void ycCommHooksInstall(void)
{
    ycCommHooks_t h = {};
    h.ycVersionInit = ycVersionInit;
    h.ycInterfaceSetOnline = s_SetOnline;
    h.ycInterfaceChatClosed = ycInterfaceChatClosed;
    h.ycIsNavigating = ycIsNavigating;
    h.ycUserPosition = ycUserPosition;
    h.ycPrefsGetValue = ycPrefsGetValue;
    h.yfPeerInit = yfPeerInit;
    h.yfPeerConnected = yfPeerConnected;
    h.yfPeerChannelClosed = yfPeerChannelClosed;
    h.yfPeerSocketClosed = yfPeerSocketClosed;
    h.yfrActivate = s_Activate;
    h.yfrSendPosition = yfrSendPosition;
    h.yfrClearList = yfrClearList;
    h.yfDestroy = [] { yfDestroy(); };
    h.ychLeave = ychLeave;
    h.ycChatLeaveRoom = ycChatLeaveRoom;
    h.ycChatSendPosition = ycChatSendPosition;
    h.ycLoginPrompt = ycLoginPrompt;
    h.ycLoginAuto = ycLoginAuto;
    h.ycLoginUpdatePersonality = ycLoginUpdatePersonality;
    h.ycLeaseMgrConnectionLost = ycLeaseMgrConnectionLost;
    h.ycSceneId = s_SceneId;
    h.ymLocationIdFromXY = ymLocationIdFromXY;
    ycCommSetHooks(&h);
}
