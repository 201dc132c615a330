// Terrain view: keys, motion controllers, the per-frame update, the stats panel and the mouse
// buttons. The view camera and rover pitch are in ycviewcam.cpp, mouse steering in ycmousenav.cpp.
#include "client/view/ycterrain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "building/leasing/ylmgr.h"
#include "building/leasing/ylwtract.h"
#include "client/view/ycareanames.h"
#include "client/shell/ycconsolecmd.h"
#include "client/shell/ycevent.h"
#include "client/web/ychome.h"
#include "client/hud/ychud.h"
#include "client/hud/ycinterface.h"
#include "client/view/ycmousenav.h"
#include "client/view/ycmove.h"
#include "client/view/ycpick.h"
#include "client/view/ycuser.h"
#include "client/web/ycweblib.h"
#include "client/web/ycwebsites.h"
#include "client/shell/ydispatch.h"
#include "client/shell/ychrtimer.h"
#include "community/avatars/ycavatar.h"
#include "community/avatars/ycavselect.h"
#include "community/places/yfllandmarks.h"
#include "engine/y3dfont.h"
#include "engine/y3dframe.h"
#include "gui/ycconsole.h"
#include "gui/ycgraphic.h"
#include "gui/ycgui.h"
#include "gui/ycguiplace.h"
#include "gui/ycstatictext.h"
#include "platform/kernel/plclock.h"
#include "platform/input/plinput.h"
#include "runtime/ylog.h"
#include "world/ymactorsolid.h"
#include "world/ymlocid.h"
#include "world/ymscene.h"

// s_Step caps a controller at this factor times its top value: forward reaches 1.987 * 75, about
// 149 units a second, or 1.987 * 5, about 9.9, with a slow key down.
#define YC_SPEED_TOP_FACTOR 1.9873537541613515
// Slot 0 belongs to no key; the loops over the slots start at 1.
#define YC_HELD_SLOTS 15
#define YC_WORLD_MARGIN 16384.0f
// Position, heading, pitch, field of view and the eye's position: what a rest line tells.
#define YC_POSE_VALUES 9

// The level is a signed exponent, not a speed: s_Step adds ramp per second while a key is held,
// takes decay per second off after it, and derives speed as base * e^|level| with the level's
// sign.
typedef struct {
    float level, speed;
    uint32_t positiveSlot, negativeSlot;
    float ramp, decay, base, slowTop, normalTop;
} ycMotionController_t;

// The rows must stay in the order of the YC_CTL_ indices, and the slot numbers must match
// s_slotKeys. Forward, as an example, is capped at level ln(1.987 * 75 / 2) = 4.31, so it takes
// about 2.2 seconds at ramp 2 to reach full speed and 0.7 seconds at decay 6 to stop.
static const ycMotionController_t s_controllerStart[7] = {
    {0, 0, 9, 10, 2, 12, 2, 5, 60},   // pitch
    {0, 0, 11, 12, 2, 12, 1, 2, 10},  // zoom
    {0, 0, 13, 14, 2, 6, 2, 3, 15},   // distance
    {0, 0, 1, 2, 2, 6, 2, 5, 75},     // forward
    {0, 0, 5, 6, 2, 6, 2, 5, 75},     // climb
    {0, 0, 7, 8, 2, 6, 2, 5, 75},     // slide
    {0, 0, 3, 4, 2, 6, 2, 5, 75},     // turn
};

// Scan codes of each held-key slot; GRAVE only sets slot 1 at its press.
static const uint8_t s_slotKeys[YC_HELD_SLOTS][5] = {
    {},
    {18, 23, 72, 200},
    {32, 37, 80, 208},
    {31, 36, 75, 203},
    {33, 38, 77, 205},
    {46, 51, 81, 201},
    {79, 209},
    {17, 22, 71},
    {19, 24, 73},
    {199, 78},
    {207, 74},
    {210},
    {211},
    {181},
    {55},
};

// One place in world units; four of them make the metre that the stats and the area lookup use.
typedef struct {
    float x, y, z;
} ycPoint_t;

// The whole state of the view sits in this one block, so s_Defaults can restore it in one go. A
// new field starts at zero unless s_Defaults sets it.
static struct {
    int held[YC_HELD_SLOTS];
    ycMotionController_t ctl[7];
    int gravity, walk, collisions, rover, labels, statsMark, autoForward;
    // The gesture waiting to be played; YM_PLAY_IDLE means none waits.
    int pendingGesture;
    int stationary;
    float fall;
    // Seconds gathered over the passes since the last one with ydFrameDue set, without the current
    // pass's dt; users of it add dt themselves.
    double sinceFrame;
    // lastFramePos is the place at the last due frame, for the speed figure; idleRef is the place
    // s_Idle dealt with last.
    ycPoint_t lastFramePos, idleRef;
    double idleStart, idleSeconds;
    int idleSet;
    int firstUpdate;
    uint32_t frames;
    int64_t measureStart;
    float fps;
    int firstRender;
    uint32_t lastTris;
    Y3DFONT *statsFont;
    ycGUIWidget_t *statsPanel, *statsTextWidget, *console;
    // 0 no stats, 1 world units ("w"), 2 a quarter of them ("m").
    int unitStep;
    float speedMph;
    char statsText[512];
    // Indexed by the button numbers 1 and 2 directly, so element 0 stays unused here and in
    // buttonPress.
    int buttonHeld[3];
    int64_t buttonPress[3];
    float zoom;
    int started;
    // Parts of the x and y steps that a float position could not hold, and below them the place
    // for which they count.
    double carry[2];
    float carryAt[2];
    float lastPose[YC_POSE_VALUES];
    double restSeconds;
    // 1 while the user has moved and the rest line for the new place is still to be written.
    int posing;
} s_tv;

