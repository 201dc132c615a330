// Remote avatars: the two lists, the per-frame step, glides and jumps, labels, the moves to a
// friend and the common chat room of the area.
#include "community/avatars/ycavatar.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/hud/ycinterface.h"
#include "client/view/ycmove.h"
#include "client/view/ycterrain.h"
#include "client/view/ycuser.h"
#include "community/account/yclogin.h"
#include "community/avatars/ycavmenu.h"
#include "community/avatars/ycavselect.h"
#include "community/chat/ycchatrooms.h"
#include "community/chat/ychatsession.h"
#include "community/friends/yfmsg.h"
#include "community/friends/yfractivate.h"
#include "community/friends/yfriends.h"
#include "engine/ygcamera.h"
#include "engine/ygmath.h"
#include "gui/ycguiplace.h"
#include "gui/yclabels.h"
#include "runtime/net/ycomm.h"
#include "runtime/ylog.h"
#include "world/ycscenemgr.h"
#include "world/ymactor.h"
#include "world/ymactorsolid.h"
#include "world/ymlocid.h"
#include "world/ymscene.h"

// Shows other users as figures with name labels in the 3D world and keeps the user's own camera
// with a followed friend. ycAvatarAction drives each frame: it follows the leader into his scene,
// joins the area's chat room, then makes one pass over the chat members and one over the friends.
// A pass clears the reported marks, feeds the reports to ycRemoteAvatarUpdate, links new records,
// drops unmarked ones and draws with ycAvatarRenderList. Both functions work on s_list, which must
// be set before they are called. ycAvatarGoTo then moves the camera to the leader.
#define YC_AV_FOLLOWED YF_USER_FOLLOWS   // bit 26: the user follows this friend
#define YC_AV_FOLLOWER YF_FOLLOWS_USER   // bit 27: this friend follows the user
#define YC_AV_LEADER_POS YF_LEADER_POS   // bit 19

static ycRemoteAvatar_t *s_chat, *s_friends;
static ycRemoteAvatar_t **s_list = &s_friends;   // the list being processed
static uint32_t s_listColor;
// A copy of the followed friend's report, renewed in ycAvatarAction and valid only while
// s_haveLeader is 1.
static ycChatMember_t s_leaderRec;
static int s_haveLeader;
// Borrowed pointers into the avatar lists. s_Drop clears them when their record is freed, so they
// never outlive it.
static ycRemoteAvatar_t *s_leaderAvatar, *s_hiddenLeader;
// 1 until a leader has been reached once. It lets a leader who stands still count in
// ycAvatarRenderList, which otherwise picks a leader only when his figure has moved.
static int s_firstSight = 1;
// The area whose room was last asked for, with the low 18 bits of the location id cleared. 0 makes
// s_AreaChat treat the next area as new.
static uint32_t s_areaKey;
static char s_pendingRoom[32];
static uint32_t s_pendingNumber;
static int s_mode;   // 0 neither, 1 leading, 2 following

ycRemoteAvatar_t *ycAvatarFriends(void) { return s_friends; }
ycRemoteAvatar_t *ycAvatarChatMembers(void) { return s_chat; }
uint32_t ycAvatarAreaKey(void) { return s_areaKey; }

// Keeps the room number chosen for an area until s_AreaChat joins the room of that name. The name
// is cut to 31 characters to fit s_pendingRoom, and a later call replaces an earlier one.
void ycAvatarSetPendingChat(const char *room, uint32_t number)
{
    if (!room)
        return;
    snprintf(s_pendingRoom, sizeof s_pendingRoom, "%.31s", room);
    s_pendingNumber = number;
}

// Writes the top 14 bits of the id as octal digits: 2 bits, then 6, then 6. For 0x41080000 these
// are 1, 1 and 2, which gives "10102". The name always has five characters, and ids that differ
// only in the low 18 bits share it.
void ycAvatarAreaRoomName(uint32_t id, char out[32])
{
    snprintf(out, 32, "%1.1o%2.2o%2.2o", id >> 30, (id >> 24) & 63, (id >> 18) & 63);
}

static int s_SceneId(void)
{
    return ycSceneMgrGetSceneId(ycSceneMgrCurrentScene());
}

// Brings a heading into [0, 360) by whole turns: 725 becomes 5 and -90 becomes 270.
static float s_Wrap(float h)
{
    while (h >= 360.0f)
        h -= 360.0f;
    while (h < 0.0f)
        h += 360.0f;
    return h;
}

// Fills x, y, z, heading and pitch in that order, all 0 when there is no position camera, so
// callers need no check of their own.
static void s_Position(float p[5])
{
    p[0] = p[1] = p[2] = p[3] = p[4] = 0;
    const ygCamera *c = ycUserData.positionCamera;
    if (c)
        p[0] = c->x, p[1] = c->y, p[2] = c->z, p[3] = c->heading, p[4] = c->pitch;
}

