// Home location and home page (see ychome.h).
#include "client/web/ychome.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "client/shell/ycconfig.h"
#include "client/web/ycgosite.h"
#include "client/view/ycmove.h"
#include "client/web/ycurlhist.h"
#include "client/view/ycuser.h"
#include "client/web/ycweblib.h"
#include "runtime/net/ycomm.h"
#include "runtime/ystring.h"
#include "runtime/ytimer.h"
#include "world/ycscenemgr.h"
#include "world/ymscene.h"

// Takes the user to a stored location and shows a stored page once the movement ends. ycGoHome
// picks a travel or a flight and sets s_pending; ycHomeArrived consumes that flag and calls
// ycShowHomePage, while ycHomeClearPending drops it. The timer started by ycStartAtHome shows the
// page without moving anyone.
static int s_pending;

int ycShowHomePage(void)
{
    char url[256];
    if (!ycPrefsGetValue("HomePage", url, sizeof url) || !url[0])
        return 1;
    // Showing the home page does not move the user to its site.
    ycUrlHistoryNoRelocate();
    ycFetchUrl(url, 0);
    ycShowDocViewer();
    return 0;
}

// The neighbours: the scene manager, the user's cameras and the movements.
static int s_WorldShown(void)
{
    ygObject_t *scene = ycSceneMgrCurrentScene();
    // With no scene at all the world counts as shown, so ycGoHome does not try to change scenes.
    return !scene || ycSceneMgrGetSceneId(scene) == YC_SCENE_WORLD ? 1 : 0;
}

static void s_ShowWorld(void)
{
    if (const ygCamera *w = ycSceneMgrGetWorldCamera())
        ycSceneMgrChangeScene("world", w->x, w->y, w->z, w->heading, w->pitch);
}

// Ground only, no objects.
static float s_TerrainHeight(float x, float y)
{
    ygObject_t *scene = ycSceneMgrCurrentScene();
    return scene ? ymSceneGetHeight(scene, x, y, 1e38f, 1) : 0.0f;
}

static void s_FlightSetup(ygCamera *from, const ygCamera *to)
{
    float target[3] = {to->x, to->y, to->z};
    ycFlightSetup(from, target, 0.0f, to->heading, to->pitch);
}

// Marks the page pending for the movement just set up; one that already ended (the warp-mode jump
// places the user at once) shows it now, since no later arrival belongs to it.
static void s_PendUntilArrival(void)
{
    s_pending = 1;
    if (!ycIsNavigating())
        ycHomeArrived();
}

void ycGoHome(void)
{
    ygCamera home = {};
    ycGetHomeLocation(&home);
    if (!s_WorldShown())
        s_ShowWorld();
    ygCamera *at = ycUserPositionCamera();
    if (!at)
        return;
    // A distance equal to the limit still travels. Being 8000 off in both x and y gives about
    // 11314, a travel; 9000 off in both gives about 12728, a flight.
    if (hypotf(home.x - at->x, home.y - at->y) <= YC_HOME_TRAVEL_LIMIT) {
        // The default home is stored with a z of 100; a travel replaces it with the terrain
        // height. The exact comparison works because a float holds 1057792 without rounding.
        if (home.x == 1057792.0f && home.y == 1057792.0f)
            home.z = s_TerrainHeight(home.x, home.y);
        const float from[3] = {at->x, at->y, at->z}, to[3] = {home.x, home.y, home.z};
        // Zero means there is no movement to wait for, so the page is shown now.
        if (!ygTravelBetween(from, at->heading, at->pitch, to, home.heading, home.pitch)) {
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
    // Cleared first, so one movement home shows the page once.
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

static int s_StartTick(uint32_t now, uintptr_t started)
{
    int conn = ycCommConnState();
    // The unsigned difference survives a wrap of the clock: started at 0xFFFFFF00, a now of 0x100
    // gives 512 ms.
    if (conn == YC_CONN_DOWN && now - (uint32_t)started < YC_HOME_DOWN_WAIT_MS)
        return 0;
    if (conn != YC_CONN_OFFLINE && conn != YC_CONN_DOWN && ycCommState.loginState != 1 &&
        ycCommState.loginState != 2)
        return 0;
    ycTimerRemovePeriodic(s_StartTick);
    ycShowHomePage();
    return 0;
}

void ycStartAtHome(void)
{
    char buf[16];
    if (ycPrefsGetValue("StartHomeLocation", buf, sizeof buf) && !strcasecmp(buf, "TRUE"))
        ycTimerAddPeriodic(YC_HOME_TIMER_MS, s_StartTick, ycTimerGetTime());
}

void ycHomeSaveSettings(int startAtHome, int location, const char *homePage)
{
    ycPrefsSetValue("StartHomeLocation", startAtHome ? "TRUE" : "FALSE");
    char text[256];
    if (location == YC_HOME_SET_CURRENT) {
        ygCamera *c = nullptr;
        // In another scene the world camera supplies the place, so HomeLoc holds world
        // coordinates; without a camera the stored value stays.
        c = s_WorldShown() ? ycUserPositionCamera() : const_cast<ygCamera *>(ycSceneMgrGetWorldCamera());
        if (c) {
            snprintf(text, sizeof text, "%f %f %f %f %f %f", c->x, c->y, c->z, c->heading, c->pitch, c->roll);
            ycPrefsSetValue("HomeLoc", text);
        }
    } else if (location == YC_HOME_USE_DEFAULT) {
        snprintf(text, sizeof text, "%f %f %f %f %f %f", 1057792.0, 1057792.0, 100.0, 0.0, 10.0, 0.0);
        ycPrefsSetValue("HomeLoc", text);
    }
    // Stored as a typed address is gone to.
    char url[512];
    // A null or blank field stores an empty text, which makes ycShowHomePage return 1.
    ysCopyField(url, ycGoSiteNormalizeUrl(homePage ? homePage : "").c_str(), sizeof url);
    ycPrefsSetValue("HomePage", url);
}