// The memset comes first, so each value that is not zero has to be set after it. It clears the
// widget and font pointers as well, which ycTerrainInit sets again.
static void s_Defaults(void)
{
    std::memset(&s_tv, 0, sizeof s_tv);
    std::memcpy(s_tv.ctl, s_controllerStart, sizeof s_tv.ctl);
    s_tv.gravity = s_tv.walk = s_tv.collisions = s_tv.rover = s_tv.labels = 1;
    s_tv.pendingGesture = YM_PLAY_IDLE;
    // The first speed figure divides by this plus dt, so it starts as a plausible frame time
    // instead of zero.
    s_tv.sinceFrame = 0.05;
    s_tv.firstUpdate = 1;
    s_tv.firstRender = 1;
    s_tv.zoom = 65;
    s_tv.posing = 1;
}

// The view holds its start values from the program's start (ycTerrainReset gives them back): a
// zeroed view would have no speeds, no gravity and no floor.
[[maybe_unused]] static const int s_defaultsSet = (s_Defaults(), 1);

static ygCamera *s_PositionCamera(void)
{
    return ycUserData.positionCamera;
}

static ygCamera *s_ViewCamera(void)
{
    return ycUserData.viewCamera;
}

// The cameras are handed over as functions, not pointers, so the scene manager gets whatever
// ycUserData holds at the moment of the call.
void ycTerrainUseSceneMgr(ycSceneMgrHooks_t *sm)
{
    sm->positionCamera = s_PositionCamera;
    sm->viewCamera = s_ViewCamera;
    sm->terrainStopMotion = ycTerrainStopMotion;
    sm->terrainGetPerspective = ycTerrainGetPerspective;
    sm->mouseNavResetDrag = ycMouseNavResetDrag;
    sm->mouseNavResetSteer = ycMouseNavResetSteer;
}

// The perspective is not part of s_tv and needs its own reset.
void ycTerrainReset(void)
{
    s_Defaults();
    ycTerrainResetPerspective();
}

// ---- services ----

int64_t ycTerrainCount(void)
{
    return ycHRTimerGetCount();
}

double ycTerrainSeconds(int64_t earlier, int64_t later)
{
    return ycHRTimerElapsed(earlier, later);
}

// When the button's last press or release happened (ms), 0 unknown.
static uint32_t s_ButtonTick(int button, int down)
{
    // Buttons count from 1 here and from 0 in the input layer.
    return plInputButtonEventTick(button - 1, down);
}

// Returns 0 on success and 1 on failure; on failure x and y are left as they were.
int ycTerrainMousePointer(int *x, int *y)
{
    ycMouseState_t m = {};
    int failed = ycInputGetMouseState(&m);
    if (failed)
        return 1;
    *x = m.x;
    *y = m.y;
    return 0;
}

static ygObject_t *s_Scene(void)
{
    return ycSceneMgrCurrentScene();
}

float ycTerrainHeight(float x, float y, float startZ, int terrainOnly)
{
    return ymSceneGetHeight(s_Scene(), x, y, startZ, terrainOnly);
}

void ycTerrainSetOverlay(const Y3DTLVERTEX *triangle)
{
    ymSceneSetOverlayPoly(triangle);
}

float ycTerrainScale(void)
{
    return ycSceneMgrGetAvatarScale();
}

// Set to 1 early in an update pass and cleared by a drag, a turn, a walk or a slide; climbing does
// not clear it.
int ycTerrainStationary(void)
{
    return s_tv.stationary;
}

int ycTerrainNavigating(void)
{
    return (ycIsNavigating()) != 0;
}

static int s_InCloudWarp(void)
{
    return (ycSceneMgrGetCloudWarpState()) != 0;
}

static int s_LeaseActive(void)
{
    return ycLeaseMgrRunning();
}

// The Leasing Manager runs and has asked for the land around the user.
static int s_LeaseLandInfo(void)
{
    return s_LeaseActive() && (ylwRequestsSent());
}

// The rest of the neighbours: the scene manager, the avatars, the landmarks, the movements, going
// home, the page viewer binding, the interface bar and the HUD's area line; a test's double for
// precaching, picking and the console commands where one is installed.
static int s_SceneMgrInit(void)
{
    return ycSceneMgrInit();
}

static void s_SceneMgrDestroy(void)
{
    ycWebSitesSceneMgrDestroy();
}

static void s_SceneMgrWarp(float x, float y)
{
    ycSceneMgrWarp(x, y);
}

static void s_SceneMgrUpdate(float seconds)
{
    ycSceneMgrUpdate(seconds);
}

static void s_AvatarPlay(int playMode)
{
    ycSceneMgrSetAvatarPlayMode(playMode);
}

static void s_AvatarInit(void)
{
    ycAvatarInit();
}

static void s_AvatarAction(void)
{
    ycAvatarAction();
}

static void s_LandmarkInit(void)
{
    yflCreateLandmarkPopup();
}

static int s_NavPending(void)
{
    return ycNavPending();
}

static void s_NavProcess(void)
{
    ycProcessNavRequest();
}

static void s_NavContinue(float seconds)
{
    ycContinueNavigation(seconds);
}

static void s_NavSetUserSteering(int on)
{
    ycSetUserSteering(on);
}

static void s_HomeArrival(void)
{
    ycHomeArrived();
}

static void s_StopPageFetch(void)
{
    ycStopFetchingUrl();
}

static void s_StopNavigation(void)
{
    ycStopNavigation();
}

static void s_PrecacheNearby(void)
{
    ycPrecacheNearbySites();
}

static void s_Click(int button, int x, int y)
{
    ycPickClick(button, x, y);
}

static void s_Hover(int x, int y)
{
    ycPickTerrainHover(x, y);
}

static void s_UpdateLabels(void)
{
    ycUpdateSiteLabels();
}

static void s_EnableNavControls(int on)
{
    ycInterfaceEnableNavigation(on);
}

static void s_HudArea(float x, float y)
{
    ycHUDSetAreaName(ycGetAreaName(x, y));
}

// Fills three rows of three: the first two from the engine's view matrix, whose rows are four
// floats apart, the third from the forward vector. Without a camera or engine all nine are 0, so a
// step computed from them goes nowhere.
void ycCameraRotation(const ygCamera *camera, float r[9])
{
    const Y3DCAMERA *e = camera ? camera->engine : nullptr;
    if (!e) {
        std::memset(r, 0, 9 * sizeof(float));
        return;
    }
    for (int i = 0; i < 3; i++) {
        r[i] = e->view[i];
        r[3 + i] = e->view[4 + i];
        r[6 + i] = e->forward[i];
    }
}