// Moves the user's position camera (roll 0).
static void s_SetPosition(float x, float y, float z, float heading, float pitch)
{
    ygCamera *c = ycUserData.positionCamera;
    if (!c)
        return;
    ygCameraSetPosition(c, x, y, z);
    ygCameraSetOrientation(c, heading, pitch, 0);
    ygCameraUpdate(c);
}

// The terrain's height at a point of the current scene.
static float s_TerrainHeight(float x, float y)
{
    // The search starts far above any ground so that nothing high is missed. The last argument 1
    // asks for the terrain alone, while ycAvatarRenderList passes 0 to count actors too.
    return ymSceneGetHeight(ycSceneMgrCurrentScene(), x, y, 1e9f, 1);
}

// The view camera's place over the ground (third-person view).
static void s_SetViewXY(float x, float y)
{
    ygCamera *c = ycUserData.viewCamera;
    if (!c)
        return;
    ygCameraSetPosition(c, x, y, c->z);
    ygCameraUpdate(c);
}

// A flight of the user's position camera toward a friend.
static void s_Fly(const float target[3], float standOff, float heading, float pitch)
{
    float t[3] = {target[0], target[1], target[2]};
    if (ycUserData.positionCamera)
        ycFlightSetup(ycUserData.positionCamera, t, standOff, heading, pitch);
}

static float s_Horizontal(const float a[3], float bx, float by)
{
    float dx = a[0] - bx, dy = a[1] - by;
    return sqrtf(dx * dx + dy * dy);
}

// ---- figures and labels ----

// A figure of a model file: a solid actor with a model, kept over scene changes (null when the
// file makes none), and the height of its model.
static ygObject_t *s_LoadActor(const char *file, float *height)
{
    ygObject_t *a = ygGetActor(file);
    if (!a)
        return nullptr;
    ymActor_t *r = ymActorOf(a);
    if (!r || !r->base || ymActorGetType(a) != YM_ACTOR_SOLID) {
        // ygGetActor's reference belongs to this function until it returns the actor, so a figure
        // of the wrong kind has to be released here.
        ygReleaseObject(a);
        return nullptr;
    }
    ymActorSetPersistent(a, 1);
    *height = r->boxMax[2] - r->boxMin[2];
    return a;
}

// The scene takes a reference of its own.
static void s_AddActor(ygObject_t *scene, ygObject_t *a)
{
    if (!scene)
        return;
    ygHoldObject(a);
    ymSceneAddActor(scene, a);
}

// A heading in tenths of a degree about the vertical; a sprite keeps its own turn and play.
static void s_PlaceActor(ygObject_t *a, float x, float y, float z, float heading, int playMode)
{
    if (!ymActorSolidGetSprite(a)) {
        Y3DMATRIX m;
        ygMatrixRotationZ(m, heading * 10.0f);
        ymActorSetMatrix(a, m);
        ymActorSolidSetPlayMode(a, playMode);
    }
    ymActorSetPos(a, x, y, z);
}

static float s_Height(const ycRemoteAvatar_t *a)
{
    ymActor_t *r = a->actor ? ymActorOf(a->actor) : nullptr;
    return r ? r->boxMax[2] - r->boxMin[2] : 0.0f;
}

// The view camera's projection of a point: 1 when it lies on the screen.
static int s_Project(const float p[3], int *sx, int *sy)
{
    ygCamera *c = ycUserData.viewCamera;
    // ygCameraProjectPoint gives 0 for a point on the screen, so the result is turned round here.
    // sx and sy should be used only after a 1.
    return c && ygCameraProjectPoint(c, p, sx, sy) == 0;
}

// Whether the actor seen at a screen point is this one (the same object name).
static int s_PickIs(int sx, int sy, ygObject_t *actor)
{
    ygObject_t *hit = nullptr;
    float x, y, z, d;
    ygCamera *c = ycUserData.viewCamera;
    if (!c || !ymScenePick(ycSceneMgrCurrentScene(), c, sx, sy, &x, &y, &z, &d, &hit) || !hit)
        return 0;
    // An actor without a name never matches, so its label stays hidden.
    return actor->name && hit->name && strcmp(actor->name, hit->name) == 0;
}

// Colour 0 white (chat members), 1 light blue (friends); made hidden.
static ycGUIWidget_t *s_LabelCreate(const char *name, uint32_t color)
{
    ycGUIWidget_t *l = ycAvatarLabelCreate(name, ycAvatarLabelCB);
    if (l) {
        ycAvatarLabelSetColor(l, color);
        ycGUIWidgetShow(l, 0);
    }
    return l;
}

