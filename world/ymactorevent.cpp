// Event actors: triggers, actions, text parameters, the type block and the AI walkers.
#include "world/ymactorevent.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/y3dscreen.h"
#include "engine/y3dstate.h"
#include "engine/ygmath.h"
#include "runtime/ybyteorder.h"
#include "runtime/ylog.h"
#include "runtime/yrand.h"
#include "world/ygdataio.h"
#include "world/ymactorpsys.h"
#include "world/ymactorsnd.h"
#include "world/ymactorsolid.h"
#include "world/ymlocid.h"
#include "world/ymmodel.h"
#include "world/ymscene.h"

// Event actors run an action when a trigger fires, mostly on the parent actor. Each frame s_Update
// counts down the recycle time, tests the trigger and calls ymActorEventDoAction, which refuses
// while the event is disabled or recycling and otherwise switches the parent, posts a text through
// the post office or moves the parent by one walker step. The setters, the text parameters and the
// file reader fill the same record, and a new trigger first releases what the old one owned. The
// walkers read camera and frame time from the record, so s_Update stores them before it tests the
// trigger.
static ymActorEvent_t *s_Event(ygObject_t *o, const char *caller)
{
    return (ymActorEvent_t *)ymActorTypeData(o, YM_ACTOR_EVENT, caller);
}

static char *s_Copy(const char *text)
{
    return text ? strdup(text) : nullptr;
}

ymActorEvent_t *ymActorEventNew(ygObject_t *)
{
    ymActorEvent_t *e = (ymActorEvent_t *)calloc(1, sizeof *e);
    if (!e) {
        ylLogWrite(1, "ymActorEventNew: unable to create event");
        return nullptr;
    }
    // calloc left the pointers null and the times at zero; a new event differs from that only in
    // being enabled.
    e->enabled = 1;
    return e;
}

// The table wants a function returning void *, so this wraps the typed constructor instead of
// casting the function pointer.
static void *s_New(ygObject_t *base)
{
    return ymActorEventNew(base);
}

// Releases what the trigger owns: the mailbox and message name, or the mode list.
static void s_ClearTrigger(ymActorEvent_t *e)
{
    if (e->mailbox) {
        ypoPostOffice_t *po = ypoGetPostOffice();
        if (po)
            ypoDestroyMailbox(po, e->mailbox);
        e->mailbox = nullptr;
    }
    // The pointers are nulled because this runs on every change of trigger and again when the
    // event is freed, and not every trigger fills them anew.
    free(e->message);
    e->message = nullptr;
    free(e->modes);
    e->modes = nullptr;
}

static void s_Free(void *data)
{
    ymActorEvent_t *e = (ymActorEvent_t *)data;
    s_ClearTrigger(e);
    free(e->text);
    free(e);
}

// ---- accessors ----

void ymActorEventSetEnabled(ygObject_t *o, int32_t flag)
{
    if (ymActorEvent_t *e = s_Event(o, "ymActorEventSetEnabled"))
        e->enabled = flag;
}

int32_t ymActorEventGetEnabled(ygObject_t *o)
{
    ymActorEvent_t *e = s_Event(o, "ymActorEventGetEnabled");
    return e ? e->enabled : 0;
}

// Each way of setting a trigger passes through here, so the old mailbox, message name and mode
// list go first. Strings meant for the new trigger must therefore not be the ones the record still
// holds: they would be freed before the caller copies them.
static void s_SetTrigger(ygObject_t *o, ymActorEvent_t *e, ymEventTrigger_t kind)
{
    s_ClearTrigger(e);
    e->trigger = kind;
    if (kind == YM_TRIGGER_PROXIMITY) {
        e->nearDist = 0;
        e->farDist = 0;
    } else if (kind == YM_TRIGGER_RCVMSG) {
        // The extra zeroed byte keeps the name terminated when strncpy fills all YPO_NAME_SIZE
        // characters. The mailbox is named after the actor's object.
        char name[YPO_NAME_SIZE + 1] = {};
        strncpy(name, o->name ? o->name : "", YPO_NAME_SIZE);
        ypoPostOffice_t *po = ypoGetPostOffice();
        e->mailbox = po ? ypoCreateMailbox(po, name) : nullptr;
        // The trigger kind stays set without a mailbox; s_Update then finds a null mailbox and
        // skips the event.
        if (!e->mailbox)
            ylLogWrite(1, "ymActorEventSetTrigger: no mailbox for %s", name);
    }
}

void ymActorEventSetTrigger(ygObject_t *o, ymEventTrigger_t kind)
{
    if (ymActorEvent_t *e = s_Event(o, "ymActorEventSetTrigger"))
        s_SetTrigger(o, e, kind);
}

ymEventTrigger_t ymActorEventGetTrigger(ygObject_t *o)
{
    ymActorEvent_t *e = s_Event(o, "ymActorEventGetTrigger");
    return e ? e->trigger : YM_TRIGGER_NONE;
}

// The name is compared as a prefix of arriving texts. A null name becomes the empty string, which
// matches every message.
void ymActorEventSetTriggerRcvMsg(ygObject_t *o, const char *name)
{
    if (ymActorEvent_t *e = s_Event(o, "ymActorEventSetTriggerRcvMsg")) {
        s_SetTrigger(o, e, YM_TRIGGER_RCVMSG);
        e->message = s_Copy(name ? name : "");
    }
}

// The event fires while the camera's distance is at least nearDist and below farDist; a negative
// farDist removes the upper bound.
void ymActorEventSetTriggerProximity(ygObject_t *o, float nearDist, float farDist)
{
    if (ymActorEvent_t *e = s_Event(o, "ymActorEventSetTriggerProximity")) {
        s_SetTrigger(o, e, YM_TRIGGER_PROXIMITY);
        e->nearDist = nearDist;
        e->farDist = farDist;
    }
}

void ymActorEventSetTriggerTimer(ygObject_t *o, float period)
{
    if (ymActorEvent_t *e = s_Event(o, "ymActorEventSetTriggerTimer")) {
        s_SetTrigger(o, e, YM_TRIGGER_TIMER);
        e->period = period;
        // Starting with a whole period left makes the first shot come one period after the
        // setting, not at once.
        e->timeLeft = period;
    }
}

