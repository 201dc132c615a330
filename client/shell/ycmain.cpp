// The program's installation: the modules of the client in their start-up and shutdown places,
// and every service table of the modules below and beside them, filled once before start-up.
#include "client/shell/ycmain.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "building/build/ybmmenu.h"
#include "building/build/ybmmode.h"
#include "building/build/ybmwindow.h"
#include "building/leasing/ylease.h"
#include "building/leasing/ylmgr.h"
#include "building/leasing/ylwtract.h"
#include "building/leasing/ylwlogo.h"
#include "building/leasing/ylwmsg.h"
#include "building/find/yflocate.h"
#include "client/view/ycareanames.h"
#include "client/shell/ycchathooks.h"
#include "client/shell/yccommhooks.h"
#include "client/shell/ycconfig.h"
#include "client/shell/ycconsolecmd.h"
#include "client/shell/ycemail.h"
#include "client/web/ycgosite.h"
#include "client/shell/ycentry.h"
#include "client/shell/ycevent.h"
#include "client/shell/ycfriendshooks.h"
#include "client/prefs/ycgraphics.h"
#include "client/web/ychome.h"
#include "client/hud/ychud.h"
#include "client/prefs/ycprefs.h"
#include "client/hud/ycinterface.h"
#include "client/shell/ycwindow.h"
#include "client/shell/ycinput.h"
#include "client/view/ycmapview.h"
#include "client/view/ycmousenav.h"
#include "client/shell/ycshell.h"
#include "client/shell/ycsplash.h"
#include "client/view/ycmarkers.h"
#include "client/view/ycmove.h"
#include "client/view/ycpick.h"
#include "client/view/ycterrain.h"
#include "client/web/ycurlhist.h"
#include "client/web/ycwebsites.h"
#include "client/view/ycuser.h"
#include "world/ycscenemgr.h"
#include "world/ymscene.h"
#include "client/shell/ycstartup.h"
#include "client/web/ycprecache.h"
#include "client/web/ycwebimports.h"
#include "client/web/ycweblib.h"
#include "client/web/ycwebsites.h"
#include "client/shell/yckeys.h"
#include "client/shell/ychrtimer.h"
#include "client/shell/ycclipboard.h"
#include "client/shell/ycvolume.h"
#include "community/avatars/ycavatar.h"
#include "community/avatars/ycavmenu.h"
#include "community/chat/ycchatrooms.h"
#include "gui/yclabels.h"
#include "community/chat/ychatsession.h"
#include "community/account/ycaccount.h"
#include "community/avatars/ycavselect.h"
#include "community/account/yclogin.h"
#include "community/account/ycpersonality.h"
#include "community/account/ycregister.h"
#include "community/ycommunity.h"
#include "community/friends/yfmsg.h"
#include "community/friends/yfpeer.h"
#include "community/places/yflfavorites.h"
#include "community/friends/yfriends.h"
#include "community/places/yfllandmarks.h"
#include "community/friends/yfrview.h"
#include "engine/y3dengine.h"
#include "engine/y3dfont.h"
#include "gui/ycgui.h"
#include "gui/ycguiconfig.h"
#include "gui/ycguishell.h"
#include "platform/device/pldevice.h"
#include "platform/window/plwindow.h"
#include "runtime/net/ycomm.h"
#include "runtime/net/ysitupdt.h"
#include "runtime/net/yvcheck.h"
#include "runtime/yfmgr.h"
#include "runtime/ylog.h"
#include "runtime/ypostoffice.h"
#include "runtime/ythread.h"
#include "world/ycscenemgr.h"
#include "world/ymscene.h"
#include "world/yudprocess.h"
#include "world/ygobject.h"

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

