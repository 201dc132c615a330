// Build mode (see ybmmode.h).
#include "building/build/ybmmode.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "building/build/ybmfiles.h"
#include "building/build/ybmmenu.h"
#include "building/build/ybmsite.h"
#include "building/build/ybmwindow.h"
#include "building/leasing/ylmgr.h"
#include "building/leasing/ylwtract.h"
#include "client/view/ycmapview.h"
#include "client/view/ycmove.h"
#include "client/shell/ycwindow.h"
#include "client/view/ycterrain.h"
#include "client/view/ycuser.h"
#include "community/chat/ycchatwin.h"
#include "community/friends/yfrview.h"
#include "gui/yccontainer.h"
#include "gui/ycgui.h"
#include "platform/kernel/plmemory.h"
#include "runtime/ylog.h"
#include "world/ycscenemgr.h"
#include "world/ymlocid.h"
#include "world/ymscene.h"

// Takes the user to a building site and holds the client in build mode until it is left.
// ybmBuildManagerInit clears the old site and settles the new one in ybmState; ybmStartBuilding
// then either builds at once or starts a wait, whose ticks go on until ground is found or the
// user's movement has ended. s_Build marks the lots, fixes the box height and opens the window
// through ycConstructGUIStart. ybmMode keeps what was visible beforehand, so that
// ycConstructGUIExit can put it back.
ybmMode_t ybmMode;

// Created on the first wait and then just shown or hidden; its ticks drive ybmTerrainWaitTick.
static ycGUIWidget_t *s_waitWidget;
static const float kDeg = (float)M_PI / 180.0f;

static float s_Terrain(float x, float y, float start)
{
    return ymSceneGetHeight(ycSceneMgrCurrentScene(), x, y, start, 1);
}

// ---- entering ----