// A null list becomes empty and names no mode, so a PLAYMODE trigger with it does not fire, while
// for NOTPLAYMODE every mode passes the list test.
static void s_SetModes(ygObject_t *o, ymEventTrigger_t kind, const char *list, const char *caller)
{
    if (ymActorEvent_t *e = s_Event(o, caller)) {
        s_SetTrigger(o, e, kind);
        e->modes = s_Copy(list ? list : "");
    }
}

void ymActorEventSetTriggerPlayMode(ygObject_t *o, const char *list)
{
    s_SetModes(o, YM_TRIGGER_PLAYMODE, list, "ymActorEventSetTriggerPlayMode");
}

void ymActorEventSetTriggerNotPlayMode(ygObject_t *o, const char *list)
{
    s_SetModes(o, YM_TRIGGER_NOTPLAYMODE, list, "ymActorEventSetTriggerNotPlayMode");
}

void ymActorEventSetAction(ygObject_t *o, ymEventAction_t kind)
{
    if (ymActorEvent_t *e = s_Event(o, "ymActorEventSetAction")) {
        e->action = kind;
        // The old text goes with the switch to SNDMSG, and s_Post sends nothing for a null text,
        // so the event stays mute until ymActorEventSetActionSndMsg supplies one. The other kinds
        // leave the text alone.
        if (kind == YM_ACTION_SNDMSG) {
            free(e->text);
            e->text = nullptr;
        }
    }
}

ymEventAction_t ymActorEventGetAction(ygObject_t *o)
{
    ymActorEvent_t *e = s_Event(o, "ymActorEventGetAction");
    return e ? e->action : YM_ACTION_NONE;
}

// The action with its message text; a text a message cannot hold is refused.
static void s_SetText(ymActorEvent_t *e, ymEventAction_t kind, const char *text, const char *caller)
{
    // The limit counts the ending zero. A refused text leaves both the previous text and the
    // previous action in force.
    if (strlen(text) >= YM_EVENT_TEXT_MAX) {
        ylLogWrite(1, "%s: text longer than %d characters", caller, YM_EVENT_TEXT_MAX - 1);
        return;
    }
    // Copying before freeing allows text to be the record's own string, and setting the action
    // last keeps action and text in step when the copy fails.
    char *copy = s_Copy(text);
    if (!copy)
        return;
    free(e->text);
    e->text = copy;
    e->action = kind;
}

void ymActorEventSetActionSndMsg(ygObject_t *o, const char *text)
{
    if (ymActorEvent_t *e = s_Event(o, "ymActorEventSetActionSndMsg"))
        s_SetText(e, YM_ACTION_SNDMSG, text ? text : "", "ymActorEventSetActionSndMsg");
}

void ymActorEventSetActionTeleport(ygObject_t *o, float x, float y, float z, float heading, float pitch)
{
    ymActorEvent_t *e = s_Event(o, "ymActorEventSetActionTeleport");
    if (!e)
        return;
    char text[512];
    // The text is the whole command that is later posted. A float prints in at most 47 characters
    // with %f, so keyword, five numbers and spaces stay below 256 characters and fit the buffer.
    snprintf(text, sizeof text, "TELEPORT %f %f %f %f %f", x, y, z, heading, pitch);
    s_SetText(e, YM_ACTION_TELEPORT, text, "ymActorEventSetActionTeleport");
}

void ymActorEventSetActionChangeScene(ygObject_t *o, const char *scene, float x, float y, float z, float heading,
                                      float pitch)
{
    ymActorEvent_t *e = s_Event(o, "ymActorEventSetActionChangeScene");
    if (!e)
        return;
    if (!scene || strlen(scene) >= YM_EVENT_NAME_MAX) {
        ylLogWrite(1, "ymActorEventSetActionChangeScene: bad scene name");
        return;
    }
    char text[1024];
    snprintf(text, sizeof text, "CHANGESCENE %s %f %f %f %f %f", scene, x, y, z, heading, pitch);
    s_SetText(e, YM_ACTION_CHANGESCENE, text, "ymActorEventSetActionChangeScene");
}

// p1 is the camera distance that startles the walker, p2 the roaming radius around its home (0 or
// less: no limit) and p3 the height to climb or sink, which fish and birds use. The walking state
// is cleared, and firstRun makes the next step take a new home position.
void ymActorEventSetActionAI(ygObject_t *o, float p1, float p2, float p3, ymEventAction_t kind)
{
    ymActorEvent_t *e = s_Event(o, "ymActorEventSetActionAI");
    if (!e)
        return;
    e->action = kind;
    e->param[0] = p1;
    e->param[1] = p2;
    e->param[2] = p3;
    e->moveLeft = e->verticalLeft = e->speedFactor = e->turnLeft = e->turnDir = e->heading = 0;
    e->dir[0] = 1;
    e->dir[1] = e->dir[2] = 0;
    e->firstRun = 1;
}

void ymActorEventSetRecycle(ygObject_t *o, float period)
{
    if (ymActorEvent_t *e = s_Event(o, "ymActorEventSetRecycle"))
        e->recyclePeriod = period;
}

void ymPlayModeName(char *out, int32_t mode)
{
    static const char *const names[] = {"WALK", "IDLE",      "RUN",  "TURN",  "SLIDER", "SLIDEL",
                                        "FLY",  "BACKWARDS", "WAVE", "SHRUG", "CLAP"};
    // Codes 4 to 14 index the names, so 4 gives "WALK" and 14 "CLAP"; any other code gives "STOP".
    // The buffer out needs at least 10 bytes, for "BACKWARDS" and its zero.
    strcpy(out, mode >= 4 && mode <= 14 ? names[mode - 4] : "STOP");
}

// ---- AI ----

static float s_Rand01(void)
{
    return (float)yrRand() / 32767.0f;
}

// True when the random number is below 0.1 / 99, about 0.00101, so roughly one call in a thousand
// for numbers spread evenly over 0 to 1. It is drawn per step and not scaled by the frame time.
static int s_Chance(void)
{
    return s_Rand01() * 99.0f < 0.1f;
}

// The scene is known through the root of the event's tree. Without a root or a scene the ground
// counts as height 0.
static float s_Ground(ygObject_t *eventActor, float x, float y)
{
    ymActor_t *root = ymActorOf(ymActorGetRoot(eventActor));
    if (!root || !root->scene || !root->scene->self)
        return 0;
    return ymSceneGetHeight(root->scene->self, x, y, 1e38f, 1);
}

