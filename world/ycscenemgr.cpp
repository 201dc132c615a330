// Scene manager: scenes and their changes, the mailbox, grid following, tract contents, the
// listener, the avatar, the cloud warp and the underwater effect.
#include "world/ycscenemgr.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/y3dengine.h"
#include "engine/ygmath.h"
#include "runtime/yfmgr.h"
#include "runtime/yhooks.h"
#include "runtime/ylist.h"
#include "runtime/ylog.h"
#include "runtime/ypostoffice.h"
#include "world/ymactor.h"
#include "world/ymactorevent.h"
#include "world/ymactorsolid.h"
#include "world/ymlocid.h"
#include "world/ymmodel.h"
#include "world/ymscene.h"
#include "world/ymscene_internal.h"
#include "world/yudprocess.h"

// Keeps the list of loaded scenes, one of them current, and drives it frame by frame.
// ycSceneMgrInit builds the world scene and must run before the rest. ycSceneMgrUpdate then
// handles mailbox texts, which may teleport the camera or change the scene, moves the tract grid
// after the camera, steps the cloud warp, places the avatar, updates the scene and checks for
// water, while ycSceneMgrDraw draws it. The scene asks for its content through
// ycSceneMgrLoadTract. The state shared by all of this is s_mgr, and layers above are reached only
// through the hooks in s_hooks. A scene's id is carried in its object name.
static ycSceneMgrHooks_t s_hooks;   // zeroed: no services above
YH_TABLE(ycSceneMgrHooks_t, s_hooks,
    positionCamera, viewCamera, interfaceSetWorldScene, setWaitCursor, stopNavigation, terrainStopMotion,
    terrainGetPerspective, mouseNavResetDrag, mouseNavResetSteer, descentSetup, buildModeActive, leaseManagerRunning,
    clearWebsitesInScene, updateWebsitesInScene, precacheClear, applySceneAttributes, landmarkMarkersToGround,
    markersToGround, createCardinals, updateCardinals, targetInitialize, targetDestroy, chatInRoom, chatLeaveRoom,
    chatJoinRoom, chatSendPosition, friendsSendPosition);

