// Main window and display: the main and full-screen windows, the rendering context on them, the
// Z-buffer choice and the main window procedure.
#include <cstring>
#include <string>

#include "client/shell/ycevent.h"
#include "client/shell/ycinput.h"
#include "client/shell/ycwindow.h"
#include "client/shell/ycsplash.h"
#include "client/shell/ycstartup.h"
#include "client/view/ycterrain.h"
#include "client/view/ycuser.h"
#include "client/web/ycweblib.h"
#include "client/shell/ydispatch.h"
#include "client/shell/yckeys.h"
#include "client/shell/ycvolume.h"
#include "gui/ycgui.h"
#include "platform/device/plpresent.h"
#include "platform/kernel/plfile.h"
#include "platform/kernel/plpath.h"
#include "platform/kernel/plprocess.h"
#include "runtime/ylog.h"
#include "world/ycscenemgr.h"
#include "world/ymscene.h"

#define YC_MIN_WIDTH 240
#define YC_MIN_HEIGHT 180
#define YC_INACTIVE_CAP 2
#define YC_FOV 65.0f

int ycMainActive;
int ycLeftHeld;
int ycRightHeld;
char ycFileDialogFolder[260];

typedef struct {
    plWindow_t main;
    plWindow_t full;
    plPresenter_t *mainPresenter;
    plPresenter_t *fullPresenter;
    ygEngineContext context;
    int appInactive;
    int savedCap;
    int savedVolume;
    int diagnostics;
    int destroying;
} ycWindowState_t;

static ycWindowState_t s_w;
// ---- the neighbours: the input devices, the frame events, the terrain view, the page viewer
// binding and the current scene ----

// A button of the view, as the window procedure sees it.
static void s_MouseButton(int right, int down, int x, int y)
{
    if (down)
        ycEventMouseDown(right ? 2 : 1, x, y);
    else
        ycEventMouseUp(right ? 2 : 1, x, y);
}

// A key press settles the buttons' state before the frame events route it.
static void s_KeyPress(uint32_t scanCode, uint32_t mods)
{
    ycInputSettleButtons();
    ycEventKeyDown(scanCode, mods);
}

// The current scene's switches that the diagnostic accelerators flip; -1 without a scene.
static int s_SceneGetSwitch(int which)
{
    ygObject_t *scene = ycSceneMgrCurrentScene();
    if (!scene)
        return -1;
    switch (which) {
    case YC_SCENE_WIREFRAME: return ymSceneGetWireframe(scene);
    case YC_SCENE_DETAIL: return ymSceneGetTerrainDetail(scene);
    case YC_SCENE_SKY: return ymSceneGetSkyVisible(scene);
    case YC_SCENE_CLOUDS: return ymSceneGetCloudsVisible(scene);
    case YC_SCENE_FOG: return ymSceneGetFogEnabled(scene);
    case YC_SCENE_TERRAIN: return ymSceneGetTerrainVisible(scene);
    default: return -1;
    }
}

static void s_SceneSetSwitch(int which, int on)
{
    ygObject_t *scene = ycSceneMgrCurrentScene();
    if (!scene)
        return;
    switch (which) {
    case YC_SCENE_WIREFRAME: ymSceneSetWireframe(scene, on); break;
    case YC_SCENE_DETAIL: ymSceneSetTerrainDetail(scene, on); break;
    case YC_SCENE_SKY: ymSceneSetSkyVisible(scene, on); break;
    case YC_SCENE_CLOUDS: ymSceneSetCloudsVisible(scene, on); break;
    case YC_SCENE_FOG: ymSceneSetFogEnabled(scene, on); break;
    case YC_SCENE_TERRAIN: ymSceneSetTerrainVisible(scene, on); break;
    default: break;
    }
}