static float s_HorizontalFromHome(const ymActorEvent_t *e, float x, float y)
{
    float v[3] = {x - e->home[0], y - e->home[1], 0};
    return ygVec3Length(v);
}

// The walkers ask for a mode on every step. Without this test the constant request for IDLE would
// cut off a wave, an emote or another idle animation, and FLY would replace the FLYLOOP already
// running.
int ymPlayModeMayFollow(int32_t now, int32_t mode)
{
    if (mode == YM_PLAY_IDLE &&
        ((now >= YM_PLAY_WAVE && now <= YM_PLAY_EMOTE10) || now == YM_PLAY_IDLE2 || now == YM_PLAY_IDLE3))
        return 0;
    return !(mode == YM_PLAY_FLY && now == YM_PLAY_FLYLOOP);
}

static void s_SetAIPlayMode(ygObject_t *t, int32_t mode)
{
    int first, last;
    // A mode the model's animation has no range for is dropped, and the solid keeps the mode it is
    // in.
    if (!ymAnimationGetModeRange(&first, &last, ymActorSolidGetAnimation(t), mode))
        return;
    if (ymPlayModeMayFollow(ymActorSolidGetPlayMode(t), mode))
        ymActorSolidSetPlayMode(t, mode);
}

static void s_RandomTurnDirection(ymActorEvent_t *e)
{
    e->turnDir = s_Rand01() * 99.0f >= 50.0f ? 1.0f : -1.0f;
}

// Random turn, roaming radius and turning, shared by the three walkers. s is the stride.
static void s_Steer(ygObject_t *t, ymActorEvent_t *e, float s, int32_t *mode, int setsMode)
{
    float dt = e->dt;
    // Now and then a walker that is not turning gets a turn of 1 to 180 (a random 0.5 gives 90.5)
    // in a random direction. It is used up at 20 a second, so 90 takes 4.5 seconds.
    if (e->turnLeft <= 0 && s_Chance()) {
        e->turnLeft = s_Rand01() * 179.0f + 1.0f;
        s_RandomTurnDirection(e);
    }
    if (e->param[1] > 0) {
        float h = s_HorizontalFromHome(e, e->pos[0], e->pos[1]);
        if (h > e->param[1]) {
            float step = dt * s * e->speedFactor;
            // Outside the radius the next step is tried out, and only a step leading still farther
            // away asks for a turn. The 90 is renewed on each such step, so the walker turns until
            // its course leads back. A direction already chosen is kept, or it could waver from
            // step to step.
            if (s_HorizontalFromHome(e, e->pos[0] + e->dir[0] * step, e->pos[1] + e->dir[1] * step) > h) {
                e->turnLeft = 90;
                if (e->turnDir == 0)
                    s_RandomTurnDirection(e);
            }
            // A walker standing outside its radius gets some distance to go, or it would turn
            // without coming home. Fish are left out because they move on every step anyway.
            if (e->action != YM_ACTION_AIFISH && e->moveLeft <= 0) {
                e->moveLeft = 1.0f;
                if (e->action == YM_ACTION_AIANIMAL && e->speedFactor <= 0)
                    e->speedFactor = 1.0f;
            }
        }
    }
    if (e->turnLeft > 0) {
        e->heading += dt * e->turnDir * 20.0f;
        if (e->heading > 180.0f)
            e->heading = -180.0f;
        float m[16];
        ygMatrixRotateAxis(m, 0, 0, 1, e->heading * 10.0f);
        // The new matrix carries no translation, so the position has to be set again after it.
        // Both calls refresh the parent, which makes its world matrix current for the direction
        // taken from it below.
        ymActorSetMatrix(t, m);
        ymActorSetPos(t, e->pos[0], e->pos[1], e->pos[2]);
        static const float ahead[3] = {1, 0, 0};
        float d[3];
        ygMatrixRotateVector(ymActorOf(t)->world, ahead, d);
        // The forward axis is flattened and brought back to length 1, so that a tilted parent does
        // not slow the walk. A direction without horizontal part becomes zero, and tiny components
        // are cut to 0.
        d[2] = 0;
        float len = ygVec3Length(d);
        for (int i = 0; i < 3; i++) {
            e->dir[i] = len > 0 ? d[i] / len : 0;
            if (fabsf(e->dir[i]) < 1e-5f)
                e->dir[i] = 0;
        }
        e->turnLeft -= dt * 20.0f;
        if (e->turnLeft <= 0)
            e->turnDir = 0;
        // This shows only when the walker turns on the spot, since s_Move, called afterwards,
        // overwrites the mode with walking or running.
        if (setsMode)
            *mode = YM_PLAY_TURN;
    }
}

// Advances x and y and counts the distance off; the walking or running mode.
static void s_Move(ymActorEvent_t *e, float s, int32_t *mode)
{
    // Speed is the stride times the factor per second: with a stride of 6, factor 8 and a frame of
    // 0.05 seconds the step is 2.4 units. The whole step is taken even when less distance was
    // left, and the rest is then held at 0.
    float step = e->dt * s * e->speedFactor;
    e->pos[0] += e->dir[0] * step;
    e->pos[1] += e->dir[1] * step;
    e->moveLeft -= step;
    if (e->moveLeft < 0)
        e->moveLeft = 0;
    *mode = e->speedFactor <= 1.0f ? YM_PLAY_WALK : YM_PLAY_RUN;
}

// Climbs or sinks at rate a second while height is left to go; reaching home z + p3 (or - p3)
// ends it there.
static void s_Vertical(ymActorEvent_t *e, float rate, float p3)
{
    if (e->verticalLeft == 0)
        return;
    // The sign of verticalLeft is the direction. With rate 2, a frame of 0.5 seconds and 3 left,
    // the walker rises by 1 and has 2 left.
    float sign = e->verticalLeft > 0 ? 1.0f : -1.0f, step = rate * e->dt;
    float bound = e->home[2] + sign * p3;
    e->pos[2] += sign * step;
    if (sign * (e->pos[2] - bound) >= 0) {
        e->pos[2] = bound;
        e->verticalLeft = 0;
    } else {
        // Stopping at 0 keeps the sign from flipping, which would turn a finished climb into a
        // descent.
        e->verticalLeft = sign > 0 ? fmaxf(e->verticalLeft - step, 0) : fminf(e->verticalLeft + step, 0);
    }
}

