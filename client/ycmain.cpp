// The program: installs the modules of the client in their start-up and shutdown places and the
// main window's services, starts the window layer and runs the entry.
#include <cstdio>

#include "client/ycareanames.h"
#include "client/ycchathooks.h"
#include "client/yccommhooks.h"
#include "client/ycconfig.h"
#include "client/ycentry.h"
#include "client/ychud.h"
#include "client/ycinterface.h"
#include "client/ycplatform.h"
#include "client/ycinput.h"
#include "client/ycsplash.h"
#include "client/ycuser.h"
#include "client/ycstartup.h"
#include "community/ycchat.h"
#include "community/ychat.h"
#include "community/yfriends.h"
#include "engine/y3dengine.h"
#include "engine/y3dfont.h"
#include "gui/ycgui.h"
#include "gui/ycguishell.h"
#include "platform/window/plwindow.h"
#include "runtime/net/ycomm.h"
#include "runtime/net/yvcheck.h"
#include "runtime/yfmgr.h"
#include "runtime/ylog.h"
#include "runtime/ypostoffice.h"
#include "runtime/ythread.h"

static int s_LogOpen(void)
{
    return ylLogOpen(YL_DEBUG, "ylerror.log");
}

static int s_LoadConfig(void)
{
    ycLoadConfig("yaro.cfg");
    return 0;
}

static int s_ThreadFlag(void)
{
    return ytThreadFlag(1, 0);
}

static int s_CommInit(void)
{
    ycCommHooksInstall();
    return ycCommInit();
}

static void s_FmDestroy(void)
{
    yfFMDestroy();
}

static int s_UserInit(void)
{
    return ycUserInit(&ycUserData);
}

static void s_UserDestroy(void)
{
    ycUserDestroy(&ycUserData);
}

static int s_SaveUserData(void)
{
    return ycSaveUserData(&ycUserData, YC_USER_FILE);
}

static const char *s_ChatRoomName(void)
{
    const ycChatRoom_t *room = ychInRoom() ? ycChatCurrentRoom() : nullptr;
    return room ? room->room : nullptr;
}

// Step 24 counts an unread file as a failure, which start-up only logs.
static int s_AreaNamesInit(void)
{
    ycAreaNamesHooks_t h = {};
    h.chatRoomName = s_ChatRoomName;
    ycAreaNamesSetHooks(&h);
    return ycInitAreaNames() ? 0 : 1;
}

// The interface bar's services. The GUI configuration, the master volume, the scene manager, the
// map view and the third-person view are not in the program yet: the bar then builds no configured
// widgets and takes the world as shown.
static int s_InterfaceInit(void)
{
    ycInterfaceHooks_t h = {};
    h.isLeading = yfIsLeading;
    h.isFollowing = yfIsFollowing;
    h.chatJoinRoom = [](const char *name, const ychServerResp_t *reply, uint32_t number) {
        return ycChatJoinRoom(name, reply, nullptr, number);
    };
    h.chatLeave = ychLeave;
    ycInterfaceSetHooks(&h);
    return ycInterfaceInit();
}

static float s_UserGetHeading(void)
{
    return ycUserData.positionCamera ? ycUserData.positionCamera->heading : 0.0f;
}

static void s_UserSetHeading(float degrees)
{
    ygCamera *c = ycUserData.positionCamera;
    if (c)
        ygCameraSetOrientation(c, degrees, c->pitch, c->roll);
}

static int main_Run(void)
{
    ycModules_t m = {};
    m.logOpen = s_LogOpen;
    m.loadConfig = s_LoadConfig;
    m.threadInit = ytInit;
    m.threadFlag = s_ThreadFlag;
    m.commInit = s_CommInit;
    m.engineInit = ygEngineInitialize;
    m.userInit = s_UserInit;
    m.setupContext = ycPlatformSetupContext;
    m.windowMode = ycPlatformWindowMode;
    m.fmInit = yfFMInitialize;
    m.guiInit = ycGUIInit;
    m.interfaceInit = s_InterfaceInit;
    m.areaNamesInit = s_AreaNamesInit;
    m.eventInit = ycEventInit;
    m.chatInit = ycChatStartup;

    m.chatDestroy = ycChatDestroy;
    m.eventDestroy = ycEventDestroy;
    m.userDestroy = s_UserDestroy;
    m.guiDestroy = ycGUIDestroy;
    m.engineCloseContext = ygEngineCloseContext;
    m.engineShutdown = ygEngineShutdown;
    m.fontFreeAll = ygFontFreeAll;
    m.fmDestroy = s_FmDestroy;
    m.versionDestroy = yvDestroy;
    m.commDestroy = ycCommDestroy;
    m.postOfficeDestroy = ypoDestroyPostOffice;
    m.threadDestroy = ytDestroy;

    m.saveUserData = s_SaveUserData;
    m.commQueue = ycCommProcessQueueCallback;
    ycSetModules(&m);
    // Of the modules around the main window only the user record is in the program yet.
    ycWindowHooks_t window = {};
    window.userGetWindow = ycUserGetWindow;
    window.userSetFullScreen = ycUserSetFullScreen;
    window.viewSetSize = ycUserViewSetSize;
    ycSetWindowHooks(&window);

    ycGUIShell_t shell = {};
    shell.hrTimerGetCount = ycHRTimerGetCount;
    shell.hrTimerElapsed = ycHRTimerElapsed;
    shell.showAboutBox = ycShowAboutBox;
    shell.hudShowUrlField = ycHUDShowURLField;
    shell.userGetHeading = s_UserGetHeading;
    shell.userSetHeading = s_UserSetHeading;
    shell.userGoBack = [] { ycUserGoBack(&ycUserData); };
    shell.userGoForward = [] { ycUserGoForward(&ycUserData); };
    ycGUISetShell(&shell);
    int code = ycMain();
    ycPlatformDestroy();
    return code;
}

int main(void)
{
    if (!plWindowInit(PL_WINDOW_GTK)) {
        fprintf(stderr, "yaroclient: no X display\n");
        return 1;
    }
    int code = main_Run();
    plWindowShutdown();
    return code;
}
