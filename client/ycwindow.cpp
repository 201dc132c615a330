// Main window and display: the main and full-screen windows, the rendering context on them, the
// Z-buffer choice and the main window procedure.
#include <cstring>
#include <string>

#include "client/ycevent.h"
#include "client/ycinput.h"
#include "client/ycplatform.h"
#include "client/ycsplash.h"
#include "client/ycstartup.h"
#include "client/ycterrain.h"
#include "client/ycuser.h"
#include "client/ycweblib.h"
#include "client/ydispatch.h"
#include "client/yckeys.h"
#include "client/ycvolume.h"
#include "gui/ycgui.h"
#include "platform/device/plpresent.h"
#include "platform/kernel/plfile.h"
#include "platform/kernel/plpath.h"
#include "platform/kernel/plprocess.h"
#include "runtime/ylog.h"
#include "runtime/yhooks.h"
#include "world/ycscenemgr.h"
#include "world/ymscene.h"

// Owns the program's main window and at most one full-screen window, and moves a single rendering
// context between their two presenters. One window procedure serves both windows and turns their
// messages into calls on the input devices, the frame events, the GUI, the terrain view and the
// current scene. Those calls pass through small wrappers that prefer an entry of s_hooks and
// otherwise call the real module. The rest of the state is in s_w; the procedure tells the windows
// apart by it, so the moment at which s_w.full is set or cleared matters as much as the window
// calls themselves. ycPlatformSetupContext has to run before a switch to or from full screen, and
// ycPlatformDestroy comes last.
#define YC_MIN_WIDTH 240
#define YC_MIN_HEIGHT 180
// The value ydFrameCap takes while the application is inactive; s_AppActive puts the saved one
// back.
#define YC_INACTIVE_CAP 2
#define YC_FOV 65.0f

// Set by the activation message and cleared first thing in s_Deactivated.
int ycMainActive;
// Nonzero means a left press is under way, so a deactivation sends only its release. The click
// that activates the window sets it too.
int ycLeftHeld;
int ycRightHeld;
char ycFileDialogFolder[260];

// The windows and presenters are owned here, while context.window only borrows one of the two
// presenters. All fields are zero before set-up and again after ycPlatformDestroy.
typedef struct {
    plWindow_t main;
    plWindow_t full;
    plPresenter_t *mainPresenter;
    plPresenter_t *fullPresenter;
    // One description serves both windows: s_Attach changes its window and its full-screen flag
    // and leaves the device, size and Z-buffer mode from set-up in place.
    ygEngineContext context;
    // While this is 1, savedCap and savedVolume hold the values to restore; at 0 they mean
    // nothing.
    int appInactive;
    int savedCap;
    int savedVolume;
    int diagnostics;
    // Set only by ycPlatformDestroy, to keep the main window's destroy message from posting a
    // quit.
    int destroying;
} ycWindowState_t;

static ycWindowState_t s_w;
static ycWindowHooks_t s_hooks;

YH_TABLE(ycWindowHooks_t, s_hooks,
    userGetWindow, userSetFullScreen, viewSetSize, inputCreate, inputDestroy, inputAcquire, inputClearKeys,
    inputMouseButton, inputKeyToScan, inputKeyUp, getMasterVolume, setMasterVolume, windowMoved, windowSized, repaint,
    represent, keyPress, terrainShowConsole, terrainToggleWalk, terrainCycleStats, terrainToggleCollisions,
    terrainToggleLabels, terrainToggleStatsMark, togglePageViewMode, terrainToggleRover, sceneGetSwitch,
    sceneSetSwitch);

YH_FALLBACKS(ycWindowHooks_t,
    userGetWindow, userSetFullScreen, viewSetSize, inputCreate, inputDestroy, inputAcquire, inputClearKeys,
    inputMouseButton, inputKeyToScan, inputKeyUp, getMasterVolume, setMasterVolume, windowMoved, windowSized, repaint,
    represent, keyPress, terrainShowConsole, terrainToggleWalk, terrainCycleStats, terrainToggleCollisions,
    terrainToggleLabels, terrainToggleStatsMark, togglePageViewMode, terrainToggleRover, sceneGetSwitch,
    sceneSetSwitch);