int ybmBuildManagerInit(uint32_t extent, const char *name, uint32_t code, int32_t allowance)
{
    // Build mode is worked and left through the Build Manager window: without one the user would
    // be held in it with the controls off.
    if (!ybmWindowInstalled()) {
        // This test comes before any change, so a refusal here leaves the current site untouched.
        ylLogWrite(1, "ybmBuildManagerInit: no Build Manager window");
        return 1;
    }
    ybmState.allowance = allowance;
    ycPlatformSetWaitCursor(1);
    // Order matters: the placed objects are removed while the site record still lists them, and
    // the record is cleared afterwards.
    snprintf(ybmState.locationName, sizeof ybmState.locationName, "%s", YBM_EMPTY);
    // Objects of an earlier site still placed would be lost to the record.
    ybmRemoveAll();
    if (s_ClearSite(&ybmSite) != 0) {
        ycPlatformSetWaitCursor(0);
        return 1;
    }
    ybmState.link[0] = ybmState.description[0] = 0;
    snprintf(ybmState.siteName, sizeof ybmState.siteName, "%s", name ? name : "");
    ybmState.selActor = nullptr;
    ybmState.selChild = -2;

    // Three ways in: a name without a code is a saved location, a code is a leased property, and
    // anything else is a spot ahead of the user. The name "nopub" always leads to the last.
    if (code == 0 && name && *name && strcmp(name, "nopub") != 0) {
        if (ybmLoadLocation(name) != 0) {
            ycPlatformSetWaitCursor(0);
            return 1;
        }
        // This branch sets no origin, extent or box itself, so ybmLoadLocation has to succeed
        // before building starts.
        ybmStartBuilding();
        int32_t use, allow;
        ybmUpdateResources(&use, &allow);
        ycPlatformSetWaitCursor(0);
        return 0;
    }
    float *o = ybmState.origin;
    if (code != 0 && !(name && !strcmp(name, "nopub"))) {
        uint32_t X = 0, Y = 0;
        ymLocationIdToXY(code, &X, &Y);
        // From the low corner to the centre, in world units of a quarter location unit each:
        // extent 1 gives X * 4 + 128, extent 2 gives X * 4 + 256.
        o[0] = ((float)X + extent * 32.0f) * 4;
        o[1] = ((float)Y + extent * 32.0f) * 4;
        // A property off the scene's land has no ground to build on and no way there: the user
        // is told instead of being flown towards the world's edge.
        float b[6] = {-1e38f, -1e38f, 0, 1e38f, 1e38f, 0};
        ymSceneGetBounds(b, ycSceneMgrCurrentScene());
        // The upper edges are excluded: a centre exactly on b[3] or b[4] is refused. Written as a
        // negation, the test also refuses a coordinate that is not a number.
        if (!(o[0] >= b[0] && o[0] < b[3] && o[1] >= b[1] && o[1] < b[4])) {
            ylLogWrite(1, "ybmBuildManagerInit: property %08x at %.0f,%.0f lies off the land", code, o[0], o[1]);
            ybmMenuShowUnreachable(name);
            ycPlatformSetWaitCursor(0);
            return 1;
        }
        // A first height for the approach; ybmStartBuilding takes it again and s_Build corrects
        // the box to match.
        o[2] = ymSceneGetHeight(ycSceneMgrCurrentScene(), o[0], o[1], 1e38f, 0);
        ybmState.extent = extent;
        ybmState.siteCode = code;
        // Extent 1 gives a box 64 to each side of the centre and 128 high.
        float half = extent * 64.0f;
        ybmState.boxMin[0] = o[0] - half, ybmState.boxMin[1] = o[1] - half, ybmState.boxMin[2] = o[2];
        ybmState.boxMax[0] = o[0] + half, ybmState.boxMax[1] = o[1] + half, ybmState.boxMax[2] = o[2] + extent * 128.0f;
        ybmApproach();
        ybmStartBuilding();
        ycPlatformSetWaitCursor(0);
        return 0;
    }
    // In front of the user.
    ybmState.siteCode = 0;
    ybmState.extent = extent;
    ygCamera *cam = ycUserPositionCamera();
    if (!cam) {
        ycPlatformSetWaitCursor(0);
        return 1;
    }
    // The spot lies 256 per extent along the heading. With heading 0, extent 1 and the camera at x
    // = 1000, px is 1256 * 0.25 = 314.
    float h = cam->heading * kDeg;
    uint32_t px = (uint32_t)((cam->x + cosf(h) * extent * 256.0f) * 0.25f);
    uint32_t py = (uint32_t)((cam->y + sinf(h) * extent * 256.0f) * 0.25f);
    uint32_t X = 0, Y = 0;
    // The position is taken from the spot's location id, so the site sits where a lot does and not
    // at the exact point ahead.
    ymLocationIdToXY(ymLocationIdFromXY(px, py), &X, &Y);
    if (extent == 1) {
        o[0] = X * 4.0f + 128, o[1] = Y * 4.0f + 128;
    } else {
        // The even unit below: the centre of a 2 x 2 block of lots.
        X -= (X / YM_LOC_UNIT) % 2 * YM_LOC_UNIT;
        Y -= (Y / YM_LOC_UNIT) % 2 * YM_LOC_UNIT;
        o[0] = X * 4.0f + 256, o[1] = Y * 4.0f + 256;
    }
    o[2] = ymSceneGetHeight(ycSceneMgrCurrentScene(), o[0], o[1], 100000.0f, 1);
    // Extent 0 gets a fixed box of 1024 to each side and 2048 high, as the products would be 0.
    float half = extent ? extent * 64.0f : 1024.0f, height = extent ? extent * 128.0f : 2048.0f;
    ybmState.boxMin[0] = o[0] - half, ybmState.boxMin[1] = o[1] - half, ybmState.boxMin[2] = o[2];
    ybmState.boxMax[0] = o[0] + half, ybmState.boxMax[1] = o[1] + half, ybmState.boxMax[2] = o[2] + height;
    ybmApproach();
    ybmStartBuilding();
    ycPlatformSetWaitCursor(0);
    return 0;
}

