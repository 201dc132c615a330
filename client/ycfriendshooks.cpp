// The friends activation's services. The avatar layer, navigation and flights, the URL history and
// the friends dialogs are not in the program yet: their entries stay empty, so a go-to, a leader's
// flight or a received message does nothing beyond the friends protocol's own bookkeeping.
#include "client/ycfriendshooks.h"

#include "client/ycplatform.h"
#include "client/ycuser.h"
#include "client/ycweblib.h"
#include "community/ycchat.h"
#include "community/ycchatwin.h"
#include "community/ychat.h"
#include "community/yfractivate.h"
#include "engine/ygcamera.h"
#include "platform/window/plwindow.h"
#include "runtime/net/ycomm.h"
#include "world/ycscenemgr.h"

static void s_Notice(const char *title, const char *text)
{
    plMessageBox(ycPlatformGetMainWindow(), text, title, PL_MB_OK);
}

static int s_SceneId(void)
{
    return ycSceneMgrGetSceneId(ycSceneMgrCurrentScene());
}

static void s_OwnStatus(yfStatus_t *s)
{
    const ygCamera *c = ycUserData.positionCamera;
    if (!c)
        return;
    s->x = c->x, s->y = c->y, s->z = c->z;
    s->heading = c->heading, s->pitch = c->pitch;
}

int ycFriendsStartup(void)
{
    yfrHooks_t h = {};
    h.sceneId = s_SceneId;
    h.ownStatus = s_OwnStatus;
    h.notice = s_Notice;
    h.fetchUrl = [](const char *url) { ycFetchUrl(url, 0); };
    h.showDocViewer = [] { ycShowDocViewer(); };
    h.toolbarButton = [](int code) { ycToolbarButton(code); };
    h.chatInRoom = ychInRoom;
    h.chatLeaveRoom = ycChatLeaveRoom;
    h.chatJoin = [](const char *room, uint32_t number) { return ycChatJoinRoom(room, nullptr, nullptr, number); };
    h.chatPrintRed = [](const char *text) { ycChatPrintLine(text, YC_CHAT_RED); };
    h.loginState = [] { return (int)ycCommState.loginState; };
    yfrSetHooks(&h);
    yfrSetHandlers();
    return yfrInit();
}
