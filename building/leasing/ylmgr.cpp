// The Leasing Manager's frame and map (see ylmgr.h).
#include "building/leasing/ylmgr.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "building/leasing/ylmgr_internal.h"
#include "building/leasing/ylwlogo.h"
#include "building/leasing/ylwmsg.h"
#include "building/leasing/ylwtract.h"
#include "client/shell/ycconfig.h"
#include "client/shell/ycevent.h"
#include "client/hud/ychud.h"
#include "client/hud/ycinterface.h"
#include "client/view/ycmapview.h"
#include "client/view/ycmove.h"
#include "client/shell/ycwindow.h"
#include "client/view/ycterrain.h"
#include "client/web/ycurlhist.h"
#include "client/view/ycuser.h"
#include "client/web/ycweblib.h"
#include "community/account/ycaccount.h"
#include "community/chat/ycchatwin.h"
#include "community/account/yclogin.h"
#include "community/account/ycloginstore.h"
#include "community/friends/yfrview.h"
#include "gui/ycgui.h"
#include "platform/kernel/plmemory.h"
#include "runtime/net/ycomm.h"
#include "runtime/ylog.h"
#include "world/ycscenemgr.h"
#include "world/ymscene.h"

// Runs the frame of the leasing wizard around one shared record, ylmW, whose state field steers
// everything: 0 while the camera rises, 1 once a lease session begins, 2 while the map takes
// pointer input, 3 after an instant-lease unit is picked. Starting puts the interface aside,
// remembers where the user stood and lifts the camera; the legend tick then begins the session,
// holds the height and restarts the session when the user crosses into another tract. Pointer
// input becomes a terrain point, which ylwCheckUnits sorts into price request, web page or hint
// pages. Exit undoes the start, so its saved values must outlive ylmReset.
ylmWizard_t ylmW;
// The hover marker: x and y are its corner in world units, size the number of units along each
// side, rgb its tint. The other fields keep their last values while on is 0.
static struct {
    int on;
    float x, y;
    int size;
    uint8_t rgb[3];
} s_marker;

// ---- services ----

static void s_OpenPage(const char *url)
{
    ycUrlHistoryNoRelocate();
    ycFetchUrl(url, 0);
    ycShowDocViewer();
}

void ylmWaitCursor(int wait)
{
    if (plWindow_t w = ycPlatformGetMainWindow())
        plWindowSetCursor(w, wait ? PL_CURSOR_WAIT : PL_CURSOR_ARROW);
}

// The App Server's answers are waited for while the main loop turns, as every account request is.
int ylmVerifySecurityPassword(uint32_t memberId, uint32_t personalityId, const char *password)
{
    return ycLoginRequestCall([&] { return yuVerifySecurityPassword(memberId, personalityId, password); });
}

int ylmGetAccountInfo(uint32_t memberId, uint32_t personalityId, ycAccountInfo_t *account)
{
    return ycLoginRequestCall([&] { return yuGetAccountInfo(memberId, personalityId, account); });
}

// World coordinates are divided by 4 and truncated before they become a location id, so x = 1000
// gives 250. Zero and negative coordinates are held at 0, because converting a negative float to
// an unsigned integer is undefined.
uint32_t ylmLocationAt(float x, float y)
{
    float qx = x * 0.25f, qy = y * 0.25f;
    return ymLocationIdFromXY(qx > 0 ? (uint32_t)qx : 0, qy > 0 ? (uint32_t)qy : 0);
}

static float s_Ground(float x, float y)
{
    return ymSceneGetHeight(ycSceneMgrCurrentScene(), x, y, 1e38f, 1);
}

// ---- record ----

void ylmReset(void)
{
    // The run itself (flag, saved interface, page origin) outlives the resets of a restart.
    ylmWizard_t keep = ylmW;
    // The account data is wiped on its own before the whole record is assigned afresh below.
    ycLoginWipe(&ylmW.account, sizeof ylmW.account);
    ylmW = ylmWizard_t{};
    ylmW.running = keep.running;
    ylmW.savedPerspective = keep.savedPerspective;
    ylmW.savedChat = keep.savedChat;
    ylmW.savedFriends = keep.savedFriends;
    ylmW.originX = keep.originX;
    ylmW.originY = keep.originY;
    // Carried over so that a restart still knows the tract it came from; ycLeaseMgrStart clears it
    // beforehand for a new run.
    ylmW.lastDigits = keep.lastDigits;
    snprintf(ylmW.locationName, sizeof ylmW.locationName, "%s", YLM_DEFAULT_NAME);
    ylmW.leaseResult = 1;
    ylmW.priceResult = YLM_PRICE_NONE;
    ylmW.selectionType = 1;
    ylmW.selectionSize = 1;
}