void ycSetWindowHooks(const ycWindowHooks_t *hooks)
{
    // The table is copied, so the caller may pass a local one. Null empties it, and the wrappers
    // below then call the real modules.
    s_hooks = hooks ? *hooks : ycWindowHooks_t{};
}

// ---- the neighbours: a test's double where one is installed, else the user record, the input
// devices, the frame events, the terrain view, the page viewer binding and the current scene ----

static int s_UserGetWindow(ycWindowPlace_t *place)
{
    return s_hooks.userGetWindow ? s_hooks.userGetWindow(place) : ycUserGetWindow(place);
}

static void s_UserSetFullScreen(int on)
{
    if (s_hooks.userSetFullScreen)
        s_hooks.userSetFullScreen(on);
    else
        ycUserSetFullScreen(on);
}

static void s_InputCreate(plWindow_t window, int exclusive)
{
    if (s_hooks.inputCreate)
        s_hooks.inputCreate(window, exclusive);
    else
        ycInputCreateFor(window, exclusive);
}

static void s_InputDestroy(void)
{
    if (s_hooks.inputDestroy)
        s_hooks.inputDestroy();
    else
        ycInputDestroy();
}

static void s_InputAcquire(int on)
{
    if (s_hooks.inputAcquire)
        s_hooks.inputAcquire(on);
    else
        ycInputAcquire(on);
}

static void s_InputClearKeys(void)
{
    if (s_hooks.inputClearKeys)
        s_hooks.inputClearKeys();
    else
        ycInputClearKeys();
}

// A button of the view, as the window procedure sees it.
static void s_InputMouseButton(int right, int down, int x, int y)
{
    // The frame events number the left button 1 and the right button 2.
    if (s_hooks.inputMouseButton)
        s_hooks.inputMouseButton(right, down, x, y);
    else if (down)
        ycEventMouseDown(right ? 2 : 1, x, y);
    else
        ycEventMouseUp(right ? 2 : 1, x, y);
}

static int s_InputKeyToScan(plKey_t key, unsigned hardwareCode)
{
    return s_hooks.inputKeyToScan ? s_hooks.inputKeyToScan(key, hardwareCode) : ycKeyToScan(key, hardwareCode);
}

static void s_InputKeyUp(unsigned hardwareCode)
{
    if (s_hooks.inputKeyUp)
        s_hooks.inputKeyUp(hardwareCode);
    else
        ycKeyUp(hardwareCode);
}

static int s_GetMasterVolume(void)
{
    return s_hooks.getMasterVolume ? s_hooks.getMasterVolume() : ycGetMasterVolume();
}

static void s_SetMasterVolume(int level)
{
    if (s_hooks.setMasterVolume)
        s_hooks.setMasterVolume(level);
    else
        ycSetMasterVolume(level);
}

static void s_WindowMoved(int x, int y)
{
    if (s_hooks.windowMoved)
        s_hooks.windowMoved(x, y);
    else
        ycEventWindowMoved(x, y);
}

static void s_WindowSized(int width, int height, int flags)
{
    if (s_hooks.windowSized)
        s_hooks.windowSized(width, height, flags);
    else
        ycEventWindowSized(width, height, flags);
}

static void s_Repaint(void)
{
    if (s_hooks.repaint)
        s_hooks.repaint();
    else
        ycEventRepaint();
}

static void s_Represent(void)
{
    if (s_hooks.represent)
        s_hooks.represent();
    else
        ycEventRepresent();
}

// A key press settles the buttons' state before the frame events route it.
static void s_KeyPress(uint32_t scanCode)
{
    // An installed double takes over the whole key path, so the buttons are not settled here
    // either.
    if (s_hooks.keyPress) {
        s_hooks.keyPress(scanCode);
        return;
    }
    // The mouse is polled once a frame, so a button let go since then still counts as held, and
    // the GUI would refuse the key. Settling has to come first.
    ycInputSettleButtons();
    ycEventKeyDown(scanCode);
}

