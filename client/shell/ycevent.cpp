// Frame update, render and input routing.
#include "client/shell/ycevent.h"

#include <string>

#include "client/shell/ycinput.h"
#include "client/shell/ycstartup.h"
#include "client/view/ycterrain.h"
#include "client/view/ycuser.h"
#include "client/shell/ydispatch.h"
#include "client/shell/ychrtimer.h"
#include "client/shell/ycfiledlg.h"
#include "engine/y3dcontext.h"
#include "engine/y3dengine.h"
#include "engine/y3dframe.h"
#include "gui/ycedittext.h"
#include "gui/ycgui.h"
#include "platform/image/plimage.h"
#include "runtime/ylog.h"
#include "world/ycscenemgr.h"
#include "world/ygmaterial.h"
#include "world/ymscene.h"

// Who holds a mouse button since its press.
enum { S_FREE = 0, S_IGNORED = 1, S_GUI = 2, S_TERRAIN = 3 };

typedef struct {
    int firstFrame;
    int64_t previousCount;
    int drawn;
    int drawnWidth, drawnHeight;
    int button[3];   // by button number 1 left, 2 right
    int pointerOutside;
    int quiet;                   // the last frame drawn equalled the one before it
    int redrawing;               // drawing a frame whose dry run differed
    int64_t firstDrawn;          // counter value of the first frame drawn
    uint32_t drawnFrames, unchangedFrames;
    int64_t reportCount;         // counter value of the last frame report
    uint32_t reportDrawn, reportUnchanged, reportPresents;
    int pointerX, pointerY;      // the last pointer position routed
} ycEventState_t;

// Seconds between the debug lines that count drawn and unchanged frames.
#define YC_FRAME_REPORT_SECONDS 10.0
// The view coming to rest is logged in the first seconds after the first frame (start-up).
#define YC_SETTLE_LOG_SECONDS 60.0

static ycEventState_t s_e = {1, 0, 0, 0, 0, {0, 0, 0}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1};

#define S_SCAN_A 30

// A chord typed into the focused text field is the field's: a command, never a move of the view.
static int s_GUIFieldChord(uint32_t scanCode, uint32_t chord)
{
    ycGUIWidget_t *w = ycGUIGetFocus(GUI_FOCUS_KEY);
    if (!w || (w->kind != GUI_KIND_EDIT && w->kind != GUI_KIND_MULTIEDIT))
        return 0;
    if (scanCode == S_SCAN_A && chord == PL_MOD_CTRL) {
        // Setting a field's text selects all of it with the caret at the end; the text is copied
        // first, as the field empties its buffer before it fills it.
        const char *text = ycEditTextGetText(w);
        std::string all = text ? text : "";
        ycEditTextSetText(w, all.c_str());
    }
    return 1;
}

void ycEventReset(void)
{
    s_e = ycEventState_t{};
    s_e.firstFrame = 1;
    s_e.pointerX = s_e.pointerY = -1;
}

static int s_Minimized(void)
{
    return (ycUserWindow()->flags & YC_WINDOW_MINIMIZED) != 0;
}

int ycEventFrameUpdate(void)
{
    if (!ycUpdateTick || s_Minimized())
        return 0;
    int64_t now = ycHRTimerGetCount();
    double elapsed = 0.0;
    if (s_e.firstFrame) {
        s_e.firstFrame = 0;
    } else {
        elapsed = ycHRTimerElapsed(s_e.previousCount, now);
        if (elapsed > 1.0)
            elapsed = 1.0;
        if (elapsed < 0.0)
            elapsed = 0.0;
    }
    s_e.previousCount = now;
    ygAnimateMaterials((float)elapsed);
    ycWindowPlace_t *w = ycUserWindow();
    if (w->flags & YC_WINDOW_FILEDIALOG) {
        // The world and the GUI stand still until the dialog's answer was handed over.
        if (!ycPollFileDialog())
            return 0;
        w->flags &= ~YC_WINDOW_FILEDIALOG;
    }
    ycTerrainUpdate(elapsed);
    ycGUITick(elapsed);
    return 0;
}

static void s_FrameDrawn(void)
{
    s_e.drawn = 1;
    ycWindowPlace_t *w = ycUserWindow();
    s_e.drawnWidth = w->width;
    s_e.drawnHeight = w->height;
}

static int s_Clear(void)
{
    return ymSceneGetSkyVisible(ycSceneMgrCurrentScene()) ? 0 : 1;
}