static void s_LabelShow(ycGUIWidget_t *l, int sx, int sy)
{
    ycGUIPlaceOffset(l, sx, sy, 0);
    ycGUIPlaceUpdate(l);
    ycGUIWidgetShow(l, 1);
}

static void s_ChangeScene(const ycChatMember_t *r)
{
    char name[32];
    // Scene id 0 is the world; a high half of 1 is a chat scene with its number in the low half,
    // so 0x10007 loads "chat00007.y3c". Every other id leads to the empty scene.
    if (r->sceneId == 0)
        snprintf(name, sizeof name, "world");
    else if ((r->sceneId >> 16) == 1)
        snprintf(name, sizeof name, "chat%.5u.y3c", r->sceneId & 0xffff);
    else
        snprintf(name, sizeof name, "empty");
    ycSceneMgrChangeScene(name, r->x, r->y, r->z, r->heading, r->pitch);
}

static void s_HideLabel(ycRemoteAvatar_t *a)
{
    if (a->label)
        ycGUIWidgetShow(a->label, 0);
}

// Drops an avatar. The actor leaves its scene (which hands its reference back) only while that
// scene is loaded and still holds it: an avatar of a chat scene the user has left goes on its next
// report, after the scene itself, which took its reference along.
static void s_Drop(ycRemoteAvatar_t **list, ycRemoteAvatar_t *a, int)
{
    if (a->actor) {
        ymActor_t *r = ymActorOf(a->actor);
        // The scene is looked up again by the id in the record's report and compared with the
        // stored pointer, which may belong to a scene already gone. The pointer is not followed
        // before that comparison succeeds.
        if (a->scene && ycSceneMgrFindScene((int)a->report.sceneId) == a->scene && r &&
            r->scene == ymSceneOf(a->scene)) {
            ymSceneRemoveActor(a->scene, a->actor);
            ygReleaseObject(a->actor);   // the scene's reference, handed back
        }
        ygReleaseObject(a->actor);
    }
    if (a->label)
        ycGUIWidgetDestroy(a->label);
    // Walks the links themselves rather than the records, so removing the first record also
    // updates the list head.
    for (ycRemoteAvatar_t **p = list; *p; p = &(*p)->next)
        if (*p == a) {
            *p = a->next;
            break;
        }
    // Must happen before the free: ycAvatarAction follows s_hiddenLeader on its next step.
    if (a == s_hiddenLeader)
        s_hiddenLeader = nullptr;
    if (a == s_leaderAvatar)
        s_leaderAvatar = nullptr;
    free(a);
}

static void s_DropAll(ycRemoteAvatar_t **list, const char *fmt, int onlyLoaded)
{
    while (*list) {
        // Logged before the drop, because the name lives in the record that s_Drop frees. The
        // format must take exactly one string.
        ylLogWrite(4, fmt, (*list)->report.name);
        s_Drop(list, *list, onlyLoaded);
    }
}

static void s_DropUnreported(ycRemoteAvatar_t **list, const char *fmt)
{
    for (ycRemoteAvatar_t *a = *list, *n; a; a = n) {
        // The next pointer is read first, since s_Drop may free the record.
        n = a->next;
        if (!(a->flags & YC_AV_REPORTED)) {
            ylLogWrite(4, fmt, a->report.name);
            s_Drop(list, a, 0);
        }
    }
}

// Frees both lists and puts the module back to its starting state. It has to run while the scenes
// and the GUI still exist, because s_Drop calls into both.
void ycAvatarReset(void)
{
    s_DropAll(&s_chat, "ycAvatarReset: chat %s dropped", 1);
    s_DropAll(&s_friends, "ycAvatarReset: friend %s dropped", 1);
    s_haveLeader = 0;
    s_leaderAvatar = s_hiddenLeader = nullptr;
    s_firstSight = 1;
    s_areaKey = 0;
    s_pendingRoom[0] = 0;
    s_mode = 0;
}

static ycRemoteAvatar_t *s_Find(ycRemoteAvatar_t *list, const char *name)
{
    for (ycRemoteAvatar_t *a = list; a; a = a->next)
        if (strcmp(a->report.name, name) == 0)
            return a;
    return nullptr;
}

// ---- updating from a report ----

static void s_Jump(ycRemoteAvatar_t *a, const ycChatMember_t *r)
{
    // Position and target are set together and the steps cleared, so a glide under way ends here.
    // The next equal report then finds nothing left to do.
    a->position[0] = a->target[0] = r->x;
    a->position[1] = a->target[1] = r->y;
    a->position[2] = a->target[2] = r->z;
    a->step[0] = a->step[1] = a->step[2] = 0;
    a->headingStep = 0;
    a->stepsLeft = 0;
    a->glideMotion = (int)r->playMode;
    a->glideHeading = r->heading;
    a->heading = s_Wrap(r->heading);
    a->flags |= YC_AV_MOVED;
}