// The diagnostic accelerators' targets, each a toggle of the terrain view or the page view mode.
static void s_ShowConsole(void)
{
    // A double is called without a state and does its own toggling; the real view is asked for its
    // state and given the opposite.
    if (s_hooks.terrainShowConsole)
        s_hooks.terrainShowConsole();
    else
        ycTerrainShowConsole(!ycTerrainConsoleIsShown());
}

static void s_ToggleWalk(void)
{
    if (s_hooks.terrainToggleWalk)
        s_hooks.terrainToggleWalk();
    else
        ycTerrainSetWalk(!ycTerrainGetWalk());
}

static void s_CycleStats(void)
{
    if (s_hooks.terrainCycleStats)
        s_hooks.terrainCycleStats();
    else
        ycTerrainCycleStats();
}

static void s_ToggleCollisions(void)
{
    if (s_hooks.terrainToggleCollisions)
        s_hooks.terrainToggleCollisions();
    else
        ycTerrainSetCollisions(!ycTerrainGetCollisions());
}

static void s_ToggleLabels(void)
{
    if (s_hooks.terrainToggleLabels)
        s_hooks.terrainToggleLabels();
    else
        ycTerrainSetLabels(!ycTerrainGetLabels());
}

static void s_ToggleStatsMark(void)
{
    if (s_hooks.terrainToggleStatsMark)
        s_hooks.terrainToggleStatsMark();
    else
        ycTerrainSetStatsMark(!ycTerrainGetStatsMark());
}

static void s_TogglePageViewMode(void)
{
    if (s_hooks.togglePageViewMode)
        s_hooks.togglePageViewMode();
    else
        ycSetPageViewMode(!ycGetPageViewMode());
}

static void s_ToggleRover(void)
{
    if (s_hooks.terrainToggleRover)
        s_hooks.terrainToggleRover();
    else
        ycTerrainSetRoverMode(!ycTerrainGetRoverMode());
}

// The current scene's switches that the diagnostic accelerators flip; -1 without a scene.
static int s_SceneGetSwitch(int which)
{
    if (s_hooks.sceneGetSwitch)
        return s_hooks.sceneGetSwitch(which);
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
    // An unknown switch answers like a missing scene, and s_SceneToggle then leaves everything
    // alone.
    default: return -1;
    }
}