namespace
{

// The underwater effect and the normal look it replaced. The saved sky, clouds, fog and far
// distance mean something only while applied is set; enabled is just the wish to have the effect.
struct Underwater {
    int enabled = 1, applied = 0;
    uint8_t sky[6] = {};
    int clouds = 0;
    uint8_t fog[3] = {};
    float fogStart = 0, fogEnd = 0, farDist = 0;
};

// Progress of a cloud warp. State 0 is idle; 1 whitens the sky, shows the rig and dims again; 2
// waits, whitens again, jumps and ends. Which half of a state is running is told by cloudRigShown.
// The running colours are floats because the small rise of one frame would be lost in a byte.
struct CloudWarp {
    int state = 0;
    float current[6] = {};
    uint8_t saved[6] = {}, step[6] = {};
    float target[3] = {};
    float timer = 0;
};

// The actors one content load of a world tract placed, each held once more, so that loading the
// tract again (a site update changed its files) takes them out instead of adding a second copy.
struct PlacedTract {
    // The tract's low corner. s_DropPlaced compares it exactly to recognise a tract that is loaded
    // again.
    float x, y;
    std::vector<ygObject_t *> actors;
};

struct SceneMgr {
    ygObject_t *current = nullptr;
    listCell_t *scenes = nullptr;   // each held
    ypoMailBox_t *mailbox = nullptr;
    uint32_t lodMode = YC_DEFAULT_LOD_MODE;
    // The position camera as it stood when the world was last left; zeroed until then.
    ygCamera savedWorld = {};
    ygObject_t *avatar = nullptr;   // its one reference is ours, or the scene's while in one
    // Null while the avatar is in no scene, and then its reference is ours.
    ygObject_t *avatarScene = nullptr;
    ygObject_t *cloudRig = nullptr; // held by the world scene
    int cloudRigShown = 0;
    CloudWarp warp;
    Underwater water;
    std::vector<PlacedTract> placed;   // of the world scene
} s_mgr;

const uint8_t s_waterSky[3] = {42, 42, 96};
const uint8_t s_waterFog[3] = {46, 46, 100};
const float s_waterFogStart = 1000, s_waterFogEnd = 4000, s_waterFar = 12000;
// Seconds the rig stays in the dimmed sky before the second whitening.
const float s_cloudWait = 2.0f;

// The camera that is moved about: teleports, grid following, the listener and the avatar go by it.
// The one from s_View is drawn with and carries the fog. Either may be null, so callers check.
ygCamera *s_Position(void)
{
    return yhCall(s_hooks.positionCamera, nullptr);
}

ygCamera *s_View(void)
{
    return yhCall(s_hooks.viewCamera, nullptr);
}

ygObject_t *s_World(void)
{
    return ycSceneMgrFindScene(YC_SCENE_WORLD);
}

int s_IsWorld(ygObject_t *scene)
{
    return scene && ycSceneMgrGetSceneId(scene) == YC_SCENE_WORLD;
}

void s_ResetMouse(void)
{
    yhCall(s_hooks.mouseNavResetDrag);
    yhCall(s_hooks.mouseNavResetSteer);
}

// Position, heading and pitch of the position camera, applied.
void s_SetCamera(float x, float y, float z, float heading, float pitch)
{
    ygCamera *c = s_Position();
    if (!c)
        return;
    ygCameraSetPosition(c, x, y, z);
    ygCameraSetOrientation(c, heading, pitch, c->roll);
    ygCameraUpdate(c);
}

// The avatar's reference passes to the scene and back.
void s_AvatarOut(void)
{
    if (s_mgr.avatar && s_mgr.avatarScene)
        ymSceneRemoveActor(s_mgr.avatarScene, s_mgr.avatar);
    s_mgr.avatarScene = nullptr;
}

// Does nothing while the avatar is in a scene, because we then have no reference to give away. To
// move it to another scene, call s_AvatarOut first.
void s_AvatarIn(ygObject_t *scene)
{
    if (!s_mgr.avatar || !scene || s_mgr.avatarScene)
        return;
    ymSceneAddActor(scene, s_mgr.avatar);
    s_mgr.avatarScene = scene;
}

// ---- underwater fog ----

void s_SetUnderwaterFog(void)
{
    ygCamera *v = s_View();
    if (!v)
        return;
    Underwater &w = s_mgr.water;
    // The view holds fog colours as fractions and the setter takes bytes, so 0.5 is saved as 127.
    // Saving comes before setting: run twice without s_RestoreFog between, this would record the
    // water fog as the normal one.
    w.fog[0] = (uint8_t)(v->fogRed * 255);
    w.fog[1] = (uint8_t)(v->fogGreen * 255);
    w.fog[2] = (uint8_t)(v->fogBlue * 255);
    w.fogStart = v->fogStart;
    w.fogEnd = v->fogEnd;
    w.farDist = v->farDist;
    ygCameraSetFogColor(v, s_waterFog[0], s_waterFog[1], s_waterFog[2]);
    ygCameraSetFogDistance(v, s_waterFogStart, s_waterFogEnd);
    // Only the far distance changes; the field of view and near distance are passed through as
    // they are.
    ygCameraSetLens(v, v->fovH, v->fovV, v->nearDist, s_waterFar);
}

// Leaves water.applied alone. That lets ycSceneMgrSetCurrentScene take the water fog off for a
// room and put it back on returning, without ending the effect.
void s_RestoreFog(void)
{
    ygCamera *v = s_View();
    if (!v)
        return;
    Underwater &w = s_mgr.water;
    ygCameraSetFogColor(v, w.fog[0], w.fog[1], w.fog[2]);
    ygCameraSetFogDistance(v, w.fogStart, w.fogEnd);
    ygCameraSetLens(v, v->fovH, v->fovV, v->nearDist, w.farDist);
}

// The position camera kept as it stands in the world, taken with the normal fog.
void s_LeaveWorld(void)
{
    ygCamera *c = s_Position();
    if (!c)
        return;
    if (s_mgr.water.applied)
        s_RestoreFog();
    s_mgr.savedWorld = *c;
    // The copy is a record of place and direction only, so it must not keep the live camera's
    // engine pointer.
    s_mgr.savedWorld.engine = nullptr;
    if (s_mgr.water.applied)
        s_SetUnderwaterFog();
}

// A chat or empty scene: no terrain, no sky, the whole world square.
ygObject_t *s_NewRoomScene(int id)
{
    char name[32];
    // ycSceneMgrGetSceneId reads the id back out of this name, so the two formats must agree.
    snprintf(name, sizeof name, "scene(%d)", id);
    ygObject_t *scene = ygCreateObject(name, YG_OBJ_SCENE);
    if (!scene) {
        ylLogWrite(1, "ycSceneMgrChangeScene: failed to create scene");
        return nullptr;
    }
    ymSceneSetBounds(scene, -YM_WORLD_ORIGIN, -YM_WORLD_ORIGIN, 0, YM_WORLD_ORIGIN, YM_WORLD_ORIGIN, 0);
    ymSceneSetSkyVisible(scene, 0);
    return scene;
}

// Takes the current scene out of the loaded scenes and releases it, unless it is the world.
void s_DropCurrentRoom(void)
{
    // Kept in a local because ycSceneMgrRemoveScene clears s_mgr.current. Removing does not
    // release, so the list's reference is given up here. Afterwards there is no current scene
    // until the caller sets one.
    ygObject_t *cur = s_mgr.current;
    if (!cur || s_IsWorld(cur))
        return;
    ycSceneMgrRemoveScene(cur);
    ygReleaseObject(cur);
}

// ---- mailbox texts ----

void s_HandleMessage(const char *text)
{
    // Each word is searched for anywhere in the text, so a text holding both is carried out as a
    // teleport and then as a scene change. Five numbers are needed: x, y, z, heading and pitch.
    // With fewer nothing moves and the text is logged.
    float v[5];
    const char *at = strstr(text, "TELEPORT");
    if (at) {
        if (ymEventReadNumbers(at + 8, v, 5, nullptr)) {
            yhCall(s_hooks.stopNavigation);
            // The camera gets the position as sent. ycSceneMgrWarp keeps only its own load point
            // off the world's edges, and does nothing outside the world.
            s_SetCamera(v[0], v[1], v[2], v[3], v[4]);
            ycSceneMgrWarp(v[0], v[1]);
            s_ResetMouse();
        } else {
            ylLogWrite(1, "ycSceneMgrUpdate: malformed teleport \"%s\" dropped", text);
        }
    }
    at = strstr(text, "CHANGESCENE");
    if (at) {
        char name[YM_EVENT_NAME_MAX];
        const char *end = nullptr;
        // The numbers are read from where the word ended, so they are tried only once the word was
        // read.
        if (ymEventReadWord(at + 11, name, sizeof name, &end) == 1 && ymEventReadNumbers(end, v, 5, nullptr))
            ycSceneMgrChangeScene(name, v[0], v[1], v[2], v[3], v[4]);
        else
            ylLogWrite(1, "ycSceneMgrUpdate: malformed scene change \"%s\" dropped", text);
    }
}

// ---- cloud warp ----

void s_SetSky(const float *c)
{
    // The casts cut off fractions and need values from 0 to 255, which the limits in s_Whiten and
    // the dimming keep.
    ymSceneSetSkyColors(s_mgr.current, (uint8_t)c[0], (uint8_t)c[1], (uint8_t)c[2], (uint8_t)c[3], (uint8_t)c[4],
                        (uint8_t)c[5]);
}

// Besides showing or hiding the rig, this moves s_CloudWarpStep on to the other half of its
// current state.
void s_ShowCloudRig(int on)
{
    s_mgr.cloudRigShown = on;
    ymActorSetVisible(s_mgr.cloudRig, on);
}

// Raises every component by its step (the zenith's when zenithSteps), at most 255; 1 when all are white.
int s_Whiten(CloudWarp &w, float dt, int zenithSteps)
{
    int white = 1;
    for (int i = 0; i < 6; i++) {
        // A step is 255 less the saved colour, per second, so each component needs one second
        // whatever it starts from: saved 55 gives step 200, and a frame of 0.1 s adds 20. The
        // second whitening starts with all six at the zenith's colours, hence the zenith's steps
        // for both halves.
        w.current[i] = fminf(w.current[i] + w.step[zenithSteps ? i % 3 : i] * dt, 255.0f);
        white &= w.current[i] >= 255.0f;
    }
    s_SetSky(w.current);
    return white;
}

void s_CloudWarpStep(float dt)
{
    CloudWarp &w = s_mgr.warp;
    if (!s_mgr.cloudRig || w.state == 0)
        return;
    if (w.state == 1 && !s_mgr.cloudRigShown) {
        // First rise: the rig appears only when the sky is fully white.
        if (s_Whiten(w, dt, 0))
            s_ShowCloudRig(1);
    } else if (w.state == 1) {
        int dim = 1;
        for (int i = 0; i < 6; i++) {
            int j = i % 3;
            // Both halves of the sky sink to the zenith's saved colour, the lower one too, by the
            // zenith's step. The limit is exactly the saved value, so the test below is sure to be
            // met.
            w.current[i] = fmaxf(w.current[i] - w.step[j] * dt, (float)w.saved[j]);
            dim &= w.current[i] <= w.saved[j];
        }
        s_SetSky(w.current);
        if (dim) {
            w.timer = s_cloudWait;
            w.state = 2;
        }
    } else {
        w.timer -= dt;
        if (!s_mgr.cloudRigShown) {
            // Reached on the step after the jump, as the timer has already run out. The sky is
            // still white here; ycSceneMgrEndCloudWarp puts the saved colours back.
            if (w.timer <= 0) {
                w.state = 0;
                yhCall(s_hooks.descentSetup);
            }
        } else if (w.timer <= 0 && s_Whiten(w, dt, 1)) {
            // The condition calls s_Whiten only once the wait is over, and the jump comes when all
            // is white, so the old tracts are cleared behind a white sky. Hiding the rig
            // afterwards is what lets the next step end the warp.
            ycSceneMgrWarp(w.target[0], w.target[1]);
            ygCamera *c = s_Position();
            if (c)
                ygCameraSetPosition(c, w.target[0], w.target[1], w.target[2]);
            s_ShowCloudRig(0);
        }
    }
}

// 1 when the avatar's (or the actor's) animation has frames for the mode.
int s_HasMode(ygObject_t *actor, int32_t mode)
{
    int first, last;
    return ymAnimationGetModeRange(&first, &last, ymActorSolidGetAnimation(actor), mode);
}

}   // namespace