static ycRemoteAvatar_t *s_New(const ycChatMember_t *r)
{
    ycRemoteAvatar_t *a = (ycRemoteAvatar_t *)calloc(1, sizeof *a);
    if (!a)
        return nullptr;
    a->report = *r;
    a->avatarNumber = (int)r->avatar;
    snprintf(a->modelFile, sizeof a->modelFile, "avatar%d_.yai", a->avatarNumber);
    float h = 0;
    a->actor = s_LoadActor(a->modelFile, &h);
    // When the numbered model gives no solid actor, model 1 is tried. If that fails too, the
    // record stays without an actor and is shown by its label alone.
    if (!a->actor) {
        a->avatarNumber = 1;
        snprintf(a->modelFile, sizeof a->modelFile, "avatar1_.yai");
        a->actor = s_LoadActor(a->modelFile, &h);
    }
    // Avatar 0 wears the friend's own image, kept by the avatar selection.
    if (a->actor && a->avatarNumber == 0)
        s_AddExistingLogo(a->actor, r->name);
    ylLogWrite(4, "ycRemoteAvatarUpdate: %s shown as %s", r->name, a->actor ? a->modelFile : "a label");
    // Marked as reported at once, because s_DropUnreported runs in the same pass after the caller
    // has linked the record and would otherwise remove it.
    a->flags = YC_AV_REPORTED;
    a->label = s_LabelCreate(r->name, s_listColor);
    if (a->label)
        a->flags |= YC_AV_LABEL;
    a->position[0] = a->target[0] = r->x;
    a->position[1] = a->target[1] = r->y;
    a->position[2] = a->target[2] = r->z;
    a->glideMotion = (int)r->playMode;
    a->glideHeading = r->heading;
    a->heading = s_Wrap(r->heading);
    a->scene = ycSceneMgrCurrentScene();
    if (a->actor) {
        s_PlaceActor(a->actor, r->x, r->y, r->z, a->heading, (int)r->playMode);
        s_AddActor(a->scene, a->actor);
    }
    return a;
}

static int s_Same(float a, float b)
{
    return fabsf(a - b) <= 1e-5f;
}

// Returns a record only when it has just been made, and the caller must link it into *s_list; null
// covers every other case. For a known avatar it either continues the glide by one step, starts a
// new glide or jumps, so it should be called once per avatar and frame.
ycRemoteAvatar_t *ycRemoteAvatarUpdate(const ycChatMember_t *r, int steps)
{
    if (!r)
        return nullptr;
    ycRemoteAvatar_t *a = s_Find(*s_list, r->name);
    int scene = s_SceneId();
    if (!a) {
        // The user's own name gets no figure, and neither does someone in another scene.
        if (strcmp(r->name, ycCommState.personalityName) == 0 || (int)r->sceneId != scene)
            return nullptr;
        return s_New(r);
    }
    // A figure belongs to one scene and one model, so a change of either ends the record; a later
    // frame builds a new one. The old report is left in place on purpose: s_Drop needs its scene
    // id to find the scene that holds the actor.
    if (r->sceneId != a->report.sceneId || (int)r->sceneId != scene || r->avatar != a->report.avatar) {
        a->flags = 0;   // dropped in this frame
        return nullptr;
    }
    a->flags |= YC_AV_REPORTED | (a->label ? YC_AV_LABEL : 0);
    a->report = *r;
    // Compared with the goal of the glide, not with the current position: an unchanged report
    // during a glide means carry on, and one after the glide means stand still, which leaves the
    // moved mark unset.
    if (s_Same(r->x, a->target[0]) && s_Same(r->y, a->target[1]) && s_Same(r->z, a->target[2]) &&
        s_Same(r->heading, a->glideHeading) && (int)r->playMode == a->glideMotion) {
        if (a->stepsLeft <= 0)
            return nullptr;
        if (--a->stepsLeft > 0) {
            for (int i = 0; i < 3; i++)
                a->position[i] += a->step[i];
            a->heading = s_Wrap(a->heading + a->headingStep);
        } else {
            // The last step lands on the target itself, whatever the rounding of the steps.
            memcpy(a->position, a->target, sizeof a->position);
            a->heading = s_Wrap(a->glideHeading);
            a->step[0] = a->step[1] = a->step[2] = 0;
            a->headingStep = 0;
        }
        a->flags |= YC_AV_MOVED;
        return nullptr;
    }
    if ((int)r->playMode != a->glideMotion)
        ylLogWrite(4, "ycRemoteAvatarUpdate: %s plays %u", r->name, r->playMode);
    float me[5];
    s_Position(me);
    // The distance is measured from where the figure is now to the user, in the plane. A far
    // figure, or a step count of 0, takes the jump below, which also avoids dividing by zero.
    if (s_Horizontal(a->position, me[0], me[1]) <= YC_AVATAR_NEAR && steps > 0) {
        float rp[3] = {r->x, r->y, r->z};
        // The glide starts from the present position, so a new report in mid-glide bends the path
        // without a leap. From x 0 to 40 in 40 steps, each step is 1: this call reaches 1, the
        // next 38 reach 39, and the last lands on 40.
        for (int i = 0; i < 3; i++)
            a->step[i] = (rp[i] - a->position[i]) / (float)steps;
        a->headingStep = (r->heading - a->heading) / (float)steps;
        memcpy(a->target, rp, sizeof a->target);
        a->glideHeading = r->heading;
        a->glideMotion = (int)r->playMode;
        // The first step is taken now; the glide lands on the target with its last step.
        a->stepsLeft = steps - 1;
        if (steps == 1) {
            memcpy(a->position, rp, sizeof a->position);
            a->heading = s_Wrap(r->heading);
        } else {
            for (int i = 0; i < 3; i++)
                a->position[i] += a->step[i];
            a->heading = s_Wrap(a->heading + a->headingStep);
        }
        a->flags |= YC_AV_MOVED;
    } else {
        s_Jump(a, r);
    }
    return nullptr;
}