void ybmApproach(void)
{
    ygCamera *cam = ycUserPositionCamera();
    if (!cam)
        return;
    float *o = ybmState.origin;
    // The user is to stop this far from the centre, so that larger sites are seen from further
    // back.
    float d = ybmState.extent * YBM_STANDOFF_PER_UNIT;
    float D = hypotf(o[0] - cam->x, o[1] - cam->y);
    float target[3] = {o[0], o[1], o[2]};
    if (D >= YBM_FLIGHT_DISTANCE) {
        ycFlightSetup(cam, target, d, 0, 10);
        return;
    }
    // A travel that could be set up does the rest; what follows handles the case where none could.
    if (ygTravelSetup(cam, target, nullptr, d, 0))
        return;
    // The bearing from the site to the camera, so the stopping point lies on the user's own side.
    // A camera due +x of the site gives h = 0, a point at o[0] + d and a heading of 180, facing
    // the site.
    float h = atan2f(cam->y - o[1], cam->x - o[0]) / kDeg;
    float to[3] = {o[0] + cosf(h * kDeg) * d, o[1] + sinf(h * kDeg) * d, 0};
    to[2] = s_Terrain(to[0], to[1], 1e38f);
    float heading = fmodf(h + 180.0f, 360.0f);
    if (heading < 0)
        heading += 360.0f;
    // Brought into 0 to 360 like the target heading, so the two can be compared: -90 becomes 270.
    float own = fmodf(cam->heading, 360.0f);
    if (own < 0)
        own += 360.0f;
    cam->heading = own;
    float diff = fabsf(heading - own);
    if (diff >= 45.0f) {
        const float from[3] = {cam->x, cam->y, cam->z};
        if (ygTravelBetween(from, own, cam->pitch, to, heading, 10))
            return;
    }
    // The jump: reached when the headings are close enough or the travel above could not be made.
    ygCameraSetPosition(cam, to[0], to[1], to[2]);
    ygCameraSetOrientation(cam, heading, 10, 0);
    ygCameraUpdate(cam);
}

// ---- the terrain wait ----

static uint32_t s_WaitListener(ycGUIWidget_t *, uint32_t, uint32_t message, void *)
{
    if (message == GUI_MSG_TICK)
        ybmTerrainWaitTick();
    return 0;
}

static void s_ShowWait(int on)
{
    // Set even if no widget can be made; ybmTerrainWaitTick does nothing while this is 0.
    ybmMode.waiting = (uint32_t)on;
    if (on && !s_waitWidget && ycGUIGetLayerRoot(GUI_LAYER_CONTROLS)) {
        s_waitWidget = ycContainerCreate(nullptr, "ybmterrainwait");
        if (s_waitWidget)
            ycGUIWidgetSetCallback(s_waitWidget, s_WaitListener, GUI_MSG_TICK);
    }
    if (s_waitWidget)
        ycGUIWidgetShow(s_waitWidget, on);
}

static void s_Build(void)
{
    ycPlatformSetWaitCursor(1);
    // The wait ends first, so that no further tick can build a second time.
    s_ShowWait(0);
    const float *o = ybmState.origin;
    uint32_t e = ybmState.extent;
    // Steps back from the site's centre to the centre of its lowest lot, in location units: 0 for
    // extent 1, 32 for extent 2.
    float back = (float)e * 32.0f - 32.0f;
    uint32_t lx = (uint32_t)(o[0] / 4 - back), ly = (uint32_t)(o[1] / 4 - back);
    const uint8_t rgb[3] = {128, 0, 255};
    ycLeaseMgrMarkSelection(ymLocationIdFromXY(lx, ly), (int)e, rgb);
    // The ground height may have changed since the box was made, above all after a wait. Extent 1
    // again gives 128 of height, extent 0 gives 2048.
    ybmState.boxMin[2] = o[2];
    ybmState.boxMax[2] = o[2] + 4.0f * (e ? e * 32.0f : 512.0f);
    ycConstructGUIStart(1, ybmState.siteName, ybmState.siteCode);
    ycPlatformSetWaitCursor(0);
}

void ybmStartBuilding(void)
{
    float *o = ybmState.origin;
    o[2] = s_Terrain(o[0], o[1], 1e38f);
    // A height of 0 is taken to mean that the terrain is not loaded yet.
    if (fabsf(o[2]) < 0.00001f) {
        s_ShowWait(1);
        return;
    }
    s_Build();
}