// ---- scenes ----

void ycSceneMgrSetHooks(const ycSceneMgrHooks_t *hooks)
{
    // Null takes all services away again.
    s_hooks = hooks ? *hooks : ycSceneMgrHooks_t{};
}

// Returns 0 when the world scene stands and 1 when it could not be created, with the mailbox given
// back. A missing post office, terrain, rig or avatar is not a failure: the parts that use them
// are skipped.
int ycSceneMgrInit(void)
{
    ypoPostOffice_t *po = ypoGetPostOffice();
    s_mgr.mailbox = po ? ypoCreateMailbox(po, YM_SCENEMGR_MAILBOX) : nullptr;
    ygObject_t *world = ygCreateObject("scene(0)", YG_OBJ_SCENE);
    if (!world) {
        ylLogWrite(1, "ycSceneMgrInit: failed to create the world scene");
        if (s_mgr.mailbox)
            ypoDestroyMailbox(po, s_mgr.mailbox);
        s_mgr.mailbox = nullptr;
        return 1;
    }
    // The reference from creating the scene passes to the list; ycSceneMgrDestroy releases it.
    ycSceneMgrAddScene(world);
    ycSceneMgrSetCurrentScene(world);
    ygObject_t *terrain = ygGetTerrain("scene\\terr_default");
    if (terrain)
        ymSceneSetTerrainAndElevation(world, terrain, YM_WORLD_ORIGIN, YM_WORLD_ORIGIN);
    ymSceneSetTerrainVisible(world, 1);
    ymSceneSetTerrainDetail(world, 1);
    ymSceneSetFogEnabled(world, 1);
    // From here on the scene can ask for tract content; s_ReloadChangedTracts also reloads only
    // when this callback is set.
    ymSceneSetTractCallback(world, ycSceneMgrLoadTract);
    yhCall(s_hooks.createCardinals, world);
    yhCall(s_hooks.targetInitialize, world);
    ycSceneMgrResetUnderwater();
    // Without the rig ycSceneMgrCloudWarp becomes a plain warp.
    s_mgr.cloudRig = ygGetActor("cloudrig.y3c");
    if (s_mgr.cloudRig) {
        ymActorSolidSetSprite(s_mgr.cloudRig, 1);
        ymActorSetVisible(s_mgr.cloudRig, 0);
        ymActorSetPersistent(s_mgr.cloudRig, 1);
        ymSceneAddActor(world, s_mgr.cloudRig);
    }
    // Comes after the world is made current, so that the avatar goes straight into it.
    ycSceneMgrLoadAvatar(1, nullptr);
    return 0;
}

static void s_ReleasePlaced(PlacedTract &t, ygObject_t *scene, int remove);