void ycPlatformDestroy(void)
{
    // The full-screen window first, while it is still known, so that it ends nothing.
    if (s_w.full)
        plWindowDestroy(s_w.full);
    s_w.full = 0;
    if (plWindowIsWindow(s_w.main)) {
        s_w.destroying = 1;   // taken down after the loop: no quit message
        plWindowDestroy(s_w.main);
    }
    if (s_w.mainPresenter)
        plPresenterDestroy(s_w.mainPresenter);
    if (s_w.fullPresenter)
        plPresenterDestroy(s_w.fullPresenter);
    s_w = ycWindowState_t{};
    ycMainActive = ycLeftHeld = ycRightHeld = 0;
}

void ycPlatformSetMainWindow(plWindow_t window)
{
    s_w.main = window;
}

plWindow_t ycPlatformGetMainWindow(void)
{
    return s_w.main;
}

void ycPlatformSetWaitCursor(int on)
{
    if (s_w.main)
        plWindowSetCursor(s_w.main, on ? PL_CURSOR_WAIT : PL_CURSOR_ARROW);
}

plWindow_t ycPlatformGetFullScreenWindow(void)
{
    return s_w.full;
}

const ygEngineContext *ycPlatformGetContext(void)
{
    return &s_w.context;
}

ygZBufferMode *ycGetDefaultZBufferMode(ygDeviceInfo *device, const ygVideoMode *display)
{
    static const int depths[] = {32, 24, 16, 8};
    for (int depth : depths) {
        if (depth > display->bpp)
            continue;
        ygZBufferMode want = {depth, 0};
        ygZBufferMode *found = device ? ygEngineGetZBufferMode(device, &want) : nullptr;
        if (found) {
            ylLogWrite(YL_DEBUG, "ycGetDefaultZBufferMode: %d bits\n", depth);
            return found;
        }
    }
    ylLogWrite(YL_ERROR, "ycGetDefaultZBufferMode: ?no Z-buffer found...\n");
    return nullptr;
}

int ycPlatformSetupContext(void)
{
    ygEngineContext &c = s_w.context;
    c = ygEngineContext{};
    c.device = ygEngineGetDevice(0);
    plDisplayInfo_t d;
    plDisplayGetInfo(&d);
    ygVideoMode display = {d.width, d.height, d.bpp};
    ygVideoMode *mode = c.device ? ygEngineGetVideoMode(c.device, &display) : nullptr;
    if (mode)
        display = *mode;
    c.width = display.width;
    c.height = display.height;
    c.bpp = display.bpp;
    c.zMode = ycGetDefaultZBufferMode(c.device, &display);

    // The window is hidden until the start places and shows it from the user record. Made at the
    // stored client size, the context's surfaces are made once at the size they keep, not once
    // here and again when the window is sized to the record.
    int width = 640, height = 480;
    ycWindowPlace_t place = {};
    if (ycUserGetWindow(&place) && !(place.flags & (YC_WINDOW_FULLSCREEN | YC_WINDOW_MAXIMIZED)) &&
        place.width > 0 && place.height > 0) {
        width = place.width;
        height = place.height;
    }
    s_w.main = plWindowCreateStyled("Yaro", width, height, ycMainWndProc, PL_WS_OVERLAPPED);
    if (!s_w.main) {
        ylLogWrite(YL_ERROR, "ycPlatformSetupContext: unable to create window...");
        return 1;
    }
    plWindowSetMinSize(s_w.main, YC_MIN_WIDTH, YC_MIN_HEIGHT);
    ycSplashSetOwner(s_w.main);
    s_w.mainPresenter = plPresenterCreateForWindow(s_w.main);
    c.window = s_w.mainPresenter;
    if (!c.window || ygEngineCreateContext(&c) != 0) {
        ylLogWrite(YL_ERROR, "ycInitialize: context create failed");
        return 1;
    }
    ycFileDialogFolder[0] = 0;
    return 0;
}

int ycPlatformRestoreWindow(int x, int y, int width, int height)
{
    return plWindowPlace(s_w.main, x, y, width, height) ? 0 : 1;
}

