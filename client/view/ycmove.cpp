// Movements: shared state, stop, travel, flight, piloting and the navigation request.
#include "client/view/ycmove.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "building/build/ybmmode.h"
#include "building/leasing/ylmgr.h"
#include "client/web/ycgosite.h"
#include "client/web/ychome.h"
#include "client/hud/ycinterface.h"
#include "client/view/ycmarkers.h"
#include "client/view/ycterrain.h"
#include "client/view/ycuser.h"
#include "client/web/ycweblib.h"
#include "client/shell/ydispatch.h"
#include "community/friends/yfmsg.h"
#include "engine/y3dfastmath.h"
#include "platform/kernel/plclock.h"
#include "runtime/ylog.h"
#include "world/ycscenemgr.h"
#include "world/ygpathgen.h"
#include "world/ymscene.h"

// Moves the avatar's camera along generated paths: ground travel, flight through ascent, cloud
// warp and descent, or point-to-point piloting. A set-up function stops the movement in progress,
// then fills the shared state s_m and g_TravelTime; after that ycContinueNavigation advances the
// movement by one step per call until its end hands the controls back. ycProcessNavRequest turns
// the pending request into such a set-up. Progress is counted in calls, not in elapsed time. A
// flight also changes fog, sky and far distance, so both its normal end and ycStopNavigation must
// put back the saved view.
float g_TravelTime = 0.0f;
// While set, travel and flight steps move the camera's position but leave its heading and pitch
// alone. The path set-ups clear it, so a new movement starts with the path in charge of the view.
uint32_t g_UserSteering = 0;

namespace {

constexpr float kPi = 3.14159265358979f;
// Sets the pace in s_DistancePace: 1000 units take about 2.8 seconds.
constexpr float kSecondsPerUnit = 0.0027962f;
// Largest share of a path covered in one step, so even a very short travel takes about 40 steps.
constexpr float kMaxIncrement = 0.025f;
// Step used when no distance pace applies; a path that ends at 1.0 then takes about 334 steps.
constexpr float kIdleIncrement = 0.003f;
// Height above the surface below which s_Travel may bring the camera down early, and also the
// shortest distance for which a mode 4 request minimises the document viewer.
constexpr float kGlideHeight = 84.0f;
constexpr float kAscentAhead = 1000.0f;
// Units the pilot covers in one step, whatever the frame rate.
constexpr float kPilotStep = 17.8816f;

// The single movement in progress. At most one of path travel, piloting or flight is meant to be
// active, which is why the set-ups stop the old one before they fill this in.
struct Move {
    ygPath_t *path = nullptr;
    // 0 for no flight, 1 for the ascent, 2 while waiting for the cloud warp, 3 for the descent.
    uint32_t flightPhase = 0;
    // Owned here and released with delete, so it must come from new.
    ycPilot_t *pilot = nullptr;
    // Added to g_TravelTime after each step. The set-ups mostly scale it by realEnd, so the number
    // of steps does not depend on where the path really ends.
    float increment = kIdleIncrement;
    // Path time at which the movement counts as arrived, found by ycMoveEndTime; it can lie on
    // either side of 1.0.
    float realEnd = 1.0f;
    float finalPoint[3] = {};
    // Start pitch minus end pitch, so the end pitch is startPitch - pitchSpan.
    float startPitch = 0, pitchSpan = 0;
    float startHeading = 0, targetHeading = 0, finalHeading = 0;
    // Signed turns in degrees, each stored as the heading before minus the heading after. The
    // steps therefore subtract a growing share of them.
    float startTurn = 0, finalTurn = 0;
    // Shares of the travel, from 0 to 1, at which the first turn is finished and the last one
    // begins.
    float startTurnEnd = 0, finalTurnStart = 0;
    // Set while a marker waits to be placed at fallbackX, fallbackY; placing it or stopping the
    // movement clears it.
    int fallback = 0;
    float fallbackX = 0, fallbackY = 0;
    int relocateInPageView = 0, warpMode = 0;
};

// What the flight was asked for, kept because the descent is set up only after the cloud warp,
// long after ycFlightSetup has returned.
struct FlightRequest {
    float target[3];
    float standOff, heading, pitch;
};

// The view as it was before the flight. Colours are held from 0 to 1 and turned into bytes by
// s_Byte when they are set.
struct SavedView {
    float farDist, fogStart, fogEnd;
    float fogColor[3];
    float sky[6];
    // Fog colour minus sky colour, so sky + skyToFog * w runs from the sky's own colour at w = 0
    // to the fog's at w = 1.
    float skyToFog[6];
};

Move s_m;
FlightRequest s_FlightRequest;
SavedView s_SavedView;

// Brings an angle into 0 to 360 by whole turns. Exactly 360 stays 360 here; s_Orient folds it to
// 0.
float s_To360(float a)
{
    while (a < 0)
        a += 360.0f;
    while (a > 360.0f)
        a -= 360.0f;
    return a;
}

// Brings a difference of headings to the short way round: 350 - 10 = 340 becomes -20.
float s_To180(float a)
{
    while (a < -180.0f)
        a += 360.0f;
    while (a > 180.0f)
        a -= 360.0f;
    return a;
}

float s_HeadingTo(float ax, float ay, float bx, float by)
{
    return std::atan2(by - ay, bx - ax) * 180.0f / kPi;
}

float s_Rad(float degrees)
{
    return degrees * kPi / 180.0f;
}

uint8_t s_Byte(float v)
{
    // Clamped before the cast, as a blend can run slightly outside 0 to 1 and a float beyond a
    // byte's range has no defined conversion.
    float b = v * 255.0f;
    return (uint8_t)(b < 0 ? 0 : b > 255 ? 255 : b);
}

ygCamera *s_Camera(void)
{
    return ycUserData.positionCamera;
}

ygObject_t *s_Scene(void)
{
    return ycSceneMgrCurrentScene();
}

float s_Height(float x, float y, float startZ, int terrainOnly)
{
    return ymSceneGetHeight(s_Scene(), x, y, startZ, terrainOnly);
}

float s_Ground(float x, float y)
{
    return s_Height(x, y, 1e38f, 1);
}

// Starts the query 3 units above the bare terrain with terrainOnly off, so that objects close to
// the ground can count as well as the terrain.
float s_Surface(float x, float y)
{
    return s_Height(x, y, s_Ground(x, y) + 3.0f, 0);
}

int s_Underwater(void)
{
    return ycSceneMgrGetUnderwaterEffect();
}

void s_SetUnderwater(int on)
{
    ycSceneMgrSetUnderwaterEffect(on);
}

void s_GetSky(uint8_t c[6])
{
    ymSceneGetSkyColors(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], s_Scene());
}

void s_SetSkyBytes(const uint8_t c[6])
{
    if (ygObject_t *scene = s_Scene())
        ymSceneSetSkyColors(scene, c[0], c[1], c[2], c[3], c[4], c[5]);
}

void s_SetSky(const float *c)
{
    uint8_t b[6];
    for (int i = 0; i < 6; i++)
        b[i] = s_Byte(c[i]);
    s_SetSkyBytes(b);
}

void s_EnableNav(int on)
{
    ycInterfaceEnableNavigation(on);
}