// ---- start and shutdown ----

int ycTerrainInit(void)
{
    // Only the held keys are cleared, so switches set before the start keep their values.
    std::memset(s_tv.held, 0, sizeof s_tv.held);
    s_tv.statsFont = ygFontCreate("Courier", 8, 0);
    if (!s_tv.statsFont)
        ylLogWrite(YL_ERROR, "ycTerrainInit: cannot create stats font...\n");
    // Without a font the height counts as 0 and the panel is still made, 20 high.
    int fontHeight = s_tv.statsFont ? ygFontGetHeight(s_tv.statsFont) : 0;
    s_tv.statsPanel = ycGraphicColorCreate(ycGUIGetLayerRoot(7), "stats", 200, 12 * fontHeight + 20, 0, 0, 0, 96, "");
    if (!s_tv.statsPanel) {
        ylLogWrite(YL_ERROR, "ycTerrainInit: cannot create stats background...\n");
    } else {
        ycGUIPlaceAlign(s_tv.statsPanel, nullptr, 2, 2);
        ycGUIPlaceOffset(s_tv.statsPanel, -2, -3, 0);
        ycGUIPlaceUpdate(s_tv.statsPanel);
        ycGUIWidgetShow(s_tv.statsPanel, 0);
        s_tv.statsTextWidget = ycGraphicGetText(s_tv.statsPanel);
        if (!s_tv.statsTextWidget) {
            ylLogWrite(YL_ERROR, "ycTerrainInit: cannot find stats text...\n");
        } else {
            ycStaticTextSetColor(s_tv.statsTextWidget, 255, 255, 0, 255);
            if (s_tv.statsFont)
                ycStaticTextSetFont(s_tv.statsTextWidget, s_tv.statsFont);
            ycStaticTextSetAlignX(s_tv.statsTextWidget, GUI_ALIGN_LEFT);
        }
    }
    s_tv.console = ycConsoleCreate(nullptr, "console", 400, 10, 255,
                                   ycConsoleCommandCB);
    if (!s_tv.console) {
        ylLogWrite(YL_ERROR, "ycTerrainInit: cannot create command console...\n");
    } else {
        // At the 3D view's left, below the interface bar and the HUD that hangs from it: the
        // bar's buttons take their clicks and the HUD's lines stay in sight while the console is
        // open.
        int viewX = 0, viewY = 0;
        ycInterfaceGetViewRect(&viewX, &viewY, nullptr, nullptr);
        int top = viewY + 40;
        if (const ycGUIWidget_t *hud = ycHUDPanel())
            top = std::max(top, hud->y + hud->height + 8);
        ycGUIPlaceOffset(s_tv.console, viewX + 40, top, 0);
        ycGUIPlaceUpdate(s_tv.console);
        ycGUIWidgetShow(s_tv.console, 0);
    }
    // This is the one failure reported to the caller; a missing font, panel or console is only
    // logged, and the later code checks those pointers. As started is still 0 here,
    // ycTerrainDestroy then leaves the scene manager alone.
    if (s_SceneMgrInit())
        return 1;
    // The value does not change; the setter is run for its effects now that the scene manager is
    // up.
    ycTerrainSetPerspective(ycTerrainGetPerspective());
    if (ycUserData.viewCamera)
        ygCameraSetFogColor(ycUserData.viewCamera, 207, 207, 253);
    if (ygObject_t *scene = s_Scene()) {
        ymSceneSetSkyColors(scene, 40, 60, 128, 190, 190, 250);
        ymSceneSetCloudsVisible(scene, 0);
    }
    // The scene is brought to the user's place before the avatar and the landmark popup are set
    // up.
    if (ycUserData.positionCamera)
        s_SceneMgrWarp(ycUserData.positionCamera->x, ycUserData.positionCamera->y);
    s_tv.started = 1;
    s_AvatarInit();
    s_LandmarkInit();
    s_tv.sinceFrame = 0.05;
    return 0;
}

// Clearing started makes a second call harmless to the scene manager. The widget pointers are
// dropped, and the functions that use them test for null.
void ycTerrainDestroy(void)
{
    if (s_tv.started)
        s_SceneMgrDestroy();
    s_tv.started = 0;
    s_tv.statsPanel = s_tv.statsTextWidget = s_tv.console = nullptr;
}

// ---- switches ----

int ycTerrainGetGravity(void) { return s_tv.gravity; }
void ycTerrainSetGravity(int on) { s_tv.gravity = on; }
int ycTerrainGetWalk(void) { return s_tv.walk; }
void ycTerrainSetWalk(int on) { s_tv.walk = on; }
int ycTerrainGetCollisions(void) { return s_tv.collisions; }
void ycTerrainSetCollisions(int on) { s_tv.collisions = on; }
int ycTerrainGetStatsMark(void) { return s_tv.statsMark; }
void ycTerrainSetStatsMark(int on) { s_tv.statsMark = on; }
int ycTerrainGetRoverMode(void) { return s_tv.rover; }
int ycTerrainGetLabels(void) { return s_tv.labels; }
// The site labels go with the web-site list, which is built anew.
void ycTerrainSetLabels(int on)
{
    // The list is rebuilt on every call, also when the value stays the same.
    s_tv.labels = on ? 1 : 0;
    ycClearWebsitesInScene();
    ycUpdateWebsitesInScene();
}
void ycTerrainSetRoverMode(int on) { s_tv.rover = on; }
int ycTerrainAutoForward(void) { return s_tv.autoForward; }
float ycTerrainFallSpeed(void) { return s_tv.fall; }
float ycTerrainZoom(void) { return s_tv.zoom; }
float ycTerrainGetFrameRate(void) { return s_tv.fps; }
const char *ycTerrainStatsText(void) { return s_tv.statsText; }

// Gives a copy of level and speed. The index is used unchecked, so it must be one of the seven
// YC_CTL_ values.
ycTerrainControl_t ycTerrainGetControl(int which)
{
    ycTerrainControl_t c = {s_tv.ctl[which].level, s_tv.ctl[which].speed};
    return c;
}