int ycLeaseMgrIsInactive(void)
{
    return ylmW.running ? 0 : 1;
}
int ycLeaseMgrRunning(void)
{
    return ylmW.running;
}
int ycLeaseMgrState(void)
{
    return ylmW.state;
}
uint32_t ycLeaseMgrSelectedUnit(void)
{
    return ylmW.selectedUnit;
}
int ycLeaseMgrLeaseResult(void)
{
    return ylmW.leaseResult;
}
int ycLeaseMgrPriceResult(void)
{
    return ylmW.priceResult;
}
const char *ycLeaseMgrLocationName(void)
{
    return ylmW.locationName;
}
void ycLeaseMgrSetLeaseResult(int result)
{
    // A result that arrives after the wizard was left is dropped and does not touch the reset
    // record.
    if (ylmW.running)
        ylmW.leaseResult = result;
}
void ycLeaseMgrSetPriceResult(int result)
{
    if (ylmW.running)
        ylmW.priceResult = result;
}

void ycLeaseMgrConnectionLost(void)
{
    if (!ylmW.running)
        return;
    // No answer is waited for any more: the processing page, modal with both buttons off, would
    // keep every click and key from the page that lets the user leave.
    ylmStopWaiting();
    ycLeaseMgrShowPage(YLM_PAGE_PROCESSING, 0);
    ycLeaseMgrShowPage(YLM_PAGE_CONNLOST, 1);
    ylmWaitCursor(0);
}

void ycLeaseMgrReportFailure(int code)
{
    if (code == YLM_NO_SERVER)
        ycLeaseMgrConnectionLost();
}

// ---- start and exit ----

static void s_SaveInterface(void)
{
    ycGUIDisableControlLayers();
    // The perspective is read before it is disallowed, and the chat and friends windows are
    // queried before they are hidden; the other way round, the saved values would describe the
    // wizard's own view.
    ylmW.savedPerspective = ycTerrainGetPerspective();
    ycTerrainAllowPerspective(0);
    ylmW.savedChat = ycChatWindowVisible();
    ycChatShowWindow(0);
    ylmW.savedFriends = yfrWindowVisible();
    yfrShowWindow(0);
    ymSceneSetWaterVisible(ycSceneMgrCurrentScene(), 0);
    ycSceneMgrSetUnderwaterEffect(0);
    int x = 0, y = 0, w = 0, h = 0;
    ycInterfaceGetViewRect(&x, &y, &w, &h);
    ylmW.originX = x;
    ylmW.originY = y;
    if (ycMapViewIsShown())
        ycMapViewShow(1);
}

static void s_RestoreInterface(void)
{
    ycGUIEnableControlLayers();
    // Perspective is allowed again before the saved one is set, mirroring the order in
    // s_SaveInterface. The chat and friends windows come back only if they were open at the start,
    // while the water and the underwater effect are switched on in any case.
    ycTerrainAllowPerspective(1);
    ycTerrainSetPerspective(ylmW.savedPerspective);
    if (ylmW.savedChat)
        ycChatShowWindow(1);
    if (ylmW.savedFriends)
        yfrShowWindow(1);
    ymSceneSetWaterVisible(ycSceneMgrCurrentScene(), 1);
    ycSceneMgrSetUnderwaterEffect(1);
}

// Starts a bird's-eye flight to a point 100 units along heading + 180 degrees, with the heading
// unchanged and the view pitched 30 degrees down. The target height is 1000 above the ground at
// the starting point, not at the target.
static void s_RaiseCamera(void)
{
    ygCamera *cam = ycUserPositionCamera();
    if (!cam)
        return;
    // The angle is brought back into one turn before the conversion to radians: heading 270 gives
    // 450, then 90, so the target lies 100 units further along y.
    float a = cam->heading + 180.0f;
    if (a >= 360.0f)
        a -= 360.0f;
    else if (a < 0.0f)
        a += 360.0f;
    a *= (float)M_PI / 180.0f;
    float from[3] = {cam->x, cam->y, cam->z};
    float to[3] = {cam->x + 100.0f * cosf(a), cam->y + 100.0f * sinf(a), s_Ground(cam->x, cam->y) + 1000.0f};
    ygTravelBetweenBirdsEye(from, cam->heading, cam->pitch, to, cam->heading, -30.0f);
}