int s_MovesBarred(void)
{
    return ycLeaseMgrRunning() || ycConstructGUIIsActive();
}

uint32_t s_Now(void)
{
    return (uint32_t)plClockWallSeconds();
}

void s_SavePosition(void)
{
    ycUserSavePosition(&ycUserData, s_Now());
}

void s_ShowPendingPage(void)
{
    if (ycPagePending)
        ycShowDocViewer();
}

// Clears the flag as it places the marker, so several end routes can call this and the marker is
// still placed once.
void s_PlaceFallbackMarker(void)
{
    if (s_m.fallback) {
        ycTargetPlace(s_m.fallbackX, s_m.fallbackY);
        s_m.fallback = 0;
    }
}

// Sets the perspective to the value it already has; the call is made for what the setter does, not
// to change the mode.
void s_Reapply(void)
{
    ycTerrainSetPerspective(ycTerrainGetPerspective());
}

void s_FreePath(void)
{
    if (s_m.path)
        ygFreePath(s_m.path);
    s_m.path = nullptr;
}

void s_FreePilot(void)
{
    delete s_m.pilot;
    s_m.pilot = nullptr;
}

// Headings are kept in [0, 360): a compass angle or a turn may come in from -180 to 720.
void s_Orient(ygCamera *c, float heading, float pitch)
{
    float h = std::fmod(heading, 360.0f);
    if (h < 0)
        h += 360.0f;
    // A tiny negative heading plus 360 can round to exactly 360 in a float, which would break the
    // range.
    if (h >= 360.0f)
        h = 0;
    ygCameraSetOrientation(c, h, pitch, 0.0f);
}

// The distance pace: about kSecondsPerUnit seconds of travel per unit at the measured frame rate.
float s_DistancePace(float distance)
{
    // The result is the share of the path per frame. For 1000 units s is 2.7962 seconds; at 0.05
    // seconds a frame the step is about 0.0179. A zero distance or a frame time not yet measured
    // would divide by zero, so those take the idle step.
    float s = distance * kSecondsPerUnit;
    float f = (float)ydAverageFrameTime;
    if (f != 0.0f && s / f != 0.0f)
        return std::fmin(f / s, kMaxIncrement);
    return kIdleIncrement;
}

void s_TurnFractions(void)
{
    // Allows about 1.5 degrees of turn per step. With an increment of 0.003, k is 0.002: a start
    // turn of 90 degrees ends at 0.18, and a final turn of 45 begins at 0.91. Each turn is held to
    // its own half of the path, so the two cannot overlap.
    float k = s_m.increment * 20.0f / 30.0f;
    s_m.startTurnEnd = s_m.startTurn == 0.0f ? 0.0f : std::fmin(0.5f, std::fabs(s_m.startTurn) * k);
    s_m.finalTurnStart = s_m.finalTurn == 0.0f ? 1.0f : std::fmax(0.5f, 1.0f - std::fabs(s_m.finalTurn) * k);
}

void s_Arrive(void)
{
    s_SavePosition();
    ycUserSetHistoryMoving(0);
    s_PlaceFallbackMarker();
    s_ShowPendingPage();
}

// ---- flight view ----

void s_RestoreView(void)
{
    ygCamera *v = ycUserData.viewCamera;
    int uw = s_Underwater();
    // The underwater effect is off while fog and sky are written, because ycFlightSetup also read
    // the saved values with it off. Turning it back on afterwards lets it apply over the restored
    // view.
    if (uw)
        s_SetUnderwater(0);
    if (v) {
        ygCameraSetFogDistance(v, s_SavedView.fogStart, s_SavedView.fogEnd);
        ygCameraSetFogColor(v, s_Byte(s_SavedView.fogColor[0]), s_Byte(s_SavedView.fogColor[1]),
                            s_Byte(s_SavedView.fogColor[2]));
    }
    s_SetSky(s_SavedView.sky);
    if (uw)
        s_SetUnderwater(1);
}

void s_RestoreFar(void)
{
    ygCamera *v = ycUserData.viewCamera;
    if (v)
        ygCameraSetLens(v, v->fovH, v->fovV, v->nearDist, s_SavedView.farDist);
}

void s_SetFar(float farDist)
{
    ygCamera *v = ycUserData.viewCamera;
    if (v && v->farDist != farDist)
        ygCameraSetLens(v, v->fovH, v->fovV, v->nearDist, farDist);
}

// White fog from 200 to 400 with the far distance at 400: the state from which the descent's first
// view step blends back to the saved one.
void s_CloudView(void)
{
    ygCamera *v = ycUserData.viewCamera;
    if (v) {
        ygCameraSetFogDistance(v, 200.0f, 400.0f);
        ygCameraSetFogColor(v, 255, 255, 255);
    }
    s_SetFar(400.0f);
}

// ---- travel ----

void s_Travel(float)
{
    ygCamera *c = s_Camera();
    if (!c) {
        ylLogWrite(YL_ERROR, "ygTravel: ?no camera...\n");
        return;
    }
    const float T = g_TravelTime, R = s_m.realEnd;
    // The step that would pass the end goes straight to the final point, so the camera lands there
    // exactly instead of at the last path sample. This uses the same sum that ycContinueTraveling
    // tests after advancing the time.
    if (T + s_m.increment > R) {
        ylLogWrite(YL_DEBUG, "s_Travel QUIT!: g_TravelTime=%5.4f:RealOnePointZeroPoint=%f: p1=%f, %f, %f\n", T, R,
                   s_m.finalPoint[0], s_m.finalPoint[1], s_m.finalPoint[2]);
        float z = s_Height(s_m.finalPoint[0], s_m.finalPoint[1], c->z + 3.0f, 0);
        ygCameraSetPosition(c, s_m.finalPoint[0], s_m.finalPoint[1], z);
        if (!g_UserSteering) {
            s_Orient(c, s_m.finalHeading, s_m.startPitch - s_m.pitchSpan);
            ycPlaceViewCameraBehind();
        }
        s_Reapply();
        return;
    }
    ygPathPoint_t *p = s_m.path ? ygPathGetPoint(s_m.path, T) : nullptr;
    if (!p)
        return;
    float px = p->P_X, py = p->P_Y, pz = p->P_Z;
    ylLogWrite(YL_DEBUG, "s_Travel: t=%5.4f: realt=%f: p1=%f, %f, %f\n", T, R, px, py, pz);
    float d = std::hypot(s_m.finalPoint[0] - px, s_m.finalPoint[1] - py);
    float g = s_Height(px, py, c->z + 3.0f, 0);
    float z = pz;
    // Never below the surface. Close to it, the height above the surface may not exceed the
    // distance left, which gives a 45 degree glide: with the surface at 10, the path at 60 and 20
    // units to go, z becomes 30.
    if (z < g)
        z = g;
    else if (z - g < kGlideHeight && d < z - g)
        z = g + d;
    float u = T / R, heading = 0, pitch = 0;
    if (!g_UserSteering) {
        pitch = s_m.startPitch - u * s_m.pitchSpan;
        // Start turn, straight middle, final turn. A startTurnEnd of 0 never reaches its division,
        // because u is not below 0, and a finalTurnStart of 1 is caught before the last division.
        // From 350 to 10 the stored turn is -20, so the heading climbs to 370 and s_Orient folds
        // it to 10.
        if (T <= 0)
            heading = s_m.startHeading;
        else if (u >= 1.0f)
            heading = s_m.finalHeading;
        else if (u < s_m.startTurnEnd)
            heading = s_m.startHeading - (u / s_m.startTurnEnd) * s_m.startTurn;
        else if (s_m.finalTurn == 0.0f || u < s_m.finalTurnStart)
            heading = s_m.targetHeading;
        else if (s_m.finalTurnStart >= 1.0f || s_m.finalTurnStart <= 0.0f)
            heading = s_m.finalHeading;
        else
            heading = s_m.targetHeading - (u - s_m.finalTurnStart) / (1.0f - s_m.finalTurnStart) * s_m.finalTurn;
    }
    ygCameraSetPosition(c, px, py, z);
    if (!g_UserSteering) {
        s_Orient(c, heading, pitch);
        if (u > s_m.finalTurnStart)
            ycPlaceViewCameraBehind();
    }
}