// The 3D view and the GUI over it, in one frame of the engine; 1 when there is no camera yet.
static int s_Draw(ygCamera *view)
{
    if (ygCameraBeginFrame(view, s_Clear()) != 0)
        return 1;
    ycTerrainRender();
    ycGUIRender();
    ygCameraEndFrame(view);
    return 0;
}

static void s_FrameReport(void)
{
    int64_t now = ycHRTimerGetCount();
    uint32_t presents = ycPlatformPresentCount();
    if (s_e.reportCount) {
        double seconds = ycHRTimerElapsed(s_e.reportCount, now);
        if (seconds < YC_FRAME_REPORT_SECONDS)
            return;
        ylLogWrite(YL_DEBUG, "ycEventFrameRender: %u frames drawn, %u unchanged not drawn, %u presents in %.1f s",
                   s_e.drawnFrames - s_e.reportDrawn, s_e.unchangedFrames - s_e.reportUnchanged,
                   presents - s_e.reportPresents, seconds);
    }
    s_e.reportCount = now;
    s_e.reportDrawn = s_e.drawnFrames;
    s_e.reportUnchanged = s_e.unchangedFrames;
    s_e.reportPresents = presents;
}

int ycEventFrameRender(void)
{
    if (!ydFrameDue || !ycRenderTick || s_Minimized() || !ycPlatformIsDrawable())
        return 0;
    ygCamera *view = ycUserViewCamera();
    if (s_e.quiet) {
        // Made dry first: nothing is drawn when it equals what the window shows.
        Y3D_DryFrameBegin();
        int failed = s_Draw(view);
        int same = Y3D_DryFrameEnd();
        if (failed)
            return 0;
        if (same) {
            s_e.unchangedFrames++;
            ygCameraUpdate(ycUserPositionCamera());
            s_FrameDrawn();
            s_FrameReport();
            return 0;
        }
        s_e.quiet = 0;
        s_e.redrawing = 1;
    }
    int failed = s_Draw(view);
    s_e.redrawing = 0;
    if (failed)
        return 0;   // no camera to draw with yet
    int64_t now = ycHRTimerGetCount();
    if (!s_e.drawnFrames++) {
        s_e.firstDrawn = now;
        // The start view's site logos are read once their tract's content comes; the image
        // library starts meanwhile, beside the frames, rather than at the first logo.
        plImagePrepare();
    }
    s_e.quiet = Y3D_FrameRepeated() ? 1 : 0;
    double sinceFirst = ycHRTimerElapsed(s_e.firstDrawn, now);
    if (s_e.quiet && sinceFirst < YC_SETTLE_LOG_SECONDS)
        ylLogWrite(YL_DEBUG, "ycEventFrameRender: the view settled after %u frames, %.2f s after the first",
                   s_e.drawnFrames, sinceFirst);
    ygCameraUpdate(ycUserPositionCamera());
    s_FrameDrawn();
    s_FrameReport();
    return 0;
}

int ycEventFrameRedrawing(void)
{
    return s_e.redrawing;
}

void ycEventFrameCounts(uint32_t *drawn, uint32_t *unchanged)
{
    if (drawn)
        *drawn = s_e.drawnFrames;
    if (unchanged)
        *unchanged = s_e.unchangedFrames;
}

void ycEventRepaint(void)
{
    if (!ycRenderTick || s_Minimized() || !(ydDispatcherGetState() & 2) || !ycPlatformIsDrawable())
        return;
    ygCamera *view = ycUserViewCamera();
    if (ygCameraBeginFrame(view, s_Clear()) != 0)
        return;
    ycSceneMgrDraw();
    ycGUIRender();
    ygCameraEndFrame(view);
    s_FrameDrawn();
}

int ycEventRepresent(void)
{
    if (!ycRenderTick || !s_e.drawn || s_Minimized() || !ycPlatformIsDrawable())
        return 1;
    ycWindowPlace_t *w = ycUserWindow();
    if (w->width == s_e.drawnWidth && w->height == s_e.drawnHeight)
        return ygCameraRepaint(ycUserViewCamera());
    // The back buffer still holds a frame of the old size: wait for the next one.
    s_e.drawnWidth = s_e.drawnHeight = -1;
    return 1;
}

int ycEventWindowMoved(int x, int y)
{
    if (ygEngineMoveContext() != 0)
        return 1;
    ycWindowPlace_t *w = ycUserWindow();
    w->x = (float)x;
    w->y = (float)y;
    return 0;
}