void ycPlatformShowMainWindow(int mode)
{
    plWindowShow(s_w.main, mode == 4 ? PL_SHOW_MAXIMIZED : mode == 0 ? PL_SHOW_NORMAL : PL_SHOW_HIDDEN);
}

void ycPlatformWindowMode(void)
{
    ycWindowPlace_t place = {};
    int have = ycUserGetWindow(&place);
    if (have && (place.flags & YC_WINDOW_FULLSCREEN)) {
        ycPlatformFullScreen();
    } else if (!have || !(place.flags & YC_WINDOW_MAXIMIZED)) {
        if (have)
            ycPlatformRestoreWindow((int)place.x, (int)place.y, place.width, place.height);
        ycPlatformShowMainWindow(0);
    } else {
        ycPlatformShowMainWindow(4);
    }
}

// Makes the input devices and the rendering context for a window; 0, or 1 when the context
// could not be made.
static int s_Attach(plWindow_t window, plPresenter_t *presenter, int fullScreen)
{
    ycInputCreateFor(window, fullScreen);
    ygEngineContext &c = s_w.context;
    c.window = presenter;
    c.flags = fullScreen ? (uint16_t)(c.flags | YG_ENGINE_FULLSCREEN) : (uint16_t)(c.flags & ~YG_ENGINE_FULLSCREEN);
    return presenter && ygEngineCreateContext(&c) == 0 ? 0 : 1;
}

int ycPlatformFullScreen(void)
{
    if (s_w.full)
        return 0;
    ycEventDestroy();
    ygEngineCloseContext();
    ycInputDestroy();
    s_w.full = plWindowCreateStyled("", 100, 100, ycMainWndProc, PL_WS_POPUP | PL_WS_FULLSCREEN);
    if (s_w.full) {
        plWindowShow(s_w.full, PL_SHOW_NORMAL);
        s_w.fullPresenter = plPresenterCreateForWindow(s_w.full);
        if (s_Attach(s_w.full, s_w.fullPresenter, 1) == 0) {
            ycUserSetFullScreen(1);
            ycUserViewSetSize(s_w.context.width, s_w.context.height);
            ycEventInit();
            return 0;
        }
        ygEngineCloseContext();
        ycInputDestroy();
        plWindow_t w = s_w.full;
        plWindowDestroy(w);   // still known as the full-screen window, so the program goes on
        s_w.full = 0;
        if (s_w.fullPresenter)
            plPresenterDestroy(s_w.fullPresenter);
        s_w.fullPresenter = nullptr;
    }
    // Back to the main window, so the client is never left without a context.
    ylLogWrite(YL_ERROR, "ycPlatformFullScreen: ?unable to go full screen, staying windowed...");
    if (s_Attach(s_w.main, s_w.mainPresenter, 0) != 0)
        ylLogWrite(YL_ERROR, "ycPlatformFullScreen: ?unable to restore the window context...");
    plWindowShow(s_w.main, PL_SHOW_NORMAL);
    int width = 0, height = 0;
    plWindowGetClientSize(s_w.main, &width, &height);
    ycUserViewSetSize(width, height);
    ycEventInit();
    return 1;
}

int ycPlatformWindowed(void)
{
    if (!s_w.full)
        return 0;
    ycEventDestroy();
    plWindowDestroy(s_w.full);   // while still known, so its destruction ends nothing
    s_w.full = 0;
    ygEngineCloseContext();
    if (s_w.fullPresenter)
        plPresenterDestroy(s_w.fullPresenter);
    s_w.fullPresenter = nullptr;
    ycInputDestroy();
    int failed = s_Attach(s_w.main, s_w.mainPresenter, 0);
    if (failed)
        ylLogWrite(YL_ERROR, "ycPlatformWindowed: ?unable to create the window context...");
    ycUserSetFullScreen(0);
    int width = 0, height = 0;
    plWindowGetClientSize(s_w.main, &width, &height);
    ycUserViewSetSize(width, height);
    ycEventInit();
    return failed;
}

void ycPlatformQuit(void)
{
    ycPlatformWindowed();
    plWindowPost(s_w.main, PL_MSG_CLOSE, 0, 0);
}