int ycTerrainConsoleIsShown(void)
{
    return s_tv.console && s_tv.console->visible;
}

void ycTerrainShowConsole(int on)
{
    if (!s_tv.console)
        return;
    ycGUIWidgetShow(s_tv.console, on);
    ylLogWrite(YL_DEBUG, "ycTerrainShowConsole: %d", on ? 1 : 0);
}

// Goes 0, 1, 2 and back to 0. At 0 the panel is hidden and the text emptied, so ycTerrainStatsText
// does not give old figures.
void ycTerrainCycleStats(void)
{
    s_tv.unitStep = (s_tv.unitStep + 1) % 3;
    if (s_tv.statsPanel)
        ycGUIWidgetShow(s_tv.statsPanel, s_tv.unitStep != 0);
    if (!s_tv.unitStep)
        s_tv.statsText[0] = 0;
}

// Zeroes the levels only: a speed keeps its old value until the next s_Step derives it anew. The
// held slots stay, so a key that is still down starts its ramp again from zero. Pitch, zoom and
// distance are not touched.
void ycTerrainStopMotion(void)
{
    s_tv.ctl[YC_CTL_FORWARD].level = 0;
    s_tv.ctl[YC_CTL_CLIMB].level = 0;
    s_tv.ctl[YC_CTL_SLIDE].level = 0;
    s_tv.ctl[YC_CTL_TURN].level = 0;
    s_tv.autoForward = 0;
}

// Keeps a point one margin inside the bounds: with x from 0 to 1048576 it may lie from 16384 to
// 1032192. The lower limit is tested last and therefore wins in a world narrower than two margins.
void ycTerrainClampToWorld(float *x, float *y)
{
    // Without a scene nothing is written and nothing is clamped.
    float b[6] = {-1e38f, -1e38f, 0, 1e38f, 1e38f, 0};
    ymSceneGetBounds(b, s_Scene());
    float minX = b[0], minY = b[1], maxX = b[3], maxY = b[4];
    if (*x > maxX - YC_WORLD_MARGIN)
        *x = maxX - YC_WORLD_MARGIN;
    if (*x < minX + YC_WORLD_MARGIN)
        *x = minX + YC_WORLD_MARGIN;
    if (*y > maxY - YC_WORLD_MARGIN)
        *y = maxY - YC_WORLD_MARGIN;
    if (*y < minY + YC_WORLD_MARGIN)
        *y = minY + YC_WORLD_MARGIN;
}

// ---- keys ----

static void s_RefreshHeld(void)
{
    for (int slot = 1; slot < YC_HELD_SLOTS; slot++) {
        if (!s_tv.held[slot])
            continue;
        // Auto-forward keeps the forward slot held with no key down.
        int down = slot == 1 && s_tv.autoForward;
        for (int i = 0; i < 5 && s_slotKeys[slot][i] && !down; i++)
            down = ycInputKeyDown(s_slotKeys[slot][i]);
        s_tv.held[slot] = down;
    }
}

// Returns 1 for a key the view uses and 0 for any other. Most keys only leave a mark in s_tv,
// which the next update pass acts on.
int ycTerrainKeyDown(uint32_t code)
{
    switch (code) {
    case 1: case 57: case 76:
        s_StopPageFetch();
        s_StopNavigation();
        return 1;
    case 41:
        // When the press switches auto-forward off, this slot is released by s_RefreshHeld in the
        // next pass, unless a forward key is down.
        s_tv.held[1] = 1;
        s_tv.autoForward = !s_tv.autoForward;
        return 1;
    case 30:
        ycTerrainSetPerspective(!ycTerrainGetPerspective());
        return 1;
    case 34:
        // Gravity cannot be switched while the Leasing Manager runs, yet the key still counts as
        // used.
        if (!s_LeaseActive())
            s_tv.gravity = !s_tv.gravity;
        return 1;
    case 28: case 156:
        return 1;
    default:
        break;
    }
    if (code >= 2 && code <= 11) {
        // Codes 2 to 11 give play modes 12 to 21. The gesture is only noted here; s_Anim takes it
        // in the next walking pass, and a second press before that replaces it.
        s_tv.pendingGesture = 12 + (int)(code - 2);
        return 1;
    }
    // No code stands in two slots, so the first match is the only one. The zero that ends a slot's
    // list stops the search, so code 0 never matches.
    for (int slot = 1; slot < YC_HELD_SLOTS; slot++)
        for (int i = 0; i < 5 && s_slotKeys[slot][i]; i++)
            if (s_slotKeys[slot][i] == code) {
                s_tv.held[slot] = 1;
                return 1;
            }
    return 0;
}

// One controller step: the distance (or angle) for dt; the speed is kept in the controller.
static float s_Step(ycMotionController_t *c, float dt)
{
    int up = s_tv.held[c->positiveSlot], down = s_tv.held[c->negativeSlot];
    // A level of the other sign is dropped to 0 first, so reversing takes effect at once. With
    // both keys or neither held, the level decays towards 0 and fmax or fmin keeps it from
    // crossing over.
    if (up && !down) {
        if (c->level < 0)
            c->level = 0;
        c->level += dt * c->ramp;
    } else if (down && !up) {
        if (c->level > 0)
            c->level = 0;
        c->level -= dt * c->ramp;
    } else if (c->level > 0) {
        c->level = std::fmax(0.0f, c->level - dt * c->decay);
    } else if (c->level < 0) {
        c->level = std::fmin(0.0f, c->level + dt * c->decay);
    }
    float top = (ycInputKeyDown(42) || ycInputKeyDown(54)) ? c->slowTop : c->normalTop;
    // The level at which base * e^level equals the factor times top. It must not be negative, so a
    // controller's base has to stay below the factor times both of its tops.
    float m = (float)std::log(YC_SPEED_TOP_FACTOR * top / c->base);
    // Pressing a slow key at full speed cuts the level at once instead of letting it decay:
    // forward drops from 4.31 to 1.60, from 149 to 9.9 units a second.
    c->level = std::fmin(m, std::fmax(-m, c->level));
    // Speed is either 0 or at least base in size, since e^|level| is never below 1; without this
    // case a controller at rest would creep along at base speed.
    if (std::fabs(c->level) < 1e-5f)
        c->speed = 0;
    else
        c->speed = (c->level < 0 ? -1.0f : 1.0f) * c->base * std::exp(std::fabs(c->level));
    return dt * c->speed;
}

