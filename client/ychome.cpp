// Home location and home page (see ychome.h).
#include "client/ychome.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "client/ycconfig.h"
#include "client/ycgosite.h"
#include "client/ycmove.h"
#include "client/ycurlhist.h"
#include "client/ycuser.h"
#include "client/ycweblib.h"
#include "runtime/net/ycomm.h"
#include "runtime/ytimer.h"
#include "world/ycscenemgr.h"
#include "world/ymscene.h"
#include "runtime/yhooks.h"

// Moves the user to the stored home location and shows the home page once the movement ends.
// ycGoHome sets up a short travel or a long flight and marks the page pending; ycHomeArrived
// consumes that mark. At start-up a periodic tick shows the page without moving anyone, once the
// connection has settled. Calls to other modules pass through small wrappers that prefer an
// installed hook.
static ycHomeHooks_t s_hooks;
static int s_pending;

YH_TABLE(ycHomeHooks_t, s_hooks,
    worldShown, showWorld, positionCamera, worldCamera, terrainHeight, travelBetween, flightSetup,
    urlHistoryNoRelocate, fetchUrl, showDocViewer, normalizeUrl, isNavigating);
YH_FALLBACKS(ycHomeHooks_t,
    worldShown, showWorld, positionCamera, worldCamera, terrainHeight, travelBetween, flightSetup,
    urlHistoryNoRelocate, fetchUrl, showDocViewer, normalizeUrl, isNavigating);

void ycHomeSetHooks(const ycHomeHooks_t *hooks)
{
    // Null empties every slot, which sends the wrappers back to the real modules.
    s_hooks = hooks ? *hooks : ycHomeHooks_t{};
}

static void s_Normalize(const char *in, char *out, size_t size)
{
    if (s_hooks.normalizeUrl) {
        s_hooks.normalizeUrl(in, out, size);
        return;
    }
    // Stored as a typed address is gone to.
    snprintf(out, size, "%s", ycUserNormalizeUrl(in).c_str());
}

int ycShowHomePage(void)
{
    char url[256];
    // Leaving here comes before the no-relocate call, so a missing page leaves no such request
    // behind for a later one.
    if (!ycPrefsGetValue("HomePage", url, sizeof url) || !url[0])
        return 1;
    // Showing the home page does not move the user to its site.
    if (s_hooks.urlHistoryNoRelocate)
        s_hooks.urlHistoryNoRelocate();
    else
        ycUrlHistoryNoRelocate();
    if (s_hooks.fetchUrl)
        s_hooks.fetchUrl(url);
    else
        ycFetchUrl(url, 0);
    if (s_hooks.showDocViewer)
        s_hooks.showDocViewer();
    else
        ycShowDocViewer();
    return 0;
}

// The neighbours: a test's double where one is installed, else the scene manager, the user's
// cameras and the movements.
static int s_WorldShown(void)
{
    if (s_hooks.worldShown)
        return s_hooks.worldShown();
    ygObject_t *scene = ycSceneMgrCurrentScene();
    // Having no scene at all counts as the world, so ycGoHome then asks for no scene change.
    return !scene || ycSceneMgrGetSceneId(scene) == YC_SCENE_WORLD ? 1 : 0;
}

static void s_ShowWorld(void)
{
    if (s_hooks.showWorld) {
        s_hooks.showWorld();
        return;
    }
    if (const ygCamera *w = ycSceneMgrGetWorldCamera())
        ycSceneMgrChangeScene("world", w->x, w->y, w->z, w->heading, w->pitch);
}

static ygCamera *s_PositionCamera(void)
{
    return s_hooks.positionCamera ? s_hooks.positionCamera() : ycUserPositionCamera();
}

static ygCamera *s_WorldCamera(void)
{
    return s_hooks.worldCamera ? s_hooks.worldCamera() : const_cast<ygCamera *>(ycSceneMgrGetWorldCamera());
}

static float s_TerrainHeight(float x, float y)
{
    if (s_hooks.terrainHeight)
        return s_hooks.terrainHeight(x, y);
    ygObject_t *scene = ycSceneMgrCurrentScene();
    return scene ? ymSceneGetHeight(scene, x, y, 1e38f, 1) : 0.0f;
}

static int s_TravelBetween(const float from[3], float fromHeading, float fromPitch, const float to[3], float toHeading,
                           float toPitch)
{
    if (s_hooks.travelBetween)
        return s_hooks.travelBetween(from, fromHeading, fromPitch, to, toHeading, toPitch);
    // Turns the movement's true-on-success into 0 on success, the convention ycGoHome tests.
    return ygTravelBetween(from, fromHeading, fromPitch, to, toHeading, toPitch) ? 0 : -1;
}

