// Stand-in for the event module's two calls that the collision test makes: an event actor's
// trigger is read from its tag ("collision" or "pick"), and each action performed is counted.
#include <cstring>

#include "tests/world/ymeventdouble.h"
#include "world/ymactor.h"
#include "world/ymevent.h"

int ymEventDoubleActions;

ymEventTrigger_t ymActorEventGetTrigger(ygObject_t *actor)
{
    const char *tag = ymActorGetTag(actor);
    if (!tag)
        return YM_EVENT_TRIGGER_NONE;
    return strcmp(tag, "collision") == 0 ? YM_EVENT_TRIGGER_COLLISION
           : strcmp(tag, "pick") == 0    ? YM_EVENT_TRIGGER_PICK
                                         : YM_EVENT_TRIGGER_NONE;
}

void ymActorEventDoAction(ygObject_t *)
{
    ymEventDoubleActions++;
}