// ---- flight ----

void s_FlightViewStep(float u)
{
    ygCamera *v = ycUserData.viewCamera;
    const SavedView &sv = s_SavedView;
    float sky[6];
    // Ascent: the view closes in. The fog start shrinks to 200 from a quarter of the way on, while
    // the fog end and far distance hold until three quarters and then shrink to 400. At u = 0.875,
    // f is 0.5, so a far distance of 10000 has come down to 5200. The sky reaches the fog colour
    // at the end, matching what s_FlightPhaseEnd sets.
    if (s_m.flightPhase == 1) {
        float n = u < 0.25f ? 1.0f : std::clamp(1.0f - (u - 0.25f) * 1.333f, 0.0f, 1.0f);
        float f = u < 0.75f ? 1.0f : std::clamp(1.0f - (u - 0.75f) * 4.0f, 0.0f, 1.0f);
        if (v)
            ygCameraSetFogDistance(v, 200.0f + (sv.fogStart - 200.0f) * n, 400.0f + (sv.fogEnd - 400.0f) * f);
        float w = std::fmin(u, 1.0f);
        for (int i = 0; i < 6; i++)
            sky[i] = sv.sky[i] + sv.skyToFog[i] * w;
        s_SetSky(sky);
        s_SetFar(400.0f + (sv.farDist - 400.0f) * f);
        return;
    }
    // Descent: the fog opens again, its end twice as fast as its start, so the saved fog end is
    // reached half-way down.
    if (v)
        ygCameraSetFogDistance(v, 200.0f + (sv.fogStart - 200.0f) * std::fmin(u, 1.0f),
                               400.0f + (sv.fogEnd - 400.0f) * std::fmin(2.0f * u, 1.0f));
    // During the first quarter the fog goes from white to its saved colour and the sky matches it.
    // After that the sky fades from the fog colour to its own. Both branches give the saved fog
    // colour at u = 0.25, so there is no jump.
    if (u < 0.25f) {
        float w = 1.0f - 4.0f * u, fog[3];
        for (int i = 0; i < 3; i++)
            fog[i] = sv.fogColor[i] + (1.0f - sv.fogColor[i]) * w;
        if (v)
            ygCameraSetFogColor(v, s_Byte(fog[0]), s_Byte(fog[1]), s_Byte(fog[2]));
        for (int i = 0; i < 6; i++)
            sky[i] = fog[i % 3];
    } else {
        float w = std::clamp(1.0f - (u - 0.25f) * 1.333f, 0.0f, 1.0f);
        for (int i = 0; i < 6; i++)
            sky[i] = sv.sky[i] + sv.skyToFog[i] * w;
    }
    s_SetSky(sky);
    s_SetFar(sv.farDist);
}

void s_FlightPhaseEnd(ygCamera *c)
{
    if (s_m.flightPhase == 1) {
        ygCamera *v = ycUserData.viewCamera;
        if (v)
            ygCameraSetFogDistance(v, 200.0f, 400.0f);
        float sky[6];
        for (int i = 0; i < 6; i++)
            sky[i] = s_SavedView.fogColor[i % 3];
        s_SetSky(sky);
        s_SetFar(400.0f);
        // Set before the warp is requested, so that a descent started from inside that call would
        // not have its phase 3 overwritten.
        s_m.flightPhase = 2;
        const float *t = s_FlightRequest.target;
        ycSceneMgrCloudWarp(t[0], t[1], c->z);
    } else {
        // End of the descent: view, position, controls and saved position are all settled here, as
        // no further step runs once the phase is 0.
        s_RestoreView();
        ygCameraSetPosition(c, s_m.finalPoint[0], s_m.finalPoint[1], s_m.finalPoint[2]);
        ycPlaceViewCameraBehind();
        s_RestoreFar();
        s_ShowPendingPage();
        s_m.flightPhase = 0;
        s_m.increment = kIdleIncrement;
        s_m.fallback = 0;
        s_EnableNav(1);
        s_SavePosition();
        ycUserSetHistoryMoving(0);
    }
}

int s_CloudWarpRunning(void)
{
    return ycSceneMgrGetCloudWarpState();
}

// ---- piloting ----

void s_PilotPointAhead(float *point, float distance)
{
    ygCamera *c = s_Camera();
    point[0] = c->x + distance * c->forward[0];
    point[1] = c->y + distance * c->forward[1];
    point[2] = c->z + distance * std::sin(s_Rad(c->pitch));
    // The step never goes below the surface at the new point, even when the nose points down.
    float g = s_Surface(point[0], point[1]);
    if (point[2] < g)
        point[2] = g;
}

int s_PilotProbe(int sx, int sy, float *distance)
{
    ygObject_t *actor = nullptr;
    float x, y, z;
    return ymScenePickActor(s_Scene(), s_Camera(), sx, sy, &actor, &x, &y, &z, distance) && actor ? 1 : 0;
}

void s_ScreenCentre(int *cx, int *cy)
{
    *cx = ycUserData.window.width / 2;
    *cy = ycUserData.window.height / 2;
}

int s_PilotAvoidObstacle(const float *point)
{
    ygCamera *c = s_Camera();
    float dx = point[0] - c->x, dy = point[1] - c->y, dz = point[2] - c->z;
    // An obstacle matters only when it is nearer than fifty times the length of the planned step.
    float L = 50.0f * ygFastSqrt(dx * dx + dy * dy + dz * dz);
    int cx, cy;
    s_ScreenCentre(&cx, &cy);
    float hit = 0;
    if (!s_PilotProbe(cx, cy, &hit) || hit >= L)
        return 0;
    float H = c->heading, heading = H + 5.0f;
    // Probes ever further from the centre, 10 to 90 pixels, left before right. The first clear
    // side sets the turn at 0.2 degrees per pixel: clear at 30 to the left gives +6. If neither
    // side clears, the default of +5 stays. Headings grow to the left.
    for (int k = 10; k <= 90; k += 10) {
        float left = 0, right = 0;
        int hitLeft = s_PilotProbe(cx - k, cy, &left);
        int hitRight = s_PilotProbe(cx + k, cy, &right);
        if (!hitLeft || left > L) {
            heading = H + 0.2f * (float)k;
            break;
        }
        if (!hitRight || right > L) {
            heading = H - 0.2f * (float)k;
            break;
        }
    }
    s_Orient(c, s_To360(heading), c->pitch);
    return 1;
}