static void s_FlightSetup(ygCamera *from, const ygCamera *to)
{
    if (s_hooks.flightSetup) {
        s_hooks.flightSetup(from, to);
        return;
    }
    float target[3] = {to->x, to->y, to->z};
    ycFlightSetup(from, target, 0.0f, to->heading, to->pitch);
}

static int s_IsNavigating(void)
{
    return s_hooks.isNavigating ? s_hooks.isNavigating() : ycIsNavigating();
}

// Marks the page pending for the movement just set up; one that already ended (the warp-mode jump
// places the user at once) shows it now, since no later arrival belongs to it.
static void s_PendUntilArrival(void)
{
    // Set before the check, because ycHomeArrived does nothing unless the mark is up.
    s_pending = 1;
    if (!s_IsNavigating())
        ycHomeArrived();
}

void ycGoHome(void)
{
    ygCamera home = {};
    ycGetHomeLocation(&home);
    if (!s_WorldShown())
        s_ShowWorld();
    ygCamera *at = s_PositionCamera();
    if (!at)
        return;
    // Only the ground distance counts: 300 east and 400 north of home is 500, whatever the
    // heights.
    if (hypotf(home.x - at->x, home.y - at->y) <= YC_HOME_TRAVEL_LIMIT) {
        // The default home's stored height is replaced by the ground's. Exact comparison works
        // because 1057792 is a whole number that a float holds exactly.
        if (home.x == 1057792.0f && home.y == 1057792.0f)
            home.z = s_TerrainHeight(home.x, home.y);
        const float from[3] = {at->x, at->y, at->z}, to[3] = {home.x, home.y, home.z};
        // A travel that could not be set up will bring no arrival, so the page is shown now.
        if (s_TravelBetween(from, at->heading, at->pitch, to, home.heading, home.pitch) != 0) {
            ycShowHomePage();
            return;
        }
        s_PendUntilArrival();
        return;
    }
    s_FlightSetup(at, &home);
    s_PendUntilArrival();
}

void ycHomeArrived(void)
{
    if (!s_pending)
        return;
    // Cleared first, so one trip home shows the page once and later arrivals pass by.
    s_pending = 0;
    ycShowHomePage();
}

void ycHomeClearPending(void)
{
    s_pending = 0;
}

int ycHomePending(void)
{
    return s_pending;
}

// Periodic check, with started holding the clock value at registration. A down connection is given
// YC_HOME_DOWN_WAIT_MS before the page is shown regardless; an offline one is not waited for. In
// other connection states the tick waits for login state 1 or 2. The unsigned difference survives
// a clock wrap: started 4294967290 and now 10 give 16.
static int s_StartTick(uint32_t now, uintptr_t started)
{
    int conn = ycCommConnState();
    if (conn == YC_CONN_DOWN && now - (uint32_t)started < YC_HOME_DOWN_WAIT_MS)
        return 0;
    if (conn != YC_CONN_OFFLINE && conn != YC_CONN_DOWN && ycCommState.loginState != 1 &&
        ycCommState.loginState != 2)
        return 0;
    // Removing itself makes the page appear once per start.
    ycTimerRemovePeriodic(s_StartTick);
    ycShowHomePage();
    return 0;
}

void ycStartAtHome(void)
{
    char buf[16];
    // A missing preference, or text other than "TRUE" in whatever case, starts no timer.
    if (ycPrefsGetValue("StartHomeLocation", buf, sizeof buf) && !strcasecmp(buf, "TRUE"))
        ycTimerAddPeriodic(YC_HOME_TIMER_MS, s_StartTick, ycTimerGetTime());
}

// A location other than the two tested values leaves the stored home as it was.
void ycHomeSaveSettings(int startAtHome, int location, const char *homePage)
{
    ycPrefsSetValue("StartHomeLocation", startAtHome ? "TRUE" : "FALSE");
    char text[256];
    if (location == YC_HOME_SET_CURRENT) {
        ygCamera *c = nullptr;
        // Outside the world scene the world camera supplies the place, since home is a world
        // position. With no camera the old value stays.
        c = s_WorldShown() ? s_PositionCamera() : s_WorldCamera();
        if (c) {
            snprintf(text, sizeof text, "%f %f %f %f %f %f", c->x, c->y, c->z, c->heading, c->pitch, c->roll);
            ycPrefsSetValue("HomeLoc", text);
        }
    } else if (location == YC_HOME_USE_DEFAULT) {
        // The x and y must match the default tested in ycGoHome, or its ground height lookup no
        // longer applies.
        snprintf(text, sizeof text, "%f %f %f %f %f %f", 1057792.0, 1057792.0, 100.0, 0.0, 10.0, 0.0);
        ycPrefsSetValue("HomeLoc", text);
    }
    char url[512];
    // Normalised before storing, since ycShowHomePage fetches the stored text as it stands.
    s_Normalize(homePage ? homePage : "", url, sizeof url);
    ycPrefsSetValue("HomePage", url);
}
