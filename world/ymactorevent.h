// Event actors (type 4): a trigger joined to an action on the parent actor. Only what the rest of
// the world model calls is declared here; the event module defines it and fills row 4 of
// ymActorTypeOps when it starts.
#pragma once
#include "world/ymactor.h"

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

ymEventTrigger_t ymActorEventGetTrigger(ygObject_t *actor);
// Performs the event's action now.
void ymActorEventDoAction(ygObject_t *actor);