static void s_AIStep(ygObject_t *o, ymActorEvent_t *e)
{
    ygObject_t *t = ymActorOf(o)->parent;
    ymActor_t *ta = ymActorOf(t);
    if (!ta)
        return;
    float dt = e->dt;
    // The stride is six sevenths of the parent's box height, but at least 6: a height of 14 gives
    // 12, while a height of 5 gives about 4.3 and is raised to 6.
    float s = (ta->boxMax[2] - ta->boxMin[2]) * 0.14285715f * 6.0f;
    if (s < 6.0f)
        s = 6.0f;
    // Home is taken at the first step and not when the action is set, so that placement done in
    // between counts. It is the event's own world position. An animal needs no home height, as it
    // follows the ground.
    if (e->firstRun) {
        e->firstRun = 0;
        ymActorGetPos(&e->pos[0], &e->pos[1], &e->pos[2], o);
        e->home[0] = e->pos[0];
        e->home[1] = e->pos[1];
        if (e->action != YM_ACTION_AIANIMAL)
            e->home[2] = e->pos[2];
        ymActorSolidSetPlaySpeed(t, 1.5f);
        if (e->action != YM_ACTION_AIFISH) {
            // A trace of distance makes animals and birds take one step right away, which also
            // brings an animal to ground height before it rests.
            e->moveLeft = 0.001f;
            e->speedFactor = 1.0f;
        }
    }
    // Without a camera nobody is near, and this distance lies beyond any sensible p1.
    float d = 1e38f;
    if (e->camera) {
        float v[3] = {e->pos[0] - e->camera->position[0], e->pos[1] - e->camera->position[1],
                      e->pos[2] - e->camera->position[2]};
        d = ygVec3Length(v);
    }
    float p1 = e->param[0], p3 = e->param[2];
    int32_t mode = YM_PLAY_IDLE;
    if (e->action == YM_ACTION_AIANIMAL) {
        // A camera nearer than p1 startles the animal: it stops turning and runs at factor 8 for
        // ten times p1, so 200 units for a p1 of 20. The distance is renewed as long as the camera
        // stays near.
        if (d < p1) {
            e->speedFactor = 8;
            e->turnLeft = 0;
            e->moveLeft = p1 * 10;
        }
        if (e->moveLeft <= 0 && s_Chance()) {
            e->speedFactor = 1;
            // A stroll lasts between two strides and 100 units; with a stride of 6 that is 12 to
            // 100.
            e->moveLeft = (100 - 2 * s) * s_Rand01() + 2 * s;
        }
        s_Steer(t, e, s, &mode, 1);
        if (e->moveLeft > 0) {
            s_Move(e, s, &mode);
            e->pos[2] = s_Ground(o, e->pos[0], e->pos[1]);
            ymActorSetPos(t, e->pos[0], e->pos[1], e->pos[2]);
        }
    } else if (e->action == YM_ACTION_AIFISH) {
        // Once startled, a fish keeps its fast pace until the distance is used up, even after the
        // camera has left. Otherwise it swims on at factor 1 with no distance to count.
        if (d < p1 || e->moveLeft > 0) {
            if (e->moveLeft <= 0)
                e->moveLeft = p1 * 10;
            e->speedFactor = 8;
        } else {
            e->speedFactor = 1;
        }
        if (e->verticalLeft == 0 && s_Chance()) {
            e->verticalLeft = s_Rand01() * p3;
            if (s_Rand01() * 99.0f < 50.0f)
                e->verticalLeft = -e->verticalLeft;
        }
        s_Steer(t, e, s, &mode, 0);
        s_Move(e, s, &mode);
        s_Vertical(e, 2, p3);
        ymActorSetPos(t, e->pos[0], e->pos[1], e->pos[2]);
    } else {
        if (d < p1) {
            e->speedFactor = 8;
            e->verticalLeft = p3;
            e->moveLeft = p1 * 10;
        }
        if (e->moveLeft <= 0 && s_Chance()) {
            e->speedFactor = 1;
            e->moveLeft = s_Rand01() * 99 + 1;
        }
        // Only a bird on the ground takes off by itself, and more rarely than it starts to walk:
        // the chance is 0.075 / 99 per step.
        if (e->verticalLeft == 0 && e->pos[2] <= s_Ground(o, e->pos[0], e->pos[1]) && s_Rand01() * 99 < 0.075f)
            e->verticalLeft = s_Rand01() * p3;
        s_Steer(t, e, s, &mode, 1);
        if (e->moveLeft > 0) {
            s_Move(e, s, &mode);
            if (e->verticalLeft > 0) {
                s_Vertical(e, 4, p3);
                // Makes up for the sinking of 8 a second applied to every bird below, so a
                // climbing bird gains exactly the 4 a second of s_Vertical. In a frame of 0.1
                // seconds that is 0.4 + 0.8 - 0.8.
                e->pos[2] += 8 * dt;
            }
        }
        float ground = s_Ground(o, e->pos[0], e->pos[1]);
        e->pos[2] = fmaxf(e->pos[2] - 8 * dt, ground);
        ymActorSetPos(t, e->pos[0], e->pos[1], e->pos[2]);
        // A bird higher than two sevenths of its box height above the ground counts as flying, so
        // above 2 units for a height of 7. It is kept moving fast, so that it glides down and does
        // not sink on the spot.
        if (e->pos[2] - ground > 2 * ((ta->boxMax[2] - ta->boxMin[2]) * 0.14285715f)) {
            mode = YM_PLAY_FLY;
            if (e->moveLeft <= 0)
                e->moveLeft = 1;
            e->speedFactor = 8;
        }
    }
    s_SetAIPlayMode(t, mode);
}

// ---- actions ----

static void s_Post(int32_t address, const char *text)
{
    ypoPostOffice_t *po = ypoGetPostOffice();
    if (!po || !text)
        return;
    ypoMessage_t m;
    ypoInitMessage(&m);
    m.address = address;
    // A text longer than the message field is cut to fit and stays terminated.
    snprintf(m.text, sizeof m.text, "%s", text);
    ypoPostMessage(po, &m);
}