void s_ContinuePiloting(float)
{
    ycPilot_t *p = s_m.pilot;
    ygCamera *c = s_Camera();
    if (!p || !c)
        return;
    // Such a tight test works because the last step of the approach puts the camera on exactly
    // these float coordinates.
    if (std::fabs(c->x - (float)p->targetX) < 1e-5f && std::fabs(c->y - (float)p->targetY) < 1e-5f) {
        // A user who steers keeps their own view: the final turn is skipped and the pilot ends at
        // once.
        if (g_UserSteering) {
            g_UserSteering = 0;
        } else {
            float dh = p->finalHeading - c->heading;
            if (dh >= -2.0f && dh <= 2.0f) {
                s_Orient(c, p->finalHeading, p->finalPitch);
                ycPlaceViewCameraBehind();
            } else {
                // Turns one degree a step on the spot. The early return keeps the pilot alive, so
                // the next step goes on turning until it is within 2 degrees and snaps to the
                // final heading.
                float h = dh > 0 && dh < 180.0f ? c->heading + 1.0f : c->heading - 1.0f;
                s_Orient(c, s_To360(h), p->finalPitch);
                ycPlaceViewCameraBehind();
                return;
            }
        }
        ylLogWrite(YL_DEBUG, "s_ContinuePiloting QUIT!: p1=(%f, %f, %f) heading=%f, pitch=%f\n", c->x, c->y, c->z,
                   c->heading, c->pitch);
        s_FreePilot();
        s_Arrive();
        s_Reapply();
        s_EnableNav(1);
        return;
    }
    float next[3] = {c->x, c->y, c->z};
    float H = c->heading, P = c->pitch;
    float tx = (float)p->targetX, ty = (float)p->targetY;
    float d = std::hypot(tx - c->x, ty - c->y);
    float dp;
    // The descent begins where the slope from cruise height to the target is about 5 degrees: 100
    // / 1143 is the tangent of 5.
    if (d < 11.43f * p->cruiseHeight) {
        float gT = s_Surface(tx, ty);
        // A surface height of zero is not aimed at; the nose then settles towards 10 degrees down
        // instead.
        if (std::fabs(gT) < 1e-5f) {
            dp = -10.0f - P;
        } else {
            p->targetZ = gT;
            float want;
            if (std::fabs(c->x - tx) < 1e-5f && std::fabs(c->y - ty) < 1e-5f)
                want = c->z < gT ? 90.0f : -90.0f;
            else
                want = std::atan(((float)p->targetZ - c->z) / d) * 180.0f / kPi;
            dp = want - P;
        }
    } else {
        // Cruising: climb at 10 degrees while lower than cruiseHeight above the terrain, otherwise
        // level out.
        float g = s_Ground(c->x, c->y);
        dp = c->z - g < p->cruiseHeight ? 10.0f - P : -P;
    }
    // One degree a step at most. A difference of up to 2 degrees is left alone, which keeps the
    // nose from swinging around the wanted pitch.
    float pitch = dp >= -2.0f && dp <= 2.0f ? P : dp > 0 ? P + 1.0f : P - 1.0f;
    s_Orient(c, H, pitch);
    // The last step lands on the target itself rather than flying past it, which the arrival test
    // above needs.
    if (d <= kPilotStep) {
        next[0] = tx;
        next[1] = ty;
        next[2] = s_Surface(tx, ty);
    } else {
        s_PilotPointAhead(next, kPilotStep);
        // Avoidance has changed the camera's heading, so the point ahead must be worked out again
        // from it.
        if (s_PilotAvoidObstacle(next)) {
            s_PilotPointAhead(next, kPilotStep);
        } else {
            float hd = s_To360(s_HeadingTo(c->x, c->y, tx, ty));
            float dh = hd - H;
            // Turns towards the target by 2 degrees a step and snaps to it within 1.
            float h = dh >= -1.0f && dh <= 1.0f ? hd : dh > 0 && dh < 180.0f ? H + 2.0f : H - 2.0f;
            s_Orient(c, s_To360(h), pitch);
            float ahead[3];
            s_PilotPointAhead(ahead, kPilotStep);
            int cx, cy;
            s_ScreenCentre(&cx, &cy);
            float hit = 0;
            // The new heading is kept only if nothing is hit nearer than the target. Otherwise the
            // old heading comes back, so the pilot passes along an obstacle instead of turning
            // into it. The probe looks through the camera, which is why the turn is applied before
            // it is tested.
            if (!s_PilotProbe(cx, cy, &hit) || hit > d) {
                for (int i = 0; i < 3; i++)
                    next[i] = ahead[i];
            } else {
                s_Orient(c, H, pitch);
                s_PilotPointAhead(next, kPilotStep);
            }
        }
    }
    ygCameraSetPosition(c, next[0], next[1], next[2]);
    ycPlaceViewCameraBehind();
    s_Reapply();
}

// ---- navigation requests ----

void s_ReturnToWorld(void)
{
    ygObject_t *current = ycSceneMgrCurrentScene();
    if (!current || ycSceneMgrGetSceneId(current) == YC_SCENE_WORLD)
        return;
    const ygCamera *w = ycSceneMgrGetWorldCamera();
    if (w)
        ycSceneMgrChangeScene("world", w->x, w->y, w->z, w->heading, w->pitch);
}

// A move to the target by distance: a flight beyond the flight distance, else a travel to the
// ground there.
void s_MoveTo(ygCamera *c, float *target, float standOff, float heading)
{
    float d = std::hypot(target[0] - c->x, target[1] - c->y);
    if (d > (float)YC_FLIGHT_DISTANCE) {
        // A pitch of -180 lies outside -90 to 90, which the flight code replaces with its default
        // of 10.
        ycFlightSetup(c, target, standOff, heading, -180.0f);
    } else {
        target[2] = s_Height(target[0], target[1], 1e38f, 0);
        ygTravelSetup(c, target, nullptr, standOff, heading);
    }
}

void s_GoToSite(const char *url, float *target, float standOff, float heading)
{
    // A copy is passed, so whatever the callee does to the target stays out of the caller's array.
    float t[3] = {target[0], target[1], target[2]};
    ycGoToSite(url, t, nullptr, standOff, heading);
}

// The start every set-up shares: a camera, the movement in progress stopped, and no Leasing
// Manager or build mode.
int s_BeginSetup(ygCamera *camera, const char *who)
{
    if (!camera) {
        ylLogWrite(YL_ERROR, "%s: ?no camera...\n", who);
        return 0;
    }
    // Comes before the bar is tested, so a set-up that is refused has still ended the old
    // movement.
    if (ycIsNavigating())
        ycStopNavigation();
    return !s_MovesBarred();
}

// Needs the path, the final point and a target heading already brought into 0 to 360, so the
// set-ups call it after those are stored.
void s_SearchEnd(void)
{
    s_m.realEnd = ycMoveEndTime(s_m.path, s_m.finalPoint, s_m.targetHeading);
}

}   // namespace

