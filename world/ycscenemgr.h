// Scene manager: the client's scenes (the world over the terrain as "scene(0)", one scene per chat
// room as "scene(65536 + n)", the empty scene "scene(131072)"), the current one, scene changes and
// teleports asked for through the mailbox "scenemgr", the world grid following the viewer, tract
// contents loaded from the file manager, the sound listener, and the per-frame update and drawing.
// The user's avatar, the cloud warp and the underwater effect live here too.
//
// The world reaches the client shell, chat and friends only through the hooks below, which the
// upper layers install at start-up (the idiom of runtime/yhooks.h); a hook left null is skipped (a
// query answers 0).
//
//     ycSceneMgrSetHooks(&hooks);
//     if (ycSceneMgrInit() != 0) ...;   // the world scene could not be made
//     every frame: ycSceneMgrUpdate(dt); ycSceneMgrDraw();
//     ycSceneMgrDestroy();
//
// Main thread only.
#pragma once
#include <cstdint>

#include "engine/ygcamera.h"
#include "world/ygobject.h"

#define YC_SCENE_WORLD 0
#define YC_SCENE_CHAT 0x10000
#define YC_SCENE_EMPTY 0x20000
#define YC_SCENE_FOLLOW 7167.0f        // the grid shifts when the viewer comes this near its edge
#define YC_SCENE_REWARP 11575.296f     // a return to the world this far from where it was left warps
#define YC_SCENE_CLAMP 16384.0f        // warps keep this far inside the world's bounds
#define YC_SCENE_BRIDGE_Z 2712.0f
#define YC_DEFAULT_LOD_MODE 64u

typedef struct {
    // The user's cameras, kept by the client shell.
    ygCamera *(*positionCamera)(void);
    ygCamera *(*viewCamera)(void);
    // Interface bar, cursors, navigation.
    void (*interfaceSetWorldScene)(int world);
    void (*setWaitCursor)(int wait);
    void (*stopNavigation)(void);
    void (*terrainStopMotion)(void);
    int (*terrainGetPerspective)(void);
    void (*mouseNavResetDrag)(void);
    void (*mouseNavResetSteer)(void);
    void (*descentSetup)(void);
    // Modes in which teleports and scene changes are dropped.
    int (*buildModeActive)(void);
    int (*leaseManagerRunning)(void);
    // Web-site lists, page precaching, markers, compass and target marker.
    void (*clearWebsitesInScene)(void);
    void (*updateWebsitesInScene)(void);
    void (*precacheClear)(void);
    void (*applySceneAttributes)(void);
    void (*landmarkMarkersToGround)(void);
    void (*markersToGround)(void);
    void (*createCardinals)(ygObject_t *scene);
    void (*updateCardinals)(void);
    void (*targetInitialize)(ygObject_t *scene);
    void (*targetDestroy)(void);
    // Chat and friends.
    int (*chatInRoom)(void);
    void (*chatLeaveRoom)(void);
    void (*chatJoinRoom)(const char *room);
    void (*chatSendPosition)(void);
    void (*friendsSendPosition)(void);
} ycSceneMgrHooks_t;

// Copies the table; null clears every hook.
void ycSceneMgrSetHooks(const ycSceneMgrHooks_t *hooks);

// 0, or nonzero when the world scene cannot be made (nothing is left behind then).
int ycSceneMgrInit(void);
void ycSceneMgrDestroy(void);

// The current scene object (type 16), or null.
ygObject_t *ycSceneMgrCurrentScene(void);
// The previous current scene.
ygObject_t *ycSceneMgrSetCurrentScene(ygObject_t *scene);
ygObject_t *ycSceneMgrFindScene(int id);
void ycSceneMgrAddScene(ygObject_t *scene);
// Takes the scene out of the loaded scenes without releasing it.
void ycSceneMgrRemoveScene(ygObject_t *scene);
// The number of a name "scene(%d)"; -1 for null and any other name.
int ycSceneMgrGetSceneId(ygObject_t *scene);

// Warps the world scene (only while it is current) to (x, y), clamped inside its bounds.
void ycSceneMgrWarp(float x, float y);
// The position camera as it was when the world scene was last left (kept for the way back).
const ygCamera *ycSceneMgrGetWorldCamera(void);
// Scene names contain "chat<digits>", "empty" or "world".
void ycSceneMgrChangeScene(const char *name, float x, float y, float z, float heading, float pitch);
// The world scene's tract-load callback: the tract's content files, placed.
void ycSceneMgrLoadTract(ygObject_t *scene, float x, float y);
void ycSceneMgrPlaceOnGround(ygObject_t *actor, ygObject_t *scene, int recurse);
void ycSceneMgrSetLODMode(uint32_t mode);
void ycSceneMgrUpdate(float dt);
void ycSceneMgrDraw(void);

// ---- avatar ----
// Reads "avatar<n>_.yai"; the texture override's reference passes to the avatar.
void ycSceneMgrLoadAvatar(int n, ygObject_t *textureOverride);
ygObject_t *ycSceneMgrGetAvatar(void);
void ycSceneMgrSetAvatarPlayMode(int32_t mode);
int32_t ycSceneMgrGetAvatarPlayMode(void);
float ycSceneMgrGetAvatarScale(void);
void ycSceneMgrShowAvatar(int on);
void ycSceneMgrPlaceAvatar(void);

// ---- cloud warp ----
void ycSceneMgrCloudWarp(float x, float y, float z);
int ycSceneMgrGetCloudWarpState(void);
void ycSceneMgrEndCloudWarp(void);

// ---- underwater ----
void ycSceneMgrResetUnderwater(void);
int ycSceneMgrGetUnderwaterEffect(void);
void ycSceneMgrSetUnderwaterEffect(int on);
void ycSceneMgrCheckUnderwater(void);
void ycSceneMgrEnterUnderwater(void);
void ycSceneMgrLeaveUnderwater(void);
int ycSceneMgrUnderwaterApplied(void);