// ---- per-frame update ----

static int s_HeldLonger(int button, int64_t now)
{
    return s_tv.buttonHeld[button] && ycTerrainSeconds(s_tv.buttonPress[button], now) > 0.5;
}

// Sets viewInput when something moved and otherwise leaves it alone, so a 1 from steering or
// dragging survives. The controller is stepped before the warp test, so its speed follows the keys
// during a warp too.
static void s_PitchStep(ygCamera *pos, ygCamera *view, float dt, int *viewInput)
{
    float d = s_Step(&s_tv.ctl[YC_CTL_PITCH], dt);
    if (std::fabs(d) < 1e-5f || s_InCloudWarp())
        return;
    // In perspective the keys move the eye up and down at half rate and leave the pitch alone.
    if (ycTerrainGetPerspective() && view)
        view->z -= d * 0.5f;
    else
        pos->pitch = std::fmin(90.0f, std::fmax(-90.0f, pos->pitch + d));
    s_tv.stationary = 1;
    *viewInput = 1;
}

static void s_ZoomStep(ygCamera *view, float dt)
{
    float d = s_Step(&s_tv.ctl[YC_CTL_ZOOM], dt);
    if (std::fabs(d) < 1e-5f)
        return;
    // The change is a share of the present angle, so zooming feels even: 50 degrees with d 0.2
    // becomes 49. The limits are 10 and 65.
    s_tv.zoom = std::fmin(65.0f, std::fmax(10.0f, s_tv.zoom - s_tv.zoom * d * 0.1f));
    if (view) {
        // Stands in for an unset width, which would divide by zero below.
        float w = view->viewportWidth > 0 ? view->viewportWidth : 1;
        ygCameraSetLens(view, s_tv.zoom, s_tv.zoom * view->viewportHeight / w, view->nearDist, view->farDist);
    }
    s_tv.stationary = 1;
}

static void s_TurnStep(ygCamera *pos, float dt)
{
    float d = s_Step(&s_tv.ctl[YC_CTL_TURN], dt);
    if (std::fabs(d) >= 1e-5f) {
        // fmod keeps the sign: 350 + 20 gives 10, and 5 - 15 gives -10, which becomes 350.
        float h = std::fmod(pos->heading + d, 360.0f);
        if (h < 0)
            h += 360.0f;
        // Adding 360 to a tiny negative angle can round to exactly 360 in a float; the heading has
        // to stay below it.
        if (h >= 360.0f)
            h = 0;
        pos->heading = h;
    }
    // Runs without a turn as well, since s_PitchStep only changes the pitch field. It must
    // therefore come after that step.
    ygCameraSetOrientation(pos, pos->heading, pos->pitch, pos->roll);
}

static void s_FormatStats(float dt, const ygCamera *pos)
{
    // The console's "stats" shows the panel without stepping the units: it then reads in world units.
    int shownByConsole = s_tv.statsPanel && s_tv.statsPanel->visible;
    if (!s_tv.unitStep && !shownByConsole)
        return;
    // Speed is worked out on due frames only, before the tail of the update moves lastFramePos on.
    // 40 units in 0.1 seconds are 10 m or 32.8 feet, so 328 feet a second, about 224 miles an
    // hour.
    if (ydFrameDue) {
        float dx = pos->x - s_tv.lastFramePos.x, dy = pos->y - s_tv.lastFramePos.y, dz = pos->z - s_tv.lastFramePos.z;
        float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
        s_tv.speedMph = (float)(dist * 0.25 * 3.28 / (s_tv.sinceFrame + dt) * 0.681818);
    }
    float divisor = s_tv.unitStep == 2 ? 4.0f : 1.0f;
    const char *suffix = s_tv.unitStep == 2 ? "m" : "w";
    float lx = pos->x / 4, ly = pos->y / 4;
    // Negative places count as 0, because a negative float has no defined value as an unsigned
    // integer.
    ymLocationId_t id = ymLocationIdFromXY(lx > 0 ? (uint32_t)lx : 0, ly > 0 ? (uint32_t)ly : 0);
    // The id's digits: plat bits, then region, sector and tract of y and of x.
    uint32_t ux = 0, uy = 0;
    ymLocationIdToXY(id, &ux, &uy);
    uint32_t plat = (uy / YM_LOC_PLAT) * 2 + ux / YM_LOC_PLAT;
    uint32_t ry = uy % YM_LOC_PLAT / YM_LOC_REGION, rx = ux % YM_LOC_PLAT / YM_LOC_REGION;
    uint32_t sy = uy % YM_LOC_REGION / YM_LOC_SECTOR, sx = ux % YM_LOC_REGION / YM_LOC_SECTOR;
    uint32_t ty = uy % YM_LOC_SECTOR / YM_LOC_TRACT, tx = ux % YM_LOC_SECTOR / YM_LOC_TRACT;
    std::snprintf(s_tv.statsText, sizeof s_tv.statsText,
                  "x =       %7.2f%s\ny =       %7.2f%s\nz =       %7.5f%s\nprst =    %u%u%u%u%u%u%u\n"
                  "heading = %f\npitch =   %f\nroll =    %f\nFPS =     %0.2f\n3-D MPH   %0.2f  %s\n"
                  "tris rendered = %d\ntotal =   %d\ntex lds = %d\ntex swc = %d",
                  pos->x / divisor, suffix, pos->y / divisor, suffix, pos->z / divisor, suffix, plat, ry, rx, sy, sx,
                  ty, tx, pos->heading, pos->pitch, pos->roll, s_tv.fps, s_tv.speedMph, s_tv.statsMark ? "A" : "",
                  (int)s_tv.lastTris, (int)Y3D_FrameStats.trisSubmitted, (int)Y3D_FrameStats.textureLoads,
                  (int)Y3D_FrameStats.textureSwitches);
    if (s_tv.statsTextWidget)
        ycStaticTextSetText(s_tv.statsTextWidget, s_tv.statsText);
}