// The phase is tested as well because a flight has no path while it waits for the cloud warp;
// ycHasPathOrPilot is 0 in that stretch.
int ycIsNavigating(void)
{
    return s_m.path || s_m.pilot || s_m.flightPhase != 0;
}

int ycIsFlying(void)
{
    return s_m.flightPhase != 0;
}

int ycIsPiloting(void)
{
    return s_m.pilot != nullptr;
}

int ycHasPathOrPilot(void)
{
    return s_m.path || s_m.pilot;
}

void ycSetUserSteering(int on)
{
    g_UserSteering = on ? 1u : 0u;
}

void ycSetFallbackTarget(float x, float y)
{
    s_m.fallback = 1;
    s_m.fallbackX = x;
    s_m.fallbackY = y;
}

int ycFallbackPending(void)
{
    return s_m.fallback;
}

ycMoveState_t ycMoveGetState(void)
{
    ycMoveState_t s = {};
    s.flightPhase = s_m.flightPhase;
    s.increment = s_m.increment;
    s.realEnd = s_m.realEnd;
    for (int i = 0; i < 3; i++)
        s.finalPoint[i] = s_m.finalPoint[i];
    s.startHeading = s_m.startHeading;
    s.targetHeading = s_m.targetHeading;
    s.finalHeading = s_m.finalHeading;
    s.startTurn = s_m.startTurn;
    s.finalTurn = s_m.finalTurn;
    s.startTurnEnd = s_m.startTurnEnd;
    s.finalTurnStart = s_m.finalTurnStart;
    s.startPitch = s_m.startPitch;
    s.pitchSpan = s_m.pitchSpan;
    return s;
}

// Finds where a path really ends by sampling it from 0.8 to 1.9995 in steps of 0.0005. The first
// sample within half a unit of the final point wins, or the first that has passed it. Without
// either, or without a path, the end is 1.0.
float ycMoveEndTime(ygPath_t *path, const float *finalPoint, float targetHeading)
{
    for (int i = 0; i < 2400; i++) {
        float t = 0.8f + 0.0005f * (float)i;
        ygPathPoint_t *p = path ? ygPathGetPoint(path, t) : nullptr;
        if (!p)
            continue;
        float px = p->P_X, py = p->P_Y, pz = p->P_Z;
        float d = std::hypot(finalPoint[0] - px, finalPoint[1] - py);
        ylLogWrite(YL_DEBUG, "s_SetRealOnePointZeroPointOnPath dist=%f: RealEndTime %f: new time:%f NEXT point=%f, %f, %f\n",
                   d, t, p->P_T, px, py, pz);
        if (d < 0.5f) {
            ylLogWrite(YL_DEBUG, "s_SetRealOnePointZeroPointOnPath CLOSE ENOUGH");
            return t;
        }
        float a = s_To360(s_HeadingTo(px, py, finalPoint[0], finalPoint[1]));
        float diff = std::fabs(a - targetHeading);
        // The final point now lies behind the direction of travel. The upper limit handles the
        // wrap at north of the scale: bearings 350 and 10 differ by 340 here but are only 20
        // apart, so that is not behind.
        if (diff > 90.0f && diff < 270.0f) {
            ylLogWrite(YL_DEBUG, "s_SetRealOnePointZeroPointOnPath BEHIND");
            return t;
        }
    }
    return 1.0f;
}

void ycPlaceViewCameraBehind(void)
{
    ygCamera *c = s_Camera(), *v = ycUserData.viewCamera;
    if (!c || !v || !ycTerrainGetPerspective())
        return;
    float a = s_Rad(s_To360(c->heading + 180.0f));
    float vx = c->x + 30.0f * std::cos(a), vy = c->y + 30.0f * std::sin(a);
    // The higher of the camera and the surface under the new spot, so that a slope behind the
    // avatar does not swallow the view camera.
    float z = std::fmax(c->z, s_Surface(vx, vy));
    ygCameraSetPosition(v, vx, vy, z + 4.0f);
    ygCameraSetOrientation(v, c->heading, 0.0f, 0.0f);
}

// Ends any movement where it stands and can be called when none is running. The waiting marker is
// dropped, not placed. Only a flight goes past the early return, since only a flight has changed
// the view.
void ycStopNavigation(void)
{
    s_m.fallback = 0;
    ycHomeClearPending();
    ycUserSetHistoryMoving(0);
    s_FreePath();
    s_FreePilot();
    s_EnableNav(1);
    ycTerrainStopMotion();
    if (s_m.flightPhase == 0)
        return;
    // The warp is ended before the phase is cleared; otherwise it could go on without a flight to
    // return to.
    if (s_CloudWarpRunning())
        ycSceneMgrEndCloudWarp();
    s_RestoreView();
    s_RestoreFar();
    ygCamera *c = s_Camera();
    if (c) {
        s_Orient(c, c->heading, 10.0f);
        float ax, ay;
        ycGetCellAnchor(c->x, c->y, &ax, &ay);
        float d = std::hypot(c->x - ax, c->y - ay);
        // A flight cut short within 400 units of the cell's anchor is pushed out to 405 from it:
        // at a distance of 100 the camera moves 305 further along the same line.
        if (d < 400.0f) {
            // Along the line from the anchor through the camera; straight along +x when on it.
            float ux = d > 0 ? (c->x - ax) / d : 1.0f, uy = d > 0 ? (c->y - ay) / d : 0.0f;
            ygCameraSetPosition(c, c->x + ux * (405.0f - d), c->y + uy * (405.0f - d), c->z);
        }
    }
    s_m.flightPhase = 0;
}

void ycContinueNavigation(float dt)
{
    // Flight is tested first because it also uses s_m.path; testing the path first would run its
    // ascent as a ground travel.
    if (s_m.flightPhase != 0)
        ycContinueFlying(dt);
    else if (s_m.pilot)
        s_ContinuePiloting(dt);
    else if (s_m.path)
        ycContinueTraveling(dt);
}