static void s_SceneSetSwitch(int which, int on)
{
    if (s_hooks.sceneSetSwitch) {
        s_hooks.sceneSetSwitch(which, on);
        return;
    }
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

// Runs after ycMain has returned. It does not close the rendering context itself;
// ygEngineCloseContext is one of the shutdown modules. The windows go before the presenters made
// for them.
void ycPlatformDestroy(void)
{
    // The full-screen window first, while it is still known, so that it ends nothing.
    if (s_w.full)
        plWindowDestroy(s_w.full);
    s_w.full = 0;
    // Nothing clears s_w.main when the window is destroyed, so the handle can be stale by now; the
    // window layer is asked instead of testing for zero.
    if (plWindowIsWindow(s_w.main)) {
        s_w.destroying = 1;   // taken down after the loop: no quit message
        plWindowDestroy(s_w.main);
    }
    if (s_w.mainPresenter)
        plPresenterDestroy(s_w.mainPresenter);
    if (s_w.fullPresenter)
        plPresenterDestroy(s_w.fullPresenter);
    // This also drops the destroying mark and the context's pointer to a presenter that was just
    // freed.
    s_w = ycWindowState_t{};
    ycMainActive = ycLeftHeld = ycRightHeld = 0;
}

void ycPlatformSetMainWindow(plWindow_t window)
{
    // Only the handle changes: the former window is not destroyed, and the presenter and context
    // stay as they were.
    s_w.main = window;
}

plWindow_t ycPlatformGetMainWindow(void)
{
    return s_w.main;
}

void ycPlatformSetWaitCursor(int on)
{
    // Does nothing before the main window exists; the full-screen window's cursor is not touched.
    if (s_w.main)
        plWindowSetCursor(s_w.main, on ? PL_CURSOR_WAIT : PL_CURSOR_ARROW);
}

plWindow_t ycPlatformGetFullScreenWindow(void)
{
    return s_w.full;
}

const ygEngineContext *ycPlatformGetContext(void)
{
    // This points to the live record, not a copy, so its window and flags change under the holder
    // when full screen is switched.
    return &s_w.context;
}

ygZBufferMode *ycGetDefaultZBufferMode(ygDeviceInfo *device, const ygVideoMode *display)
{
    static const int depths[] = {32, 24, 16, 8};
    for (int depth : depths) {
        // A Z-buffer deeper than the display is not considered. On a 16-bit display 32 and 24 are
        // skipped, then 16 is tried and after it 8, and the first one the device has wins.
        if (depth > display->bpp)
            continue;
        ygZBufferMode want = {depth, 0};
        // Without a device every depth comes out as not found, so the function ends with the
        // logged error and null.
        ygZBufferMode *found = device ? ygEngineGetZBufferMode(device, &want) : nullptr;
        if (found) {
            ylLogWrite(YL_DEBUG, "ycGetDefaultZBufferMode: %d bits\n", depth);
            return found;
        }
    }
    ylLogWrite(YL_ERROR, "ycGetDefaultZBufferMode: ?no Z-buffer found...\n");
    return nullptr;
}

// Fills the context from the display, then creates the main window, its presenter and the engine
// context in that order, each needing the one before. On failure it returns 1 and leaves what was
// already made for ycPlatformDestroy.
int ycPlatformSetupContext(void)
{
    ygEngineContext &c = s_w.context;
    c = ygEngineContext{};
    c.device = ygEngineGetDevice(0);
    plDisplayInfo_t d;
    plDisplayGetInfo(&d);
    ygVideoMode display = {d.width, d.height, d.bpp};
    // The engine's own matching mode replaces the display's figures; without a device or a match
    // the display's figures stand.
    ygVideoMode *mode = c.device ? ygEngineGetVideoMode(c.device, &display) : nullptr;
    if (mode)
        display = *mode;
    c.width = display.width;
    c.height = display.height;
    c.bpp = display.bpp;
    c.zMode = ycGetDefaultZBufferMode(c.device, &display);

    // s_w.main is still 0 while this call runs, so a move or size message sent during creation
    // matches no known window and is not recorded.
    s_w.main = plWindowCreateStyled("Yaro", 640, 480, ycMainWndProc, PL_WS_OVERLAPPED);
    if (!s_w.main) {
        ylLogWrite(YL_ERROR, "ycPlatformSetupContext: unable to create window...");
        return 1;
    }
    plWindowSetMinSize(s_w.main, YC_MIN_WIDTH, YC_MIN_HEIGHT);
    ycSplashSetOwner(s_w.main);
    s_w.mainPresenter = plPresenterCreateForWindow(s_w.main);
    c.window = s_w.mainPresenter;
    // A presenter that could not be made is caught here as well, through the null c.window.
    if (!c.window || ygEngineCreateContext(&c) != 0) {
        ylLogWrite(YL_ERROR, "ycInitialize: context create failed");
        return 1;
    }
    ycFileDialogFolder[0] = 0;
    return 0;
}

int ycPlatformRestoreWindow(int x, int y, int width, int height)
{
    // The window layer answers nonzero for success; callers here get 0 for success and 1 for
    // failure.
    return plWindowPlace(s_w.main, x, y, width, height) ? 0 : 1;
}

void ycPlatformShowMainWindow(int mode)
{
    // A mode other than 0 and 4 hides the window.
    plWindowShow(s_w.main, mode == 4 ? PL_SHOW_MAXIMIZED : mode == 0 ? PL_SHOW_NORMAL : PL_SHOW_HIDDEN);
}

void ycPlatformWindowMode(void)
{
    ycWindowPlace_t place = {};
    // Zero means there is no stored place. The window is then shown as it was created, asked for
    // at 640 by 480, without being moved.
    int have = s_UserGetWindow(&place);
    // Full screen wins over the maximized flag. The result can be ignored because a failed switch
    // shows the main window itself.
    if (have && (place.flags & YC_WINDOW_FULLSCREEN)) {
        ycPlatformFullScreen();
    } else if (!have || !(place.flags & YC_WINDOW_MAXIMIZED)) {
        // The place is set before the window is shown, so it does not first appear somewhere else.
        // A maximized window skips this step.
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
    s_InputCreate(window, fullScreen);
    ygEngineContext &c = s_w.context;
    c.window = presenter;
    // Only the full-screen bit is set or cleared; the other flags survive the switch.
    c.flags = fullScreen ? (uint16_t)(c.flags | YG_ENGINE_FULLSCREEN) : (uint16_t)(c.flags & ~YG_ENGINE_FULLSCREEN);
    // A null presenter fails without a call to the engine. The input devices exist by then, so a
    // caller that gives up must destroy them.
    return presenter && ygEngineCreateContext(&c) == 0 ? 0 : 1;
}

static void s_ViewSize(int width, int height)
{
    if (s_hooks.viewSetSize)
        s_hooks.viewSetSize(width, height);
    else
        ycUserViewSetSize(width, height);
}

// Returns 0 when full screen is on, or already was, and 1 when the client stayed windowed.
// Everything tied to the main window is released first, and both outcomes end with a view size and
// running frame events.
int ycPlatformFullScreen(void)
{
    if (s_w.full)
        return 0;
    ycEventDestroy();
    ygEngineCloseContext();
    s_InputDestroy();
    s_w.full = plWindowCreateStyled("", 100, 100, ycMainWndProc, PL_WS_POPUP | PL_WS_FULLSCREEN);
    // From here on a nonzero s_w.full makes the window procedure ignore the main window's moves
    // and sizes, so the switch does not overwrite the windowed place.
    if (s_w.full) {
        plWindowShow(s_w.full, PL_SHOW_NORMAL);
        s_w.fullPresenter = plPresenterCreateForWindow(s_w.full);
        if (s_Attach(s_w.full, s_w.fullPresenter, 1) == 0) {
            s_UserSetFullScreen(1);
            // The size comes from the context, which got the display's mode at set-up; the
            // windowed paths ask the window for its client area instead.
            s_ViewSize(s_w.context.width, s_w.context.height);
            ycEventInit();
            return 0;
        }
        // Undoes the half-made switch: context and devices first, then the window, and its
        // presenter last.
        ygEngineCloseContext();
        s_InputDestroy();
        plWindow_t w = s_w.full;
        plWindowDestroy(w);   // still known as the full-screen window, so the program goes on
        s_w.full = 0;
        if (s_w.fullPresenter)
            plPresenterDestroy(s_w.fullPresenter);
        s_w.fullPresenter = nullptr;
    }
    // Back to the main window, so the client is never left without a context.
    ylLogWrite(YL_ERROR, "ycPlatformFullScreen: ?unable to go full screen, staying windowed...");
    // This also points the context back to the main presenter, the full-screen one having been
    // freed. A failure is only logged, and the frame events are restarted regardless.
    if (s_Attach(s_w.main, s_w.mainPresenter, 0) != 0)
        ylLogWrite(YL_ERROR, "ycPlatformFullScreen: ?unable to restore the window context...");
    // Start-up can arrive here from ycPlatformWindowMode with the main window never shown.
    plWindowShow(s_w.main, PL_SHOW_NORMAL);
    int width = 0, height = 0;
    plWindowGetClientSize(s_w.main, &width, &height);
    s_ViewSize(width, height);
    ycEventInit();
    return 1;
}

int ycPlatformWindowed(void)
{
    if (!s_w.full)
        return 0;
    ycEventDestroy();
    plWindowDestroy(s_w.full);   // while still known, so its destruction ends nothing
    // Cleared only once the window is gone; after this the main window's moves and sizes count
    // again, and its destruction ends the program.
    s_w.full = 0;
    // The context still refers to the full-screen presenter, so it is closed before that presenter
    // is freed.
    ygEngineCloseContext();
    if (s_w.fullPresenter)
        plPresenterDestroy(s_w.fullPresenter);
    s_w.fullPresenter = nullptr;
    s_InputDestroy();
    // A failure is remembered for the return value, but the user record, the view size and the
    // frame events still go back to the windowed state.
    int failed = s_Attach(s_w.main, s_w.mainPresenter, 0);
    if (failed)
        ylLogWrite(YL_ERROR, "ycPlatformWindowed: ?unable to create the window context...");
    s_UserSetFullScreen(0);
    int width = 0, height = 0;
    plWindowGetClientSize(s_w.main, &width, &height);
    s_ViewSize(width, height);
    ycEventInit();
    return failed;
}

void ycPlatformQuit(void)
{
    // Does nothing when already windowed. Otherwise it clears s_w.full, without which the main
    // window's destroy message would not post the quit.
    ycPlatformWindowed();
    // Posting the message, rather than destroying the window, sends the main window through its
    // own close handling, where ycSaveOnClose is called.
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
    // The sum can fall when full screen ends, since that presenter's count goes with it.
    return n;
}

int ycPlatformBringToFront(void)
{
    return plWindowRaise(s_w.main) ? 0 : 1;
}

int ycPlatformGetClientOrigin(float *x, float *y)
{
    int ix, iy;
    // On failure the caller's x and y are left as they were.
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
    // The name is joined in the stored form with a backslash and then resolved to a real path:
    // folder "docs" and name "a.txt" give "docs\a.txt", while an empty folder gives just "a.txt".
    std::string stored = std::string(folder) + (*folder ? "\\" : "") + fileName;
    std::string path = plPathResolve(stored.c_str());
    if (plPathKind(path.c_str()) != 1) {
        ylLogWrite(YL_ERROR, "ycPlatformPrintFile: ?no file %s...", stored.c_str());
        return 1;
    }
    // The "--" ends the options of lp, so a path that starts with a dash is still read as a file.
    const char *args[] = {"--", path.c_str(), nullptr};
    plProcess_t p = plProcessStartCommand("lp", args);
    if (p == PL_PROCESS_NONE) {
        ylLogWrite(YL_ERROR, "ycPlatformPrintFile: ?unable to start lp...");
        return 1;
    }
    // The process is let go without waiting, so 0 means that lp was started, not that the page was
    // printed.
    plProcessRelease(p);
    return 0;
}

// ---- window procedure ----

static void s_SceneToggle(int which)
{
    int on = s_SceneGetSwitch(which);
    // A negative answer means there is no scene or no such switch, and nothing is set.
    if (on >= 0)
        s_SceneSetSwitch(which, !on);
}

static void s_Command(uint32_t id)
{
    // The clipboard commands and the two that turn diagnostics on and off work at any time, so
    // they are handled before the diagnostics test.
    switch (id) {
    case 40036: ycGUICopy(); return;
    case 40037: ycGUICut(); return;
    case 40038: ycGUIPaste(); return;
    case 40039: s_w.diagnostics = 1; return;
    case 40040: s_w.diagnostics = 0; return;
    default: break;
    }
    // The commands below have no effect until 40039 has been received, and again none after 40040.
    if (!s_w.diagnostics)
        return;
    switch (id) {
    case 40046: s_ShowConsole(); break;
    case 40047: s_ToggleWalk(); break;
    case 40048: s_SceneToggle(YC_SCENE_WIREFRAME); break;
    case 40049: s_CycleStats(); break;
    case 40050: s_SceneToggle(YC_SCENE_DETAIL); break;
    case 40051: s_SceneToggle(YC_SCENE_SKY); break;
    case 40052: s_SceneToggle(YC_SCENE_CLOUDS); break;
    case 40053: s_ToggleCollisions(); break;
    case 40054: s_SceneToggle(YC_SCENE_FOG); break;
    case 40055: s_SceneToggle(YC_SCENE_TERRAIN); break;
    case 40056: s_ToggleLabels(); break;
    case 40057: s_ToggleStatsMark(); break;
    case 40058: s_TogglePageViewMode(); break;
    case 40059: s_ToggleRover(); break;
    default: break;   // 40041 to 40045 do nothing
    }
}

static void s_EndPress(int right, int *held)
{
    // A press already known needs only its release. Otherwise a press is made up first, so that a
    // pop-up waiting for a release gets a full pair. Both are placed at -1, -1, outside the view.
    // With the left button held and the right one not, a deactivation sends left up, right down,
    // right up.
    if (*held) {
        *held = 0;
    } else {
        s_InputMouseButton(right, 1, -1, -1);
    }
    s_InputMouseButton(right, 0, -1, -1);
}

static void s_Deactivated(void)
{
    ycMainActive = 0;
    s_InputAcquire(0);
    s_InputClearKeys();
    // Ends a press the view saw begin (and closes pop-ups that wait for a release).
    s_EndPress(0, &ycLeftHeld);
    s_EndPress(1, &ycRightHeld);
    // Skipped once s_AppActive has marked the whole application inactive.
    if (!s_w.appInactive)
        s_Repaint();
}

// Lowers the frame cap and silences the sound while the application is in the background. With a
// cap of 30 and a volume of 200, leaving sets 2 and 0, and returning brings back 30 and 200.
static void s_AppActive(int active)
{
    // Each branch runs only on a real change. A second inactive message would otherwise save the
    // lowered cap and the zero volume, and the return would restore those.
    if (active && s_w.appInactive) {
        s_w.appInactive = 0;
        ydFrameCap = s_w.savedCap;
        s_SetMasterVolume(s_w.savedVolume);
    } else if (!active && !s_w.appInactive) {
        s_w.appInactive = 1;
        s_w.savedCap = ydFrameCap;
        ydFrameCap = YC_INACTIVE_CAP;
        s_w.savedVolume = s_GetMasterVolume();
        s_SetMasterVolume(0);
    }
}

intptr_t ycMainWndProc(plWindow_t window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // A return ends the message here; a break hands it on to plDefWindowProc, so moves, sizes,
    // activation and ordinary keys still get their default handling.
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
            // The message carries the client area's origin, which the presenter needs; the frame
            // events are given the outer frame's origin, asked for separately.
            if (s_w.mainPresenter)
                plPresenterSetClientOrigin(s_w.mainPresenter, PL_POINTX(lParam), PL_POINTY(lParam));
            int x = 0, y = 0;
            plWindowGetOuterOrigin(window, &x, &y);
            s_WindowMoved(x, y);
        }
        break;
    case PL_MSG_SIZE:
        if (!s_w.full && window == s_w.main) {
            int flags = wParam == PL_SIZE_MINIMIZED ? 2 : wParam == PL_SIZE_MAXIMIZED ? 4 : 0;
            s_WindowSized(PL_POINTX(lParam), PL_POINTY(lParam), flags);
        }
        break;
    case PL_MSG_ACTIVATE:
        if (wParam) {
            s_InputAcquire(1);
            ycMainActive = 1;
            if (wParam == 2)
                ycLeftHeld = 1;   // the activating click is no press of the view
        } else {
            s_Deactivated();
        }
        break;
    case PL_MSG_PAINT:
        s_Represent();
        return 0;
    case PL_MSG_CLOSE:
        if (window == s_w.full) {
            // Leave full screen first, so the context never stays on a destroyed window.
            ycPlatformQuit();
            return 0;
        }
        // The save comes before the default handling of the close message. A quit from full screen
        // arrives here as well, through the message ycPlatformQuit posts.
        ycSaveOnClose();
        break;
    case PL_MSG_ACTIVATEAPP:
        s_AppActive(wParam != 0);
        break;
    case PL_MSG_KEYUP:
        s_InputKeyUp(PL_KEYCODE(lParam));
        break;
    case PL_MSG_KEYDOWN:
        // Escape closes the About box lying over the view, as it closes a dialog, wherever the
        // keyboard is.
        if ((plKey_t)wParam == PL_KEY_ESCAPE && ycSplashIsAbout()) {
            // The key is used up here, so the view never sees this Escape.
            ycSplashClose();
            return 0;
        }
        // A negative code is a key the client does not take; it gets only the default handling.
        if (int scan = s_InputKeyToScan((plKey_t)wParam, PL_KEYCODE(lParam)); scan >= 0)
            s_KeyPress((uint32_t)scan);
        break;
    case PL_MSG_COMMAND:
        // An accelerator is finished here even when s_Command ignores its number; other commands
        // go to the default handling.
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