// Events waiting out their recycle time refuse here, whichever trigger or caller asks. A root
// event has a null parent, which fails every ymActorIsType test, so the actions guarded by such a
// test then do nothing.
void ymActorEventDoAction(ygObject_t *o)
{
    ymActorEvent_t *e = s_Event(o, "ymActorEventDoAction");
    if (!e || !e->enabled || e->recycleLeft > 0)
        return;
    ygObject_t *t = ymActorOf(o)->parent;
    // Indexed by the action code, so PLAY, STOP and LOOP must stay at 1, 2 and 3.
    static const int32_t playModes[] = {0, YM_PLAY_PLAY, YM_PLAY_STOP, YM_PLAY_LOOP};
    switch (e->action) {
    case YM_ACTION_PLAY:
    case YM_ACTION_STOP:
    case YM_ACTION_LOOP:
        if (ymActorIsType(t, YM_ACTOR_SOUND))
            ymActorSetSndPlayMode(t, playModes[e->action]);
        else if (ymActorIsType(t, YM_ACTOR_SOLID))
            ymActorSolidSetPlayMode(t, playModes[e->action]);
        break;
    case YM_ACTION_SHOW:
    case YM_ACTION_HIDE:
        if (ymActorIsType(t, YM_ACTOR_SOLID))
            ymActorSolidSetVisible(t, e->action == YM_ACTION_SHOW);
        break;
    case YM_ACTION_COLLIDEON:
    case YM_ACTION_COLLIDEOFF:
        if (ymActorIsType(t, YM_ACTOR_SOLID))
            ymActorSolidSetCollide(t, e->action == YM_ACTION_COLLIDEON);
        break;
    case YM_ACTION_ENABLE:
    case YM_ACTION_DISABLE:
        if (ymActorIsType(t, YM_ACTOR_PSYS))
            ymActorPSYSSetEnabled(t, e->action == YM_ACTION_ENABLE);
        else if (ymActorIsType(t, YM_ACTOR_EVENT))
            ymActorEventSetEnabled(t, e->action == YM_ACTION_ENABLE);
        break;
    case YM_ACTION_REVERSE:
        if (ymActorIsType(t, YM_ACTOR_SOLID))
            ymActorSolidSetPlayMode(t, YM_PLAY_REVERSE);
        break;
    case YM_ACTION_SNDMSG:
        s_Post(YPO_BROADCAST, e->text);
        break;
    case YM_ACTION_TELEPORT:
    case YM_ACTION_CHANGESCENE:
        if (e->text) {
            // These texts go to the scene manager's mailbox alone, unlike SNDMSG, which is
            // broadcast. The -1 has no effect, since s_Post itself gives up without a post office.
            ypoPostOffice_t *po = ypoGetPostOffice();
            s_Post(po ? ypoGetMailboxAddress(po, YM_SCENEMGR_MAILBOX) : -1, e->text);
        }
        break;
    case YM_ACTION_AIANIMAL:
    case YM_ACTION_AIFISH:
    case YM_ACTION_AIBIRD:
        s_AIStep(o, e);
        break;
    default:
        break;
    }
    // The pause starts even when the parent was of the wrong type and nothing happened. With a
    // period of 0 the event may act again at the next trigger.
    e->recycleLeft = e->recyclePeriod;
}

// ---- update and drawing ----

// 1 when the play mode is one of the list's names, which "|" separates.
static int s_ModeListed(const char *list, int32_t mode)
{
    char name[YM_EVENT_TEXT_MAX];
    const char *p = list;
    while (*p) {
        // For "WALK|RUN" the first pass compares "WALK", steps over the bar and then compares
        // "RUN". Empty names, as in "WALK||RUN", and names too long for the buffer are passed
        // over.
        size_t n = strcspn(p, "|");
        if (n > 0 && n < sizeof name) {
            memcpy(name, p, n);
            name[n] = 0;
            if (ymPlayModeFromName(name) == mode)
                return 1;
        }
        p += n;
        if (*p)
            p++;
    }
    return 0;
}

static void s_Update(ygObject_t *o, Y3DCAMERA *, Y3DCAMERA *position, float dt)
{
    ymActorEvent_t *e = s_Event(o, nullptr);
    if (!e)
        return;
    // Counted down before the trigger is tested, so an event whose pause ends in this frame can
    // fire in it.
    if (e->recycleLeft > 0)
        e->recycleLeft -= dt;
    // ymActorEventDoAction takes only the object, so the walkers find the camera and the frame
    // time in the record.
    if (e->action == YM_ACTION_AIANIMAL || e->action == YM_ACTION_AIFISH || e->action == YM_ACTION_AIBIRD) {
        e->camera = position;
        e->dt = dt;
    }
    switch (e->trigger) {
    case YM_TRIGGER_PROXIMITY: {
        if (!position)
            break;
        float p[3];
        ymActorGetPos(&p[0], &p[1], &p[2], o);
        float v[3] = {p[0] - position->position[0], p[1] - position->position[1], p[2] - position->position[2]};
        float d = ygVec3Length(v);
        if (e->nearDist <= d && (d < e->farDist || e->farDist < 0))
            ymActorEventDoAction(o);
        break;
    }
    case YM_TRIGGER_RCVMSG: {
        if (!e->mailbox)
            break;
        ypoMessage_t m;
        size_t n = e->message ? strlen(e->message) : 0;
        // The mailbox is emptied every frame, even if the event is disabled, so old messages do
        // not fire it later. Only the beginning has to match: "OPEN" also accepts "OPENDOOR". With
        // a recycle period the first match starts the pause and further matches in the same frame
        // are lost.
        while (ypoGetNextMessage(e->mailbox, &m) == 0) {
            m.text[sizeof m.text - 1] = 0;
            if (strncmp(m.text, e->message ? e->message : "", n) == 0)
                ymActorEventDoAction(o);
        }
        break;
    }
    case YM_TRIGGER_TIMER:
        // The timer stands still while the event is disabled or recycling and goes on from the
        // same value afterwards.
        if (e->enabled && e->recycleLeft <= 0) {
            e->timeLeft -= dt;
            if (e->timeLeft <= 0) {
                e->timeLeft = e->period;
                ymActorEventDoAction(o);
            }
        }
        break;
    case YM_TRIGGER_ALWAYS:
        ymActorEventDoAction(o);
        break;
    case YM_TRIGGER_ONCE:
        ymActorEventDoAction(o);
        // The event switches itself off after its attempt, so enabling it again arms it for one
        // more.
        e->enabled = 0;
        break;
    case YM_TRIGGER_NOTPLAYMODE:
    case YM_TRIGGER_PLAYMODE: {
        // The mode watched is that of the grandparent, a solid that carries, say, a particle
        // system with this event below it. The action still works on the parent between them.
        ygObject_t *parent = ymActorOf(o)->parent;
        ygObject_t *grand = parent ? ymActorOf(parent)->parent : nullptr;
        if (!grand || !e->modes)
            break;
        int listed = s_ModeListed(e->modes, ymActorSolidGetPlayMode(grand));
        // Both sides are 0 or 1, so one comparison serves both triggers: a listed mode passes for
        // PLAYMODE, an unlisted one for NOTPLAYMODE.
        if (listed != (e->trigger == YM_TRIGGER_PLAYMODE))
            break;
        // A particle system is not switched on below a solid that is hidden.
        if (ymActorIsType(parent, YM_ACTOR_PSYS) && e->action == YM_ACTION_ENABLE && !ymActorSolidGetVisible(grand))
            break;
        ymActorEventDoAction(o);
        break;
    }
    default:
        break;
    }
}