// Starts a ground travel and returns 1, or returns 0 when there is no camera, moves are barred, a
// page takes over or no path is found. A stand-off of 0 goes onto the target and turns to the
// given heading; any other value stops short of it, facing it.
int ygTravelSetup(ygCamera *camera, const float *target, ygObject_t *siteObject, float standOff, float heading)
{
    if (!s_BeginSetup(camera, "ygTravelSetup"))
        return 0;
    if (ycGetPageViewMode() == 1 && ycPagePending) {
        ycShowDocViewer();
        if (!s_m.relocateInPageView && !siteObject) {
            ycStopNavigation();
            return 0;
        }
    }
    s_SavePosition();
    g_UserSteering = 0;
    s_m.path = ygGenerateTravelPath(camera->x, camera->y, camera->z, s_Rad(camera->heading), target[0], target[1],
                                    target[2], siteObject, standOff, heading, s_Scene());
    if (!s_m.path) {
        s_PlaceFallbackMarker();
        s_ShowPendingPage();
        return 0;
    }
    s_EnableNav(0);
    if (standOff == 0.0f) {
        for (int i = 0; i < 3; i++)
            s_m.finalPoint[i] = target[i];
        float a[2] = {}, b[2] = {};
        if (ygPathPoint_t *p = ygPathGetPoint(s_m.path, 0.2f)) {
            a[0] = p->P_X;
            a[1] = p->P_Y;
        }
        if (ygPathPoint_t *p = ygPathGetPoint(s_m.path, 0.8f)) {
            b[0] = p->P_X;
            b[1] = p->P_Y;
        }
        // The heading of the middle stretch is the line between the path points at 0.2 and 0.8,
        // which leaves out the curves at both ends.
        s_m.targetHeading = s_HeadingTo(a[0], a[1], b[0], b[1]);
    } else {
        // Steps back from the target towards the camera: from (0, 0) to (100, 0) with a stand-off
        // of 10, the final point is (90, 0) and the heading 0.
        float a = s_Rad(s_To360(s_HeadingTo(camera->x, camera->y, target[0], target[1]) + 180.0f));
        s_m.finalPoint[0] = target[0] + standOff * std::cos(a);
        s_m.finalPoint[1] = target[1] + standOff * std::sin(a);
        s_m.finalPoint[2] = target[2];
        s_m.targetHeading = s_HeadingTo(camera->x, camera->y, target[0], target[1]);
    }
    g_TravelTime = 0;
    s_m.startPitch = camera->pitch;
    // Every ground travel set up here ends at a pitch of 10: from -20 the span is -30, and -20 +
    // 30 = 10.
    s_m.pitchSpan = camera->pitch - 10.0f;
    s_m.startHeading = s_To360(camera->heading);
    s_m.targetHeading = s_To360(s_m.targetHeading);
    if (standOff == 0.0f) {
        s_m.finalHeading = s_To360(heading);
        s_m.finalTurn = s_To180(s_m.targetHeading - s_m.finalHeading);
    } else {
        s_m.finalHeading = s_m.targetHeading;
        s_m.finalTurn = 0;
    }
    s_m.startTurn = s_To180(s_m.startHeading - s_m.targetHeading);
    s_SearchEnd();
    float i = ycPagePending ? ycGetNewTravelTimeIncrement()
                            : s_DistancePace(std::hypot(s_m.finalPoint[0] - camera->x, s_m.finalPoint[1] - camera->y));
    // Scaled by the real end, so a path that ends at 1.2 takes as many steps as one that ends at
    // 1.0.
    s_m.increment = s_m.realEnd * i;
    s_TurnFractions();
    return 1;
}

// Travels between two given poses without reading the camera; the first step then puts the camera
// on the path. The 0.01 goes only to the path generator, and the final point is the end position
// itself.
int ygTravelBetween(const float *startPosition, float startHeading, float startPitch, const float *endPosition,
                    float endHeading, float endPitch)
{
    g_UserSteering = 0;
    if (ycIsNavigating())
        ycStopNavigation();
    const float *s = startPosition, *e = endPosition;
    s_m.path = ygGenerateTravelPath(s[0], s[1], s[2], s_Rad(startHeading), e[0], e[1], e[2], nullptr, 0.01f,
                                    endHeading, s_Scene());
    if (!s_m.path) {
        ylLogWrite(YL_ERROR, "ygTravelBetween: ?failed to generate travel path...\n");
        return 0;
    }
    s_SavePosition();
    g_TravelTime = 0;
    s_m.startPitch = startPitch;
    s_m.pitchSpan = startPitch - endPitch;
    s_m.startHeading = s_To360(startHeading);
    s_m.targetHeading = s_To360(s_HeadingTo(s[0], s[1], e[0], e[1]));
    s_m.finalHeading = s_To360(endHeading);
    s_m.finalTurn = s_To180(s_m.targetHeading - s_m.finalHeading);
    s_m.startTurn = s_To180(s_m.startHeading - s_m.targetHeading);
    for (int i = 0; i < 3; i++)
        s_m.finalPoint[i] = e[i];
    s_SearchEnd();
    s_m.increment = s_m.realEnd * s_DistancePace(std::hypot(e[0] - s[0], e[1] - s[1]));
    s_TurnFractions();
    return 1;
}

// The heading stays at the start heading throughout and the end heading is not used. The pace is
// the plain idle step, independent of distance.
int ygTravelBetweenBirdsEye(const float *startPosition, float startHeading, float startPitch,
                            const float *endPosition, float, float endPitch)
{
    g_UserSteering = 0;
    if (ycIsNavigating())
        ycStopNavigation();
    const float *s = startPosition, *e = endPosition;
    s_m.path = ygGenerateBirdsEyePath(s[0], s[1], s[2], s_Rad(startHeading), e[0], e[1], e[2], nullptr, 0, 0,
                                      s_Scene());
    if (!s_m.path) {
        ylLogWrite(YL_ERROR, "ygTravelBetween: ?failed to generate travel path...\n");
        return 0;
    }
    s_SavePosition();
    s_m.increment = kIdleIncrement;
    g_TravelTime = 0;
    s_m.startPitch = startPitch;
    s_m.pitchSpan = startPitch - endPitch;
    s_m.startHeading = s_m.targetHeading = s_m.finalHeading = s_To360(startHeading);
    s_m.startTurn = s_m.finalTurn = 0;
    // The heading is constant: no turn, and the view camera follows from the start.
    s_m.startTurnEnd = 0;
    s_m.finalTurnStart = 1.0f;
    for (int i = 0; i < 3; i++)
        s_m.finalPoint[i] = e[i];
    s_SearchEnd();
    return 1;
}

void ycContinueTraveling(float dt)
{
    s_Travel(dt);
    if (ycPagePending) {
        // While a page is loading the pace is fetched anew at each step, replacing the one from
        // the set-up.
        s_m.increment = ycGetNewTravelTimeIncrement();
        ylLogWrite(YL_DEBUG, "ycContinueTraveling(dt [%f] increment [%f] t1 [%f]", dt, s_m.increment, g_TravelTime);
    }
    ylLogWrite(YL_DEBUG, "ycContinueTraveling incr = %f, dt = %f, incr * dt = %f", s_m.increment, dt,
               s_m.increment * dt);
    g_TravelTime += s_m.increment;
    ylLogWrite(YL_DEBUG, "ycContinueTraveling(s_RealOnePointZeroPoint %f)", s_m.realEnd);
    if (g_TravelTime > s_m.realEnd) {
        // The path goes first, so ycIsNavigating no longer reports this travel while the arrival
        // calls run.
        s_FreePath();
        g_UserSteering = 0;
        s_Arrive();
        s_Reapply();
        s_EnableNav(1);
    }
}