// Where the user stood and how they looked when the wizard lifted the view, and their gravity: the
// wizard holds the view 1000 units up, pitched down, without gravity, and leaving gives them back.
static struct {
    int saved;
    float x, y, z, heading, pitch;
    int gravity;
} s_before;

static void s_SaveStand(void)
{
    ygCamera *cam = ycUserPositionCamera();
    s_before.saved = cam != nullptr;
    if (!cam)
        return;
    s_before.x = cam->x, s_before.y = cam->y, s_before.z = cam->z;
    s_before.heading = cam->heading, s_before.pitch = cam->pitch;
    s_before.gravity = ycTerrainGetGravity();
}

// Gives the stand back once: the saved flag is cleared, so a second call changes nothing until
// s_SaveStand runs again. Roll was not saved, so the camera's current roll is kept.
static void s_RestoreStand(void)
{
    ygCamera *cam = ycUserPositionCamera();
    if (!s_before.saved || !cam)
        return;
    s_before.saved = 0;
    ycTerrainSetGravity(s_before.gravity);
    ygCameraSetPosition(cam, s_before.x, s_before.y, s_before.z);
    ygCameraSetOrientation(cam, s_before.heading, s_before.pitch, cam->roll);
    ycTerrainStopMotion();
}

int ycLeaseMgrStart(void)
{
    ygObject_t *scene = ycSceneMgrCurrentScene();
    if (ylmW.running || !scene || ycSceneMgrGetSceneId(scene) != 0)
        return 0;
    // The interface and the stand must be saved before s_RaiseCamera moves the view.
    // s_SaveInterface writes into ylmW before ylmReset runs, which works because the reset carries
    // those fields over.
    s_SaveInterface();
    s_SaveStand();
    ylmW.lastDigits = 0;   // a run begins its own session once
    ylmReset();
    // Set after the reset, which would otherwise just carry the old 0 along.
    ylmW.running = 1;
    s_RaiseCamera();
    ycLeaseMgrShowPage(YLM_PAGE_LEGEND, 1);
    ylmW.state = 0;
    return 0;
}

static uint32_t ycLeaseMgrMapInput(ycGUIWidget_t *, uint32_t, uint32_t message, void *payload);

int ycLeaseMgrExit(void)
{
    ylmWaitCursor(1);
    ylmStopWaiting();
    ycLeaseMgrHidePages();
    // Resetting before the interface is restored is fine, since ylmReset keeps the saved
    // perspective, window flags and page origin.
    ylmReset();
    s_RestoreInterface();
    // A flight still under way is stopped before the old position is set, so that it does not
    // carry the camera off again.
    if (ycIsNavigating())
        ycStopNavigation();
    s_RestoreStand();
    ycGUIClearUnderlayCallback(ycLeaseMgrMapInput);
    // The reset above kept the running flag, so it has to be cleared here by hand.
    ylmW.running = 0;
    s_marker.on = 0;
    ylwEndLeaseSession();
    // The risen view's scenery and overlay left their heap free: it goes back to the system.
    plMemoryRelease();
    ylmWaitCursor(0);
    return 0;
}

// State 1 takes the legend tick out of its rising branch; without it the tick would take the
// finished flight for an aborted one and leave the wizard. Called after the first rise and after
// each change of tract.
void ylmBeginSession(void)
{
    ylmW.state = 1;
    ycLeaseMgrShowPage(YLM_PAGE_LOADING, 1);
    ycLeaseMgrShowPage(YLM_PAGE_LEGEND, 1);
    ylwStartLeaseSession();
}

// ---- legend tick ----

static void s_CheckTract(void)
{
    if (ylmW.guard || !ycLeaseMgrPageShown(YLM_PAGE_LEGEND))
        return;
    ygCamera *cam = ycUserPositionCamera();
    if (!cam)
        return;
    ylmW.guard = 1;
    // Two octal digits of the location id, bits 12 to 17, stand for the tract: octal 1234567 gives
    // 23. The lower 12 bits vary within a tract, so moving between its units restarts nothing.
    uint32_t digits = (ylmLocationAt(cam->x, cam->y) >> 12) & 0x3f;
    // A stored 0 means that no tract has been noted yet, so the first tick of a run records the
    // digits without restarting.
    if (ylmW.lastDigits != 0 && digits != ylmW.lastDigits) {
        ylmWaitCursor(1);
        ycLeaseMgrHidePages();
        // The reset also puts the state back to 0; ylmBeginSession below sets it to 1 again before
        // the next tick looks at it.
        ylmReset();
        s_marker.on = 0;
        ylwUnitHighlightRemove(0xffffffffu, 0);
        ylwEndHighlightLogo();
        ycHUDSetText(nullptr, nullptr, nullptr);
        ylmBeginSession();
    }
    ylmW.lastDigits = digits;
    ylmW.guard = 0;
}