// Eight cyan lines around the box corner, each joining the point one unit along x or y (either
// side) with the point one unit above or below.
static void s_Draw(ygObject_t *o, Y3DCAMERA *camera)
{
    if (!s_Event(o, nullptr) || !camera)
        return;
    // An event's box is a single point, so its lower corner is the event's world position.
    const float *p = ymActorOf(o)->boxMin;
    static const float ends[8][6] = {
        {1, 0, 0, 0, 0, 1},  {1, 0, 0, 0, 0, -1},  {-1, 0, 0, 0, 0, -1}, {-1, 0, 0, 0, 0, 1},
        {0, 1, 0, 0, 0, 1},  {0, 1, 0, 0, 0, -1},  {0, -1, 0, 0, 0, -1}, {0, -1, 0, 0, 0, 1},
    };
    Y3D_SetTexture(0, nullptr);
    for (const auto &e : ends)
        Y3D_DrawLine3D(camera, p[0] + e[0], p[1] + e[1], p[2] + e[2], 0, 1, 1, 1, p[0] + e[3], p[1] + e[4],
                       p[2] + e[5], 0, 1, 1, 1);
}

// ---- text parameters ----

int ymEventReadWord(const char *from, char *out, size_t max, const char **end)
{
    // Gives 1 for a word copied, 0 when nothing but blanks is left and -1 when the word and its
    // zero do not fit in max bytes. For 0 and -1 both out and *end stay untouched.
    while (*from && isspace((unsigned char)*from))
        from++;
    size_t n = strcspn(from, " \t\r\n");
    if (n == 0)
        return 0;
    if (n >= max)
        return -1;
    memcpy(out, from, n);
    out[n] = 0;
    if (end)
        *end = from + n;
    return 1;
}

int ymEventReadNumbers(const char *from, float *out, int count, const char **end)
{
    // strtof skips leading blanks, so "10 20" yields two numbers in turn. Infinite values and NaN
    // are refused like missing numbers. On failure out may be partly filled and *end is not moved.
    for (int i = 0; i < count; i++) {
        char *stop;
        out[i] = strtof(from, &stop);
        if (stop == from || !std::isfinite(out[i]))
            return 0;
        from = stop;
    }
    if (end)
        *end = from;
    return 1;
}

static int s_Octal(const char *from, uint32_t *out, const char **end)
{
    char *stop;
    unsigned long v = strtoul(from, &stop, 8);
    // At most 20 bits are accepted, because the callers shift the value left by 12 and it must
    // still fit in 32 bits.
    if (stop == from || v > 0xfffffu)
        return 0;
    *out = (uint32_t)v;
    *end = stop;
    return 1;
}

// The keyword's place in the value, with the text after it.
static const char *s_After(const char *value, const char *keyword)
{
    const char *at = strstr(value, keyword);
    return at ? at + strlen(keyword) : nullptr;
}

static void s_Refuse(const char *keyword, const char *value, const char *why)
{
    ylLogWrite(1, "ymActorEventSetParam: %s %s refused: %s", keyword, value, why);
}

static void s_ParseTrigger(ygObject_t *o, const char *value)
{
    const char *at;
    char word[YM_EVENT_NAME_MAX];
    float v[2];
    // Keywords are searched for anywhere in the value, in this order, and the first one found
    // decides. A refused value returns before any setter runs, so the old trigger stays in force.
    if (strstr(value, "COLLISION")) {
        ymActorEventSetTrigger(o, YM_TRIGGER_COLLISION);
    } else if (strstr(value, "PICK")) {
        ymActorEventSetTrigger(o, YM_TRIGGER_PICK);
    } else if ((at = s_After(value, "PROXIMITY"))) {
        if (!ymEventReadNumbers(at, v, 2, nullptr))
            return s_Refuse("TRIGGER", value, "two numbers wanted");
        ymActorEventSetTriggerProximity(o, v[0], v[1]);
    } else if ((at = s_After(value, "RCVMSG"))) {
        int got = ymEventReadWord(at, word, sizeof word, nullptr);
        if (got <= 0)
            return s_Refuse("TRIGGER", value, got < 0 ? "name too long" : "name missing");
        ymActorEventSetTriggerRcvMsg(o, word);
    } else if ((at = s_After(value, "TIMER"))) {
        if (!ymEventReadNumbers(at, v, 1, nullptr))
            return s_Refuse("TRIGGER", value, "period wanted");
        ymActorEventSetTriggerTimer(o, v[0]);
    } else if (strstr(value, "ALWAYS")) {
        ymActorEventSetTrigger(o, YM_TRIGGER_ALWAYS);
    } else if (strstr(value, "ONCE")) {
        ymActorEventSetTrigger(o, YM_TRIGGER_ONCE);
    } else if (strncasecmp(value, "PLAYMODE", 8) == 0 || strncasecmp(value, "NOTPLAYMODE", 11) == 0) {
        // These two are compared at the start of the value and without regard to case, so
        // "NOTPLAYMODE" is not mistaken for the "PLAYMODE" it contains. The list is one word, so
        // no blanks may stand around its bars.
        int not_ = strncasecmp(value, "NOTPLAYMODE", 11) == 0;
        char list[YM_EVENT_MODES_MAX];
        int got = ymEventReadWord(value + (not_ ? 11 : 8), list, sizeof list, nullptr);
        if (got <= 0)
            return s_Refuse("TRIGGER", value, got < 0 ? "mode list too long" : "mode list missing");
        if (not_)
            ymActorEventSetTriggerNotPlayMode(o, list);
        else
            ymActorEventSetTriggerPlayMode(o, list);
    } else {
        s_Refuse("TRIGGER", value, "unknown trigger");
    }
}