// Starts a flight or, in warp mode or page view with a page waiting, moves there at once. It
// returns 0 on every route, also when the ascent has begun, so use ycIsFlying to find out. The
// warp route writes the surface height into target[2].
int ycFlightSetup(ygCamera *camera, float *target, float standOff, float heading, float pitch)
{
    if (!s_BeginSetup(camera, "ycFlightSetup"))
        return 0;
    // Read before the viewer is shown, since the choice of the warp route below depends on how
    // things stood on entry.
    int pendingAtStart = ycPagePending;
    int pageView = ycGetPageViewMode() == 1;
    if (pageView && ycPagePending) {
        ycShowDocViewer();
        if (!s_m.relocateInPageView) {
            ycStopNavigation();
            return 0;
        }
    }
    // A leader's flights and travels go to its followers.
    yfSendLeaderPosition(target, standOff, heading, pitch);
    s_SavePosition();
    g_UserSteering = 0;
    if (s_m.warpMode || (pageView && pendingAtStart)) {
        // Only a page that waits is shown: an empty viewer would take the keyboard from the view.
        s_ShowPendingPage();
        ycSceneMgrWarp(target[0], target[1]);
        target[2] = s_Surface(target[0], target[1]);
        float p = pitch >= -90.0f && pitch <= 90.0f ? pitch : 10.0f;
        s_PlaceFallbackMarker();
        if (standOff == 0.0f) {
            ygCameraSetPosition(camera, target[0], target[1], target[2]);
            s_Orient(camera, heading, p);
        } else {
            // Facing the target from S is facing it from where the camera was: taken from there, as
            // a stand-off far below a float's step at world coordinates (the map's 0.01) would
            // leave S on the target and its heading to noise.
            float toTarget = s_HeadingTo(camera->x, camera->y, target[0], target[1]);
            float a = s_Rad(s_To360(toTarget + 180.0f));
            float sx = target[0] + standOff * std::cos(a), sy = target[1] + standOff * std::sin(a);
            ygCameraSetPosition(camera, sx, sy, s_Surface(sx, sy));
            s_Orient(camera, toTarget, p);
        }
        ycPlaceViewCameraBehind();
        s_m.flightPhase = 0;
        s_m.fallback = 0;
        ycUserSetHistoryMoving(0);
        return 0;
    }
    ycMinimizeDocViewer();
    s_EnableNav(0);
    ygCamera *v = ycUserData.viewCamera;
    SavedView &sv = s_SavedView;
    sv.farDist = v ? v->farDist : 0.0f;
    int uw = s_Underwater();
    // Sky and fog are read with the underwater effect off, so that its colours are not saved as
    // the normal view.
    if (uw)
        s_SetUnderwater(0);
    uint8_t sky[6];
    s_GetSky(sky);
    if (v) {
        sv.fogStart = v->fogStart;
        sv.fogEnd = v->fogEnd;
        sv.fogColor[0] = v->fogRed;
        sv.fogColor[1] = v->fogGreen;
        sv.fogColor[2] = v->fogBlue;
    }
    for (int i = 0; i < 6; i++) {
        sv.sky[i] = (float)sky[i] / 255.0f;
        sv.skyToFog[i] = sv.fogColor[i % 3] - sv.sky[i];
    }
    if (uw)
        s_SetUnderwater(1);
    s_m.flightPhase = 1;
    for (int i = 0; i < 3; i++)
        s_FlightRequest.target[i] = target[i];
    s_FlightRequest.standOff = standOff;
    s_FlightRequest.heading = heading;
    s_FlightRequest.pitch = pitch;
    s_m.targetHeading = s_To360(s_HeadingTo(camera->x, camera->y, target[0], target[1]));
    s_m.path = ygGenerateAscentPath(camera->x, camera->y, camera->z, s_Rad(camera->heading), target[0], target[1],
                                    target[2], nullptr, standOff, heading, s_Scene());
    if (!s_m.path) {
        s_PlaceFallbackMarker();
        s_ShowPendingPage();
        return 0;
    }
    float a = s_Rad(s_m.targetHeading);
    // The ascent aims 1000 units ahead in the target's direction, not at the target; the cloud
    // warp covers the rest.
    s_m.finalPoint[0] = camera->x + kAscentAhead * std::cos(a);
    s_m.finalPoint[1] = camera->y + kAscentAhead * std::sin(a);
    s_m.finalPoint[2] = camera->z;
    g_TravelTime = 0;
    s_m.increment = kIdleIncrement;
    // Equal values make the end pitch 0, so the camera levels out whatever pitch it started from.
    s_m.startPitch = s_m.pitchSpan = camera->pitch;
    s_m.startHeading = s_To360(camera->heading);
    s_m.finalHeading = s_m.targetHeading;
    s_m.finalTurn = 0;
    s_m.startTurn = s_To180(s_m.startHeading - s_m.targetHeading);
    s_SearchEnd();
    // 0.003 * 4.25 is 0.01275 of the path a step, so the ascent takes about 78 steps.
    s_m.increment = s_m.realEnd * kIdleIncrement * 4.25f;
    return 0;
}

// Second half of a flight, run once the world is at the target. It depends on s_FlightRequest and
// on the heading the camera kept from the ascent, so ycFlightSetup must have come first.
int ycDescentSetup(void)
{
    s_m.flightPhase = 3;
    ygCamera *c = s_Camera();
    if (!c)
        return 1;
    int uw = s_Underwater();
    if (uw)
        s_SetUnderwater(0);
    s_CloudView();
    if (uw)
        s_SetUnderwater(1);
    // The pitch is set before startPitch is read from the camera below, and matches the -40 that
    // the first part of the descent holds.
    ygCameraSetOrientation(c, c->heading, -40.0f, c->roll);
    float a = s_Rad(s_To360(c->heading + 180.0f));
    FlightRequest &r = s_FlightRequest;
    if (r.standOff != 0.0f) {
        float fx = r.target[0] + r.standOff * std::cos(a), fy = r.target[1] + r.standOff * std::sin(a);
        s_m.finalPoint[0] = fx;
        s_m.finalPoint[1] = fy;
        s_m.finalPoint[2] = s_Surface(fx, fy);
    } else {
        r.target[2] = s_Surface(r.target[0], r.target[1]);
        for (int i = 0; i < 3; i++)
            s_m.finalPoint[i] = r.target[i];
    }
    float sx = r.target[0] + 2304.0f * std::cos(a), sy = r.target[1] + 2304.0f * std::sin(a);
    // Starts 2304 units short of the target along the flight heading and 4608 above the ground.
    // The path is generated from the camera's position, so this move has to come first.
    ygCameraSetPosition(c, sx, sy, s_Ground(sx, sy) + 4608.0f);
    ycPlaceViewCameraBehind();
    s_PlaceFallbackMarker();
    s_FreePath();
    s_m.path = ygGenerateDescentPath(c->x, c->y, c->z, s_Rad(c->heading), s_m.finalPoint[0], s_m.finalPoint[1],
                                     s_m.finalPoint[2], nullptr, 0, r.heading, s_Scene());
    if (!s_m.path) {
        s_ShowPendingPage();
        return 1;
    }
    g_TravelTime = 0;
    s_m.startPitch = c->pitch;
    // Written back into the request because ycContinueFlying reads the end pitch from there.
    if (r.pitch < -90.0f || r.pitch > 90.0f)
        r.pitch = 10.0f;
    s_m.pitchSpan = s_m.startPitch - r.pitch;
    s_m.increment = kIdleIncrement;
    s_m.startTurn = 0;
    s_m.startHeading = s_m.targetHeading = c->heading;
    if (r.standOff == 0.0f) {
        s_m.finalHeading = s_To360(r.heading);
        s_m.finalTurn = s_To180(s_m.targetHeading - s_m.finalHeading);
    } else {
        s_m.finalHeading = c->heading;
        s_m.finalTurn = 0;
    }
    s_SearchEnd();
    // 0.003 * 3 is 0.009 of the path a step, about 111 steps.
    s_m.increment = s_m.realEnd * kIdleIncrement * 3.0f;
    return 1;
}

