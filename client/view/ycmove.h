// Movements of the user's position camera: travels along generated paths (up to
// YC_FLIGHT_DISTANCE), flights that climb into the clouds while the world scene is warped behind
// them and descend onto the target, piloting toward a point, the pending navigation request that
// the terrain view carries out, and the stop that ends any of them.
//
// Call pattern: the terrain view update calls ycProcessNavRequest when ycNavRequest.mode is set,
// and ycContinueNavigation (dt) once per drawn frame while ycIsNavigating; the interface, keys and
// message handlers call ycStopNavigation; the scene manager calls ycDescentSetup when its cloud
// warp has moved the world. Only one movement runs at a time: every set-up stops the one in
// progress. Main thread only.
//
// Angles are degrees, heading counter-clockwise from +x, pitch positive upward. The path time T
// (g_TravelTime) grows by a fixed increment per drawn frame; a phase ends when T passes the end
// time R that a search along the path fixed when the phase started.
#pragma once
#include <cstdint>

#include "engine/ygcamera.h"
#include "world/ygobject.h"
#include "world/ygpathgen.h"

// The piloting record (see ycSetPilot).
typedef struct {
    double targetX, targetY;
    double targetZ;          // written by the step: the surface height at the target
    float finalHeading, finalPitch;
    float cruiseHeight;      // height above the ground kept while far from the target
} ycPilot_t;

// Shared movement state.
extern float g_TravelTime;
extern uint32_t g_UserSteering;

int ycIsNavigating(void);
int ycIsFlying(void);
int ycIsPiloting(void);
int ycHasPathOrPilot(void);
void ycSetUserSteering(int on);
// Ends the movement in progress; a home page waiting for its arrival is not shown.
void ycStopNavigation(void);
// One movement step of the frame: flight, else piloting, else travel.
void ycContinueNavigation(float dt);

// Travel. Each returns 1 when a travel started.
int ygTravelSetup(ygCamera *camera, const float *target, ygObject_t *siteObject, float standOff, float heading);
int ygTravelBetween(const float *startPosition, float startHeading, float startPitch, const float *endPosition,
                    float endHeading, float endPitch);
int ygTravelBetweenBirdsEye(const float *startPosition, float startHeading, float startPitch,
                            const float *endPosition, float endHeading, float endPitch);
void ycContinueTraveling(float dt);

// Flight (or the jump in warp mode). Always 0; ycIsFlying tells whether a flight runs.
int ycFlightSetup(ygCamera *camera, float *target, float standOff, float heading, float pitch);
void ycContinueFlying(float dt);
int ycDescentSetup(void);

// Piloting: takes ownership of a heap record made with new (stops any movement first).
void ycSetPilot(ycPilot_t *pilot);

// Navigation requests and the two switches the set-ups read.
int ycNavPending(void);
void ycProcessNavRequest(void);
int ycGetRelocateInPageView(void);
void ycSetRelocateInPageView(int on);
int ycGetWarpMode(void);
void ycSetWarpMode(int on);

// The fallback target: a place derived from a URL's text, marked by the target marker where the
// movement toward it ends.
void ycSetFallbackTarget(float x, float y);
int ycFallbackPending(void);

// Read by the tests.
typedef struct {
    uint32_t flightPhase;
    float increment, realEnd;
    float finalPoint[3];
    float startHeading, targetHeading, finalHeading, startTurn, finalTurn;
    float startTurnEnd, finalTurnStart, startPitch, pitchSpan;
} ycMoveState_t;
ycMoveState_t ycMoveGetState(void);
// The end time R of a phase: the first time from 0.8 on (steps of 0.0005, below 2.0) at which the
// path comes within 0.5 units of the final point or has passed it for the way of travel; else 1.
float ycMoveEndTime(ygPath_t *path, const float *finalPoint, float targetHeading);
// Puts the view camera behind the position camera while the third-person view is on.
void ycPlaceViewCameraBehind(void);