static void s_ParseAction(ygObject_t *o, const char *value)
{
    static const struct {
        const char *keyword;
        ymEventAction_t action;
    } plain[] = {{"COLLIDEON", YM_ACTION_COLLIDEON}, {"COLLIDEOFF", YM_ACTION_COLLIDEOFF}, {"SHOW", YM_ACTION_SHOW},
                 {"HIDE", YM_ACTION_HIDE},           {"ENABLE", YM_ACTION_ENABLE},         {"DISABLE", YM_ACTION_DISABLE}};
    for (const auto &p : plain)
        if (strstr(value, p.keyword))
            return ymActorEventSetAction(o, p.action);
    const char *at;
    char word[YM_EVENT_TEXT_MAX];
    float v[5];
    uint32_t loc = 0;
    // Tested before PLAY, STOP, LOOP and REVERSE, so that a message whose text contains one of
    // those words is still sent as a message.
    if ((at = s_After(value, "SNDMSG"))) {
        int got = ymEventReadWord(at, word, sizeof word, nullptr);
        if (got <= 0)
            return s_Refuse("ACTION", value, got < 0 ? "message too long" : "message missing");
        return ymActorEventSetActionSndMsg(o, word);
    }
    static const struct {
        const char *keyword;
        ymEventAction_t action;
    } modes[] = {{"PLAY", YM_ACTION_PLAY}, {"STOP", YM_ACTION_STOP}, {"LOOP", YM_ACTION_LOOP},
                 {"REVERSE", YM_ACTION_REVERSE}};
    for (const auto &m : modes)
        if (strstr(value, m.keyword))
            return ymActorEventSetAction(o, m.action);
    if ((at = s_After(value, "TELEPORT"))) {
        if (!ymEventReadNumbers(at, v, 5, nullptr))
            return s_Refuse("ACTION", value, "five numbers wanted");
        return ymActorEventSetActionTeleport(o, v[0], v[1], v[2], v[3], v[4]);
    }
    if ((at = s_After(value, "TPPRST"))) {
        uint32_t x, y;
        if (!s_Octal(at, &loc, &at) || !ymEventReadNumbers(at, v, 5, nullptr))
            return s_Refuse("ACTION", value, "a location and five numbers wanted");
        ymLocationIdToXY(loc << 12, &x, &y);
        // The location gives whole steps of 4 units and the first two numbers are added to them:
        // an x of 100 with the number 2.5 becomes 402.5. The other three numbers are height,
        // heading and pitch.
        return ymActorEventSetActionTeleport(o, (float)(int64_t)(x * 4.0) + v[0], (float)(int64_t)(y * 4.0) + v[1],
                                             v[2], v[3], v[4]);
    }
    if ((at = s_After(value, "CHANGESCENE"))) {
        // The limit is the setter's own for scene names, not the size of the buffer, so an
        // overlong name is refused with its reason. The position then moves on to the numbers.
        int got = ymEventReadWord(at, word, YM_EVENT_NAME_MAX, &at);
        if (got <= 0)
            return s_Refuse("ACTION", value, got < 0 ? "scene name too long" : "scene name missing");
        if (!ymEventReadNumbers(at, v, 5, nullptr))
            return s_Refuse("ACTION", value, "five numbers wanted");
        return ymActorEventSetActionChangeScene(o, word, v[0], v[1], v[2], v[3], v[4]);
    }
    if ((at = s_After(value, "CSPRST"))) {
        uint32_t x, y;
        int got = ymEventReadWord(at, word, YM_EVENT_NAME_MAX, &at);
        if (got <= 0)
            return s_Refuse("ACTION", value, got < 0 ? "scene name too long" : "scene name missing");
        if (!s_Octal(at, &loc, &at) || !ymEventReadNumbers(at, v, 3, nullptr))
            return s_Refuse("ACTION", value, "a location and three numbers wanted");
        ymLocationIdToXY(loc << 12, &x, &y);
        // Here x and y come from the location alone, so the three numbers are height, heading and
        // pitch.
        return ymActorEventSetActionChangeScene(o, word, (float)(int64_t)(x * 4.0), (float)(int64_t)(y * 4.0), v[0],
                                                v[1], v[2]);
    }
    static const struct {
        const char *keyword;
        ymEventAction_t action;
        int count;
    } ai[] = {{"AIANIMAL", YM_ACTION_AIANIMAL, 2}, {"AIFISH", YM_ACTION_AIFISH, 3}, {"AIBIRD", YM_ACTION_AIBIRD, 3}};
    for (const auto &a : ai) {
        if ((at = s_After(value, a.keyword))) {
            // AIANIMAL brings only two numbers, so the third parameter needs a value of its own.
            v[2] = 0;
            if (!ymEventReadNumbers(at, v, a.count, nullptr))
                return s_Refuse("ACTION", value, "numbers wanted");
            return ymActorEventSetActionAI(o, v[0], v[1], v[2], a.action);
        }
    }
    s_Refuse("ACTION", value, "unknown action");
}

// Unknown keywords, and ENABLED values other than exactly TRUE or FALSE, change nothing and are
// not logged.
static void s_SetParam(ygObject_t *o, const char *keyword, const char *value)
{
    ymActorEvent_t *e = s_Event(o, nullptr);
    if (!e || !keyword || !value)
        return;
    if (strcmp(keyword, "ENABLED") == 0) {
        if (strcmp(value, "TRUE") == 0)
            e->enabled = 1;
        else if (strcmp(value, "FALSE") == 0)
            e->enabled = 0;
    } else if (strcmp(keyword, "RECYCLE") == 0) {
        float v;
        if (ymEventReadNumbers(value, &v, 1, nullptr))
            e->recyclePeriod = v;
        else
            s_Refuse(keyword, value, "number wanted");
    } else if (strcmp(keyword, "TRIGGER") == 0) {
        s_ParseTrigger(o, value);
    } else if (strcmp(keyword, "ACTION") == 0) {
        s_ParseAction(o, value);
    }
}

// ---- type block ----

