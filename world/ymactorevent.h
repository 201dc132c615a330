// Event actors (type 4): a trigger joined to an action on the parent actor (the target). The
// event has no base object; it hangs as a child under its target. Triggers are tested in the
// event's update, except COLLISION (the collision test) and PICK (ymActorFirePickEvents).
//
//     ygObject_t *e = ygGetActor(nullptr);
//     ymActorSetType(e, nullptr, YM_ACTOR_EVENT);
//     ymActorSetParam(e, "TRIGGER", "PROXIMITY 10 20");
//     ymActorSetParam(e, "ACTION", "SHOW");
//     ymActorAddChild(door, e);
//
// TELEPORT and CHANGESCENE post their text to the mailbox YM_SCENEMGR_MAILBOX; SNDMSG posts to
// every mailbox; RCVMSG events own a mailbox named after their object. The AI actions walk,
// swim or fly the target on the project's generator (yrRand). Main thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/ypostoffice.h"
#include "world/ymactor.h"

#define YM_SCENEMGR_MAILBOX "scenemgr"
#define YM_EVENT_NAME_MAX 128   // message and scene names hold fewer characters than this
#define YM_EVENT_MODES_MAX 32   // play-mode lists in TRIGGER values hold fewer than this
#define YM_EVENT_TEXT_MAX 256   // action texts and stored lists hold fewer than this
#define YM_EVENT_MAGIC4 0x59303034u   // "Y004"

// ymEventTrigger_t.
enum {
    YM_TRIGGER_NONE = 0,
    YM_TRIGGER_PROXIMITY = 1,
    YM_TRIGGER_COLLISION = 2,
    YM_TRIGGER_PICK = 3,
    YM_TRIGGER_RCVMSG = 4,
    YM_TRIGGER_TIMER = 5,
    YM_TRIGGER_ALWAYS = 6,
    YM_TRIGGER_ONCE = 7,
    YM_TRIGGER_NOTPLAYMODE = 8,
    YM_TRIGGER_PLAYMODE = 9,
};
typedef int ymEventTrigger_t;

// ymEventAction_t.
enum {
    YM_ACTION_NONE = 0,
    YM_ACTION_PLAY = 1,
    YM_ACTION_STOP = 2,
    YM_ACTION_LOOP = 3,
    YM_ACTION_SNDMSG = 4,
    YM_ACTION_SHOW = 5,
    YM_ACTION_HIDE = 6,
    YM_ACTION_COLLIDEON = 7,
    YM_ACTION_COLLIDEOFF = 8,
    YM_ACTION_ENABLE = 9,
    YM_ACTION_DISABLE = 10,
    YM_ACTION_TELEPORT = 11,
    YM_ACTION_CHANGESCENE = 12,
    YM_ACTION_REVERSE = 13,
    YM_ACTION_AIANIMAL = 15,
    YM_ACTION_AIFISH = 16,
    YM_ACTION_AIBIRD = 17,
};
typedef int ymEventAction_t;

typedef struct {
    int32_t enabled;
    float recycleLeft;      // seconds before the action may run again
    float recyclePeriod;
    ymEventTrigger_t trigger;
    float nearDist, farDist;   // PROXIMITY
    ypoMailBox_t *mailbox;     // RCVMSG, owned
    char *message;             // RCVMSG message name, owned
    float period, timeLeft;    // TIMER
    char *modes;               // PLAYMODE and NOTPLAYMODE list, owned
    ymEventAction_t action;
    char *text;                // SNDMSG, TELEPORT, CHANGESCENE text, owned, or null
    // AI state.
    float moveLeft, verticalLeft, speedFactor, turnLeft, turnDir, heading;
    float param[3];            // flee distance, roaming radius, vertical range
    Y3DCAMERA *camera;         // the position camera of the last update
    float dt;
    float pos[3], dir[3], home[3];
    int32_t firstRun;
} ymActorEvent_t;

// Fills row 4 of the table.
void ymActorEventSetOps(ymActorTypeOps_t *ops);
ymActorEvent_t *ymActorEventNew(ygObject_t *base);

// Accessors: on a non-event actor they log "<name>: invalid actor" and change nothing.
void ymActorEventSetEnabled(ygObject_t *actor, int32_t flag);
int32_t ymActorEventGetEnabled(ygObject_t *actor);
// Values owned by the former trigger are released. PROXIMITY clears both distances; RCVMSG
// clears the message name and makes the event's mailbox.
void ymActorEventSetTrigger(ygObject_t *actor, ymEventTrigger_t kind);
ymEventTrigger_t ymActorEventGetTrigger(ygObject_t *actor);
void ymActorEventSetTriggerRcvMsg(ygObject_t *actor, const char *name);
void ymActorEventSetTriggerProximity(ygObject_t *actor, float nearDist, float farDist);
void ymActorEventSetTriggerTimer(ygObject_t *actor, float period);
// The list names play modes separated by "|", as "WALK|RUN".
void ymActorEventSetTriggerPlayMode(ygObject_t *actor, const char *list);
void ymActorEventSetTriggerNotPlayMode(ygObject_t *actor, const char *list);
// SNDMSG clears the action text.
void ymActorEventSetAction(ygObject_t *actor, ymEventAction_t kind);
ymEventAction_t ymActorEventGetAction(ygObject_t *actor);
void ymActorEventSetActionSndMsg(ygObject_t *actor, const char *text);
void ymActorEventSetActionTeleport(ygObject_t *actor, float x, float y, float z, float heading, float pitch);
void ymActorEventSetActionChangeScene(ygObject_t *actor, const char *scene, float x, float y, float z,
                                      float heading, float pitch);
// kind is YM_ACTION_AIANIMAL, YM_ACTION_AIFISH or YM_ACTION_AIBIRD.
void ymActorEventSetActionAI(ygObject_t *actor, float p1, float p2, float p3, ymEventAction_t kind);
void ymActorEventSetRecycle(ygObject_t *actor, float period);
// Performs the action now, when enabled and not recycling; the recycle countdown then restarts.
void ymActorEventDoAction(ygObject_t *actor);
// Readers of the texts after a keyword: the first word into out (size max), 1 read, 0 missing,
// -1 too long; and count numbers, 1 when all are there and finite. end, when given, is set past
// what was read.
int ymEventReadWord(const char *from, char *out, size_t max, const char **end);
int ymEventReadNumbers(const char *from, float *out, int count, const char **end);
// 0 when a walker or the avatar keeps its mode: IDLE is not taken during a gesture (12..21), IDLE2
// or IDLE3, nor FLY during FLYLOOP.
int ymPlayModeMayFollow(int32_t now, int32_t mode);
// The name of modes 4..14, "STOP" for any other (out holds at least 16 characters).
void ymPlayModeName(char *out, int32_t mode);