void ycSceneMgrDestroy(void)
{
    yhCall(s_hooks.targetDestroy);
    // Only a manager that opened a mailbox asks for the post office: asking starts its thread.
    if (s_mgr.mailbox)
        if (ypoPostOffice_t *po = ypoGetPostOffice())
            ypoDestroyMailbox(po, s_mgr.mailbox);
    // Takes the avatar's reference back from its scene, so that the release below gives up one
    // that is ours.
    s_AvatarOut();
    ygReleaseObject(s_mgr.avatar);
    // Gives back only our extra holds; the actors stay in the world, which has its own references
    // to them.
    for (PlacedTract &t : s_mgr.placed)
        s_ReleasePlaced(t, nullptr, 0);
    // Every loaded scene goes, the world too. The object cache may keep a scene past its last
    // release: its queued tract loads, which would call back into this manager, are cancelled
    // first (the last cancel frees them).
    for (listCell_t *c = s_mgr.scenes; c; c = c->next)
        if (ymScene_t *s = ymSceneOf((ygObject_t *)c->item))
            ymSceneCancelLoads(s);
    for (listCell_t *c = s_mgr.scenes; c; c = c->next)
        ygReleaseObject((ygObject_t *)c->item);
    listFree(s_mgr.scenes, nullptr);
    // Clears every pointer and flag, so nothing refers to the released objects and ycSceneMgrInit
    // can start afresh.
    s_mgr = SceneMgr();
}

ygObject_t *ycSceneMgrCurrentScene(void)
{
    return s_mgr.current;
}

// Only switches: it neither holds the new scene nor releases the old one, which it returns. The
// fog and the interface change only when the world is entered or left.
ygObject_t *ycSceneMgrSetCurrentScene(ygObject_t *scene)
{
    ygObject_t *before = s_mgr.current;
    // Worked out before the switch. After s_DropCurrentRoom the current scene is null, which
    // counts as not the world, so coming back from a room still tells the interface and restores
    // the water fog.
    int wasWorld = s_IsWorld(before), toWorld = s_IsWorld(scene);
    if (!toWorld && wasWorld) {
        yhCall(s_hooks.interfaceSetWorldScene, 0);
        if (s_mgr.water.applied)
            s_RestoreFog();
    } else if (toWorld && !wasWorld) {
        yhCall(s_hooks.interfaceSetWorldScene, 1);
        if (s_mgr.water.applied)
            s_SetUnderwaterFog();
    }
    s_mgr.current = scene;
    ymSceneSetLODMode(scene, s_mgr.lodMode);
    return before;
}

ygObject_t *ycSceneMgrFindScene(int id)
{
    for (listCell_t *c = s_mgr.scenes; c; c = c->next)
        if (ycSceneMgrGetSceneId((ygObject_t *)c->item) == id)
            return (ygObject_t *)c->item;
    return nullptr;
}

// The caller's reference passes to the list, without a further hold. Add a scene once only, since
// ycSceneMgrDestroy releases it for each entry.
void ycSceneMgrAddScene(ygObject_t *scene)
{
    if (scene)
        s_mgr.scenes = listCons(scene, s_mgr.scenes);
}

// Takes the scene off the list without releasing it; the list's reference is then the caller's to
// give up.
void ycSceneMgrRemoveScene(ygObject_t *scene)
{
    if (!scene)
        return;
    s_mgr.scenes = listRemove(scene, s_mgr.scenes, nullptr, nullptr);
    if (s_mgr.current == scene)
        s_mgr.current = nullptr;
}

int ycSceneMgrGetSceneId(ygObject_t *scene)
{
    // The count of characters read must end the name: "scene(70)" gives 70 with used at 9, where
    // the name ends, while "scene(70)x" gives -1. In "scene(70" the closing bracket is missing, so
    // used stays 0 and the result is -1 as well.
    int id, used = 0;
    if (!scene || !scene->name || sscanf(scene->name, "scene(%d)%n", &id, &used) != 1 || scene->name[used] != 0)
        return -1;
    return id;
}

// Reloads the world around x, y. It works on the current scene and does nothing unless that is the
// world. The camera is left to the caller.
void ycSceneMgrWarp(float x, float y)
{
    ygObject_t *s = s_mgr.current;
    if (!s || !s_IsWorld(s))
        return;
    yhCall(s_hooks.setWaitCursor, 1);
    yhCall(s_hooks.clearWebsitesInScene);
    yhCall(s_hooks.precacheClear);
    yhCall(s_hooks.terrainStopMotion);
    // The old content goes before the grid jumps, after the web sites and precached data that
    // belong to it.
    ymSceneClear(s);
    float b[6];
    ymSceneGetBounds(b, s);
    // Keeps the point YC_SCENE_CLAMP inside the world's bounds, whose lows are b[0] and b[1] and
    // highs b[3] and b[4].
    x = fminf(fmaxf(x, b[0] + YC_SCENE_CLAMP), b[3] - YC_SCENE_CLAMP);
    y = fminf(fmaxf(y, b[1] + YC_SCENE_CLAMP), b[4] - YC_SCENE_CLAMP);
    ymSceneWarp(s, x, y);
    yhCall(s_hooks.setWaitCursor, 0);
}

const ygCamera *ycSceneMgrGetWorldCamera(void)
{
    return &s_mgr.savedWorld;
}