// Once the user has been idle for five seconds at a new place, saves it in the history and
// precaches what is near. ycTerrainUpdate works out idleSeconds from the idleStart kept here.
// Walking straight ahead is not viewInput and does not restart the clock.
static void s_Idle(const ygCamera *pos, double now, int viewInput)
{
    if (viewInput) {
        s_tv.idleSet = 0;
        s_tv.idleStart = s_tv.idleSeconds = 0;
        return;
    }
    if (!s_tv.idleSet) {
        s_tv.idleSet = 1;
        s_tv.idleStart = now;
    }
    if (s_tv.idleSeconds < 5)
        return;
    // With land information in use the work below is due every five seconds even if the user has
    // not moved, and precaching is left out.
    int lease = s_LeaseLandInfo();
    int moved = std::fabs(pos->x - s_tv.idleRef.x) >= 1e-5f || std::fabs(pos->y - s_tv.idleRef.y) >= 1e-5f ||
                std::fabs(pos->z - s_tv.idleRef.z) >= 1e-5f;
    if (!moved && !lease)
        return;
    s_tv.idleRef = {pos->x, pos->y, pos->z};
    // Nothing is saved while the user stands on an older history entry, or when the entry at the
    // cursor is this place already.
    if (ycUserHistoryAtNewest() && !ycUserHistoryCursorAt(pos->x, pos->y))
        ycUserSavePosition(&ycUserData, (uint32_t)plClockWallSeconds());
    s_tv.idleSet = 0;
    s_tv.idleStart = s_tv.idleSeconds = 0;
    if (!lease)
        s_PrecacheNearby();
}

// Later tests win: a slide beats walking, walking beats turning, and each beats a gesture. It
// reads the speeds of this pass, so it must run after the s_Step calls, and before the rover
// pitch, which needs the final stationary flag.
static int s_Anim(int anim)
{
    // The gesture is used up here even if a movement below overrides it.
    if (s_tv.pendingGesture != YM_PLAY_IDLE) {
        anim = s_tv.pendingGesture;
        s_tv.pendingGesture = YM_PLAY_IDLE;
    }
    float fwd = s_tv.ctl[YC_CTL_FORWARD].speed, slide = s_tv.ctl[YC_CTL_SLIDE].speed;
    if (std::fabs(s_tv.ctl[YC_CTL_TURN].speed) >= 1e-5f) {
        anim = YM_PLAY_TURN;
        s_tv.stationary = 0;
    }
    if (fwd > 0) {
        anim = YM_PLAY_WALK;
        s_tv.stationary = 0;
    }
    // Faster than the slow walk's cap of about 9.9 units a second counts as running.
    if (fwd > YC_SPEED_TOP_FACTOR * s_controllerStart[YC_CTL_FORWARD].slowTop + 1e-5)
        anim = YM_PLAY_RUN;
    if (fwd < 0) {
        anim = YM_PLAY_BACKWARDS;
        s_tv.stationary = 0;
    }
    if (slide > 0) {
        anim = YM_PLAY_SLIDEL;
        s_tv.stationary = 0;
    }
    if (slide < 0) {
        anim = YM_PLAY_SLIDER;
        s_tv.stationary = 0;
    }
    return anim;
}

// Collision move of the candidate and the walk floor (steps 12 and 13 after gravity and clamp).
static void s_Collide(const ygCamera *pos, float *c, float f, float s, float k)
{
    if (s_tv.collisions) {
        float dx = c[0] - pos->x, dy = c[1] - pos->y, dz = c[2] - pos->z;
        int facing = 1;
        if (f != 0 || s != 0) {
            double a = std::atan2(dy, dx) * 180.0 / M_PI;
            if (a < 0)
                a += 360;
            if (a < pos->heading - pos->fovH / 2 || a > pos->heading + pos->fovH / 2)
                facing = 0;
        }
        // The width never falls below 7, while the height follows the scale: at 0.5 they are 7 and
        // 3.
        int width = (int)std::fmax(7 * k, 7.0f), height = (int)(7 * k);
        float out[3] = {c[0], c[1], c[2]};
        int hit = ymSceneCollideMove(s_Scene(), pos->x, pos->y, pos->z, dx, dy, dz, &out[0], &out[1], &out[2], width,
                                     height, facing);
        if (hit) {
            // A hit ends the fall and drops the carried rest, so pushing against a wall does not
            // store up a step for later.
            s_tv.fall = 0;
            s_tv.carry[0] = s_tv.carry[1] = 0;
            // With no sideways motion, as in a plain fall, the user stays exactly at the old
            // place, so landing cannot push them aside.
            if (std::fabs(c[0] - pos->x) < 1e-5f && std::fabs(c[1] - pos->y) < 1e-5f) {
                c[0] = pos->x;
                c[1] = pos->y;
                c[2] = pos->z;
            } else {
                std::memcpy(c, out, sizeof out);
            }
        }
    }
    if (s_tv.walk) {
        // Asks from far above and for the terrain only, so a user who has sunk below the ground is
        // found and lifted. It comes after the collision move, so the floor has the last word.
        float floor = ycTerrainHeight(c[0], c[1], 1e38f, 1);
        if (c[2] < floor) {
            c[2] = floor;
            s_tv.fall = 0;
        }
    }
}