void ycLeaseMgrLegendTick(void)
{
    ygCamera *cam = ycUserPositionCamera();
    if (!ylmW.running || !cam)
        return;
    float h = s_Ground(cam->x, cam->y);
    if (ylmW.state == 0) {
        // Latches once the camera is at least 600 above the ground: over ground at 50 that is from
        // z = 650. The flag tells a completed rise from one that was cut short.
        if (!(h + 600.0f > cam->z))
            ylmW.risen = 1;
        // When the flight ends, a rise that got high enough begins the session; one that stopped
        // lower leaves the wizard and puts the user back.
        if (!ycIsNavigating()) {
            int risen = ylmW.risen;
            ylmW.risen = 0;
            if (risen)
                ylmBeginSession();
            else
                ycLeaseMgrExit();
        }
        return;
    }
    s_CheckTract();
    if (ycTerrainGetGravity())
        ycTerrainSetGravity(0);
    // Each tick sets the height anew from the ground below, so the view follows the terrain at
    // 1000 units while x and y stay where the user moved them. Gravity is turned off first because
    // it would pull against this.
    ygCameraSetPosition(cam, cam->x, cam->y, h + 1000.0f);
}

// ---- map input ----

// Whether a screen point lies in the 3D view. While the wizard runs the bar above the view takes
// no input and the underlay hears the pointer there too, but the land the camera sees behind the
// bar is not shown: a point over the bar is off the map.
static int s_InView(int sx, int sy)
{
    int vx = 0, vy = 0, vw = 0, vh = 0;
    // Without a view rectangle every point counts as inside. Otherwise the right and bottom edges
    // are excluded: a view at y = 40 with height 600 covers rows 40 to 639.
    if (ycInterfaceGetViewRect(&vx, &vy, &vw, &vh) != 0)
        return 1;
    return sx >= vx && sx < vx + vw && sy >= vy && sy < vy + vh;
}

static uint32_t ycLeaseMgrMapInput(ycGUIWidget_t *, uint32_t, uint32_t message, void *payload)
{
    // Pointer input counts in state 2 alone, so nothing can be clicked while the data loads or
    // after a unit was chosen. The return value is 0 on every path, handled or not.
    if (ylmW.state != 2 || !payload)
        return 0;
    if (message == GUI_MSG_NOTIFY) {
        const ycGUIMouseEvent_t *m = (const ycGUIMouseEvent_t *)payload;
        if (m->button == 1 && s_InView(m->x, m->y))
            ycLeaseMgrMapClick(m->x, m->y);
    } else if (message == GUI_MSG_HOVER) {
        const ycGUIHoverMsg_t *m = (const ycGUIHoverMsg_t *)payload;
        if (m->on && s_InView(m->x, m->y))
            ycLeaseMgrMapHover(m->x, m->y);
        else
            ycLeaseMgrHoverOff();
    }
    return 0;
}

// Ties the map's pointer input to the legend. ycLeaseMgrExit also clears the callback itself.
void ylmLegendShown(int shown)
{
    if (shown)
        ycGUISetUnderlayCallback(ycLeaseMgrMapInput, GUI_UNDERLAY_MOUSE);
    else
        ycGUIClearUnderlayCallback(ycLeaseMgrMapInput);
}

// Location coordinates count quarter world units, so a step of 64 is one unit of 256 world units;
// size 2 paints the four units at offsets 0 and 64. An earlier tint is removed from each unit
// before the new one is added.
void ycLeaseMgrMarkSelection(uint32_t location, int size, const uint8_t *rgb)
{
    ylmW.markedUnit = location;
    ylmW.markedSize = size;
    for (int j = 0; j < size; j++)
        for (int i = 0; i < size; i++) {
            uint32_t qx = 0, qy = 0;
            ymLocationIdToXY(location, &qx, &qy);
            uint32_t unit = ymLocationIdFromXY(qx + 64u * (uint32_t)i, qy + 64u * (uint32_t)j);
            ylwUnitHighlightRemove(unit, 1);
            ylwUnitHighlightAdd(unit, 0, rgb);
        }
    ylmW.marked = 1;
}