// The open windowed context draws into surfaces of this size.
static bool s_ContextHasSize(int width, int height)
{
    const Y3DCONTEXT &c = Y3D_Context;
    return ygEngine.context && c.device && c.windowed && !c.recreatePending && c.width == width && c.height == height;
}

int ycEventWindowSized(int width, int height, int flags)
{
    ycWindowPlace_t *w = ycUserWindow();
    if (flags == 2) {
        w->flags |= YC_WINDOW_MINIMIZED;
        return 0;
    }
    int update = ycUpdateTick, render = ycRenderTick;
    ycUpdateTick = ycRenderTick = 0;
    // A size the context's surfaces already have (the window made at its stored size, then shown)
    // needs no new surfaces.
    if (!s_ContextHasSize(width, height) && ygEngineResizeContext(width, height) != 0) {
        ycUpdateTick = update;
        ycRenderTick = render;
        return 1;
    }
    w->flags &= ~YC_WINDOW_MINIMIZED;
    if (flags & 4)
        w->flags |= YC_WINDOW_MAXIMIZED;
    else
        w->flags &= ~YC_WINDOW_MAXIMIZED;
    w->width = width;
    w->height = height;
    ylLogWrite(YL_DEBUG, "ycEventWindowSized: %d x %d", width, height);
    ycGUIResize(width, height);
    ycTerrainResize(width, height);
    ycUpdateTick = update;
    ycRenderTick = render;
    return 0;
}

// Input is likely to change the view: the next frame is drawn straight away, not made dry first
// (which would make that step take two passes over the scene and the GUI).
static void s_Input(void)
{
    s_e.quiet = 0;
}

static int s_Valid(int button)
{
    return button == 1 || button == 2;
}

int ycEventMouseDown(int button, int x, int y)
{
    s_Input();
    if (!s_Valid(button) || s_e.button[button] != S_FREE)
        return 0;
    if (s_e.button[3 - button] != S_FREE) {
        s_e.button[button] = S_IGNORED;
    } else if (ycGUIMouseDown((uint32_t)button, x, y)) {
        s_e.button[button] = S_GUI;
    } else {
        ycTerrainMouseDown(button, x, y);
        s_e.button[button] = S_TERRAIN;
    }
    return 0;
}

int ycEventMouseUp(int button, int x, int y)
{
    s_Input();
    if (!s_Valid(button))
        return 0;
    if (s_e.button[button] == S_GUI) {
        ycGUIMouseUp((uint32_t)button, x, y);
    } else if (s_e.button[button] == S_TERRAIN) {
        // Let go over a widget: the view's drag ends without its click.
        if (!ycGUIPointOverGUI(x, y))
            ycTerrainMouseUp(button, x, y);
        else
            ycTerrainMouseCancel(button);
    }
    s_e.button[button] = S_FREE;
    return 0;
}

static void s_TerrainMove(int x, int y)
{
    if (!(x == -1 && y == -1) && ycGUIPointOverGUI(x, y))
        x = y = -1;
    ycTerrainMouseMove(x, y);
}

int ycEventMouseMove(int x, int y)
{
    // The mouse poll reports the pointer at every step: only a move is input.
    if (x != s_e.pointerX || y != s_e.pointerY)
        s_Input();
    s_e.pointerX = x;
    s_e.pointerY = y;
    int outside = x == -1 && y == -1;
    if (outside && s_e.pointerOutside)
        return 0;
    s_e.pointerOutside = outside;
    const int *b = s_e.button;
    if (b[1] == S_IGNORED || b[2] == S_IGNORED)
        return 0;
    if (b[1] == S_GUI || b[2] == S_GUI) {
        ycGUIMouseMove(x, y);
    } else if (b[1] == S_TERRAIN || b[2] == S_TERRAIN) {
        s_TerrainMove(x, y);
    } else {
        ycGUIMouseMove(x, y);
        s_TerrainMove(x, y);
    }
    return 0;
}

int ycEventKeyDown(uint32_t scanCode, uint32_t mods)
{
    s_Input();
    if (ycGUIKey(scanCode, mods))
        return 0;
    uint32_t chord = mods & (PL_MOD_CTRL | PL_MOD_ALT);
    if (chord && s_GUIFieldChord(scanCode, chord))
        return 0;
    ycTerrainKeyDown(scanCode);
    return 0;
}

int ycEventCut(void)
{
    s_Input();
    ycGUICut();
    return 0;
}

int ycEventCopy(void)
{
    s_Input();
    ycGUICopy();
    return 0;
}

int ycEventPaste(void)
{
    s_Input();
    ycGUIPaste();
    return 0;
}