void ycSceneMgrChangeScene(const char *name, float x, float y, float z, float heading, float pitch)
{
    if (!name)
        return;
    // The avatar leaves first, because its scene may be released below; the last line puts it into
    // whichever scene is current then, even if nothing changed. The name is matched by the part it
    // contains, in the order chat, empty, world.
    s_AvatarOut();
    yhCall(s_hooks.terrainStopMotion);
    ygObject_t *cur = s_mgr.current;
    if (strstr(name, "chat")) {
        // Up to 12 digits are taken from the fifth character on, so the name is expected to begin
        // with "chat". The thirteenth byte stays 0 and ends the text.
        char digits[13] = {};
        for (int i = 0; i < 12 && name[4 + i] && isdigit((unsigned char)name[4 + i]); i++)
            digits[i] = name[4 + i];
        // The remainder keeps the id within a fixed range above YC_SCENE_CHAT: "chat70000" gives
        // YC_SCENE_CHAT + 4464. The chat service still gets the full digits, "70000".
        int id = YC_SCENE_CHAT + (int)(strtoull(digits, nullptr, 10) % 65536);
        if (id != ycSceneMgrGetSceneId(cur)) {
            if (s_IsWorld(cur))
                s_LeaveWorld();
            ygObject_t *scene = ycSceneMgrFindScene(id);
            int ok = 1;
            if (!scene) {
                scene = s_NewRoomScene(id);
                ygObject_t *room = scene ? ygGetActor(name) : nullptr;
                // Without its room actor the new scene is given up before it reaches the list, and
                // the user stays in the present scene.
                if (scene && !room) {
                    ylLogWrite(1, "ycSceneMgrChangeScene: failed to load scene");
                    ygReleaseObject(scene);
                    scene = nullptr;
                }
                if (scene) {
                    ymActorSetPersistent(room, 1);
                    ymActorSetPos(room, 0, 0, 0);
                    ymSceneAddActor(scene, room);
                    ymSceneWarp(scene, x, y);
                    ycSceneMgrAddScene(scene);
                } else {
                    ok = 0;
                }
            }
            if (ok) {
                // The old room goes only now that the new scene is ready. It must go before the
                // switch, since s_DropCurrentRoom works on the current scene.
                s_DropCurrentRoom();
                ycSceneMgrSetCurrentScene(scene);
                s_SetCamera(x, y, z, heading, pitch);
                // Leaves the chat of the room before, so that only one is joined at a time.
                if (yhCall(s_hooks.chatInRoom, 0))
                    yhCall(s_hooks.chatLeaveRoom);
                yhCall(s_hooks.chatJoinRoom, digits);
            }
        }
    } else if (strstr(name, "empty")) {
        // Asking for the empty scene while in it changes nothing.
        if (ycSceneMgrGetSceneId(cur) != YC_SCENE_EMPTY) {
            if (s_IsWorld(cur))
                s_LeaveWorld();
            ygObject_t *scene = ycSceneMgrFindScene(YC_SCENE_EMPTY);
            if (!scene && (scene = s_NewRoomScene(YC_SCENE_EMPTY)))
                ycSceneMgrAddScene(scene);
            if (scene) {
                s_DropCurrentRoom();
                ycSceneMgrSetCurrentScene(scene);
                s_SetCamera(x, y, z, heading, pitch);
            }
        }
    } else if (strstr(name, "world")) {
        ygObject_t *world = s_World();
        if (world && !s_IsWorld(cur)) {
            if (yhCall(s_hooks.chatInRoom, 0))
                yhCall(s_hooks.chatLeaveRoom);
            s_DropCurrentRoom();
            ycSceneMgrSetCurrentScene(world);
            ygCamera *c = s_Position();
            if (c) {
                ygCameraSetPosition(c, x, y, z);
                // The world kept its tracts while a room was shown. Only a return far from where
                // it was left needs them loaded anew; for a shorter way ycSceneMgrUpdate shifts
                // the grid.
                if (hypotf(s_mgr.savedWorld.x - x, s_mgr.savedWorld.y - y) > YC_SCENE_REWARP)
                    ycSceneMgrWarp(x, y);
                ygCameraSetOrientation(c, heading, pitch, c->roll);
                ygCameraUpdate(c);
            }
        }
    }
    s_ResetMouse();
    s_AvatarIn(s_mgr.current);
}

// ---- tract contents ----

// The file-name pattern of a tract's content: the tract's seven digits of its location id.
static void s_TractPattern(float x, float y, char *pattern, size_t size)
{
    // The digits are the top 20 bits of the id: two bits, then six groups of three. An id of
    // 0xB0000000 gives "2600000*". The lower 12 bits tell places within a tract apart and are left
    // out.
    ymLocationId_t id = ymLocationIdFromXY((uint32_t)(x * 0.25f), (uint32_t)(y * 0.25f));
    snprintf(pattern, size, "%u%u%u%u%u%u%u*", id >> 30, (id >> 27) & 7, (id >> 24) & 7, (id >> 21) & 7,
             (id >> 18) & 7, (id >> 15) & 7, (id >> 12) & 7);
}

// Gives back what a tract's load placed: actors still in the scene leave it when `remove` is set.
static void s_ReleasePlaced(PlacedTract &t, ygObject_t *scene, int remove)
{
    ymScene_t *s = ymSceneOf(scene);
    for (ygObject_t *o : t.actors) {
        ymActor_t *a = ymActorOf(o);
        // An actor may have left with its tract already. Our hold keeps the object valid, so its
        // scene can still be asked here.
        if (remove && s && a && a->scene == s) {
            ymSceneRemoveActor(scene, o);
            ygReleaseObject(o);   // the scene's reference
        }
        // Our own hold from the load, given back whether or not the actor was still in the scene.
        ygReleaseObject(o);
    }
    t.actors.clear();
}

// Forgets the loads of tracts that left the grid (their actors went with them) and, when
// `x`, `y` name a tract, takes out what that tract's last load placed.
static void s_DropPlaced(ygObject_t *scene, const float *x, const float *y)
{
    float g[6];
    ymSceneGetGridExtent(g, scene);
    for (size_t i = 0; i < s_mgr.placed.size();) {
        PlacedTract &t = s_mgr.placed[i];
        bool same = x && t.x == *x && t.y == *y;
        // A tract that only touches the grid's edge shares no area with it and counts as outside,
        // hence the comparisons with equality.
        bool outside = t.x + YM_TRACT_SIDE <= g[0] || t.x >= g[3] || t.y + YM_TRACT_SIDE <= g[1] || t.y >= g[4];
        if (!same && !outside) {
            i++;
            continue;
        }
        // t refers into the vector, so it is used up before the erase. The index stays, as the
        // next entry moves into this place.
        s_ReleasePlaced(t, scene, same);
        s_mgr.placed.erase(s_mgr.placed.begin() + (long)i);
    }
}

