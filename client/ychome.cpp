// Home location and home page (see ychome.h).
#include "client/ychome.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "client/ycconfig.h"
#include "client/ycmove.h"
#include "client/ycuser.h"
#include "runtime/net/ycomm.h"
#include "runtime/ytimer.h"
#include "world/ycscenemgr.h"
#include "runtime/yhooks.h"

static ycHomeHooks_t s_hooks;
static int s_pending;

YH_TABLE(ycHomeHooks_t, s_hooks,
    worldShown, showWorld, positionCamera, worldCamera, terrainHeight, travelBetween, flightSetup,
    urlHistoryNoRelocate, fetchUrl, showDocViewer, normalizeUrl, isNavigating);

void ycHomeSetHooks(const ycHomeHooks_t *hooks)
{
    s_hooks = hooks ? *hooks : ycHomeHooks_t{};
}

static void s_Normalize(const char *in, char *out, size_t size)
{
    if (s_hooks.normalizeUrl) {
        s_hooks.normalizeUrl(in, out, size);
        return;
    }
    snprintf(out, size, "%s%s", !in[0] || strstr(in, "://") ? "" : "http://", in);
}

int ycShowHomePage(void)
{
    char url[256];
    if (!ycPrefsGetValue("HomePage", url, sizeof url) || !url[0])
        return 1;
    if (s_hooks.urlHistoryNoRelocate)
        s_hooks.urlHistoryNoRelocate();
    if (s_hooks.fetchUrl)
        s_hooks.fetchUrl(url);
    if (s_hooks.showDocViewer)
        s_hooks.showDocViewer();
    return 0;
}

void ycHomeUseMovements(void)
{
    s_hooks.worldShown = [] {
        ygObject_t *scene = ycSceneMgrCurrentScene();
        return !scene || ycSceneMgrGetSceneId(scene) == YC_SCENE_WORLD ? 1 : 0;
    };
    s_hooks.showWorld = [] {
        const ygCamera *w = ycSceneMgrGetWorldCamera();
        if (w)
            ycSceneMgrChangeScene("world", w->x, w->y, w->z, w->heading, w->pitch);
    };
    s_hooks.worldCamera = [] { return const_cast<ygCamera *>(ycSceneMgrGetWorldCamera()); };
    s_hooks.travelBetween = [](const float from[3], float fromHeading, float fromPitch, const float to[3],
                               float toHeading, float toPitch) {
        return ygTravelBetween(from, fromHeading, fromPitch, to, toHeading, toPitch) ? 0 : -1;
    };
    s_hooks.flightSetup = [](const ygCamera *from, const ygCamera *to) {
        float target[3] = {to->x, to->y, to->z};
        return ycFlightSetup(const_cast<ygCamera *>(from), target, 0.0f, to->heading, to->pitch);
    };
    s_hooks.isNavigating = ycIsNavigating;
}

// Marks the page pending for the movement just set up; one that already ended (the warp-mode jump
// places the user at once) shows it now, since no later arrival belongs to it.
static void s_PendUntilArrival(void)
{
    s_pending = 1;
    if (s_hooks.isNavigating && !s_hooks.isNavigating())
        ycHomeArrived();
}

void ycGoHome(void)
{
    ygCamera home = {};
    ycGetHomeLocation(&home);
    if (s_hooks.worldShown && !s_hooks.worldShown() && s_hooks.showWorld)
        s_hooks.showWorld();
    ygCamera *at = s_hooks.positionCamera ? s_hooks.positionCamera() : nullptr;
    if (!at)
        return;
    if (hypotf(home.x - at->x, home.y - at->y) <= YC_HOME_TRAVEL_LIMIT) {
        if (home.x == 1057792.0f && home.y == 1057792.0f && s_hooks.terrainHeight)
            home.z = s_hooks.terrainHeight(home.x, home.y);
        const float from[3] = {at->x, at->y, at->z}, to[3] = {home.x, home.y, home.z};
        if (!s_hooks.travelBetween ||
            s_hooks.travelBetween(from, at->heading, at->pitch, to, home.heading, home.pitch) != 0) {
            ycShowHomePage();
            return;
        }
        s_PendUntilArrival();
        return;
    }
    if (s_hooks.flightSetup)
        s_hooks.flightSetup(at, &home);
    s_PendUntilArrival();
}

void ycHomeArrived(void)
{
    if (!s_pending)
        return;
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
        if (s_hooks.worldShown && !s_hooks.worldShown())
            c = s_hooks.worldCamera ? s_hooks.worldCamera() : nullptr;
        else
            c = s_hooks.positionCamera ? s_hooks.positionCamera() : nullptr;
        if (c) {
            snprintf(text, sizeof text, "%f %f %f %f %f %f", c->x, c->y, c->z, c->heading, c->pitch, c->roll);
            ycPrefsSetValue("HomeLoc", text);
        }
    } else if (location == YC_HOME_USE_DEFAULT) {
        snprintf(text, sizeof text, "%f %f %f %f %f %f", 1057792.0, 1057792.0, 100.0, 0.0, 10.0, 0.0);
        ycPrefsSetValue("HomeLoc", text);
    }
    char url[512];
    s_Normalize(homePage ? homePage : "", url, sizeof url);
    ycPrefsSetValue("HomePage", url);
}