int ycPlatformIsDrawable(void)
{
    return plWindowIsDrawable(s_w.main);
}

uint32_t ycPlatformPresentCount(void)
{
    uint32_t n = 0;
    if (s_w.mainPresenter)
        n += plPresenterFrameCount(s_w.mainPresenter);
    if (s_w.fullPresenter)
        n += plPresenterFrameCount(s_w.fullPresenter);
    return n;
}

int ycPlatformBringToFront(void)
{
    return plWindowRaise(s_w.main) ? 0 : 1;
}

int ycPlatformGetClientOrigin(float *x, float *y)
{
    int ix, iy;
    if (!plWindowGetClientOrigin(s_w.main, &ix, &iy))
        return 1;
    *x = (float)ix;
    *y = (float)iy;
    return 0;
}

void ycPlatformGetFullScreenWorkArea(int *width, int *height)
{
    plDisplayInfo_t d;
    plDisplayGetInfo(&d);
    *width = d.workWidth;
    *height = d.workHeight;
}

int ycPlatformPrintFile(const char *folder, const char *fileName)
{
    // Only a plain name inside the given folder: the name comes from documents the server lists.
    if (!folder || !fileName || !*fileName || strpbrk(fileName, "/\\") || !strcmp(fileName, ".") ||
        !strcmp(fileName, "..")) {
        ylLogWrite(YL_ERROR, "ycPlatformPrintFile: ?refused file name...");
        return 1;
    }
    std::string stored = std::string(folder) + (*folder ? "\\" : "") + fileName;
    std::string path = plPathResolve(stored.c_str());
    if (plPathKind(path.c_str()) != 1) {
        ylLogWrite(YL_ERROR, "ycPlatformPrintFile: ?no file %s...", stored.c_str());
        return 1;
    }
    const char *args[] = {"--", path.c_str(), nullptr};
    plProcess_t p = plProcessStartCommand("lp", args);
    if (p == PL_PROCESS_NONE) {
        ylLogWrite(YL_ERROR, "ycPlatformPrintFile: ?unable to start lp...");
        return 1;
    }
    plProcessRelease(p);
    return 0;
}

// ---- window procedure ----

static void s_SceneToggle(int which)
{
    int on = s_SceneGetSwitch(which);
    if (on >= 0)
        s_SceneSetSwitch(which, !on);
}

static void s_Command(uint32_t id)
{
    switch (id) {
    case 40036: ycGUICopy(); return;
    case 40037: ycGUICut(); return;
    case 40038: ycGUIPaste(); return;
    case 40039: s_w.diagnostics = 1; return;
    case 40040: s_w.diagnostics = 0; return;
    default: break;
    }
    if (!s_w.diagnostics)
        return;
    switch (id) {
    case 40046: ycTerrainShowConsole(!ycTerrainConsoleIsShown()); break;
    case 40047: ycTerrainSetWalk(!ycTerrainGetWalk()); break;
    case 40048: s_SceneToggle(YC_SCENE_WIREFRAME); break;
    case 40049: ycTerrainCycleStats(); break;
    case 40050: s_SceneToggle(YC_SCENE_DETAIL); break;
    case 40051: s_SceneToggle(YC_SCENE_SKY); break;
    case 40052: s_SceneToggle(YC_SCENE_CLOUDS); break;
    case 40053: ycTerrainSetCollisions(!ycTerrainGetCollisions()); break;
    case 40054: s_SceneToggle(YC_SCENE_FOG); break;
    case 40055: s_SceneToggle(YC_SCENE_TERRAIN); break;
    case 40056: ycTerrainSetLabels(!ycTerrainGetLabels()); break;
    case 40057: ycTerrainSetStatsMark(!ycTerrainGetStatsMark()); break;
    case 40058: ycSetPageViewMode(!ycGetPageViewMode()); break;
    case 40059: ycTerrainSetRoverMode(!ycTerrainGetRoverMode()); break;
    default: break;   // 40041 to 40045 do nothing
    }
}