// Names a site update changed: the world's tracts in the grid whose content they are load again.
static void s_ReloadChangedTracts(void)
{
    std::vector<std::string> changed;
    yudTakeChangedNames(&changed);
    ygObject_t *world = s_World();
    ymScene_t *s = ymSceneOf(world);
    if (changed.empty() || !s || !s->tractCallback)
        return;
    // Tract content lies at the top of the updates folder, as the tract loads find it.
    std::vector<std::string> content;
    for (const std::string &name : changed) {
        std::string lower = name;
        for (char &ch : lower)
            ch = (char)tolower((unsigned char)ch);
        // Names inside a folder are passed over, and so is anything that is not an actor file.
        if (lower.find_first_of("\\/") == std::string::npos &&
            (lower.find(".y3c") != std::string::npos || lower.find(".yai") != std::string::npos))
            content.push_back(lower);
    }
    float g[6];
    ymSceneGetGridExtent(g, world);
    for (int r = 0; r < YM_GRID_TRACTS && !content.empty(); r++)
        for (int c = 0; c < YM_GRID_TRACTS; c++) {
            float x = g[0] + YM_TRACT_SIDE * c, y = g[1] + YM_TRACT_SIDE * r;
            char pattern[32];
            s_TractPattern(x, y, pattern, sizeof pattern);
            for (const std::string &name : content) {
                if (yfMatchPattern(name.c_str(), pattern)) {
                    ylLogWrite(4, "ycSceneMgr: \"%s\" changed, tract %d,%d loads again", name.c_str(), (int)x, (int)y);
                    // Only queues the load; the old actors stay until ycSceneMgrLoadTract runs and
                    // replaces them. One matching name is enough, so each tract is queued once per
                    // call.
                    ymSceneQueueTractLoad(world, x, y);
                    break;
                }
            }
        }
}

// Sets the actor's children, not the actor itself, to the ground height at their own x and y; the
// z they had is lost. With recurse the children's children follow.
void ycSceneMgrPlaceOnGround(ygObject_t *actor, ygObject_t *scene, int recurse)
{
    ymActor_t *a = ymActorOf(actor);
    if (!a)
        return;
    for (listCell_t *c = a->children; c; c = c->next) {
        ygObject_t *child = (ygObject_t *)c->item;
        float x, y, z;
        ymActorGetPos(&x, &y, &z, child);
        ymActorSetPos(child, x, y, ymSceneGetHeight(scene, x, y, 1e38f, 1));
        if (recurse && ymActorOf(child) && ymActorOf(child)->children)
            ycSceneMgrPlaceOnGround(child, scene, 1);
    }
}

void ycSceneMgrLoadTract(ygObject_t *scene, float x, float y)
{
    float g[6];
    ymSceneGetGridExtent(g, scene);
    // Loads are queued, so the grid may have moved on since this one was asked for; content
    // outside it is not loaded.
    if (!ymSceneOf(scene) || x + YM_TRACT_SIDE <= g[0] || x >= g[3] || y + YM_TRACT_SIDE <= g[1] || y >= g[4])
        return;
    char pattern[32];
    s_TractPattern(x, y, pattern, sizeof pattern);
    // A tract loaded again replaces what its last load placed.
    PlacedTract *placed = nullptr;
    // Only the world's tracts are recorded. placed points into the vector, so nothing may be added
    // to s_mgr.placed until the loop below is done.
    if (s_IsWorld(scene)) {
        s_DropPlaced(scene, &x, &y);
        s_mgr.placed.push_back(PlacedTract{x, y, {}});
        placed = &s_mgr.placed.back();
    }
    float cx = x + YM_TRACT_SIDE / 2, cy = y + YM_TRACT_SIDE / 2;
    yfFMSearch_t search;
    yfFindData_t entry;
    // A file both updated and packed is listed twice; its name opens the loose one both times, so
    // it is placed once.
    std::set<std::string> seen;
    for (int r = yfFMFindFirst(&search, pattern, &entry); r == 0; r = yfFMFindNext(&search, &entry)) {
        std::string lower = entry.name;
        for (char &ch : lower)
            ch = (char)tolower((unsigned char)ch);
        if (lower.find(".y3c") == std::string::npos && lower.find(".yai") == std::string::npos)
            continue;
        if (!seen.insert(lower).second)
            continue;
        ygObject_t *actor = ygGetActor(entry.name);
        if (!actor)
            continue;
        // Names with "site_" or "scd" keep their stored position as an offset from the tract's
        // centre; others stand at the centre. With ground at 40 there, a site stored at (10, -5,
        // 2) goes to cx + 10, cy - 5, 42. The height is taken at the centre, not at the offset
        // place.
        float off[3] = {0, 0, 0};
        if (lower.find("site_") != std::string::npos || lower.find("scd") != std::string::npos)
            ymActorGetPos(&off[0], &off[1], &off[2], actor);
        float z;
        if (lower.find("bridge") != std::string::npos)
            z = YC_SCENE_BRIDGE_Z;
        else if (lower.find("buoy") != std::string::npos)
            z = 0;
        else
            z = ymSceneGetHeight(scene, cx, cy, 1e38f, 1) + off[2];
        ymActorSetPos(actor, cx + off[0], cy + off[1], z);
        ymActor_t *a = ymActorOf(actor);
        const float area[6] = {a->boxMin[0], a->boxMin[1], a->boxMin[2], a->boxMax[0], a->boxMax[1], a->boxMax[2]};
        ymActorSetStageArea(actor, area);
        if (placed) {
            // Held before the actor is added, because the reference from ygGetActor then belongs
            // to the scene. s_ReleasePlaced relies on this second one.
            ygHoldObject(actor);
            placed->actors.push_back(actor);
        }
        ymSceneAddActor(scene, actor);
        // "trees" has its direct children set on the ground, "treez" all levels below it.
        if (lower.find("trees") != std::string::npos)
            ycSceneMgrPlaceOnGround(actor, scene, 0);
        else if (lower.find("treez") != std::string::npos)
            ycSceneMgrPlaceOnGround(actor, scene, 1);
    }
    // Run once after each load, even one that found no files, so that what stands on the ground or
    // lists the scene's content matches the new tract.
    yhCall(s_hooks.applySceneAttributes);
    yhCall(s_hooks.landmarkMarkersToGround);
    yhCall(s_hooks.markersToGround);
    yhCall(s_hooks.updateWebsitesInScene);
}