// ---- placing actors and labels ----

static int s_CountsAsLeader(const ycRemoteAvatar_t *a)
{
    return (a->report.mode & YC_AV_FOLLOWED) && !(a->report.mode & YC_AV_LEADER_POS);
}

// Places the figures that moved, decides which labels show, and notes the leader in
// s_leaderAvatar. The moved marks are used up here, so updates must come before it in the frame.
void ycAvatarRenderList(void)
{
    for (ycRemoteAvatar_t *a = *s_list; a; a = a->next) {
        float h = s_Height(a);
        if (a->actor && (a->flags & YC_AV_MOVED)) {
            float z = a->position[2];
            // The ground under the figure (terrain and actors), searched from its middle down.
            float g = ymSceneGetHeight(ycSceneMgrCurrentScene(), a->position[0], a->position[1], z + h * 0.5f, 0);
            // Within 12 units the figure is set on the ground; farther off it keeps the reported
            // height. With z at 100, ground at 95 gives 95, but ground at 80 leaves 100. The
            // record's own position stays as reported, so the glide is not disturbed.
            if (fabsf(g - z) <= YC_AVATAR_GROUND_SLACK)
                z = g;
            s_PlaceActor(a->actor, a->position[0], a->position[1], z, a->heading, (int)a->report.playMode);
            if (s_CountsAsLeader(a))
                s_leaderAvatar = a;
        } else if (s_CountsAsLeader(a) && s_firstSight) {
            s_leaderAvatar = a;
        }
        a->flags &= ~YC_AV_MOVED;
        // Every label is hidden first and shown again only when the tests below pass, so each
        // early continue leaves it hidden.
        s_HideLabel(a);
        if (!(a->flags & YC_AV_LABEL))
            continue;
        int sx, sy;
        if (!a->actor) {
            if (s_Project(a->position, &sx, &sy))
                s_LabelShow(a->label, sx, sy);
            continue;
        }
        // Shown only for an avatar in front of everything else at its middle.
        float mid[3] = {a->position[0], a->position[1], a->position[2] + h * 0.5f};
        if (!s_Project(mid, &sx, &sy) || !s_PickIs(sx, sy, a->actor))
            continue;
        // Visibility is tested at the middle of the figure, but the label is placed at its top.
        float top[3] = {a->position[0], a->position[1], a->position[2] + h};
        if (s_Project(top, &sx, &sy))
            s_LabelShow(a->label, sx, sy);
    }
}

// ---- the per-frame step ----

static void s_HideLabels(ycRemoteAvatar_t *list)
{
    for (ycRemoteAvatar_t *a = list; a; a = a->next)
        s_HideLabel(a);
}

static int s_Steps(void)
{
    float fps = ycTerrainGetFrameRate();
    // The fraction is cut: 30 frames a second times 1.33 gives 39 steps.
    int steps = (int)(fps * YC_AVATAR_GLIDE_SECONDS);
    return steps < 1 ? 1 : steps;   // at least one step while the frame rate is not known yet
}