// Repaints the last marked units in red instead of removing their tint; does nothing when none are
// marked.
void ylmUnmarkSelection(void)
{
    static const uint8_t red[3] = {192, 0, 0};
    if (!ylmW.marked)
        return;
    ycLeaseMgrMarkSelection(ylmW.markedUnit, ylmW.markedSize, red);
    // Must follow the repaint, because ycLeaseMgrMarkSelection sets the flag again.
    ylmW.marked = 0;
}

static int s_Pick(int sx, int sy, float *x, float *y, float *z)
{
    float d;
    return ymScenePickTerrain(ycSceneMgrCurrentScene(), ycUserViewCamera(), sx, sy, x, y, z, &d);
}

void ycLeaseMgrMapClick(int sx, int sy)
{
    float x, y, z;
    // Negative screen points and points where the pick meets no terrain are ignored.
    if (sx < 0 || sy < 0 || !s_Pick(sx, sy, &x, &y, &z))
        return;
    // Result 1 is instant leasing, 2 an assisted lease. 0 (not available) and -6 (already leased)
    // do nothing; any other result leads to the step 1 and nearby pages.
    int r = ylwCheckUnits((int)x, (int)y);
    if (r == 1) {
        static const uint8_t chosen[3] = {198, 0, 192};
        ylmW.selectedUnit = ylmLocationAt(x, y);
        ylmW.pick[0] = x, ylmW.pick[1] = y, ylmW.pick[2] = z;
        // The old selection is turned red before the new one is marked, since marking overwrites
        // the remembered unit and size.
        ylmUnmarkSelection();
        // State 3 closes the map to further clicks and hover while the price is being fetched.
        ylmW.state = 3;
        ycLeaseMgrMarkSelection(ylmW.selectedUnit, ylmW.selectionSize, chosen);
        ycEventRepaint();
        ylmWaitCursor(1);
        ycLeaseMgrShowPage(YLM_PAGE_PRICE_LOADING, 1);
        ylwRequestPrice(sx, sy);
    } else if (r == 2) {
        ylmW.selectedUnit = ylmLocationAt(x, y);
        int visitors = 0;
        char text[300] = "";
        ylwTractInfoAt(sx, sy, &visitors, text, sizeof text);
        const char *leaseUrl = ycConfig.leaseUrl;
        // Only when the tract's text equals the configured lease address is the unit appended, as
        // 11 octal digits, enough for 32 bits: 4096 becomes "?00000010000". Other addresses are
        // opened unchanged.
        if (leaseUrl && *leaseUrl && strcmp(text, leaseUrl) == 0) {
            size_t n = strlen(text);
            snprintf(text + n, sizeof text - n, "?%011o", ylmW.selectedUnit);
        }
        // Server texts name the page: only web pages are opened.
        if (strncasecmp(text, "http://", 7) == 0 || strncasecmp(text, "https://", 8) == 0)
            s_OpenPage(text);
        else if (*text)
            ylLogWrite(1, "ycLeaseMgrMapClick: lease page is not a web address");
    } else if (r != 0 && r != -6) {
        ylmUnmarkSelection();
        ycLeaseMgrShowPage(YLM_PAGE_PRICE, 0);
        ycLeaseMgrShowPage(YLM_PAGE_STEP1, 1);
        ycLeaseMgrShowPage(YLM_PAGE_NEARBY, 1);
    }
}

void ylwRequestPrice(int sx, int sy)
{
    float x, y, z;
    if (!s_Pick(sx, sy, &x, &y, &z))
        return;
    // The upper 20 bits of the unit's id are the code of its tract, which the tract list is
    // searched for.
    uint32_t unit = ylmLocationAt(x, y), code = unit & 0xfffff000u;
    int count = 0;
    const ylwTract_t *t = ylwTracts(&count);
    for (int i = 0; i < count; i++) {
        if (t[i].tractCode != code)
            continue;
        // A tract that does not lease instantly gets no request, and neither does a unit whose
        // tract is not in the list.
        if (t[i].kind != YLW_KIND_INSTANT)
            return;
        ylwMsgPriceReq_t r = {code & 0xffff, 1, code, unit, ycCommState.memberId, ycCommState.personalityId,
                              (uint32_t)ylmLeaseValue()};
        // Recorded before the send, so the unit is already known when the answer comes in.
        ylmSetPricedUnit(unit);
        // The connection is tested first, so nothing is sent while it is down. A dead connection
        // and a failed send end alike: connection reported lost, lease session closed.
        if (ycCommConnState() != YC_CONN_UP || ylwSend(YLW_MSG_PRICE_REQ, &r) != 0) {
            ylwConnectionLost(1);
            ylwEndLeaseSession();
        }
        return;
    }
}