// One debug line each time the user comes to rest, the first time after the start included: where
// they stand, which way they look and the ground under them, so that a log tells every move's outcome.
static void s_LogRest(const ygCamera *pos, const ygCamera *view, float k, float dt)
{
    float pose[YC_POSE_VALUES] = {pos->x, pos->y, pos->z, pos->heading, pos->pitch, s_tv.zoom, 0, 0, 0};
    if (view) {
        pose[6] = view->x;
        pose[7] = view->y;
        pose[8] = view->z;
    }
    // Rest is a quarter second within a thousandth of where it began: a slow start (a fall, a
    // ramp) changes too little in one short pass to tell from standing still.
    int moved = 0;
    // Compares with where the rest began, not with the last pass, so a slow drift adds up until it
    // counts as a move.
    for (int i = 0; i < YC_POSE_VALUES; i++)
        moved |= std::fabs(pose[i] - s_tv.lastPose[i]) >= 1e-3f;
    if (moved) {
        std::memcpy(s_tv.lastPose, pose, sizeof pose);
        s_tv.posing = 1;
        s_tv.restSeconds = 0;
        return;
    }
    s_tv.restSeconds += dt;
    if (!s_tv.posing || s_tv.restSeconds < 0.25)
        return;
    s_tv.posing = 0;
    float ground = ycTerrainHeight(pos->x, pos->y, pos->z + 2 * k, 0);
    ylLogWrite(YL_DEBUG,
               "ycTerrainUpdate: at rest x %.3f y %.3f z %.3f heading %.3f pitch %.3f ground %.3f fov %.2f eye %.3f "
               "%.3f %.3f fps %.1f\n",
               pos->x, pos->y, pos->z, pos->heading, pos->pitch, ground, s_tv.zoom, pose[6], pose[7], pose[8], s_tv.fps);
}

// One pass: the keys, then either a running navigation or the user's own movement, then a tail
// shared by both. The new position is built in a candidate and reaches the position camera only
// after gravity, world limits and collisions.
void ycTerrainUpdate(double seconds)
{
    if (!(ydDispatcherGetState() & YD_STATE_UPDATE))
        return;
    ygCamera *pos = ycUserData.positionCamera, *view = ycUserData.viewCamera;
    if (!pos)
        return;
    float dt = (float)seconds;
    float k = ycTerrainScale();
    int anim = YM_PLAY_IDLE;
    // Comes before the early return below, so keys let go during a pending request are noticed.
    s_RefreshHeld();
    // A pending request takes the whole pass; the tail is skipped.
    if (s_NavPending()) {
        s_NavProcess();
        return;
    }
    int64_t count = ycTerrainCount();
    double now = ycTerrainSeconds(0, count);
    if (s_tv.firstUpdate) {
        s_tv.firstUpdate = 0;
        s_tv.idleRef = s_tv.lastFramePos = {pos->x, pos->y, pos->z};
        s_tv.idleSet = 0;
        s_tv.idleStart = s_tv.idleSeconds = 0;
    } else {
        // Zero until s_Idle has started its clock.
        s_tv.idleSeconds = s_tv.idleSet ? now - s_tv.idleStart : 0;
    }
    s_tv.stationary = 1;
    int viewInput = 0;
    if (ycTerrainNavigating()) {
        // The user's own walking and falling are held at zero for the whole trip.
        ycTerrainStopMotion();
        s_tv.fall = 0;
        // The trip advances on due frames only, by all the time gathered since the last one.
        if (ydFrameDue)
            s_NavContinue((float)(s_tv.sinceFrame + dt));
        if (s_HeldLonger(2, count)) {
            ycMouseNavSteer();
            s_NavSetUserSteering(1);
        }
        int pitchInput = 0;
        s_PitchStep(pos, view, dt, &pitchInput);
        if (pitchInput)
            s_NavSetUserSteering(1);
        s_ZoomStep(view, dt);
        s_TurnStep(pos, dt);
        // True when the trip ended within this pass, so the arrival is handled once.
        if (!ycTerrainNavigating()) {
            ycTerrainStopMotion();
            s_HomeArrival();
        }
        // A trip keeps the idle clock from running, so places on the way are not saved.
        viewInput = 1;
    } else {
        float c[3] = {pos->x, pos->y, pos->z};
        s_EnableNavControls(1);
        if (s_HeldLonger(2, count)) {
            anim = ycMouseNavSteer();
            s_tv.stationary = 1;
            viewInput = 1;
        }
        // Comes after steering, so with both buttons held the drag's animation is the one that
        // counts.
        if (s_HeldLonger(1, count)) {
            anim = ycMouseNavDrag(&c[0], &c[1]);
            s_tv.stationary = 0;
            viewInput = 1;
        }
        // Pitch, zoom and turn come before the rotation is read, so the step below follows this
        // pass's heading.
        s_PitchStep(pos, view, dt, &viewInput);
        s_ZoomStep(view, dt);
        s_TurnStep(pos, dt);
        float f = s_Step(&s_tv.ctl[YC_CTL_FORWARD], dt);
        float s = s_Step(&s_tv.ctl[YC_CTL_SLIDE], dt);
        float cl = s_Step(&s_tv.ctl[YC_CTL_CLIMB], dt);
        // A climb starts from no fall speed; otherwise the speed gathered so far would pull
        // against it.
        if (cl > 1e-5f)
            s_tv.fall = 0;
        float r[9];
        ycCameraRotation(pos, r);
        if (!s_InCloudWarp()) {
            // Near x, y = 2^20 a float keeps steps of 1/8 unit, more than a slow walk covers in a
            // pass: what a pass could not place is carried to the next one while the user walks.
            // A carry belongs to the place where this view left the user: any other move drops it.
            if (pos->x != s_tv.carryAt[0] || pos->y != s_tv.carryAt[1])
                s_tv.carry[0] = s_tv.carry[1] = 0;
            // Forward is (r[6], r[7]) and a positive slide goes to its left, (-r[7], r[6]).
            double want[2] = {s_tv.carry[0] + k * (f * r[6] - s * r[7]), s_tv.carry[1] + k * (s * r[6] + f * r[7])};
            // At 1048576 a step of 0.05 rounds away and is carried; the next pass wants 0.10,
            // moves 0.125 and carries -0.025.
            for (int i = 0; i < 2; i++) {
                float from = c[i];
                c[i] = (float)(from + want[i]);
                s_tv.carry[i] = (f != 0 || s != 0) ? want[i] - ((double)c[i] - from) : 0.0;
            }
            c[2] += k * cl;
        }
        float d = s_Step(&s_tv.ctl[YC_CTL_DISTANCE], dt);
        // Moves the eye along the reversed cross product of the view's first two rows; only x and
        // y change, so its height stays.
        if (d != 0 && ycTerrainGetPerspective() && view) {
            float v[9];
            ycCameraRotation(view, v);
            view->x += (v[4] * v[2] - v[1] * v[5]) * d;
            view->y += (v[0] * v[5] - v[3] * v[2]) * d;
        }
        anim = s_Anim(anim);
        if (std::fabs(s_tv.ctl[YC_CTL_TURN].speed) >= 1e-5f)
            viewInput = 1;
        if (s_tv.rover && !s_tv.stationary && !s_LeaseLandInfo())
            ycTerrainRoverPitch();
        // Uses the fall speed left by the last pass. Switching gravity off clears it, so switching
        // it on again starts from rest.
        if (s_tv.gravity)
            c[2] -= s_tv.fall * dt;
        else
            s_tv.fall = 0;
        ycTerrainClampToWorld(&c[0], &c[1]);
        s_Collide(pos, c, f, s, k);
        ygCameraSetPosition(pos, c[0], c[1], c[2]);
        // Read back from the camera, since the carry test compares with what the camera holds.
        s_tv.carryAt[0] = pos->x;
        s_tv.carryAt[1] = pos->y;
    }
    s_Idle(pos, now, viewInput);

    // Tail.
    s_FormatStats(dt, pos);
    s_HudArea(pos->x / 4, pos->y / 4);
    s_SceneMgrUpdate(dt);
    // More than three scaled units above whatever lies below counts as flying and overrides the
    // animation chosen so far.
    if (ycTerrainHeight(pos->x, pos->y, pos->z + 2, 0) + 3 * k < pos->z)
        anim = YM_PLAY_FLY;
    s_AvatarPlay(anim);
    s_UpdateLabels();
    ycTerrainUpdateViewCamera(dt);
    s_AvatarAction();
    s_LogRest(pos, view, k, dt);
    // Grows in every pass, standing included, and is cleared by the floor or a hit. On the ground
    // with dt 0.05 the next pass sinks 2 * 0.05 = 0.1 units and is lifted back. At four units a
    // metre, 40 is 10 metres per second squared.
    s_tv.fall += 40 * dt;
    // Must follow s_FormatStats and s_NavContinue, which both need the time and place of the
    // previous due frame.
    if (ydFrameDue) {
        s_tv.sinceFrame = 0;
        s_tv.lastFramePos = {pos->x, pos->y, pos->z};
    } else {
        s_tv.sinceFrame += dt;
    }
}

