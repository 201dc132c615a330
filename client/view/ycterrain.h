// Terrain view: the client's 3D world view. Keys that no widget took drive seven motion
// controllers (forward, slide, climb, turn, pitch, zoom and the third-person distance) whose
// speeds ramp up exponentially while a key is held and decay when it is released; the per-frame
// update applies them with gravity, the world bounds, collisions and the walk floor to the user
// record's position camera, notices five seconds of standing still (position history and
// precaching), places the view camera (first person, or the chase camera of the third-person
// view), tilts the pitch to the ground in rover mode and keeps the frame rate and the statistics
// panel. Mouse presses held longer than 0.5 s become mouse steering (ycmousenav.h), shorter ones
// clicks.
//
// Call pattern: ycTerrainInit at start-up, then every frame
// ycTerrainUpdate (dt) and on due frames ycTerrainRender; the frame routing passes keys and mouse
// events; ycTerrainDestroy at shutdown. Main thread only.
//
// It calls its neighbours directly: the input module and the platform's clock, the scene manager
// and its current scene (heights, bounds, collisions and drawing of the world model), the avatars
// and landmarks, the movements, going home, the page viewer binding, precaching, picking, the
// interface bar, the HUD, the Leasing Manager and the console commands.
#pragma once
#include <cstdint>

#include "client/shell/ycinput.h"
#include "engine/y3dbatch.h"
#include "engine/ygcamera.h"
#include "gui/ycguiwidget.h"
#include "world/ycscenemgr.h"
#include "world/ygobject.h"

// Fills the scene manager's calls back (cameras of the user record, stopping the keyboard motion,
// the third-person flag, the steering resets) into its table.
void ycTerrainUseSceneMgr(ycSceneMgrHooks_t *sceneMgr);

// Start-up: 0, or 1 when the scene manager does not start (the GUI pieces only log).
int ycTerrainInit(void);
void ycTerrainDestroy(void);
// Frame routing.
int ycTerrainKeyDown(uint32_t scanCode);   // 1 used
void ycTerrainMouseDown(int button, int x, int y);
void ycTerrainMouseUp(int button, int x, int y);
void ycTerrainMouseCancel(int button);
void ycTerrainMouseMove(int x, int y);
void ycTerrainResize(int width, int height);
void ycTerrainRender(void);
void ycTerrainUpdate(double seconds);
float ycTerrainGetFrameRate(void);

void ycTerrainStopMotion(void);
void ycTerrainClampToWorld(float *x, float *y);
int ycTerrainGetGravity(void);
void ycTerrainSetGravity(int on);
int ycTerrainGetWalk(void);
void ycTerrainSetWalk(int on);
int ycTerrainGetCollisions(void);
void ycTerrainSetCollisions(int on);
int ycTerrainGetStatsMark(void);
void ycTerrainSetStatsMark(int on);
int ycTerrainConsoleIsShown(void);
void ycTerrainShowConsole(int on);
void ycTerrainCycleStats(void);

// View camera, third-person view and rover pitch.
void ycTerrainSetPerspective(int on);
int ycTerrainGetPerspective(void);
void ycTerrainAllowPerspective(int allowed);
int ycTerrainPerspectiveAllowed(void);
int ycTerrainGetRoverMode(void);
// The site labels switch (Alt+L and the preference "LabelsOn"); setting it rebuilds the web-site list.
int ycTerrainGetLabels(void);
void ycTerrainSetLabels(int on);
void ycTerrainSetRoverMode(int on);

// Read by the tests and the mouse steering.
typedef struct {
    float level, speed;
} ycTerrainControl_t;
enum { YC_CTL_PITCH, YC_CTL_ZOOM, YC_CTL_DISTANCE, YC_CTL_FORWARD, YC_CTL_CLIMB, YC_CTL_SLIDE, YC_CTL_TURN };
ycTerrainControl_t ycTerrainGetControl(int which);
int ycTerrainAutoForward(void);
float ycTerrainFallSpeed(void);
float ycTerrainZoom(void);
// The stats panel's text as last formatted (empty while hidden).
const char *ycTerrainStatsText(void);
// Forgets all state back to the start values, the third-person view too (tests).
void ycTerrainReset(void);
void ycTerrainResetPerspective(void);

// Shared with the view camera and the mouse steering.
float ycTerrainHeight(float x, float y, float startZ, int terrainOnly);
float ycTerrainScale(void);
int ycTerrainStationary(void);
void ycTerrainSetOverlay(const Y3DTLVERTEX *triangle);
int ycTerrainMousePointer(int *x, int *y);
double ycTerrainSeconds(int64_t earlier, int64_t later);
int64_t ycTerrainCount(void);
int ycTerrainNavigating(void);
// The camera's rotation: right (r0..r2), up (r3..r5), view direction (r6..r8).
void ycCameraRotation(const ygCamera *camera, float r[9]);
// The per-frame view camera placement and one rover step.
void ycTerrainUpdateViewCamera(float seconds);
void ycTerrainRoverPitch(void);