// Acts only when the mode changes. The old mode's marks are taken back before the new ones are
// set, so going from following to leading also allows the third-person view again. Leading wins if
// both are reported.
static void s_InterfaceMode(void)
{
    int mode = yfIsLeading() == 1 ? 1 : yfIsFollowing() == 1 ? 2 : 0;
    if (mode == s_mode)
        return;
    if (s_mode == 1)
        ycInterfaceSetLeading(0);
    if (s_mode == 2) {
        ycInterfaceSetFollowing(0);
        ycTerrainAllowPerspective(1);
    }
    if (mode == 1)
        ycInterfaceSetLeading(1);
    if (mode == 2) {
        if (yfrIsBeing())
            ycTerrainAllowPerspective(0);
        ycInterfaceSetFollowing(1);
    }
    s_mode = mode;
}

// 1 when the step ends here (a room was joined).
static int s_AreaChat(int scene)
{
    // Area rooms belong to the world scene and to a user who follows nobody. Clearing the key
    // makes the area count as new once both hold again.
    if (scene != 0 || s_haveLeader) {
        s_areaKey = 0;
        return 0;
    }
    float me[5];
    s_Position(me);
    uint32_t id = ymLocationIdFromXY((uint32_t)(me[0] * 0.25f), (uint32_t)(me[1] * 0.25f));
    // Keeps the same bits that ycAvatarAreaRoomName prints, so the key changes exactly when the
    // room name does.
    uint32_t key = id & ~((1u << 18) - 1);
    if (key == s_areaKey)
        return 0;
    // A login not yet taken in: the communication layer still ends the last session's room when it
    // takes it in, and would end one joined now with it. The area's room waits for that.
    if (ycLoginChangePending())
        return 0;
    if (ychInRoom())
        ycChatLeaveRoom();
    char room[32];
    ycAvatarAreaRoomName(id, room);
    ylLogWrite(4, "ycAvatarAction: join common chat at %s", room);
    uint32_t number = YC_AVATAR_AREA_ROOM;
    // A number chosen beforehand applies only if the user has arrived in the area it was chosen
    // for, and it is used once. Any other area gets the default number.
    if (s_pendingRoom[0] && strcmp(s_pendingRoom, room) == 0) {
        number = s_pendingNumber;
        s_pendingRoom[0] = 0;
    }
    int rc = ycChatJoinRoom(room, nullptr, nullptr, number);
    if (rc != 0)
        ylLogWrite(4, "ycAvatarAction: join %s failed rc = %d", room, rc);
    // Set even when the join failed, so that a refused room is not asked for again in every frame.
    s_areaKey = key;
    yfStatus_t own = {};
    own.code = YF_ST_POSITION;
    own.x = me[0], own.y = me[1], own.z = me[2], own.heading = me[3], own.pitch = me[4];
    own.avatar = ycLoginSession.avatar;
    own.playMode = (uint32_t)ycSceneMgrGetAvatarPlayMode();
    own.sceneId = (uint32_t)scene;
    yfFriendPosition(&own, 0);
    return 1;
}