static int s_Write(std::string *out, ygObject_t *o)
{
    ymActorEvent_t *e = s_Event(o, nullptr);
    if (!e)
        return 0;
    // The block holds the settings in the order s_Read takes them: trigger code and its data, then
    // action code and its data. Running state such as the time left or a walker's course is not
    // stored. After a refused text out already holds part of the block, which the caller has to
    // drop.
    ybAppendU32(*out, YM_EVENT_MAGIC4);
    ybAppendU32(*out, e->enabled == 1 ? 1u : 0u);
    ybAppendF32(*out, e->recyclePeriod);
    ybAppendU32(*out, (uint32_t)e->trigger);
    switch (e->trigger) {
    case YM_TRIGGER_PROXIMITY:
        ybAppendF32(*out, e->nearDist);
        ybAppendF32(*out, e->farDist);
        break;
    case YM_TRIGGER_RCVMSG:
        if (!ymActorAppendText(out, e->message, YM_EVENT_TEXT_MAX, "message name"))
            return 0;
        break;
    case YM_TRIGGER_TIMER:
        ybAppendF32(*out, e->period);
        break;
    case YM_TRIGGER_NOTPLAYMODE:
    case YM_TRIGGER_PLAYMODE:
        if (!ymActorAppendText(out, e->modes, YM_EVENT_TEXT_MAX, "play-mode list"))
            return 0;
        break;
    default:
        break;
    }
    ybAppendU32(*out, (uint32_t)e->action);
    switch (e->action) {
    case YM_ACTION_SNDMSG:
    case YM_ACTION_TELEPORT:
    case YM_ACTION_CHANGESCENE:
        if (!ymActorAppendText(out, e->text, YM_EVENT_TEXT_MAX, "action text"))
            return 0;
        break;
    case YM_ACTION_AIANIMAL:
    case YM_ACTION_AIFISH:
    case YM_ACTION_AIBIRD:
        for (float p : e->param)
            ybAppendF32(*out, p);
        break;
    default:
        break;
    }
    return 1;
}

static int s_Read(ygObject_t *o, yfFile_t *f)
{
    ymActorEvent_t *e = s_Event(o, nullptr);
    uint32_t magic = 0, enabled = 0, trigger = 0, action = 0;
    float recycle = 0;
    if (!e || !ygDataReadU32(f, &magic) || magic < 0x59303031u || magic > YM_EVENT_MAGIC4)
        return 0;
    // The last digit of the magic is the version, so 0x59303033 gives 3.
    int version = (int)(magic - 0x59303030u);
    if (!ygDataReadU32(f, &enabled) || !ygDataReadF32s(f, &recycle, 1) || !ygDataReadU32(f, &trigger))
        return 0;
    e->enabled = enabled == 1;
    e->recyclePeriod = recycle;
    int ok = 1;
    float v[3];
    switch ((int32_t)trigger) {
    case YM_TRIGGER_PROXIMITY:
        if (!ygDataReadF32s(f, v, 2))
            return 0;
        ymActorEventSetTriggerProximity(o, v[0], v[1]);
        break;
    case YM_TRIGGER_RCVMSG: {
        std::string name = ymActorReadText(f, YM_EVENT_TEXT_MAX, &ok);
        if (!ok)
            return 0;
        ymActorEventSetTriggerRcvMsg(o, name.c_str());
        break;
    }
    case YM_TRIGGER_TIMER:
        if (!ygDataReadF32s(f, v, 1))
            return 0;
        ymActorEventSetTriggerTimer(o, v[0]);
        break;
    case YM_TRIGGER_NOTPLAYMODE:
    case YM_TRIGGER_PLAYMODE: {
        std::string list;
        if (version >= 3) {
            list = ymActorReadText(f, YM_EVENT_TEXT_MAX, &ok);
        } else {
            // Before version 3 a single mode number was stored. It is turned into a list of one
            // name, so 6 becomes "RUN" and the rest of the code knows lists only.
            uint32_t mode = 0;
            char name[16];
            ok = ygDataReadU32(f, &mode);
            ymPlayModeName(name, (int32_t)mode);
            list = name;
        }
        if (!ok)
            return 0;
        s_SetModes(o, (ymEventTrigger_t)trigger, list.c_str(), "ymActorRead");
        break;
    }
    default:
        // Triggers without data of their own end here, and so does an unknown code, which is kept
        // but fires nothing in s_Update.
        s_SetTrigger(o, e, (ymEventTrigger_t)trigger);
        break;
    }
    if (!ygDataReadU32(f, &action))
        return 0;
    e->action = (ymEventAction_t)action;
    switch (e->action) {
    case YM_ACTION_SNDMSG:
    case YM_ACTION_TELEPORT:
    case YM_ACTION_CHANGESCENE: {
        std::string text = ymActorReadText(f, YM_EVENT_TEXT_MAX, &ok);
        if (!ok)
            return 0;
        free(e->text);
        // The stored text is the complete command, so it goes in as it is and not through the
        // setters that would format it again. An empty one becomes null, for which s_Post sends
        // nothing.
        e->text = text.empty() ? nullptr : s_Copy(text.c_str());
        break;
    }
    case YM_ACTION_AIANIMAL:
    case YM_ACTION_AIFISH:
    case YM_ACTION_AIBIRD:
        if (!ygDataReadF32s(f, v, 3))
            return 0;
        // Three numbers are stored for each walker, the animal included. Going through the setter
        // also clears the walking state and arms the first run.
        ymActorEventSetActionAI(o, v[0], v[1], v[2], e->action);
        break;
    default:
        break;
    }
    return 1;
}

// Called while ymActorTypeOps is being initialised, so it should do no more than store pointers.
// The refreshPosition row stays empty, and ymActorRefresh skips it.
void ymActorEventSetOps(ymActorTypeOps_t *t)
{
    t->typeNew[YM_ACTOR_EVENT] = s_New;
    t->typeFree[YM_ACTOR_EVENT] = s_Free;
    t->refreshWorld[YM_ACTOR_EVENT] = ymActorRefreshPlainMatrix;
    t->refreshBounds[YM_ACTOR_EVENT] = ymActorRefreshPointBounds;
    t->update[YM_ACTOR_EVENT] = s_Update;
    t->draw[YM_ACTOR_EVENT] = s_Draw;
    t->setParam[YM_ACTOR_EVENT] = s_SetParam;
    t->write[YM_ACTOR_EVENT] = s_Write;
    t->read[YM_ACTOR_EVENT] = s_Read;
}