// ---- hover ----

void ycLeaseMgrHoverOff(void)
{
    s_marker.on = 0;
    ylwUnitHighlightRestore();
    ycHUDSetText(nullptr, nullptr, nullptr);
}

// Any of the pointers may be null. The position and colour are filled in even when the marker is
// off, so the return value decides whether they count.
int ycLeaseMgrHoverMarker(float *x, float *y, uint8_t *rgb)
{
    if (x)
        *x = s_marker.x;
    if (y)
        *y = s_marker.y;
    if (rgb)
        memcpy(rgb, s_marker.rgb, 3);
    return s_marker.on;
}

static void s_ShowHover(void)
{
    // The previous hover tint is taken back first, even when nothing new is drawn; this is how a
    // marker that was switched off disappears.
    ylwUnitHighlightRestore();
    if (!s_marker.on)
        return;
    // The bounds are 2048 and 6080 units of 256. Only the marker's corner is tested, and a corner
    // outside them leaves the marker on but unpainted.
    const float lo = 524288.0f, hi = 1556480.0f;
    if (!(s_marker.x >= lo && s_marker.x <= hi && s_marker.y >= lo && s_marker.y <= hi))
        return;
    for (int j = 0; j < s_marker.size; j++)
        for (int i = 0; i < s_marker.size; i++)
            ymSceneHighlight(ycSceneMgrCurrentScene(), s_marker.x + 256.0f * i, s_marker.y + 256.0f * j, s_marker.rgb[0],
                             s_marker.rgb[1], s_marker.rgb[2]);
}

void ycLeaseMgrMapHover(int sx, int sy)
{
    float x, y, z;
    if (sx < 0 || sy < 0 || !s_Pick(sx, sy, &x, &y, &z)) {
        ycLeaseMgrHoverOff();
        return;
    }
    s_marker.x = (float)(int)x;
    s_marker.y = (float)(int)y;
    s_marker.size = ylmW.selectionType;
    s_marker.on = 1;
    int r = ylwCheckUnits((int)x, (int)y);
    int visitors = 0;
    char text[300] = "";
    // Fills in the visitor count for the sentence and the tract's text, which serves as a link for
    // result 2 alone.
    ylwTractInfoAt(sx, sy, &visitors, text, sizeof text);
    char sentence[96];
    if (visitors == 1)
        snprintf(sentence, sizeof sentence, "1 person has visited this tract in the past month.");
    else
        snprintf(sentence, sizeof sentence, "%d people have visited this tract in the past month.", visitors);
    // These defaults, "Reserved" with a black tint and no link, stand for results without a case
    // of their own. Only result 1 changes the tint, to grey.
    const char *title = "Reserved";
    const char *url = nullptr;
    uint8_t grey[3] = {192, 192, 192}, black[3] = {0, 0, 0};
    memcpy(s_marker.rgb, black, 3);
    switch (r) {
    case 1: title = "Available through Do-It-Yourself Instant Leasing", memcpy(s_marker.rgb, grey, 3); break;
    case 2: title = "Available through Assisted Lease", url = text; break;
    case -6: title = "Currently Leased"; break;
    case 0: title = "Not Available"; break;
    case -2:
    case 9: {
        // With no land data here the marker goes off, and the s_ShowHover call before the return
        // then just clears the old tint.
        s_marker.on = 0;
        ycHUDSetText("No Information Loaded.", "There is currently no information on this location.\n"
                                             "Please move to this area to obtain land information.", nullptr);
        ygObject_t *actor = nullptr;
        float ax, ay, az, ad;
        // Something standing under the pointer shows its own description and link over the "no
        // information" text, provided ylwTractKindAt gives -1 at the point where it was hit.
        if (ymScenePickActor(ycSceneMgrCurrentScene(), ycUserViewCamera(), sx, sy, &actor, &ax, &ay, &az, &ad) && actor &&
            ylwTractKindAt(ax, ay) == -1)
            ycHUDSetMessage(actor->description, actor->url);
        s_ShowHover();
        return;
    }
    default: break;
    }
    if (url)
        ycHUDSetText(title, sentence, url);
    else
        ycHUDSetText(title, sentence, nullptr);
    s_ShowHover();
}
