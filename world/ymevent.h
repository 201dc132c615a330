// Event actors (type 4): what the collision test needs of them. The event module defines these;
// until it is built, the world tests supply their own.
#pragma once
#include <cstdint>

#include "world/ygobject.h"

// Trigger kinds (ymEventTrigger_t).
enum {
    YM_EVENT_TRIGGER_NONE = 0,
    YM_EVENT_TRIGGER_PROXIMITY = 1,
    YM_EVENT_TRIGGER_COLLISION = 2,
    YM_EVENT_TRIGGER_PICK = 3,
};
typedef int32_t ymEventTrigger_t;

ymEventTrigger_t ymActorEventGetTrigger(ygObject_t *actor);
// Performs the event's action now.
void ymActorEventDoAction(ygObject_t *actor);