// ---- render, resize and mouse ----

void ycTerrainRender(void)
{
    if (!(ydDispatcherGetState() & YD_STATE_DRAW)) {
        // Gives the processor away for a moment, so a loop that is not drawing does not spin.
        plSleep(1);
        return;
    }
    // The GUI drawn over the view hides the land under its opaque panels: the scene skips them.
    int covered[Y3D_COVERED_MOST][4];
    Y3D_SetCoveredRects(covered, ycGUICoveredRects(covered, Y3D_COVERED_MOST));
    ycSceneMgrDraw();
    s_tv.lastTris = Y3D_FrameStats.trisDrawn;
    if (ycEventFrameRedrawing())
        return;   // counted when it was made dry
    s_tv.frames++;
    int64_t now = ycTerrainCount();
    // The first frame only starts the clock; it is not counted.
    if (s_tv.firstRender) {
        s_tv.firstRender = 0;
        s_tv.measureStart = now;
        s_tv.frames = 0;
    } else if (s_tv.frames >= 5) {
        double secs = ycTerrainSeconds(s_tv.measureStart, now);
        // If the timer has not moved, the old rate stays instead of a division by zero.
        if (secs > 0)
            s_tv.fps = (float)(s_tv.frames / secs);
        s_tv.measureStart = now;
        s_tv.frames = 0;
    }
}

// A resize takes back the user's zoom. The vertical angle follows the shape of the window: 65 *
// 600 / 800 = 48.75 degrees.
void ycTerrainResize(int width, int height)
{
    ygCamera *view = ycUserData.viewCamera;
    s_tv.zoom = 65;
    if (!view || width <= 0)
        return;
    ygCameraSetViewport(view, (float)width, (float)height);
    ygCameraSetLens(view, 65.0f, 65.0f * height / width, view->nearDist, view->farDist);
}

void ycTerrainMouseDown(int button, int x, int y)
{
    // Keeps the index within the arrays and ignores a press whose position is given as -1.
    if (button < 1 || button > 2 || x == -1 || y == -1)
        return;
    s_tv.buttonHeld[button] = 1;
    s_tv.buttonPress[button] = ycTerrainCount();
}

// Ends the button's drag or steering and its hold together, so the next press starts afresh.
static void s_ResetButton(int button)
{
    if (button == 1)
        ycMouseNavResetDrag();
    else
        ycMouseNavResetSteer();
    s_tv.buttonHeld[button] = 0;
}

void ycTerrainMouseUp(int button, int x, int y)
{
    if (button < 1 || button > 2)
        return;
    // How long the user held the button: from the events' own times when both are known, since the
    // devices are read once a frame and a press and its release are read a frame apart (on a machine
    // drawing two frames a second no click would ever get through); else as read.
    uint32_t pressed = s_ButtonTick(button, 1), released = s_ButtonTick(button, 0);
    // The unsigned difference survives a wrap of the tick: 0xFFFFFF00 to 0x00000100 gives 512 ms.
    // A negative difference means that the release is older than the press, and then the counts
    // are used.
    double held = pressed && released && (int32_t)(released - pressed) >= 0
                      ? (uint32_t)(released - pressed) / 1000.0
                      : ycTerrainSeconds(s_tv.buttonPress[button], ycTerrainCount());
    // The held flag keeps a cancelled press, or a release without a press, from becoming a click.
    // It has to be read before s_ResetButton clears it.
    if (s_tv.buttonHeld[button] && held < 0.5)
        s_Click(button, x, y);
    s_ResetButton(button);
}

// Ends the hold without a click, however short it was.
void ycTerrainMouseCancel(int button)
{
    if (button >= 1 && button <= 2)
        s_ResetButton(button);
}

void ycTerrainMouseMove(int x, int y)
{
    int64_t now = ycTerrainCount();
    // While a button steers or drags, -1, -1 is passed on in place of the pointer's position.
    if (s_HeldLonger(1, now) || s_HeldLonger(2, now))
        s_Hover(-1, -1);
    else
        s_Hover(x, y);
}