void ycAvatarAction(void)
{
    // Also after a logout, which ends leading and following: the bar gives leasing back.
    s_InterfaceMode();
    if (ycCommState.loginState != 2) {
        s_DropAll(&s_chat, "ycAvatarAction: chat %s no longer rendered due to logoff", 1);
        s_DropAll(&s_friends, "ycAvatarAction: friend %s no longer rendered due to logoff", 1);
        // Without this, a new login in the same area would not join its room.
        s_areaKey = 0;
        return;
    }

    ycChatMember_t reports[YF_INFO_MAX];
    int n = yfGetFriendInfo(reports, 0, nullptr);
    if (n < 0)
        n = 0;
    s_haveLeader = 0;
    for (int i = 0; i < n; i++)
        if (reports[i].mode & YC_AV_FOLLOWED) {
            s_leaderRec = reports[i];
            s_haveLeader = 1;
            break;
        }
    // The user goes to the leader's scene before any avatar is updated, since updates accept only
    // reports from the current scene. The scene id is read again below for the same reason.
    if (s_haveLeader && (int)s_leaderRec.sceneId != s_SceneId())
        s_ChangeScene(&s_leaderRec);

    int scene = s_SceneId();
    // The records stay, but without ycAvatarRenderList their labels would remain at old screen
    // places, so they are hidden.
    if (ycIsNavigating() || scene == YC_AVATAR_EMPTY_SCENE) {
        s_HideLabels(s_chat);
        s_HideLabels(s_friends);
        return;
    }
    if (s_AreaChat(scene))
        return;

    int steps = s_Steps();
    if (ychInRoom()) {
        s_list = &s_chat;
        s_listColor = 0;
        for (ycRemoteAvatar_t *a = s_chat; a; a = a->next)
            a->flags &= ~YC_AV_REPORTED;
        int members = ycChatMemberCount();
        for (int i = 0; i < members; i++) {
            const ycChatMember_t *m = ycChatMemberAt(i);
            // Friends on line are left to the friends pass, so that nobody appears twice.
            if (!m || yfIsFriendOnLine(m->name) == 1)
                continue;
            if (ycRemoteAvatar_t *a = ycRemoteAvatarUpdate(m, steps)) {
                ylLogWrite(4, "ycAvatarAction: chat avatar %s added to list", a->report.name);
                a->next = s_chat;
                s_chat = a;
            }
        }
        s_DropUnreported(&s_chat, "ycAvatarAction: chat %s no longer rendered");
        ycAvatarRenderList();
    } else {
        s_DropAll(&s_chat, "ycAvatarAction: chat %s no longer rendered, not in chat room", 1);
    }

    s_list = &s_friends;
    s_listColor = 1;
    // The chat pass may have set this through ycAvatarRenderList; only the friends pass decides
    // whom the user follows.
    s_leaderAvatar = nullptr;
    for (ycRemoteAvatar_t *a = s_friends; a; a = a->next)
        a->flags &= ~YC_AV_REPORTED;
    for (int i = 0; i < n; i++) {
        const ycChatMember_t *r = &reports[i];
        // While the user follows someone, only that friend is updated and the others are dropped
        // as unreported. Otherwise friends who follow the user are the ones left out.
        if (s_haveLeader ? strcmp(r->name, s_leaderRec.name) != 0 : (r->mode & YC_AV_FOLLOWER) != 0)
            continue;
        if (ycRemoteAvatar_t *a = ycRemoteAvatarUpdate(r, steps)) {
            ylLogWrite(4, "ycAvatarAction: friend %s added to list", a->report.name);
            a->next = s_friends;
            s_friends = a;
        }
    }
    // Undoes the hiding before unreported friends are dropped: s_Drop clears s_hiddenLeader, and
    // gravity would then stay off if the leader had gone. The move below hides him again when it
    // is still due.
    if (s_hiddenLeader) {
        if (s_hiddenLeader->actor)
            ymActorSetVisible(s_hiddenLeader->actor, 1);
        ycTerrainSetGravity(1);
        s_hiddenLeader = nullptr;
    }
    s_DropUnreported(&s_friends, "ycAvatarRender: friend %s no longer rendered");
    ycAvatarRenderList();

    if (!s_leaderAvatar) {
        // Only the loss of the leader arms first sight again. A leader who merely stands still
        // leaves it at 0.
        if (!s_haveLeader)
            s_firstSight = 1;
        return;
    }
    s_firstSight = 0;
    ycRemoteAvatar_t *leader = s_leaderAvatar;
    char name[32];
    memcpy(name, leader->report.name, sizeof name);
    if (yfrIsBeing()) {
        ycAvatarGoTo(name, YC_GOTO_BE);
        s_hiddenLeader = s_Find(s_friends, name);
    } else {
        ycAvatarGoTo(name, YC_GOTO_FOLLOW);
    }
}

// ---- going to a friend ----

static float s_PitchTowards(const float from[3], const float to[3])
{
    float d = sqrtf((to[0] - from[0]) * (to[0] - from[0]) + (to[1] - from[1]) * (to[1] - from[1]));
    float dz = to[2] - from[2];
    // Straight above or below there is no direction to measure, so the pitch is set to 90 or -90;
    // equal points give 90. Elsewhere a point 10 away and 10 higher gives 45.
    if (d < 1e-6f)
        return dz < 0 ? -90.0f : 90.0f;
    return atan2f(dz, d) * (float)(180.0 / M_PI);
}

static float s_Rad(float deg)
{
    return deg * (float)(M_PI / 180.0);
}