void ycSceneMgrSetLODMode(uint32_t mode)
{
    // Remembered as well as applied, so that ycSceneMgrSetCurrentScene can give it to the next
    // scene.
    s_mgr.lodMode = mode;
    ymSceneSetLODMode(s_mgr.current, mode);
}

void ycSceneMgrUpdate(float dt)
{
    if (s_mgr.mailbox) {
        ypoMessage_t m;
        ypoInitMessage(&m);
        // Empties the mailbox every frame. Texts that arrive in build mode or while the lease
        // manager runs are taken out and dropped, not kept for later.
        while (ypoGetNextMessage(s_mgr.mailbox, &m) == 0) {
            // Ends the text within its buffer, since it is searched as a string.
            m.text[sizeof m.text - 1] = 0;
            if (yhCall(s_hooks.buildModeActive, 0) || yhCall(s_hooks.leaseManagerRunning, 0))
                continue;
            s_HandleMessage(m.text);
        }
    }
    ygCamera *pos = s_Position(), *view = s_View();
    if (pos && ygEngine.sound) {
        // The sound system gets a quarter of the world's units, the scale s_TractPattern uses too:
        // x 400 becomes 100.
        plSoundSetListenerPosition(ygEngine.sound, pos->x * 0.25f, pos->y * 0.25f, pos->z * 0.25f, 0);
        plSoundSetListenerOrientation(ygEngine.sound, pos->forward[0], pos->forward[1], pos->forward[2], pos->up[0],
                                      pos->up[1], pos->up[2], 0);
    }
    ygObject_t *s = s_mgr.current;
    if (!s)
        return;
    // Read once for all four tests, so the grid moves at most one step each way per frame; a
    // camera still too near the edge is followed in the next one.
    float g[6];
    ymSceneGetGridExtent(g, s);
    // The web-site list is built again below only when the scene's logos changed.
    if (pos) {
        if (g[3] < pos->x + YC_SCENE_FOLLOW)
            ymSceneShiftGrid(s, 1, 0);
        if (pos->x - YC_SCENE_FOLLOW < g[0])
            ymSceneShiftGrid(s, -1, 0);
        if (g[4] < pos->y + YC_SCENE_FOLLOW)
            ymSceneShiftGrid(s, 0, 1);
        if (pos->y - YC_SCENE_FOLLOW < g[1])
            ymSceneShiftGrid(s, 0, -1);
    }
    // Comes after the shifts, so that it looks through the tracts the grid covers now.
    s_ReloadChangedTracts();
    yhCall(s_hooks.updateWebsitesInScene);
    s_CloudWarpStep(dt);
    // After the warp step, which may have moved the camera, and before the scene update, so that
    // the avatar is updated at its new place.
    ycSceneMgrPlaceAvatar();
    ymSceneUpdate(s, view ? view->engine : nullptr, pos ? pos->engine : nullptr, dt);
    ycSceneMgrCheckUnderwater();
}

void ycSceneMgrDraw(void)
{
    if (!s_mgr.current)
        return;
    yhCall(s_hooks.updateCardinals);
    ygCamera *view = s_View();
    if (view)
        ymSceneDraw(s_mgr.current, view);
}

// ---- avatar ----

void ycSceneMgrLoadAvatar(int n, ygObject_t *textureOverride)
{
    // The old avatar goes before the new one is loaded, so if no figure can be loaded there is
    // none afterwards.
    s_AvatarOut();
    ygReleaseObject(s_mgr.avatar);
    s_mgr.avatar = nullptr;
    char name[32];
    snprintf(name, sizeof name, "avatar%d_.yai", n);
    ygObject_t *a = ygGetActor(name);
    if (!a && n != 1) {
        // A number this world lacks shows the common figure, as another user's avatar does.
        ylLogWrite(YL_WARNING, "ycSceneMgrLoadAvatar: ?no %s, using avatar1_.yai\n", name);
        a = ygGetActor("avatar1_.yai");
    }
    if (!a) {
        // The caller's reference to the texture is ours to settle: the actor gets the texture when
        // there is one, otherwise it is released here.
        ygReleaseObject(textureOverride);
        return;
    }
    if (textureOverride)
        ymActorSolidSetTextureOverride(a, textureOverride);
    ymActorSolidSetPlayMode(a, YM_PLAY_IDLE);
    ymActorSetPersistent(a, 1);
    ymActorSolidSetCollide(a, 0);
    ymActorSolidSetPlaySpeed(a, 1.5f);
    if (!yhCall(s_hooks.terrainGetPerspective, 0))
        ymActorSetVisible(a, 0);
    // Must be set before s_AvatarIn, which takes the avatar from here.
    s_mgr.avatar = a;
    s_AvatarIn(s_mgr.current);
}

ygObject_t *ycSceneMgrGetAvatar(void)
{
    return s_mgr.avatar;
}

void ycSceneMgrSetAvatarPlayMode(int32_t mode)
{
    ygObject_t *a = s_mgr.avatar;
    // A mode the figure has no frames for is ignored, and so is one that may not follow the mode
    // now playing.
    if (!a || !s_HasMode(a, mode))
        return;
    if (!ymPlayModeMayFollow(ymActorSolidGetPlayMode(a), mode))
        return;
    ymActorSolidSetPlayMode(a, mode);
    // Modes in this range are sent to friends and the chat at once; others are only played here.
    if (mode >= YM_PLAY_WAVE && mode <= YM_PLAY_EMOTE10) {
        yhCall(s_hooks.friendsSendPosition);
        yhCall(s_hooks.chatSendPosition);
    }
}

