// The avatar layer's services in the program: the world model's actors, scenes, picking and
// heights, the terrain view and its cameras, movements, the interface bar, the chat room and the
// avatar labels of the GUI. Each avatar actor is held twice: once by the avatar layer (released
// when the avatar goes) and once by the scene it stands in, so a scene that goes first leaves the
// layer a live actor to release.
#include "client/shell/ycavatarhooks.h"

#include <cstring>

#include "client/hud/ycinterface.h"
#include "client/view/ycmove.h"
#include "client/view/ycterrain.h"
#include "client/view/ycuser.h"
#include "community/avatars/ycavatar.h"
#include "community/avatars/ycavmenu.h"
#include "community/avatars/ycavselect.h"
#include "community/chat/ycchatrooms.h"
#include "community/chat/ychatsession.h"
#include "community/friends/yfractivate.h"
#include "community/account/yclogin.h"
#include "engine/ygcamera.h"
#include "engine/ygmath.h"
#include "gui/ycguiplace.h"
#include "gui/yclabels.h"
#include "runtime/net/ycomm.h"
#include "world/ycscenemgr.h"
#include "world/ymactor.h"
#include "world/ymactorsolid.h"
#include "world/ymscene.h"

static ygObject_t *s_Scene(void)
{
    return ycSceneMgrCurrentScene();
}

static void *s_LoadActor(const char *file, float *height)
{
    ygObject_t *a = ygGetActor(file);
    if (!a)
        return nullptr;
    ymActor_t *r = ymActorOf(a);
    if (!r || !r->base || ymActorGetType(a) != YM_ACTOR_SOLID) {
        ygReleaseObject(a);
        return nullptr;
    }
    ymActorSetPersistent(a, 1);
    *height = r->boxMax[2] - r->boxMin[2];
    return a;
}

static void s_PlaceActor(void *actor, float x, float y, float z, float heading, int playMode)
{
    ygObject_t *a = (ygObject_t *)actor;
    if (!ymActorSolidGetSprite(a)) {
        Y3DMATRIX m;
        ygMatrixRotationZ(m, heading * 10.0f);
        ymActorSetMatrix(a, m);
        ymActorSolidSetPlayMode(a, playMode);
    }
    ymActorSetPos(a, x, y, z);
}

static int s_Project(const float p[3], int *sx, int *sy)
{
    ygCamera *c = ycUserData.viewCamera;
    return c && ygCameraProjectPoint(c, p, sx, sy) == 0;
}

static int s_PickIs(int sx, int sy, void *actor)
{
    ygObject_t *hit = nullptr;
    float x, y, z, d;
    ygCamera *c = ycUserData.viewCamera;
    if (!c || !ymScenePick(s_Scene(), c, sx, sy, &x, &y, &z, &d, &hit) || !hit)
        return 0;
    const char *a = ((ygObject_t *)actor)->name, *b = hit->name;
    return a && b && strcmp(a, b) == 0;
}

void ycAvatarUseProgramServices(void)
{
    ycAvatarServices_t s = {};
    s.changeScene = ycSceneMgrChangeScene;
    s.frameRate = ycTerrainGetFrameRate;
    s.collideMove = [](const float from[3], const float move[3], float stop[3]) {
        return ymSceneCollideMove(s_Scene(), from[0], from[1], from[2], move[0], move[1], move[2], &stop[0], &stop[1],
                                  &stop[2], 1, 1, 0) != 0
                   ? 1
                   : 0;
    };
    s.inRoom = ychInRoom;
    s.leaveRoom = ycChatLeaveRoom;
    s.joinRoom = [](const char *name, uint32_t number) { return ycChatJoinRoom(name, nullptr, nullptr, number); };
    s.memberCount = ycChatMemberCount;
    s.memberAt = ycChatMemberAt;
    s.loadActor = s_LoadActor;
    s.addActor = [](void *scene, void *actor) {
        ygObject_t *a = (ygObject_t *)actor;
        // The scene's own reference.
        if (scene && ygGetObject(a->name, YG_OBJ_ACTOR, nullptr) == a)
            ymSceneAddActor((ygObject_t *)scene, a);
    };
    s.removeActor = [](void *scene, void *actor) { ymSceneRemoveActor((ygObject_t *)scene, (ygObject_t *)actor); };
    s.releaseActor = [](void *actor) { ygReleaseObject((ygObject_t *)actor); };
    s.placeActor = s_PlaceActor;
    s.showActor = [](void *actor, int on) { ymActorSetVisible((ygObject_t *)actor, on); };
    s.collideActor = [](void *actor, int on) { ymActorSetCollide((ygObject_t *)actor, on); };
    s.actorHeight = [](void *actor) {
        ymActor_t *r = ymActorOf((ygObject_t *)actor);
        return r ? r->boxMax[2] - r->boxMin[2] : 0.0f;
    };
    s.project = s_Project;
    s.pickIs = s_PickIs;
    s.labelCreate = [](const char *name, uint32_t color) -> void * {
        ycGUIWidget_t *l = ycAvatarLabelCreate(name, ycAvatarLabelCB);
        if (l) {
            ycAvatarLabelSetColor(l, color);
            ycGUIWidgetShow(l, 0);
        }
        return l;
    };
    s.labelShow = [](void *label, int sx, int sy) {
        ycGUIWidget_t *l = (ycGUIWidget_t *)label;
        ycGUIPlaceOffset(l, sx, sy, 0);
        ycGUIPlaceUpdate(l);
        ycGUIWidgetShow(l, 1);
    };
    s.labelHide = [](void *label) { ycGUIWidgetShow((ycGUIWidget_t *)label, 0); };
    // Avatar 0 wears the friend's own image, kept by the avatar selection.
    s.avatarImage = [](void *actor, const char *name) { s_AddExistingLogo((ygObject_t *)actor, name); };
    s.labelDestroy = [](void *label) { ycGUIWidgetDestroy((ycGUIWidget_t *)label); };
    ycAvatarSetServices(&s);
}