// The connection manager's services, and the world model applying finished site updates.
static void s_InstallCommHooks(void)
{
    ycCommHooksInstall();
    ysuSetProcessHook(yudProcess);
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

// Step 24 counts an unread file as a failure, which start-up only logs.
static int s_AreaNamesInit(void)
{
    return ycInitAreaNames() ? 0 : 1;
}

// The wait cursor over the main window (the scene manager's warp, logging in, leasing, building).
static void s_WaitCursor(int on)
{
    ycPlatformSetWaitCursor(on);
}

// The scene manager's calls back into the client shell that the terrain view starts. The web-site
// list, the attributes, the cardinals and precaching come from the web-sites module.
static void s_InstallSceneMgrHooks(void)
{
    ycSceneMgrHooks_t sm = {};
    ycTerrainUseSceneMgr(&sm);
    // The scene's web sites.
    ycWebSitesInstall(&sm);
    sm.interfaceSetWorldScene = ycInterfaceSetWorldScene;
    sm.stopNavigation = ycStopNavigation;
    sm.descentSetup = [] { ycDescentSetup(); };
    sm.markersToGround = ycMarkersToGround;
    sm.landmarkMarkersToGround = yflLandmarkMarkersToGround;
    sm.targetInitialize = ycTargetInitialize;
    sm.targetDestroy = ycTargetDestroy;
    // A chat scene "chat<n>" joins room n by its name and number.
    sm.chatInRoom = ychInRoom;
    sm.chatLeaveRoom = ycChatLeaveRoom;
    sm.chatJoinRoom = [](const char *room) {
        ycChatJoinRoom(room, nullptr, nullptr, (uint32_t)strtoul(room, nullptr, 10));
    };
    sm.chatSendPosition = ycChatSendPosition;
    sm.buildModeActive = ycConstructGUIIsActive;
    sm.leaseManagerRunning = ycLeaseMgrRunning;
    sm.setWaitCursor = s_WaitCursor;
    // A gesture reaches the friends at once, not with the next report.
    sm.friendsSendPosition = yfrSendPosition;
    ycSceneMgrSetHooks(&sm);
}

static int s_TerrainInit(void)
{
    // The avatar menus need the GUI, which is up.
    ycAvatarMenuInit();
    return ycTerrainInit();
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

// The page viewer binding seen by the start-up table, the window and the GUI's actions.
static void s_WebLibDestroy(void)
{
    ycDestroyWebLib();
}

static void s_StopFetchingUrl(void)
{
    ycStopFetchingUrl();
}

static void s_FetchUrl(const char *url, int estimate)
{
    ycFetchUrl(url, estimate);
}

static void s_ShowDocViewer(void)
{
    ycShowDocViewer();
}

static void s_PrecacheClear(void)
{
    ycPrecacheClear();
}

static int s_LoginMgrInit(void)
{
    int rc = ycLoginMgrInit();
    ycLoginMenuCreate();
    return rc;
}

static void s_LoginDestroy(void)
{
    ycLoginDestroy();
    ycAccountDestroy();
    ycAvatarSelectDestroy();
    ycRegisterDestroy();
    ycPersonalityDestroy();
}

static void s_LeaseShutdown(void)
{
    ycLeaseShutdown();
}

// Build mode's Build Manager window installs itself into build mode, the site and publishing.
static void s_InstallBuildHooks(void)
{
    ybmWindowInstall();
}

// The lease messages start with the property list's reply handler beside them.
static int s_LeaseInit(void)
{
    int rc = ycLeaseInit();
    ycMsgSetHandler(YLW_MSG_PROPERTY, ylwPropertiesRespProc);
    ycMsgSetHandler(YLW_MSG_LOGO_A, ylwHighlightLogoARespProc);
    ycMsgSetHandler(YLW_MSG_LOGO_B, ylwHighlightLogoBRespProc);
    return rc;
}

static void s_GuiDestroy(void)
{
    ycPrefsDestroy();
    ybmMenuDestroy();
    ybmWindowDestroy();
    ybmModeDestroy();
    ycGUIDestroy();
}

void ycProgramInstall(void)
{
    ycModules_t m = {};
    m.logOpen = s_LogOpen;
    m.loadConfig = s_LoadConfig;
    m.threadInit = ytInit;
    m.threadFlag = s_ThreadFlag;
    m.commInit = ycCommInit;
    m.hrTimerInit = ycHRTimerInitialize;
    m.engineInit = ygEngineInitialize;
    m.userInit = s_UserInit;
    m.setupContext = ycPlatformSetupContext;
    m.windowMode = ycPlatformWindowMode;
    m.inputCreate = ycInputCreate;
    m.objectCacheClear = ygObjectCacheClear;
    m.fmInit = yfFMInitialize;
    m.guiInit = ycGUIInit;
    m.webLibInit = ycInitWebLib;
    m.interfaceInit = ycInterfaceInit;
    m.areaNamesInit = s_AreaNamesInit;
    m.eventInit = ycEventInit;
    m.loginMgrInit = s_LoginMgrInit;
    m.terrainInit = s_TerrainInit;
    m.locateInit = ycLocateInit;
    m.chatInit = ycChatStartup;
    m.friendsInit = ycFriendsStartup;
    m.leaseInit = s_LeaseInit;

    m.webLibDestroy = s_WebLibDestroy;
    m.stopFetchingUrl = s_StopFetchingUrl;
    // A flight or travel under way ends before the cameras are saved.
    m.stopNavigation = ycStopNavigation;
    m.welcome = ycWelcome;
    m.startAtHome = ycStartAtHome;
    m.prefsInit = ycPrefsInit;
    m.chatDestroy = ycChatDestroy;
    m.friendsDestroy = yfrDestroy;
    m.loginDestroy = s_LoginDestroy;
    m.leaseShutdown = s_LeaseShutdown;
    m.inputDestroy = ycInputDestroy;
    m.eventDestroy = ycEventDestroy;
    m.terrainDestroy = [] {
        ycAvatarReset();
        ycAvatarMenuDestroy();
        ycTerrainDestroy();
    };
    m.userDestroy = s_UserDestroy;
    m.guiDestroy = s_GuiDestroy;
    m.engineCloseContext = ygEngineCloseContext;
    m.engineShutdown = ygEngineShutdown;
    m.fontFreeAll = ygFontFreeAll;
    m.fmDestroy = s_FmDestroy;
    m.versionDestroy = yvDestroy;
    m.commDestroy = ycCommDestroy;
    m.postOfficeDestroy = ypoDestroyPostOffice;
    m.threadDestroy = ytDestroy;

    m.frameUpdate = ycEventFrameUpdate;
    m.frameRender = ycEventFrameRender;
    m.saveUserData = s_SaveUserData;
    m.commQueue = ycCommProcessQueueCallback;
    m.pollKeyboard = ycInputPollKeyboard;
    m.pollMouse = ycInputPollMouse;
    ycSetModules(&m);
    s_InstallCommHooks();
    s_InstallSceneMgrHooks();
    ycChatHooksInstall();
    ycWebLibInstall();
    s_InstallBuildHooks();

    ycGUIShell_t shell = {};
    shell.hrTimerGetCount = ycHRTimerGetCount;
    shell.hrTimerElapsed = ycHRTimerElapsed;
    shell.inputScanToChar = ycScanCodeToAscii;
    shell.clipboardGetText = ycClipboardGetText;
    shell.clipboardTextLength = ycClipboardTextLength;
    shell.clipboardPutText = ycClipboardPutText;
    shell.getMasterVolume = ycGetMasterVolume;
    shell.setMasterVolume = ycSetMasterVolume;
    shell.showAboutBox = ycShowAboutBox;
    shell.friendsWindowToggle = yfrToggleWindow;
    shell.goHome = ycGoHome;
    shell.prefsShow = ycPrefsShow;
    shell.fetchUrl = s_FetchUrl;
    shell.stopFetchingUrl = s_StopFetchingUrl;
    shell.precacheClear = s_PrecacheClear;
    shell.showDocViewer = s_ShowDocViewer;
    shell.getPageViewMode = ycGetPageViewMode;
    shell.setPageViewMode = ycSetPageViewMode;
    shell.hudShowUrlField = ycHUDShowURLField;
    shell.terrainGetPerspective = ycTerrainGetPerspective;
    shell.terrainSetPerspective = ycTerrainSetPerspective;
    shell.userGetHeading = s_UserGetHeading;
    shell.userSetHeading = s_UserSetHeading;
    shell.userGoBack = [] { ycUserGoBack(&ycUserData); };
    shell.userGoForward = [] { ycUserGoForward(&ycUserData); };
    shell.mapViewIsShown = ycMapViewIsShown;
    shell.mapViewShow = ycMapViewShow;
    shell.userTypedUrl = ycGoSiteTypedUrl;
    shell.email = [](const char *address) { ycEmail(address); };
    shell.urlHistoryShow = ycUrlHistoryShow;
    shell.urlHistoryFillTyped = ycUrlHistoryFillTyped;
    shell.buildHasSavedLocations = ycBuildHasSavedLocations;
    shell.buildMenuAction = [](int code) { ycBuildMenuAction(code); };
    shell.leaseMgrStart = [] { ycLeaseMgrStart(); };
    shell.configText = ycConfigText;
    shell.loginState = [] { return (int)ycCommState.loginState; };
    shell.stopNavigation = ycStopNavigation;
    ycGUISetShell(&shell);
}

int ycProgramRun(void)
{
    // The software device rasterizes its screen tiles on one worker per core; the frames are the
    // same pixels whatever the count.
    plDeviceSetThreads(0);
    // Fonts are made at start-up for windows and panels that are not shown yet (the preferences
    // dialog, the statistics panel): their glyphs are drawn when text is first drawn with them.
    ygFontDeferCells(1);
    ycProgramInstall();
    int code = ycMain();
    ycPlatformDestroy();
    return code;
}

// Entries the program leaves empty on purpose, each with its reason; the program wiring test
// fails on any other empty entry and on any entry here that is filled.
const ycProgramGap_t ycProgramGaps[] = {
    {"ycModules_t.interfaceDestroy", "the interface bar's shutdown step has nothing to release"},
    {nullptr, nullptr},
};