static void s_EndPress(int right, int *held)
{
    if (*held) {
        *held = 0;
    } else {
        s_MouseButton(right, 1, -1, -1);
    }
    s_MouseButton(right, 0, -1, -1);
}

static void s_Deactivated(void)
{
    ycMainActive = 0;
    ycInputAcquire(0);
    ycInputClearKeys();
    // Ends a press the view saw begin (and closes pop-ups that wait for a release).
    s_EndPress(0, &ycLeftHeld);
    s_EndPress(1, &ycRightHeld);
    if (!s_w.appInactive)
        ycEventRepaint();
}

static void s_AppActive(int active)
{
    if (active && s_w.appInactive) {
        s_w.appInactive = 0;
        ydFrameCap = s_w.savedCap;
        ycSetMasterVolume(s_w.savedVolume);
    } else if (!active && !s_w.appInactive) {
        s_w.appInactive = 1;
        s_w.savedCap = ydFrameCap;
        ydFrameCap = YC_INACTIVE_CAP;
        s_w.savedVolume = ycGetMasterVolume();
        ycSetMasterVolume(0);
    }
}

intptr_t ycMainWndProc(plWindow_t window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case PL_MSG_CREATE:
        return 0;
    case PL_MSG_DESTROY:
        // Taking the full-screen window down must not end the program.
        if (!s_w.full && !s_w.destroying)
            plPostQuit(0);
        return 0;
    case PL_MSG_MOVE:
        if (!s_w.full && window == s_w.main) {
            if (s_w.mainPresenter)
                plPresenterSetClientOrigin(s_w.mainPresenter, PL_POINTX(lParam), PL_POINTY(lParam));
            int x = 0, y = 0;
            plWindowGetOuterOrigin(window, &x, &y);
            ycEventWindowMoved(x, y);
        }
        break;
    case PL_MSG_SIZE:
        if (!s_w.full && window == s_w.main) {
            int flags = wParam == PL_SIZE_MINIMIZED ? 2 : wParam == PL_SIZE_MAXIMIZED ? 4 : 0;
            ycEventWindowSized(PL_POINTX(lParam), PL_POINTY(lParam), flags);
        }
        break;
    case PL_MSG_ACTIVATE:
        if (wParam) {
            ycInputAcquire(1);
            ycMainActive = 1;
            if (wParam == 2)
                ycLeftHeld = 1;   // the activating click is no press of the view
        } else {
            s_Deactivated();
        }
        break;
    case PL_MSG_PAINT:
        ycEventRepresent();
        return 0;
    case PL_MSG_CLOSE:
        if (window == s_w.full) {
            // Leave full screen first, so the context never stays on a destroyed window.
            ycPlatformQuit();
            return 0;
        }
        ycSaveOnClose();
        break;
    case PL_MSG_ACTIVATEAPP:
        s_AppActive(wParam != 0);
        break;
    case PL_MSG_KEYDOWN:
        // Escape closes the About box lying over the view, as it closes a dialog, wherever the
        // keyboard is.
        if ((plKey_t)wParam == PL_KEY_ESCAPE && ycSplashIsAbout()) {
            ycSplashClose();
            return 0;
        }
        // Shift, Ctrl and Alt as the key's own event had them when it went down: they may have
        // been let go by the time it is handled, or pressed before the window had the keyboard.
        if (int scan = ycKeyToScan((plKey_t)wParam, PL_KEYCODE(lParam)); scan >= 0)
            s_KeyPress((uint32_t)scan, PL_KEYMODS(lParam) & (PL_MOD_SHIFT | PL_MOD_CTRL | PL_MOD_ALT));
        break;
    case PL_MSG_COMMAND:
        if (wParam & PL_CMD_ACCELERATOR) {
            s_Command(PL_CMD_ID(wParam));
            return 0;
        }
        break;
    default:
        break;
    }
    return plDefWindowProc(window, message, wParam, lParam);
}
