// Stand-in for the event module's two calls, for the world test programs that carry no stand-in
// of their own (weak, so a test file's own definitions take precedence): the trigger is the first
// int of the event's record, and each action performed is counted.
#include "tests/world/ymeventdouble.h"
#include "world/ymactorevent.h"

int ymEventDoubleActions;

__attribute__((weak)) ymEventTrigger_t ymActorEventGetTrigger(ygObject_t *actor)
{
    int *trigger = (int *)ymActorTypeData(actor, YM_ACTOR_EVENT, "ymActorEventGetTrigger");
    return trigger ? *trigger : YM_TRIGGER_NONE;
}

__attribute__((weak)) void ymActorEventDoAction(ygObject_t *)
{
    ymEventDoubleActions++;
}