void ycContinueFlying(float dt)
{
    ylLogWrite(YL_DEBUG, "ycContinueFlying incr = %f, dt = %f, incr * dt = %f", s_m.increment, dt,
               s_m.increment * dt);
    int uw = s_Underwater();
    ygCamera *c = s_Camera();
    if (!c) {
        ylLogWrite(YL_ERROR, "ycContinueFlying: ?no camera...\n");
        return;
    }
    if (s_m.flightPhase == 2) {
        ylLogWrite(YL_ERROR, "ycContinueFlying: HOLDING PATTERN PHASE");
        // Without a cloud rig the scene manager has already moved the world and will not call back:
        // come down over the target from the height the ascent reached.
        if (!s_CloudWarpRunning()) {
            ygCameraSetPosition(c, s_FlightRequest.target[0], s_FlightRequest.target[1], c->z);
            ycDescentSetup();
        }
        // No time is added while waiting; the descent set-up starts it again from 0.
        return;
    }
    const float T = g_TravelTime, R = s_m.realEnd;
    if (T + s_m.increment > R) {
        ylLogWrite(YL_DEBUG, "s_Fly QUIT!: g_TravelTime=%5.4f:RealOnePointZeroPoint=%f: p1=%f, %f, %f\n", T, R, c->x,
                   c->y, c->z);
        if (uw)
            s_SetUnderwater(0);
        s_FlightPhaseEnd(c);
        if (uw)
            s_SetUnderwater(1);
        if (!g_UserSteering)
            s_Orient(c, s_m.finalHeading, s_m.startPitch - s_m.pitchSpan);
        g_TravelTime = R + 0.01f;
        s_FreePath();
        g_UserSteering = 0;
    } else {
        float u = T / R;
        float pitch;
        if (s_m.flightPhase == 1) {
            // The nose is level by half-way: a start pitch of 20 gives 10 at u = 0.25 and 0 from
            // 0.5 on.
            pitch = u < 0.5f ? s_m.startPitch - 2.0f * u * s_m.pitchSpan : s_m.startPitch - s_m.pitchSpan;
        } else {
            float P = s_FlightRequest.pitch;
            // Holds -40, rises to level between 0.35 and 0.8, then goes to the requested pitch by
            // 0.95. At u = 0.575 it is about -20; with a requested pitch of 10 it is about 5 at u
            // = 0.875.
            pitch = u < 0.35f   ? -40.0f
                    : u < 0.8f  ? (1.0f - (u - 0.35f) * 2.2222f) * -40.0f
                    : u <= 0.95f ? P * (u - 0.8f) * 6.6667f
                                 : P;
        }
        if (uw)
            s_SetUnderwater(0);
        s_FlightViewStep(u);
        if (uw)
            s_SetUnderwater(1);
        ygPathPoint_t *p = s_m.path ? ygPathGetPoint(s_m.path, T) : nullptr;
        if (p) {
            float px = p->P_X, py = p->P_Y, pz = p->P_Z;
            ylLogWrite(YL_DEBUG, "s_Fly: g_TravelTime=%5.4f: p1=%f, %f, %f\n", T, px, py, pz);
            float g = s_Surface(px, py), z = pz;
            // Kept above the surface in both phases. On the descent the height above it is also
            // limited to the distance left, so the camera comes down at 45 degrees at the latest.
            if (z < g) {
                z = g;
            } else if (s_m.flightPhase == 3) {
                float d = std::hypot(s_m.finalPoint[0] - px, s_m.finalPoint[1] - py);
                if (z - g > d)
                    z = g + d;
            }
            float heading = 0;
            if (!g_UserSteering) {
                // The first turn takes the first 35 percent and the final one the last 20: at u =
                // 0.9 half of finalTurn is done.
                if (u < 0.35f)
                    heading = s_m.startHeading - u / 0.35f * s_m.startTurn;
                else if (u < 0.8f || s_m.finalTurn == 0.0f)
                    heading = s_m.targetHeading;
                else if (u > 1.0f)
                    heading = s_m.finalHeading;
                else
                    heading = s_m.targetHeading - (u - 0.8f) * 5.0f * s_m.finalTurn;
            }
            ygCameraSetPosition(c, px, py, z);
            if (!g_UserSteering) {
                s_Orient(c, heading, pitch);
                if (s_m.flightPhase == 3 && u > 0.95f)
                    ycPlaceViewCameraBehind();
            }
        }
    }
    g_TravelTime += s_m.increment;
}

// Takes ownership of the pilot. The old movement is stopped before the pointer is stored, because
// stopping deletes the pilot held here.
void ycSetPilot(ycPilot_t *pilot)
{
    if (ycIsNavigating())
        ycStopNavigation();
    s_m.pilot = pilot;
}

int ycNavPending(void)
{
    return ycNavRequest.mode != 0;
}

// Carries out the pending request and then clears it. Mode 3 moves without a page; the other modes
// do nothing unless the request has a non-empty url.
void ycProcessNavRequest(void)
{
    ycNavRequest_t &r = ycNavRequest;
    ygCamera *c = s_Camera();
    float target[3] = {r.x, r.y, r.z};
    if (r.fallback)
        ycSetFallbackTarget(r.x, r.y);
    if (r.mode == 3) {
        s_ReturnToWorld();
        if (c)
            s_MoveTo(c, target, r.standOff, r.heading);
    } else if (r.url && r.url[0]) {
        if (r.mode == 2) {
            ycFetchUrl(r.url, 0);
            ycShowDocViewer();
        } else if (r.mode == 1) {
            s_ReturnToWorld();
            s_GoToSite(r.url, target, r.standOff, r.heading);
        } else if (r.mode == 4) {
            s_ReturnToWorld();
            float d = c ? std::hypot(r.x - c->x, r.y - c->y) : 0.0f;
            // Applies to distances between 84 units and the flight distance; beyond that
            // ycFlightSetup minimises the viewer itself.
            if (d > kGlideHeight && d < (float)YC_FLIGHT_DISTANCE) {
                ycMinimizeDocViewer();
            }
            // Set before the move is started, so the set-up sees a waiting page and takes its pace
            // from ycGetNewTravelTimeIncrement.
            ycPagePending = 1;
            s_GoToSite(nullptr, target, r.standOff, r.heading);
        }
    }
    // The request owns its url, which must come from malloc. Clearing the pointer keeps a later
    // pass from freeing it twice, and mode 0 makes ycNavPending report nothing.
    std::free(r.url);
    r.url = nullptr;
    r.heading = -1;
    r.standOff = 0;
    r.fallback = 0;
    r.mode = 0;
}

int ycGetRelocateInPageView(void)
{
    return s_m.relocateInPageView;
}

void ycSetRelocateInPageView(int on)
{
    s_m.relocateInPageView = on;
}

int ycGetWarpMode(void)
{
    return s_m.warpMode;
}

void ycSetWarpMode(int on)
{
    s_m.warpMode = on;
}