// Moves the user to a friend who is logged in, changing scene first if needed. A distant friend is
// reached by a flight, or in go mode asked by a message; near ones are reached at once, in a way
// that depends on the mode. Does nothing during a flight or for an empty name.
void ycAvatarGoTo(const char *name, int mode)
{
    if (!name || !*name || ycIsNavigating())
        return;
    ycChatMember_t r;
    if (yfGetFriendInfo(&r, 0, name) != 1) {
        if (yfIsFriend(name) == 1)
            ylLogWrite(3, "ycAvatar:ycAvatarGoTo %s not logged in", name);
        else
            ylLogWrite(3, "ycAvatar:ycAvatarGoTo %s not found", name);
        return;
    }
    if (!(r.mode & YF_SESSION)) {
        ylLogWrite(3, "ycAvatar:ycAvatarGoTo %s not logged in", name);
        return;
    }
    if ((int)r.sceneId != s_SceneId())
        s_ChangeScene(&r);
    if (mode == YC_GOTO_FOLLOW || mode == YC_GOTO_BE)
        ycTerrainSetGravity(0);
    ycRemoteAvatar_t *a = s_Find(s_friends, r.name);
    if (!a)
        ylLogWrite(3, "ycAvatar:ycAvatarGoTo following %s avatar not found", name);
    float me[5];
    s_Position(me);
    float t[3] = {r.x, r.y, r.z};
    float dist = s_Horizontal(t, me[0], me[1]);
    // When the friend is near, the figure's gliding position replaces the reported one, so a
    // following camera moves as smoothly as the figure. When he is far, the figure jumps to the
    // report.
    if (a) {
        if (dist >= YC_AVATAR_NEAR)
            s_Jump(a, &r);
        else
            memcpy(t, a->position, sizeof t);
    }
    float heading = a ? a->heading : r.heading;
    if (s_Horizontal(t, me[0], me[1]) > YC_AVATAR_NEAR) {
        if (mode == YC_GOTO_GO)
            yfSendFriendMessage("", YF_KIND_GOTO, r.name);
        else
            s_Fly(t, 7.0f, r.heading, r.pitch);
        return;
    }
    int third = ycTerrainGetPerspective();
    if (mode == YC_GOTO_BE) {
        s_SetPosition(t[0], t[1], t[2], heading, r.pitch);
        if (a && a->actor)
            ymActorSetVisible(a->actor, 0);
        if (a)
            s_HideLabel(a);
        if (third)
            ycTerrainSetPerspective(0);
        return;
    }
    if (mode == YC_GOTO_FOLLOW) {
        // 175 degrees round from the friend's heading is almost straight behind him. At heading 0
        // and 13 units the spot is about 12.95 back and 1.13 to the side.
        float ang = heading + 175.0f;
        while (ang > 360.0f)
            ang -= 360.0f;
        float spot[3] = {t[0] + 13.0f * cosf(s_Rad(ang)), t[1] + 13.0f * sinf(s_Rad(ang)), t[2]};
        float g = s_TerrainHeight(spot[0], spot[1]);
        // The higher of the two keeps the camera above rising terrain and level with a friend who
        // is off the ground.
        spot[2] = g > t[2] ? g : t[2];
        s_SetPosition(spot[0], spot[1], spot[2], heading, s_PitchTowards(spot, t));
        if (third) {
            s_SetViewXY(spot[0] - 20.0f * cosf(s_Rad(heading - 20.0f)), spot[1] - 20.0f * sinf(s_Rad(heading - 20.0f)));
            ycSceneMgrSetAvatarPlayMode((int)r.playMode);
        }
        return;
    }
    // Go, or the answer to a go-to request: in front of the friend, facing it.
    float d = third ? 5.0f : 30.0f;
    float rp[3] = {r.x, r.y, r.z};
    float spot[3] = {t[0] + d * cosf(s_Rad(r.heading)), t[1] + d * sinf(s_Rad(r.heading)), t[2]};
    spot[2] = s_TerrainHeight(spot[0], spot[1]);
    float face = s_Wrap(r.heading - 180.0f);
    // The way from the friend to the spot is tested, not the user's own way, so a wall between
    // them stops the user on the friend's side of it.
    float move[3] = {spot[0] - rp[0], spot[1] - rp[1], spot[2] - rp[2]}, stop[3];
    // The friend's own model is not in the way of the move that starts inside it.
    int own = a && a->actor;
    if (own)
        ymActorSetCollide(a->actor, 0);
    int hit = ymSceneCollideMove(ycSceneMgrCurrentScene(), rp[0], rp[1], rp[2], move[0], move[1], move[2],
                                 &stop[0], &stop[1], &stop[2], 1, 1, 0) != 0;
    if (own)
        ymActorSetCollide(a->actor, 1);
    if (hit) {
        // The stopping point need not lie on the friend's heading line, so the direction back to
        // him is worked out anew.
        memcpy(spot, stop, sizeof spot);
        face = s_Wrap(atan2f(rp[1] - stop[1], rp[0] - stop[0]) * (float)(180.0 / M_PI));
    }
    s_SetPosition(spot[0], spot[1], spot[2], face, s_PitchTowards(spot, rp));
    // The view camera is set from the friend's place, 20 units back along his heading turned by 20
    // degrees, not from the user's spot.
    if (third)
        s_SetViewXY(rp[0] - 20.0f * cosf(s_Rad(r.heading - 20.0f)), rp[1] - 20.0f * sinf(s_Rad(r.heading - 20.0f)));
}

