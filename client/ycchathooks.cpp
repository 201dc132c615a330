// The chat rooms' services of the client shell, and the chat window's view over the main window.
// The Chat Selection list's entry is the find menus' and is installed with them (ycmain).
#include "client/ycchathooks.h"

#include "client/ycconfig.h"
#include "client/ycevent.h"
#include "client/ycinterface.h"
#include "client/ycshell.h"
#include "client/ycuser.h"
#include "client/ycplatform.h"
#include "community/ycchat.h"
#include "community/ycchatview.h"
#include "community/yclogin.h"
#include "engine/ygcamera.h"
#include "platform/window/plwindow.h"
#include "runtime/yfile.h"
#include "runtime/yfmgr.h"
#include "world/ycscenemgr.h"

// The position camera's place and heading.
static void s_OwnPosition(float *x, float *y, float *z, float *heading)
{
    const ygCamera *c = ycUserData.positionCamera;
    if (!c) {
        ycUserPosition(x, y);
        *z = 0.0f, *heading = 0.0f;
        return;
    }
    *x = c->x, *y = c->y, *z = c->z;
    *heading = c->heading;
}

// A chat scene that the program folder holds is entered at (0, 0, 7); entering it joins its room.
// Without the file the world is not left: the join goes on without a scene.
static int s_SwitchScene(const char *name)
{
    yfFile_t *f = yfFMOpen(name);
    if (!f)
        return 1;
    yfFileClose(f);
    ycSceneMgrChangeScene(name, 0.0f, 0.0f, 7.0f, 0.0f, 0.0f);
    return 0;
}

// The join errors in a box over the main window.
static void s_ShowError(const char *text)
{
    plMessageBox(ycPlatformGetMainWindow(), text, "Room Transition Error", PL_MB_OK);
}

void ycChatHooksInstall(void)
{
    ycChatHooks_t h = {};
    h.prefsGet = ycPrefsGetValue;
    h.prefsSet = ycPrefsSetValue;
    h.repaint = ycEventRepaint;
    h.ownPosition = s_OwnPosition;
    h.ownAvatar = [] { return ycLoginSession.avatar; };
    h.playMode = [] { return (uint32_t)ycSceneMgrGetAvatarPlayMode(); };
    h.sceneId = [] { return (uint32_t)ycSceneMgrGetSceneId(ycSceneMgrCurrentScene()); };
    h.switchScene = s_SwitchScene;
    h.showError = s_ShowError;
    h.setChatAreaInfo = ycInterfaceSetChatAreaInfo;
    h.setChatJoined = ycInterfaceSetChatJoined;
    ycChatSetHooks(&h);
    // The chat window's view; its owner, the main window, is known from step 20 on.
    ycChatViewInstall(0);
}

int ycChatStartup(void)
{
    ycChatViewInstall(ycPlatformGetMainWindow());
    // The protocol is started here until friends activation, which starts it after a login, is
    // in the program; it starts once whoever comes first.
    ychInit();
    return ycChatInit();
}