int32_t ycSceneMgrGetAvatarPlayMode(void)
{
    return s_mgr.avatar ? ymActorSolidGetPlayMode(s_mgr.avatar) : 0;
}

float ycSceneMgrGetAvatarScale(void)
{
    ymActor_t *a = ymActorOf(s_mgr.avatar);
    // The height of the avatar's box against 7 units: 7 gives 1.0, 10.5 gives 1.5. Without an
    // avatar it is 1.
    return a ? (a->boxMax[2] - a->boxMin[2]) / 7.0f : 1.0f;
}

void ycSceneMgrShowAvatar(int on)
{
    if (s_mgr.avatar)
        ymActorSetVisible(s_mgr.avatar, on);
}

void ycSceneMgrPlaceAvatar(void)
{
    ygCamera *c = s_Position();
    if (!s_mgr.avatar || !c)
        return;
    float m[16];
    // The rotation takes ten times the camera's heading, so heading 90 is passed as 900.
    ygMatrixRotationZ(m, c->heading * 10.0f);
    ymActorSetMatrix(s_mgr.avatar, m);
    ymActorSetPos(s_mgr.avatar, c->x, c->y, c->z);
}

// ---- cloud warp ----

void ycSceneMgrCloudWarp(float x, float y, float z)
{
    // Without the rig there is no show: z is not used and the state stays 0.
    if (!s_mgr.cloudRig) {
        ycSceneMgrWarp(x, y);
        return;
    }
    CloudWarp &w = s_mgr.warp;
    uint8_t *c = w.saved;
    ymSceneGetSkyColors(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], s_mgr.current);
    for (int i = 0; i < 6; i++) {
        // The rise per second that brings the component to 255 in one second; a saved 255 gives 0
        // and is white from the start.
        w.step[i] = (uint8_t)(255 - w.saved[i]);
        w.current[i] = w.saved[i];
    }
    ygCamera *cam = s_Position();
    if (cam) {
        cam->pitch = 0;
        // The third row of the camera's rotation: the side axis, forward x up.
        const float *f = cam->forward, *u = cam->up;
        // Only x and y are needed, as the height is set apart. With forward (1, 0, 0) and up (0,
        // 0, 1) this is (0, -1), which puts the rig 50 units towards lower y.
        float side[2] = {f[1] * u[2] - f[2] * u[1], f[2] * u[0] - f[0] * u[2]};
        ymActorSetPos(s_mgr.cloudRig, cam->x + 50 * side[0], cam->y + 50 * side[1],
                      cam->z + 6 * ycSceneMgrGetAvatarScale());
    }
    w.target[0] = x;
    w.target[1] = y;
    w.target[2] = z;
    w.state = 1;
}

int ycSceneMgrGetCloudWarpState(void)
{
    return s_mgr.warp.state;
}

void ycSceneMgrEndCloudWarp(void)
{
    const uint8_t *c = s_mgr.warp.saved;
    // Needs the colours that ycSceneMgrCloudWarp saved; before any were saved, all six components
    // would be set to 0.
    ymSceneSetSkyColors(s_mgr.current, c[0], c[1], c[2], c[3], c[4], c[5]);
    if (s_mgr.cloudRig)
        s_ShowCloudRig(0);
    s_mgr.warp.state = 0;
}

// ---- underwater ----

void ycSceneMgrResetUnderwater(void)
{
    // Forgets the saved look without putting it back, so it belongs where the effect is not
    // applied. It also turns enabled on again.
    s_mgr.water = Underwater();
}

int ycSceneMgrGetUnderwaterEffect(void)
{
    return s_mgr.water.enabled;
}

void ycSceneMgrSetUnderwaterEffect(int on)
{
    s_mgr.water.enabled = on;
    if (on)
        ycSceneMgrCheckUnderwater();
    else
        ycSceneMgrLeaveUnderwater();
}

int ycSceneMgrUnderwaterApplied(void)
{
    return s_mgr.water.applied;
}

void ycSceneMgrCheckUnderwater(void)
{
    ygCamera *v = s_View();
    // In a room the effect is left as it is, so applied may stay set until the world is current
    // again.
    if (!s_mgr.water.enabled || !v || !s_IsWorld(s_mgr.current))
        return;
    // With the water at 0, a view at -3 is under it; one exactly at 0 is not.
    if (ymSceneGetWaterLevel(s_mgr.current, v->x, v->y) > v->z)
        ycSceneMgrEnterUnderwater();
    else
        ycSceneMgrLeaveUnderwater();
}

void ycSceneMgrEnterUnderwater(void)
{
    Underwater &w = s_mgr.water;
    ygObject_t *world = s_World();
    // Entering twice would save the water colours as the normal ones, so applied guards all the
    // saving below.
    if (!w.enabled || w.applied || !world)
        return;
    uint8_t *c = w.sky;
    ymSceneGetSkyColors(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], world);
    w.clouds = ymSceneGetCloudsVisible(world);
    ymSceneSetSkyColors(world, s_waterSky[0], s_waterSky[1], s_waterSky[2], s_waterSky[0], s_waterSky[1],
                        s_waterSky[2]);
    ymSceneSetCloudsVisible(world, 0);
    s_SetUnderwaterFog();
    w.applied = 1;
    ylLogWrite(YL_DEBUG, "ycSceneMgrEnterUnderwater: under water");
}

void ycSceneMgrLeaveUnderwater(void)
{
    Underwater &w = s_mgr.water;
    if (!w.applied)
        return;
    // The fog belongs to the view camera, so it is restored even when there is no world scene to
    // give the sky back to.
    s_RestoreFog();
    ygObject_t *world = s_World();
    if (world) {
        ymSceneSetSkyColors(world, w.sky[0], w.sky[1], w.sky[2], w.sky[3], w.sky[4], w.sky[5]);
        ymSceneSetCloudsVisible(world, w.clouds);
    }
    w.applied = 0;
    ylLogWrite(YL_DEBUG, "ycSceneMgrLeaveUnderwater: out of the water");
}