void ybmTerrainWaitTick(void)
{
    if (!ybmMode.waiting)
        return;
    float *o = ybmState.origin;
    o[2] = s_Terrain(o[0], o[1], 1e38f);
    if (o[2] < 0.00001f) {
        // While the user is still on the way, the ground may yet load, so the wait goes on.
        if (ycIsNavigating())
            return;
        // The movement ended short of ground that loaded: no window, and the user learns why.
        ylLogWrite(1, "ybmTerrainWaitTick: no ground at %.0f,%.0f, build mode left", o[0], o[1]);
        ybmLeave();
        ybmMenuShowUnreachable(ybmState.siteName);
        return;
    }
    s_Build();
}

// ---- the window and the quiet client ----

int ycConstructGUIStart(int folderCount, const char *siteName, uint32_t code)
{
    // A second start must not reach ycConstructGUIInit: it would record the windows already hidden
    // as the user's own setting, and leaving would not bring them back.
    if (ybmMode.build)
        return 0;
    ycConstructGUIInit(folderCount, siteName, code);
    return 0;
}

int ycConstructGUIInit(int folderCount, const char *siteName, uint32_t code)
{
    snprintf(ybmMode.windowSiteName, sizeof ybmMode.windowSiteName, "%s", siteName ? siteName : "");
    ybmState.selElement = 0;
    ybmMode.build = 1;
    ybmMode.leased = code != 0;
    ybmMode.initialising = 1;
    // Octal groups of 8, 12 and 12 bits: code 0x12345678 becomes 022-1505-3170. The longest result
    // is 13 characters, which fits the field.
    snprintf(ybmMode.siteNumber, sizeof ybmMode.siteNumber, "%03o-%04o-%04o", code >> 24, (code >> 12) & 0xfff,
             code & 0xfff);
    ycGUIDisableControlLayers();
    if (ycMapViewIsShown())
        ycMapViewShow(1);
    // Each setting is read before it is changed, since ycConstructGUIExit restores from these
    // values.
    ybmMode.savedFriends = (uint32_t)yfrWindowVisible();
    yfrShowWindow(0);
    ybmMode.savedChat = (uint32_t)ycChatWindowVisible();
    ycChatShowWindow(0);
    ybmMode.savedPerspective = (uint32_t)ycTerrainGetPerspective();
    ycTerrainAllowPerspective(0);
    ycGUISetUnderlayCallback(s_ViewClickCB, GUI_UNDERLAY_MOUSE);
    // Loaded before the window is created, so the removed images are known while it is filled.
    s_LoadDeletedImages();
    s_CreateBuildWindow(folderCount, ybmMode.windowSiteName, code);
    ybmMode.initialising = 0;
    return 0;
}

void ycConstructGUIExit(void)
{
    if (!ybmMode.build)
        return;
    // The window goes first, while the client is still quiet.
    ybmWindowClose();
    ybmRemovedImages().clear();
    ycGUIEnableControlLayers();
    ycGUIClearUnderlayCallback(s_ViewClickCB);
    yfrShowWindow((int)ybmMode.savedFriends);
    ycChatShowWindow((int)ybmMode.savedChat);
    // The perspective is permitted again before the saved one is set.
    ycTerrainAllowPerspective(1);
    ycTerrainSetPerspective((int)ybmMode.savedPerspective);
    ybmMode.build = 0;
    // The Build Manager's galleries and pictures left their heap free: it goes back to the system.
    plMemoryRelease();
}

int ycConstructGUIIsActive(void)
{
    return (int)ybmMode.build;
}

void ybmLeave(void)
{
    // The objects go before the reload, so the scene is loaded again without them.
    ybmRemoveAll();
    s_ShowWait(0);
    ycPlatformSetWaitCursor(1);
    ybmReloadAroundUser();
    ycPlatformSetWaitCursor(0);
}

void ybmModeDestroy(void)
{
    // The pointer is dropped without destroying the widget, and the next wait creates a new one.
    s_waitWidget = nullptr;
    ybmMode.waiting = 0;
}

void ycLeaveBuildMode(void)
{
    ylwUnitHighlightRemove(0xffffffffu, 1);
    // The site is removed while the window is still open. ybmLeave also serves a failed terrain
    // wait, where no window exists to be closed.
    ybmLeave();
    ycConstructGUIExit();
}
